#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

// The text with every control character replaced by "?".
QString Printable(QString text);

// PostScript run after the document: it prints how many pages were put out.
QString PageCountProbe();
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
