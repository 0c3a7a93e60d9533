/*
 * Turns bytes into text. Decode8Bit tries strict UTF-8 first and, on any error, maps each byte to
 * one character with Windows-1252. Decode8BitLines splits raw bytes at CR LF, CR or LF and decodes
 * each line with Decode8Bit. SplitLines makes the same split on text that is already decoded. Both
 * splitters keep empty lines in the middle, give no empty last line after a final break, and
 * return an empty list for empty input.
 */
#include "support/text_codec.h"

#include <QStringDecoder>
#include <QStringList>

namespace qm {

namespace {

// Windows-1252 characters 0x80..0x9F; the five unassigned codes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString Decode8Bit(const QByteArray& bytes) {
  QByteArrayView view(bytes);
  // The mark is dropped before either reading, so neither of them sees it.
  if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  // One invalid sequence anywhere sends the whole text to the byte-wise reading below.
  if (!utf8.hasError()) return text;

  text.clear();
  text.reserve(view.size());
  for (const char ch : view) {
    const auto b = static_cast<unsigned char>(ch);
    // Only bytes 0x80 to 0x9F go through the table; every other byte is its own code point, so
    // 0xE9 becomes U+00E9.
    text += QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
  }
  return text;
}

QStringList Decode8BitLines(const QByteArray& bytes) {
  QByteArrayView view(bytes);
  if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = view.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = view[i];
    if (c == '\r' || c == '\n') {
      // Each line is decoded alone, so one line may read as UTF-8 and the next as Windows-1252.
      lines.append(Decode8Bit(view.sliced(start, i - start).toByteArray()));
      if (c == '\r' && i + 1 < n && view[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Text after the last break. Nothing is added when the data ends with a break, so "a\r\nb\r\n"
  // gives two lines.
  if (start < n) lines.append(Decode8Bit(view.sliced(start).toByteArray()));
  return lines;
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.append(text.mid(start, i - start));
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

}  // namespace qm
