/*
 * Puts the questions of a windowless run to the user over a pair of C streams, standard input and
 * standard error unless others are given. When the input stream is no terminal, nothing is read or
 * printed: each question is logged and answered as cancelled. readLine is the one reader for
 * message answers and passwords. It prints the prompt, can turn echo off through the EchoOff guard
 * for the length of one read, and returns a null string at end of input. ProcessEvents lets Qt
 * handle pending events only when an application object exists.
 */
#include "cli/headless_host.h"

#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <memory>

#include "support/html.h"
#include "support/log.h"
#include "support/translate.h"

namespace qm {

namespace {

// Restores the terminal's echo however the read ends.
class EchoOff {
 public:
  // Echo is changed only when the current attributes could be read and the change took effect;
  // active_ records that, so the destructor restores only what was changed. TCSAFLUSH also
  // discards input typed before the switch.
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &old_) == 0) {
      termios t = old_;
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      active_ = tcsetattr(fd_, TCSAFLUSH, &t) == 0;
    }
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSANOW, &old_);
  }

 private:
  int fd_;
  termios old_{};
  bool active_ = false;
};

// The answer of a question nobody can see: Cancel, else No, else OK.
int CancelledAnswer(uint16_t buttons) {
  // Abort ranks between No and OK: buttons mbAbort|mbOK give mrAbort.
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  if (buttons & mbAbort) return mrAbort;
  return mrOk;
}

}  // namespace

// terminal_ is fixed here from `in` and can be overridden by setInteractiveTerminal, while
// readLine tests the stream itself each time it hides input.
HeadlessHost::HeadlessHost(std::FILE* in, std::FILE* out)
    : in_(in), out_(out), terminal_(isatty(fileno(in)) != 0) {}

QString HeadlessHost::readLine(const QString& prompt, bool hidden) {
  // Echo goes off before the prompt appears, so nothing typed after it is flushed.
  std::unique_ptr<EchoOff> echo;
  // On a pipe or file, hidden input is read as it is, with no terminal calls.
  if (hidden && isatty(fileno(in_))) echo = std::make_unique<EchoOff>(fileno(in_));
  std::fputs(prompt.toLocal8Bit().constData(), out_);
  std::fflush(out_);
  QByteArray line;
  int c;
  while ((c = std::fgetc(in_)) != EOF && c != '\n') line += static_cast<char>(c);
  // With echo off the typed Enter is not shown, so a line end keeps the next output on its own
  // line.
  if (hidden) std::fputc('\n', out_);
  // A null string means end of input with nothing read; a last line without a line end still
  // returns its text.
  if (c == EOF && line.isEmpty()) return QString();
  // Drops the carriage return of CRLF input.
  if (line.endsWith('\r')) line.chop(1);
  return QString::fromLocal8Bit(line);
}

int HeadlessHost::ShowMessage(const QString& headline, const QString& message, int,
                              uint16_t buttons, DlgKind) {
  // Without a terminal the message is never shown, only logged.
  if (!terminal_) {
    WriteLog(QStringLiteral("MessageDlg (ohne Terminal, abgebrochen): ") + message);
    return CancelledAnswer(buttons);
  }
  QString text;
  if (!headline.isEmpty()) text += PlainText(headline) + QStringLiteral("\n\n");
  text += PlainText(message);
  std::fprintf(out_, "\n%s\n", text.toLocal8Bit().constData());
  // Each button answers to the letter after its "&" (or its first letter).
  struct Offered {
    int result;
    QChar key;
  };
  std::vector<Offered> offered;
  QStringList labels;
  for (const MessageButton& c : MessageButtons()) {
    // Help has nothing to show on a terminal.
    if (!(buttons & c.button) || c.result == 0) continue;
    QString caption = ButtonCaption(c);
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    // "&Yes" gives 'y' and "Ab&ort" gives 'o'; a caption with no "&", or with "&" as its last
    // character, uses its first character.
    QChar key = amp >= 0 && amp + 1 < caption.size() ? caption[amp + 1] : caption.at(0);
    caption.remove(QLatin1Char('&'));
    offered.push_back({c.result, key.toLower()});
    labels << QStringLiteral("[%1] %2").arg(key.toLower(), caption);
  }
  // When no offered button remains, OK is returned without reading.
  if (offered.empty()) return mrOk;
  for (;;) {
    const QString answer = readLine(labels.join(QStringLiteral("  ")) + QStringLiteral(": "), false)
                               .trimmed()
                               .toLower();
    // An empty answer chooses OK when it is offered and counts as cancelled at end of input;
    // otherwise the question is asked again.
    if (answer.isEmpty()) {
      if (std::feof(in_)) return CancelledAnswer(buttons);
      if (buttons & mbOK) return mrOk;
      continue;
    }
    // Only the first character is compared, so "y" and "yes" both match; when two buttons share a
    // key, the one earlier in MessageButtons wins.
    for (const Offered& o : offered)
      if (answer.at(0) == o.key) return o.result;
    // A last line without its line end still counts; after it nothing more comes.
    if (std::feof(in_)) return CancelledAnswer(buttons);
  }
}

bool HeadlessHost::AskPassword(const QString& message, bool& save, QString& password) {
  // save is never set to true here, so a password typed on the terminal is never marked for
  // saving.
  save = false;
  if (!terminal_) {
    WriteLog(QStringLiteral("Passwortabfrage ohne Terminal: abgebrochen"));
    return false;
  }
  std::fprintf(out_, "\n%s\n", PlainText(message).toLocal8Bit().constData());
  const QString prompt = Translate("PswDlg", "Password", QStringLiteral("Kennwort"));
  const QString again = Translate("PswDlg", "Wiederholung", QStringLiteral("Wiederholung"));
  // A refused character set or a repetition that does not match uses up one of three attempts;
  // after the third the question counts as cancelled.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const QString first = readLine(prompt + QStringLiteral(": "), true);
    if (first.isEmpty()) return false;  // an empty answer or end of input cancels
    // The same characters as the dialog lets through.
    if (!IsPasswordText(first)) {
      std::fprintf(out_, "\a%s\n",
                   Translate("PswDlg", "InvalidChars",
                             QStringLiteral("Erlaubt sind nur die Buchstaben A-Z, a-z und die "
                                            "Ziffern 0-9."))
                       .toLocal8Bit()
                       .constData());
      continue;
    }
    const QString second = readLine(again + QStringLiteral(": "), true);
    if (first == second) {
      password = first;
      return true;
    }
    std::fprintf(
        out_, "%s\n",
        Translate("PswDlg", "NoMatch", QStringLiteral("Die Passwörter stimmen nicht überein."))
            .toLocal8Bit()
            .constData());
  }
  return false;
}

void HeadlessHost::ProcessEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace qm
