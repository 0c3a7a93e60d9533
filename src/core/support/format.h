#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace qm {

// Formats a pattern with the directives of the classic format function:
// %[index:][-][width][.precision]type with type s, d, u or x, and "%%".
// Each directive without an index takes the next argument. Raises
// std::runtime_error on a malformed pattern or a missing argument.
QString Format(const QString& pattern, const QVariantList& args);

// Replaces the first occurrence of `placeholder` (for example "%s" or "%d") by `value`.
QString ReplaceFirst(QString text, const QString& placeholder, const QString& value);

}  // namespace qm
