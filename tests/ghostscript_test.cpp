/*
 * Checks the Ghostscript side of the program: how installations are parsed, found, scanned and
 * ranked, how output names and date text are formed, which quoted argument lines the settings
 * produce, and what real conversions write. The table tests call the functions directly, while the
 * Convert fixture runs ConvertPS against /usr/bin/gs inside a TempEnv and reads the results back
 * with tools such as pdfinfo, qpdf and file. UseWrapper puts a shell script in front of gs that
 * records what it was handed. The session tests pass one GsSession pointer through repeated
 * ConvertPS calls and compare each result with a call of its own.
 */
#include "system/ghostscript_installations.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

#include "ghostscript/convert_ps.h"
#include "ghostscript/date_format.h"
#include "ghostscript/encryption_check.h"
#include "ghostscript/gs_messages.h"
#include "job/host.h"
#include "job/ps_tags.h"
#include "settings/conversion_settings.h"
#include "support/error.h"
#include "system/gs_process.h"
#include "test_util.h"

using namespace qm;
using qm::test::Exec;
using qm::test::PdfEncryption;
using qm::test::PdfInfo;
using qm::test::ReadAll;
using qm::test::RecordingHost;
using qm::test::ScopedEnv;
using qm::test::TempEnv;
using qm::test::WriteFile;
using qm::test::WriteScript;

namespace {

// Builds an entry whose program is dir + "gs", so dir must end in a slash; kind 2 is the GPL kind,
// as the display texts below show.
std::unique_ptr<GhostscriptInstallation> Gs(const QString& dir, const QString& version, uint8_t kind = 2) {
  return std::make_unique<GhostscriptInstallation>(dir + "gs", kind, version);
}

}  // namespace

// ---------------------------------------------------------------- installations

TEST(GhostscriptEntry, VersionFromVersionText) {
  // Each version text is parsed into Major and Minor: a third component and a trailing line break
  // are ignored, a lone major gives minor 0, and text without a number throws.
  struct Case {
    const char* text;
    int major, minor;
  } cases[] = {
      {"10.00.0\n", 10, 0}, {"9.56.1", 9, 56}, {"9", 9, 0}, {"8.05", 8, 5}, {"7.04", 7, 4}};
  for (const auto& c : cases) {
    GhostscriptInstallation gs("/opt/gs/bin/gs", 2, c.text);
    EXPECT_EQ(gs.Major, c.major) << c.text;
    EXPECT_EQ(gs.Minor, c.minor) << c.text;
  }
  EXPECT_THROW(GhostscriptInstallation("/usr/bin/gs", 2, "GPL"), std::exception);
}

// The folder is the program path up to and including its last slash, kept in its case; the display
// text pads the minor to two digits, so "9.5" shows as 9.05.
TEST(GhostscriptEntry, FolderKeepsCaseAndDisplayText) {
  GhostscriptInstallation gs("/Opt/GS/Bin/gs", 2, "8.54");
  EXPECT_EQ(gs.Dir, "/Opt/GS/Bin/");
  EXPECT_EQ(gs.ExePath(), "/Opt/GS/Bin/gs");
  EXPECT_EQ(gs.DisplayText(), "GPL Ghostscript 8.54   /Opt/GS/Bin/");
  EXPECT_EQ(GhostscriptInstallation("/a/gs", 0, "9.5").DisplayText(), "AFPL Ghostscript 9.05   /a/");
  EXPECT_EQ(GhostscriptInstallation("/a/gs", 1, "9").DisplayText(), "GNU Ghostscript 9.00   /a/");
  // Kinds 0 to 2 have names; kind 3 must throw a runtime_error carrying the program's German text.
  try {
    GhostscriptInstallation::KindName(3);
    FAIL() << "no error for kind 3";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "GS Typ nicht hinterlegt");
  }
}

// MakeVersion(8, 14) builds the value the entry is compared with; IsOlderThan is strict, so an
// equal version is not older.
TEST(GhostscriptEntry, VersionComparison) {
  GhostscriptInstallation gs("/a/gs", 2, "8.14");
  EXPECT_TRUE(gs.IsVersion(GhostscriptInstallations::MakeVersion(8, 14)));
  EXPECT_TRUE(gs.IsOlderThan(GhostscriptInstallations::MakeVersion(8, 15)));
  EXPECT_TRUE(gs.IsOlderThan(GhostscriptInstallations::MakeVersion(9, 0)));
  EXPECT_FALSE(gs.IsOlderThan(GhostscriptInstallations::MakeVersion(8, 14)));
  EXPECT_FALSE(gs.IsOlderThan(GhostscriptInstallations::MakeVersion(7, 99)));
}

TEST(GhostscriptPool, DefaultPrefersListedVersionsThenNewest) {
  struct Case {
    std::vector<const char*> versions;
    const char* expected;  // nullptr: none
  } cases[] = {
      {{"8.54", "7.04"}, "7.04"},
      {{"8.54", "8.15"}, "8.54"},
      {{"7.04", "8.14", "10.0"}, "8.14"},
      {{"8.50", "8.14", "9.56"}, "8.50"},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<GhostscriptInstallation>> entries;
    // Each entry gets its own folder named after its version, so the chosen default is recognised
    // by its Dir.
    for (const char* v : c.versions) entries.push_back(Gs(QString("/gs%1/").arg(v), v));
    GhostscriptInstallations pool(std::move(entries));
    GhostscriptInstallation* d = pool.DefaultInstallation();
    if (!c.expected) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Dir, QString("/gs%1/").arg(c.expected));
  }
}

// Two entries share 8.50: after sorting by version they keep their insertion order, /a/ before
// /c/, and FindVersion returns the first of them.
TEST(GhostscriptPool, SortIsStableByVersion) {
  std::vector<std::unique_ptr<GhostscriptInstallation>> entries;
  entries.push_back(Gs("/b/", "9.56", 2));
  entries.push_back(Gs("/a/", "8.50", 0));
  entries.push_back(Gs("/c/", "8.50", 2));
  entries.push_back(Gs("/d/", "10.0", 2));
  GhostscriptInstallations pool(std::move(entries));
  QStringList dirs;
  for (int i = 0; i < pool.Count(); ++i) dirs << pool.Items(i)->Dir;
  EXPECT_EQ(dirs, QStringList({"/a/", "/c/", "/b/", "/d/"}));
  EXPECT_EQ(pool.FindVersion(GhostscriptInstallations::MakeVersion(8, 50))->Dir, "/a/");
}

// The program gs is a script in real/bin and link points at real, so link/bin/gs reaches the same
// file by another path.
TEST(GhostscriptPool, FindByPathComparesFolderExactlyAndFollowsLinks) {
  TempEnv env;
  const QString real = env.path("real/bin/");
  QDir().mkpath(real);
  WriteScript(real + "gs", "exit 0\n");
  QFile::link(env.path("real"), env.path("link"));

  std::vector<std::unique_ptr<GhostscriptInstallation>> entries;
  entries.push_back(Gs(real, "10.0"));
  GhostscriptInstallations pool(std::move(entries));

  EXPECT_NE(pool.FindByPath(real + "gs"), nullptr);
  EXPECT_NE(pool.FindByPath(real + "anything.exe"), nullptr);    // only the folder counts
  EXPECT_NE(pool.FindByPath(env.path("link/bin/gs")), nullptr);  // same real file
  EXPECT_EQ(pool.FindByPath(real.toUpper() + "gs"), nullptr);    // case-sensitive
  EXPECT_EQ(pool.FindByPath(env.path("other/gs")), nullptr);
  EXPECT_EQ(pool.FindByPath("gs"), nullptr);
}

