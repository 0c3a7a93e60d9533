#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

class GhostscriptInstallation;
class GhostscriptInstallations;

// Output formats, as stored.
enum OutputFormatCode : uint8_t { fmtPdf = 0, fmtBmp = 1, fmtJpeg = 2, fmtPcx = 3, fmtTiff = 4 };

// Permission flags: each names an operation the PDF reader must refuse.
enum PermissionFlag : uint8_t { permPrint = 1, permChange = 2, permCopy = 4, permAnnotate = 8 };
inline uint8_t PermissionSetFromInt(int value) { return static_cast<uint8_t>(value & 15); }

// Every value that steers a conversion run. Field names are the settings keys or
// command-line options.
struct ConversionSettings {
  QString Printer;
  int32_t PrinterIndex = -1;
  GhostscriptInstallation* GS = nullptr;  // an entry of the pool, or none
  uint8_t OutputFormat = 0;    // 0 PDF, 1 BMP, 2 JPEG, 3 PCX, 4 TIFF
  uint8_t AcroVer = 1;
  uint8_t Grafikqu = 2;
  uint8_t BmpColor = 3;
  bool JPEGRGB = true;
  uint8_t JPEGQual = 75;
  uint16_t DPIx = 72;
  uint16_t DPIy = 72;
  uint16_t TIFFQual = 300;
  uint8_t TiffFormat = 5;
  bool TIFFExtension = false;
  uint8_t DocTitle = 0;
  QString dtPrefix, dtSuffix, dtFixCaption;
  QString PaperFormat;
  uint8_t PaperMeasure = 1;
  double PaperW = 0, PaperH = 0;
  uint8_t GrOrientation = 0;
  uint8_t GrPicturePosX = 1;
  uint8_t GrPicturePosY = 1;
  int32_t GrBorderLeft = 20, GrBorderTop = 15, GrBorderRight = 10, GrBorderBottom = 20;
  bool DelPS = true;
  bool RenamePS = false;
  bool UsePSDir = false;
  QString PSDir;  // ends with "/" when set from the default
  QString LgFile = QStringLiteral("deutsch.lng");
  QString outdir;              // empty: outputs go next to their inputs
  QStringList OutputHistory;   // most recent first, at most 10
  // The menu's choice of the input folder as output folder. Only the menus change it:
  // an output folder given on the command line is for that run alone.
  bool OutputToInput = true;
  bool combine = false;
  QString appendformatstr;
  bool tryopen = true;
  bool openreadonly = false;
  bool renamedoc = false;
  uint8_t Bit = 0;   // 0 none, 1 40-bit, 2 128-bit
  uint8_t Type = 0;  // 0 none, 1 full, 2..4 user sets
  uint8_t Value1 = permPrint, Value2 = permChange, Value3 = permCopy;
  QString User1, User2, User3;
  QString OpenP, ProtP;
  bool permanent = true;
  bool Interactive = true;
  bool Cancelled = false;
  int32_t ExitCode = 0;
  QString ExitText;

  // Kept for the window, which does not exist yet: the panel width, the folder
  // tree's saved state and the window placement (section FormMain) pass through.
  int LeftWindow = 180;
  QByteArray LastPathState;
  std::vector<std::pair<QString, QString>> FormMain;

  // The restriction set chosen by Type: 0 nothing, 1 all four, 2..4 Value1..Value3.
  uint8_t PermissionSet() const;
};

// Fills every field from the settings file (start values where a key is missing).
void LoadConversionSettings(ConversionSettings& s, const GhostscriptInstallations& pool,
                            const QString& settingsFile);

// Writes the keyed fields back (only when s.permanent and the path is not empty).
void SaveConversionSettings(const ConversionSettings& s, const QString& settingsFile);

// Rewrites section FormMain from s.FormMain (the window placement kept since loading);
// independent of s.permanent. A failed write is logged, never raised.
void SaveFormMain(const ConversionSettings& s, const QString& settingsFile);

// Stored passwords: Blowfish, same length as the password, upper-case hex; the
// cipher state runs on from the first value to the second.
std::pair<QString, QString> EncipherPasswords(const QString& openP, const QString& protP,
                                              const QString& keyText);
std::pair<QString, QString> DecipherPasswords(const QString& openHex, const QString& protHex,
                                              const QString& keyText);
// Built-in key text, used unless the settings file names another (Protection/KeyText).
QString DefaultPasswordKeyText();

}  // namespace qm
