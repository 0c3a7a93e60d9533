#include "system/gs_process.h"

#include <fcntl.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qm {

namespace {

// Bounds on what of Ghostscript's messages is kept: its first lines and its last
// (where its errors and the page count are), never all that a document prints.
constexpr qsizetype kHeadLines = 1000;
constexpr qsizetype kTailLines = 200;
constexpr qsizetype kMaxLine = 4096;

QString ErrnoText() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// The child dies with this process, however that ends: a killed run must not leave
// a Ghostscript working on. (The signal follows the starting thread: the run's.)
// Of this process's descriptors only `inheritFd` stays open across the child's exec:
// libraries (the office's among them) open files without close-on-exec, and another
// thread's Ghostscript must not hold this one's pipes.
void DieWithParent(QProcess& p, int inheritFd = -1) {
  const pid_t parent = ::getpid();
  p.setChildProcessModifier([parent, inheritFd] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the line above
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = 3; fd < 4096; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (inheritFd >= 0) ::fcntl(inheritFd, F_SETFD, 0);
  });
}

// A new folder readable by this user only; empty with `error` set when none can be made.
QString MakePrivateFolder(QString& error) {
  for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
    // Named with the process, so that a later start can tell one a killed run left.
    QByteArray name = QFile::encodeName(
        base + QStringLiteral("/quillmark-gs-%1-XXXXXX").arg(::getpid()));
    if (::mkdtemp(name.data())) return QFile::decodeName(name);
    error = base + QStringLiteral(": ") + ErrnoText();
  }
  return QString();
}

// A folder of its own for one call, readable by this user only, removed with all
// that is in it.
class PrivateTempFolder {
 public:
  PrivateTempFolder() : path_(MakePrivateFolder(error_)) {}
  ~PrivateTempFolder() {
    if (!path_.isEmpty()) QDir(path_).removeRecursively();
  }
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  bool isValid() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  const QString& errorString() const { return error_; }

 private:
  QString path_, error_;
};

// The environment of a contained call: Ghostscript's temporary files go to `temp`.
QProcessEnvironment ContainedEnvironment(const QString& temp) {
  QProcessEnvironment env = GsEnvironment();
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) env.insert(QString::fromLatin1(name), temp);
  return env;
}

// Whole lines of both channels, in the order they complete, so that a line of one
// never splits a line of the other.
class LineCollector {
 public:
  // Lines that start with `marker` are not kept but counted per channel.
  explicit LineCollector(QByteArray marker = {}) : marker_(std::move(marker)) {}
  int Marks(int channel) const { return marks_[channel]; }
  // The text after the marker on the last marked line of standard output.
  const QByteArray& MarkText() const { return markText_; }

  void Add(int channel, const QByteArray& data) {
    QByteArray& buffer = partial_[channel];
    buffer += data;
    qsizetype start = 0;
    for (qsizetype nl; (nl = buffer.indexOf('\n', start)) >= 0; start = nl + 1) {
      const QByteArray line = buffer.mid(start, nl - start);
      if (!marker_.isEmpty() && line.startsWith(marker_)) {
        ++marks_[channel];
        if (channel == 0) markText_ = line.mid(marker_.size()).trimmed();
      } else {
        Keep(line);
      }
    }
    buffer.remove(0, start);
    while (buffer.size() > kMaxLine) {
      Keep(buffer.left(kMaxLine));
      buffer.remove(0, kMaxLine);
    }
  }
  QList<QByteArray> Finish() {
    for (QByteArray& buffer : partial_)
      if (!buffer.isEmpty()) Keep(std::exchange(buffer, {}));
    return std::move(lines_);
  }

 private:
  void Keep(const QByteArray& line) {
    lines_ << line.left(kMaxLine);
    if (lines_.size() > kHeadLines + kTailLines) lines_.removeAt(kHeadLines);
  }

  QByteArray partial_[2];
  QList<QByteArray> lines_;
  QByteArray marker_, markText_;
  int marks_[2] = {0, 0};
};

}  // namespace

QProcessEnvironment GsEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"GS_OPTIONS", "GS_LIB", "GS_FONTPATH", "GS_DEVICE"})
    env.remove(QString::fromLatin1(name));
  return env;
}