TEST(GhostscriptPool, ScanFindsInstallationsOncePerRealFileWithCleanEnvironment) {
  TempEnv env;
  // A second "installation" that reports 9.56 as AFPL, but only when GS_OPTIONS is
  // not passed to it.
  const QString fake = env.path("fake/bin");
  QDir().mkpath(fake);
  // The script first reads a line from standard input and logs it, then prints bad when GS_OPTIONS
  // or GS_LIB reach it; otherwise --version and -h answer 9.56.1 and an AFPL headline.
  WriteScript(fake + "/gs",
              "read line && echo stdin-open >> \"$(dirname \"$0\")/probe.log\"\n"
              "[ -n \"$GS_OPTIONS$GS_LIB\" ] && { echo bad; exit 0; }\n"
              "case \"$1\" in --version) echo 9.56.1;; -h) echo 'AFPL Ghostscript 9.56.1 "
              "(2022)'; echo usage;; esac\n");
  QFile::link(fake, env.path("fakelink"));
  std::unique_ptr<GhostscriptInstallations> scanned;
  {
    // The search path lists the fake folder, /usr/bin twice, a link to the fake folder and a
    // relative folder: duplicates and links must collapse to one entry per real file.
    ScopedEnv path("PATH", (fake + ":/usr/bin:" + env.path("fakelink") +
                            ":/usr/bin:relative/bin:" + qgetenv("PATH"))
                               .toUtf8());
    ScopedEnv options("GS_OPTIONS", "-dNOSAFER");
    ScopedEnv lib("GS_LIB", "/nonexistent");
    // The scan runs while the ScopedEnv values are in force; they are restored when the block
    // ends, and the pool outlives them through the unique_ptr.
    scanned = std::make_unique<GhostscriptInstallations>();
  }
  GhostscriptInstallations& pool = *scanned;

  ASSERT_GE(pool.Count(), 2);
  int fakes = 0;
  // Dir.startsWith(env.root()) matches entries from the temporary tree, which covers both the fake
  // folder and its link, so a count of one means the link was merged.
  for (int i = 0; i < pool.Count(); ++i) fakes += pool.Items(i)->Dir.startsWith(env.root());
  EXPECT_EQ(fakes, 1);
  GhostscriptInstallation* old = pool.FindByPath(fake + "/gs");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->Dir, fake + "/");
  EXPECT_EQ(old->Major, 9);
  EXPECT_EQ(old->Minor, 56);
  // Kind 0 comes from the AFPL headline that -h printed, and 9.56 also shows the script got no GS_
  // variables, since it would otherwise have printed bad.
  EXPECT_EQ(old->Kind, 0);
  EXPECT_FALSE(QFile::exists(fake + "/probe.log"));  // stdin gave no line

  GhostscriptInstallation* sys = pool.FindByPath("/usr/bin/gs");
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->Dir, "/usr/bin/");
  EXPECT_EQ(sys->Kind, 2);
  EXPECT_GE(sys->Major, 9);
  // The default must carry the major version of the last, newest entry of the sorted pool.
  EXPECT_EQ(pool.Items(pool.Count() - 1)->Major, pool.DefaultInstallation()->Major);
  // Sorted by version.
  for (int i = 1; i < pool.Count(); ++i)
    EXPECT_LE(GsVersion({pool.Items(i - 1)->Major, pool.Items(i - 1)->Minor}).order(),
              GsVersion({pool.Items(i)->Major, pool.Items(i)->Minor}).order());
}

// What a program said of itself is asked once, until the program changes.
TEST(GhostscriptPool, ProbeAnswersAreKeptUntilTheProgramChanges) {
  TempEnv env;
  const QString fake = env.path("fake/bin");
  QDir().mkpath(fake);
  auto script = [&](const char* version) {
    // The script appends its first argument to asked.log, so every probe adds one line; one scan
    // asks --version and -h, two lines in all.
    WriteScript(fake + "/gs", QString("echo \"$1\" >> \"$(dirname \"$0\")/asked.log\"\n"
                                      "case \"$1\" in --version) echo %1;; -h) echo 'GPL "
                                      "Ghostscript %1 (2022)';; esac\n")
                                  .arg(version)
                                  .toUtf8());
  };
  auto scan = [&] {
    ScopedEnv path("PATH", (fake + ":" + qgetenv("PATH")).toUtf8());
    // The default constructor scans PATH, so each call to scan would probe the fake program again
    // unless its answers are kept.
    GhostscriptInstallations pool;
    GhostscriptInstallation* gs = pool.FindByPath(fake + "/gs");
    // Encodes the found version as Major * 100 + Minor, so 9.21 gives 921, and -1 when the fake
    // program is not in the pool.
    return gs == nullptr ? -1 : gs->Major * 100 + gs->Minor;
  };
  auto asked = [&] { return ReadAll(fake + "/asked.log").count('\n'); };
  script("9.21");
  EXPECT_EQ(scan(), 921);
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(scan(), 921);
  EXPECT_EQ(asked(), 2) << "the second scan asks nothing";
  script("9.53");  // replaced in place: another size and time
  EXPECT_EQ(scan(), 953);
  // The rewritten file is probed anew: both questions are asked again, four lines in all.
  EXPECT_EQ(asked(), 4);
}

// ---------------------------------------------------------------- encryption version

TEST(EncryptionCheck, WarnsOnlyWhenTheSelectedVersionIsTooOld) {
  TempEnv env;
  // required is a version times 100, as 815 for 8.15; shown is the version the headline must name,
  // which is always the required one, not the selected one.
  struct Case {
    const char* version;  // nullptr: none selected
    int required;
    const char* shown;  // version in the headline, nullptr: no warning
  } cases[] = {{"8.14", 815, "8.15"},  {"8.14", 814, nullptr}, {"8.15", 815, nullptr},
               {"10.0", 814, nullptr}, {"7.04", 814, "8.14"},  {nullptr, 815, nullptr}};
  for (const auto& c : cases) {
    ConversionSettings s;
    std::unique_ptr<GhostscriptInstallation> gs;
    // Without a version no installation is set, and the check must then stay silent.
    if (c.version) gs = Gs("/gs/", c.version);
    s.ghostscript = gs.get();
    RecordingHost host;
    CheckEncryptionVersion(host, s, c.required);
    if (!c.shown) {
      EXPECT_TRUE(host.boxes.empty()) << c.version << " " << c.required;
      continue;
    }
    ASSERT_EQ(host.boxes.size(), 1u) << c.version;
    const RecordingHost::Box& box = host.boxes[0];
    // The one box must name the required version and carry the program's German message, with a
    // single OK button in an error dialog.
    EXPECT_TRUE(box.headline.contains(QString("mindestens die Version %1 von").arg(c.shown)))
        << box.headline.toStdString();
    EXPECT_TRUE(box.message.contains("keine Verschlüsselung, oder sind fehlerhaft. Sie können"))
        << box.message.toStdString();
    EXPECT_EQ(box.buttons, mbOK);
    EXPECT_EQ(box.kind, DlgKind::Error);
  }
}

// ---------------------------------------------------------------- output names

TEST(OutputName, SuffixByFormatAndLiteralPercent) {
  // Formats 0 to 4 give .pdf, .bmp, .jpg, .pcx and .tif; the three page-per-file formats get %d
  // before the suffix for Ghostscript's page number, and tiffLongExtension picks .tiff.
  struct Case {
    uint8_t format;
    bool tiffExt;
    const char* base;
    const char* expected;
  } cases[] = {
      {0, false, "/out/report.ps", "/out/report.pdf"},
      {1, false, "/out/report.ps", "/out/report%d.bmp"},
      {2, false, "/out/report.ps", "/out/report%d.jpg"},
      {3, false, "/out/report.ps", "/out/report%d.pcx"},
      {4, false, "/out/report.ps", "/out/report.tif"},
      {4, true, "/out/report.ps", "/out/report.tiff"},
      {0, false, "/out.d/report", "/out.d/report.pdf"},  // a dot in the folder stays
      {0, false, "/o/a.b.doc", "/o/a.b.pdf"},
      {2, false, "/100%/50% off.ps", "/100%%/50%% off%d.jpg"},  // "%" is literal
  };
  for (const auto& c : cases) {
    ConversionSettings s;
    s.outputFormat = c.format;
    s.tiffLongExtension = c.tiffExt;
    EXPECT_EQ(OutputFileName(s, c.base), c.expected) << c.base << " " << int(c.format);
  }
}

TEST(OutputName, AppendsDateTextAndLogsBadPatterns) {
  TempEnv env;
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9, 9));
  ConversionSettings s;
  // In this pattern mm is the month and nn the minute, quoted text is copied, and the date text is
  // appended after a space, before the new suffix.
  s.appendDateFormat = "yyyymmdd'T'hhnnss";
  EXPECT_EQ(OutputFileName(s, "/o/doc.ps", when), "/o/doc 20240305T140709.pdf");
  // The / and = of the date text become underscores and the literal % is doubled for Ghostscript:
  // 100%=x gives 100%%_x.
  s.appendDateFormat = "yy/mm/dd' 100%=x'";
  EXPECT_EQ(OutputFileName(s, "/o/doc.ps", when), "/o/doc 24_03_05 100%%_x.pdf");
  // An unterminated quote refuses the pattern: the name gets no date text, and the log records the
  // error together with the pattern.
  s.appendDateFormat = "yyyy 'open";
  EXPECT_EQ(OutputFileName(s, "/o/doc.ps", when), "/o/doc.pdf");
  EXPECT_TRUE(env.log().contains("Error AppendFormatString: unterminated literal \"yyyy 'open\""))
      << env.log().toStdString();
}

TEST(DateFormat, PatternLanguage) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9, 9));
  // Half past midnight, to check that the 12-hour forms print 12 rather than 0.
  const QDateTime morning(QDate(2024, 12, 25), QTime(0, 30, 0));
  struct Case {
    const char* pattern;
    QDateTime at;
    const char* expected;
  } cases[] = {
      {"d.m.yy", when, "5.3.24"},
      {"dd.mm.yyyy", when, "05.03.2024"},
      {"hh:mm:ss", when, "14:07:09"},  // "m" after "h" is the minute
      {"h:n:s.z", when, "14:7:9.9"},
      {"zzz", when, "009"},
      {"ddd dddd mmm mmmm", when, "Tue Tuesday Mar March"},
      {"h am/pm", when, "2 pm"},
      {"hh AM/PM", morning, "12 AM"},
      {"h a/p", morning, "12 a"},
      {"YYYY-MM-DD", when, "2024-03-05"},
      {"\"d\"d 'yyyy'", when, "d5 yyyy"},
      {"m/d", when, "3/5"},
      {"x#q", when, "x#q"},
  };
  // Letters are read in any case (YYYY-MM-DD), text in single or double quotes is copied, and
  // characters without meaning such as x, # and q pass unchanged; am/pm and a/p switch to 12-hour
  // time and keep their own case.
  for (const auto& c : cases)
    EXPECT_EQ(FormatDateTimePattern(c.pattern, c.at, en), c.expected) << c.pattern;
  EXPECT_THROW(FormatDateTimePattern("ee", when, en), std::runtime_error);
  EXPECT_THROW(FormatDateTimePattern("\"open", when, en), std::runtime_error);
}

