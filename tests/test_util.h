#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "job/host.h"

namespace qm::test {

// Sets an environment variable (or removes it, for a null value) for the life of
// the object, and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// Gives each test its own data folder (XDG_CONFIG_HOME) and working folder, and
// turns logging on; restores everything afterwards.
class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  QString root() const { return dir_.path(); }        // no trailing "/"
  QString path(const QString& rel) const { return dir_.path() + "/" + rel; }
  QString dataFolder() const;                         // ".../config/Quillmark Pro/"
  QString settingsFile() const { return dataFolder() + "settings.ini"; }
  QString log() const;                                // the log's whole text
  // The result a run saved in section Error of the settings file (-1: none), and
  // its text lines.
  int savedExitCode() const;
  QStringList savedExitText() const;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<ScopedEnv> xdg_;
  // Runs speak German, the texts the tests were written for, unless a test sets
  // the locale itself: with no language saved the program follows the locale.
  std::vector<std::unique_ptr<ScopedEnv>> locale_;
};

QByteArray ReadAll(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);
// An executable shell script with the given body.
void WriteScript(const QString& path, const QByteArray& body);
// A small valid PostScript document with the given number of pages and words.
QByteArray SamplePostScript(const QString& title, int pages = 1, const QString& word = "Hello");

struct ProcOptions {
  QString workDir = {};
  QByteArray input = {};  // standard input, closed after it
  QStringList env = {};   // "NAME=value", added to this process's environment
};
struct ProcResult {
  int exitCode = -1;  // -1: did not start, crashed or was still running after five minutes
  QString out, err;
};
// Runs a program without a shell and waits for its end.
ProcResult Exec(const QString& program, const QStringList& args, const ProcOptions& options = {});
// Runs the built quillmark; XDG_CONFIG_HOME comes from the current process.
ProcResult RunQuillmark(const QStringList& args, const QString& workDir = {},
                        const QByteArray& input = {});

// The text of a PDF, as pdftotext reads it.
QString PdfText(const QString& pdf);
// One field of pdfinfo's report ("Pages", "Page size", "Title"...); empty when missing.
QString PdfInfo(const QString& pdf, const QString& field);
// qpdf's report on the PDF's encryption, opened with `password`, errors included.
QString PdfEncryption(const QString& pdf, const QString& password = {});

// True when cupsd answers and has the test queues QM-PS and QM-PCL.
bool CupsQueues();
#define REQUIRE_CUPS()                                                                \
  if (!::qm::test::CupsQueues())                                                      \
  GTEST_SKIP() << "cupsd is not reachable or lacks the test queues QM-PS and QM-PCL " \
                  "(scripts/start-cups.sh sets them up)"

// A run's host that answers every message box with OK and keeps it, and answers
// the password question with `password` (empty: cancelled, the choice not saved).
class RecordingHost : public RunHost {
 public:
  struct Box {
    QString headline, message;
    uint16_t buttons;
    DlgKind kind;
  };
  std::vector<Box> boxes;
  QString password;
  int passwordQuestions = 0;
  int progressMax = 0, steps = 0, events = 0;
  std::function<void()> onEvents;  // called on every ProcessEvents

  int ShowMessage(const QString& headline, const QString& message, int, uint16_t buttons,
                  DlgKind kind) override;
  bool AskPassword(const QString&, bool& save, QString& password) override;
  void SetProgressMax(int max) override { progressMax = max; }
  void ProgressStep() override { ++steps; }
  void ProcessEvents() override;
};

}  // namespace qm::test
