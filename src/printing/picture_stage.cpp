#include "printing/picture_stage.h"

#include <memory>

#include "conversion/results.h"
#include "conversion/run_context.h"
#include "printing/grafik_print.h"
#include "printing/printers.h"
#include "support/log.h"
#include "support/unicode_exception.h"

namespace qm {

void PictureStage::Run(RunContext& ctx, std::vector<RunEntry>& list) {
  ConversionSettings& s = ctx.s;
  ctx.host.ProgressStep();
  WriteLog(QStringLiteral("iPrinter: ") + QString::number(s.PrinterIndex) + QStringLiteral(" - ") +
           s.Printer);
  // An index of -1 means only the name is known, so the index is looked up from it once and then
  // kept in the settings.
  if (s.PrinterIndex == -1) s.PrinterIndex = GetPrinterIndex(s.Printer);
  WriteLog(QStringLiteral("iPrinter: ") + QString::number(s.PrinterIndex));
  TPrinter& printer = TPrinter::Instance();
  // The printer is switched only when it differs from the one already set.
  if (printer.PrinterIndex() == s.PrinterIndex) {
    WriteLog(QStringLiteral("Printer >") + s.Printer + QStringLiteral("< war bereits gesetzt "));
  } else {
    printer.SetPrinterIndex(s.PrinterIndex);
    WriteLog(QStringLiteral("Printer >") + s.Printer + QStringLiteral("< gesetzt"));
  }

  for (const RunEntry& entry : list) {
    const QString& path = entry.path;
    WriteLog(QStringLiteral("Dokument: ") + path);
    auto picture = std::make_unique<TGrafikPrint>(path);
    QString psInput, outputBase, error;
    try {
      WriteLog(QStringLiteral("Dokument verbunden"));
      psInput = ctx.PreparePS(path, outputBase);
      picture->SetOrientation(s.GrOrientation);
      // The position is packed into one 16-bit value, with X in the low byte and Y in the high
      // byte; for example, X=1 and Y=2 give 0x0201, which is 513.
      picture->SetPosition(static_cast<uint16_t>(s.GrPicturePosX | s.GrPicturePosY << 8));
      picture->SetBorders(s.GrBorderLeft, s.GrBorderTop, s.GrBorderRight, s.GrBorderBottom);
      picture->PrintToFile(psInput);
      // The picture object is released before renaming and finishing, so nothing of it is still
      // held while the file is used further.
      picture.reset();
      if (s.renamedoc) {
        WriteLog(path + QStringLiteral(" fürs umbenennen in .bak vorgemerkt"));
        ctx.rename << path;
      }
      ctx.host.ProgressStep();
    } catch (const std::exception& e) {
      error = ExceptionText(e);
      if (error.isEmpty()) error = QStringLiteral("unbekannter Fehler");
      WriteLog(QStringLiteral("Exc:") + error);
      picture.reset();
    }
    if (!error.isEmpty()) {
      // The picture's PostScript file holds no page: converting it would give no
      // output or an empty one, and counting it would report a failure as a
      // success. The caller learns of it through the result instead.
      RecordResult(s, rcPostScript, error);
      // The PostScript file is queued for deletion if the settings ask for it, or if a
      // command-line run has no PostScript folder of its own.
      if (!psInput.isEmpty() && (s.DelPS || (ctx.commandLine && !s.UsePSDir)))
        ctx.deletion << psInput;
      WriteLog(QStringLiteral("nächste Grafik"));
      ctx.host.ProcessEvents();
      if (s.Cancelled) {
        RecordResult(s, rcCancelled, QString());
        break;
      }
      continue;
    }
    // A false result from the common finishing step ends the whole run.
    if (!ctx.FinishDocument(entry, psInput, outputBase, true, true)) break;
  }
  ctx.host.ProgressStep();
}

}  // namespace qm
