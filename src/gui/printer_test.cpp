/*
 * Checks whether a printer's driver writes PostScript. RunPrinterTest writes the BMP built by
 * OnePixelBmp into a temporary folder, selects the printer for the picture printer and prints the
 * picture to a file. It then scans the first lines of that file with HasPostScriptHeader. Each
 * step adds an HTML line to the outcome's report. PrinterTestMessage splits a translated result
 * text at its %s into a headline and a text. Failures to create the folder or the picture raise
 * UserError.
 */
#include "gui/printer_test.h"

#include <QFile>
#include <QTemporaryDir>

#include "stages/pictures/picture_printer.h"
#include "support/error.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/printers.h"

namespace qm {

namespace {

constexpr int kHeaderLines = 101;
// A driver's job of a one-pixel page is small; a file larger than this is read only
// this far, which still holds far more than 101 lines of any job language.
constexpr qint64 kMaxRead = 16 << 20;

// Writes the low byte first: 58 over 4 bytes gives 0x3A, 0, 0, 0.
void PutLE(QByteArray& out, quint32 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool HasPostScriptHeader(const QByteArray& data) {
  qsizetype start = 0;
  for (int line = 0; line < kHeaderLines && start < data.size(); ++line) {
    // mid returns fewer than 10 bytes near the end of the data, so a truncated last line never
    // matches.
    if (data.mid(start, 10) == "%!PS-Adobe") return true;
    qsizetype next = start;
    while (next < data.size() && data[next] != '\n' && data[next] != '\r') ++next;
    // CR LF counts as one line ending. Without this, the LF would start an empty line and use up
    // one of the 101.
    if (next < data.size() && data[next] == '\r' && next + 1 < data.size() &&
        data[next + 1] == '\n')
      ++next;
    // Once start passes the end of the data, the loop condition ends the scan.
    start = next + 1;
  }
  return false;
}

bool FileHasPostScriptHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // An empty or unreadable file gives no data, and so false.
  return HasPostScriptHeader(f.read(kMaxRead));
}

QByteArray OnePixelBmp() {
  QByteArray bmp;
  // File header: "BM", size, reserved, offset of the pixels.
  bmp.append("BM");
  // 58 = 14-byte file header + 40-byte info header + 4 pixel bytes.
  PutLE(bmp, 58, 4);
  PutLE(bmp, 0, 4);
  // 54 = 14 + 40: the pixels start right after both headers.
  PutLE(bmp, 54, 4);
  // Info header: 1 x 1, one plane, 24 bits, no compression, 4 bytes of pixels.
  PutLE(bmp, 40, 4);
  PutLE(bmp, 1, 4);
  PutLE(bmp, 1, 4);
  PutLE(bmp, 1, 2);
  PutLE(bmp, 24, 2);
  PutLE(bmp, 0, 4);
  PutLE(bmp, 4, 4);
  PutLE(bmp, 2835, 4);  // 72 dpi
  PutLE(bmp, 2835, 4);
  PutLE(bmp, 0, 4);
  PutLE(bmp, 0, 4);
  // One white pixel, its row padded to four bytes.
  bmp.append("\xFF\xFF\xFF\x00", 4);
  return bmp;
}

PrinterTestOutcome RunPrinterTest(const QString& printer) {
  PrinterTestOutcome outcome;
  // A private folder: two instances cannot meet, and both files go with it.
  QTemporaryDir dir(DataFolder() + QStringLiteral("printer-test-XXXXXX"));
  if (!dir.isValid()) throw UserError(DataFolder() + QStringLiteral(": ") + dir.errorString());
  const QString picture = dir.filePath(QStringLiteral("test.bmp"));
  const QString postScript = dir.filePath(QStringLiteral("test.ps"));

  QFile f(picture);
  // A short write counts as a failure just like a failed open or flush.
  if (!f.open(QIODevice::WriteOnly) || f.write(OnePixelBmp()) != 58 || !f.flush())
    throw UserError(picture + QStringLiteral(": ") + f.errorString());
  f.close();
  outcome.report = Translate("Option", "CreateTestBMP", "Testgrafik erstellt");

  PicturePrinterChoice::Instance().SetPrinterIndex(GetPrinterIndex(printer));
  outcome.report += QStringLiteral("<br>") +
                    Translate("Option", "PrinterOK", "Drucker \"%s\" erfolgreich eingestellt.")
                        .replace(QStringLiteral("%s"), printer.toHtmlEscaped());

  {
    // The picture printer lives only in this block, so it is destroyed before the output file is
    // examined.
    PicturePrinter pictures(picture);
    pictures.PrintToFile(postScript);
  }
  outcome.report +=
      QStringLiteral("<br>") + Translate("Option", "PrintTestBMP", "Testgrafik gedruckt");

  outcome.passed = FileHasPostScriptHeader(postScript);
  const QString verdict =
      outcome.passed
          ? Translate("Option", "TestSuccess",
                      "Erzeugtes Dokument geprüft: Druckertreiber unterstützt%sdie Erstellung von "
                      "Postscript-Dokumenten.")
          : Translate("Option", "TestFail",
                      "Erzeugtes Dokument geprüft: Druckertreiber erzeugt%sKEINE "
                      "Postscript-Dokumente. Bitte versuchen Sie%seinen anderen Druckertreiber, "
                      "z.B. \"HP Color Laserjet 5/5M PS\".");
  // The %s marks in the verdict become line breaks; verdict is const, so a copy is edited.
  outcome.report += QStringLiteral("<br><br>") +
                    QString(verdict).replace(QStringLiteral("%s"), QStringLiteral("<br>"));
  return outcome;
}

void PrinterTestMessage(const PrinterTestOutcome& outcome, QString& headline, QString& text) {
  const QString result =
      outcome.passed
          ? Translate("Option", "OutputSuccess", "Der Vorgang wurde erfolgreich abgeschlossen:%s")
          : Translate("Option", "OutputError",
                      "Der Vorgang schlug fehl. Bitte überprüfen Sie das Protokoll:%s");
  // For example, "...abgeschlossen:%s" gives the headline "...abgeschlossen:" with the report as
  // the text. A translation with %s elsewhere gets the report inserted at its first %s and no
  // headline. A translation without %s drops the report.
  if (result.endsWith(QStringLiteral("%s"))) {
    headline = result.left(result.size() - 2);
    text = outcome.report;
  } else {
    headline.clear();
    text = result;
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0) text.replace(at, 2, QStringLiteral("<br><br>") + outcome.report);
  }
}

}  // namespace qm
