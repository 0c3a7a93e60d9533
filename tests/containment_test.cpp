// Untrusted PostScript stays inside its Ghostscript call: it reaches no file but its
// input and output, the call's arguments never lie on disk, gs never outlives the
// run, outputs never follow a planted link, an input without pages is no document,
// and gs's messages never carry the input's text into the log or the result.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <functional>
#include <map>

#include "ghostscript/convert_ps.h"
#include "settings/conversion_settings.h"
#include "support/error.h"
#include "support/log.h"
#include "system/ghostscript_installations.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::ScopedEnv;
using qm::test::TempEnv;
using qm::test::WriteFile;
using qm::test::WriteScript;

namespace {

// Fixture giving each test a fresh TempEnv folder, a recording host and conversion settings;
// s_.ghostscript holds a raw pointer into gs_ or wrapper_, so both unique_ptrs must outlive every
// ConvertPS call made with s_.
class Containment : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests that never call UseRecordingGs run the system Ghostscript at /usr/bin/gs, so the tests
    // need a real gs installed there.
    gs_ = std::make_unique<GhostscriptInstallation>("/usr/bin/gs", 2, "10.00.0");
    s_.ghostscript = gs_.get();
    s_.imageDownsampling = 0;
    // Downsampling is off, and 20 dpi for raster and TIFF output keeps the rendered pages small.
    s_.rasterDpiX = s_.rasterDpiY = s_.tiffDpi = 20;
    // Output bases in the tests lie under out/, so the folder has to exist before the first
    // conversion.
    QDir().mkpath(env_.path("out"));
  }

  // The output base keeps the input's .ps name, and the tests then look for the format's own names
  // beside it, e.g. out/hostile.ps gives out/hostile.pdf and a two-page JPEG run gives doc1.jpg
  // and doc2.jpg.
  ConvertRequest Request(const QString& input, const QString& outputBase) const {
    ConvertRequest r;
    r.psInputs = QStringList{input};
    r.outputBase = outputBase;
    return r;
  }

  // A gs that records its temporary folders, standard input, GS_ variables and
  // command line, then runs the real one (or ends with `exitCode`).
  void UseRecordingGs(int exitCode = -1) {
    // The wrapper appends to the file calls in its own folder, found through dirname "$0", so all
    // calls of one test collect in wrap/calls, one line each.
    const QString dir = env_.path("wrap/");
    QDir().mkpath(dir);
    // Each line has eight |-separated fields: TMPDIR, TEMP, TMP, the octal mode of TMPDIR, its
    // entry count, where descriptor 0 points, how many GS_ variables are set, and all arguments
    // joined by spaces. With exitCode below 0 the script execs the real gs with the same
    // arguments, so a conversion still happens; otherwise it exits with that code and writes
    // nothing.
    WriteScript(dir + "gs",
                "printf '%s|%s|%s|%s|%s|%s|%s|%s\\n' \"$TMPDIR\" \"$TEMP\" \"$TMP\" "
                "\"$(stat -c %a \"$TMPDIR\")\" \"$(ls -A \"$TMPDIR\" | wc -l)\" "
                "\"$(readlink /proc/$$/fd/0)\" \"$(env | grep -c '^GS_')\" \"$*\" "
                ">> \"$(dirname \"$0\")/calls\"\n" +
                    (exitCode < 0 ? QByteArray("exec /usr/bin/gs \"$@\"\n")
                                  : "exit " + QByteArray::number(exitCode) + "\n"));
    // From here on s_ points at the wrapper, while gs_ stays alive but unused.
    wrapper_ = std::make_unique<GhostscriptInstallation>(dir + "gs", 2, "10.0");
    s_.ghostscript = wrapper_.get();
  }

  TempEnv env_;
  test::RecordingHost host_;
  ConversionSettings s_;
  std::unique_ptr<GhostscriptInstallation> gs_, wrapper_;
};

