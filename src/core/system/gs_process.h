#pragma once
#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;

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

// A Ghostscript that stays for many documents: started once with the switches they
// share, it then reads each document's PostScript from its standard input. Starting
// Ghostscript costs more than converting a small print job, so a stage of many small
// documents would spend most of its time there. Contained as RunContainedGs is:
// "-dSAFER", killed when this process dies, and a private temporary folder that is
// emptied before each document, so that a document finds there only what it made
// itself. A document that fails ends the session. Use it on one thread only.
class GsSession {
 public:
  // Makes the private folder; Start runs Ghostscript.
  explicit GsSession(const QString& exe);
  ~GsSession();  // ends standard input and waits a moment for Ghostscript to end
  GsSession(const GsSession&) = delete;
  GsSession& operator=(const GsSession&) = delete;

  // `lines`: the argument file, ending in reading standard input. False when
  // Ghostscript could not be started.
  bool Start(const QByteArray& lines);
  // Started, and no document has failed in it.
  bool isValid() const { return valid_; }
  const QString& exe() const { return exe_; }
  const QByteArray& lines() const { return lines_; }
  // The private temporary folder: Ghostscript may write there under SAFER.
  const QString& folder() const { return folder_; }
  const QString& argumentPath() const { return argumentPath_; }
  int documents() const { return documents_; }  // run so far

  // Runs one document's program. It ends like a call of its own: Finished with exit
  // code 0 when the program ran through, 1 when it raised an error (the session is
  // then no longer valid), or Crashed / TimedOut / NotStarted. `lines` holds what
  // Ghostscript printed meanwhile.
  GsRun Run(const QByteArray& program, int timeLimitMs, const std::function<void()>& waiting);

 private:
  void End();

  QString exe_;
  QByteArray lines_;
  QString folder_, argumentPath_;
  QByteArray token_;  // ends each document's output; a document cannot guess it
  int documents_ = 0;
  bool valid_ = false;
  std::unique_ptr<QProcess> process_;
};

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
  friend class GsSession;
  // Writes what the pipe takes now and closes it when all is written; false when a
  // write fails.
  bool Feed();
  void Close();

  int read_ = -1, write_ = -1;
  QByteArray pending_;
  QString error_;
};

}  // namespace qm
