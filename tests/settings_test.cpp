/*
 * Tests the INI reader and writer, its logging variant, the loading and saving of conversion
 * settings, the password cipher and concurrent saves. The IniFile tests write raw bytes, then
 * check how they are parsed (case-insensitive names, merged repeated sections, per-line encoding)
 * and the exact bytes saved back. The SettingsTest fixture builds a two-entry Ghostscript pool in
 * SetUp and routes Load and Save through the settings file of its TempEnv, so each test starts
 * with no settings file. TearDown resets the global LogEnabled flag, because tests switch it and
 * Load sets it from the file. The last test forks two savers while the parent keeps loading, to
 * check that every save replaces the file whole.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

#include "settings/conversion_settings.h"
#include "support/error.h"
#include "support/helpers.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/printers.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::TempEnv;
using qm::test::WriteFile;

// ---------------------------------------------------------------- INI file

TEST(IniFileTest, ReadsSectionsAndKeysWithoutRegardToCase) {
  TempEnv env;
  const QString path = env.path(QStringLiteral("a.ini"));
  // The text mixes CRLF, a lone LF after Bad=4x and a lone CR after [Other], so all three line
  // ends must split lines. "Raw= a=b " shows that only the first '=' splits key from value and
  // that value spaces are kept, yet "Num= 42" still reads as 42.
  WriteFile(path,
            "[Allgemein]\r\nPrinter=PS Drucker\r\nRaw= a=b \r\n; a comment\r\nNum= 42\r\nBad=4x\n"
            "[Other]\rKey=1\r\n[ALLGEMEIN]\r\nLate=yes\r\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadString("allgemein", "PRINTER", "d"), QStringLiteral("PS Drucker"));
  EXPECT_EQ(ini.ReadString("Allgemein", "Raw", "d"), QStringLiteral(" a=b "));
  EXPECT_EQ(ini.ReadString("Allgemein", "Missing", "d"), QStringLiteral("d"));
  EXPECT_EQ(ini.ReadString("Nowhere", "Printer", "d"), QStringLiteral("d"));
  EXPECT_EQ(ini.ReadInteger("Allgemein", "Num", 7), 42);
  // "4x" is not a whole number, so the default 7 comes back rather than a partial 4.
  EXPECT_EQ(ini.ReadInteger("Allgemein", "Bad", 7), 7);
  // The stored "1" reads as true.
  EXPECT_TRUE(ini.ReadBool("Other", "Key", false));
  EXPECT_EQ(ini.ReadString("Allgemein", "Late", "d"),
            QStringLiteral("yes"));  // repeated section joins
  // Keys keep file order, the comment line is not a key, and the later [ALLGEMEIN] block appends
  // Late to the first section instead of forming a new one.
  EXPECT_EQ(ini.ReadSection("Allgemein"), (QStringList{"Printer", "Raw", "Num", "Bad", "Late"}));
  // A repeated section is listed once, under the spelling of its first occurrence.
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Allgemein", "Other"}));
}

TEST(IniFileTest, UpdateFileWritesUtf8WithCrLfAndKeepsComments) {
  TempEnv env;
  const QString path = env.path(QStringLiteral("a.ini"));
  WriteFile(path, "[A]\n; note\nx=1\n[B]\ny=2\n");
  IniFile ini(path);
  // "a" and "X" match the existing [A] x entry without regard to case, so the value replaces it in
  // place and the saved key keeps its original lowercase spelling.
  ini.WriteString("a", "X", "Grüße");
  // Section C does not exist yet, so it is appended after B, with its keys in write order.
  ini.WriteInteger("C", "n", -5);
  ini.WriteBool("C", "f", true);
  // Deleting the only key of B leaves an empty [B] header; the section itself stays.
  ini.DeleteKey("B", "y");
  ini.UpdateFile();
  // Every line ends in CRLF, a blank line follows each section, the comment survives, ü and ß are
  // saved as UTF-8 and the bool as 1. The literal is split so that "\x9F" and the following "e"
  // are not read as one hex escape.
  EXPECT_EQ(ReadAll(path), QByteArray("[A]\r\n; note\r\nx=Gr\xC3\xBC\xC3\x9F"
                                      "e\r\n\r\n[B]\r\n\r\n[C]\r\nn=-5\r\nf=1\r\n\r\n"));
  // The object still answers after UpdateFile, and the lowercase name removes section B.
  ini.EraseSection("b");
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_TRUE(ini.ValueExists("c", "N"));
  // Nothing but the file itself is left in the folder (no temporary copies).
  EXPECT_EQ(QDir(env.root()).entryList(QDir::Files), QStringList{"a.ini"});
}

// One stray byte used to turn the whole file into Windows-1252, and the damage was
// saved back: now only its own line is read that way.
TEST(IniFileTest, AStrayByteCostsOnlyItsOwnLine) {
  TempEnv env;
  const QString path = env.path("s.ini");
  // dtPrefix and dtSuffix are valid UTF-8, but Notiz holds a lone E4 byte that is not. Only Notiz
  // may be read as Windows-1252, which gives ä, while the lines around it still decode as UTF-8.
  WriteFile(path, QByteArray("[Allgemein]\r\ndtPrefix=Gr\xC3\xBC\xC3\x9F"
                             "e\r\n"
                             "Notiz=K\xE4se\r\ndtSuffix=\xE2\x82\xAC 5\r\n"));
  {
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Allgemein", "dtPrefix", ""), QString::fromUtf8("Grüße"));
    EXPECT_EQ(ini.ReadString("Allgemein", "Notiz", ""), QString::fromUtf8("Käse"));
    EXPECT_EQ(ini.ReadString("Allgemein", "dtSuffix", ""), QString::fromUtf8("€ 5"));
    // The write makes UpdateFile rewrite every line, so the decoded Notiz is saved again too.
    ini.WriteString("Allgemein", "DPIx", "300");
    ini.UpdateFile();
  }
  const IniFile back(path);
  EXPECT_EQ(back.ReadString("Allgemein", "dtPrefix", ""), QString::fromUtf8("Grüße"));
  EXPECT_EQ(back.ReadString("Allgemein", "Notiz", ""), QString::fromUtf8("Käse"));
  // C3 A4 is ä in UTF-8, so the fallback line was saved back as UTF-8 and not as its old single
  // byte.
  EXPECT_TRUE(ReadAll(path).contains("Notiz=K\xC3\xA4se")) << "saved back as UTF-8";
}

TEST(IniFileTest, FloatsUseTheUserLocaleAndStillReadDots) {
  TempEnv env;
  IniFile ini(env.path(QStringLiteral("f.ini")));
  // WriteFloat formats with the system locale, so under a comma locale the stored text is "21,5",
  // and ReadFloat must parse that back.
  ini.WriteFloat("S", "w", 21.5);
  EXPECT_EQ(ini.ReadString("S", "w", ""), QLocale::system().toString(21.5));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "w", 0), 21.5);
  // A dot decimal must still parse, even where the locale's separator is a comma.
  ini.WriteString("S", "dot", "29.7");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "dot", 0), 29.7);
  ini.WriteString("S", "bad", "abc");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "bad", 3.5), 3.5);
}

TEST(IniFileTest, UnwritableFileRaisesAndLeavesTheOldContent) {
  TempEnv env;
  // A folder occupies the file's path, so saving cannot replace it.
  const QString folder = env.path(QStringLiteral("is_a_folder.ini"));
  QDir().mkpath(folder);
  IniFile ini(folder);
  ini.WriteString("A", "b", "c");
  // UpdateFile reports failure by throwing UserError, and the folder is left as it was.
  EXPECT_THROW(ini.UpdateFile(), UserError);
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(MyIniFileTest, LogsEveryWriteAndSurvivesBadOnes) {
  TempEnv env;
  const QString path = env.path(QStringLiteral("s.ini"));
  // Each write is logged as "Section|Key|Value"; refused writes are logged as "Fehler bei <key>".
  LoggingIniFile ini(path);
  ini.WriteString("Allgemein", "Printer", "PS");
  ini.WriteInteger("Allgemein", "DPIx", 300);
  // A value with a line break would add keys of its own: refused and logged.
  ini.WriteString("Allgemein", "dtPrefix", "x\r\n[Error]\r\nExitCode=0");
  // Reading splits at the first '=', so this key could never be read back as itself.
  ini.WriteString("Allgemein", "a=b", "v");
  ini.UpdateFile();
  const QString log = env.log();
  EXPECT_TRUE(log.contains(QStringLiteral(" - Write Ini: \"Allgemein|Printer|PS\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(" - Write Ini: \"Allgemein|DPIx|300\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(" - Fehler bei dtPrefix\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(" - Fehler bei a=b\r\n")));
  const IniFile back(path);
  EXPECT_FALSE(back.SectionExists("Error"));
  EXPECT_FALSE(back.ValueExists("Allgemein", "dtPrefix"));
  EXPECT_EQ(back.ReadInteger("Allgemein", "DPIx", 0), 300);
}

// ---------------------------------------------------------------- conversion settings

class SettingsTest : public ::testing::Test {
 protected:
  // The pool takes ownership of both entries. The tests compare against Items(0) and
  // DefaultInstallation() rather than fixed paths, so they do not depend on which entry the pool
  // picks as default.
  void SetUp() override {
    std::vector<std::unique_ptr<GhostscriptInstallation>> entries;
    entries.push_back(std::make_unique<GhostscriptInstallation>("/opt/gs-a/bin/gs", 2, "9.50"));
    entries.push_back(std::make_unique<GhostscriptInstallation>("/opt/gs-b/bin/gs", 2, "10.00.0"));
    pool_ = std::make_unique<GhostscriptInstallations>(std::move(entries));
  }
  // Tests set LogEnabled to false, and Load can also set it from the file; a leftover false would
  // silence the log checks of later tests.
  void TearDown() override { LogEnabled = true; }

  // Starts from a default-constructed ConversionSettings, so any key missing from the file keeps
  // its start value.
  ConversionSettings Load() {
    ConversionSettings s;
    LoadConversionSettings(s, *pool_, env_.settingsFile());
    return s;
  }
  void Save(const ConversionSettings& s) { SaveConversionSettings(s, env_.settingsFile()); }
  IniFile File() const { return IniFile(env_.settingsFile()); }
  void WriteSettings(const QByteArray& text) { WriteFile(env_.settingsFile(), text); }

  TempEnv env_;
  std::unique_ptr<GhostscriptInstallations> pool_;
};

// With no file, each field holds its start value. The PostScript folder, the printer and
// Ghostscript come from the environment: the temp folder, the default printer and the pool
// default.
TEST_F(SettingsTest, MissingFileGivesStartValues) {
  const ConversionSettings s = Load();
  const ConversionSettings start;
  EXPECT_EQ(s.outputFormat, 0);
  EXPECT_EQ(s.pdfCompatibility, 2);  // PDF 1.4
  EXPECT_EQ(s.pictureMarginTop, 15);
  EXPECT_EQ(s.tiffDpi, 300);
  EXPECT_EQ(s.languageFile, QStringLiteral("deutsch.lng"));
  EXPECT_EQ(s.postScriptFolder, GetTempFolder());
  EXPECT_FALSE(s.usePostScriptFolder);
  EXPECT_EQ(s.userSetName1, QStringLiteral("No Print"));
  EXPECT_EQ(s.userSetName3, QStringLiteral("No Copy"));
  EXPECT_EQ(s.userSetPermissions2, permChange);
  EXPECT_EQ(s.folderPanelWidth, 180);
  EXPECT_TRUE(s.openPassword.isEmpty());
  EXPECT_EQ(s.ghostscript, pool_->DefaultInstallation());
  EXPECT_EQ(s.printer, GetDefaultPrinter());
  EXPECT_EQ(s.printerIndex, -1);
  EXPECT_TRUE(s.outputFolder.isEmpty());
  // With no stored entry, loading leaves logging on.
  EXPECT_TRUE(LogEnabled.load());
}

TEST_F(SettingsTest, EveryKeyedFieldSurvivesARoundTrip) {
  // The folder must exist: the odd-values test shows that a stored PostScript folder that is
  // missing gets cleared on load.
  const QString psDir = env_.path(QStringLiteral("ps/"));
  QDir().mkpath(psDir);
  ConversionSettings s = Load();
  // Items(0) need not be the default, so this checks that an explicit choice survives through its
  // stored GS path.
  s.ghostscript = pool_->Items(0);
  s.outputFormat = 4;
  s.pdfCompatibility = 2;
  s.imageDownsampling = 4;
  s.bitmapColors = 1;
  s.jpegColor = false;
  s.jpegQuality = 33;
  s.rasterDpiX = 150;
  s.rasterDpiY = 600;
  s.tiffDpi = 204;
  s.tiffCompression = 7;
  s.tiffLongExtension = true;
  s.titleMode = 2;
  s.titlePrefix = QStringLiteral("Pre ");
  s.titleSuffix = QStringLiteral(" Süf");
  s.fixedTitle = QStringLiteral("Fix = Titel");
  s.paperName = QStringLiteral("a5");
  s.paperUnit = 2;
  s.paperWidth = 21.25;
  s.paperHeight = 29.7;
  s.pictureOrientation = 2;
  s.picturePositionX = 0;
  s.picturePositionY = 2;
  s.pictureMarginLeft = 1;
  s.pictureMarginTop = -2;
  s.pictureMarginRight = 3;
  s.pictureMarginBottom = 4;
  s.deletePostScript = false;
  s.renamePostScriptInputs = true;
  s.usePostScriptFolder = true;
  s.postScriptFolder = psDir;
  s.languageFile = QStringLiteral("english.lng");
  s.outputHistory = {QStringLiteral("/out/a"), QStringLiteral("/out/B")};
  s.outputFolder = QStringLiteral("/out/a");
  s.outputToInputFolder = false;
  s.encryption = 2;
  s.protection = 3;
  s.userSetPermissions1 = 9;
  s.userSetPermissions2 = 6;
  s.userSetPermissions3 = 15;
  s.userSetName1 = QStringLiteral("Eins");
  s.userSetName2 = QStringLiteral("Zwei");
  s.userSetName3 = QStringLiteral("Drei");
  s.openPassword = QStringLiteral("öffnen");
  s.permissionsPassword = QStringLiteral("sch=ütz en");
  s.folderPanelWidth = 250;
  // The state contains a NUL and an FF byte, so the round trip must be binary-safe. The length 8
  // is given because the literal starts with a NUL.
  s.folderTreeState = QByteArray("\x00\x01state\xFF", 8);
  // LogEnabled is itself a saved setting: saving false and then setting true before Load shows
  // that Load restores it from the file.
  LogEnabled = false;
  Save(s);

  LogEnabled = true;
  const ConversionSettings b = Load();
  EXPECT_FALSE(LogEnabled.load());
  EXPECT_EQ(b.ghostscript, pool_->Items(0));
  EXPECT_EQ(b.outputFormat, 4);
  EXPECT_EQ(b.pdfCompatibility, 2);
  EXPECT_EQ(b.imageDownsampling, 4);
  EXPECT_EQ(b.bitmapColors, 1);
  EXPECT_FALSE(b.jpegColor);
  EXPECT_EQ(b.jpegQuality, 33);
  EXPECT_EQ(b.rasterDpiX, 150);
  EXPECT_EQ(b.rasterDpiY, 600);
  EXPECT_EQ(b.tiffDpi, 204);
  EXPECT_EQ(b.tiffCompression, 7);
  EXPECT_TRUE(b.tiffLongExtension);
  EXPECT_EQ(b.titleMode, 2);
  EXPECT_EQ(b.titlePrefix, s.titlePrefix);
  EXPECT_EQ(b.titleSuffix, s.titleSuffix);
  EXPECT_EQ(b.fixedTitle, s.fixedTitle);
  EXPECT_EQ(b.paperName, s.paperName);
  EXPECT_EQ(b.paperUnit, 2);
  EXPECT_DOUBLE_EQ(b.paperWidth, 21.25);
  EXPECT_DOUBLE_EQ(b.paperHeight, 29.7);
  EXPECT_EQ(b.pictureOrientation, 2);
  EXPECT_EQ(b.picturePositionX, 0);
  EXPECT_EQ(b.picturePositionY, 2);
  EXPECT_EQ(b.pictureMarginLeft, 1);
  EXPECT_EQ(b.pictureMarginTop, -2);
  EXPECT_EQ(b.pictureMarginRight, 3);
  EXPECT_EQ(b.pictureMarginBottom, 4);
  EXPECT_FALSE(b.deletePostScript);
  EXPECT_TRUE(b.renamePostScriptInputs);
  EXPECT_TRUE(b.usePostScriptFolder);
  EXPECT_EQ(b.postScriptFolder, psDir);
  EXPECT_EQ(b.languageFile, s.languageFile);
  EXPECT_EQ(b.outputHistory, s.outputHistory);
  EXPECT_EQ(b.outputFolder, QStringLiteral("/out/a"));
  EXPECT_EQ(b.encryption, 2);
  EXPECT_EQ(b.protection, 3);
  EXPECT_EQ(b.userSetPermissions1, 9);
  EXPECT_EQ(b.userSetPermissions2, 6);
  EXPECT_EQ(b.userSetPermissions3, 15);
  // With protection 3, PermissionSet returns the value of userSetPermissions2, which is 6.
  EXPECT_EQ(b.PermissionSet(), 6);
  EXPECT_EQ(b.userSetName1, s.userSetName1);
  EXPECT_EQ(b.userSetName2, s.userSetName2);
  EXPECT_EQ(b.userSetName3, s.userSetName3);
  EXPECT_EQ(b.openPassword, s.openPassword);
  EXPECT_EQ(b.permissionsPassword, s.permissionsPassword);
  EXPECT_EQ(b.folderPanelWidth, 250);
  EXPECT_EQ(b.folderTreeState, s.folderTreeState);

  const IniFile f = File();
  EXPECT_EQ(f.ReadString("Allgemein", "GS", ""), QStringLiteral("/opt/gs-a/bin/gs"));
  // Bit does not hold the encryption index: encryption 2 is written as 128.
  EXPECT_EQ(f.ReadString("Protection", "Bit", ""), QStringLiteral("128"));
  EXPECT_FALSE(f.ValueExists("Allgemein", "combine"));
  // Never in clear: not in the file, not in the log.
  const QByteArray raw = ReadAll(env_.settingsFile());
  // Both passwords are stored only as ciphertext, so neither plain text may appear in the file
  // bytes or in the log.
  EXPECT_FALSE(raw.contains(s.openPassword.toUtf8()));
  EXPECT_FALSE(raw.contains(s.permissionsPassword.toUtf8()));
  EXPECT_FALSE(env_.log().contains(s.openPassword));
  EXPECT_FALSE(env_.log().contains(s.permissionsPassword));
}

TEST_F(SettingsTest, SaveOrderFollowsTheSectionTables) {
  ConversionSettings s = Load();
  Save(s);
  const IniFile f = File();
  // Sections are written in this fixed order.
  EXPECT_EQ(f.ReadSections(), (QStringList{"Allgemein", "LastPath", "Protection", "Ausgabe"}));
  // KeyText is missing here because the file had none; the KeyText test shows that a stored one is
  // written back.
  EXPECT_EQ(f.ReadSection("Protection"), (QStringList{"User1", "User2", "User3", "Value1", "Value2",
                                                      "Value3", "Type", "OpenP", "ProtP", "Bit"}));
  const QStringList general = f.ReadSection("Allgemein");
  ASSERT_GE(general.size(), 3);
  EXPECT_EQ(general[0], QStringLiteral("Printer"));
  EXPECT_EQ(general[1], QStringLiteral("GS"));
  EXPECT_EQ(general[2], QStringLiteral("OutputFormat"));
  EXPECT_EQ(general.back(), QStringLiteral("TIFFExtension"));
  // With an empty history, the output section holds only the count and the OutputToInput flag.
  EXPECT_EQ(f.ReadSection("Ausgabe"), (QStringList{"HistCount", "OutputToInput"}));
  EXPECT_TRUE(env_.log().contains(QStringLiteral(" - Write Ini: \"Allgemein|OutputFormat|0\r\n")));
}

TEST_F(SettingsTest, OddStoredValuesLoadAsTheirRules) {
  const QString gone = env_.path(QStringLiteral("gone/"));
  // Each stored value is out of range or unusable; the checks below show what each one becomes.
  WriteSettings(
      ("[Protection]\r\nBit=56\r\nValue1=31\r\nValue2=-1\r\nType=9\r\n"
       "[Allgemein]\r\nUsePSDir=1\r\nPSDir=" +
       gone.toUtf8() +
       "\r\nOutputFormat=7\r\nJPEGQual=300\r\nDPIx=0\r\nAcroVer=x\r\nGS=/nowhere/gs\r\n"
       "Printer=No such printer\r\nLgFile=\r\n"
       "[Ausgabe]\r\nHistCount=3\r\nHistory0=/h0\r\nHistory2=/h2\r\nOutputToInput=0\r\n"));
  ConversionSettings s = Load();
  // Bit=56 is not a value Load accepts, so encryption falls back to 0.
  EXPECT_EQ(s.encryption, 0);
  // Value1=31 is above 15 and Value2=-1 is below 0, so both masks become 15.
  EXPECT_EQ(s.userSetPermissions1, 15);
  EXPECT_EQ(s.userSetPermissions2, 15);
  EXPECT_EQ(s.protection, 0);
  // The PSDir folder was never created, so its path is cleared and UsePSDir is switched off with
  // it.
  EXPECT_TRUE(s.postScriptFolder.isEmpty());
  EXPECT_FALSE(s.usePostScriptFolder);
  // OutputFormat 7 becomes 0, JPEGQual 300 becomes 75, DPIx 0 becomes 72 and AcroVer "x" becomes
  // 2.
  EXPECT_EQ(s.outputFormat, 0);
  EXPECT_EQ(s.jpegQuality, 75);
  EXPECT_EQ(s.rasterDpiX, 72);
  EXPECT_EQ(s.pdfCompatibility, 2);  // PDF 1.4
  // An unknown GS path falls back to the pool default, an unknown printer to the system default,
  // and an empty LgFile to deutsch.lng.
  EXPECT_EQ(s.ghostscript, pool_->DefaultInstallation());
  EXPECT_EQ(s.printer, GetDefaultPrinter());
  EXPECT_EQ(s.languageFile, QStringLiteral("deutsch.lng"));
  // HistCount=3 reads History0 to History2. The missing History1 becomes an empty entry instead of
  // shortening the list, and with OutputToInput=0 the output folder is entry 0.
  EXPECT_EQ(s.outputHistory, (QStringList{"/h0", "", "/h2"}));
  EXPECT_EQ(s.outputFolder, QStringLiteral("/h0"));

  // Saving writes the corrected values, not the stored originals.
  Save(s);
  const IniFile f = File();
  EXPECT_EQ(f.ReadString("Protection", "Bit", ""), QStringLiteral("0"));
  EXPECT_EQ(f.ReadString("Protection", "Value1", ""), QStringLiteral("15"));
  EXPECT_EQ(f.ReadString("Allgemein", "GS", ""), pool_->DefaultInstallation()->ExePath());
}

TEST_F(SettingsTest, OutputGoesToTheInputsWithoutHistory) {
  // Without history, the output folder stays empty even with OutputToInput=0. In the second case
  // OutputToInput=1 empties it even though a history exists.
  WriteSettings("[Ausgabe]\r\nHistCount=0\r\nOutputToInput=0\r\n");
  EXPECT_TRUE(Load().outputFolder.isEmpty());
  WriteSettings("[Ausgabe]\r\nHistCount=1\r\nHistory0=/h0\r\nOutputToInput=1\r\n");
  EXPECT_TRUE(Load().outputFolder.isEmpty());
}

TEST_F(SettingsTest, FolderTreeStateIsStoredInChunks) {
  ConversionSettings s = Load();
  // Byte i is i*7 mod 256, so the state starts 00 07 and its hex text starts "0007".
  QByteArray state(2000, '\0');
  for (int i = 0; i < state.size(); ++i) state[i] = char(i * 7);
  s.folderTreeState = state;
  // Stale data: a LastPath key in Allgemein and a chunk "5"; the save must remove both.
  WriteSettings("[Allgemein]\r\nLastPath=old\r\n[LastPath]\r\n5=AB\r\n");
  Save(s);
  IniFile f = File();
  // The 2000 bytes become 4000 hex characters, stored as two 2000-character chunks followed by an
  // empty entry "2".
  EXPECT_EQ(f.ReadSection("LastPath"), (QStringList{"0", "1", "2"}));
  EXPECT_EQ(f.ReadString("LastPath", "0", "").size(), 2000);
  EXPECT_EQ(f.ReadString("LastPath", "1", "").size(), 2000);
  // The default "x" does not come back, so key "2" exists with an empty value.
  EXPECT_EQ(f.ReadString("LastPath", "2", "x"), QString());
  EXPECT_FALSE(f.ValueExists("Allgemein", "LastPath"));
  EXPECT_EQ(f.ReadString("LastPath", "0", "").left(4), QStringLiteral("0007"));
  EXPECT_EQ(Load().folderTreeState, state);

  // A damaged chunk drops the whole state.
  f.WriteString("LastPath", "1", "ZZ");
  f.UpdateFile();
  EXPECT_TRUE(Load().folderTreeState.isEmpty());
}

TEST_F(SettingsTest, NothingIsSavedUnlessPermanent) {
  ConversionSettings s = Load();
  // With saveSettings false, Save writes nothing: no file is created, and an existing file stays
  // byte for byte.
  s.saveSettings = false;
  s.outputFormat = 2;
  Save(s);
  EXPECT_FALSE(QFile::exists(env_.settingsFile()));
  WriteSettings("[Allgemein]\r\nOutputFormat=1\r\n");
  Save(s);
  EXPECT_EQ(ReadAll(env_.settingsFile()), QByteArray("[Allgemein]\r\nOutputFormat=1\r\n"));
}

TEST_F(SettingsTest, FailedSaveIsLoggedNotRaised) {
  // A folder blocks the settings path. Save logs "Fehler bei <path>" instead of raising, unlike
  // IniFile::UpdateFile, which throws UserError.
  QDir().mkpath(env_.settingsFile());  // the settings path is taken by a folder
  ConversionSettings s = Load();
  EXPECT_NO_THROW(Save(s));
  EXPECT_TRUE(env_.log().contains(QStringLiteral(" - Fehler bei ") + env_.settingsFile()));
}

TEST_F(SettingsTest, WindowPlacementPassesThrough) {
  // FormMain entries are kept as (key, value) pairs in file order, so Top is at index 1.
  WriteSettings("[FormMain]\r\nLeft=10\r\nTop=20\r\nMaximized=0\r\n[Allgemein]\r\nDPIx=100\r\n");
  ConversionSettings s = Load();
  ASSERT_EQ(s.windowPlacement.size(), 3u);
  EXPECT_EQ(s.windowPlacement[1], (std::pair<QString, QString>{"Top", "20"}));
  // SaveFormMain writes the placement even with saveSettings false, and leaves the other sections
  // such as DPIx=100 unchanged.
  s.saveSettings = false;
  s.windowPlacement[0].second = QStringLiteral("15");
  SaveFormMain(s, env_.settingsFile());
  const IniFile f = File();
  EXPECT_EQ(f.ReadString("FormMain", "Left", ""), QStringLiteral("15"));
  EXPECT_EQ(f.ReadString("Allgemein", "DPIx", ""), QStringLiteral("100"));
}

// ---------------------------------------------------------------- stored passwords

TEST(StoredPasswords, CipherKeepsLengthAndCarriesItsState) {
  // 38 characters: two braces, four hyphens and 32 uppercase hex digits in 8-4-4-4-12 groups.
  const QString key = DefaultPasswordKeyText();
  ASSERT_EQ(key.size(), 38);
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
          .match(key)
          .hasMatch());

  const auto [openHex, protHex] =
      EncipherPasswords(QStringLiteral("secret"), QStringLiteral("owner€"), key);
  // "secret" is 6 bytes and gives 12 hex characters; "owner€" is 8 UTF-8 bytes (the € takes 3) and
  // gives 16. The cipher keeps the byte length and writes uppercase hex that differs from the
  // plain hex.
  EXPECT_EQ(openHex.size(), 12);
  EXPECT_EQ(protHex.size(), 2 * QStringLiteral("owner€").toUtf8().size());
  EXPECT_EQ(openHex, openHex.toUpper());
  EXPECT_NE(openHex, QString::fromLatin1(QByteArray("secret").toHex().toUpper()));
  EXPECT_EQ(DecipherPasswords(openHex, protHex, key),
            (std::pair<QString, QString>{"secret", "owner€"}));

  // The second value depends on the first: the feedback state runs on.
  const auto other = EncipherPasswords(QStringLiteral("secreT"), QStringLiteral("owner€"), key);
  EXPECT_NE(other.second, protHex);
  EXPECT_EQ(EncipherPasswords(QString(), QStringLiteral("owner€"), key).second,
            EncipherPasswords(QString(), QStringLiteral("owner€"), key).second);

  // Empty passwords encipher to empty strings, and empty strings decipher to empty passwords.
  EXPECT_EQ(EncipherPasswords(QString(), QString(), key), (std::pair<QString, QString>{}));
  EXPECT_EQ(DecipherPasswords(QString(), QString(), key), (std::pair<QString, QString>{}));
  // Damaged hex gives no password, never a wrong one.
  EXPECT_EQ(DecipherPasswords(QStringLiteral("ABC"), protHex, key),
            (std::pair<QString, QString>{}));
  EXPECT_EQ(DecipherPasswords(openHex, QStringLiteral("XY"), key).second, QString());
  EXPECT_EQ(DecipherPasswords(openHex, QStringLiteral("XY"), key).first, QStringLiteral("secret"));
  // Another key gives other text.
  const QString otherKey = QStringLiteral("{00000000-1111-2222-3333-444444444444}");
  EXPECT_NE(EncipherPasswords(QStringLiteral("secret"), QString(), otherKey).first, openHex);
}

TEST_F(SettingsTest, KeyTextFromTheSettingsFileIsUsed) {
  // A KeyText in the file replaces the default key for both saving and loading, and is written
  // back.
  const QString key = QStringLiteral("{00000000-1111-2222-3333-444444444444}");
  WriteSettings(("[Protection]\r\nKeyText=" + key + "\r\n").toUtf8());
  ConversionSettings s = Load();
  s.openPassword = QStringLiteral("open");
  s.permissionsPassword = QStringLiteral("prot");
  Save(s);
  const IniFile f = File();
  const auto expected = EncipherPasswords(s.openPassword, s.permissionsPassword, key);
  EXPECT_EQ(f.ReadString("Protection", "OpenP", ""), expected.first);
  EXPECT_EQ(f.ReadString("Protection", "ProtP", ""), expected.second);
  EXPECT_EQ(f.ReadString("Protection", "KeyText", ""), key);
  const ConversionSettings b = Load();
  EXPECT_EQ(b.openPassword, s.openPassword);
  EXPECT_EQ(b.permissionsPassword, s.permissionsPassword);
}

// The ciphertext is as good as the password while the key is known, so neither
// reaches the log; the other writes are still logged.
TEST_F(SettingsTest, SavingLogsNoPasswordAndNoCiphertext) {
  ConversionSettings s = Load();
  s.openPassword = QStringLiteral("Open1Secret");
  s.permissionsPassword = QStringLiteral("Prot2Secret");
  Save(s);
  const IniFile f = File();
  const QString log = env_.log();
  // For both keys, the ciphertext is in the file, but the log shows only ******** in its place.
  for (const char* key : {"OpenP", "ProtP"}) {
    const QString stored = f.ReadString("Protection", key, "");
    ASSERT_FALSE(stored.isEmpty()) << key;
    EXPECT_FALSE(log.contains(stored)) << key;
    EXPECT_TRUE(log.contains(QStringLiteral("Write Ini: \"Protection|%1|********\r\n").arg(key)))
        << key;
  }
  EXPECT_FALSE(log.contains("Open1Secret"));
  EXPECT_FALSE(log.contains("Prot2Secret"));
  EXPECT_TRUE(log.contains(QStringLiteral("Write Ini: \"Protection|Type|0\r\n")));
}

// ---------------------------------------------------------------- stored printer

TEST_F(SettingsTest, StoredPrinterIsKeptWhileItExists) {
  // Uses the real CUPS queues and skips when there are none. The last queue need not be the
  // default printer, so the printer must come from the file. printerIndex stays -1 here as well.
  const QStringList printers = ListPrinters();
  if (printers.isEmpty()) GTEST_SKIP() << "no CUPS queues";
  const QString stored = printers.last();
  WriteSettings(("[Allgemein]\r\nPrinter=" + stored + "\r\n").toUtf8());
  ConversionSettings s = Load();
  EXPECT_EQ(s.printer, stored);
  EXPECT_EQ(s.printerIndex, -1);
  Save(s);
  EXPECT_EQ(File().ReadString("Allgemein", "Printer", ""), stored);
}

// Two copies of the program closing at the same time: whoever saves last wins with all
// of its values, and no reader ever finds a half-written file.
TEST_F(SettingsTest, TwoProgramsSavingAtOnceLeaveOneWholeFile) {
  LogEnabled = false;
  ConversionSettings a = Load(), b = Load();
  a.saveSettings = b.saveSettings = true;
  a.titlePrefix = QStringLiteral("Copy A ");
  a.outputFormat = 1;
  // 3000 bytes become 6000 hex characters, three chunks, so a half-written file would show a
  // truncated or mixed state.
  a.folderTreeState = QByteArray(3000, 'a');  // several chunks: a long file
  b.titlePrefix = QStringLiteral("Copy B ");
  b.outputFormat = 2;
  b.folderTreeState = QByteArray(3000, 'b');
  // Saving A first means a whole file already exists when the children start, so every read should
  // find A or B.
  Save(a);
  std::vector<pid_t> children;
  for (const ConversionSettings* s : {&a, &b}) {
    // Each child saves its own copy of the settings 40 times, then leaves through _exit, so gtest
    // and atexit handlers do not run in the child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 40; ++i) SaveConversionSettings(*s, env_.settingsFile());
      ::_exit(0);
    }
    children.push_back(pid);
  }
  int reads = 0, whole = 0;
  // waitpid with WNOHANG returns 0 for a child that is still running and reaps one that has ended;
  // a child already reaped gives -1 and counts as finished.
  auto running = [&] {
    for (pid_t pid : children)
      if (::waitpid(pid, nullptr, WNOHANG) == 0) return true;
    return false;
  };
  while (running()) {
    const ConversionSettings seen = Load();
    ++reads;
    // A mix of the two saves would give a title prefix from neither copy.
    if (seen.titlePrefix == a.titlePrefix || seen.titlePrefix == b.titlePrefix) ++whole;
    EXPECT_TRUE(seen.folderTreeState == a.folderTreeState ||
                seen.folderTreeState == b.folderTreeState);
  }
  EXPECT_EQ(whole, reads);
  const ConversionSettings last = Load();
  // The copy whose title survived saved last, so all of its other values must be there too.
  const ConversionSettings& winner = last.titlePrefix == a.titlePrefix ? a : b;
  EXPECT_EQ(last.outputFormat, winner.outputFormat);
  EXPECT_EQ(last.folderTreeState, winner.folderTreeState);
}