TEST(DateFormat, SeparatorsAndPathCharactersBecomeUnderscores) {
  const QLocale de(QLocale::German, QLocale::Germany);
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
  EXPECT_EQ(DateSeparator(de), u'.');
  EXPECT_EQ(TimeSeparator(de), u':');
  // FormatDateTimePattern puts the locale's separators in place of / and :, here the German . and
  // :; OutputDateText then turns both into underscores for the file name.
  EXPECT_EQ(FormatDateTimePattern("dd/mm/yyyy hh:nn", when, de), "05.03.2024 14:07");
  EXPECT_EQ(OutputDateText("dd/mm/yyyy hh:nn", when, de), "05_03_2024 14_07");
  // A "/" never reaches the name, whatever the locale's date separator is.
  EXPECT_EQ(OutputDateText("dd/mm'/x=y\t'", when, en), "05_03_x_y_");
  EXPECT_EQ(OutputDateText("dd/mm'/x=y\t'", when, de), "05_03_x_y_");
}

// ---------------------------------------------------------------- argument lines

namespace {

// Downsampling 0 and compatibility 1, which the plain case shows as the three no-downsampling
// lines and level 1.3.
ConversionSettings PdfDefaults() {
  ConversionSettings s;
  s.imageDownsampling = 0;
  s.pdfCompatibility = 1;
  return s;
}

// The switches that precede the device line in every list: quiet, no pause between pages, and exit
// when done.
const QStringList kTail = {R"("-q")", R"("-dNOPAUSE")", R"("-dBATCH")"};

}  // namespace

TEST(ArgumentLines, TableOfCases) {
  struct Case {
    const char* name;
    std::function<void(ConversionSettings&, ConvertRequest&)> setup;
    QStringList expected;
  };
  // The three lines written whenever downsampling is off, as PdfDefaults sets it.
  const QStringList noDownsampling = {R"("-dDownsampleColorImages=false")",
                                      R"("-dDownsampleGrayImages=false")",
                                      R"("-dDownsampleMonoImages=false")"};
  // Every list ends with the same three lines: a small -c program, -f, and the quoted input.
  const QStringList end = {"-c save pop", "-f", R"("/in/doc.ps")"};
  // Raster formats add the orientation hook as a -c program before that ending, so their pages
  // stand as the PDF shows them.
  const QStringList rasterEnd = QStringList{"-c \"" + RasterOrientationHook() + "\""} + end;
  auto out = [](const char* name) {
    return QStringList{QString(R"("-sOutputFile=%1")").arg(name)};
  };

  // Each case starts from PdfDefaults with the one input /in/doc.ps and output base /out/doc.ps,
  // then changes only what its name says; the expected list is compared line by line, in order.
  const std::vector<Case> cases = {
      {"plain PDF", [](auto&, auto&) {},
       QStringList{R"("-dCompatibilityLevel=1.3")"} + noDownsampling + kTail +
           QStringList{R"("-sDEVICE=pdfwrite")"} + out("/out/doc.pdf") + end},
      {"downsampling 300 dpi, Acrobat 5",
       [](auto& s, auto&) {
         // Setting 3 gives 300 dpi for colour, grey and mono images, and compatibility 2 gives
         // level 1.4.
         s.imageDownsampling = 3;
         s.pdfCompatibility = 2;
       },
       QStringList{R"("-dCompatibilityLevel=1.4")", R"("-dColorImageResolution=300")",
                   R"("-dDownsampleColorImages=true")", R"("-dDownsampleGrayImages=true")",
                   R"("-dGrayImageResolution=300")", R"("-dDownsampleMonoImages=true")",
                   R"("-dMonoImageResolution=300")"} +
           kTail + QStringList{R"("-sDEVICE=pdfwrite")"} + out("/out/doc.pdf") + end},
      {"40-bit, Acrobat 3, both passwords",
       [](auto& s, auto&) {
         s.pdfCompatibility = 0;
         // Encryption 1 with both passwords writes revision 2 and a 40-bit key, the user password
         // before the owner password.
         s.encryption = 1;
         s.openPassword = "user";
         s.permissionsPassword = "owner";
       },
       QStringList{R"("-dCompatibilityLevel=1.3")"} + noDownsampling +
           QStringList{R"("-sUserPassword=user")", R"("-sOwnerPassword=owner")",
                       R"("-dEncryptionR=2")", R"("-dKeyLength=40")", R"("-dPermissions=-4")"} +
           kTail + QStringList{R"("-sDEVICE=pdfwrite")"} + out("/out/doc.pdf") + end},
      {"128-bit, no printing, prompted password",
       [](auto& s, auto& r) {
         // With 128-bit encryption and no owner password set, the prompted password becomes the
         // owner password; revision 3 and a 128-bit key follow.
         s.encryption = 2;
         s.protection = 2;
         s.userSetPermissions1 = permPrint;
         r.promptedPassword = "typed";
       },
       QStringList{R"("-dCompatibilityLevel=1.4")"} + noDownsampling +
           QStringList{R"("-sOwnerPassword=typed")", R"("-dEncryptionR=3")", R"("-dKeyLength=128")",
                       R"("-dPermissions=-2056")"} +
           kTail + QStringList{R"("-sDEVICE=pdfwrite")"} + out("/out/doc.pdf") + end},
      {"40-bit without any password writes no encryption",
       [](auto& s, auto&) {
         // An open password alone is not enough: without an owner password, set or prompted, no
         // encryption switches are written.
         s.encryption = 1;
         s.openPassword = "user";
       },
       QStringList{R"("-dCompatibilityLevel=1.3")"} + noDownsampling + kTail +
           QStringList{R"("-sDEVICE=pdfwrite")"} + out("/out/doc.pdf") + end},
      {"paper in cm",
       [](auto& s, auto&) {
         // 21 by 29.7 cm become 21 / 0.03528 and 29.7 / 0.03528 points, the fifteen-digit values
         // expected below.
         s.pdfCompatibility = 7;  // no compatibility line
         s.paperUnit = 1;
         s.paperWidth = 21;
         s.paperHeight = 29.7;
       },
       noDownsampling +
           QStringList{R"("-dDEVICEWIDTHPOINTS=595.238095238095")",
                       R"("-dDEVICEHEIGHTPOINTS=841.836734693877")"} +
           kTail + QStringList{R"("-sDEVICE=pdfwrite")"} + out("/out/doc.pdf") + end},
      {"JPEG grey, quality 75",
       [](auto& s, auto&) {
         // Raster output drops the PDF switches: -r carries both resolutions, the paper name is
         // lowered to a4, and quality 75 comes with the grey JPEG device.
         s.outputFormat = 2;
         s.jpegColor = false;
         s.bitmapColors = 0;
         s.rasterDpiX = 100;
         s.rasterDpiY = 50;
         s.paperName = "A4";
       },
       QStringList{R"("-r100x50")", R"("-sPAPERSIZE=a4")"} + kTail +
           QStringList{R"("-dJPEGQ=75")", R"("-sDEVICE=jpeggray")"} + out("/out/doc%d.jpg") + rasterEnd},
      {"PCX 24-bit, paper in inches",
       [](auto& s, auto&) {
         // Inches are multiplied by 72, so 8.5 by 11 give 612 by 792 points; colour setting 4
         // picks the 24-bit PCX device at 72 by 72 dpi.
         s.outputFormat = 3;
         s.bitmapColors = 4;
         s.paperUnit = 0;
         s.paperWidth = 8.5;
         s.paperHeight = 11;
       },
       QStringList{R"("-r72x72")", R"("-dDEVICEWIDTHPOINTS=612")",
                   R"("-dDEVICEHEIGHTPOINTS=792")"} +
           kTail + QStringList{R"("-sDEVICE=pcx24b")"} + out("/out/doc%d.pcx") + rasterEnd},
      {"BMP 24-bit",
       [](auto& s, auto&) {
         // Colour setting 4 picks the 24-bit BMP device and, like every page-per-file format, a %d
         // in the name.
         s.outputFormat = 1;
         s.bitmapColors = 4;
       },
       QStringList{R"("-r72x72")"} + kTail + QStringList{R"("-sDEVICE=bmp16m")"} +
           out("/out/doc%d.bmp") + rasterEnd},
      {"TIFF 24-bit, archE in any case",
       [](auto& s, auto&) {
         // TIFF takes a single -r value, and the paper name is matched without regard to case and
         // written as archE.
         s.outputFormat = 4;
         s.tiffCompression = 1;
         s.paperName = "ARCHE";
       },
       QStringList{R"("-r300")", R"("-sPAPERSIZE=archE")"} + kTail +
           QStringList{R"("-sDEVICE=tiff24nc")"} + out("/out/doc.tif") + rasterEnd},
      {"combined inputs, tags on a PostScript input",
       [](auto& s, auto& r) {
         // Setting 9 writes no downsampling lines. With setTags the first input runs alone, then
         // KeepDocInfoOut, the other inputs on one line, LetDocInfoIn, and a pdfmark with title T
         // and the creator text after its first 11 characters.
         s.imageDownsampling = 9;  // no downsampling lines
         r.psInputs = QStringList{"/in/a b.ps", "/in/c.ps", "/in/d.ps"};
         r.setTags = true;
       },
       QStringList{R"("-dCompatibilityLevel=1.3")"} + kTail +
           QStringList{R"("-sDEVICE=pdfwrite")"} + out("/out/doc.pdf") +
           QStringList{"-c save pop", "-f", R"("/in/a b.ps")", "-c \"" + KeepDocInfoOut() + "\"",
                       "-f", R"("/in/c.ps" "/in/d.ps")", "-c \"" + LetDocInfoIn() + "\"",
                       "-c \"" + DocInfoPdfmark("T", CreatorText().mid(11), "") + "\""}},
  };
  for (const auto& c : cases) {
    ConversionSettings s = PdfDefaults();
    ConvertRequest r;
    r.psInputs = QStringList{"/in/doc.ps"};
    r.outputBase = "/out/doc.ps";
    c.setup(s, r);
    // The title T passed here is the one the tags case expects in its pdfmark.
    const QStringList lines = BuildArgumentLines(s, r, OutputFileName(s, r.outputBase), "T");
    EXPECT_EQ(lines, c.expected) << c.name << "\n got: " << lines.join("\n").toStdString();
  }
}

