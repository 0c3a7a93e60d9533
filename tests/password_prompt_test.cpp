// The permissions password of an unattended encrypted PDF run: typed on the
// terminal, or answered as cancelled when nobody can be asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>

#include "test_util.h"

using namespace qm;

namespace {

// quillmark on a pseudo terminal: the test reads what it prints and types answers.
class Terminal {
 public:
  Terminal(const QStringList& args, const QString& workDir) {
    // The byte arrays are built before the fork, so the child only takes pointers into data that
    // already exists; argv[0] is the quillmark executable.
    std::vector<QByteArray> argv8{QByteArray(QM_QUILLMARK_EXE)};
    for (const QString& a : args) argv8.push_back(a.toLocal8Bit());
    const QByteArray dir = workDir.toLocal8Bit();
    // The child gets the pseudo terminal as its controlling terminal, stdin and stdout; master_ is
    // the parent's end, read by WaitFor and written by Type.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (QByteArray& a : argv8) argv.push_back(a.data());
      argv.push_back(nullptr);
      unsetenv("DISPLAY");  // the terminal, not a dialog
      unsetenv("WAYLAND_DISPLAY");
      // Exit codes 126 and 127 mark a failed chdir or execv, and Finish returns them like any
      // other exit code.
      if (chdir(dir.constData()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  // Kills and reaps a child that Finish never waited for, so an assertion that stops a test early
  // does not leave quillmark running.
  ~Terminal() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // forkpty returns -1 on failure, and pid_ keeps that value, so the tests check started() before
  // using the terminal.
  bool started() const { return pid_ > 0; }

  // Reads until `text` has appeared; false at the end of output or after a long
  // silence (a guard against a hang, not a measurement).
  bool WaitFor(const QByteArray& text) {
    // seen_ holds output not yet consumed by a match, while all_ keeps everything for the echo
    // checks after Finish.
    while (!seen_.contains(text)) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return false;
      char buf[512];
      const ssize_t n = read(master_, buf, sizeof buf);
      // A result of zero or less covers both end of file and a read error once the child's side is
      // gone.
      if (n <= 0) return false;
      seen_.append(buf, n);
      all_.append(buf, n);
    }
    // Dropping everything up to the end of the match means a repeated prompt such as a second
    // "Kennwort: " must really be printed again.
    seen_ = seen_.mid(seen_.indexOf(text) + text.size());
    return true;
  }
  void Type(const QByteArray& line) {
    const QByteArray data = line + "\n";
    // ASSERT_EQ in a void helper returns only from Type, not from the calling test.
    ASSERT_EQ(write(master_, data.constData(), data.size()), data.size());
  }
  int Finish() {
    // The awaited text is not expected in the output, so the loop stores all remaining output in
    // all() until it ends; only then is the child reaped.
    while (WaitFor("\x01never")) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    // A child ended by a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const QByteArray& all() const { return all_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  QByteArray seen_, all_;
};

class PasswordPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from this settings file; the English-prompt test overwrites it with an
    // extra section.
    test::WriteFile(env_.settingsFile(), "[Protection]\r\nBit=128\r\n");
    test::WriteFile(env_.path("work/doc.ps"), test::SamplePostScript("doc"));
  }
  QString ps() const { return env_.path("work/doc.ps"); }
  QString pdf() const { return env_.path("work/doc.pdf"); }
  test::TempEnv env_;
};

}  // namespace

TEST_F(PasswordPrompt, TypedOnTheTerminalItEncryptsTheOutput) {
  Terminal t({ps()}, env_.path("work"));
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor("Bitte geben Sie das Passwort zum Abschalten vom Dokumentenschutz ein."));
  ASSERT_TRUE(t.WaitFor("Kennwort: "));
  t.Type("bad-char");  // the dialog's rule: letters and digits only
  // A rejected password brings the Kennwort prompt back without asking for the repeat.
  ASSERT_TRUE(t.WaitFor("Kennwort: "));
  t.Type("Secret42");
  ASSERT_TRUE(t.WaitFor("Wiederholung: "));
  t.Type("Secret43");
  // A mismatched repeat restarts the whole question, so both entries are asked again.
  ASSERT_TRUE(t.WaitFor("Die Passwörter stimmen nicht überein."));
  ASSERT_TRUE(t.WaitFor("Kennwort: "));
  t.Type("Secret42");
  ASSERT_TRUE(t.WaitFor("Wiederholung: "));
  t.Type("Secret42");
  EXPECT_EQ(t.Finish(), 0);
  // Checking "Secret4" covers both typed passwords, Secret42 and Secret43.
  EXPECT_FALSE(t.all().contains("Secret4"));  // typed without echo
  EXPECT_FALSE(t.all().contains("bad-char"));
  // Being recognised as the owner password shows that the typed value, not some default, protects
  // the file.
  EXPECT_TRUE(
      test::PdfEncryption(pdf(), "Secret42").contains("Supplied password is owner password"));
  EXPECT_FALSE(env_.log().contains("Secret42"));
}

TEST_F(PasswordPrompt, EmptyAnswerOnTheTerminalWritesTheOutputUnencrypted) {
  // The Allgemein entry switches the prompts to English, so this test waits for the English texts.
  test::WriteFile(env_.settingsFile(),
                  "[Allgemein]\r\nLgFile=english.lng\r\n[Protection]\r\nBit=128\r\n");
  Terminal t({ps()}, env_.path("work"));
  ASSERT_TRUE(t.WaitFor("Please enter the password for removing the document protection."));
  ASSERT_TRUE(t.WaitFor("Password: "));
  // An empty answer ends the question at once; no repeat is asked for.
  t.Type("");
  EXPECT_EQ(t.Finish(), 0);
  ASSERT_TRUE(QFileInfo::exists(pdf()));
  EXPECT_TRUE(test::PdfEncryption(pdf()).contains("File is not encrypted"));
}

TEST_F(PasswordPrompt, WithoutATerminalTheQuestionIsCancelledAndLogged) {
  // Without a pseudo terminal the passwords on stdin are not used: the run still exits 0, writes
  // an unencrypted PDF and logs the cancelled question.
  const auto r = test::RunQuillmark({ps()}, env_.path("work"), "Secret42\nSecret42\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(test::PdfEncryption(pdf()).contains("File is not encrypted"));
  EXPECT_TRUE(env_.log().contains("Passwortabfrage ohne Terminal: abgebrochen"));
}
