#pragma once
#include <QByteArray>
#include <QString>

namespace qm {

// 8-bit text as this program reads it: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252, so that files made on Windows still load. A leading UTF-8
// byte-order mark is dropped either way.
QString Decode8Bit(const QByteArray& bytes);

// The lines of 8-bit text, each decoded on its own the way Decode8Bit decodes a
// whole text: one stray byte costs only its own line its UTF-8 reading. Lines end
// at CR LF, CR or LF.
QStringList Decode8BitLines(const QByteArray& bytes);

// Splits text into lines at CR LF, CR or LF. A final line break does not give
// an empty last line.
QStringList SplitLines(const QString& text);

}  // namespace qm