TEST(ArgumentLines, PermissionValues) {
  // Each row sets encryption, protection type and userSetPermissions1, and names the signed value
  // PermissionValue must compute from them.
  struct Case {
    uint8_t bit, type, value;
    int32_t expected;
  } cases[] = {{1, 0, 0, -4},
               {1, 1, 0, -64},
               {2, 1, 0, -3904},
               {2, 0, 0, -4},
               {2, 2, permPrint, -2056},
               {2, 2, permChange, -1292},
               {2, 2, permCopy, -532},
               {2, 2, permAnnotate, -36},
               {1, 2, permCopy | permPrint, -24}};
  for (const auto& c : cases) {
    ConversionSettings s;
    s.encryption = c.bit;
    s.protection = c.type;
    s.userSetPermissions1 = c.value;
    EXPECT_EQ(PermissionValue(s), c.expected) << int(c.bit) << "/" << int(c.type);
  }
}

TEST(ArgumentLines, UnsafeValuesAreRefused) {
  TempEnv env;
  // Each entry changes one value of an otherwise usable request and must make BuildArgumentLines
  // throw a UserError instead of writing a line.
  const std::vector<
      std::pair<const char*, std::function<void(ConversionSettings&, ConvertRequest&, QString&)>>>
      bad = {
          {"quote in password", [](auto& s, auto&, auto&) { s.permissionsPassword = "ab\"cd"; }},
          {"line break in password", [](auto& s, auto&, auto&) { s.permissionsPassword = "ab\n-dNOSAFER"; }},
          {"tab in user password", [](auto& s, auto&, auto&) { s.openPassword = "a\tb"; }},
          {"trailing backslash", [](auto& s, auto&, auto&) { s.permissionsPassword = "abc\\"; }},
          {"lone surrogate", [](auto& s, auto&, auto&) { s.permissionsPassword = QString(QChar(0xD800)) + "x"; }},
          {"over-long password", [](auto& s, auto&, auto&) { s.permissionsPassword = QString(3000, 'a'); }},
          {"unknown paper", [](auto& s, auto&, auto&) { s.paperName = "folio"; }},
          {"paper with a switch", [](auto& s, auto&, auto&) { s.paperName = "a4\" -dFOO"; }},
          {"relative output", [](auto&, auto&, auto& out) { out = "|cat > x.pdf"; }},
          {"output with a line break", [](auto&, auto&, auto& out) { out = "/o/a\nb.pdf"; }},
          {"input with a quote",
           [](auto&, auto& r, auto&) { r.psInputs = QStringList{"/in/a\".ps"}; }},
          {"no input", [](auto&, auto& r, auto&) { r.psInputs.clear(); }},
          {"infinite width", [](auto& s, auto&, auto&) { s.paperWidth = qInf(); }},
      };
  for (const auto& [name, setup] : bad) {
    ConversionSettings s;
    // The base uses 128-bit encryption with an owner password from the prompt, so the setup's
    // change is what gets refused.
    s.encryption = 2;
    ConvertRequest r;
    r.psInputs = QStringList{"/in/doc.ps"};
    r.promptedPassword = "pw";
    QString outName = "/out/doc.pdf";
    setup(s, r, outName);
    try {
      BuildArgumentLines(s, r, outName);
      ADD_FAILURE() << name << ": accepted";
    } catch (const UserError& e) {
      EXPECT_FALSE(e.text().contains("NOSAFER")) << name;  // the value is not echoed
      EXPECT_FALSE(e.text().isEmpty()) << name;
    }
  }
}

