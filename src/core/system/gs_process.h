#pragma once
#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

// The environment Ghostscript runs in: the caller's, less the variables that would
// add switches, search paths or a device behind the argument file's back.
QProcessEnvironment GsEnvironment();

// Runs a short probe of a Ghostscript program (no shell, stdin closed). Returns false
// when it cannot be started, crashes or exceeds the limit; `output` gets stdout.
bool RunGsProbe(const QString& exe, const QStringList& args, QByteArray& output,
                int timeoutMs = 10000);

// How one contained Ghostscript call ended.
struct GsRun {
  enum class End { Finished, NotStarted, Crashed, TimedOut };
  End end = End::NotStarted;
  int exitCode = -1;
  QString error;            // why it could not run (NotStarted)
  QList<QByteArray> lines;  // its messages (standard output and error), line by line
};

class ArgumentPipe;

// Runs Ghostscript once on untrusted input, contained: "-dSAFER" ahead of the
// argument lines (fed through `args`); a private, empty temporary folder of its own
// as TMPDIR, TEMP and TMP, removed afterwards, because Ghostscript lets a document
// read, write and list its temporary folder even under SAFER; killed when this
// process dies, and after `timeLimitMs`; standard input is /dev/null. `waiting` is
// called while it runs.
GsRun RunContainedGs(const QString& exe, ArgumentPipe& args, const QByteArray& lines,
                     int timeLimitMs, const std::function<void()>& waiting);

// Ghostscript's argument lines go through a pipe that the child reads as
// "@/dev/fd/N", so they never lie on disk (they may hold passwords).
class ArgumentPipe {
 public:
  ArgumentPipe();
  ~ArgumentPipe();
  ArgumentPipe(const ArgumentPipe&) = delete;
  ArgumentPipe& operator=(const ArgumentPipe&) = delete;

  bool isValid() const { return read_ >= 0; }
  const QString& errorString() const { return error_; }
  // The name under which the child reads the lines.
  QString path() const;

 private:
  friend GsRun RunContainedGs(const QString&, ArgumentPipe&, const QByteArray&, int,
                              const std::function<void()>&);
  // Writes what the pipe takes now and closes it when all is written; false when a
  // write fails.
  bool Feed();
  void Close();

  int read_ = -1, write_ = -1;
  QByteArray pending_;
  QString error_;
};

}  // namespace qm
