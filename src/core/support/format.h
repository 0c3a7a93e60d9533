#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace qm {

// Formats a pattern with the directives of the classic format function:
// %[index:][-][width][.precision]type with type s, d, u or x, and "%%".
// Each directive without an index takes the next argument. Raises
// std::runtime_error on a malformed pattern or a missing argument.
QString Format(const QString& pattern, const QVariantList& args);

// Fills the occurrences of `placeholder` (for example "%s" or "%d") in order, one
// value each; a text with fewer placeholders uses fewer values, and a value's own
// placeholders are never filled.
QString FillPlaceholders(const QString& text, const QString& placeholder,
                         const QStringList& values);
// The first occurrence of `placeholder` filled with `value`.
inline QString ReplaceFirst(const QString& text, const QString& placeholder, const QString& value) {
  return FillPlaceholders(text, placeholder, {value});
}

}  // namespace qm