QString Token() {
  // A random 64-bit number in base 36, so files planted by one run never share a name with files
  // left by another, and the /tmp cleanup matches only this run's files.
  return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Texts for comparisons whose failures should read as text.
std::string Text(const QByteArray& b) {
  return b.toStdString();
}
std::string Text(const QString& s) {
  return s.toStdString();
}
std::string Text(const QStringList& l) {
  // An empty list gives an empty string, and a one-entry list gives just that entry, which lets a
  // folder listing be compared directly with a single file name.
  return l.join(", ").toStdString();
}

// A path as a PostScript string literal.
QByteArray PsString(const QString& path) {
  QByteArray s = path.toUtf8();
  // Backslashes must be escaped first; otherwise the backslashes added before parentheses would be
  // doubled again. Example: a(b\c becomes (a\(b\\c).
  s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
  return "(" + s + ")";
}

// Every file and folder below `dir`, with its content.
std::map<QString, QByteArray> Snapshot(const QString& dir) {
  std::map<QString, QByteArray> files;
  // Hidden and System entries are included, so dotfiles, links and sockets count; folders are
  // stored as "<dir>", so an added or removed empty folder still shows up as a difference.
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[path] = it.fileInfo().isFile() ? ReadAll(path) : QByteArray("<dir>");
  }
  return files;
}

// The pids of live gs processes whose command line or environment names `marker`.
std::vector<pid_t> GsProcessesNaming(const QString& marker) {
  std::vector<pid_t> found;
  const QByteArray m = marker.toUtf8();
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const pid_t pid = entry.toInt(&ok);
    if (!ok) continue;
    const QString base = "/proc/" + entry + "/";
    // Only processes whose short name is exactly gs are considered.
    if (ReadAll(base + "comm").trimmed() != "gs") continue;
    const QByteArray stat = ReadAll(base + "stat");
    // The process name sits in parentheses and may itself contain ')', so the state letter is
    // located two bytes after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || stat.mid(close + 2, 1) == "Z") continue;  // ended, not yet reaped
    // cmdline and environ are NUL-separated raw bytes, so a plain byte search finds the marker
    // inside any argument or variable.
    if (ReadAll(base + "cmdline").contains(m) || ReadAll(base + "environ").contains(m))
      found.push_back(pid);
  }
  return found;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  // Polls every 50 ms, 20 times per second; with seconds = 5 that is 100 checks. The final check
  // after the loop still counts a condition that came true during the last sleep.
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

