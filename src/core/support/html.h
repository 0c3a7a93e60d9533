#pragma once
#include <QString>

namespace qm {

// Writes every character outside markup that an 8-bit page could lose or misread as
// a character reference ("&quot;", "&amp;", the Latin-1 entity names, "&#n;" above
// 255); markup between "<" and ">" passes unchanged. Works on UTF-16 code units, so
// a character outside the basic plane gives two references.
QString HtmlEncode(const QString& text);

// Plain text of a message that may hold the small HTML subset of the texts.
QString PlainText(const QString& html);

}  // namespace qm
