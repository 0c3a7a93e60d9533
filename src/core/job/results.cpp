#include "job/results.h"

#include "settings/conversion_settings.h"
#include "support/format.h"
#include "support/translate.h"

namespace qm {

namespace {

const QString kLf = QStringLiteral("\n");

QString NoConnectLines(const QString& app) {
  return QStringLiteral("Der Zugriff auf die COM-Schnittstelle von %1 wurde verweigert.").arg(app) +
         kLf +
         QStringLiteral(
             "Dieser Fehler lässt sich im Allgemeinen durch die Neuinstallation oder "
             "Reperaturinstallation von %1 beheben.")
             .arg(app) +
         kLf;
}

QString DocumentLines(const QString& document) {
  return QStringLiteral("Der Zugriff auf die COM-Schnittstelle vom %1 schlug fehl.").arg(document) +
         kLf + QStringLiteral("Starten Sie Windows neu und versuchen Sie es erneut.") + kLf +
         QStringLiteral(
             "Sollte dieser Fehler erneut auftreten, versuchen Sie einen anderen "
             "Druckertreiber oder verkleinern Sie das Dokument.") +
         kLf;
}

const QString kConvertError =
    QStringLiteral("Beim Konvertieren der Dokumente trat ein Fehler auf:");

}  // namespace

QString AppName(OfficeApp app) {
  switch (app) {
    case OfficeApp::Word:
      return QStringLiteral("Winword");
    case OfficeApp::PowerPoint:
      return QStringLiteral("PowerPoint");
    case OfficeApp::Excel:
      return QStringLiteral("Excel");
  }
  return {};
}

QString ResultText(int code, const QString& errorText, const QString& printer) {
  switch (code) {
    case rcWordNoConnect:
      return NoConnectLines(QStringLiteral("Winword")) + errorText;
    case rcPptNoConnect:
      return NoConnectLines(QStringLiteral("PowerPoint")) + errorText;
    case rcExcelNoConnect:
      return NoConnectLines(QStringLiteral("Excel")) + errorText;
    case rcWordPrinter:
      return QStringLiteral("Der gewählte Drucker konnte nicht eingestellt werden.") + kLf +
             printer + kLf + errorText;
    case rcWordDocument:
      return DocumentLines(QStringLiteral("Winword-Dokument")) + errorText;
    case rcPptDocument:
      return DocumentLines(QStringLiteral("PowerPoint-Dokument")) + errorText;
    case rcExcelDocument:
      return DocumentLines(QStringLiteral("Excel-Dokument")) + errorText;
    case rcCancelled:
      return QStringLiteral("Der Vorgang wurde abgebrochen (nur visuell)");
    case rcPptStage:
      return QStringLiteral("Beim Konvertieren der Ppt-Dokumente trat ein Fehler auf:") + kLf +
             errorText;
    case rcWordStage:
    case rcExcelStage:
    case rcPostScript:
      return kConvertError + kLf + errorText;
    default:
      return errorText;
  }
}

void RecordResult(ConversionSettings& s, int code, const QString& errorText, const QString& printer,
                  const QString& file) {
  if (!errorText.isEmpty()) s.failures.push_back({file, errorText, printer});
  const bool onlyWhenClear = code == rcWordStage || code == rcPptStage || code == rcExcelStage;
  if (!onlyWhenClear || s.exitCode == 0) s.exitCode = code;
  QStringList texts;
  QString failedPrinter = printer;
  for (const ConversionSettings::Failure& f : s.failures) {
    texts << f.text;
    if (!f.printer.isEmpty()) failedPrinter = f.printer;
  }
  s.exitText = ResultText(s.exitCode, texts.join(QLatin1Char('\n')), failedPrinter);
}

QString NoConnectReport(OfficeApp app, const QString& errorText) {
  return FillPlaceholders(
      Translate(
          "Main", "NoConnect",
          QStringLiteral("Der Zugriff auf die COM-Schnittstelle von %s wurde verweigert (%s). "
                         "Dieser Fehler lässt sich im Allgemeinen durch die Neuinstallation "
                         "oder Reperaturinstallation von %s beheben.")),
      QStringLiteral("%s"), {AppName(app), errorText, AppName(app)});
}

QString NoSetPrinterReport(const QString& printer, const QString& errorText) {
  return FillPlaceholders(
      Translate(
          "Main", "NoSetPrinter",
          QStringLiteral("Der gewählte Drucker \"%s\" konnte nicht eingestellt werden (%s).")),
      QStringLiteral("%s"), {printer, errorText});
}

QString NoDocPrintReport(OfficeApp app, const QString& errorText) {
  return FillPlaceholders(
      Translate("Main", "NoDocPrint",
                QStringLiteral("Der Zugriff auf die COM-Schnittstelle vom %s-Dokument schlug fehl "
                               "(%s). Starten Sie Windows neu und versuchen Sie es erneut. Sollte "
                               "dieser Fehler erneut auftreten, versuchen Sie einen anderen "
                               "Druckertreiber oder verkleinern Sie das Dokument.")),
      QStringLiteral("%s"), {AppName(app), errorText});
}

QString GsWin32ErrorReport(const QString& errorText) {
  return FillPlaceholders(
      Translate("Main", "GsWin32Error",
                QStringLiteral("Der Zugriff auf Ghostscript schlug fehl (%s).")),
      QStringLiteral("%s"), {errorText});
}

QString ConvertErrorText(const QString& report) {
  return FillPlaceholders(Translate("Main", "ConvertError",
                                    QStringLiteral("Beim Konvertieren der Dokumente trat ein "
                                                   "Fehler auf:%s")),
                          QStringLiteral("%s"), {QStringLiteral("\n\n") + report});
}

}  // namespace qm
