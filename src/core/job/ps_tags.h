#pragma once
#include <QString>

namespace qm {

// "%%Creator: Quillmark Pro" and the version text.
QString CreatorText();

// Rewrites the first "%%Title:", "%%Creator:" and "%%For:" lines of a PostScript file;
// every other byte is kept. Never raises; errors are logged.
void SetPSFileTags(const QString& file, const QString& owner, const QString& title);

// True when the file is a PDF (an office print job); its tags then travel as a
// DOCINFO pdfmark in the argument file.
bool IsPdfFile(const QString& path);

// PostScript code of a DOCINFO pdfmark for title, creator and author; only hex
// strings, so no value can change the code.
QString DocInfoPdfmark(const QString& title, const QString& creator, const QString& author);

}  // namespace qm
