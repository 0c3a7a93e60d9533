#include "stages/office/office_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "stages/office/office_api.h"
#include "stages/office/office_module.h"
#include "support/error.h"
#include "support/files.h"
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
constexpr int kMemoryCheckMs = 250;
const char* const kGuardProgram = "quillmark-office-guard";
constexpr int kGuardHoldFd = 3;  // where the guard expects its FIFO's read end

QString TimeoutText(int seconds) {
  return ReplaceFirst(Translate("Main", "OfficeTimeout",
                                QStringLiteral("LibreOffice hat nicht innerhalb von %d Sekunden "
                                               "geantwortet und wurde beendet.")),
                      QStringLiteral("%d"), QString::number(seconds));
}

QString MemoryText(int megabytes) {
  return ReplaceFirst(Translate("Main", "OfficeMemory",
                                QStringLiteral("LibreOffice hat mehr als %d MB Speicher belegt "
                                               "und wurde beendet.")),
                      QStringLiteral("%d"), QString::number(megabytes));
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

// The office's name: 32 random hex digits in a file of the data folder.
QString NameFile() {
  return DataFolder() + QStringLiteral("office.name");
}

bool IsToken(const QByteArray& token) {
  if (token.size() != 32) return false;
  for (const char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

QByteArray ReadToken() {
  QFile f(NameFile());
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray token = f.read(64).trimmed();
  return IsToken(token) ? token : QByteArray();
}

// Writes a new random name into a private file of its own and puts that file in
// place: `replace` swaps it for the current one, else it only goes where none is.
QByteArray WriteToken(bool replace) {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  const QByteArray token =
      QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toLower();
  const QByteArray target = QFile::encodeName(NameFile());
  const QByteArray temp = target + '.' + QByteArray::number(::getpid());
  ::unlink(temp.constData());
  const int fd =
      ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {};
  const bool written = WriteAll(fd, token + '\n');
  ::close(fd);
  bool placed = false;
  if (written)
    placed = replace ? ::rename(temp.constData(), target.constData()) == 0
                     : ::link(temp.constData(), target.constData()) == 0;
  ::unlink(temp.constData());
  return placed ? token : QByteArray();
}

// The stored name; the first caller makes it, and every caller gets the same.
QByteArray Token() {
  QByteArray token = ReadToken();
  if (token.isEmpty()) token = WriteToken(false);  // fails where another caller was first
  if (token.isEmpty()) token = ReadToken();
  if (token.isEmpty()) token = WriteToken(true);  // a damaged name is replaced
  if (token.isEmpty())
    throw UserError(NameFile() + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
  return token;
}

QString PipeFor(const QByteArray& token) {
  return QStringLiteral("quillmark-") + QString::fromLatin1(token);
}

QString ProfileFor(const QByteArray& token) {
  return DataFolder() + QStringLiteral("office-profile-") + QString::fromLatin1(token) +
         QLatin1Char('/');
}

QByteArray ProfileUrl(const QString& profile) {
  return QUrl::fromLocalFile(QDir::cleanPath(profile)).toEncoded();
}

// Where the office makes the socket of a pipe name: /tmp, else /var/tmp.
QString SocketPath(const QString& pipeName) {
  const char* folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
  return QStringLiteral("%1/OSL_PIPE_%2_%3")
      .arg(QLatin1String(folder))
      .arg(::getuid())
      .arg(pipeName);
}

// The office keeps one instance per profile through a pipe named after the MD5 of
// the profile's URL in UTF-16, each byte in hex without leading zeros.
QString SingleInstanceSocketPath(const QString& profile) {
  const QString url = QString::fromLatin1(ProfileUrl(profile));
  const QByteArray md5 = QCryptographicHash::hash(
      QByteArray(reinterpret_cast<const char*>(url.utf16()), url.size() * 2),
      QCryptographicHash::Md5);
  QString name = QStringLiteral("SingleOfficeIPC_");
  for (const char b : md5) name += QString::number(quint8(b), 16);
  return SocketPath(name);
}

// Free, or a socket of this user: anything else belongs to someone who could listen
// on it, or keep the office from making it.
bool IsOurs(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
  return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool SocketsAreOurs(const QByteArray& token) {
  return IsOurs(SocketPath(PipeFor(token))) && IsOurs(SingleInstanceSocketPath(ProfileFor(token)));
}

void KillOfficeOn(const QString& pipe);

// A new name for the office, when another user holds a socket of the old one. The
// old profile goes: no office of ours can be using it.
QByteArray Rename(const QByteArray& old) {
  WriteLog(QStringLiteral("LibreOffice: Socket eines anderen Benutzers, neuer Name"));
  KillOfficeOn(PipeFor(old));
  const QByteArray token = WriteToken(true);
  if (token.isEmpty())
    throw UserError(NameFile() + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
  QDir(ProfileFor(old)).removeRecursively();
  return token;
}

// This process's hold on the office: a write end of the guard's FIFO, which the
// kernel closes when the process ends, however it ends.
std::mutex gHoldMutex;
int gHoldFd = -1;

QByteArray HoldFifo() {
  return QFile::encodeName(DataFolder() + QStringLiteral("office.hold"));
}

void Hold(int fd) {
  std::lock_guard<std::mutex> lock(gHoldMutex);
  if (gHoldFd >= 0) ::close(gHoldFd);
  gHoldFd = fd;
}

// Holds the running office too; one without a guard (ENXIO) cannot be held.
void JoinGuard() {
  const int fd = ::open(HoldFifo().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) Hold(fd);
}

// The guard this process started, and the pipe of its office.
std::atomic<pid_t> gGuard{-1};
// A stage left its office running for the run's next office stage.
std::atomic<bool> gLeftForNextStage{false};

// Where the guard notes why the office ended.
QString EndNotePath() {
  return DataFolder() + QStringLiteral("office.ended");
}
QString gGuardPipe;

// Reaps the guard we started, so that it does not linger as a zombie.
void Reap() {
  const pid_t guard = gGuard;
  if (guard > 0 && ::waitpid(guard, nullptr, WNOHANG) == guard) gGuard = -1;
}

void KillOfficeOn(const QString& pipe) {
  for (qint64 pid : OfficeProcesses(pipe)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  // The guard's group holds the office's helpers too; a guard not yet reaped keeps
  // its process id, so the group is still ours.
  Reap();
  const pid_t guard = gGuard;
  if (guard > 0 && gGuardPipe == pipe) ::kill(-guard, SIGKILL);
}

// The resident memory of the processes in /proc/<pid>/stat: the office processes
// and everything they started, in megabytes.
qint64 TreeMegabytes(const QList<qint64>& roots) {
  QHash<qint64, QList<qint64>> children;
  QHash<qint64, qint64> pages;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64], buffer[1024];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) continue;
    buffer[n] = '\0';
    // The name in parentheses may hold anything; the fields follow the last ")":
    // the state, the parent (field 4 of the file) and, as field 24, the resident pages.
    const char* field = std::strrchr(buffer, ')');
    if (field == nullptr) continue;
    long ppid = -1, rss = -1;
    for (int number = 3; number <= 24 && field != nullptr; ++number) {
      field = std::strchr(field + 1, ' ');
      if (field == nullptr) break;
      if (number == 4) ppid = std::strtol(field + 1, nullptr, 10);
      if (number == 24) rss = std::strtol(field + 1, nullptr, 10);
    }
    if (ppid < 0 || rss < 0) continue;
    children[ppid] << pid;
    pages[pid] = rss;
  }
  ::closedir(proc);
  qint64 total = 0;
  QSet<qint64> seen;
  QList<qint64> queue = roots;
  while (!queue.isEmpty()) {
    const qint64 pid = queue.takeLast();
    if (seen.contains(pid)) continue;
    seen.insert(pid);
    total += pages.value(pid);
    queue += children.value(pid);
  }
  return total * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

enum class Ended { No, Timeout, Memory };

// Runs `f`; when it has not returned after `seconds`, or the office's processes use
// more than `megabytes` (0: no limit), the office on the pipe is killed, which makes
// a call waiting for it fail. `ended` tells why.
void WithLimits(const QString& pipe, int seconds, int megabytes, const std::function<void()>& f,
                Ended& ended) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<Ended> why{Ended::No};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const QList<qint64> office = megabytes > 0 ? OfficeProcesses(pipe) : QList<qint64>();
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      auto next = deadline;
      if (!office.isEmpty())
        next = std::min(
            next, std::chrono::steady_clock::now() + std::chrono::milliseconds(kMemoryCheckMs));
      if (cv.wait_until(lock, next, [&] { return done; })) return;
      if (std::chrono::steady_clock::now() >= deadline) {
        why = Ended::Timeout;
        break;
      }
      lock.unlock();
      const qint64 used = office.isEmpty() ? 0 : TreeMegabytes(office);
      lock.lock();
      if (done) return;
      if (used > megabytes) {
        WriteLog(QStringLiteral("LibreOffice belegt %1 MB Speicher").arg(used));
        why = Ended::Memory;
        break;
      }
    }
    KillOfficeOn(pipe);
  });
  auto stop = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
    }
    cv.notify_all();
    watchdog.join();
    ended = why;
  };
  try {
    f();
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

// The network namespace of a process, as /proc shows it ("net:[4026531840]").
QByteArray NetworkOf(qint64 pid) {
  char target[64] = {};
  const QByteArray link = "/proc/" + QByteArray::number(pid) + "/ns/net";
  const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
  return n > 0 ? QByteArray(target, n) : QByteArray();
}

bool WaitGone(const QString& pipe, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Reap();
    if (OfficeProcesses(pipe).isEmpty()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    QThread::msleep(10);
  }
}

// A new profile starts with the settings for untrusted documents, so that the office
// has them before it loads anything and does not rewrite its profile when a run
// connects (Connection::Contain sets them again on every connection).
void SeedProfile(const QString& profile) {
  const QString user = profile + QStringLiteral("user/");
  const QString file = user + QStringLiteral("registrymodifications.xcu");
  if (QFileInfo::exists(file)) return;
  QDir().mkpath(user);
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  f.write(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
      "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
      "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
      "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"UseLocking\" "
      "oor:op=\"fuse\"><value>false</value></prop></item>\n"
      "</oor:items>\n");
}

// Starts soffice under its guard, detached in a session of its own, so that a
// terminal's signals do not reach it and it can outlive this run while another run
// still uses it. This process holds the office from the start.
pid_t StartOffice(const QString& soffice, const QString& pipe, const QString& profile,
                  int keepSeconds, QString& error) {
  const QString guard = OfficeHelperPath(QLatin1String(kGuardProgram));
  if (guard.isEmpty() || !QFileInfo(guard).isExecutable()) {
    error = QStringLiteral("%1 fehlt").arg(guard.isEmpty() ? QLatin1String(kGuardProgram) : guard);
    return -1;
  }
  SeedProfile(profile);
  const QByteArray fifo = HoldFifo();
  ::unlink(fifo.constData());
  if (::mkfifo(fifo.constData(), 0600) != 0) {
    error =
        QFile::decodeName(fifo) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    return -1;
  }
  // The read end first: a write end opens only while a reader exists.
  int readEnd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int writeEnd = readEnd < 0 ? -1 : ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writeEnd < 0) {
    error =
        QFile::decodeName(fifo) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    CloseFd(readEnd);
    return -1;
  }

  // Everything the child needs is made before fork(): after it, only system calls.
  const QByteArray program = QFile::encodeName(guard);
  const QByteArray lock = QFile::encodeName(DataFolder() + QStringLiteral("office.lock"));
  const QByteArray office = QFile::encodeName(soffice);
  const QByteArray accept = QByteArray("--accept=pipe,name=") + pipe.toUtf8() + ";urp;";
  const QByteArray userInstallation = QByteArray("-env:UserInstallation=") + ProfileUrl(profile);
  // Without network the office fetches nothing a document links to; it needs none
  // unless its printers are only reached over the network.
  const bool isolate = PrintServerIsLocalSocket();
  const QByteArray acceptSocket = "--socket=" + QFile::encodeName(SocketPath(pipe));
  const QByteArray instanceSocket =
      "--socket=" + QFile::encodeName(SingleInstanceSocketPath(profile));
  const QByteArray keep = "--keep=" + QByteArray::number(std::max(0, keepSeconds));
  std::vector<const char*> argv = {program.constData()};
  if (isolate) argv.push_back("--isolate-network");
  if (keepSeconds > 0) argv.push_back(keep.constData());
  for (const char* arg :
       {acceptSocket.constData(), instanceSocket.constData(), lock.constData(), office.constData(),
        "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
        accept.constData(), userInstallation.constData()})
    argv.push_back(arg);
  argv.push_back(nullptr);
  if (!isolate)
    WriteLog(
        QStringLiteral("LibreOffice mit Netzzugang: der Druckserver ist nur über das Netz "
                       "erreichbar"));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int hold = ::fcntl(readEnd, F_DUPFD_CLOEXEC, 10);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
      if (null != fd) ::dup2(null, fd);
    if (hold < 0 || ::dup2(hold, kGuardHoldFd) != kGuardHoldFd) ::_exit(126);
    // Nothing else of this process reaches the guard or the office.
    if (::close_range(kGuardHoldFd + 1, ~0U, 0) != 0)
      for (int fd = kGuardHoldFd + 1; fd < 4096; ++fd) ::close(fd);
    // The guard learns of this process's end, also when it is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(0);  // the run is gone already
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program.constData(), const_cast<char* const*>(argv.data()), environ);
    ::_exit(127);
  }
  const int forkErrno = errno;
  CloseFd(readEnd);
  if (pid < 0) {
    CloseFd(writeEnd);
    error = soffice + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(forkErrno));
    return -1;
  }
  Hold(writeEnd);
  gGuardPipe = pipe;
  WriteLog(QStringLiteral("LibreOffice gestartet: ") + soffice + QStringLiteral(" (") +
           QString::number(pid) + QStringLiteral(")"));
  return pid;
}

}  // namespace

