// The quillmark executable, started as a caller would start it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <thread>

#include "settings/conversion_settings.h"
#include "support/ini_file.h"
#include "test_util.h"

using namespace qm;
using qm::test::Exec;
using qm::test::PdfText;

namespace {

TEST(Executable, ConvertsNamedFilesAndWritesTheResultSection) {
  test::TempEnv env;
  const QString work = env.path("work");
  test::WriteFile(work + "/a.ps", test::SamplePostScript("a", 1, "Alpha"));
  test::WriteFile(work + "/b c.ps", test::SamplePostScript("b", 2, "Beta"));
  test::WriteFile(work + "/100% déjà.ps", test::SamplePostScript("c", 1, "Gamma"));

  const auto r =
      test::RunQuillmark({"-format=pdf", "-outdir=OUT", "a.ps", "b c.ps", "100% déjà.ps"}, work);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(PdfText(work + "/OUT/a.pdf").contains("Alpha"));
  EXPECT_TRUE(PdfText(work + "/OUT/b c.pdf").contains("Beta 2"));
  EXPECT_TRUE(PdfText(work + "/OUT/100% déjà.pdf").contains("Gamma"));
  EXPECT_EQ(QDir(work + "/OUT").entryList(QDir::Files).size(), 3);

  IniFile ini(env.settingsFile());
  EXPECT_EQ(ini.ReadString("Error", "ExitCode", ""), "0");
  EXPECT_EQ(ini.ReadString("Error", "ExitTextCount", ""), "0");
  const QString log = env.log();
  for (const char* line :
       {"ParameterRun Start: ##", "Start PS to PDF", "Create Outfile to: ", "Ghost OK",
        "ParameterRun End: ##", "MessageDlg: Es wurde(n) 3 Dokument(e) erfolgreich konvertiert."})
    EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
  // Without -permanent the keyed settings are not written.
  EXPECT_FALSE(ini.SectionExists("Allgemein"));
}

TEST(Executable, CorruptInputGivesResult13AndNoOutput) {
  test::TempEnv env;
  const QString work = env.path("work");
  test::WriteFile(work + "/broken.ps", "%!PS-Adobe-3.0\n/foo bar baz undefinedthing\n");
  const auto r = test::RunQuillmark({"-format=pdf", "broken.ps"}, work);
  EXPECT_EQ(r.exitCode, 13);
  IniFile ini(env.settingsFile());
  EXPECT_EQ(ini.ReadInteger("Error", "ExitCode", -1), 13);
  EXPECT_EQ(ini.ReadString("Error", "ExitText0", ""),
            "Beim Konvertieren der Dokumente trat ein Fehler auf:");
  EXPECT_TRUE(ini.ReadString("Error", "ExitText1", "").startsWith("Der Zugriff auf Ghostscript"));
  EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList({"broken.ps"}));

  const auto missing = test::RunQuillmark({"-format=jpeg", "nothere.ps"}, work);
  EXPECT_EQ(missing.exitCode, 13);
  EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList({"broken.ps"}));
}

TEST(Executable, FourRunsAtOnceAllSucceed) {
  test::TempEnv env;
  const QString work = env.path("work");
  std::vector<std::thread> threads;
  std::vector<test::ProcResult> results(4);
  for (int i = 0; i < 4; ++i) {
    for (int f = 0; f < 3; ++f)
      test::WriteFile(work + QString("/run%1/doc%2.ps").arg(i).arg(f),
                      test::SamplePostScript("d", 1, QString("Run%1Doc%2").arg(i).arg(f)));
  }
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      results[i] = test::RunQuillmark({"-format=pdf", "-combine=" + QString(i % 2 ? "yes" : "no"),
                                       QString("run%1/*.ps").arg(i)},
                                      work);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i].exitCode, 0) << i << results[i].err.toStdString();
    if (i % 2) {
      const QString text = PdfText(work + QString("/run%1/doc0.pdf").arg(i));
      for (int f = 0; f < 3; ++f) EXPECT_TRUE(text.contains(QString("Run%1Doc%2").arg(i).arg(f)));
    } else {
      for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(PdfText(work + QString("/run%1/doc%2.pdf").arg(i).arg(f))
                        .contains(QString("Run%1Doc%2").arg(i).arg(f)));
    }
  }
  // No instance lost another's log lines: 6 single and 2 combined conversions.
  const QString log = env.log();
  EXPECT_EQ(log.count("ParameterRun Start: ##"), 4);
  EXPECT_EQ(log.count("ParameterRun End: ##"), 4);
  EXPECT_EQ(log.count("Ghost OK"), 8);
}

