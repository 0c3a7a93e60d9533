#pragma once
#include <cstdio>
#include <span>

#include "conversion/run_host.h"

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

// A button kind of the message box with its result and its text in section Dialogs.
struct MessageButton {
  uint16_t button;
  int result;  // 0 for Help, which answers nothing
  const char* key;
  const char* germanDefault;
};
// Yes, No, OK, Cancel, Abort (with the Cancel text), Retry, Ignore, All, NoToAll,
// YesToAll, Help: the order of the prompt dialog's texts.
std::span<const MessageButton> MessageButtons();
// The button's caption from the language file, access key "&" included.
QString ButtonCaption(const MessageButton& b);

// The characters a PDF password may hold when typed: 0-9, A-Z and a-z.
bool IsPasswordChar(QChar c);
bool IsPasswordText(const QString& text);

// Plain text of a message that may hold the small HTML subset of the texts.
QString PlainText(const QString& html);

}  // namespace qm
