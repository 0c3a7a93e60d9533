#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace qm::test {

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

 private:
  QTemporaryDir dir_;
  QByteArray oldXdg_;
  bool hadXdg_ = false;
};

QByteArray ReadAll(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);
// A small valid PostScript document with the given number of pages and words.
QByteArray SamplePostScript(const QString& title, int pages = 1, const QString& word = "Hello");

struct ProcResult {
  int exitCode = -1;
  QByteArray out, err;
};
// Runs the built quillmark with the given arguments (no shell), environment
// XDG_CONFIG_HOME taken from the current process, in `workDir`.
// Runs a program without a shell and returns its standard output.
QString Exec(const QString& program, const QStringList& args, int* exitCode = nullptr);
// The text of a PDF, as pdftotext reads it.
QString PdfText(const QString& pdf);

// True when cupsd answers and has the test queues QM-PS and QM-PCL.
bool CupsQueues();
#define REQUIRE_CUPS()                                                                \
  if (!::qm::test::CupsQueues())                                                      \
  GTEST_SKIP() << "cupsd is not reachable or lacks the test queues QM-PS and QM-PCL " \
                  "(scripts/start-cups.sh sets them up)"

ProcResult RunQuillmark(const QStringList& args, const QString& workDir = {},
                        const QByteArray& stdinData = {});

}  // namespace qm::test