TEST(Executable, PasswordsNeverLeaveTheProgramInClear) {
  test::TempEnv env;
  const QString work = env.path("work");
  test::WriteFile(work + "/s.ps", test::SamplePostScript("s", 1, "Secret"));
  {
    // Store both passwords the way the program does.
    ConversionSettings s;
    s.openPassword = "OpenSesame42";
    s.permissionsPassword = "OwnerKey77";
    s.encryption = 2;
    s.protection = 2;
    SaveConversionSettings(s, env.settingsFile());
  }
  const auto r = test::RunQuillmark({"-format=pdf", "s.ps"}, work);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString enc = test::PdfEncryption(work + "/s.pdf", "OpenSesame42");
  EXPECT_TRUE(enc.contains("P = -2056")) << enc.toStdString();  // user set 1: no printing

  // Neither password is in any file the program left behind, nor on its outputs.
  QDirIterator it(env.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    if (f.endsWith(".pdf")) continue;  // the PDF holds only hashes of them
    const QByteArray data = test::ReadAll(f);
    EXPECT_FALSE(data.contains("OpenSesame42")) << f.toStdString();
    EXPECT_FALSE(data.contains("OwnerKey77")) << f.toStdString();
  }
  EXPECT_FALSE(r.out.contains("OwnerKey77") || r.err.contains("OwnerKey77"));
}

TEST(Executable, HelpVersionAndNoArguments) {
  test::TempEnv env;
  const auto help = test::RunQuillmark({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("-format="));
  const auto version = test::RunQuillmark({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.startsWith("Quillmark Pro "));
  // Without a display (and not on the invisible platform, which opens the window).
  const test::ScopedEnv display("DISPLAY", QByteArray());
  const test::ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray());
  const test::ScopedEnv platform("QT_QPA_PLATFORM", QByteArray());
  const auto none = test::RunQuillmark({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_TRUE(none.err.contains("-format="));
}

TEST(Executable, PermanentSavesOnlyWhenAsked) {
  test::TempEnv env;
  const QString work = env.path("work");
  test::WriteFile(work + "/a.ps", test::SamplePostScript("a"));
  ASSERT_EQ(test::RunQuillmark({"-format=jpeg", "-jpegquality=40", "a.ps"}, work).exitCode, 0);
  EXPECT_FALSE(IniFile(env.settingsFile()).ValueExists("Allgemein", "JPEGQual"));
  EXPECT_TRUE(QFileInfo::exists(work + "/a1.jpg"));

  ASSERT_EQ(test::RunQuillmark(
                {"-format=jpeg", "-jpegquality=40", "-permanent", "-outdir=OUT", "a.ps"}, work)
                .exitCode,
            0);
  IniFile ini(env.settingsFile());
  EXPECT_EQ(ini.ReadInteger("Allgemein", "JPEGQual", -1), 40);
  EXPECT_EQ(ini.ReadInteger("Allgemein", "OutputFormat", -1), 2);
  // The output folder of the option was for that run only.
  EXPECT_TRUE(QFileInfo::exists(work + "/OUT/a1.jpg"));
  EXPECT_EQ(ini.ReadInteger("Ausgabe", "OutputToInput", -1), 1);
  EXPECT_EQ(ini.ReadInteger("Ausgabe", "HistCount", -1), 0);
}

}  // namespace

namespace {

// A script or a person at a terminal learns of each failure on standard error, and
// a refused option converts nothing.
TEST(Executable, FailuresAndRefusalsAreToldOnStandardError) {
  test::TempEnv env;
  const QString work = env.path("work");
  test::WriteFile(work + "/a.ps", test::SamplePostScript("a", 1, "Alpha"));

  const auto missing = test::RunQuillmark({"-format=pdf", "a.ps", "nothere.ps"}, work);
  EXPECT_EQ(missing.exitCode, 13);
  EXPECT_EQ(missing.err, "quillmark: nothere.ps: Die Datei nothere.ps wurde nicht gefunden.\n");
  EXPECT_TRUE(QFileInfo::exists(work + "/a.pdf")) << "the good file still converts";
  QFile::remove(work + "/a.pdf");

  const auto refused = test::RunQuillmark({"-format=pdf", "-renameps=n", "a.ps"}, work);
  EXPECT_EQ(refused.exitCode, 13);
  EXPECT_TRUE(refused.err.startsWith("quillmark: -renameps=n: kein Wahrheitswert"))
      << refused.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(work + "/a.pdf")) << "a refused command line converts nothing";
  EXPECT_EQ(env.savedExitCode(), 13);
  EXPECT_TRUE(env.savedExitText().join('\n').contains("-renameps=n"));

  const auto fine = test::RunQuillmark({"-format=pdf", "a.ps"}, work);
  EXPECT_EQ(fine.exitCode, 0);
  EXPECT_TRUE(fine.err.isEmpty()) << fine.err.toStdString();
}

// A result nobody can read back is not a success: the settings file is in the way
// (a folder of its name stands in for a file that cannot be written, also as root).
TEST(Executable, AResultThatCannotBeRecordedIsNoSuccess) {
  test::TempEnv env;
  const QString work = env.path("work");
  test::WriteFile(work + "/a.ps", test::SamplePostScript("a", 1, "Alpha"));
  QDir().mkpath(env.settingsFile());
  const auto r = test::RunQuillmark({"-format=pdf", "a.ps"}, work);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("quillmark: Das Ergebnis konnte nicht in " + env.settingsFile() +
                             " geschrieben werden."))
      << r.err.toStdString();
  EXPECT_TRUE(PdfText(work + "/a.pdf").contains("Alpha"));
}

}  // namespace

