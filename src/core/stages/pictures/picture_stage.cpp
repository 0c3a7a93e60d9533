/*
 * Runs the picture stage over a list of entries. It resolves the printer index and selects that
 * printer once on the shared PicturePrinterChoice. For each entry it prints the picture into its
 * prepared PostScript file and passes that file to FinishDocument. A failing picture is recorded
 * as a PostScript error, its file is queued for deletion unless kept, and the loop goes on unless
 * the run was cancelled.
 */
#include "stages/pictures/picture_stage.h"

#include <memory>

#include "job/host.h"
#include "job/results.h"
#include "job/stage.h"
#include "settings/conversion_settings.h"
#include "stages/pictures/picture_printer.h"
#include "support/error.h"
#include "support/log.h"
#include "system/printers.h"

namespace qm {

void PictureStage::Run(StageContext& ctx, std::vector<RunEntry>& list) {
  ConversionSettings& s = ctx.settings;
  ctx.host.ProgressStep();
  WriteLog(QStringLiteral("iPrinter: ") + QString::number(s.printerIndex) + QStringLiteral(" - ") +
           s.printer);
  // An index of -1 means the printer is known only by name, so it is looked up here before being
  // compared with the current choice.
  if (s.printerIndex == -1) s.printerIndex = GetPrinterIndex(s.printer);
  WriteLog(QStringLiteral("iPrinter: ") + QString::number(s.printerIndex));
  PicturePrinterChoice& printer = PicturePrinterChoice::Instance();
  if (printer.PrinterIndex() == s.printerIndex) {
    WriteLog(QStringLiteral("Printer >") + s.printer + QStringLiteral("< war bereits gesetzt "));
  } else {
    printer.SetPrinterIndex(s.printerIndex);
    WriteLog(QStringLiteral("Printer >") + s.printer + QStringLiteral("< gesetzt"));
  }

  for (const RunEntry& entry : list) {
    const QString& path = entry.path;
    WriteLog(QStringLiteral("Dokument: ") + path);
    auto picture = std::make_unique<PicturePrinter>(path);
    QString psInput, outputBase, error;
    try {
      WriteLog(QStringLiteral("Dokument verbunden"));
      psInput = ctx.PreparePS(path, outputBase);
      picture->SetOrientation(s.pictureOrientation);
      // Packs X into the low byte and Y into the high byte, the layout SetPosition splits again.
      picture->SetPosition(static_cast<uint16_t>(s.picturePositionX | s.picturePositionY << 8));
      picture->SetBorders(s.pictureMarginLeft, s.pictureMarginTop, s.pictureMarginRight,
                          s.pictureMarginBottom);
      picture->PrintToFile(psInput);
      // The printer object is released before renaming or progress steps, so nothing of it
      // outlives the printed file.
      picture.reset();
      if (s.renameDocuments) {
        WriteLog(path + QStringLiteral(" fürs umbenennen in .bak vorgemerkt"));
        ctx.rename << path;
      }
      ctx.host.ProgressStep();
    } catch (const std::exception& e) {
      error = ExceptionText(e);
      // Guarantees a non-empty error, since an empty one would skip the failure branch and hand an
      // unprinted file on as a success.
      if (error.isEmpty()) error = QStringLiteral("unbekannter Fehler");
      WriteLog(QStringLiteral("Exc:") + error);
      picture.reset();
    }
    if (!error.isEmpty()) {
      // The picture's PostScript file holds no page: converting it would give no
      // output or an empty one, and counting it would report a failure as a
      // success. The caller learns of it through the result instead.
      ctx.Settle();
      RecordResult(s, rcPostScript, error, {}, path);
      // psInput is still empty when PreparePS threw, and then there is no file to delete.
      if (!psInput.isEmpty() && !ctx.KeepsPostScript()) ctx.deletion << psInput;
      WriteLog(QStringLiteral("nächste Grafik"));
      ctx.host.ProcessEvents();
      // Cancellation is checked only after a failure here; after a success FinishDocument decides
      // whether the loop stops.
      if (s.cancelled) {
        RecordResult(s, rcCancelled, QString());
        break;
      }
      continue;
    }
    // A false result from FinishDocument ends the whole list, not just this entry.
    if (!ctx.FinishDocument(entry, psInput, outputBase, true, true, SlideFit())) break;
  }
  ctx.host.ProgressStep();
}

}  // namespace qm
