#include "job/results.h"

#include "settings/conversion_settings.h"
#include "support/format.h"
#include "support/translate.h"

namespace qm {

namespace {

const QString kLf = QStringLiteral("\n");

// The LibreOffice module that does an application's work, and its Debian package.
struct Module {
  const char* name;
  const char* package;
};
Module ModuleOf(OfficeApp app) {
  switch (app) {
    case OfficeApp::Word:
      return {"LibreOffice Writer", "libreoffice-writer"};
    case OfficeApp::PowerPoint:
      return {"LibreOffice Impress", "libreoffice-impress"};
    case OfficeApp::Excel:
      return {"LibreOffice Calc", "libreoffice-calc"};
  }
  return {"LibreOffice", "libreoffice"};
}

QString NoConnectLines(OfficeApp app) {
  const Module m = ModuleOf(app);
  return ReplaceFirst(Translate("Main", "ResultNoConnect",
                                QStringLiteral("%s konnte nicht gestartet oder erreicht werden.")),
                      QStringLiteral("%s"), QString::fromLatin1(m.name)) +
         kLf +
         ReplaceFirst(Translate("Main", "ResultNoConnectHelp",
                                QStringLiteral("Prüfen Sie, ob das Paket %s installiert ist.")),
                      QStringLiteral("%s"), QString::fromLatin1(m.package)) +
         kLf;
}

QString DocumentLines(OfficeApp app) {
  const QString name = QString::fromLatin1(ModuleOf(app).name);
  return ReplaceFirst(Translate("Main", "ResultDocument",
                                QStringLiteral("Ein Dokument konnte mit %s nicht gedruckt werden.")),
                      QStringLiteral("%s"), name) +
         kLf +
         ReplaceFirst(Translate("Main", "ResultDocumentHelp",
                                QStringLiteral("Prüfen Sie, ob es sich in %s öffnen lässt, und "
                                               "speichern Sie es dort neu oder verkleinern Sie "
                                               "es.")),
                      QStringLiteral("%s"), name) +
         kLf;
}

QString ConvertErrorHeadline() {
  return Translate("Main", "ResultConvertError",
                   QStringLiteral("Beim Konvertieren der Dokumente trat ein Fehler auf:"));
}

}  // namespace

QString AppName(OfficeApp app) {
  return QString::fromLatin1(ModuleOf(app).name);
}

QString ResultText(int code, const QString& errorText, const QString& printer) {
  switch (code) {
    case rcWordNoConnect:
      return NoConnectLines(OfficeApp::Word) + errorText;
    case rcPptNoConnect:
      return NoConnectLines(OfficeApp::PowerPoint) + errorText;
    case rcExcelNoConnect:
      return NoConnectLines(OfficeApp::Excel) + errorText;
    case rcWordPrinter:
      return Translate("Main", "ResultPrinter",
                       QStringLiteral("Der gewählte Drucker konnte nicht eingestellt werden.")) +
             kLf + printer + kLf + errorText;
    case rcWordDocument:
      return DocumentLines(OfficeApp::Word) + errorText;
    case rcPptDocument:
      return DocumentLines(OfficeApp::PowerPoint) + errorText;
    case rcExcelDocument:
      return DocumentLines(OfficeApp::Excel) + errorText;
    case rcCancelled:
      return Translate("Main", "ResultCancelled", QStringLiteral("Der Vorgang wurde abgebrochen."));
    case rcPptStage:
      return Translate("Main", "ResultPptStage",
                       QStringLiteral("Beim Konvertieren der Präsentationen trat ein Fehler auf:")) +
             kLf + errorText;
    case rcWordStage:
    case rcExcelStage:
    case rcPostScript:
      return ConvertErrorHeadline() + kLf + errorText;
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
      Translate("Main", "NoConnect",
                QStringLiteral("%s konnte nicht gestartet oder erreicht werden (%s). Prüfen Sie, "
                               "ob das Paket %s installiert ist.")),
      QStringLiteral("%s"), {AppName(app), errorText, QString::fromLatin1(ModuleOf(app).package)});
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
                QStringLiteral("Das Dokument konnte mit %s nicht gedruckt werden (%s). Prüfen "
                               "Sie, ob es sich dort öffnen lässt, und speichern Sie es neu oder "
                               "verkleinern Sie es.")),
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
