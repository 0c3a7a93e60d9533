// The guard of one office: starts it in a process group of its own and ends the whole
// group once no run holds the office any more, however those runs ended.
//
//   quillmark-office-guard [--isolate-network] [--keep=<seconds>] [--socket=<path>]...
//                          <lock file> <soffice> <arguments...>
//
// File descriptor 3 is the read end of the office's hold FIFO. Every run that uses
// the office keeps a write end open; the kernel closes it when the run ends, also
// when it is killed. With no writer left, the guard takes the lock file that runs
// hold while they connect (so that a run joining just now is seen), checks again,
// removes the office's sockets and ends the group.
//
// With --keep the office stays that long after the last run let go of it, so that the
// next run connects instead of starting one; a run that joins meanwhile holds it
// again. It never outlives the user's login: once the user's runtime folder
// ($XDG_RUNTIME_DIR, removed at the last logout) is gone, it ends at once.
//
// With --isolate-network the office runs in a network namespace of its own, which
// has no interface but a loopback that is down: whatever a document links to, the
// office reaches nothing over the network. Where the kernel refuses that, the office
// runs without it. Plain POSIX and Linux calls only: no Qt, no UNO.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kHoldFd = 3;
constexpr int kMaxSockets = 4;

const char* gSockets[kMaxSockets] = {};
int gSocketCount = 0;
pid_t gOffice = -1;  // the office's launcher, the guard's child
int gKeepSeconds = 0;
const char* gRuntimeDir = nullptr;
char gEndNote[4096] = "";  // "office.ended" beside the lock file: why the office ended

