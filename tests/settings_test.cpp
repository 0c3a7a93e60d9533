#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <memory>

#include "system/ghostscript_installations.h"
#include "system/printers.h"
#include "settings/conversion_settings.h"
#include "support/ini_file.h"
#include "support/helpers.h"
#include "support/log.h"
#include "support/translate.h"
#include "support/error.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::TempEnv;
using qm::test::WriteFile;

// ---------------------------------------------------------------- INI file

TEST(IniFileTest, ReadsSectionsAndKeysWithoutRegardToCase) {
  TempEnv env;
  const QString path = env.path(QStringLiteral("a.ini"));
  WriteFile(path,
            "[Allgemein]\r\nPrinter=PS Drucker\r\nRaw= a=b \r\n; a comment\r\nNum= 42\r\nBad=4x\n"
            "[Other]\rKey=1\r\n[ALLGEMEIN]\r\nLate=yes\r\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadString("allgemein", "PRINTER", "d"), QStringLiteral("PS Drucker"));
  EXPECT_EQ(ini.ReadString("Allgemein", "Raw", "d"), QStringLiteral(" a=b "));
  EXPECT_EQ(ini.ReadString("Allgemein", "Missing", "d"), QStringLiteral("d"));
  EXPECT_EQ(ini.ReadString("Nowhere", "Printer", "d"), QStringLiteral("d"));
  EXPECT_EQ(ini.ReadInteger("Allgemein", "Num", 7), 42);
  EXPECT_EQ(ini.ReadInteger("Allgemein", "Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Other", "Key", false));
  EXPECT_EQ(ini.ReadString("Allgemein", "Late", "d"),
            QStringLiteral("yes"));  // repeated section joins
  EXPECT_EQ(ini.ReadSection("Allgemein"), (QStringList{"Printer", "Raw", "Num", "Bad", "Late"}));
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Allgemein", "Other"}));
}

TEST(IniFileTest, UpdateFileWritesUtf8WithCrLfAndKeepsComments) {
  TempEnv env;
  const QString path = env.path(QStringLiteral("a.ini"));
  WriteFile(path, "[A]\n; note\nx=1\n[B]\ny=2\n");
  IniFile ini(path);
  ini.WriteString("a", "X", "Grüße");
  ini.WriteInteger("C", "n", -5);
  ini.WriteBool("C", "f", true);
  ini.DeleteKey("B", "y");
  ini.UpdateFile();
  EXPECT_EQ(ReadAll(path), QByteArray("[A]\r\n; note\r\nx=Gr\xC3\xBC\xC3\x9F"
                                      "e\r\n\r\n[B]\r\n\r\n[C]\r\nn=-5\r\nf=1\r\n\r\n"));
  ini.EraseSection("b");
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_TRUE(ini.ValueExists("c", "N"));
  // Nothing but the file itself is left in the folder (no temporary copies).
  EXPECT_EQ(QDir(env.root()).entryList(QDir::Files), QStringList{"a.ini"});
}

TEST(IniFileTest, FloatsUseTheUserLocaleAndStillReadDots) {
  TempEnv env;
  IniFile ini(env.path(QStringLiteral("f.ini")));
  ini.WriteFloat("S", "w", 21.5);
  EXPECT_EQ(ini.ReadString("S", "w", ""), QLocale::system().toString(21.5));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "w", 0), 21.5);
  ini.WriteString("S", "dot", "29.7");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "dot", 0), 29.7);
  ini.WriteString("S", "bad", "abc");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "bad", 3.5), 3.5);
}

