#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace qm {
namespace office {
class Connection;
}

// The program's own office: one per data folder (so one per user), reached on a
// pipe with a random name kept in the data folder, which only the user can read, and
// with its own profile there, named alike. Another user may learn the name (process
// lists are public) and hold a socket under it; the office then gets a new name.
QString OfficePipeName();
QString OfficeProfileFolder();  // ends with "/"

// Processes of the program's office (the launcher and the office itself), found by
// the pipe they accept on.
QList<qint64> OfficeProcesses(const QString& pipeName);

// Seconds an office call may take before the office is ended (section Allgemein,
// key OfficeTimeout; 120 when unset).
int OfficeTimeoutSeconds();

// One office stage's hold on the program's office.
//
// Several runs may share the office. Two lock files in the data folder keep them
// apart: "office.lock" is held exclusively while a run connects or starts the
// office, and while a run decides to end it; "office.users" is held shared by every
// run between the two. A run ends the office only when it can take "office.users"
// exclusively, that is when no other run is using it.
//
// However a run ends, also when it is killed, the office does not outlive the last
// process that used it: a guard process (quillmark-office-guard, beside the office
// module) starts the office in a process group of its own and ends that group when
// no process holds the write end of its FIFO ("office.hold") any more. Each process
// that connects keeps one until it ends. Where the printers are reached through the
// local CUPS socket, the office also runs without network, so that it fetches nothing
// a document links to.
class OfficeSession {
 public:
  // Connects to the running office or starts one and waits for it. Raises
  // UserError with the reason when it is not reached.
  // An office it starts with `keepSeconds` > 0 stays that long after the last run
  // let go of it, and Finish leaves it running for the next run. With `startIfNone`
  // false it gives none instead of starting an office.
  static std::unique_ptr<OfficeSession> Connect(int timeoutSeconds, int keepSeconds = 0,
                                                bool startIfNone = true);

  // Quits an office a stage left running for the run's next office stage when that
  // stage did not come (a cancel in between); nothing otherwise.
  static void EndLeftOffice(int timeoutSeconds);
  ~OfficeSession();

  office::Connection& conn() { return *conn_; }

  // The time limit of the calls that follow.
  void SetTimeLimit(int seconds) { timeout_ = seconds; }

  // The memory the office's processes may use together during the calls that
  // follow, in megabytes; 0: no limit.
  void SetMemoryLimit(int megabytes) { memoryLimit_ = megabytes; }

  // Runs `f` with the limits armed: an office that does not answer in time, or uses
  // more memory than allowed, is ended, which makes the waiting call fail; the
  // failure then names the limit.
  void Guarded(const std::function<void()>& f);

  // Lets the office load pictures a document links to as local files, when it has no
  // network (else they stay unloaded, and so does anything on the network). True
  // when it does.
  bool LoadLinkedPictures();

  // True once the time limit ended the office or the office went away.
  bool lost() const { return lost_; }
  // True when the office went away by itself, not ended by a limit.
  bool vanished() const { return vanished_; }

  // End of the stage: quits the office when it holds no documents and no other run
  // uses it, unless the run's next stage will use it. Returns the number of documents
  // it still holds (-1 when unknown).
  int Finish(bool nextStageFollows = false);

 private:
  OfficeSession() = default;
  void KillOffice();

  std::unique_ptr<office::Connection> conn_;
  QString pipe_, profile_;
  int timeout_ = 120;
  int memoryLimit_ = 0;
  int startFd_ = -1, usersFd_ = -1;
  bool lost_ = false;
  bool keep_ = false;
  bool vanished_ = false;
};

}  // namespace qm