bool RunGsProbe(const QString& exe, const QStringList& args, QByteArray& output, int timeoutMs) {
  output.clear();
  QProcess p;
  p.setProcessEnvironment(GsEnvironment());
  p.setStandardInputFile(QProcess::nullDevice());
  p.setProcessChannelMode(QProcess::SeparateChannels);
  DieWithParent(p);
  p.start(exe, args, QIODevice::ReadOnly);
  if (!p.waitForStarted(timeoutMs)) return false;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    return false;
  }
  output = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit;
}

ArgumentPipe::ArgumentPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error_ = ErrnoText();
    return;
  }
  read_ = fds[0];
  write_ = fds[1];
  // Only this end: the child must wait on an empty pipe, not take it for its end.
  ::fcntl(write_, F_SETFL, ::fcntl(write_, F_GETFL) | O_NONBLOCK);
}

ArgumentPipe::~ArgumentPipe() {
  Close();
}

QString ArgumentPipe::path() const {
  return QStringLiteral("/dev/fd/%1").arg(read_);
}

bool ArgumentPipe::Feed() {
  while (!pending_.isEmpty() && write_ >= 0) {
    const ssize_t n = ::write(write_, pending_.constData(), size_t(pending_.size()));
    if (n > 0) {
      pending_.remove(0, n);
    } else if (n < 0 && errno == EAGAIN) {
      return true;  // full: the child reads on, the rest goes later
    } else if (n < 0 && errno != EINTR) {
      error_ = ErrnoText();
      return false;
    }
  }
  // All written: closing this end lets the child see the end of its argument file.
  // The read end stays open here until then, so a write never meets a closed pipe.
  if (write_ >= 0) ::close(std::exchange(write_, -1));
  return true;
}

void ArgumentPipe::Close() {
  pending_.clear();
  if (write_ >= 0) ::close(std::exchange(write_, -1));
  if (read_ >= 0) ::close(std::exchange(read_, -1));
}

GsRun RunContainedGs(const QString& exe, ArgumentPipe& args, const QByteArray& lines,
                     int timeLimitMs, const std::function<void()>& waiting) {
  GsRun run;
  if (!args.isValid()) {
    run.error = args.errorString();
    return run;
  }
  const PrivateTempFolder temp;
  if (!temp.isValid()) {
    run.error = temp.errorString();
    return run;
  }
  args.pending_ = lines;
  if (!args.Feed()) {
    run.error = args.errorString();
    return run;
  }

  QProcess p;
  p.setProgram(exe);
  p.setArguments({QStringLiteral("-dSAFER"), u'@' + args.path()});
  p.setProcessEnvironment(ContainedEnvironment(temp.path()));
  p.setWorkingDirectory(temp.path());
  p.setStandardInputFile(QProcess::nullDevice());
  p.setProcessChannelMode(QProcess::SeparateChannels);
  DieWithParent(p, args.read_);
  p.start(QIODevice::ReadOnly);
  if (!p.waitForStarted(60000)) {
    run.error = p.errorString();
    return run;
  }

  LineCollector collector;
  auto collect = [&] {
    collector.Add(0, p.readAllStandardOutput());
    collector.Add(1, p.readAllStandardError());
  };
  QElapsedTimer clock;
  clock.start();
  run.end = GsRun::End::Finished;
  for (;;) {
    if (args.write_ >= 0 && !args.Feed()) {
      run.end = GsRun::End::NotStarted;
      run.error = args.errorString();
      p.kill();
      p.waitForFinished(5000);
      break;
    }
    if (args.write_ < 0) args.Close();  // the child has its own copy of the read end
    if (p.waitForFinished(10) || p.state() == QProcess::NotRunning) break;
    collect();
    if (waiting) waiting();
    if (clock.elapsed() > timeLimitMs) {
      run.end = GsRun::End::TimedOut;
      p.kill();
      p.waitForFinished(5000);
      break;
    }
  }
  collect();
  run.lines = collector.Finish();
  args.Close();
  if (run.end != GsRun::End::Finished) return run;
  if (p.exitStatus() != QProcess::NormalExit) run.end = GsRun::End::Crashed;
  run.exitCode = p.exitCode();
  return run;
}

GsSession::GsSession(const QString& exe) : exe_(exe) {
  QString error;
  folder_ = MakePrivateFolder(error);
}