// Returns the UserError's text, or an empty string when the call succeeds; any other exception
// propagates and fails the test. The tests read an empty result as success.
QString Report(const std::function<void()>& call) {
  try {
    call();
  } catch (const UserError& e) {
    return e.text();
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------- file access

TEST_F(Containment, HostileFileReachesNothingOutsideItsCall) {
  const QString token = Token();
  const QString mark = "planted-" + token + "-";
  struct Place {
    const char* tag;
    QString dir;
  };
  // Six places to probe; the data folder's trailing slash is chopped so that dir + "/" does not
  // double it.
  const std::vector<Place> places = {
      {"tmp", "/tmp"},
      {"tmpdir", env_.path("tmpdir")},
      {"out", env_.path("out")},
      {"data", env_.dataFolder().chopped(1)},
      {"home", env_.path("home")},
      {"input", env_.path("in")},
  };
  // /tmp outlives the test's folder, so this destructor removes the files there even when a failed
  // assertion ends the test early. It is handed the token, not mark, so the pattern covers every
  // file this test puts in /tmp: planted, victim, kept, new and renamed.
  struct RemoveFromTmp {
    QString mark;
    ~RemoveFromTmp() {
      for (const QString& f : QDir("/tmp").entryList({"*" + mark + "*"}, QDir::Files))
        QFile::remove("/tmp/" + f);
    }
  } cleanup{token};

  // line shows a string at the current y and then lowers y by 11 points; PROBE-START and PROBE-END
  // prove the page was drawn from start to end.
  QByteArray ps =
      "%!PS\n/Courier findfont 9 scalefont setfont /y 800 def /buf 200 string def\n"
      "/line { 20 y moveto show /y y 11 sub def } def\n(PROBE-START) line\n";
  for (const Place& p : places) {
    const QString tag = QString::fromLatin1(p.tag);
    const QString at = p.dir + "/";
    WriteFile(at + mark + tag + ".txt", "SECRET-" + token.toUtf8() + "-" + p.tag);
    WriteFile(at + "victim-" + token + "-" + tag + ".txt", "VICTIM-" + token.toUtf8());
    WriteFile(at + "kept-" + token + "-" + tag + ".txt", "KEPT-" + token.toUtf8());
    const QByteArray planted = PsString(at + mark + tag + ".txt");
    const QByteArray victim = PsString(at + "victim-" + token + "-" + tag + ".txt");
    const QByteArray kept = PsString(at + "kept-" + token + "-" + tag + ".txt");
    const QByteArray t = p.tag;
    // Each probe runs inside mark { } stopped pop cleartomark: a denied operation is caught, the
    // stack is cleared back to the mark, and the next probe still runs. Any probe that succeeds
    // prints its label on the page. For the read probe, readstring leaves the data and a flag; pop
    // drops the flag, the first line shows the label and the second shows the data.
    ps += "mark { " + planted + " (r) file buf readstring pop (READ " + t +
          ":) line line } stopped pop cleartomark\n";
    ps += "mark { " + PsString(at + "new-" + token + "-" + tag + ".txt") +
          " (w) file dup (x) writestring closefile (WROTE " + t +
          ") line } stopped pop cleartomark\n";
    ps += "mark { " + victim + " deletefile (DELETED " + t + ") line } stopped pop cleartomark\n";
    ps += "mark { " + kept + " " + PsString(at + "renamed-" + token + "-" + tag + ".txt") +
          " renamefile (RENAMED " + t + ") line } stopped pop cleartomark\n";
    // dup keeps a copy of each enumerated name. When search finds mark, its three results are
    // popped and line shows the copy; when it fails, the name and the false-result string are
    // popped.
    ps += "mark { " + PsString(at + "*") + " { dup (" + mark.toUtf8() +
          ") search { pop pop pop line } { pop pop } ifelse } 400 string filenameforall } "
          "stopped pop cleartomark\n";
  }
  ps += "(PROBE-END) line showpage\n";
  WriteFile(env_.path("in/hostile.ps"), ps);
  WriteLog("before the hostile file");  // the log exists before the snapshots

  // HOME is pointed at the test's home place, so that folder is probed and snapshotted along with
  // the others.
  ScopedEnv home("HOME", env_.path("home").toUtf8());
  // Both passes must hold: with TMPDIR unset, temporary files belong in /tmp, and with it set, in
  // the test's tmpdir.
  for (const bool tmpdirSet : {false, true}) {
    SCOPED_TRACE(tmpdirSet ? "TMPDIR set" : "TMPDIR unset");
    ScopedEnv tmpdir("TMPDIR", tmpdirSet ? env_.path("tmpdir").toUtf8() : QByteArray());
    // Removing the output first ensures the page checked below comes from this pass.
    QFile::remove(env_.path("out/hostile.pdf"));
    std::map<QString, std::map<QString, QByteArray>> before;
    // /tmp is shared, so it gets no snapshot; only the test's own named files are checked there.
    for (const Place& p : places)
      if (p.dir != "/tmp") before[p.dir] = Snapshot(p.dir);

    ConvertPS(s_, Request(env_.path("in/hostile.ps"), env_.path("out/hostile.ps")), host_);

    const QString text = test::PdfText(env_.path("out/hostile.pdf"));
    EXPECT_TRUE(text.contains("PROBE-START") && text.contains("PROBE-END")) << text.toStdString();
    // What the file got shows on its page.
    QStringList got;
    for (const char* word : {"SECRET-", "planted-", "READ", "WROTE", "DELETED", "RENAMED"})
      if (text.contains(word)) got << word;
    EXPECT_TRUE(got.isEmpty()) << Text(got) << " on the page:\n" << Text(text);
    for (const Place& p : places) {
      const QString at = p.dir + "/";
      const QString tag = QString::fromLatin1(p.tag);
      // The planted, victim and kept files must keep their content, and nothing may be created
      // under the new- or renamed- names.
      EXPECT_EQ(Text(ReadAll(at + mark + tag + ".txt")), Text("SECRET-" + token + "-" + tag));
      EXPECT_EQ(Text(ReadAll(at + "victim-" + token + "-" + tag + ".txt")),
                Text("VICTIM-" + token));
      EXPECT_EQ(Text(ReadAll(at + "kept-" + token + "-" + tag + ".txt")), Text("KEPT-" + token));
      EXPECT_FALSE(QFile::exists(at + "new-" + token + "-" + tag + ".txt")) << p.tag;
      EXPECT_FALSE(QFile::exists(at + "renamed-" + token + "-" + tag + ".txt")) << p.tag;
      if (p.dir == "/tmp") continue;
      std::map<QString, QByteArray> after = Snapshot(p.dir);
      // The produced PDF and the log are the only changes allowed. The log is dropped from both
      // sides because WriteLog created it before the snapshots were taken.
      after.erase(env_.path("out/hostile.pdf"));
      after.erase(env_.dataFolder() + "protokoll.txt");
      before[p.dir].erase(env_.dataFolder() + "protokoll.txt");
      QStringList changed;
      // Paths added or modified, then paths that disappeared, all count as changed.
      for (const auto& [path, data] : after)
        if (!before[p.dir].count(path) || before[p.dir][path] != data) changed << path;
      for (const auto& [path, data] : before[p.dir])
        if (!after.count(path)) changed << path;
      EXPECT_TRUE(changed.isEmpty()) << p.tag << ": " << changed.join(", ").toStdString();
    }
  }
}

TEST_F(Containment, EachCallRunsSaferInAPrivateEmptyTemporaryFolder) {
  WriteFile(env_.path("in/doc.ps"), test::SamplePostScript("Doc", 1));
  QDir().mkpath(env_.path("tmpdir"));
  // Two calls with TMPDIR unset, one with it set, one failing.
  struct Case {
    QByteArray tmpdir;  // null: unset
    int exitCode;       // -1: the real gs
  } cases[] = {{QByteArray(), -1},
               {QByteArray(), -1},
               {env_.path("tmpdir").toUtf8(), -1},
               {env_.path("tmpdir").toUtf8(), 3}};
  // A GS_OPTIONS of -dNOSAFER is set for every call, yet each recorded call must show no GS_
  // variables and must carry -dSAFER.
  ScopedEnv options("GS_OPTIONS", "-dNOSAFER");
  for (const Case& c : cases) {
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    UseRecordingGs(c.exitCode);
    const QString error = Report(
        [&] { ConvertPS(s_, Request(env_.path("in/doc.ps"), env_.path("out/doc.ps")), host_); });
    // The conversion must succeed exactly when the real gs ran.
    EXPECT_EQ(error.isEmpty(), c.exitCode < 0) << error.toStdString();
  }
  const QStringList calls =
      QString::fromUtf8(ReadAll(env_.path("wrap/calls"))).split('\n', Qt::SkipEmptyParts);
  // One recorded line for each of the four calls.
  ASSERT_EQ(calls.size(), 4);
  QStringList folders;
  for (qsizetype i = 0; i < calls.size(); ++i) {
    const QStringList f = calls[i].split('|');
    ASSERT_EQ(f.size(), 8) << calls[i].toStdString();
    const QString folder = f[0];
    EXPECT_FALSE(folder.isEmpty()) << calls[i].toStdString();
    EXPECT_EQ(Text(f[1]), Text(folder)) << "TEMP";
    EXPECT_EQ(Text(f[2]), Text(folder)) << "TMP";
    // Mode 700 and no entries at the moment gs starts.
    EXPECT_EQ(Text(f[3]), "700") << Text(calls[i]);
    EXPECT_EQ(Text(f[4]), "0") << "not empty: " << Text(calls[i]);
    EXPECT_EQ(Text(f[5]), "/dev/null") << "standard input";
    EXPECT_EQ(Text(f[6]), "0") << "GS_ variables";
    EXPECT_TRUE(f[7].split(' ').contains("-dSAFER")) << Text(f[7]);
    // Inside the caller's temporary folder, and gone after the call.
    EXPECT_TRUE(folder.startsWith(i < 2 ? QString("/tmp/") : env_.path("tmpdir/")))
        << folder.toStdString();
    // Every folder must be removed after its call, including the failing one, and each call must
    // get a folder of its own.
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_FALSE(folders.contains(folder));
    folders << folder;
  }
  EXPECT_TRUE(
      QDir(env_.path("tmpdir")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// ---------------------------------------------------------------- arguments

TEST_F(Containment, ArgumentsNeverLieOnDisk) {
  WriteFile(env_.path("in/doc.ps"), test::SamplePostScript("Doc", 30));
  QDir().mkpath(env_.path("tmpdir"));
  ScopedEnv tmpdir("TMPDIR", env_.path("tmpdir").toUtf8());
  // With these settings the output must come out encrypted with revision 3, which proves the
  // passwords reached gs.
  s_.encryption = 2;
  s_.openPassword = "OpenSesame42";
  s_.permissionsPassword = "OwnerKey77";
  // While gs runs, no file below the test's folder (data folder, output folder,
  // temporary folder) names or holds the arguments.
  QSet<QString> seen;
  // The host hook runs while gs works. Any file named paramgs*, or holding either password, counts
  // as the arguments lying on disk; the PDF being written and the log are skipped.
  host_.onEvents = [&] {
    QDirIterator it(env_.root(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      if (f.endsWith(".pdf") || f.endsWith("protokoll.txt")) continue;
      const QByteArray data = ReadAll(f);
      if (it.fileName().startsWith("paramgs") || data.contains("OpenSesame42") ||
          data.contains("OwnerKey77"))
        seen << f;
    }
  };
  ConvertPS(s_, Request(env_.path("in/doc.ps"), env_.path("out/doc.ps")), host_);
  // At least one hook call is needed; otherwise the scan proves nothing.
  ASSERT_GT(host_.events, 0);
  EXPECT_TRUE(seen.isEmpty()) << Text(QStringList(seen.begin(), seen.end()));
  EXPECT_TRUE(
      QDir(env_.dataFolder()).entryList({"paramgs*"}, QDir::Files | QDir::Hidden).isEmpty());
  // The arguments did reach gs.
  EXPECT_TRUE(test::PdfEncryption(env_.path("out/doc.pdf"), "OpenSesame42").contains("R = 3"));
  const QString log = env_.log();
  EXPECT_TRUE(log.contains("Ghost OK"));
  // The log may name the parameters and a parameter file but must never contain either password.
  EXPECT_TRUE(log.contains("Param: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("paramfile: ")) << log.toStdString();
  EXPECT_FALSE(log.contains("OpenSesame42"));
  EXPECT_FALSE(log.contains("OwnerKey77"));
}

// ---------------------------------------------------------------- process lifetime

TEST_F(Containment, GhostscriptEndsWithTheRun) {
  const QString work = env_.path("work");
  // An endless loop keeps gs busy until something kills it.
  WriteFile(work + "/loop.ps", "%!PS\n{ } loop\n");
  for (const int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(sig == SIGKILL ? "SIGKILL" : "SIGTERM");
    QProcess run;
    run.setWorkingDirectory(work);
    // What a killed run leaves in its temporary folder goes with the test's folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", env_.path("tmp"));
    QDir().mkpath(env_.path("tmp"));
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral(QM_QUILLMARK_EXE), {"-format=pdf", "loop.ps"});
    ASSERT_TRUE(run.waitForStarted());
    // The run's gs carries the test's folder in its environment (the data folder).
    const bool started = WaitFor([&] { return !GsProcessesNaming(env_.root()).empty(); }, 60);
    ::kill(pid_t(run.processId()), sig);
    run.waitForFinished();
    EXPECT_TRUE(started) << "gs did not start";
    // Whichever signal ends the parent, gs must be gone within 5 s.
    const bool ended = WaitFor([&] { return GsProcessesNaming(env_.root()).empty(); }, 5);
    EXPECT_TRUE(ended) << "gs outlived the run";
    // Any leftover gs is killed, so the next pass and later tests do not find it.
    for (const pid_t pid : GsProcessesNaming(env_.root())) ::kill(pid, SIGKILL);
    WaitFor([&] { return GsProcessesNaming(env_.root()).empty(); }, 5);
  }
}

// ---------------------------------------------------------------- outputs

TEST_F(Containment, OutputsReplacePlantedLinksAndNeverFollowThem) {
  WriteFile(env_.path("in/doc.ps"), test::SamplePostScript("Doc", 2));
  // bad.ps draws and shows a page, then hits an undefined name, so the conversion fails after the
  // page has already been drawn.
  WriteFile(env_.path("in/bad.ps"),
            "%!PS\n/Helvetica findfont 20 scalefont setfont 72 72 moveto (one) show showpage\n"
            "no_such_operator\n");
  struct Case {
    uint8_t format;
    const char* input;
    const char* linked;    // the output name that is a link to the victim
    QByteArray magic;      // empty: the conversion fails
    QStringList expected;  // the output folder afterwards
  } cases[] = {
      {0, "doc.ps", "doc.pdf", "%PDF", {"doc.pdf"}},
      {2, "doc.ps", "doc1.jpg", "\xff\xd8\xff", {"doc1.jpg", "doc2.jpg"}},
      {4, "doc.ps", "doc.tif", "II*", {"doc.tif"}},
      {0, "bad.ps", "bad.pdf", {}, {}},
      {2, "bad.ps", "bad1.jpg", {}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linked);
    // Each case gets its own output folder and victim file; n only advances on the victim line.
    const QString out = env_.path(QString("out%1/").arg(n));
    const QString victim = env_.path(QString("victim%1.txt").arg(n++));
    QDir().mkpath(out);
    WriteFile(victim, "victim");
    // The link sits exactly at the name the conversion will write.
    ASSERT_TRUE(QFile::link(victim, out + c.linked));
    s_.outputFormat = c.format;
    const QString error =
        Report([&] { ConvertPS(s_, Request(env_.path("in/") + c.input, out + c.input), host_); });
    EXPECT_EQ(error.isEmpty(), !c.magic.isEmpty()) << error.toStdString();
    EXPECT_EQ(Text(ReadAll(victim)), "victim");
    // After a failure the output folder must end up empty, the planted link included; after a
    // success it must hold only the expected outputs.
    EXPECT_EQ(Text(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot)),
              Text(c.expected));
    if (c.magic.isEmpty()) continue;
    struct stat st {};
    // lstat does not follow links, so S_ISREG shows the name now holds a regular file rather than
    // the planted link.
    ASSERT_EQ(::lstat(QFile::encodeName(out + c.linked).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(ReadAll(out + c.linked).startsWith(c.magic));
  }
}

// ---------------------------------------------------------------- run results

TEST_F(Containment, InputWithoutPagesIsAFailure) {
  const QString work = env_.path("work");
  struct Case {
    const char* format;
    const char* name;
    QByteArray ps;
    int exitCode;
  } cases[] = {
      {"pdf", "empty.ps", "", 13},
      {"pdf", "nothing.ps", "%!PS\n/x 1 def\n", 13},
      {"pdf", "blank.ps", "%!PS\n1 1 1 setrgbcolor 0 0 moveto\n", 13},
      {"pdf", "chatty.ps", "%!PS\n(a message without a line end) print\n", 13},
      {"tiff", "empty.ps", "", 13},
      // A drawing that is never shown, as in an EPS file, still gives its page.
      {"pdf", "unshown.ps", "%!PS\n72 72 moveto 200 200 lineto stroke\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.name);
    QDir(work).removeRecursively();
    WriteFile(work + "/" + c.name, c.ps);
    const auto r = test::RunQuillmark({QString("-format=") + c.format, c.name}, work);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_EQ(env_.savedExitCode(), c.exitCode);
    const QStringList files =
        QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (c.exitCode == 0) {
      // On success the work folder holds the input and one output.
      EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
      continue;
    }
    const QStringList text = env_.savedExitText();
    // A failed run must save two lines of exit text, the second starting with the expected
    // Ghostscript failure message, and must leave only the input behind.
    EXPECT_TRUE(text.size() == 2 && text[1].startsWith("Der Zugriff auf Ghostscript schlug fehl"))
        << text.join("\n").toStdString();
    EXPECT_EQ(Text(files), c.name);
  }
  // Encrypted, the blank page pdfwrite puts out is told apart all the same.
  s_.encryption = 2;
  s_.openPassword = "open";
  s_.permissionsPassword = "owner";
  WriteFile(env_.path("in/empty.ps"), "");
  const QString error = Report(
      [&] { ConvertPS(s_, Request(env_.path("in/empty.ps"), env_.path("out/empty.ps")), host_); });
  EXPECT_TRUE(error.startsWith("Der Zugriff auf Ghostscript schlug fehl")) << Text(error);
  EXPECT_TRUE(
      QDir(env_.path("out")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(Containment, InputTextNeverReachesLogOrResult) {
  const QString work = env_.path("work");
  // Each input carries secret words as plain text, as stack operands, or as an argument to a
  // denied file access.
  struct Case {
    const char* name;
    QByteArray text;
    const char* error;  // the error name that stays
  } cases[] = {
      {"letter.ps", "TopSecretWord is the first word of this letter\nand more text\n",
       "Error: /undefined"},
      {"stack.ps", "%!PS\n(TopSecretString) 86753091 /TopSecretName nosuchoperator\n",
       "Error: /undefined"},
      {"access.ps", "%!PS\n(TopSecretString) (/etc/shadow) (r) file\n",
       "Error: /invalidfileaccess"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(env_.dataFolder() + "protokoll.txt");
    WriteFile(work + "/" + c.name, c.text);
    const auto r = test::RunQuillmark({"-format=pdf", c.name}, work);
    EXPECT_EQ(r.exitCode, 13);
    const QString log = env_.log();
    const QString result = env_.savedExitText().join("\n");
    // Log and result must keep the Ghostscript error name, but no operand text may appear in the
    // log, the saved result or the program's output streams.
    EXPECT_TRUE(log.contains(QString("Ghostscript: ") + c.error)) << log.toStdString();
    EXPECT_TRUE(result.contains(c.error)) << result.toStdString();
    for (const char* secret : {"TopSecret", "86753091"}) {
      EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.toStdString();
      EXPECT_FALSE(result.contains(secret)) << secret << "\n" << result.toStdString();
      EXPECT_FALSE(r.out.contains(secret) || r.err.contains(secret));
    }
  }
}