TEST(IniFileTest, UnwritableFileRaisesAndLeavesTheOldContent) {
  TempEnv env;
  const QString folder = env.path(QStringLiteral("is_a_folder.ini"));
  QDir().mkpath(folder);
  IniFile ini(folder);
  ini.WriteString("A", "b", "c");
  EXPECT_THROW(ini.UpdateFile(), UserError);
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(MyIniFileTest, LogsEveryWriteAndSurvivesBadOnes) {
  TempEnv env;
  const QString path = env.path(QStringLiteral("s.ini"));
  LoggingIniFile ini(path);
  ini.WriteString("Allgemein", "Printer", "PS");
  ini.WriteInteger("Allgemein", "DPIx", 300);
  // A value with a line break would add keys of its own: refused and logged.
  ini.WriteString("Allgemein", "dtPrefix", "x\r\n[Error]\r\nExitCode=0");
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
  void SetUp() override {
    std::vector<std::unique_ptr<GhostscriptInstallation>> entries;
    entries.push_back(std::make_unique<GhostscriptInstallation>("/opt/gs-a/bin/gs", 2, "9.50"));
    entries.push_back(std::make_unique<GhostscriptInstallation>("/opt/gs-b/bin/gs", 2, "10.00.0"));
    pool_ = std::make_unique<GhostscriptInstallations>(std::move(entries));
  }
  void TearDown() override { LogEnabled = true; }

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

TEST_F(SettingsTest, MissingFileGivesStartValues) {
  const ConversionSettings s = Load();
  const ConversionSettings start;
  EXPECT_EQ(s.OutputFormat, 0);
  EXPECT_EQ(s.AcroVer, 1);
  EXPECT_EQ(s.GrBorderTop, 15);
  EXPECT_EQ(s.TIFFQual, 300);
  EXPECT_EQ(s.LgFile, QStringLiteral("deutsch.lng"));
  EXPECT_EQ(s.PSDir, GetTempFolder());
  EXPECT_FALSE(s.UsePSDir);
  EXPECT_EQ(s.User1, QStringLiteral("No Print"));
  EXPECT_EQ(s.User3, QStringLiteral("No Copy"));
  EXPECT_EQ(s.Value2, permChange);
  EXPECT_EQ(s.LeftWindow, 180);
  EXPECT_TRUE(s.OpenP.isEmpty());
  EXPECT_EQ(s.GS, pool_->DefaultInstallation());
  EXPECT_EQ(s.Printer, GetDefaultPrinter());
  EXPECT_EQ(s.PrinterIndex, -1);
  EXPECT_TRUE(s.outdir.isEmpty());
  EXPECT_TRUE(LogEnabled.load());
}

TEST_F(SettingsTest, EveryKeyedFieldSurvivesARoundTrip) {
  const QString psDir = env_.path(QStringLiteral("ps/"));
  QDir().mkpath(psDir);
  ConversionSettings s = Load();
  s.GS = pool_->Items(0);
  s.OutputFormat = 4;
  s.AcroVer = 2;
  s.Grafikqu = 4;
  s.BmpColor = 1;
  s.JPEGRGB = false;
  s.JPEGQual = 33;
  s.DPIx = 150;
  s.DPIy = 600;
  s.TIFFQual = 204;
  s.TiffFormat = 7;
  s.TIFFExtension = true;
  s.DocTitle = 2;
  s.dtPrefix = QStringLiteral("Pre ");
  s.dtSuffix = QStringLiteral(" Süf");
  s.dtFixCaption = QStringLiteral("Fix = Titel");
  s.PaperFormat = QStringLiteral("a5");
  s.PaperMeasure = 2;
  s.PaperW = 21.25;
  s.PaperH = 29.7;
  s.GrOrientation = 2;
  s.GrPicturePosX = 0;
  s.GrPicturePosY = 2;
  s.GrBorderLeft = 1;
  s.GrBorderTop = -2;
  s.GrBorderRight = 3;
  s.GrBorderBottom = 4;
  s.DelPS = false;
  s.RenamePS = true;
  s.UsePSDir = true;
  s.PSDir = psDir;
  s.LgFile = QStringLiteral("english.lng");
  s.OutputHistory = {QStringLiteral("/out/a"), QStringLiteral("/out/B")};
  s.outdir = QStringLiteral("/out/a");
  s.OutputToInput = false;
  s.Bit = 2;
  s.Type = 3;
  s.Value1 = 9;
  s.Value2 = 6;
  s.Value3 = 15;
  s.User1 = QStringLiteral("Eins");
  s.User2 = QStringLiteral("Zwei");
  s.User3 = QStringLiteral("Drei");
  s.OpenP = QStringLiteral("öffnen");
  s.ProtP = QStringLiteral("sch=ütz en");
  s.LeftWindow = 250;
  s.LastPathState = QByteArray("\x00\x01state\xFF", 8);
  LogEnabled = false;
  Save(s);

  LogEnabled = true;
  const ConversionSettings b = Load();
  EXPECT_FALSE(LogEnabled.load());
  EXPECT_EQ(b.GS, pool_->Items(0));
  EXPECT_EQ(b.OutputFormat, 4);
  EXPECT_EQ(b.AcroVer, 2);
  EXPECT_EQ(b.Grafikqu, 4);
  EXPECT_EQ(b.BmpColor, 1);
  EXPECT_FALSE(b.JPEGRGB);
  EXPECT_EQ(b.JPEGQual, 33);
  EXPECT_EQ(b.DPIx, 150);
  EXPECT_EQ(b.DPIy, 600);
  EXPECT_EQ(b.TIFFQual, 204);
  EXPECT_EQ(b.TiffFormat, 7);
  EXPECT_TRUE(b.TIFFExtension);
  EXPECT_EQ(b.DocTitle, 2);
  EXPECT_EQ(b.dtPrefix, s.dtPrefix);
  EXPECT_EQ(b.dtSuffix, s.dtSuffix);
  EXPECT_EQ(b.dtFixCaption, s.dtFixCaption);
  EXPECT_EQ(b.PaperFormat, s.PaperFormat);
  EXPECT_EQ(b.PaperMeasure, 2);
  EXPECT_DOUBLE_EQ(b.PaperW, 21.25);
  EXPECT_DOUBLE_EQ(b.PaperH, 29.7);
  EXPECT_EQ(b.GrOrientation, 2);
  EXPECT_EQ(b.GrPicturePosX, 0);
  EXPECT_EQ(b.GrPicturePosY, 2);
  EXPECT_EQ(b.GrBorderLeft, 1);
  EXPECT_EQ(b.GrBorderTop, -2);
  EXPECT_EQ(b.GrBorderRight, 3);
  EXPECT_EQ(b.GrBorderBottom, 4);
  EXPECT_FALSE(b.DelPS);
  EXPECT_TRUE(b.RenamePS);
  EXPECT_TRUE(b.UsePSDir);
  EXPECT_EQ(b.PSDir, psDir);
  EXPECT_EQ(b.LgFile, s.LgFile);
  EXPECT_EQ(b.OutputHistory, s.OutputHistory);
  EXPECT_EQ(b.outdir, QStringLiteral("/out/a"));
  EXPECT_EQ(b.Bit, 2);
  EXPECT_EQ(b.Type, 3);
  EXPECT_EQ(b.Value1, 9);
  EXPECT_EQ(b.Value2, 6);
  EXPECT_EQ(b.Value3, 15);
  EXPECT_EQ(b.PermissionSet(), 6);
  EXPECT_EQ(b.User1, s.User1);
  EXPECT_EQ(b.User2, s.User2);
  EXPECT_EQ(b.User3, s.User3);
  EXPECT_EQ(b.OpenP, s.OpenP);
  EXPECT_EQ(b.ProtP, s.ProtP);
  EXPECT_EQ(b.LeftWindow, 250);
  EXPECT_EQ(b.LastPathState, s.LastPathState);

  const IniFile f = File();
  EXPECT_EQ(f.ReadString("Allgemein", "GS", ""), QStringLiteral("/opt/gs-a/bin/gs"));
  EXPECT_EQ(f.ReadString("Protection", "Bit", ""), QStringLiteral("128"));
  EXPECT_FALSE(f.ValueExists("Allgemein", "combine"));
  // Never in clear: not in the file, not in the log.
  const QByteArray raw = ReadAll(env_.settingsFile());
  EXPECT_FALSE(raw.contains(s.OpenP.toUtf8()));
  EXPECT_FALSE(raw.contains(s.ProtP.toUtf8()));
  EXPECT_FALSE(env_.log().contains(s.OpenP));
  EXPECT_FALSE(env_.log().contains(s.ProtP));
}

TEST_F(SettingsTest, SaveOrderFollowsTheSectionTables) {
  ConversionSettings s = Load();
  Save(s);
  const IniFile f = File();
  EXPECT_EQ(f.ReadSections(), (QStringList{"Allgemein", "LastPath", "Protection", "Ausgabe"}));
  EXPECT_EQ(f.ReadSection("Protection"), (QStringList{"User1", "User2", "User3", "Value1", "Value2",
                                                      "Value3", "Type", "OpenP", "ProtP", "Bit"}));
  const QStringList general = f.ReadSection("Allgemein");
  ASSERT_GE(general.size(), 3);
  EXPECT_EQ(general[0], QStringLiteral("Printer"));
  EXPECT_EQ(general[1], QStringLiteral("GS"));
  EXPECT_EQ(general[2], QStringLiteral("OutputFormat"));
  EXPECT_EQ(general.back(), QStringLiteral("TIFFExtension"));
  EXPECT_EQ(f.ReadSection("Ausgabe"), (QStringList{"HistCount", "OutputToInput"}));
  EXPECT_TRUE(env_.log().contains(QStringLiteral(" - Write Ini: \"Allgemein|OutputFormat|0\r\n")));
}

TEST_F(SettingsTest, OddStoredValuesLoadAsTheirRules) {
  const QString gone = env_.path(QStringLiteral("gone/"));
  WriteSettings(
      ("[Protection]\r\nBit=56\r\nValue1=31\r\nValue2=-1\r\nType=9\r\n"
       "[Allgemein]\r\nUsePSDir=1\r\nPSDir=" +
       gone.toUtf8() +
       "\r\nOutputFormat=7\r\nJPEGQual=300\r\nDPIx=0\r\nAcroVer=x\r\nGS=/nowhere/gs\r\n"
       "Printer=No such printer\r\nLgFile=\r\n"
       "[Ausgabe]\r\nHistCount=3\r\nHistory0=/h0\r\nHistory2=/h2\r\nOutputToInput=0\r\n"));
  ConversionSettings s = Load();
  EXPECT_EQ(s.Bit, 0);
  EXPECT_EQ(s.Value1, 15);
  EXPECT_EQ(s.Value2, 15);
  EXPECT_EQ(s.Type, 0);
  EXPECT_TRUE(s.PSDir.isEmpty());
  EXPECT_FALSE(s.UsePSDir);
  EXPECT_EQ(s.OutputFormat, 0);
  EXPECT_EQ(s.JPEGQual, 75);
  EXPECT_EQ(s.DPIx, 72);
  EXPECT_EQ(s.AcroVer, 1);
  EXPECT_EQ(s.GS, pool_->DefaultInstallation());
  EXPECT_EQ(s.Printer, GetDefaultPrinter());
  EXPECT_EQ(s.LgFile, QStringLiteral("deutsch.lng"));
  EXPECT_EQ(s.OutputHistory, (QStringList{"/h0", "", "/h2"}));
  EXPECT_EQ(s.outdir, QStringLiteral("/h0"));

  Save(s);
  const IniFile f = File();
  EXPECT_EQ(f.ReadString("Protection", "Bit", ""), QStringLiteral("0"));
  EXPECT_EQ(f.ReadString("Protection", "Value1", ""), QStringLiteral("15"));
  EXPECT_EQ(f.ReadString("Allgemein", "GS", ""), pool_->DefaultInstallation()->ExePath());
}

TEST_F(SettingsTest, OutputGoesToTheInputsWithoutHistory) {
  WriteSettings("[Ausgabe]\r\nHistCount=0\r\nOutputToInput=0\r\n");
  EXPECT_TRUE(Load().outdir.isEmpty());
  WriteSettings("[Ausgabe]\r\nHistCount=1\r\nHistory0=/h0\r\nOutputToInput=1\r\n");
  EXPECT_TRUE(Load().outdir.isEmpty());
}

TEST_F(SettingsTest, FolderTreeStateIsStoredInChunks) {
  ConversionSettings s = Load();
  QByteArray state(2000, '\0');
  for (int i = 0; i < state.size(); ++i) state[i] = char(i * 7);
  s.LastPathState = state;
  WriteSettings("[Allgemein]\r\nLastPath=old\r\n[LastPath]\r\n5=AB\r\n");
  Save(s);
  IniFile f = File();
  EXPECT_EQ(f.ReadSection("LastPath"), (QStringList{"0", "1", "2"}));
  EXPECT_EQ(f.ReadString("LastPath", "0", "").size(), 2000);
  EXPECT_EQ(f.ReadString("LastPath", "1", "").size(), 2000);
  EXPECT_EQ(f.ReadString("LastPath", "2", "x"), QString());
  EXPECT_FALSE(f.ValueExists("Allgemein", "LastPath"));
  EXPECT_EQ(f.ReadString("LastPath", "0", "").left(4), QStringLiteral("0007"));
  EXPECT_EQ(Load().LastPathState, state);

  // A damaged chunk drops the whole state.
  f.WriteString("LastPath", "1", "ZZ");
  f.UpdateFile();
  EXPECT_TRUE(Load().LastPathState.isEmpty());
}

TEST_F(SettingsTest, NothingIsSavedUnlessPermanent) {
  ConversionSettings s = Load();
  s.permanent = false;
  s.OutputFormat = 2;
  Save(s);
  EXPECT_FALSE(QFile::exists(env_.settingsFile()));
  WriteSettings("[Allgemein]\r\nOutputFormat=1\r\n");
  Save(s);
  EXPECT_EQ(ReadAll(env_.settingsFile()), QByteArray("[Allgemein]\r\nOutputFormat=1\r\n"));
}

TEST_F(SettingsTest, FailedSaveIsLoggedNotRaised) {
  QDir().mkpath(env_.settingsFile());  // the settings path is taken by a folder
  ConversionSettings s = Load();
  EXPECT_NO_THROW(Save(s));
  EXPECT_TRUE(env_.log().contains(QStringLiteral(" - Fehler bei ") + env_.settingsFile()));
}

TEST_F(SettingsTest, WindowPlacementPassesThrough) {
  WriteSettings("[FormMain]\r\nLeft=10\r\nTop=20\r\nMaximized=0\r\n[Allgemein]\r\nDPIx=100\r\n");
  ConversionSettings s = Load();
  ASSERT_EQ(s.FormMain.size(), 3u);
  EXPECT_EQ(s.FormMain[1], (std::pair<QString, QString>{"Top", "20"}));
  s.permanent = false;
  s.FormMain[0].second = QStringLiteral("15");
  SaveFormMain(s, env_.settingsFile());
  const IniFile f = File();
  EXPECT_EQ(f.ReadString("FormMain", "Left", ""), QStringLiteral("15"));
  EXPECT_EQ(f.ReadString("Allgemein", "DPIx", ""), QStringLiteral("100"));
}

// ---------------------------------------------------------------- stored passwords

TEST(StoredPasswords, CipherKeepsLengthAndCarriesItsState) {
  const QString key = DefaultPasswordKeyText();
  ASSERT_EQ(key.size(), 38);
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
          .match(key)
          .hasMatch());

  const auto [openHex, protHex] =
      EncipherPasswords(QStringLiteral("secret"), QStringLiteral("owner€"), key);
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
  const QString key = QStringLiteral("{00000000-1111-2222-3333-444444444444}");
  WriteSettings(("[Protection]\r\nKeyText=" + key + "\r\n").toUtf8());
  ConversionSettings s = Load();
  s.OpenP = QStringLiteral("open");
  s.ProtP = QStringLiteral("prot");
  Save(s);
  const IniFile f = File();
  const auto expected = EncipherPasswords(s.OpenP, s.ProtP, key);
  EXPECT_EQ(f.ReadString("Protection", "OpenP", ""), expected.first);
  EXPECT_EQ(f.ReadString("Protection", "ProtP", ""), expected.second);
  EXPECT_EQ(f.ReadString("Protection", "KeyText", ""), key);
  const ConversionSettings b = Load();
  EXPECT_EQ(b.OpenP, s.OpenP);
  EXPECT_EQ(b.ProtP, s.ProtP);
}

// ---------------------------------------------------------------- printers

TEST(Printers, ListIsLoggedAndLookupsAgree) {
  TempEnv env;
  const QStringList printers = ListPrinters();
  EXPECT_TRUE(env.log().contains(QStringLiteral(" - Start GetPrinterlist\r\n")));
  EXPECT_TRUE(env.log().contains(QStringLiteral(" - Ende GetPrinterlist\r\n")));
  for (int i = 0; i < printers.size(); ++i) {
    EXPECT_EQ(GetPrinterIndex(printers[i].toUpper()), i);
    EXPECT_TRUE(PrinterExists(printers[i]));
  }
  EXPECT_EQ(GetPrinterIndex(QStringLiteral("no such printer")), -1);
  EXPECT_FALSE(PrinterExists(QStringLiteral("no such printer")));
  EXPECT_FALSE(PrinterExists(QString()));
  const QString def = GetDefaultPrinter();
  if (!def.isEmpty()) EXPECT_TRUE(printers.contains(def));
}

TEST_F(SettingsTest, StoredPrinterIsKeptWhileItExists) {
  const QStringList printers = ListPrinters();
  if (printers.isEmpty()) GTEST_SKIP() << "no CUPS queues";
  const QString stored = printers.last();
  WriteSettings(("[Allgemein]\r\nPrinter=" + stored + "\r\n").toUtf8());
  ConversionSettings s = Load();
  EXPECT_EQ(s.Printer, stored);
  EXPECT_EQ(s.PrinterIndex, -1);
  Save(s);
  EXPECT_EQ(File().ReadString("Allgemein", "Printer", ""), stored);
}
