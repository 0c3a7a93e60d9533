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
// pipe whose name derives from the user id and the data folder, with its own
// profile in the data folder.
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
class OfficeSession {
 public:
  // Connects to the running office or starts one and waits for it. Raises
  // UserError with the reason when it is not reached.
  static std::unique_ptr<OfficeSession> Connect(int timeoutSeconds);
  ~OfficeSession();

  office::Connection& conn() { return *conn_; }

  // The time limit of the calls that follow.
  void SetTimeLimit(int seconds) { timeout_ = seconds; }

  // Runs `f` with the time limit armed: an office that does not answer in time is
  // ended, which makes the waiting call fail; the failure then names the time limit.
  void Guarded(const std::function<void()>& f);

  // True once the time limit ended the office or the office went away.
  bool lost() const { return lost_; }

  // End of the stage: quits the office when it holds no documents and no other run
  // uses it. Returns the number of documents it still holds (-1 when unknown).
  int Finish();

 private:
  OfficeSession() = default;
  void KillOffice();

  std::unique_ptr<office::Connection> conn_;
  QString pipe_;
  int timeout_ = 120;
  int startFd_ = -1, usersFd_ = -1;
  bool lost_ = false;
};

}  // namespace qm
