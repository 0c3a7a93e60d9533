/*
 * Expands printf-style directives in a pattern against a list of QVariant arguments, and fills
 * literal placeholders in order. Format walks the pattern once and copies plain characters. At
 * each "%" it reads an optional index, a "-" flag, a width and a precision with ReadNumber, then
 * turns one argument into text by type and pads it. A running argument position moves on after
 * each directive. An explicit index resets that position, so later directives without an index
 * continue from there. Each malformed pattern ends in Fail, which throws std::runtime_error naming
 * the pattern.
 */
#include "support/format.h"

#include <QMetaType>
#include <stdexcept>

namespace qm {

namespace {

[[noreturn]] void Fail(const QString& pattern, const char* why) {
  throw std::runtime_error(std::string("Format '") + pattern.toStdString() + "': " + why);
}

// Only integer meta-types and Bool count, so a double or a string given to "%d", "%u" or "%x"
// fails instead of being converted.
bool IsIntegral(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

// Reads a decimal number at pos; -1 when there is none.
int ReadNumber(const QString& p, qsizetype& pos) {
  // Starting at -1 keeps "no digits" apart from a real 0. Only ASCII digits are read, because
  // other scripts' digits minus '0' would give wrong values. The limit is checked after each
  // digit, so the value stays far below int overflow (at most 1000009).
  int n = -1;
  while (pos < p.size() && p[pos].isDigit() && p[pos].unicode() < 128) {
    n = (n < 0 ? 0 : n * 10) + (p[pos].unicode() - '0');
    if (n > 100000) Fail(p, "number too large");
    ++pos;
  }
  return n;
}

}  // namespace

QString Format(const QString& pattern, const QVariantList& args) {
  QString out;
  out.reserve(pattern.size() + 16);
  int next = 0;
  qsizetype i = 0;
  const qsizetype n = pattern.size();
  while (i < n) {
    const QChar c = pattern[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= n) Fail(pattern, "incomplete directive");
    if (pattern[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // %[index:][-][width][.precision]type
    int index = -1;
    // Digits not followed by ":" are the width. For "%5d", ReadNumber reads 5, sees 'd' instead of
    // ':', and i goes back so that the width read takes the 5.
    qsizetype save = i;
    int num = ReadNumber(pattern, i);
    if (num >= 0 && i < n && pattern[i] == u':') {
      index = num;
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < n && pattern[i] == u'-') {
      left = true;
      ++i;
    }
    int width = ReadNumber(pattern, i);
    int precision = -1;
    if (i < n && pattern[i] == u'.') {
      ++i;
      precision = ReadNumber(pattern, i);
      if (precision < 0) Fail(pattern, "missing precision");
    }
    if (i >= n) Fail(pattern, "incomplete directive");
    // Lowercased, so "%X" acts as "%x"; hex digits are always uppercase.
    const char16_t type = pattern[i].toLower().unicode();
    ++i;

    // With args {a, b, c}, "%1:s %s" prints b, then c; "%2:s %s" prints c, then fails with
    // "missing argument".
    if (index >= 0) next = index;
    if (next >= args.size()) Fail(pattern, "missing argument");
    const QVariant& arg = args[next++];

    QString text;
    switch (type) {
      case u's':
        text = arg.toString();
        if (precision >= 0 && text.size() > precision) text.truncate(precision);
        break;
      case u'd':
      case u'u':
      case u'x': {
        if (!IsIntegral(arg)) Fail(pattern, "argument is not an integer");
        bool negative = false;
        quint64 magnitude = 0;
        if (type == u'd') {
          const qint64 v = arg.toLongLong();
          negative = v < 0;
          // Negating in unsigned arithmetic also works for the smallest qint64, where -v would
          // overflow. For v = -42, magnitude is 42 and negative is true.
          magnitude = negative ? quint64(0) - quint64(v) : quint64(v);
        } else if (arg.typeId() == QMetaType::ULongLong || arg.typeId() == QMetaType::ULong) {
          magnitude = arg.toULongLong();
        } else {
          // Negative values print as their 32-bit two's complement, as the classic formatter did.
          const qint64 v = arg.toLongLong();
          // For "%u" or "%x" of -1, the magnitude is 4294967295, which prints as "FFFFFFFF" in
          // hex.
          magnitude = (v < 0 && v >= INT32_MIN) ? quint64(quint32(qint32(v))) : quint64(v);
        }
        QString digits =
            type == u'x' ? QString::number(magnitude, 16).toUpper() : QString::number(magnitude);
        // For integers, precision is the minimum digit count, zero-filled after the sign: "%.3d"
        // of -5 gives "-005".
        if (precision > digits.size()) digits.prepend(QString(precision - digits.size(), u'0'));
        text = negative ? QStringLiteral("-") + digits : digits;
        break;
      }
      default:
        Fail(pattern, "unknown directive");
    }
    // Width counts the sign too and pads with blanks, on the right only with "-".
    if (width > text.size()) {
      const QString pad(width - text.size(), u' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

QString FillPlaceholders(const QString& text, const QString& placeholder,
                         const QStringList& values) {
  QString out;
  qsizetype from = 0;
  for (const QString& value : values) {
    const qsizetype at = text.indexOf(placeholder, from);
    if (at < 0) break;
    out += QStringView(text).mid(from, at - from);
    out += value;
    // The search resumes after the placeholder in the source text, so text inside an inserted
    // value is never searched.
    from = at + placeholder.size();
  }
  out += QStringView(text).mid(from);
  return out;
}

}  // namespace qm
