#pragma once
#include <cstdio>

#include "job/host.h"

namespace qm {

// The host of an unattended run without a window: notices have already gone to the
// log; questions are asked on the terminal when there is one, and answered as
// cancelled otherwise.
class HeadlessHost : public RunHost {
 public:
  // `in`/`out` default to the process's standard input and error.
  explicit HeadlessHost(std::FILE* in = stdin, std::FILE* out = stderr);

  int ShowMessage(const QString& headline, const QString& message, int helpContext,
                  uint16_t buttons, DlgKind kind) override;
  bool AskPassword(const QString& message, bool& save, QString& password) override;
  void ProcessEvents() override;

  // Whether questions can be asked (standard input is a terminal).
  bool interactiveTerminal() const { return terminal_; }
  void setInteractiveTerminal(bool on) { terminal_ = on; }

 private:
  QString readLine(const QString& prompt, bool hidden);
  std::FILE* in_;
  std::FILE* out_;
  bool terminal_;
};

}  // namespace qm
