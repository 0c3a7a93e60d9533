#include "stages/office/office_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "stages/office/office_api.h"
#include "stages/office/office_module.h"
#include "support/error.h"
#include "support/format.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/office_installation.h"

extern char** environ;

namespace qm {

namespace {

constexpr int kDefaultTimeout = 120;
constexpr int kQuitWaitMs = 15000;

QString TimeoutText(int seconds) {
  return ReplaceFirst(Translate("Main", "OfficeTimeout",
                                QStringLiteral("LibreOffice hat nicht innerhalb von %d Sekunden "
                                               "geantwortet und wurde beendet.")),
                      QStringLiteral("%d"), QString::number(seconds));
}

QString LostText() {
  return Translate("Main", "OfficeLost", QStringLiteral("LibreOffice wurde unerwartet beendet."));
}

int OpenLockFile(const QString& name) {
  const QByteArray path = QFile::encodeName(DataFolder() + name);
  return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

void Lock(int fd, int how) {
  if (fd < 0) return;
  while (::flock(fd, how) != 0 && errno == EINTR) {
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool IsOwnAccept(const QByteArray& arg, const QByteArray& pipe) {
  for (const char* prefix : {"--accept=pipe,name=", "-accept=pipe,name="}) {
    const QByteArray head = QByteArray(prefix) + pipe;
    if (arg.startsWith(head) && (arg.size() == head.size() || arg.at(head.size()) == ';'))
      return true;
  }
  return false;
}

// Reaps the launcher we started, so that it does not linger as a zombie.
void Reap(pid_t& child) {
  if (child > 0 && ::waitpid(child, nullptr, WNOHANG) == child) child = -1;
}

pid_t gStartedLauncher = -1;

void KillOfficeOn(const QString& pipe) {
  for (qint64 pid : OfficeProcesses(pipe)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Runs `f`; when it has not returned after `seconds`, the office on the pipe is
// killed, which makes a call waiting for it fail. `fired` tells the two apart.
void WithTimeLimit(const QString& pipe, int seconds, const std::function<void()>& f, bool& fired) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> killed{false};
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
      killed = true;
      KillOfficeOn(pipe);
    }
  });
  auto stop = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
    }
    cv.notify_all();
    watchdog.join();
    fired = killed;
  };
  try {
    f();
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

bool WaitGone(const QString& pipe, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Reap(gStartedLauncher);
    if (OfficeProcesses(pipe).isEmpty()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    QThread::msleep(50);
  }
}

// Starts soffice detached in a session of its own, so that a terminal's signals do
// not reach it and it can outlive this run when another run still uses it.
pid_t StartOffice(const QString& soffice, const QString& pipe, QString& error) {
  QDir().mkpath(OfficeProfileFolder());
  const QByteArray program = QFile::encodeName(soffice);
  const QByteArray accept = QByteArray("--accept=pipe,name=") + pipe.toUtf8() + ";urp;";
  const QByteArray profile =
      QByteArray("-env:UserInstallation=") +
      QUrl::fromLocalFile(QDir::cleanPath(OfficeProfileFolder())).toEncoded();
  const char* argv[] = {program.constData(), "--headless",  "--invisible",   "--norestore",
                        "--nologo",          "--nodefault", "--nolockcheck", accept.constData(),
                        profile.constData(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.constData(), &actions, &attr,
                             const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = soffice + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(rc));
    return -1;
  }
  WriteLog(QStringLiteral("LibreOffice gestartet: ") + soffice + QStringLiteral(" (") +
           QString::number(pid) + QStringLiteral(")"));
  return pid;
}

}  // namespace

QString OfficePipeName() {
  const QByteArray hash =
      QCryptographicHash::hash(DataFolder().toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
  return QStringLiteral("quillmark-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString OfficeProfileFolder() {
  return DataFolder() + QStringLiteral("office-profile/");
}

QList<qint64> OfficeProcesses(const QString& pipeName) {
  QList<qint64> pids;
  const QByteArray pipe = pipeName.toUtf8();
  const QStringList entries =
      QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool numeric = false;
    const qint64 pid = entry.toLongLong(&numeric);
    if (!numeric) continue;
    QFile f(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& arg : f.readAll().split('\0'))
      if (IsOwnAccept(arg, pipe)) {
        pids << pid;
        break;
      }
  }
  return pids;
}

int OfficeTimeoutSeconds() {
  if (SettingsFile().isEmpty()) return kDefaultTimeout;
  const int seconds = IniFile(SettingsFile())
                          .ReadInteger(QStringLiteral("Allgemein"), QStringLiteral("OfficeTimeout"),
                                       kDefaultTimeout);
  return seconds > 0 ? seconds : kDefaultTimeout;
}

std::unique_ptr<OfficeSession> OfficeSession::Connect(int timeoutSeconds) {
  QString error;
  office::Module* module = LoadOfficeModule(&error);
  if (module == nullptr) throw UserError(error);

  std::unique_ptr<OfficeSession> session(new OfficeSession);
  session->pipe_ = OfficePipeName();
  session->timeout_ = timeoutSeconds;
  session->startFd_ = OpenLockFile(QStringLiteral("office.lock"));
  session->usersFd_ = OpenLockFile(QStringLiteral("office.users"));
  Lock(session->startFd_, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() { Lock(fd, LOCK_UN); }
  } unlock{session->startFd_};

  const std::string pipe = session->pipe_.toStdString();
  // An office that accepts but never answers is ended by the time limit.
  auto connect = [&] {
    bool fired = false;
    try {
      WithTimeLimit(
          session->pipe_, timeoutSeconds, [&] { session->conn_ = module->Connect(pipe); }, fired);
    } catch (const std::exception&) {
      if (!fired) throw;
    }
    if (fired) {
      session->conn_.reset();
      WriteLog(QStringLiteral("LibreOffice antwortet nicht und wurde beendet: ") + session->pipe_);
      throw UserError(TimeoutText(timeoutSeconds));
    }
  };
  try {
    connect();
  } catch (const std::exception&) {
    // Nobody answers: start our own office and wait until it accepts.
  }
  if (!session->conn_) {
    const QString soffice = FindSoffice();
    if (soffice.isEmpty())
      throw UserError(Translate("Main", "OfficeNotFound",
                                QStringLiteral("LibreOffice (soffice) wurde nicht "
                                               "gefunden.")));
    // A stale office of ours that no longer answers would hold the profile.
    if (!OfficeProcesses(session->pipe_).isEmpty()) session->KillOffice();
    Reap(gStartedLauncher);
    gStartedLauncher = StartOffice(soffice, session->pipe_, error);
    if (gStartedLauncher < 0) throw UserError(error);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    QString lastError;
    for (;;) {
      try {
        connect();
        break;
      } catch (const std::exception& e) {
        lastError = QString::fromUtf8(e.what());
      }
      int status = 0;
      if (gStartedLauncher > 0 &&
          ::waitpid(gStartedLauncher, &status, WNOHANG) == gStartedLauncher) {
        gStartedLauncher = -1;
        if (OfficeProcesses(session->pipe_).isEmpty())
          throw UserError(QStringLiteral("LibreOffice wurde beendet (%1): %2")
                              .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                              .arg(lastError));
      }
      if (std::chrono::steady_clock::now() >= end) {
        session->KillOffice();
        throw UserError(TimeoutText(timeoutSeconds) + QLatin1Char(' ') + lastError);
      }
      QThread::msleep(100);
    }
  }
  Lock(session->usersFd_, LOCK_SH);
  return session;
}

OfficeSession::~OfficeSession() {
  conn_.reset();
  CloseFd(usersFd_);
  CloseFd(startFd_);
}

void OfficeSession::KillOffice() {
  KillOfficeOn(pipe_);
}

void OfficeSession::Guarded(const std::function<void()>& f) {
  if (lost_) throw UserError(LostText());
  bool fired = false;
  try {
    WithTimeLimit(pipe_, timeout_, f, fired);
  } catch (const std::exception& e) {
    if (fired) {
      lost_ = true;
      WriteLog(QStringLiteral("LibreOffice beendet: Zeitlimit"));
      throw UserError(TimeoutText(timeout_));
    }
    if (OfficeProcesses(pipe_).isEmpty()) {
      lost_ = true;
      throw UserError(LostText() + QLatin1Char(' ') + ExceptionText(e));
    }
    if (dynamic_cast<const UserError*>(&e) != nullptr) throw;
    throw UserError(QString::fromUtf8(e.what()));
  }
  if (fired) {
    lost_ = true;
    throw UserError(TimeoutText(timeout_));
  }
}

int OfficeSession::Finish() {
  int count = -1;
  Lock(startFd_, LOCK_EX);
  const bool alone = usersFd_ >= 0 && ::flock(usersFd_, LOCK_EX | LOCK_NB) == 0;
  if (!lost_) {
    try {
      Guarded([&] { count = conn_->OpenDocumentCount(); });
    } catch (const std::exception& e) {
      WriteLog(QStringLiteral("LibreOffice: ") + ExceptionText(e));
    }
  }
  if (alone && (lost_ || count == 0)) {
    if (!lost_) {
      try {
        Guarded([&] { conn_->Terminate(); });
      } catch (const std::exception& e) {
        WriteLog(QStringLiteral("LibreOffice: ") + ExceptionText(e));
      }
    }
    conn_.reset();
    if (!WaitGone(pipe_, lost_ ? 2000 : kQuitWaitMs)) {
      KillOffice();
      WaitGone(pipe_, 5000);
    }
    // A killed office leaves its pipe's socket behind.
    if (OfficeProcesses(pipe_).isEmpty())
      QFile::remove(QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(pipe_));
  } else {
    conn_.reset();
  }
  Lock(usersFd_, LOCK_UN);
  Lock(startFd_, LOCK_UN);
  return count;
}

}  // namespace qm