// Leaves why the office ended where the run that finds it gone can read it.
void NoteEnd(const char* why, int status = 0) {
  if (gEndNote[0] == '\0') return;
  const int fd = ::open(gEndNote, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[160];
  int n;
  if (WIFEXITED(status) && std::strcmp(why, "office") == 0)
    n = std::snprintf(text, sizeof text, "office exited with %d\n", WEXITSTATUS(status));
  else if (WIFSIGNALED(status) && std::strcmp(why, "office") == 0)
    n = std::snprintf(text, sizeof text, "office ended by signal %d\n", WTERMSIG(status));
  else
    n = std::snprintf(text, sizeof text, "%s\n", why);
  if (n > 0) (void)!::write(fd, text, static_cast<size_t>(std::min<int>(n, sizeof text - 1)));
  ::close(fd);
}

[[noreturn]] void EndGroup(bool removeSockets) {
  // A killed office leaves its sockets behind; only this user's are touched.
  for (int i = 0; removeSockets && i < gSocketCount; ++i) {
    struct stat st {};
    if (::lstat(gSockets[i], &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
      ::unlink(gSockets[i]);
  }
  // The guard leads its group, so this ends the office, its helpers and the guard.
  ::kill(-::getpgrp(), SIGKILL);
  ::_exit(0);
}

bool NoHolderLeft() {
  pollfd p{kHoldFd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

bool LoggedOut() {
  struct stat st {};
  return gRuntimeDir != nullptr && ::stat(gRuntimeDir, &st) != 0 && errno == ENOENT;
}

// The kept office waits for the next run; true when one came.
bool NextRunCame() {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (!NoHolderLeft()) return true;
    int status = 0;
    if (::waitpid(gOffice, &status, WNOHANG) == gOffice) {
      NoteEnd("office", status);
      EndGroup(false);
    }
    if (LoggedOut()) return false;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= gKeepSeconds) return false;
    // The FIFO reports its hang-up at once, so it cannot be waited on here.
    const timespec pause{0, 200 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void CheckHolders(int lock) {
  if (!NoHolderLeft()) return;
  if (gKeepSeconds > 0 && NextRunCame()) return;
  while (lock >= 0 && ::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Under the lock no run starts an office; while this one still runs, the sockets
  // under its names are its own.
  if (NoHolderLeft()) {
    NoteEnd(LoggedOut() ? "guard: the user logged out" : "guard: no run holds the office");
    EndGroup(::waitpid(gOffice, nullptr, WNOHANG) == 0);
  }
  if (lock >= 0) ::flock(lock, LOCK_UN);
}

bool WriteFile(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t length = static_cast<ssize_t>(std::strlen(text));
  const bool ok = ::write(fd, text, static_cast<size_t>(length)) == length;
  ::close(fd);
  return ok;
}

// Moves the calling process into a network namespace of its own. Without the right
// to do that directly, a user namespace that maps only this user (ids unchanged)
// gives it.
bool IsolateNetwork() {
  if (::unshare(CLONE_NEWNET) == 0) return true;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  char map[64];
  std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
  if (!WriteFile("/proc/self/uid_map", map)) return false;
  WriteFile("/proc/self/setgroups", "deny\n");
  std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
  return WriteFile("/proc/self/gid_map", map);
}

// Tried in a child first: a half-made namespace would leave the office with other
// ids, and so with other socket names.
bool CanIsolateNetwork() {
  const pid_t probe = ::fork();
  if (probe == 0) ::_exit(IsolateNetwork() ? 0 : 1);
  int status = 0;
  return probe > 0 && ::waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool isolate = false;
  int next = 1;
  for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
    if (std::strcmp(argv[next], "--isolate-network") == 0)
      isolate = true;
    else if (std::strncmp(argv[next], "--keep=", 7) == 0)
      gKeepSeconds = std::max(0, std::atoi(argv[next] + 7));
    else if (std::strncmp(argv[next], "--socket=", 9) == 0 && gSocketCount < kMaxSockets)
      gSockets[gSocketCount++] = argv[next] + 9;
    else
      return 2;
  }
  if (argc - next < 2 || ::fcntl(kHoldFd, F_GETFD) < 0) return 2;
  gRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (gRuntimeDir != nullptr && *gRuntimeDir == '\0') gRuntimeDir = nullptr;
  const char* lockFile = argv[next];
  char** office = argv + next + 1;
  if (const char* slash = std::strrchr(lockFile, '/');
      slash != nullptr && static_cast<size_t>(slash - lockFile) + 14 < sizeof gEndNote) {
    std::memcpy(gEndNote, lockFile, static_cast<size_t>(slash - lockFile) + 1);
    std::strcpy(gEndNote + (slash - lockFile) + 1, "office.ended");
  }
  // A group of its own, so that ending it reaches nothing of the run.
  if (::getpgrp() != ::getpid() && ::setsid() < 0) return 3;

  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT}) sigaddset(&watched, sig);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);
  const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
  if (signals < 0) return 4;
  const int lock = ::open(lockFile, O_RDWR | O_CLOEXEC);
  if (isolate && !CanIsolateNetwork()) isolate = false;

  gOffice = ::fork();
  if (gOffice < 0) return 5;
  if (gOffice == 0) {
    // Should the guard itself be killed, the office's launcher goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(kHoldFd);
    if (isolate && !IsolateNetwork()) ::_exit(126);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(office[0], office);
    ::_exit(127);
  }

  for (;;) {
    pollfd fds[2] = {{kHoldFd, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      EndGroup(false);
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGCHLD) {
          // The office ended: whatever it left in the group goes too. Its sockets
          // stay: a run may already be starting the next office under the name.
          int status = 0;
          pid_t gone;
          while ((gone = ::waitpid(-1, &status, WNOHANG)) > 0)
            if (gone == gOffice) {
              NoteEnd("office", status);
              EndGroup(false);
            }
        } else {
          // The run that started the guard ended (its parent-death signal), or someone
          // asks the guard to end: only an office nobody holds is ended.
          CheckHolders(lock);
        }
      }
    }
    if (fds[0].revents & POLLIN) {
      char buffer[64];
      if (::read(kHoldFd, buffer, sizeof buffer) < 0 && errno != EAGAIN) {
        NoteEnd("guard: the hold could not be read");
        EndGroup(false);
      }
    }
    if (fds[0].revents & POLLNVAL) {
      NoteEnd("guard: the hold was closed");
      EndGroup(false);
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) CheckHolders(lock);
  }
}