namespace {

// Under a working folder whose path is longer than the system can report, relative
// names once resolved against "/"; now they are refused with a message.
TEST(Executable, RelativeNamesUnderAnUnreadableWorkingFolderAreRefused) {
  test::TempEnv env;
  const QString part = QString(200, 'd');
  QString script = "cd '" + env.path("deep") + "'";
  for (int i = 0; i < 22; ++i) script += " && cd " + part;  // about 4400 bytes deeper
  // Made step by step, since the whole path is too long for one system call (bash,
  // unlike dash, changes into a relative folder below such a path).
  QDir().mkpath(env.path("deep"));
  QString make = "cd '" + env.path("deep") + "'";
  for (int i = 0; i < 22; ++i) make += " && mkdir " + part + " && cd " + part;
  test::ProcResult made = Exec("bash", {"-c", make + " && printf '%s' \"$1\" > a.ps", "bash",
                                        QString::fromUtf8(test::SamplePostScript("a", 1, "Deep"))});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString() << made.out.toStdString();
  const test::ProcResult r = Exec(
      "bash", {"-c", script + " && exec \"$0\" -format=pdf -outdir=out a.ps", QM_QUILLMARK_EXE},
      {.env = {"XDG_CONFIG_HOME=" + env.path("config")}});
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_TRUE(r.err.contains("quillmark: a.ps: der Arbeitsordner ist zu tief verschachtelt"))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("quillmark: out: der Arbeitsordner"));
  EXPECT_FALSE(QFileInfo::exists("/out/a.pdf"));
  EXPECT_FALSE(QFileInfo::exists("/a.pdf"));
  // rm works below any depth; the test folder's own clean-up might not.
  Exec("rm", {"-rf", env.path("deep")});
}

}  // namespace

namespace {

// With the English language file active, the whole result speaks English and
// names what exists on this system.
TEST(Executable, ResultTextsFollowTheLanguageFile) {
  test::TempEnv env;
  const QString work = env.path("work");
  test::WriteFile(env.settingsFile(), "[Allgemein]\r\nLgFile=english.lng\r\n");
  test::WriteFile(work + "/broken.ps", "%!PS\n/foo bar undefinedthing\n");
  const auto r = test::RunQuillmark({"-format=pdf", "broken.ps", "nothere.ps"}, work);
  EXPECT_EQ(r.exitCode, 13);
  const QStringList text = env.savedExitText();
  ASSERT_EQ(text.size(), 3) << text.join('\n').toStdString();
  EXPECT_EQ(text[0], "An error occurred while converting the documents:");
  EXPECT_EQ(text[1], "The file nothere.ps was not found.");
  EXPECT_TRUE(text[2].startsWith("Access to Ghostscript failed")) << text[2].toStdString();
  for (const QString& line : text) {
    for (const char* windowsWord : {"COM", "Winword", "Windows"})
      EXPECT_FALSE(line.contains(windowsWord)) << line.toStdString();
  }
  EXPECT_TRUE(r.err.contains("quillmark: nothere.ps: The file nothere.ps was not found."));
}

}  // namespace