TEST(ArgumentLines, OrdinaryCharactersPassAndInputsBecomeAbsolute) {
  ConversionSettings s;
  s.encryption = 2;
  // Blanks, =, # and a backslash that is not at the end are kept as they are inside the quoted
  // line.
  s.permissionsPassword = "a b=c#d\\e";
  ConvertRequest r;
  // Inputs that look like a switch or a response file are made absolute, so Ghostscript reads them
  // as file names under the current folder.
  r.psInputs = QStringList{"-dNOSAFER", "@x.inf", "/in/ünï %x.ps"};
  // An output name already holding %% is passed on unchanged.
  const QStringList lines = BuildArgumentLines(s, r, "/out/x %%=#ü.pdf");
  EXPECT_TRUE(lines.contains(R"("-sOwnerPassword=a b=c#d\e")"));
  EXPECT_TRUE(lines.contains(R"("-sOutputFile=/out/x %%=#ü.pdf")"));
  // Relative inputs are joined to the current folder as it is at the time of the call.
  const QString cwd = QDir::currentPath();
  // A combined PDF reads its first input on a line of its own.
  EXPECT_TRUE(lines.contains(QString(R"("%1/-dNOSAFER")").arg(cwd)));
  EXPECT_TRUE(lines.contains(QString(R"("%1/@x.inf" "/in/ünï %x.ps")").arg(cwd)));
}

// ---------------------------------------------------------------- real Ghostscript

namespace {

// Runs conversions with the real /usr/bin/gs, taken as version 10.00.0, in a TempEnv whose
// in/doc.ps holds a two-page PostScript sample; downsampling is off unless a test turns it on.
class Convert : public ::testing::Test {
 protected:
  void SetUp() override {
    gs_ = std::make_unique<GhostscriptInstallation>("/usr/bin/gs", 2, "10.00.0");
    s_.ghostscript = gs_.get();
    s_.imageDownsampling = 0;
    WriteFile(env_.path("in/doc.ps"), qm::test::SamplePostScript("Sample", 2));
  }

  // A request for the sample input with the given output base; setTags asks for the title and the
  // other tags.
  ConvertRequest Request(const QString& outputBase, bool setTags = false) const {
    ConvertRequest r;
    r.psInputs = QStringList{env_.path("in/doc.ps")};
    r.outputBase = outputBase;
    r.setTags = setTags;
    return r;
  }

  // Argument files left in the data folder, hidden ones included; the tests expect none, because
  // the arguments travel through a pipe.
  QStringList ArgFiles() const {
    return QDir(env_.dataFolder()).entryList({"paramgs*"}, QDir::Files | QDir::Hidden);
  }

  // Installs a wrapper around the real gs that records the argument file's mode and
  // text and the GS_ variables it sees; `extra` runs before gs.
  void UseWrapper(const QByteArray& extra = {}) {
    const QString dir = env_.path("wrap/");
    QDir().mkpath(dir);
    // The arguments come through a pipe, which reading uses up: the wrapper keeps a
    // copy and hands that on.
    WriteScript(dir + "gs",
                "d=$(dirname \"$0\")\n"
                "for a; do case \"$a\" in @*) f=${a#@};; esac; done\n"
                "stat -L -c %F \"$f\" > \"$d/kind\"; cat \"$f\" > \"$d/args\"\n"
                "env | grep '^GS_' > \"$d/env\"\n" +
                    extra + "exec /usr/bin/gs -dSAFER \"@$d/args\"\n");
    // The wrapper then becomes the selected installation, so the test's later ConvertPS calls run
    // it.
    wrapper_ = std::make_unique<GhostscriptInstallation>(dir + "gs", 2, "10.0");
    s_.ghostscript = wrapper_.get();
  }

  TempEnv env_;
  RecordingHost host_;
  ConversionSettings s_;
  // gs_ and wrapper_ own the installations that s_.ghostscript points at, so they must outlive
  // every call that uses s_.
  std::unique_ptr<GhostscriptInstallation> gs_, wrapper_;
};

// Runs call, which must throw a UserError whose text opens with the program's Ghostscript failure
// prefix, and returns that text; a call that does not throw adds a failure and returns an empty
// string.
QString ExpectReport(const std::function<void()>& call) {
  try {
    call();
  } catch (const UserError& e) {
    EXPECT_TRUE(e.text().startsWith("Der Zugriff auf Ghostscript schlug fehl ("))
        << e.text().toStdString();
    return e.text();
  }
  ADD_FAILURE() << "no report raised";
  return {};
}

}  // namespace

TEST_F(Convert, CompatibilityLevelsReachThePdfHeader) {
  // Rows are the encryption setting, columns the compatibility setting: without encryption 0 to 2
  // give 1.2 to 1.4, 40-bit raises 1.2 to 1.3, and 128-bit always gives 1.4.
  const char* expected[3][3] = {
      {"1.2", "1.3", "1.4"}, {"1.3", "1.3", "1.4"}, {"1.4", "1.4", "1.4"}};
  for (uint8_t bit = 0; bit <= 2; ++bit) {
    for (uint8_t acro = 0; acro <= 2; ++acro) {
      s_.encryption = bit;
      s_.pdfCompatibility = acro;
      // An owner password is set so the encrypted rows really encrypt, since a lone open password
      // writes no encryption.
      s_.permissionsPassword = "owner";
      const QString base = env_.path(QString("out/v%1%2.ps").arg(bit).arg(acro));
      QDir().mkpath(env_.path("out"));
      ConvertPS(s_, Request(base), host_);
      EXPECT_EQ(PdfInfo(env_.path(QString("out/v%1%2.pdf").arg(bit).arg(acro)), "PDF version"),
                expected[bit][acro])
          << int(bit) << "/" << int(acro);
    }
  }
  EXPECT_TRUE(ArgFiles().isEmpty());
}

TEST_F(Convert, DownsamplingOnAndOff) {
  WriteFile(env_.path("in/img.ps"),
            "%!PS-Adobe-3.0\n%%EndComments\n/str 600 string def\n"
            "0 1 599 { str exch dup 256 mod put } for\n72 72 translate 144 144 scale\n"
            "600 600 8 [600 0 0 -600 0 600] { str } image\nshowpage\n");
  QDir().mkpath(env_.path("out"));
  // Setting 0 keeps every image as it is and setting 1 reduces it; each run writes its own PDF,
  // named after the setting.
  for (uint8_t q : {uint8_t(0), uint8_t(1)}) {
    s_.imageDownsampling = q;
    ConvertRequest r = Request(env_.path(QString("out/img%1.ps").arg(q)));
    r.psInputs = QStringList{env_.path("in/img.ps")};
    ConvertPS(s_, r, host_);
    const QString list =
        Exec("pdfimages", {"-list", env_.path(QString("out/img%1.pdf").arg(q))}).out;
    // 600 pixels over 2 inches: kept at 300 dpi, or brought down to 96 dpi (192 pixels).
    EXPECT_TRUE(list.contains(q == 0 ? QRegularExpression("image\\s+600\\s+600")
                                     : QRegularExpression("image\\s+192\\s+192")))
        << list.toStdString();
  }
}

TEST_F(Convert, EncryptionWithEachPermissionSet) {
  QDir().mkpath(env_.path("out"));
  s_.permissionsPassword = "Geheim123";
  s_.openPassword = "Offen456";
  // Three permission sets, one per field; each protection type 0 to 4 is tried with both 40-bit
  // and 128-bit encryption.
  s_.userSetPermissions1 = permPrint;
  s_.userSetPermissions2 = permChange | permAnnotate;
  s_.userSetPermissions3 = permCopy;
  for (uint8_t bit : {uint8_t(1), uint8_t(2)}) {
    for (uint8_t type = 0; type <= 4; ++type) {
      s_.encryption = bit;
      s_.protection = type;
      const QString pdf = env_.path(QString("out/e%1%2.pdf").arg(bit).arg(type));
      ConvertPS(s_, Request(pdf), host_);
      // Read with the owner password, R must be 2 for 40-bit and 3 for 128-bit, and P must equal
      // what PermissionValue computes for the same settings.
      const QString shown = PdfEncryption(pdf, "Geheim123");
      EXPECT_TRUE(shown.contains(QString("R = %1\n").arg(bit == 1 ? 2 : 3))) << shown.toStdString();
      EXPECT_TRUE(shown.contains(QString("P = %1\n").arg(PermissionValue(s_))))
          << int(bit) << "/" << int(type) << "\n"
          << shown.toStdString();
      EXPECT_TRUE(shown.contains("Supplied password is owner password"));
      // Without a password the file does not open.
      EXPECT_NE(Exec("qpdf", {"--check", pdf}).exitCode, 0);
      EXPECT_EQ(Exec("qpdf", {"--check", "--password=Offen456", pdf}).exitCode, 0);
    }
  }
  const QString log = env_.log();
  EXPECT_TRUE(log.contains("Ghost OK"));
  EXPECT_FALSE(log.contains("Geheim123"));
  EXPECT_FALSE(log.contains("Offen456"));
}

TEST_F(Convert, PasswordsWithSeparatorsAndBlanksProtectExactly) {
  QDir().mkpath(env_.path("out"));
  s_.encryption = 2;
  // Each password holds a separator or blank that a parser could split at; the check with ab shows
  // that a first part alone does not open the file.
  for (const QString& pw : {QString("ab=cd"), QString("a b"), QString("x#y\\z")}) {
    s_.permissionsPassword = pw;
    s_.openPassword = "open";
    const QString pdf = env_.path("out/pw.pdf");
    ConvertPS(s_, Request(pdf), host_);
    EXPECT_NE(Exec("qpdf", {"--check", pdf}).exitCode, 0) << pw.toStdString();
    EXPECT_NE(Exec("qpdf", {"--check", "--password=ab", pdf}).exitCode, 0) << pw.toStdString();
    EXPECT_TRUE(PdfEncryption(pdf, pw).contains("Supplied password is owner password"))
        << pw.toStdString();
  }
  // A line break in the password is refused before Ghostscript runs.
  s_.permissionsPassword = "ab\n-dNOSAFER";
  // Any earlier file is removed first, so the check below proves the refused call wrote nothing.
  QFile::remove(env_.path("out/bad.pdf"));
  ExpectReport([&] { ConvertPS(s_, Request(env_.path("out/bad.pdf")), host_); });
  EXPECT_FALSE(QFile::exists(env_.path("out/bad.pdf")));
  EXPECT_TRUE(ArgFiles().isEmpty());
}

TEST_F(Convert, RasterDevicesWriteOneFilePerPage) {
  // Each case sets format, colour setting and JPEG colour, and names the suffix and the leading
  // bytes each page file must start with.
  struct Case {
    uint8_t format, color, tiff;
    bool rgb;
    const char* suffix;
    QByteArray magic;
    bool paged;
  } cases[] = {
      {1, 0, 0, true, ".bmp", "BM", true},           {1, 1, 0, true, ".bmp", "BM", true},
      {1, 2, 0, true, ".bmp", "BM", true},           {1, 3, 0, true, ".bmp", "BM", true},
      {1, 4, 0, true, ".bmp", "BM", true},           {3, 0, 0, true, ".pcx", "\x0a", true},
      {3, 1, 0, true, ".pcx", "\x0a", true},         {3, 2, 0, true, ".pcx", "\x0a", true},
      {3, 3, 0, true, ".pcx", "\x0a", true},         {3, 4, 0, true, ".pcx", "\x0a", true},
      {2, 3, 0, true, ".jpg", "\xff\xd8\xff", true}, {2, 3, 0, false, ".jpg", "\xff\xd8\xff", true},
  };
  // 20 dpi keeps the page files small.
  s_.rasterDpiX = s_.rasterDpiY = 20;
  s_.tiffDpi = 20;
  int n = 0;
  for (const auto& c : cases) {
    s_.outputFormat = c.format;
    s_.bitmapColors = c.color;
    s_.jpegColor = c.rgb;
    // Every case gets its own folder r0, r1 and so on, so the count of two files counts only this
    // run's pages.
    const QString dir = env_.path(QString("r%1/").arg(n++));
    QDir().mkpath(dir);
    ConvertPS(s_, Request(dir + "doc.ps"), host_);
    for (int page = 1; page <= 2; ++page) {
      const QByteArray data = ReadAll(dir + QString("doc%1%2").arg(page).arg(c.suffix));
      EXPECT_TRUE(data.startsWith(c.magic)) << dir.toStdString() << " page " << page;
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2) << dir.toStdString();
  }
  // TIFF: every compression into one file, with either extension.
  s_.outputFormat = 4;
  for (uint8_t t = 0; t <= 7; ++t) {
    s_.tiffCompression = t;
    // Odd compressions use the long extension, so both suffixes are tried; TIFF puts both pages
    // into one file.
    s_.tiffLongExtension = t % 2;
    const QString dir = env_.path(QString("t%1/").arg(t));
    QDir().mkpath(dir);
    ConvertPS(s_, Request(dir + "doc.ps"), host_);
    const QString file = dir + (t % 2 ? "doc.tiff" : "doc.tif");
    // file -b names the format without repeating the file name.
    const QString type = Exec("file", {"-b", file}).out;
    EXPECT_TRUE(type.startsWith("TIFF image data")) << file.toStdString() << type.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
  }
  // The grey JPEG really is grey.
  EXPECT_TRUE(Exec("file", {"-b", env_.path("r11/doc1.jpg")}).out.contains("components 1"));
}

// Pages drawn turned on a portrait sheet, with DSC comments that say "Landscape", as
// printer drivers and the picture printer write them: the PDF shows them landscape,
// and so must every raster page.
TEST_F(Convert, RasterPagesStandAsThePdfShowsThem) {
  // Each page has a red mark in the top-left corner of the page as it is meant.
  const QByteArray portrait = "save 1 0 0 setrgbcolor 0 792 50 50 rectfill restore showpage\n";
  // On the portrait sheet this mark lands at the lower left corner, 0 to 50 points on both axes,
  // because (x, y) maps to (595 - y, x).
  const QByteArray landscape =
      "save 595 0 translate 90 rotate 1 0 0 setrgbcolor 0 545 50 50 rectfill restore showpage\n";
  // Page 2 says landscape; page 3 is the document's portrait again; page 4 embeds a
  // document whose comments are not the page's. The second file says landscape on
  // its page, the third only in its header.
  WriteFile(env_.path("in/mixed.ps"),
            "%!PS-Adobe-3.0\n%%Orientation: Portrait\n%%Pages: 4\n%%EndComments\n"
            "%%Page: 1 1\n" + portrait + "%%Page: 2 2\n%%PageOrientation: Landscape\n" + landscape +
                "%%Page: 3 3\n" + portrait +
                "%%Page: 4 4\n%%BeginDocument: inner.eps\n%!PS-Adobe-3.0 EPSF-3.0\n"
                "%%Orientation: Landscape\n%%EndComments\n%%EOF\n%%EndDocument\n" +
                portrait + "%%Trailer\n%%EOF\n");
  WriteFile(env_.path("in/wide.ps"),
            "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
            "%%PageOrientation: Landscape\n" + landscape + "%%EOF\n");
  WriteFile(env_.path("in/header.ps"),
            "%!PS-Adobe-3.0\n%%Orientation: Landscape\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n" +
                landscape + "%%EOF\n");
  // wide tells, per output page, whether it must be wider than high; mixed.ps gives four pages and
  // wide.ps a fifth.
  const struct {
    const char* name;
    QStringList inputs;
    std::vector<bool> wide;
  } runs[] = {{"mixed", {"mixed.ps", "wide.ps"}, {false, true, false, false, true}},
              {"header", {"header.ps"}, {true}}};
  QDir().mkpath(env_.path("out"));
  for (const auto& run : runs) {
    ConvertRequest r = Request(env_.path(QString("out/%1.ps").arg(run.name)));
    r.psInputs.clear();
    for (const QString& in : run.inputs) r.psInputs << env_.path("in/" + in);
    // The same request is converted twice, to PDF and then to BMP, and the format is set each time
    // because the second run of the loop starts from BMP.
    s_.outputFormat = 0;
    ConvertPS(s_, r, host_);
    s_.outputFormat = 1;  // BMP, 24 bits
    s_.bitmapColors = 4;
    s_.rasterDpiX = s_.rasterDpiY = 20;
    // The BMP run writes <name>1.bmp and onward, one file per page, numbered from 1.
    ConvertPS(s_, r, host_);

    const int pages = int(run.wide.size());
    for (int page = 1; page <= pages; ++page) {
      SCOPED_TRACE(QString("%1 page %2").arg(run.name).arg(page).toStdString());
      const QString info =
          Exec("pdfinfo", {"-f", QString::number(page), "-l", QString::number(page),
                           env_.path(QString("out/%1.pdf").arg(run.name))})
              .out;
      // pdfinfo with -f and -l prints this one page's size and rotation; both must be found before
      // the comparison.
      const auto size = QRegularExpression(R"(size:\s+([\d.]+) x ([\d.]+))").match(info);
      const auto rot = QRegularExpression(R"(rot:\s+(\d+))").match(info);
      ASSERT_TRUE(size.hasMatch() && rot.hasMatch()) << info.toStdString();
      double w = size.captured(1).toDouble(), h = size.captured(2).toDouble();
      // A page rotated by 90 or 270 degrees is shown with width and height exchanged.
      if (rot.captured(1).toInt() % 180 == 90) std::swap(w, h);
      EXPECT_EQ(w > h, run.wide[page - 1]) << "the PDF page";

      const QByteArray bmp = ReadAll(env_.path(QString("out/%1%2.bmp").arg(run.name).arg(page)));
      ASSERT_GT(bmp.size(), 54);
      // Reads a little-endian 32-bit value; BMP stores the width at byte 18, the height at 22 and
      // the offset of the pixel data at 10.
      auto u32 = [&](int at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
      };
      const int bw = int(u32(18)), bh = int(u32(22)), data = int(u32(10));
      // At 20 dpi a 595 by 842 point page is about 165 by 234 pixels, its points times 20 / 72.
      EXPECT_NEAR(bw, w * 20 / 72, 1.5);
      EXPECT_NEAR(bh, h * 20 / 72, 1.5);
      // Rows are stored bottom first, each padded to four bytes, blue first.
      const int row = (bw * 3 + 3) & ~3;
      // Maps a top-down (x, y) to its byte offset and returns red, green and blue; for bw 165 a
      // row is 165 * 3 = 495 bytes, padded to 496.
      auto pixel = [&](int x, int y) {
        const int at = data + (bh - 1 - y) * row + x * 3;
        return at + 2 < bmp.size() ? QString("%1,%2,%3")
                                         .arg(uint8_t(bmp[at + 2]))
                                         .arg(uint8_t(bmp[at + 1]))
                                         .arg(uint8_t(bmp[at]))
                                   : QString();
      };
      // The mark spans 50 points, about 14 pixels at 20 dpi, so (4, 4) lies inside it only when
      // the page stands as meant.
      EXPECT_EQ(pixel(4, 4), "255,0,0") << "the mark at the top left";
      EXPECT_EQ(pixel(bw - 5, bh - 5), "255,255,255");
    }
    EXPECT_FALSE(QFileInfo::exists(env_.path(QString("out/%1%2.bmp").arg(run.name).arg(pages + 1))));
  }
}

TEST_F(Convert, PaperByNameAndBySize) {
  // Named papers give their fixed size; an empty name uses width and height in unit 0 (inches), 1
  // (cm) or 2 (points), as 300 by 400 shows.
  struct Case {
    const char* name;
    uint8_t measure;
    double w, h;
    const char* size;
  } cases[] = {{"A4", 1, 0, 0, "595 x 842"},
               {"archE", 1, 0, 0, "2592 x 3456"},
               {"", 1, 21, 29.7, "595.24 x 841.84"},
               {"", 0, 8.5, 11, "612 x 792"},
               {"", 2, 300, 400, "300 x 400"}};
  QDir().mkpath(env_.path("out"));
  for (const auto& c : cases) {
    s_.paperName = c.name;
    s_.paperUnit = c.measure;
    s_.paperWidth = c.w;
    s_.paperHeight = c.h;
    // Every case writes out/paper.pdf anew, and only the start of the page size text is compared.
    ConvertPS(s_, Request(env_.path("out/paper.pdf")), host_);
    EXPECT_TRUE(PdfInfo(env_.path("out/paper.pdf"), "Page size").startsWith(c.size))
        << c.name << " " << c.w << " "
        << PdfInfo(env_.path("out/paper.pdf"), "Page size").toStdString();
  }
}

TEST_F(Convert, OutputFolderWithAwkwardCharacters) {
  // The folder holds a blank, %, =, #, a non-ASCII letter and a backslash, all of which must reach
  // Ghostscript intact.
  const QString dir = env_.path("out dir/100% a=b #c ü\\x/");
  QDir().mkpath(dir);
  s_.outputFormat = 2;
  s_.rasterDpiX = s_.rasterDpiY = 20;
  ConvertPS(s_, Request(dir + "my 50% doc.ps"), host_);
  // The page number replaces only the %d the name gets, while the name's own % stays literal.
  EXPECT_TRUE(QFile::exists(dir + "my 50% doc1.jpg"));
  EXPECT_TRUE(QFile::exists(dir + "my 50% doc2.jpg"));
  s_.outputFormat = 0;
  ConvertPS(s_, Request(dir + "my 50% doc.ps"), host_);
  EXPECT_EQ(PdfInfo(dir + "my 50% doc.pdf", "Pages"), "2");
}

// A descriptor this process opened without close-on-exec (as the office's libraries
// do) does not reach Ghostscript; the argument pipe does.
TEST_F(Convert, GhostscriptInheritsNoOtherDescriptors) {
  // $$ is the wrapper's shell, which later execs gs, so this lists the descriptors the wrapper
  // inherited.
  UseWrapper("ls /proc/$$/fd > \"$d/fds\"\n");
  const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 3);
  // The leaked descriptor stays open across the whole conversion and is closed only afterwards.
  ConvertPS(s_, Request(env_.path("out.pdf")), host_);
  ::close(leaked);
  const QList<QByteArray> fds = ReadAll(env_.path("wrap/fds")).split('\n');
  EXPECT_FALSE(fds.contains(QByteArray::number(leaked))) << ReadAll(env_.path("wrap/fds")).data();
  const QByteArray args = ReadAll(env_.path("wrap/args"));
  EXPECT_TRUE(args.contains("-sOutputFile")) << "the wrapper read the arguments";
  EXPECT_TRUE(QFile::exists(env_.path("out.pdf")));
}

TEST_F(Convert, ArgumentsComeThroughAPipeAndGsSeesNoOptions) {
  UseWrapper();
  s_.encryption = 2;
  s_.permissionsPassword = "Geheim123";
  {
    // GS_OPTIONS and GS_DEVICE are set only around the call; the wrapper's empty env file shows
    // that none of them reached it.
    ScopedEnv options("GS_OPTIONS", "-dNOSAFER");
    ScopedEnv device("GS_DEVICE", "bmp16m");
    ConvertPS(s_, Request(env_.path("out.pdf")), host_);
  }
  const QString wrap = env_.path("wrap/");
  // stat -L saw the target of the @ argument as a named pipe, not a regular file.
  EXPECT_EQ(ReadAll(wrap + "kind").trimmed(), "fifo");
  EXPECT_EQ(ReadAll(wrap + "env"), "");
  QByteArray args = ReadAll(wrap + "args");
  // Each argument is a quoted line ended by CR LF, and no other line break remains once those
  // pairs are removed.
  EXPECT_TRUE(args.contains("\"-sOwnerPassword=Geheim123\"\r\n"));
  EXPECT_TRUE(args.endsWith("\"\r\n"));
  EXPECT_FALSE(args.replace("\r\n", "").contains('\n'));
  EXPECT_TRUE(ArgFiles().isEmpty());
  EXPECT_TRUE(QFile::exists(env_.path("out.pdf")));

  const QString log = env_.log();
  EXPECT_FALSE(log.contains("Geheim123"));
  // These log lines must appear in this order, each searched from the end of the one before.
  QStringList order = {"Start PS to PDF",
                       "Param: /dev/fd/",
                       "Create Outfile to: " + env_.path("out.pdf"),
                       "Create PDF from " + env_.path("in/doc.ps"),
                       wrap + "gs",
                       "paramfile: /dev/fd/",
                       "Ghost OK"};
  qsizetype at = 0;
  for (const QString& line : order) {
    const qsizetype found = log.indexOf(line, at);
    EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\n"
                        << log.toStdString();
    // Searching from just past the previous match makes the check fail when a line is missing or
    // comes too early.
    if (found >= 0) at = found + line.size();
  }
}

TEST_F(Convert, FailingGhostscriptLeavesNoOutput) {
  // A stale page file of an earlier run stays; the pages this call wrote go.
  WriteFile(env_.path("in/bad.ps"),
            "%!PS\n/Helvetica findfont 20 scalefont setfont 72 72 moveto (one) show showpage\n"
            "72 72 moveto (two) show showpage\nthis_is_no_operator\n");
  QDir().mkpath(env_.path("out"));
  WriteFile(env_.path("out/bad7.jpg"), "old");
  s_.outputFormat = 2;
  s_.rasterDpiX = s_.rasterDpiY = 20;
  ConvertRequest r = Request(env_.path("out/bad.ps"));
  r.psInputs = QStringList{env_.path("in/bad.ps")};
  const QString report = ExpectReport([&] { ConvertPS(s_, r, host_); });
  EXPECT_TRUE(report.contains("Ghostscript endete mit Code 1: Error: /undefined"))
      << report.toStdString();
  EXPECT_FALSE(report.contains("this_is_no_operator")) << "the input's own text stays out";
  // bad1.jpg and bad2.jpg, written before the error, are gone, and only the older file remains.
  EXPECT_EQ(QDir(env_.path("out")).entryList(QDir::Files), QStringList{"bad7.jpg"});

  s_.outputFormat = 0;
  // A PDF left from before is removed as well when the run fails.
  WriteFile(env_.path("out/bad.pdf"), "old pdf");
  ExpectReport([&] { ConvertPS(s_, r, host_); });
  EXPECT_FALSE(QFile::exists(env_.path("out/bad.pdf")));
  EXPECT_TRUE(ArgFiles().isEmpty());
  EXPECT_FALSE(env_.log().contains("Ghost OK"));
}

TEST_F(Convert, OtherFailuresAreReported) {
  // No installation selected.
  s_.ghostscript = nullptr;
  ExpectReport([&] { ConvertPS(s_, Request(env_.path("a.pdf")), host_); });

  // A program that cannot be started.
  GhostscriptInstallation missing(env_.path("nowhere/gs"), 2, "10.0");
  s_.ghostscript = &missing;
  ExpectReport([&] { ConvertPS(s_, Request(env_.path("a.pdf")), host_); });

  // Success without output, and a crash; meanwhile the host keeps processing events.
  UseWrapper("sleep 0.2; exit 0\n");
  ExpectReport([&] { ConvertPS(s_, Request(env_.path("a.pdf")), host_); });
  EXPECT_GT(host_.events, 0);
  // The wrapper kills itself with SIGSEGV, and that crash must be reported too.
  UseWrapper("kill -SEGV $$\n");
  ExpectReport([&] { ConvertPS(s_, Request(env_.path("a.pdf")), host_); });
  EXPECT_FALSE(QFile::exists(env_.path("a.pdf")));
  EXPECT_TRUE(ArgFiles().isEmpty());
}

TEST_F(Convert, TagsReachThePdfFromPostScriptAndPdfInputs) {
  QDir().mkpath(env_.path("out"));
  const QString creator = CreatorText().mid(QString("%%Creator: ").size());
  // Title mode 1 wraps the output's base name in prefix and suffix: Bericht becomes Über Bericht
  // (Straße).
  s_.titleMode = 1;
  s_.titlePrefix = "Über ";
  s_.titleSuffix = " (Straße)";
  ConvertRequest r = Request(env_.path("out/Bericht.ps"), true);
  // The parentheses of the owner text must reach the Author unchanged.
  r.ownerText = "Firma (Name)";
  ConvertPS(s_, r, host_);
  const QString pdf = env_.path("out/Bericht.pdf");
  EXPECT_EQ(PdfInfo(pdf, "Title"), "Über Bericht (Straße)");
  EXPECT_EQ(PdfInfo(pdf, "Creator"), creator);
  EXPECT_EQ(PdfInfo(pdf, "Author"), "Firma (Name)");
  // The PostScript file got its header lines too.
  const QByteArray ps = ReadAll(env_.path("in/doc.ps"));
  EXPECT_TRUE(ps.contains("%%Title: Über Bericht (Straße)\r\n"));
  EXPECT_TRUE(ps.contains("%%For: Firma (Name)\r\n"));

  // A PDF print job with a title of its own: ours wins, and the input is not touched.
  Exec("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
              "-sOutputFile=" + env_.path("in/job.pdf"), "-c",
              "[ /Title (Own) /Author (Someone) /DOCINFO pdfmark", "-f", env_.path("in/doc.ps")});
  // The bytes are kept to prove below that the PDF input is not rewritten.
  const QByteArray job = ReadAll(env_.path("in/job.pdf"));
  ASSERT_TRUE(IsPdfFile(env_.path("in/job.pdf")));
  s_.titleMode = 2;
  // A fixed title with a parenthesis and a /Title of its own must appear as plain text, not as a
  // second entry.
  s_.fixedTitle = "Fester Titel ) /Title (x";
  r.psInputs = QStringList{env_.path("in/job.pdf")};
  r.outputBase = env_.path("out/job.pdf");
  ConvertPS(s_, r, host_);
  EXPECT_EQ(PdfInfo(env_.path("out/job.pdf"), "Title"), "Fester Titel ) /Title (x");
  EXPECT_EQ(PdfInfo(env_.path("out/job.pdf"), "Creator"), creator);
  EXPECT_EQ(PdfInfo(env_.path("out/job.pdf"), "Author"), "Firma (Name)");
  EXPECT_EQ(ReadAll(env_.path("in/job.pdf")), job);

  // Image output: no tags.
  s_.outputFormat = 2;
  // A copy taken before the image run shows that it adds no header lines.
  const QByteArray before = ReadAll(env_.path("in/doc.ps"));
  r.psInputs = QStringList{env_.path("in/doc.ps")};
  r.outputBase = env_.path("out/img.ps");
  s_.rasterDpiX = s_.rasterDpiY = 20;
  ConvertPS(s_, r, host_);
  EXPECT_EQ(ReadAll(env_.path("in/doc.ps")), before);
}

// ---------------------------------------------------------------- sessions

namespace {

// The Ghostscript processes this test process has started and not yet waited for.
int GsChildren() {
  // pgrep -c -P counts the direct children of this process whose name is exactly gs.
  return Exec("pgrep", {"-c", "-P", QString::number(::getpid()), "-x", "gs"}).out.trimmed().toInt();
}

}  // namespace

TEST_F(Convert, SessionConvertsPrintJobsAsCallsOfTheirOwnDo) {
  QDir().mkpath(env_.path("out/single"));
  QDir().mkpath(env_.path("out/session"));
  // Print jobs as the office writes them: PDF, each with a title of its own; and
  // one damaged after its header.
  struct Job {
    QString name;
    int pages;
  };
  // Three jobs of three, one and two pages, each first written as PostScript and turned by the
  // system gs into a PDF with a title of its own.
  const std::vector<Job> jobs = {{"eins", 3}, {"zwei", 1}, {"drei", 2}};
  for (const Job& j : jobs) {
    WriteFile(env_.path("in/" + j.name + ".ps"), qm::test::SamplePostScript("Own", j.pages, j.name));
    Exec("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                "-sOutputFile=" + env_.path("in/" + j.name + ".pdf"), "-c",
                "[ /Title (Own " + j.name + ") /DOCINFO pdfmark", "-f",
                env_.path("in/" + j.name + ".ps")});
  }
  // kaputt.pdf has a PDF header followed by no valid structure.
  WriteFile(env_.path("in/kaputt.pdf"), "%PDF-1.4\n1 0 obj << /Type /Catalog >>\ngarbage\n");
  s_.encryption = 2;
  s_.permissionsPassword = "Geheim123";
  s_.protection = 1;
  s_.userSetPermissions1 = permPrint;
  s_.titleMode = 1;
  s_.titlePrefix = "Über ";
  // Builds a tagged job with owner Firma that reads in/<job>.pdf and writes into the given output
  // folder.
  auto request = [&](const QString& job, const QString& folder) {
    ConvertRequest r = Request(env_.path("out/" + folder + "/" + job + ".ps"), true);
    r.psInputs = QStringList{env_.path("in/" + job + ".pdf")};
    r.ownerText = "Firma";
    return r;
  };

  std::unique_ptr<GsSession> session;
  GsSession* first = nullptr;
  for (const Job& j : jobs) {
    ConvertPS(s_, request(j.name, "single"), host_);
    // The same job goes once through a call of its own and once through the session, so the two
    // outputs can be compared field by field.
    ConvertPS(s_, request(j.name, "session"), host_, &session);
    ASSERT_TRUE(session && session->isValid()) << j.name.toStdString();
    if (!first) first = session.get();
    EXPECT_EQ(session.get(), first) << "every job goes through the one Ghostscript";
    const QString single = env_.path("out/single/" + j.name + ".pdf");
    const QString kept = env_.path("out/session/" + j.name + ".pdf");
    for (const char* field : {"Pages", "Title", "Author", "Creator", "Page size", "Encrypted"})
      EXPECT_EQ(PdfInfo(kept, field), PdfInfo(single, field)) << j.name.toStdString() << " " << field;
    // The session must neither drop nor add pages: eins 3, zwei 1, drei 2.
    EXPECT_EQ(PdfInfo(kept, "Pages").toInt(), j.pages);
    EXPECT_EQ(PdfInfo(kept, "Title"), "Über " + j.name);
    EXPECT_TRUE(PdfEncryption(kept, "Geheim123").contains(QString("P = %1\n").arg(PermissionValue(s_))));
    const QString text = Exec("pdftotext", {"-opw", "Geheim123", kept, "-"}).out;
    EXPECT_EQ(text, Exec("pdftotext", {"-opw", "Geheim123", single, "-"}).out);
    EXPECT_TRUE(text.contains(j.name)) << text.toStdString();
  }
  // After three session jobs and three calls of their own, only the session's Ghostscript still
  // runs.
  EXPECT_EQ(GsChildren(), 1);
  // No sign of the session in the output folder: only the outputs.
  EXPECT_EQ(QDir(env_.path("out/session")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"drei.pdf", "eins.pdf", "zwei.pdf"}));

  // A damaged job yields no page: refused as a call of its own refuses it, and the
  // session goes on.
  QString alone = ExpectReport([&] { ConvertPS(s_, request("kaputt", "single"), host_); });
  // The damaged job goes once through a call of its own and once through the session, and both
  // reports must match word for word.
  QString through = ExpectReport([&] { ConvertPS(s_, request("kaputt", "session"), host_, &session); });
  EXPECT_EQ(through, alone);
  EXPECT_FALSE(QFile::exists(env_.path("out/session/kaputt.pdf")));
  EXPECT_EQ(session.get(), first);
  EXPECT_TRUE(session->isValid());
  // A job Ghostscript cannot open fails with the words of a call of its own.
  ASSERT_EQ(Exec("qpdf", {"--encrypt", "x", "x", "256", "--", env_.path("in/zwei.pdf"),
                          env_.path("in/gesperrt.pdf")})
                .exitCode,
            0);
  alone = ExpectReport([&] { ConvertPS(s_, request("gesperrt", "single"), host_); });
  through = ExpectReport([&] { ConvertPS(s_, request("gesperrt", "session"), host_, &session); });
  EXPECT_EQ(through, alone);
  EXPECT_TRUE(through.contains("requires a password")) << through.toStdString();
  EXPECT_FALSE(QFile::exists(env_.path("out/session/gesperrt.pdf")));
  // The session it failed in has ended; the next job gets a new one.
  EXPECT_TRUE(!session || !session->isValid());
  // A null or ended session makes ConvertPS start a new one.
  ConvertPS(s_, request("zwei", "session"), host_, &session);
  ASSERT_TRUE(session && session->isValid());
  EXPECT_EQ(PdfInfo(env_.path("out/session/zwei.pdf"), "Pages"), "1");

  // Other switches (another password) need another session.
  GsSession* before = session.get();
  // A different owner password changes the switches, so the session in use cannot serve this job.
  s_.permissionsPassword = "Anders456";
  ConvertPS(s_, request("eins", "session"), host_, &session);
  EXPECT_NE(session.get(), before);
  EXPECT_TRUE(PdfEncryption(env_.path("out/session/eins.pdf"), "Anders456")
                  .contains("Supplied password is owner password"));
  // PostScript inputs and raster output keep calls of their own.
  before = session.get();
  // The sample PostScript input is converted by a call of its own, leaving the session pointer
  // untouched.
  ConvertRequest ps = Request(env_.path("out/session/doc.ps"));
  ConvertPS(s_, ps, host_, &session);
  EXPECT_EQ(session.get(), before);
  // Resetting the session ends its Ghostscript, so no gs child remains.
  session.reset();
  EXPECT_EQ(GsChildren(), 0);
  EXPECT_FALSE(env_.log().contains("Geheim123"));
}

