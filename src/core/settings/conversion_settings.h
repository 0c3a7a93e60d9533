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
inline uint8_t PermissionSetFromInt(int value) {
  return static_cast<uint8_t>(value & 15);
}

// Every value that steers a conversion run. The stored key of each field is in the
// key table of conversion_settings.cpp; command-line options are in command_line.cpp.
struct ConversionSettings {
  QString printer;            // the PostScript printer documents and pictures print to
  int32_t printerIndex = -1;  // its place in the printer list; -1 until looked up
  GhostscriptInstallation* ghostscript = nullptr;  // an entry of the pool, or none
  uint8_t outputFormat = fmtPdf;
  // 0 PDF 1.2, 1 PDF 1.3, 2 PDF 1.4. 1.4 by default: the office's print jobs are 1.4,
  // and below it their transparency cannot be kept as it is drawn.
  uint8_t pdfCompatibility = 2;
  uint8_t imageDownsampling = 2;  // 0 none, 1 96 dpi, 2 120 dpi, 3 300 dpi, 4 600 dpi
  uint8_t bitmapColors = 3;       // BMP/PCX: 0 b/w, 1 grey, 2 16 colours, 3 256 colours, 4 24-bit
  bool jpegColor = true;          // false: greyscale JPEG
  uint8_t jpegQuality = 75;       // percent
  uint16_t rasterDpiX = 72;       // BMP, JPEG and PCX resolution
  uint16_t rasterDpiY = 72;
  uint16_t tiffDpi = 300;
  uint8_t tiffCompression = 5;     // the TIFF device and compression, 0..7
  bool tiffLongExtension = false;  // ".tiff" instead of ".tif"
  uint8_t titleMode = 0;  // 0 the file name, 1 prefix + file name + suffix, 2 the fixed title
  QString titlePrefix, titleSuffix, fixedTitle;
  QString paperName;                       // a Ghostscript paper name; wins over width and height
  uint8_t paperUnit = 1;                   // 0 inches, 1 centimetres, 2 points
  double paperWidth = 0, paperHeight = 0;  // both 0: Ghostscript's default page
  uint8_t pictureOrientation = 0;          // 0 automatic, 1 portrait, 2 landscape
  uint8_t picturePositionX = 1;            // 0 left, 1 centre, 2 right
  uint8_t picturePositionY = 1;            // 0 top, 1 centre, 2 bottom
  int32_t pictureMarginLeft = 20, pictureMarginTop = 15, pictureMarginRight = 10,
          pictureMarginBottom = 20;     // millimetres
  bool deletePostScript = true;         // intermediate PostScript files go after the run
  bool renamePostScriptInputs = false;  // converted PostScript inputs get ".bak"
  bool usePostScriptFolder = false;     // intermediates in postScriptFolder, not beside the input
  QString postScriptFolder;             // ends with "/" when set from the default
  QString languageFile = QStringLiteral("deutsch.lng");
  QString outputFolder;       // empty: outputs go next to their inputs
  QStringList outputHistory;  // most recent first, at most 10
  // The menu's choice of the input folder as output folder. Only the menus change it:
  // an output folder given on the command line is for that run alone.
  bool outputToInputFolder = true;
  bool combine = false;          // all outputs of a run in one document
  QString appendDateFormat;      // a date pattern appended to output names
  bool tryOpen = true;           // unattended: drop inputs that cannot be opened
  bool openReadOnly = false;     // the office opens documents read-only
  bool renameDocuments = false;  // converted documents get ".bak"
  uint8_t encryption = 0;        // 0 none, 1 40-bit, 2 128-bit
  uint8_t protection = 0;        // 0 none, 1 full, 2..4 the user sets
  uint8_t userSetPermissions1 = permPrint, userSetPermissions2 = permChange,
          userSetPermissions3 = permCopy;
  QString userSetName1, userSetName2, userSetName3;
  QString openPassword, permissionsPassword;
  // The memory in megabytes the office's processes may use together before the office
  // is ended and the document being printed fails.
  int32_t officeMemoryLimit = 2048;
  // Pictures a document links to as local files are printed; nothing is ever fetched
  // over the network.
  bool officeLinkedPictures = false;
  // Ghostscript calls of a run at once; 0: one per processor core.
  int32_t jobs = 0;
  // Seconds the office a run started stays after the run, for the next run; 0: it
  // ends with the run.
  int32_t keepOffice = 0;
  bool saveSettings = true;  // written back at the end; an unattended run asks for it
  bool interactive = true;   // false: notices go to the log instead of a message box
  bool cancelled = false;
  int32_t exitCode = 0;
  QString exitText;
  // Each failure of the current run: the file it concerns (when known) and why.
  struct Failure {
    QString file, text;
    QString printer;  // the printer that could not be set, for that failure's text
  };
  std::vector<Failure> failures;

  // Kept for the window, which does not exist yet: the panel width, the folder
  // tree's saved state and the window placement (section FormMain) pass through.
  int folderPanelWidth = 180;
  QByteArray folderTreeState;
  std::vector<std::pair<QString, QString>> windowPlacement;

  // The restriction set chosen by `protection`: 0 nothing, 1 all four, 2..4 a user set.
  uint8_t PermissionSet() const;
};

// Fills every field from the settings file (start values where a key is missing).
void LoadConversionSettings(ConversionSettings& s, const GhostscriptInstallations& pool,
                            const QString& settingsFile);

// Writes the keyed fields back (only when s.saveSettings and the path is not empty).
void SaveConversionSettings(const ConversionSettings& s, const QString& settingsFile);

// Rewrites section FormMain from s.windowPlacement (the window placement kept since loading);
// independent of s.saveSettings. A failed write is logged, never raised.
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
