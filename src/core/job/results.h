#pragma once
#include <QString>

namespace qm {

struct ConversionSettings;

// Result codes of a run.
enum ResultCode : int {
  rcOk = 0,
  rcWordNoConnect = 2,
  rcWordPrinter = 3,
  rcWordDocument = 4,
  rcCancelled = 5,
  rcWordStage = 6,
  rcPptNoConnect = 7,
  rcPptDocument = 8,
  rcPptStage = 9,
  rcExcelNoConnect = 10,
  rcExcelDocument = 11,
  rcExcelStage = 12,
  rcPostScript = 13,
};

enum class OfficeApp { Word, PowerPoint, Excel };
// The LibreOffice module that does the application's work ("LibreOffice Writer").
QString AppName(OfficeApp app);

// The ExitText of a code (see the table of codes); `printer` is used by code 3 only.
QString ResultText(int code, const QString& errorText, const QString& printer = {});

// Records a failure: its text (and the file it concerns, when known) joins the run's
// failures, which the result text lists in order. The code becomes the failure's,
// but 6, 9 and 12 only while no code is recorded.
void RecordResult(ConversionSettings& s, int code, const QString& errorText,
                  const QString& printer = {}, const QString& file = {});

// Report texts that stages raise (section Main of the language file).
QString NoConnectReport(OfficeApp app, const QString& errorText);
QString NoSetPrinterReport(const QString& printer, const QString& errorText);
QString NoDocPrintReport(OfficeApp app, const QString& errorText);
QString GsWin32ErrorReport(const QString& errorText);

// Text of a stage's error box: "ConvertError" with two line feeds and the report.
QString ConvertErrorText(const QString& report);

}  // namespace qm
