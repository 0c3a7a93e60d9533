#pragma once
#include <QString>
#include <atomic>

namespace qm {

// Whether WriteLog writes; false until the settings have been read.
extern std::atomic<bool> LogEnabled;

// Appends one time-stamped line to protokoll.txt in the data folder, keeping the
// file bounded (more than 1000 lines are cut to the last 899 before the new line is
// added). Never raises; a line that cannot be written is lost. Safe against other
// instances writing the same file at the same time.
void WriteLog(const QString& message) noexcept;

// Full path of the log file (DataFolder() + "protokoll.txt").
QString LogFilePath();

}  // namespace qm
