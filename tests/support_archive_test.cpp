// The support archive: system.txt, the log and a settings file without passwords,
// checked with the cabinet tools of other programs (gcab, cabextract).
#include "settings/support_archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "settings/conversion_settings.h"
#include "support/log.h"
#include "system/ghostscript_installations.h"
#include "system/printers.h"
#include "test_util.h"

using namespace qm;
using namespace qm::test;

namespace {

// Skips the current test when the named executable is not on PATH. GTEST_SKIP returns from the
// test body, so nothing after the macro runs. Because the expansion is a bare if-statement, the
// macro must stand alone as a statement.
#define REQUIRE_TOOL(name)                            \
  if (QStandardPaths::findExecutable(name).isEmpty()) \
  GTEST_SKIP() << name << " is not installed (apt install gcab cabextract)"

// The pool holds two installations in index order: version 9.56.1 first, then 10.00.0. The
// system-text test expects their display texts as the last two lines of system.txt, in that same
// order.
std::unique_ptr<GhostscriptInstallations> TwoInstallations() {
  std::vector<std::unique_ptr<GhostscriptInstallation>> entries;
  entries.push_back(std::make_unique<GhostscriptInstallation>("/opt/gs9/bin/gs", 1, "9.56.1"));
  entries.push_back(std::make_unique<GhostscriptInstallation>("/usr/bin/gs", 2, "10.00.0"));
  return std::make_unique<GhostscriptInstallations>(std::move(entries));
}

// The names gcab lists ("name size date time" per line), in the archive's order.
std::string Listed(const QString& cab) {
  // A failed listing is only recorded, not fatal. Parsing still runs on whatever output there is,
  // so the caller's string comparison then fails as well. Only the first space-separated field of
  // each line is kept, which is the entry name.
  const ProcResult r = Exec("gcab", {"-l", cab});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList names;
  for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
    names << line.section(' ', 0, 0);
  return names.join(' ').toStdString();
}

// Settings with stored passwords, as the program writes them, and a key text of the
// user's own, which makes them readable to whoever has it.
void WriteSettingsWithPasswords(const TempEnv& env) {
  ConversionSettings s;
  s.openPassword = "open1";
  s.permissionsPassword = "prot2";
  s.printer = "QM-PS";
  SaveConversionSettings(s, env.settingsFile());
  QByteArray text = ReadAll(env.settingsFile());
  // Puts a KeyText line directly under the section header. This only takes effect if
  // SaveConversionSettings writes exactly "[Protection]" followed by CRLF.
  text.replace("[Protection]\r\n", "[Protection]\r\nKeyText = my secret key\r\n");
  WriteFile(env.settingsFile(), text);
}

}  // namespace

TEST(SupportArchive, HoldsSystemLogAndSettingsInOrderAndExtractsWithOtherTools) {
  REQUIRE_TOOL("gcab");
  REQUIRE_TOOL("cabextract");
  TempEnv env;
  WriteSettingsWithPasswords(env);
  WriteLog("a line of the log");
  // Each entry keeps its file's time and its read-only attribute.
  {
    QFile settings(env.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadWrite));
    // A cabinet stores times with two-second resolution. Ten seconds is even, so 07:08:10 should
    // come back unchanged in the listing.
    settings.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10)),
                         QFileDevice::FileModificationTime);
    settings.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  }
  const auto pool = TwoInstallations();
  // The braced values are screen width, height and DPI, in the same form as "Screen: 1920 x 1080 /
  // 120 DPI" in the system-text test.
  const QString cab = BuildSupportArchive(*pool, {1024, 768, 96});
  EXPECT_EQ(cab, env.dataFolder() + "SupportInfo.CAB");
  // The leading newline in the pattern means settings.ini must not be the first listed line. The
  // listing is run a second time only to show it when the check fails.
  EXPECT_TRUE(Exec("gcab", {"-l", cab})
                  .out.contains(QRegularExpression("\nsettings.ini \\d+ 2020-05-06 07:08:10")))
      << Exec("gcab", {"-l", cab}).out.toStdString();
  EXPECT_EQ(Listed(cab), "system.txt protokoll.txt settings.ini");

  const QByteArray original = ReadAll(env.settingsFile());
  // This is a precondition. Without both keys in the source file, the absence checks on the
  // extracted copy would prove nothing.
  ASSERT_TRUE(original.contains("\r\nOpenP=") && original.contains("\r\nProtP="));
  for (const auto& [tool, args] : std::vector<std::pair<QString, QStringList>>{
           {"cabextract", {"-q", "-d", env.path("by-cabextract"), cab}},
           {"gcab", {"-x", "-C", env.path("by-gcab"), cab}}}) {
    SCOPED_TRACE(tool.toStdString());
    // Only cabextract's arguments contain "-d", so that is what picks each tool's own output
    // folder.
    const QString out = args.contains("-d") ? env.path("by-cabextract") : env.path("by-gcab");
    QDir().mkpath(out);
    const ProcResult r = Exec(tool, args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_EQ(ReadAll(out + "/system.txt"), ReadAll(env.dataFolder() + "system.txt"));
    EXPECT_EQ(ReadAll(out + "/protokoll.txt"), ReadAll(env.dataFolder() + "protokoll.txt"));
    const QByteArray copy = ReadAll(out + "/settings.ini");
    // Removing the three keys must keep both the section header and the unrelated Printer line.
    // Whole sections must not be dropped.
    EXPECT_FALSE(copy.contains("OpenP") || copy.contains("ProtP") || copy.contains("KeyText"))
        << copy.toStdString();
    EXPECT_TRUE(copy.contains("[Protection]\r\n"));
    EXPECT_TRUE(copy.contains("\r\nPrinter=QM-PS\r\n"));
    if (tool == "cabextract")
      EXPECT_FALSE(QFileInfo(out + "/settings.ini").permissions() & QFileDevice::WriteOwner);
  }
  // The settings file itself keeps its passwords.
  EXPECT_EQ(ReadAll(env.settingsFile()), original);
}