// Ghostscript grows with every document it converts: a session is replaced now
// and then, so a long stage does not grow it without end.
TEST_F(Convert, ASessionIsReplacedAfterItsShareOfDocuments) {
  QDir().mkpath(env_.path("out"));
  Exec("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
              "-sOutputFile=" + env_.path("in/job.pdf"), env_.path("in/doc.ps")});
  ConvertRequest r = Request(env_.path("out/job.ps"));
  r.psInputs = QStringList{env_.path("in/job.pdf")};
  std::unique_ptr<GsSession> session;
  std::vector<const GsSession*> seen;
  // 120 runs of the same PDF job through one session pointer; seen records each new session, and
  // two to four of them mean it was replaced, but not on every run.
  for (int i = 0; i < 120; ++i) {
    ConvertPS(s_, r, host_, &session);
    ASSERT_TRUE(session);
    if (seen.empty() || seen.back() != session.get()) seen.push_back(session.get());
  }
  EXPECT_GE(seen.size(), 2u);
  EXPECT_LE(seen.size(), 4u);
  // The last output still holds both pages of the sample.
  EXPECT_EQ(PdfInfo(env_.path("out/job.pdf"), "Pages"), "2");
  session.reset();
  EXPECT_EQ(GsChildren(), 0);
}

TEST(GsSession, DocumentsFindAnEmptyTemporaryFolderAndErrorsEndTheSession) {
  GsSession session("/usr/bin/gs");
  // The start switches end with a -c program that executes standard input, so each Run sends one
  // document as a PostScript program.
  ASSERT_TRUE(session.Start("\"-q\"\r\n\"-dNOPAUSE\"\r\n\"-dBATCH\"\r\n\"-sDEVICE=nullpage\"\r\n"
                            "-c \"(%stdin) (r) file cvx exec\"\r\n"));
  // The session's temporary folder, put into the programs below as a PostScript string.
  const QByteArray temp = session.folder().toUtf8();
  auto run = [&](const QByteArray& program) {
    return session.Run(program, 60000, [] {});
  };
  // A document writes into its temporary folder, which SAFER allows ...
  GsRun first = run("(" + temp + "/left-behind) (w) file dup (secret) writestring closefile "
                    "(written) = flush");
  // Finished with exit code 0 means the document ran through and the session stays open.
  EXPECT_EQ(first.end, GsRun::End::Finished);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_TRUE(first.lines.contains("written"));
  // ... and the next one finds it empty.
  GsRun second = run("(" + temp + "/*) { (found ) print = } 256 string filenameforall (listed) = flush");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(second.lines.contains("listed"));
  for (const QByteArray& line : second.lines) EXPECT_FALSE(line.startsWith("found")) << line.data();
  // Lines on standard error stay with their document.
  GsRun third = run("(%stderr) (w) file dup (to stderr\\n) writestring flushfile (to stdout) = flush");
  EXPECT_TRUE(third.lines.contains("to stderr"));
  EXPECT_TRUE(third.lines.contains("to stdout"));
  EXPECT_TRUE(session.isValid());
  // An error ends it; so does a document that quits Ghostscript.
  GsRun failed = run("nosuchoperator");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_FALSE(session.isValid());
  EXPECT_EQ(run("(x) =").end, GsRun::End::NotStarted);

  GsSession quitting("/usr/bin/gs");
  ASSERT_TRUE(quitting.Start("\"-q\"\r\n\"-dNOPAUSE\"\r\n\"-dBATCH\"\r\n\"-sDEVICE=nullpage\"\r\n"
                             "-c \"(%stdin) (r) file cvx exec\"\r\n"));
  // A document that quits ends the process without exit status 0.
  GsRun quit = quitting.Run("quit", 60000, [] {});
  EXPECT_NE(quit.exitCode, 0);
  EXPECT_FALSE(quitting.isValid());
}
