/*
 * Tests for the support layer. They cover Format's directives and errors, the version, disk-space
 * and date helpers, exception text, the private data folder, taking over a settings file from the
 * program folder, the startup language choice, the log, and cleanup of leftovers from ended runs.
 * Each test creates a TempEnv first, so the data folder, settings file and log live in a temporary
 * config home. Forked children and started programs inherit that environment, which is how they
 * write into the same log. Tests that change globals (LogEnabled, program folder, language,
 * settings file) reset them before returning.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <thread>
#include <vector>

#include "support/error.h"
#include "support/format.h"
#include "support/helpers.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::TempEnv;
using qm::test::WriteFile;

namespace {

// Drops one trailing CRLF before splitting, so a file that ends with a line break gives no empty
// last element. An empty file gives an empty list rather than one empty string.
QStringList LogLines(const TempEnv& env) {
  QString text = env.log();
  if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
  return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

// With count 3 the file holds "old 1\r\nold 2\r\nold 3\r\n", each line ending in CRLF like real
// log lines.
void WriteLines(const QString& path, int count, const QString& prefix = QStringLiteral("old ")) {
  QByteArray data;
  for (int i = 1; i <= count; ++i) data += (prefix + QString::number(i)).toUtf8() + "\r\n";
  WriteFile(path, data);
}

// Returns only the permission bits, including setuid/setgid/sticky, without the file type. If stat
// fails, the zero-initialised struct gives 0.
mode_t Mode(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

}  // namespace

// ---------------------------------------------------------------- Format

struct FormatCase {
  // pattern and expected are UTF-8 and are converted with fromUtf8 before comparing. expected is
  // left empty in the malformed cases, where only the exception matters.
  const char* pattern;
  QVariantList args;
  const char* expected;
};

// Worked cases. "%3:d" takes argument index 3 (120) and skips index 2, and unused arguments are
// allowed. In "%1:s %s %0:s", the plain %s continues after index 1, giving "b c a". "%.4d" pads
// digits after the sign. "%u" of -1 gives 2^32-1. "%x" prints uppercase. "%.2s" cuts the text.
TEST(Format, Directives) {
  const FormatCase cases[] = {
      {"%d.%d (build %3:d)", {4, 5, 0, 120}, "4.5 (build 120)"},
      {" %d.%d build %3:d", {1, 2, 3, 4}, " 1.2 build 4"},
      {"%d.%d.%d.%d", {1, 2, 3, 4}, "1.2.3.4"},
      {"%2.2d:%2.2d", {5, 7}, "05:07"},
      {"[%5d][%-5d]", {42, 42}, "[   42][42   ]"},
      {"%.4d", {-12}, "-0012"},
      {"%x %x %.4x", {255, 0, 26}, "FF 0 001A"},
      {"%u", {-1}, "4294967295"},
      {"%s and %s", {QStringLiteral("Кот"), QStringLiteral("b")}, "Кот and b"},
      {"%.2s|%4s|%-4s|",
       {QStringLiteral("abc"), QStringLiteral("ab"), QStringLiteral("ab")},
       "ab|  ab|ab  |"},
      {"100%% %s", {QStringLiteral("x")}, "100% x"},
      {"%1:s %s %0:s", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "b c a"},
      {"%D %S", {3, QStringLiteral("z")}, "3 z"},
      {"no directives", {}, "no directives"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(Format(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected))
        << c.pattern;
}

// Each case must throw std::runtime_error. The causes are: too few arguments, an unknown type, a
// lone trailing '%', a width with no type, text given to %d, and an index past the argument list.
TEST(Format, MalformedPatternsRaise) {
  const FormatCase cases[] = {
      {"%d", {}, ""},       {"%d %d", {1}, ""}, {"%q", {1}, ""},
      {"abc %", {1}, ""},   {"%5", {1}, ""},    {"%d", {QStringLiteral("x")}, ""},
      {"%3:d", {1, 2}, ""},
  };
  for (const FormatCase& c : cases)
    EXPECT_THROW(Format(QString::fromUtf8(c.pattern), c.args), std::runtime_error) << c.pattern;
}

TEST(Format, ReplaceFirstReplacesOnlyTheFirst) {
  EXPECT_EQ(ReplaceFirst(QStringLiteral("%s und %s"), QStringLiteral("%s"), QStringLiteral("A")),
            QStringLiteral("A und %s"));
  EXPECT_EQ(ReplaceFirst(QStringLiteral("none"), QStringLiteral("%d"), QStringLiteral("1")),
            QStringLiteral("none"));
}

// ---------------------------------------------------------------- helpers

TEST(Helpers, VersionTextUsesTheBuildVersion) {
  // The four build version numbers fill the directives. An invalid pattern such as "%q" gives an
  // empty string instead of the exception Format raises.
  EXPECT_EQ(GetVersionText(QStringLiteral("%d.%d.%d.%d")), QStringLiteral("%1.%2.%3.%4")
                                                               .arg(QM_VERSION_MAJOR)
                                                               .arg(QM_VERSION_MINOR)
                                                               .arg(QM_VERSION_RELEASE)
                                                               .arg(QM_VERSION_BUILD));
  EXPECT_EQ(GetVersionText(QStringLiteral("%d.%d (build %3:d)")), QStringLiteral("%1.%2 (build %3)")
                                                                      .arg(QM_VERSION_MAJOR)
                                                                      .arg(QM_VERSION_MINOR)
                                                                      .arg(QM_VERSION_BUILD));
  EXPECT_EQ(GetVersionText(QStringLiteral("%q")), QString());  // never raises
}

TEST(Helpers, DiskSpaceOfFolderAndOfAFileNotYetWritten) {
  TempEnv env;
  // Seeded with non-zero values, so the checks show GetDiskSpace writes both outputs. The reused
  // free2/total2 likewise show that an empty path overwrites earlier results with zeros.
  uint64_t freeBytes = 1, total = 1;
  GetDiskSpace(env.root(), freeBytes, total);
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
  uint64_t free2 = 0, total2 = 0;
  // A path that does not exist yet reports the same total as the temporary root, so it is measured
  // on the file system that would hold it.
  GetDiskSpace(env.path(QStringLiteral("not/yet/there.pdf")), free2, total2);
  EXPECT_EQ(total2, total);
  GetDiskSpace(QString(), free2, total2);
  EXPECT_EQ(free2, 0u);
  EXPECT_EQ(total2, 0u);
}

TEST(Helpers, TempFolderEndsWithSlashAndDateTimeText) {
  EXPECT_TRUE(GetTempFolder().endsWith(u'/'));
  // At exactly midnight only the short date is produced. One second later the date is followed by
  // a space and the time.
  const QString midnight = DateTimeToText(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
  const QString later = DateTimeToText(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)));
  EXPECT_EQ(midnight, QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat));
  EXPECT_TRUE(later.startsWith(midnight + u' '));
}

TEST(UniCodeExceptionTest, ExceptionTextKeepsWideText) {
  const QString text = QStringLiteral("Ошибка: 文件");
  try {
    // UserError carries a QString. ExceptionText recovers it unchanged through a plain
    // std::exception reference, Cyrillic and CJK characters included.
    throw UserError(text);
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionText(e), text);
  }
  EXPECT_EQ(ExceptionText(std::runtime_error("plain")), QStringLiteral("plain"));
}

// ---------------------------------------------------------------- folders

TEST(Paths, DataFolderIsPrivateAndEndsWithSlash) {
  TempEnv env;
  EXPECT_EQ(DataFolder(), env.dataFolder());
  EXPECT_TRUE(QFileInfo(DataFolder()).isDir());
  EXPECT_EQ(Mode(DataFolder()), 0700u);

  // An existing folder of ours with wider rights is made private.
  ::chmod(QFile::encodeName(env.dataFolder()).constData(), 0755);
  ForgetDataFolder();
  EXPECT_EQ(DataFolder(), env.dataFolder());
  EXPECT_EQ(Mode(env.dataFolder()), 0700u);
  EXPECT_EQ(LogFilePath(), env.dataFolder() + QStringLiteral("protokoll.txt"));
}

TEST(Paths, TryOpenNeedsAnExistingWritableFile) {
  TempEnv env;
  const QString file = env.path(QStringLiteral("in.ps"));
  WriteFile(file, "x");
  // Only an existing file counts. A missing path is neither created nor opened, a folder fails,
  // and each failure is logged with the path and a CRLF.
  EXPECT_TRUE(TryOpen(file));
  const QString missing = env.path(QStringLiteral("missing.ps"));
  EXPECT_FALSE(TryOpen(missing));
  EXPECT_FALSE(QFile::exists(missing));  // the test never creates the file
  EXPECT_FALSE(TryOpen(env.root()));     // a folder
  EXPECT_TRUE(
      env.log().contains(QStringLiteral(" - Error TryOpen: ") + missing + QStringLiteral("\r\n")));
}

// Points the program folder at a subfolder of the temporary environment. TearDown clears it so
// later tests do not see it.
class LegacyTakeover : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = env_.path(QStringLiteral("program"));
    QDir().mkpath(program_);
    SetProgramFolder(program_);
  }
  void TearDown() override { SetProgramFolder(QString()); }
  TempEnv env_;
  QString program_;
};

TEST_F(LegacyTakeover, CopiesTheProgramFoldersSettingsOnce) {
  const QString legacy = program_ + QStringLiteral("/settings.ini");
  WriteFile(legacy, "[Allgemein]\r\nLgFile=english.lng\r\n");
  QFile::remove(env_.settingsFile());

  // First start: the legacy settings.ini is copied into the data folder. Both files then carry a
  // Tools/TestForWrite value, so the program folder itself was written to as well.
  EXPECT_EQ(LocateSettingsFile(), env_.settingsFile());
  const IniFile taken(env_.settingsFile());
  EXPECT_EQ(taken.ReadString("Allgemein", "LgFile", ""), QStringLiteral("english.lng"));
  EXPECT_FALSE(taken.ReadString("Tools", "TestForWrite", "").isEmpty());
  EXPECT_FALSE(IniFile(legacy).ReadString("Tools", "TestForWrite", "").isEmpty());

  // Second start: the settings file exists, nothing is copied and no test write happens.
  WriteFile(legacy, "[Allgemein]\r\nLgFile=other.lng\r\n");
  EXPECT_EQ(LocateSettingsFile(), env_.settingsFile());
  EXPECT_EQ(IniFile(env_.settingsFile()).ReadString("Allgemein", "LgFile", ""),
            QStringLiteral("english.lng"));
  EXPECT_EQ(ReadAll(legacy), QByteArray("[Allgemein]\r\nLgFile=other.lng\r\n"));
}

TEST_F(LegacyTakeover, FirstStartWithoutLegacyFileLeavesTheTestWrite) {
  // Even without a legacy file, the first start writes a test value into a new settings.ini in the
  // program folder. That file then becomes the source for the data-folder settings.
  QFile::remove(env_.settingsFile());
  LocateSettingsFile();
  EXPECT_TRUE(IniFile(env_.settingsFile()).ValueExists("Tools", "TestForWrite"));
  EXPECT_TRUE(QFile::exists(program_ + QStringLiteral("/settings.ini")));
}

TEST_F(LegacyTakeover, UnwritableProgramFolderCopiesNothing) {
  // A "folder" that is really a file cannot be written, not even by root.
  const QString notAFolder = env_.path(QStringLiteral("plainfile"));
  WriteFile(notAFolder, "x");
  // A plain file given as program folder cannot be written to. No legacy settings are found, the
  // settings path is still returned, and no settings file is created.
  SetProgramFolder(notAFolder);
  QFile::remove(env_.settingsFile());
  EXPECT_EQ(FindLegacySettings(), QString());
  EXPECT_EQ(LocateSettingsFile(), env_.settingsFile());
  EXPECT_FALSE(QFile::exists(env_.settingsFile()));
}

TEST_F(LegacyTakeover, StartupAsksForALanguageOnlyWithoutArguments) {
  WriteFile(program_ + QStringLiteral("/english.lng"), "[Main]\r\nHello=Hello\r\n");
  WriteFile(program_ + QStringLiteral("/deutsch.lng"), "[Main]\r\nHello=Hallo\r\n");
  WriteFile(env_.settingsFile(), "[Allgemein]\r\nLgFile=\r\n");

  int asked = 0;
  // With true the callback is never called. An empty LgFile then falls back to deutsch.lng, as the
  // "Hallo" check shows.
  StartUp(true, [&] {
    ++asked;
    return QStringLiteral("english.lng");
  });
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Translate("Main", "Hello", "x"), QStringLiteral("Hallo"));  // empty LgFile: deutsch.lng

  // With false the callback is asked exactly once. Its answer is stored as LgFile and loaded, so
  // "Hello" comes from english.lng.
  StartUp(false, [&] {
    ++asked;
    return QStringLiteral("english.lng");
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(SettingsFile(), env_.settingsFile());
  EXPECT_EQ(IniFile(env_.settingsFile()).ReadString("Allgemein", "LgFile", ""),
            QStringLiteral("english.lng"));
  EXPECT_EQ(Translate("Main", "Hello", "x"), QStringLiteral("Hello"));

  // A setting cannot lead the reader out of the program folder.
  WriteFile(env_.path(QStringLiteral("evil.lng")), "[Main]\r\nHello=Evil\r\n");
  // A relative LgFile that climbs out of the program folder is not loaded. Translate returns the
  // given default "x".
  WriteFile(env_.settingsFile(), "[Allgemein]\r\nLgFile=../evil.lng\r\n");
  StartUp(true);
  EXPECT_EQ(Translate("Main", "Hello", "x"), QStringLiteral("x"));

  // Undo StartUp's global state: ShutDown clears the settings path and the language is unloaded.
  // Setting the settings path back restores what TempEnv set up, for the rest of this test's
  // teardown.
  ShutDown();
  EXPECT_TRUE(SettingsFile().isEmpty());
  LoadLanguageFile(QString());
  SetSettingsFile(env_.settingsFile());
}

// ---------------------------------------------------------------- log

TEST(Log, NothingIsWrittenWhileLoggingIsOff) {
  TempEnv env;
  const QString log = LogFilePath();
  LogEnabled = false;
  // While logging is off, the file is neither created nor appended to, even when it already
  // exists.
  WriteLog(QStringLiteral("dropped"));
  EXPECT_FALSE(QFile::exists(log));
  WriteFile(log, "kept\r\n");
  WriteLog(QStringLiteral("dropped"));
  EXPECT_EQ(ReadAll(log), QByteArray("kept\r\n"));
}

TEST(Log, LineFormatAndMultiLineMessages) {
  TempEnv env;
  WriteLog(QStringLiteral("Start Ü"));
  // Both "\n" and "\r\n" split a message. Only the first part gets the date stamp and " - ". The
  // other lines are written bare, and every line ends in CRLF.
  WriteLog(QStringLiteral("first\nsecond\r\nthird"));
  const QStringList lines = LogLines(env);
  ASSERT_EQ(lines.size(), 4);
  // DateTimeToText at midnight gives only the date, so this is the date prefix every line of today
  // starts with.
  const QString stamp = DateTimeToText(QDateTime(QDate::currentDate(), QTime(0, 0)));
  EXPECT_TRUE(lines[0].startsWith(stamp)) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - Start Ü")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - first")));
  EXPECT_EQ(lines[2], QStringLiteral("second"));
  EXPECT_EQ(lines[3], QStringLiteral("third"));
  EXPECT_TRUE(ReadAll(LogFilePath()).endsWith("third\r\n"));
  EXPECT_FALSE(ReadAll(LogFilePath()).replace("\r\n", "").contains('\n'));
}

TEST(Log, FileIsBounded) {
  TempEnv env;
  // 1000 lines plus one gives 1001 with nothing dropped. Trimming only happens once the file
  // already holds more than 1000 lines.
  WriteLines(LogFilePath(), 1000);
  WriteLog(QStringLiteral("new"));
  QStringList lines = LogLines(env);
  ASSERT_EQ(lines.size(), 1001);
  EXPECT_EQ(lines[0], QStringLiteral("old 1"));

  // The file now has 1001 lines. The last 899 are kept, dropping 102, so "old 103" comes first.
  // "newer" is then appended, giving 900.
  WriteLog(QStringLiteral("newer"));
  lines = LogLines(env);
  ASSERT_EQ(lines.size(), 900);
  EXPECT_EQ(lines[0], QStringLiteral("old 103"));  // the last 899 of 1001 lines
  EXPECT_EQ(lines[897], QStringLiteral("old 1000"));
  EXPECT_TRUE(lines[898].endsWith(QStringLiteral(" - new")));
  EXPECT_TRUE(lines[899].endsWith(QStringLiteral(" - newer")));
}

TEST(Log, FileWithoutFinalLineBreakGetsOne) {
  TempEnv env;
  WriteFile(LogFilePath(), "no end");
  // A CRLF is put after "no end" first, so the new entry starts on its own line instead of joining
  // it.
  WriteLog(QStringLiteral("next"));
  const QStringList lines = LogLines(env);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("no end"));
}

TEST(Log, UnwritableLogLosesTheLineQuietly) {
  TempEnv env;
  // A folder stands where the log file goes. WriteLog must return without an exception and leave
  // the folder alone.
  QDir().mkpath(LogFilePath());  // a folder where the file should be
  WriteLog(QStringLiteral("lost"));
  EXPECT_TRUE(QFileInfo(LogFilePath()).isDir());
}

// Another program holding the log's lock (an editor, a backup) costs a run at most
// a short wait per line: the lines are dropped and the run goes on. Once the lock
// is free, lines are written again.
TEST(Log, LockedLogNeverStallsARun) {
  TempEnv env;
  WriteFile(env.path("doc.ps"), test::SamplePostScript("doc"));
  WriteFile(LogFilePath(), "");
  // flock's child inherits the lock: the holder gets its own process group, which
  // ends as a whole.
  QProcess holder;
  // Runs in the child before exec. The new process group holds both flock and the sleep it starts,
  // so one kill of the group ends both.
  holder.setChildProcessModifier([] { ::setpgid(0, 0); });
  holder.start(QStringLiteral("flock"), {"-x", LogFilePath(), "sleep", "30"});
  ASSERT_TRUE(holder.waitForStarted());
  // Kills the group on every way out of the test, including failed ASSERTs, so no holder outlives
  // it.
  const struct EndsTheGroup {
    pid_t group;
    ~EndsTheGroup() { ::kill(-group, SIGKILL); }
  } ends{pid_t(holder.processId())};
  // Wait until the holder really has the lock.
  const int fd = ::open(QFile::encodeName(LogFilePath()).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  QElapsedTimer waited;
  waited.start();
  // A successful non-blocking lock means the holder does not have the lock yet. Release it and
  // retry every 10 ms, giving up after 10 s.
  while (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    ASSERT_LT(waited.elapsed(), 10000) << "flock never took the lock";
    QThread::msleep(10);
  }
  ::close(fd);

  QElapsedTimer run;
  run.start();
  const test::ProcResult r = test::RunQuillmark({"-format=pdf", env.path("doc.ps")}, env.root());
  const qint64 ms = run.elapsed();
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(env.path("doc.pdf")));
  EXPECT_LT(ms, 5000) << "the run waited for the log";  // a generous bound, not a speed test
  // With the lock held throughout, every log line of the run is dropped, not delayed. The file
  // stays empty, yet the PDF exists and the run finished in time.
  EXPECT_TRUE(env.log().isEmpty());

  ::kill(-ends.group, SIGKILL);
  holder.waitForFinished();
  // After the holder is gone, the same process writes to the log again, so a dropped line leaves
  // no lasting state behind.
  WriteLog(QStringLiteral("after the lock"));
  EXPECT_TRUE(env.log().contains(QStringLiteral(" - after the lock\r\n")));
}

// Several processes and threads write at once: no line is lost or torn, and each
// writer's lines keep their order.
TEST(Log, ConcurrentWritersDoNotCorruptTheFile) {
  // The run is done twice. First on an empty log, where all 300 lines must remain. Then with 950
  // old lines, so trimming happens while the writers are running.
  for (const int prefill : {0, 950}) {
    TempEnv env;
    if (prefill) WriteLines(LogFilePath(), prefill);
    constexpr int kProcesses = 3, kThreads = 2, kLines = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // _exit skips the exit handlers and destructors the child inherited from the parent, so it
        // does not restore the environment or tear down the test framework.
        for (int i = 0; i < kLines; ++i) WriteLog(QStringLiteral("p%1 line %2").arg(p).arg(i));
        ::_exit(0);
      }
      children.push_back(pid);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) WriteLog(QStringLiteral("t%1 line %2").arg(t).arg(i));
      });
    for (auto& t : threads) t.join();
    for (const pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const QStringList lines = LogLines(env);
    const int written = (kProcesses + kThreads) * kLines;
    // A valid line is either a stamped "pN line i" / "tN line i" or an untouched "old N". Anything
    // else means two writes were mixed into one line.
    const QRegularExpression form(QStringLiteral("^.+ - ([pt]\\d) line (\\d+)$|^old \\d+$"));
    std::map<QString, int> last;
    int ours = 0;
    for (const QString& line : lines) {
      const auto m = form.match(line);
      ASSERT_TRUE(m.hasMatch()) << "torn line: " << line.toStdString();
      if (m.captured(1).isEmpty()) continue;
      ++ours;
      const int n = m.captured(2).toInt();
      auto it = last.find(m.captured(1));
      if (it != last.end()) {
        // Each writer's numbers must strictly increase down the file, which shows per-writer order
        // survives interleaving.
        EXPECT_LT(it->second, n);
      }
      last[m.captured(1)] = n;
    }
    if (prefill == 0) {
      EXPECT_EQ(ours, written);
    } else {
      // After trims, the size stays between the 900 left by a trim and the 1001 reached just
      // before one. Each writer's final line (59) must still be there.
      EXPECT_LE(lines.size(), 1001);
      EXPECT_GE(lines.size(), 900);
      for (const auto& [writer, n] : last) EXPECT_EQ(n, kLines - 1) << writer.toStdString();
    }
  }
}

namespace {

// A killed run cannot clean up after itself; the next start does, but never takes
// what a running instance still uses.
TEST(Leftovers, ANewStartRemovesWhatEndedRunsLeft) {
  // Leftovers are removed when their owning process has ended. A run-<pid>-* folder and
  // paramgs-*.inf files in the data folder count, as do quillmark-gs-<pid>-* folders under TMPDIR.
  // Folders whose pid is this running test stay, and so do names without a pid.
  qm::test::TempEnv env;
  const QString data = env.dataFolder();
  // The pid of a shell that has already exited stands for a killed earlier run.
  const qm::test::ProcResult ended = qm::test::Exec("sh", {"-c", "echo $$"});
  const QString deadPid = ended.out.trimmed();
  ASSERT_FALSE(deadPid.isEmpty());
  const QString dead = data + "run-" + deadPid + "-abc123";
  const QString alive = data + "run-" + QString::number(QCoreApplication::applicationPid()) + "-def456";
  QDir().mkpath(dead + "/sub");
  qm::test::WriteFile(dead + "/sub/job.ps", "%!PS\n");
  QDir().mkpath(alive);
  qm::test::WriteFile(data + "paramgs-XyZ123.inf", "\"-sOwnerPassword=x\"\n");
  qm::test::WriteFile(data + "notes.txt", "mine");
  // Ghostscript's private temporary folders, beside other programs' files.
  QDir().mkpath(env.path("tmp"));
  qm::test::ScopedEnv tmp("TMPDIR", env.path("tmp").toUtf8());
  const QString deadGs = env.path("tmp/quillmark-gs-" + deadPid + "-Ab12Cd");
  const QString aliveGs = env.path(
      "tmp/quillmark-gs-" + QString::number(QCoreApplication::applicationPid()) + "-Ef34Gh");
  const QString foreign = env.path("tmp/quillmark-gs-notes-1");
  QDir().mkpath(deadGs);
  qm::test::WriteFile(deadGs + "/gs_abc", "scratch");
  QDir().mkpath(aliveGs);
  QDir().mkpath(foreign);
  qm::RemoveLeftoversOfEndedRuns();
  EXPECT_FALSE(QFileInfo::exists(deadGs));
  EXPECT_TRUE(QFileInfo::exists(aliveGs));
  EXPECT_TRUE(QFileInfo::exists(foreign));
  EXPECT_FALSE(QFileInfo::exists(dead));
  EXPECT_TRUE(QFileInfo::exists(alive)) << "a running instance's folder stays";
  EXPECT_FALSE(QFileInfo::exists(data + "paramgs-XyZ123.inf"));
  EXPECT_TRUE(QFileInfo::exists(data + "notes.txt"));
  EXPECT_TRUE(env.log().contains("Rest entfernt: " + dead));
}

}  // namespace
