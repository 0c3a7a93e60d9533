#include "conversion/run_host.h"

#include "settings/conversion_settings.h"
#include "support/log.h"

namespace qm {

int HtmlMessageDlg(RunHost& host, const ConversionSettings& s, const QString& headline,
                   const QString& message, int helpContext, uint16_t buttons, DlgKind kind) {
  // Unattended, a mere notice has no one to read it: it goes to the log.
  if (!s.Interactive && buttons == mbOK) {
    WriteLog(QStringLiteral("MessageDlg: ") + message);
    return mrOk;
  }
  return host.ShowMessage(headline, message, helpContext, buttons, kind);
}

}  // namespace qm
