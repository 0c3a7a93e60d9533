/*
 * Holds the message-box plumbing shared by every run host. This covers the table of button kinds
 * with their results and caption keys, and caption lookup through the language file. It also has
 * the rule for characters in typed PDF passwords, and the single message-box entry point, which
 * either logs the message or forwards it to the host's ShowMessage.
 */
#include "job/host.h"

#include "settings/conversion_settings.h"
#include "support/log.h"
#include "support/translate.h"

namespace qm {

namespace {

// In the order of the prompt dialog's texts; Abort shares the Cancel text.
const MessageButton kMessageButtons[] = {
    {mbYes, mrYes, "ButtonYes", "&Ja"},
    {mbNo, mrNo, "ButtonNo", "&Nein"},
    {mbOK, mrOk, "ButtonOK", "OK"},
    {mbCancel, mrCancel, "ButtonCancel", "&Abbrechen"},
    {mbAbort, mrAbort, "ButtonCancel", "&Abbrechen"},
    {mbRetry, mrRetry, "ButtonRetry", "&Wiederholen"},
    {mbIgnore, mrIgnore, "ButtonIgnore", "&Ignorieren"},
    {mbAll, mrAll, "ButtonAll", "Alle"},
    {mbNoToAll, mrNoToAll, "ButtonNoToAll", "N&ein für Alle"},
    {mbYesToAll, mrYesToAll, "ButtonYesToAll", "J&a für Alle"},
    {mbHelp, 0, "ButtonHelp", "&Hilfe"},
};

}  // namespace

std::span<const MessageButton> MessageButtons() {
  return kMessageButtons;
}

QString ButtonCaption(const MessageButton& b) {
  return Translate("Dialogs", b.key, QString::fromUtf8(b.germanDefault));
}

// Only ASCII letters and digits pass, so an accented letter such as "ä" or a space is rejected.
bool IsPasswordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Empty text passes, since the loop finds nothing to reject.
bool IsPasswordText(const QString& text) {
  for (const QChar c : text)
    if (!IsPasswordChar(c)) return false;
  return true;
}

int HtmlMessageDlg(RunHost& host, const ConversionSettings& s, const QString& headline,
                   const QString& message, int helpContext, uint16_t buttons, DlgKind kind) {
  // Unattended, a mere notice has no one to read it: it goes to the log.
  if (!s.interactive && buttons == mbOK) {
    WriteLog(QStringLiteral("MessageDlg: ") + message);
    return mrOk;
  }
  return host.ShowMessage(headline, message, helpContext, buttons, kind);
}

}  // namespace qm
