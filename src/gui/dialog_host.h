#pragma once
#include "job/host.h"

class QWidget;

namespace qm {

// The host of an unattended run that can show windows: questions and the password
// come as dialogs instead of on the terminal. Notices still go to the log (the
// message box's unattended rule).
class DialogHost : public RunHost {
 public:
  explicit DialogHost(QWidget* owner = nullptr) : owner_(owner) {}

  int ShowMessage(const QString& headline, const QString& message, int helpContext,
                  uint16_t buttons, DlgKind kind) override;
  bool AskPassword(const QString& message, bool& save, QString& password) override;
  void ProcessEvents() override;
  void Beep() override;

 private:
  QWidget* owner_;
};

// Whether this process can show windows someone can see: a QApplication on a real
// platform (not "offscreen" or "minimal").
bool CanShowWindows();

}  // namespace qm
