/*
 * Builds and runs a modal rich-text QMessageBox for the program's prompts. PromptHtml turns a
 * headline and a message into the HTML the box shows. ShowHtmlMessage adds one push button for
 * each bit set in the button mask, taking each button's role and object name from PlaceOf and the
 * icon from IconOf. It then chooses the default and Escape buttons, runs the box, and maps the
 * clicked button back to its result code.
 */
#include "gui/message_box.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "job/host.h"

namespace qm {

namespace {

// How each button kind sits in the box: its role and the name tests find it by.
struct ButtonPlace {
  // The role decides where QMessageBox's button layout places the button relative to the others.
  QMessageBox::ButtonRole role;
  // Tests look the button up by this name; ShowHtmlMessage copies it onto the created QPushButton.
  const char* objectName;
};

// Ten kinds are matched. Any other value, including mbHelp or a value with several bits set, falls
// through to the help role and the name ButtonHelp.
ButtonPlace PlaceOf(uint16_t button) {
  switch (button) {
    case mbYes:
      return {QMessageBox::YesRole, "ButtonYes"};
    case mbNo:
      return {QMessageBox::NoRole, "ButtonNo"};
    case mbOK:
      return {QMessageBox::AcceptRole, "ButtonOK"};
    case mbCancel:
      return {QMessageBox::RejectRole, "ButtonCancel"};
    case mbAbort:
      return {QMessageBox::RejectRole, "ButtonAbort"};
    case mbRetry:
      return {QMessageBox::AcceptRole, "ButtonRetry"};
    case mbIgnore:
      return {QMessageBox::AcceptRole, "ButtonIgnore"};
    case mbAll:
      return {QMessageBox::YesRole, "ButtonAll"};
    case mbNoToAll:
      return {QMessageBox::NoRole, "ButtonNoToAll"};
    case mbYesToAll:
      return {QMessageBox::YesRole, "ButtonYesToAll"};
  }
  return {QMessageBox::HelpRole, "ButtonHelp"};
}

// Custom, like any value outside the listed enumerators, gets no icon.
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

// The headline is set in bold above a blank line. Every sentence end followed by a space then
// becomes a line break, and the space is consumed. For example, headline "Error" with message
// "Done. Next?" gives "<B>Error</B><BR><BR>Done.<BR>Next?". The headline's own punctuation is
// treated the same way.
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

int ShowHtmlMessage(QWidget* owner, const QString& headline, const QString& message, int,
                    uint16_t buttons, DlgKind kind) {
  // The box lives on the stack, so it and its buttons are gone when the function returns. Only the
  // result code leaves it.
  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("HtmlMessageDlg"));
  box.setWindowTitle(QStringLiteral("Quillmark Pro"));
  box.setIcon(IconOf(kind));
  box.setTextFormat(Qt::RichText);
  box.setText(PromptHtml(headline, message));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);

  // results maps each created button back to the code this function returns. byKind finds a button
  // by its mask bit for the fallback, Help, default and Escape steps below.
  std::map<QAbstractButton*, int> results;
  std::map<uint16_t, QPushButton*> byKind;
  for (const MessageButton& k : MessageButtons()) {
    // Buttons are added in the order of MessageButtons(), and only for entries whose bit is set in
    // `buttons`.
    if (!(buttons & k.button)) continue;
    const ButtonPlace place = PlaceOf(k.button);
    QPushButton* b = box.addButton(ButtonCaption(k), place.role);
    b->setObjectName(QString::fromLatin1(place.objectName));
    results[b] = k.result;
    byKind[k.button] = b;
  }
  // A box must be closable. OK is the third text of the prompt dialog's order.
  if (byKind.empty()) {
    const MessageButton& ok = MessageButtons()[2];
    QPushButton* b = box.addButton(ButtonCaption(ok), QMessageBox::AcceptRole);
    b->setObjectName(QStringLiteral("ButtonOK"));
    results[b] = mrOk;
    byKind[mbOK] = b;
  }
  // Help explains and stays open; the box must not take it as an answer.
  if (auto help = byKind.find(mbHelp); help != byKind.end()) {
    // With the help button's click no longer reaching the button box, the box does not treat it as
    // its answer.
    if (auto* bar = box.findChild<QDialogButtonBox*>())
      QObject::disconnect(help->second, &QAbstractButton::clicked, bar, nullptr);
  }

  // Returns the first kind in the list that has a button, so the list order is the order of
  // preference.
  auto first = [&](std::initializer_list<uint16_t> kinds) -> QPushButton* {
    for (uint16_t k : kinds)
      if (auto it = byKind.find(k); it != byKind.end()) return it->second;
    return nullptr;
  };
  // Enter presses OK, else Yes, else Retry. If none of these is present, no default is set here.
  if (QPushButton* d = first({mbOK, mbYes, mbRetry})) box.setDefaultButton(d);
  // Escape and the window's close button: Cancel, else No, else OK.
  if (QPushButton* e = first({mbCancel, mbNo, mbOK})) box.setEscapeButton(e);

  box.exec();
  // If no mapped button was clicked, the lookup misses and the caller gets mrCancel.
  const auto it = results.find(box.clickedButton());
  return it != results.end() ? it->second : mrCancel;
}

}  // namespace qm
