/*
 * Shows a modal rich-text message box whose buttons are chosen by a bit set, and maps the button
 * pressed back to a result code. PromptHtml builds the HTML text. ShowHtmlMessage adds a button
 * for each set bit in kButtons order, filling one map from button to result and one from bit to
 * button. The second map then picks the default and escape buttons. Captions come from the
 * language file, with the German texts in kButtons as fallbacks.
 */
#include "message_box.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "support/translate.h"

namespace qm {

namespace {

// One row per button bit: the result it returns, the language key and fallback caption, the Qt
// role that places it, and the object name by which tests find it. The Help row's result 0 is
// never returned, because Help does not close the box.
struct ButtonKind {
  uint16_t button;
  int result;
  const char* key;
  const char* fallback;
  QMessageBox::ButtonRole role;
  const char* objectName;
};

// In the order of the prompt dialog's texts; Abort shares the Cancel text.
const ButtonKind kButtons[] = {
    {mbYes, mrYes, "ButtonYes", "&Ja", QMessageBox::YesRole, "ButtonYes"},
    {mbNo, mrNo, "ButtonNo", "&Nein", QMessageBox::NoRole, "ButtonNo"},
    {mbOK, mrOk, "ButtonOK", "OK", QMessageBox::AcceptRole, "ButtonOK"},
    {mbCancel, mrCancel, "ButtonCancel", "&Abbrechen", QMessageBox::RejectRole, "ButtonCancel"},
    {mbAbort, mrAbort, "ButtonCancel", "&Abbrechen", QMessageBox::RejectRole, "ButtonAbort"},
    {mbRetry, mrRetry, "ButtonRetry", "&Wiederholen", QMessageBox::AcceptRole, "ButtonRetry"},
    {mbIgnore, mrIgnore, "ButtonIgnore", "&Ignorieren", QMessageBox::AcceptRole, "ButtonIgnore"},
    {mbAll, mrAll, "ButtonAll", "Alle", QMessageBox::YesRole, "ButtonAll"},
    {mbNoToAll, mrNoToAll, "ButtonNoToAll", "N&ein für Alle", QMessageBox::NoRole, "ButtonNoToAll"},
    {mbYesToAll, mrYesToAll, "ButtonYesToAll", "J&a für Alle", QMessageBox::YesRole,
     "ButtonYesToAll"},
    {mbHelp, 0, "ButtonHelp", "&Hilfe", QMessageBox::HelpRole, "ButtonHelp"},
};

// Custom and any unlisted kind fall through to NoIcon.
QMessageBox::Icon IconOf(DlgKind kind) {
  switch (kind) {
    case DlgKind::Warning:
      return QMessageBox::Warning;
    case DlgKind::Error:
      return QMessageBox::Critical;
    case DlgKind::Information:
      return QMessageBox::Information;
    case DlgKind::Confirmation:
      return QMessageBox::Question;
    case DlgKind::Custom:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// Both texts are inserted as HTML, so any markup in them is rendered. A sentence end followed by a
// blank becomes a line break: "Done. Next? Go" gives "Done.<BR>Next?<BR>Go". The replacements also
// apply inside the bold headline.
QString PromptHtml(const QString& headline, const QString& message) {
  QString text = headline.isEmpty()
                     ? message
                     : QStringLiteral("<B>") + headline + QStringLiteral("</B><BR><BR>") + message;
  text.replace(QLatin1String(". "), QLatin1String(".<BR>"))
      .replace(QLatin1String("! "), QLatin1String("!<BR>"))
      .replace(QLatin1String("? "), QLatin1String("?<BR>"))
      .replace(QLatin1String("\n"), QLatin1String("<BR>"));
  return text;
}

// The unnamed int parameter is not used. The buttons bit set is read bit by bit against kButtons;
// bits with no row there are ignored.
int ShowHtmlMessage(QWidget* owner, const QString& headline, const QString& message, int,
                    uint16_t buttons, DlgKind kind) {
  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("HtmlMessageDlg"));
  box.setWindowTitle(QStringLiteral("Quillmark Pro"));
  box.setIcon(IconOf(kind));
  box.setTextFormat(Qt::RichText);
  box.setText(PromptHtml(headline, message));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);

  std::map<QAbstractButton*, int> results;
  std::map<uint16_t, QPushButton*> byKind;
  for (const ButtonKind& k : kButtons) {
    if (!(buttons & k.button)) continue;
    QPushButton* b =
        box.addButton(Translate("Dialogs", k.key, QString::fromUtf8(k.fallback)), k.role);
    b->setObjectName(QString::fromLatin1(k.objectName));
    results[b] = k.result;
    byKind[k.button] = b;
  }
  // Reached when no bit of buttons matches a row, e.g. buttons == 0.
  if (byKind.empty()) {  // a box must be closable
    QPushButton* b = box.addButton(Translate("Dialogs", "ButtonOK", QStringLiteral("OK")),
                                   QMessageBox::AcceptRole);
    b->setObjectName(QStringLiteral("ButtonOK"));
    results[b] = mrOk;
    byKind[mbOK] = b;
  }
  // Help explains and stays open; the box must not take it as an answer.
  if (auto help = byKind.find(mbHelp); help != byKind.end()) {
    // Cutting the button box's clicked connection for Help keeps exec running when Help is
    // pressed.
    if (auto* bar = box.findChild<QDialogButtonBox*>())
      QObject::disconnect(help->second, &QAbstractButton::clicked, bar, nullptr);
  }

  // Returns the first button present among the given kinds, so the list order is the priority.
  auto first = [&](std::initializer_list<uint16_t> kinds) -> QPushButton* {
    for (uint16_t k : kinds)
      if (auto it = byKind.find(k); it != byKind.end()) return it->second;
    return nullptr;
  };
  // Enter presses OK, else Yes, else Retry; with none of them present no default is set here.
  if (QPushButton* d = first({mbOK, mbYes, mbRetry})) box.setDefaultButton(d);
  // Escape and the window's close button: Cancel, else No, else OK.
  if (QPushButton* e = first({mbCancel, mbNo, mbOK})) box.setEscapeButton(e);

  box.exec();
  // A clickedButton that is null or not in results, such as no mapped button having been pressed,
  // counts as Cancel.
  const auto it = results.find(box.clickedButton());
  return it != results.end() ? it->second : mrCancel;
}

}  // namespace qm
