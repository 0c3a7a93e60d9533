/*
 * Turns a date and time into text by a pattern of letter runs, in the given locale.
 * FormatDateTimePattern walks the pattern one run of the same letter at a time, counted without
 * regard to case, and picks each field's form by the run's length. A quoted literal, "/" and ":"
 * are handled before any letter. OutputDateText then replaces separators, "=" and control
 * characters with "_" so the text can stand in a file name. An unterminated literal or an era
 * letter raises std::runtime_error.
 */
#include "ghostscript/date_format.h"

#include <stdexcept>

namespace qm {

namespace {

// First character of a Qt date or time format that is neither a letter nor quoted.
QChar FirstSeparator(const QString& format, QChar fallback) {
  // An apostrophe toggles quoting and spaces are skipped, so "h:mm AP" gives ':' and "dd.MM.yyyy"
  // gives '.'.
  bool quoted = false;
  for (const QChar c : format) {
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted && !c.isLetter() && !c.isSpace()) {
      return c;
    }
  }
  return fallback;
}

QString Pad(int value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

// Copies the case of the pattern's letters onto `text` ("AM/PM" gives "PM", "am/pm" "pm").
QString MatchCase(const QString& text, QStringView pattern) {
  QString out = text;
  // Only as many characters as both strings share are recased; any further characters of `text`
  // keep their case.
  for (qsizetype i = 0; i < out.size() && i < pattern.size(); ++i)
    out[i] = pattern[i].isUpper() ? out[i].toUpper() : out[i].toLower();
  return out;
}

bool StartsWithCi(QStringView text, qsizetype pos, QStringView what) {
  return text.mid(pos).startsWith(what, Qt::CaseInsensitive);
}

bool UsesTwelveHours(const QString& p) {
  return p.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive) ||
         p.contains(QStringLiteral("a/p"), Qt::CaseInsensitive) ||
         p.contains(QStringLiteral("ampm"), Qt::CaseInsensitive);
}

}  // namespace

QChar DateSeparator(const QLocale& locale) {
  return FirstSeparator(locale.dateFormat(QLocale::ShortFormat), u'/');
}

QChar TimeSeparator(const QLocale& locale) {
  return FirstSeparator(locale.timeFormat(QLocale::ShortFormat), u':');
}

QString FormatDateTimePattern(const QString& pattern, const QDateTime& when,
                              const QLocale& locale) {
  const QDate date = when.date();
  const QTime time = when.time();
  // Decided once for the whole pattern, so an "h" before the am/pm marker is already shown on the
  // twelve-hour clock.
  const bool twelve = UsesTwelveHours(pattern);
  QString out;
  QChar last;  // the last specifier letter, so that "m" after "h" means minutes
  qsizetype i = 0;
  const qsizetype n = pattern.size();
  while (i < n) {
    const QChar c = pattern[i];
    const QChar token = c.toUpper();
    // Length of the run of the same letter.
    qsizetype count = 1;
    while (i + count < n && pattern[i + count].toUpper() == token) ++count;

    // Either quote character opens a literal that ends at the next quote of the same kind, with no
    // escape inside.
    if (c == u'"' || c == u'\'') {
      const qsizetype end = pattern.indexOf(c, i + 1);
      if (end < 0) throw std::runtime_error("unterminated literal");
      out += pattern.mid(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (c == u'/') {
      out += DateSeparator(locale);
      ++i;
      continue;
    }
    if (c == u':') {
      out += TimeSeparator(locale);
      ++i;
      continue;
    }
    if (token == u'A') {
      // The case comes from the half of the marker that matches the hour. At 15:00, "AM/pm" takes
      // "pm" at offset 3 and gives "pm". At 9:00 it takes "AM" and gives "AM".
      if (StartsWithCi(pattern, i, u"am/pm")) {
        out += MatchCase(time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"),
                         QStringView(pattern).mid(i + (time.hour() < 12 ? 0 : 3), 2));
        i += 5;
      } else if (StartsWithCi(pattern, i, u"a/p")) {
        out += MatchCase(time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p"),
                         QStringView(pattern).mid(i + (time.hour() < 12 ? 0 : 2), 1));
        i += 3;
      } else if (StartsWithCi(pattern, i, u"ampm")) {
        out += time.hour() < 12 ? locale.amText() : locale.pmText();
        i += 4;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    // Non-ASCII letters are copied as text, like punctuation.
    if (!c.isLetter() || c.unicode() > 127) {
      out += c;
      ++i;
      continue;
    }

    QChar kind = token;
    // `last` changes only after a letter specifier, so in "h:mm" the ':' leaves it at H and "mm"
    // gives minutes. Without an "h" before it, "mm" is the month.
    if (kind == u'M' && last == u'H') kind = u'N';
    switch (kind.unicode()) {
      case u'D':
        // Day 5 gives "5" for "d" and "05" for "dd".
        if (count <= 2)
          out += Pad(date.day(), int(count));
        else if (count == 3)
          out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
        else if (count == 4)
          out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        else if (count == 5)
          out += locale.toString(date, QLocale::ShortFormat);
        else
          out += locale.toString(date, QLocale::LongFormat);
        break;
      case u'M':
        if (count <= 2)
          out += Pad(date.month(), int(count));
        else if (count == 3)
          out += locale.monthName(date.month(), QLocale::ShortFormat);
        else
          out += locale.monthName(date.month(), QLocale::LongFormat);
        break;
      case u'Y':
        // 2024 gives "24" for "yy" and "2024" for three or more letters.
        out += count <= 2 ? Pad(date.year() % 100, 2) : Pad(date.year(), 4);
        break;
      case u'H': {
        int h = time.hour();
        // Hour 0 gives 12 and hour 13 gives 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        out += Pad(h, count >= 2 ? 2 : 1);
        break;
      }
      case u'N':
        out += Pad(time.minute(), count >= 2 ? 2 : 1);
        break;
      case u'S':
        out += Pad(time.second(), count >= 2 ? 2 : 1);
        break;
      case u'Z':
        out += Pad(time.msec(), count >= 3 ? 3 : 1);
        break;
      case u'T':
        out += locale.toString(time, count >= 2 ? QLocale::LongFormat : QLocale::ShortFormat);
        break;
      case u'C':
        out += locale.toString(date, QLocale::ShortFormat);
        // At midnight only the date is written.
        if (time != QTime(0, 0)) out += u' ' + locale.toString(time, QLocale::LongFormat);
        break;
      case u'E':
      case u'G':
        throw std::runtime_error("era specifiers are not supported");
      default:
        // Any other letter is copied with its whole run, so "xx" stays "xx".
        out += pattern.mid(i, count);  // other letters are text
        break;
    }
    last = kind;
    i += count;
  }
  return out;
}

QString OutputDateText(const QString& pattern, const QDateTime& when, const QLocale& locale) {
  // With a locale whose short date format uses '.', "dd/MM/yyyy" on 5 March 2024 gives
  // "05.03.2024" here, and the loop below turns it into "05_03_2024".
  QString text = FormatDateTimePattern(pattern, when, locale);
  const QChar dateSep = DateSeparator(locale);
  const QChar timeSep = TimeSeparator(locale);
  for (QChar& c : text) {
    if (c == dateSep || c == timeSep || c == u'=' || c == u'/' ||
        c.category() == QChar::Other_Control)
      c = u'_';
  }
  return text;
}

}  // namespace qm
