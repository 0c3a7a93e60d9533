#pragma once
#include <QByteArray>
#include <QString>

namespace qm {

// 8-bit text as this program reads it: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252, so that files made on Windows still load. A leading UTF-8
// byte-order mark is dropped either way.
QString Decode8Bit(const QByteArray& bytes);

// Splits text into lines at CR LF, CR or LF. A final line break does not give
// an empty last line.
QStringList SplitLines(const QString& text);

}  // namespace qm
