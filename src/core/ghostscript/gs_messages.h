#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

// The text with every control character replaced by "?".
QString Printable(QString text);

// PostScript run after the document: it prints how many pages were put out, less
// the count that PostScript `since` gives (a device that already put out pages).
QString PageCountProbe(const QString& since = {});
// PostScript run before the document for raster devices. pdfwrite turns a page
// whose DSC comments say "Landscape" (drawn turned on a portrait sheet, as a
// printer driver does) into a landscape page of the PDF; raster devices ignore the
// comments and would show such a page on its side. This gives them the same
// landscape page.
QString RasterOrientationHook();
// PostScript run between a combined PDF's first input and the others: these add
// no title, creator or author, neither by DSC comments (%%Title, %%Creator,
// %%For) nor by pdfmark (the office's PDF print jobs bring their own), so the
// output carries what a run of its first input alone would; the last input's
// would win otherwise. The second text, run after the inputs, ends that.
QString KeepDocInfoOut();
QString LetDocInfoIn();
// The count the probe printed; -1 when it did not run (the document ended Ghostscript).
int ReportedPageCount(const QList<QByteArray>& lines);

// Ghostscript's messages as they may be logged and shown. Its error names and its own
// warnings stay; the operand an error names and the stack dumps go, because they
// repeat the document's text (a text file's first word, strings, names); so does the
// page count.
QStringList ShownMessages(const QList<QByteArray>& lines);

// The shown line that says most: the first error, else the last line.
QString ErrorLine(const QStringList& shown);

}  // namespace qm
