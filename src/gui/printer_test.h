#pragma once
#include <QByteArray>
#include <QString>

namespace qm {

// True when one of the first 101 lines of the data begins with exactly "%!PS-Adobe";
// lines end at CR LF, LF or CR. A driver may write job-language lines first.
bool HasPostScriptHeader(const QByteArray& data);
// The same for a file; false when it cannot be read.
bool FileHasPostScriptHeader(const QString& path);

// A 1 x 1 white picture as a BMP file.
QByteArray OnePixelBmp();

struct PrinterTestOutcome {
  bool passed = false;
  QString report;  // the steps done and the verdict, as HTML lines
};

// Prints a 1 x 1 picture through the picture printer on `printer` (empty or unknown:
// the system's default printer) into a file of a private folder in the data folder,
// checks it for the PostScript header, and removes both files in every case. The
// picture printer stays on the tested printer. Raises what printing raises.
PrinterTestOutcome RunPrinterTest(const QString& printer);

// The result message of a test: headline and text for the message box.
void PrinterTestMessage(const PrinterTestOutcome& outcome, QString& headline, QString& text);

}  // namespace qm