// With logging off, no protokoll.txt exists, so the archive has just two entries. The second half
// checks that a rebuild rewrites the archive completely.
TEST(SupportArchive, WithoutLogTwoEntriesAndASecondCallReplacesTheFirst) {
  REQUIRE_TOOL("gcab");
  TempEnv env;
  LogEnabled = false;
  WriteSettingsWithPasswords(env);
  ASSERT_FALSE(QFileInfo::exists(env.dataFolder() + "protokoll.txt"));
  const auto pool = TwoInstallations();
  const QString cab = BuildSupportArchive(*pool, {});
  EXPECT_EQ(Listed(cab), "system.txt settings.ini");

  // Junk bytes in place of the archive. gcab could not list the file if the next build kept or
  // appended to them.
  WriteFile(cab, "an old archive that is longer than nothing");
  LogEnabled = true;
  WriteLog("now with a log");
  EXPECT_EQ(BuildSupportArchive(*pool, {}), cab);
  EXPECT_EQ(Listed(cab), "system.txt protokoll.txt settings.ini");

  // No settings file at all: only what exists goes in.
  QFile::remove(env.settingsFile());
  // The return value is the same path as cab, so the listing below reads the rebuilt file.
  BuildSupportArchive(*pool, {});
  EXPECT_EQ(Listed(cab), "system.txt protokoll.txt");
}

TEST(SupportArchive, SystemTextLinesEndWithCrLf) {
  TempEnv env;
  const auto pool = TwoInstallations();
  const QStringList lines = SystemInfoLines(*pool, {1920, 1080, 120});
  EXPECT_EQ(lines[0], "Version 0.1.0.1");
  EXPECT_FALSE(lines[1].isEmpty());
  EXPECT_TRUE(lines[2].startsWith("Memory Available to Linux: ")) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].endsWith("MB"));
  EXPECT_EQ(lines[3], "Screen: 1920 x 1080 / 120 DPI");
  EXPECT_TRUE(lines[5].startsWith("ParamStr: /")) << lines[5].toStdString();
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[8], "");
  // The printers in list order, an empty line, then the installations, older first.
  const QStringList printers = ListPrinters();
  EXPECT_EQ(lines.mid(9, printers.size()), printers);
  EXPECT_EQ(lines.at(9 + printers.size()), "");
  EXPECT_EQ(lines.mid(lines.size() - 2),
            QStringList({pool->Items(0)->DisplayText(), pool->Items(1)->DisplayText()}));
  EXPECT_EQ(SystemInfoLines(*pool, {})[3], "Screen: n.a.");

  BuildSupportArchive(*pool, {1920, 1080, 120});
  const QByteArray text = ReadAll(env.dataFolder() + "system.txt");
  EXPECT_TRUE(text.endsWith(QByteArray(pool->Items(1)->DisplayText().toUtf8()) + "\r\n"));
  // Each "\r\n" contains exactly one '\n'. Equal counts therefore mean there is no bare LF
  // anywhere in system.txt.
  EXPECT_EQ(text.count("\r\n"), text.count('\n'));
}

// The cases show the rules. Keys match without regard to case or surrounding spaces. A value of
// "OpenP" does not trigger removal. LF input keeps LF. A key after the first '=' does not matter
// (PSDir=/a=b stays). ProtP is removed even outside [Protection] and on a last line without a
// break. Empty input gives empty output.
TEST(SupportArchive, SettingsCopyLeavesOutPasswordsAndKeyTextOnly) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"[Protection]\r\nType=1\r\nOpenP=AB12\r\nProtP=CD\r\nBit=40\r\n",
       "[Protection]\r\nType=1\r\nBit=40\r\n"},
      {"[protection]\nopenp = 1\n KeyText=k\nUser1=OpenP\n", "[protection]\nUser1=OpenP\n"},
      {"[Allgemein]\r\nPSDir=/a=b\r\nProtP=x", "[Allgemein]\r\nPSDir=/a=b\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsForArchive(c.in), QByteArray(c.out)) << c.in;
}

// A folder stands where the archive would be written, so the cabinet step must fail. It must leave
// only system.txt behind: no partial or temporary cabinet, and Hidden also catches dot-named
// files. protokoll.txt is ignored because the error may be logged.
TEST(SupportArchive, ACabinetErrorLeavesNoHalfArchive) {
  TempEnv env;
  const auto pool = TwoInstallations();
  // Something that is not a file stands where the archive goes.
  QDir().mkpath(env.dataFolder() + "SupportInfo.CAB");
  try {
    BuildSupportArchive(*pool, {});
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(
        QString::fromUtf8(e.what()).startsWith("Das Support-Archiv konnte nicht erstellt werden: "))
        << e.what();
  }
  EXPECT_TRUE(QFileInfo(env.dataFolder() + "SupportInfo.CAB").isDir());
  QStringList left = QDir(env.dataFolder()).entryList(QDir::Files | QDir::Hidden);
  left.removeAll("protokoll.txt");
  EXPECT_EQ(left, QStringList({"system.txt"}));
}