bool GsSession::Start(const QByteArray& lines) {
  if (folder_.isEmpty() || process_) return false;
  lines_ = lines;
  ArgumentPipe args;
  if (!args.isValid()) return false;
  argumentPath_ = args.path();
  quint32 random[4];
  QRandomGenerator::system()->fillRange(random);
  token_ = "QuillmarkDone-" + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();

  process_ = std::make_unique<QProcess>();
  QProcess& p = *process_;
  p.setProgram(exe_);
  p.setArguments({QStringLiteral("-dSAFER"), u'@' + args.path()});
  p.setProcessEnvironment(ContainedEnvironment(folder_));
  p.setWorkingDirectory(folder_);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  DieWithParent(p, args.read_);
  p.start(QIODevice::ReadWrite);
  if (!p.waitForStarted(60000)) return false;
  args.pending_ = lines;
  // The lines are few and the pipe takes them at once; a Ghostscript that reads
  // nothing ends the wait.
  QElapsedTimer clock;
  clock.start();
  while (args.write_ >= 0) {
    if (!args.Feed() || clock.elapsed() > 10000) return false;
    if (args.write_ >= 0 && p.waitForFinished(5)) return false;
  }
  valid_ = true;
  return true;
}

GsSession::~GsSession() {
  End();
  if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

void GsSession::End() {
  valid_ = false;
  if (!process_) return;
  QProcess& p = *process_;
  if (p.state() != QProcess::NotRunning) {
    p.closeWriteChannel();  // Ghostscript reads the end of its input and quits
    if (!p.waitForFinished(2000)) {
      p.kill();
      p.waitForFinished(5000);
    }
  }
  process_.reset();
}

GsRun GsSession::Run(const QByteArray& program, int timeLimitMs,
                     const std::function<void()>& waiting) {
  GsRun run;
  if (!valid_) {
    run.error = QStringLiteral("Ghostscript session ended");
    return run;
  }
  // What an earlier document left is gone before this one starts.
  QDir folder(folder_);
  for (const QFileInfo& entry :
       folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.isDir() && !entry.isSymLink())
      QDir(entry.filePath()).removeRecursively();
    else
      QFile::remove(entry.filePath());
  }
  const QByteArray mark = token_ + ' ' + QByteArray::number(++documents_);
  // The mark goes to both channels, so that each holds all of the document's lines
  // once it is read; standard output's, written last, also says whether the program
  // ran through.
  const QByteArray text = "{ " + program + "\n} stopped { (\\n" + mark + " failed\\n) } { (\\n" +
                          mark + " ok\\n) } ifelse (%stderr) (w) file dup (\\n" + mark +
                          "\\n) writestring flushfile print flush clear\n";
  QProcess& p = *process_;
  p.write(text);
  LineCollector collector(mark);
  QElapsedTimer clock;
  clock.start();
  run.end = GsRun::End::Finished;
  for (;;) {
    if (p.bytesToWrite() > 0) p.waitForBytesWritten(10);
    collector.Add(0, p.readAllStandardOutput());
    collector.Add(1, p.readAllStandardError());
    if (collector.Marks(0) > 0 && collector.Marks(1) > 0) break;
    if (p.state() == QProcess::NotRunning) {
      run.end = p.exitStatus() == QProcess::NormalExit ? GsRun::End::Finished
                                                       : GsRun::End::Crashed;
      break;
    }
    if (p.bytesToWrite() == 0) p.waitForReadyRead(10);
    if (waiting) waiting();
    if (clock.elapsed() > timeLimitMs) {
      run.end = GsRun::End::TimedOut;
      break;
    }
  }
  run.lines = collector.Finish();
  const bool ranThrough = collector.Marks(0) > 0 && collector.MarkText() == "ok";
  if (run.end == GsRun::End::Finished && p.state() != QProcess::NotRunning) {
    run.exitCode = ranThrough ? 0 : 1;
  } else {
    if (run.end == GsRun::End::Finished) run.exitCode = p.exitCode();
    if (run.end == GsRun::End::Finished && run.exitCode == 0) run.exitCode = 1;  // ended early
  }
  if (run.exitCode != 0) End();
  return run;
}

}  // namespace qm