QString OfficePipeName() {
  return PipeFor(Token());
}

QString OfficeProfileFolder() {
  return ProfileFor(Token());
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
    const QList<QByteArray> args = f.readAll().split('\0');
    // The guard names the office's arguments too, but ends its group itself.
    if (args.first().endsWith(QByteArray("/") + kGuardProgram)) continue;
    for (const QByteArray& arg : args)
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

void OfficeSession::EndLeftOffice(int timeoutSeconds) {
  if (!gLeftForNextStage.exchange(false)) return;
  try {
    if (std::unique_ptr<OfficeSession> session = Connect(timeoutSeconds, 0, false))
      session->Finish();
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("LibreOffice: ") + ExceptionText(e));
  }
}

std::unique_ptr<OfficeSession> OfficeSession::Connect(int timeoutSeconds, int keepSeconds,
                                                      bool startIfNone) {
  gLeftForNextStage = false;
  QString error;
  office::Module* module = LoadOfficeModule(&error);
  if (module == nullptr) throw UserError(error);

  std::unique_ptr<OfficeSession> session(new OfficeSession);
  session->timeout_ = timeoutSeconds;
  session->keep_ = keepSeconds > 0;
  session->startFd_ = OpenLockFile(QStringLiteral("office.lock"));
  session->usersFd_ = OpenLockFile(QStringLiteral("office.users"));
  Lock(session->startFd_, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() { Lock(fd, LOCK_UN); }
  } unlock{session->startFd_};

  QByteArray token = Token();
  if (!SocketsAreOurs(token)) token = Rename(token);
  session->pipe_ = PipeFor(token);
  session->profile_ = ProfileFor(token);
  const QString& profile = session->profile_;
  const std::string pipe = session->pipe_.toStdString();
  // An office that accepts but never answers is ended by the time limit. Every
  // office is set up for untrusted documents before it gets one.
  auto connect = [&] {
    Ended ended = Ended::No;
    try {
      WithLimits(
          session->pipe_, timeoutSeconds, 0,
          [&] {
            session->conn_ = module->Connect(pipe);
            session->conn_->Contain(false);
          },
          ended);
    } catch (const std::exception&) {
      session->conn_.reset();
      if (ended == Ended::No) throw;
    }
    if (ended != Ended::No) {
      session->conn_.reset();
      WriteLog(QStringLiteral("LibreOffice antwortet nicht und wurde beendet: ") + session->pipe_);
      throw UserError(TimeoutText(timeoutSeconds));
    }
  };
  try {
    // Held before connecting, so that its guard does not end it meanwhile.
    JoinGuard();
    if (QFileInfo::exists(SocketPath(session->pipe_))) connect();
  } catch (const std::exception&) {
    // Nobody answers: start our own office and wait until it accepts.
  }
  if (!session->conn_ && !startIfNone) return nullptr;
  if (!session->conn_) {
    const QString soffice = FindSoffice();
    if (soffice.isEmpty())
      throw UserError(Translate("Main", "OfficeNotFound",
                                QStringLiteral("LibreOffice (soffice) wurde nicht "
                                               "gefunden.")));
    // A stale office of ours that no longer answers would hold the profile.
    if (!OfficeProcesses(session->pipe_).isEmpty()) session->KillOffice();
    Reap();
    QFile::remove(EndNotePath());  // a note of an earlier office is not this one's
    gGuard = StartOffice(soffice, session->pipe_, profile, keepSeconds, error);
    if (gGuard < 0) throw UserError(error);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    QString lastError;
    for (;;) {
      // Whoever took a socket of the name meanwhile is not talked to; the next
      // attempt gets a new name.
      if (!SocketsAreOurs(token)) {
        session->KillOffice();
        throw UserError(QStringLiteral("LibreOffice: Socket eines anderen Benutzers: ") +
                        SocketPath(session->pipe_));
      }
      try {
        connect();
        const QList<qint64> office = OfficeProcesses(session->pipe_);
        if (!office.isEmpty() && NetworkOf(office.first()) != NetworkOf(::getpid()))
          WriteLog(QStringLiteral("LibreOffice ohne Netzzugang"));
        break;
      } catch (const std::exception& e) {
        lastError = QString::fromUtf8(e.what());
      }
      int status = 0;
      const pid_t guard = gGuard;
      if (guard > 0 && ::waitpid(guard, &status, WNOHANG) == guard) {
        gGuard = -1;
        if (OfficeProcesses(session->pipe_).isEmpty())
          throw UserError(QStringLiteral("LibreOffice wurde beendet (%1): %2")
                              .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                              .arg(lastError));
      }
      if (std::chrono::steady_clock::now() >= end) {
        session->KillOffice();
        throw UserError(TimeoutText(timeoutSeconds) + QLatin1Char(' ') + lastError);
      }
      QThread::msleep(20);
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
  Ended ended = Ended::No;
  auto fail = [&] {
    lost_ = true;
    if (ended == Ended::Memory) {
      WriteLog(QStringLiteral("LibreOffice beendet: Speichergrenze"));
      throw UserError(MemoryText(memoryLimit_));
    }
    WriteLog(QStringLiteral("LibreOffice beendet: Zeitlimit"));
    throw UserError(TimeoutText(timeout_));
  };
  try {
    WithLimits(pipe_, timeout_, memoryLimit_, f, ended);
  } catch (const std::exception& e) {
    if (ended != Ended::No) fail();
    if (OfficeProcesses(pipe_).isEmpty()) {
      lost_ = true;
      vanished_ = true;
      // The guard leaves why the office ended; a moment may pass before it has.
      for (int i = 0; i < 20 && !QFileInfo::exists(EndNotePath()); ++i) QThread::msleep(10);
      QFile note(EndNotePath());
      if (note.open(QIODevice::ReadOnly))
        WriteLog(QStringLiteral("LibreOffice-Ende laut Wächter: ") +
                 QString::fromUtf8(note.read(200)).trimmed());
      throw UserError(LostText() + QLatin1Char(' ') + ExceptionText(e));
    }
    if (dynamic_cast<const UserError*>(&e) != nullptr) throw;
    throw UserError(QString::fromUtf8(e.what()));
  }
  if (ended != Ended::No) fail();
}

bool OfficeSession::LoadLinkedPictures() {
  const QList<qint64> office = OfficeProcesses(pipe_);
  const QByteArray own = NetworkOf(::getpid());
  const bool isolated =
      !office.isEmpty() && std::none_of(office.begin(), office.end(), [&](qint64 pid) {
        const QByteArray network = NetworkOf(pid);
        return network.isEmpty() || network == own;
      });
  if (!isolated) {
    WriteLog(QStringLiteral("LibreOffice mit Netzzugang: verknüpfte Bilder werden nicht geladen"));
    return false;
  }
  Guarded([&] { conn_->Contain(true); });
  return true;
}

int OfficeSession::Finish(bool nextStageFollows) {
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
  // A kept office stays for the next run; its guard ends it when the time is up.
  if (alone && count == 0 && keep_ && !lost_) {
    WriteLog(QStringLiteral("LibreOffice bleibt für den nächsten Lauf"));
    conn_.reset();
  } else if (alone && count == 0 && nextStageFollows && !lost_) {
    // The run's next office stage connects to it; the run's hold keeps it meanwhile,
    // and its guard ends it when the run ends without a word.
    WriteLog(QStringLiteral("LibreOffice bleibt für die nächste Stufe"));
    conn_.reset();
    gLeftForNextStage = true;
  } else if (alone && (lost_ || count == 0)) {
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
    if (OfficeProcesses(pipe_).isEmpty()) {
      // A killed office leaves its sockets behind.
      for (const QString& socket : {SocketPath(pipe_), SingleInstanceSocketPath(profile_)})
        if (IsOurs(socket)) QFile::remove(socket);
      Hold(-1);  // nothing left to hold
    }
  } else {
    conn_.reset();
  }
  Lock(usersFd_, LOCK_UN);
  Lock(startFd_, LOCK_UN);
  return count;
}

}  // namespace qm
