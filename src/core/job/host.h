#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

namespace qm {

struct ConversionSettings;

// Button kinds of the message box; the result of a pressed button is in the comment.
enum MsgButton : uint16_t {
  mbYes = 1,         // 6
  mbNo = 2,          // 7
  mbOK = 4,          // 1
  mbCancel = 8,      // 2
  mbAbort = 16,      // 3
  mbRetry = 32,      // 4
  mbIgnore = 64,     // 5
  mbAll = 128,       // 8
  mbNoToAll = 256,   // 9
  mbYesToAll = 512,  // 10
  mbHelp = 1024,
};
enum class DlgKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };
enum MsgResult : int {
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// What a conversion run needs of the program around it: the main window is one
// host, the unattended run has a headless one. The run never touches a widget.
class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual void SetProgressMax(int) {}
  virtual void SetProgressPos(int) {}
  virtual void ProgressStep() {}
  // Start/cancel/show/delete buttons and the busy cursor.
  virtual void SetRunning(bool) {}
  // Shows a message box and returns the pressed button's result.
  virtual int ShowMessage(const QString& headline, const QString& message, int helpContext,
                          uint16_t buttons, DlgKind kind) = 0;
  // Asks for a password; false when cancelled. `save` is in and out.
  virtual bool AskPassword(const QString& message, bool& save, QString& password) = 0;
  virtual void ProcessEvents() {}
  virtual void Beep() {}
  virtual void RefreshFileList() {}
  // Window run: the selected files of the file list in display order.
  virtual QStringList SelectedFiles() const { return {}; }
};

// The program's only message box. In an unattended run, a notice with OK alone goes
// to the log ("MessageDlg: ") and answers 1.
int HtmlMessageDlg(RunHost& host, const ConversionSettings& s, const QString& headline,
                   const QString& message, int helpContext, uint16_t buttons, DlgKind kind);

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

}  // namespace qm
