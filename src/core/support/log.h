#pragma once
#include <QString>
#include <atomic>

namespace qm {

// Whether WriteLog writes; false until the settings have been read.
extern std::atomic<bool> LogEnabled;

// Appends one time-stamped line to protokoll.txt in the data folder, keeping the
// file bounded (more than 1000 lines are cut to the last 899 before the new line is
// added). Never raises; a line that cannot be written is lost. Safe against other
// instances writing the same file at the same time; never waits long for the file's
// lock, so a lock held elsewhere costs lines, not time.
void WriteLog(const QString& message) noexcept;

// While one lives, the lines its thread logs are kept in it, stamped when they were
// made, instead of being written. Work done in parallel logs this way, so that each
// file's lines can be written together and in the run's order afterwards.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();  // lines not taken are dropped
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // The lines kept so far, ready for WriteLogEntries; the capture goes on empty.
  QByteArray Take();

 private:
  QByteArray* previous_;
  QByteArray lines_;
};
// Writes lines kept by a LogCapture, at once and in their order.
void WriteLogEntries(const QByteArray& entries) noexcept;

// Full path of the log file (DataFolder() + "protokoll.txt").
QString LogFilePath();

}  // namespace qm
