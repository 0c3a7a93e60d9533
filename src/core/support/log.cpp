#include "support/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/files.h"
#include "support/helpers.h"
#include "support/paths.h"

namespace qm {

std::atomic<bool> LogEnabled{false};

namespace {

constexpr int kMaxLines = 1000;
constexpr int kKeptLines = 899;

bool ReadAll(int fd, QByteArray& out) {
  out.clear();
  char buffer[65536];
  if (::lseek(fd, 0, SEEK_SET) < 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, n);
  }
}

// Start offsets of the lines of `data` (CR LF, CR or LF end a line).
std::vector<qsizetype> LineStarts(const QByteArray& data) {
  std::vector<qsizetype> starts;
  const qsizetype n = data.size();
  if (n == 0) return starts;
  starts.push_back(0);
  for (qsizetype i = 0; i < n; ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
      if (i + 1 < n) starts.push_back(i + 1);
    }
  }
  return starts;
}

// The new line(s) in the file's form: every line break becomes CR LF.
QByteArray LogEntry(const QString& message) {
  QString text = DateTimeToText(QDateTime::currentDateTime()) + QStringLiteral(" - ") + message;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text.toUtf8() + "\r\n";
}

// Another program (an editor, a backup, `flock`) may hold the log's lock for as long
// as it likes; a line must not stall the run meanwhile. Writers of this program hold
// it for milliseconds, so a line waits a little, then is lost. Once a line was lost
// the next ones only glance at the lock until one gets through again, so a lock held
// for minutes costs a run well under a second in all.
constexpr std::chrono::milliseconds kPatientWait{400};
constexpr std::chrono::milliseconds kBriefWait{15};
std::atomic<bool> g_lockWasHeld{false};

// Takes the lock without blocking, retrying until `deadline`.
bool LockBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  std::chrono::microseconds pause{500};
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds{20000});
  }
}

// Opens and locks the log file. Writers replace the file by renaming, so after
// the lock is granted the descriptor must still name the file at `path`.
int OpenLocked(const QByteArray& path) {
  const auto deadline =
      std::chrono::steady_clock::now() + (g_lockWasHeld.load() ? kBriefWait : kPatientWait);
  for (;;) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return -1;
    if (!LockBefore(fd, deadline)) {
      ::close(fd);
      g_lockWasHeld = true;
      return -1;
    }
    g_lockWasHeld = false;
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return -1;
  }
}

// Writes the cut file beside the log and renames it over the log (the lock is held).
bool ReplaceFile(const QByteArray& path, const QByteArray& content) {
  QByteArray temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.constData(), path.constData()) != 0) {
    ::unlink(temp.constData());
    return false;
  }
  return true;
}

}  // namespace

QString LogFilePath() {
  return DataFolder() + QStringLiteral("protokoll.txt");
}

namespace {
thread_local QByteArray* t_capture = nullptr;
}  // namespace

LogCapture::LogCapture() : previous_(t_capture) {
  t_capture = &lines_;
}

LogCapture::~LogCapture() {
  t_capture = previous_;
}

QByteArray LogCapture::Take() {
  QByteArray out;
  out.swap(lines_);
  return out;
}

void WriteLog(const QString& message) noexcept {
  if (!LogEnabled.load()) return;
  QByteArray entry;
  try {
    entry = LogEntry(message);
    if (t_capture != nullptr) {
      t_capture->append(entry);
      return;
    }
  } catch (...) {
    return;  // a line that cannot be made is lost
  }
  WriteLogEntries(entry);
}

void WriteLogEntries(const QByteArray& entry) noexcept {
  if (!LogEnabled.load() || entry.isEmpty()) return;
  try {
    const QByteArray path = QFile::encodeName(LogFilePath());
    const int fd = OpenLocked(path);
    if (fd < 0) return;
    QByteArray data;
    if (ReadAll(fd, data)) {
      const std::vector<qsizetype> starts = LineStarts(data);
      if (starts.size() > size_t(kMaxLines)) {
        QByteArray kept = data.mid(starts[starts.size() - kKeptLines]);
        if (!kept.endsWith('\n') && !kept.endsWith('\r')) kept += "\r\n";
        ReplaceFile(path, kept + entry);
      } else {
        // Appending under the lock is enough while the file stays within its bound.
        QByteArray tail = entry;
        if (!data.isEmpty() && !data.endsWith('\n') && !data.endsWith('\r')) tail.prepend("\r\n");
        if (::lseek(fd, 0, SEEK_END) >= 0) WriteAll(fd, tail);
      }
    }
    ::close(fd);
  } catch (...) {
    // A line that cannot be written is lost; logging never disturbs the caller.
  }
}

}  // namespace qm
