/*
 * Passes a run's messages, password questions, event processing and beeps straight to Qt dialogs
 * parented to owner_; CanShowWindows tells whether such dialogs could be seen at all.
 */
#include "gui/dialog_host.h"

#include <QApplication>

#include "gui/message_box.h"
#include "gui/password_dialog.h"

namespace qm {

int DialogHost::ShowMessage(const QString& headline, const QString& message, int helpContext,
                            uint16_t buttons, DlgKind kind) {
  return ShowHtmlMessage(owner_, headline, message, helpContext, buttons, kind);
}

bool DialogHost::AskPassword(const QString& message, bool& save, QString& password) {
  return PasswordDialog::AskPassword(password, save, message, owner_);
}

void DialogHost::ProcessEvents() {
  QCoreApplication::processEvents();
}

void DialogHost::Beep() {
  QApplication::beep();
}

bool CanShowWindows() {
  // Widgets need a QApplication; a QCoreApplication or QGuiApplication alone gives false.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace qm
