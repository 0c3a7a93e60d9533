#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace qm {

// Formats a date and time with the classic pattern language: d dd ddd dddd ddddd
// dddddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz,
// t tt, c, am/pm a/p ampm, "/" date and ":" time separator, '...' and "..." literals.
// Specifiers are case-insensitive; other characters are copied. Raises
// std::runtime_error on an unterminated literal or an era specifier (e, g).
QString FormatDateTimePattern(const QString& pattern, const QDateTime& when, const QLocale& locale);

// The text appended to an output name: the formatted time with the locale's date
// and time separators, "=", "/" and control characters replaced by "_" (a "/" would
// move the output into another folder).
QString OutputDateText(const QString& pattern, const QDateTime& when, const QLocale& locale);

// The locale's date and time separators ("/" and ":" when the formats have none).
QChar DateSeparator(const QLocale& locale);
QChar TimeSeparator(const QLocale& locale);

}  // namespace qm
