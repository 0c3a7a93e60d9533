/*
 * Loads and saves the conversion settings from an INI file, section by section. A table of plain
 * keys maps each stored name to a member pointer (or a global flag), and a variant visitor picks
 * the read or write call by the member's type, with range checks for integers. Passwords go
 * through Blowfish in 8-bit cipher feedback, keyed by a SHA-256 hash of a key text, and are stored
 * as upper-case hex. The folder tree's state is split into hex chunks in a section of its own.
 * FormMain is read on load but written only by SaveFormMain, which leaves the file untouched when
 * nothing changed.
 */
#include "settings/conversion_settings.h"

#include <nettle/blowfish.h>
#include <nettle/cfb.h>
#include <nettle/sha2.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <type_traits>
#include <variant>

#include "support/error.h"
#include "support/helpers.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/printers.h"

namespace qm {

namespace {

// Section names as stored in the file. LastPath is both a key name in Allgemein, which is deleted
// on save, and the section that holds the folder tree chunks.
const QString kAllgemein = QStringLiteral("Allgemein");
const QString kProtection = QStringLiteral("Protection");
const QString kAusgabe = QStringLiteral("Ausgabe");
const QString kLastPath = QStringLiteral("LastPath");
const QString kFormMain = QStringLiteral("FormMain");

// Bytes per LastPath chunk. Each chunk becomes twice as many hex characters, so 1000 bytes give a
// 2000-character value.
constexpr int kChunkBytes = 1000;
// Most output history entries read or written. A larger HistCount is clamped to this.
constexpr int kMaxHistory = 10;

using S = ConversionSettings;
using Member = std::variant<uint8_t S::*, uint16_t S::*, int32_t S::*, bool S::*, QString S::*,
                            double S::*, std::atomic<bool>*>;

// A key read with the field's start value as default and written as it is.
// Integers outside [min, max] read as the start value.
struct PlainKey {
  const char* key;
  // The variant alternative decides which read and write calls are used. CreateProt points at a
  // global flag rather than a member.
  Member field;
  int min = 0;
  int max = 0;  // min == max: the type's own range
};

// The second part of section Allgemein, in the order the file is written.
const std::array kAllgemeinKeys = {
    PlainKey{"OutputFormat", &S::outputFormat, 0, 4},
    PlainKey{"AcroVer", &S::pdfCompatibility, 0, 2},
    PlainKey{"Grafikqu", &S::imageDownsampling, 0, 4},
    PlainKey{"BmpColor", &S::bitmapColors, 0, 4},
    PlainKey{"LeftWindow", &S::folderPanelWidth},
    PlainKey{"DPIx", &S::rasterDpiX, 1, 65535},
    PlainKey{"DPIy", &S::rasterDpiY, 1, 65535},
    PlainKey{"JPEGRGB", &S::jpegColor},
    PlainKey{"JPEGQual", &S::jpegQuality, 0, 100},
    PlainKey{"DelPS", &S::deletePostScript},
    PlainKey{"RenamePS", &S::renamePostScriptInputs},
    PlainKey{"CreateProt", &LogEnabled},
    PlainKey{"UsePSDir", &S::usePostScriptFolder},
    PlainKey{"PSDir", &S::postScriptFolder},
    PlainKey{"LgFile", &S::languageFile},
    PlainKey{"DocTitle", &S::titleMode, 0, 2},
    PlainKey{"dtPrefix", &S::titlePrefix},
    PlainKey{"dtSuffix", &S::titleSuffix},
    PlainKey{"dtFixCaption", &S::fixedTitle},
    PlainKey{"PaperFormat", &S::paperName},
    PlainKey{"PaperMeasure", &S::paperUnit, 0, 2},
    PlainKey{"PaperW", &S::paperWidth},
    PlainKey{"PaperH", &S::paperHeight},
    PlainKey{"GrOrientation", &S::pictureOrientation, 0, 2},
    PlainKey{"GrPicturePosX", &S::picturePositionX, 0, 2},
    PlainKey{"GrPicturePosY", &S::picturePositionY, 0, 2},
    PlainKey{"GrBorderLeft", &S::pictureMarginLeft},
    PlainKey{"GrBorderTop", &S::pictureMarginTop},
    PlainKey{"GrBorderRight", &S::pictureMarginRight},
    PlainKey{"GrBorderBottom", &S::pictureMarginBottom},
    PlainKey{"OfficeMemoryMB", &S::officeMemoryLimit, 64, 1 << 24},
    PlainKey{"OfficeLinkedPictures", &S::officeLinkedPictures},
    PlainKey{"Jobs", &S::jobs, 0, 64},
    PlainKey{"KeepOffice", &S::keepOffice, 0, 86400},
    PlainKey{"TIFFQual", &S::tiffDpi, 1, 65535},
    PlainKey{"TiffFormat", &S::tiffCompression, 0, 7},
    PlainKey{"TIFFExtension", &S::tiffLongExtension},
};

// Section Protection: the names of the user sets, their default texts and values.
struct UserSetKey {
  const char* nameKey;
  QString S::*name;
  // Translation key and fallback text that name the user set when the file stores no name.
  const char* translateKey;
  const char* translateDefault;
  const char* valueKey;
  uint8_t S::*value;
};
// Exactly three sets, in the order that protection values 2, 3 and 4 select them in PermissionSet.
const std::array kUserSets = {
    UserSetKey{"User1", &S::userSetName1, "PermNoPrint", "No Print", "Value1",
               &S::userSetPermissions1},
    UserSetKey{"User2", &S::userSetName2, "PermNoEdit", "No Edit", "Value2",
               &S::userSetPermissions2},
    UserSetKey{"User3", &S::userSetName3, "PermNoCopy", "No Copy", "Value3",
               &S::userSetPermissions3},
};

// Bit is stored as the key length.
constexpr std::array<int, 3> kBitKeyLength = {0, 40, 128};

// Joins several lambdas into one visitor, so std::visit chooses by the member pointer's type. The
// generic auto lambda catches the integer widths the other overloads don't name.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduction guide, so Overloaded{...} can be built from lambdas without naming their types.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Keeps a decimal integer only if it parses and lies in range; otherwise it returns def. Example:
// JPEGQual has range 0..100, so "150" returns the start value 75. LeftWindow has min == max and is
// checked against int32_t's own limits.
template <class T>
T ReadRanged(const IniFile& ini, const QString& section, const PlainKey& k, T def) {
  const qint64 lo = k.min != k.max ? k.min : qint64(std::numeric_limits<T>::min());
  const qint64 hi = k.min != k.max ? k.max : qint64(std::numeric_limits<T>::max());
  // Trimmed so surrounding spaces don't fail the parse. A missing key reads empty, fails
  // toLongLong and falls back to def.
  const QString text = ini.ReadString(section, QString::fromLatin1(k.key), QString()).trimmed();
  bool ok = false;
  const qint64 value = text.toLongLong(&ok, 10);
  return ok && value >= lo && value <= hi ? T(value) : def;
}

void ReadPlain(const IniFile& ini, const QString& section, const PlainKey& k, S& s) {
  // A default-constructed object supplies each field's header initializer as the default. A
  // missing key therefore restores the start value instead of keeping what s held.
  static const S start;
  const QString key = QString::fromLatin1(k.key);
  std::visit(Overloaded{
                 [&](bool S::*m) { s.*m = ini.ReadBool(section, key, start.*m); },
                 [&](QString S::*m) { s.*m = ini.ReadString(section, key, start.*m); },
                 [&](double S::*m) { s.*m = ini.ReadFloat(section, key, start.*m); },
                 [&](std::atomic<bool>* flag) { *flag = ini.ReadBool(section, key, true); },
                 [&](auto S::*m) { s.*m = ReadRanged(ini, section, k, start.*m); },
             },
             k.field);
}

// Integer fields of every width are written through int, which holds all their values because the
// widest is int32_t.
void WritePlain(IniFile& ini, const QString& section, const PlainKey& k, const S& s) {
  const QString key = QString::fromLatin1(k.key);
  std::visit(Overloaded{
                 [&](bool S::*m) { ini.WriteBool(section, key, s.*m); },
                 [&](QString S::*m) { ini.WriteString(section, key, s.*m); },
                 [&](double S::*m) { ini.WriteFloat(section, key, s.*m); },
                 [&](std::atomic<bool>* flag) { ini.WriteBool(section, key, flag->load()); },
                 [&](auto S::*m) { ini.WriteInteger(section, key, int(s.*m)); },
             },
             k.field);
}

// Hex text to bytes; false for anything but an even number of hex digits.
bool FromHex(const QString& text, QByteArray& bytes) {
  // Cleared first, so a false return always leaves bytes empty.
  bytes.clear();
  // Example: "ABC" fails here, and "0a1F" passes and gives two bytes.
  if (text.size() % 2 != 0) return false;
  // Each character is checked by hand because QByteArray::fromHex skips invalid characters instead
  // of failing. Values above 127 are rejected before isxdigit sees them.
  for (const QChar c : text)
    if (c.unicode() > 127 || !isxdigit(c.unicode())) return false;
  bytes = QByteArray::fromHex(text.toLatin1());
  return true;
}

// The folder tree's state: chunks "0", "1", ... of hex text until one yields no bytes.
QByteArray ReadLastPath(const IniFile& ini) {
  QByteArray state;
  for (int i = 0;; ++i) {
    QByteArray bytes;
    // A missing key reads as empty text, which parses to no bytes and ends the loop. If chunk "0"
    // is missing, the state is empty.
    if (!FromHex(ini.ReadString(kLastPath, QString::number(i), QString()).trimmed(), bytes))
      return {};  // a damaged state is ignored as a whole
    if (bytes.isEmpty()) break;
    state += bytes;
  }
  return state;
}

void WriteLastPath(IniFile& ini, const QByteArray& state) {
  // Removes the LastPath key from Allgemein and every old chunk, so chunks left by a longer
  // earlier state cannot follow the new ones.
  ini.DeleteKey(kAllgemein, kLastPath);
  ini.EraseSection(kLastPath);
  // Chunks are written while the one just written was full, so a state whose
  // length is a multiple of the chunk size ends with an empty key.
  qsizetype offset = 0;
  // Example: 2500 bytes give chunks "0" and "1" with 1000 bytes each and "2" with 500. An empty
  // state writes one empty key "0".
  for (int i = 0;; ++i) {
    const QByteArray chunk = state.mid(offset, kChunkBytes);
    ini.WriteString(kLastPath, QString::number(i), QString::fromLatin1(chunk.toHex().toUpper()));
    offset += chunk.size();
    if (chunk.size() < kChunkBytes) break;
  }
}

// A non-blank Protection/KeyText replaces the built-in key text. A blank or missing value falls
// back to it.
QString PasswordKeyText(const IniFile& ini) {
  const QString text = ini.ReadString(kProtection, QStringLiteral("KeyText"), QString()).trimmed();
  return text.isEmpty() ? DefaultPasswordKeyText() : text;
}

// Blowfish in 8-bit cipher feedback: the ciphertext keeps the password's length,
// and the feedback register runs on from the first value to the second.
class PasswordCipher {
 public:
  // The Blowfish key is the full 32-byte SHA-256 digest of the key text's UTF-8 bytes. The
  // feedback register starts from the first 8 bytes of a second SHA-256 taken over that digest.
  explicit PasswordCipher(const QString& keyText) {
    const QByteArray text = keyText.toUtf8();
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_ctx sha;
    sha256_init(&sha);
    sha256_update(&sha, size_t(text.size()), reinterpret_cast<const uint8_t*>(text.constData()));
    sha256_digest(&sha, sizeof digest, digest);
    blowfish_set_key(&ctx_, sizeof digest, digest);  // a weak key only slows nothing down
    // The start of the feedback register comes from the key text as well.
    sha256_init(&sha);
    sha256_update(&sha, sizeof digest, digest);
    sha256_digest(&sha, sizeof iv_, iv_);
  }
  // cfb8_encrypt advances iv_, so each call continues from where the previous one stopped. Values
  // must be deciphered in the same order they were enciphered, with one object.
  QByteArray Encipher(const QByteArray& clear) {
    QByteArray out(clear.size(), '\0');
    // Empty input skips the cipher, leaving the register unchanged for the next value.
    if (!clear.isEmpty())
      cfb8_encrypt(&ctx_, reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt),
                   BLOWFISH_BLOCK_SIZE, iv_, size_t(clear.size()),
                   reinterpret_cast<uint8_t*>(out.data()),
                   reinterpret_cast<const uint8_t*>(clear.constData()));
    return out;
  }
  QByteArray Decipher(const QByteArray& cipher) {
    QByteArray out(cipher.size(), '\0');
    if (!cipher.isEmpty())
      cfb8_decrypt(&ctx_, reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt),
                   BLOWFISH_BLOCK_SIZE, iv_, size_t(cipher.size()),
                   reinterpret_cast<uint8_t*>(out.data()),
                   reinterpret_cast<const uint8_t*>(cipher.constData()));
    return out;
  }
  ~PasswordCipher() {
    // Writes through a volatile pointer so the compiler cannot drop the zeroing of the key
    // schedule as dead stores.
    volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&ctx_);
    for (size_t i = 0; i < sizeof ctx_; ++i) p[i] = 0;
  }

 private:
  blowfish_ctx ctx_{};
  uint8_t iv_[BLOWFISH_BLOCK_SIZE]{};
};

// Clears a byte array's contents before it is released.
void Wipe(QByteArray& bytes) {
  // fill keeps the size and overwrites the bytes in place.
  if (!bytes.isEmpty()) bytes.fill('\0');
}

}  // namespace

// Example: protection 1 returns 15, all four flags. Protection 3 returns userSetPermissions2,
// which starts as permChange (2). Any value above 4 gives 0.
uint8_t ConversionSettings::PermissionSet() const {
  switch (protection) {
    case 1:
      return permPrint | permChange | permCopy | permAnnotate;
    case 2:
      return userSetPermissions1;
    case 3:
      return userSetPermissions2;
    case 4:
      return userSetPermissions3;
    default:
      return 0;
  }
}

// Stored passwords decipher correctly only with the key text they were enciphered with.
QString DefaultPasswordKeyText() {
  return QStringLiteral("{7D3F1A92-5C4E-4B8D-A6E0-2F91C83B5D47}");
}

std::pair<QString, QString> EncipherPasswords(const QString& openP, const QString& protP,
                                              const QString& keyText) {
  // One cipher serves both passwords, so the second ciphertext depends on the first. Example: a
  // 4-byte UTF-8 password becomes 8 hex characters.
  PasswordCipher cipher(keyText);
  QByteArray open = openP.toUtf8(), prot = protP.toUtf8();
  const QByteArray a = cipher.Encipher(open), b = cipher.Encipher(prot);
  // The plain UTF-8 copies of the passwords are zeroed before they are released.
  Wipe(open);
  Wipe(prot);
  return {QString::fromLatin1(a.toHex().toUpper()), QString::fromLatin1(b.toHex().toUpper())};
}

std::pair<QString, QString> DecipherPasswords(const QString& openHex, const QString& protHex,
                                              const QString& keyText) {
  PasswordCipher cipher(keyText);
  QByteArray a, b;
  std::pair<QString, QString> result;
  // The second value is deciphered with the state the first one left, so a damaged
  // first value leaves both empty rather than giving a wrong second password.
  if (!FromHex(openHex.trimmed(), a)) return result;
  // With a wrong key text this yields arbitrary bytes of the right length.
  QByteArray open = cipher.Decipher(a);
  result.first = QString::fromUtf8(open);
  if (result.first.toUtf8() != open) result.first.clear();  // not text: a wrong key
  Wipe(open);
  // A damaged second value leaves only the second password empty; the first is kept.
  if (FromHex(protHex.trimmed(), b)) {
    QByteArray prot = cipher.Decipher(b);
    result.second = QString::fromUtf8(prot);
    if (result.second.toUtf8() != prot) result.second.clear();
    Wipe(prot);
  }
  return result;
}

void LoadConversionSettings(ConversionSettings& s, const GhostscriptInstallations& pool,
                            const QString& settingsFile) {
  // Start values of every field, used as defaults for missing keys.
  static const S start;
  const LoggingIniFile ini(settingsFile);
  // Values that belong to a single run rather than to the file are reset before anything is read.
  s.interactive = true;
  s.saveSettings = true;
  s.openReadOnly = false;
  s.exitCode = 0;

  // Protection
  for (const UserSetKey& u : kUserSets) {
    // Without a stored name, the name is the translation of Main/PermNoPrint and so on, falling
    // back to texts such as "No Print".
    s.*u.name =
        ini.ReadString(kProtection, QString::fromLatin1(u.nameKey),
                       Translate(QStringLiteral("Main"), QString::fromLatin1(u.translateKey),
                                 QString::fromLatin1(u.translateDefault)));
    // Only the low four bits are kept. Example: 19 becomes 3, which refuses printing and changing.
    s.*u.value = PermissionSetFromInt(
        ini.ReadInteger(kProtection, QString::fromLatin1(u.valueKey), int(start.*u.value)));
  }
  const int type = ini.ReadInteger(kProtection, QStringLiteral("Type"), start.protection);
  // A type outside 0..4 falls back to the start value 0.
  s.protection = type >= 0 && type <= 4 ? uint8_t(type) : start.protection;
  {
    auto [open, prot] = DecipherPasswords(
        ini.ReadString(kProtection, QStringLiteral("OpenP"), QString()),
        ini.ReadString(kProtection, QStringLiteral("ProtP"), QString()), PasswordKeyText(ini));
    s.openPassword = std::move(open);
    s.permissionsPassword = std::move(prot);
  }
  // Bit stores a key length: 40 maps to index 1, 128 to index 2, and anything else, such as 56, to
  // 0 (no encryption).
  const int bits = ini.ReadInteger(kProtection, QStringLiteral("Bit"), 0);
  s.encryption = 0;
  for (size_t i = 0; i < kBitKeyLength.size(); ++i)
    if (kBitKeyLength[i] == bits) s.encryption = uint8_t(i);

  // Printer and Ghostscript
  const QString storedPrinter = ini.ReadString(kAllgemein, QStringLiteral("Printer"), QString());
  // A stored printer that no longer exists, or none at all, gives way to the default printer.
  s.printer = !storedPrinter.isEmpty() && PrinterExists(storedPrinter) ? storedPrinter
                                                                       : GetDefaultPrinter();
  s.printerIndex = -1;
  const QString storedGs = ini.ReadString(kAllgemein, QStringLiteral("GS"), QString());
  // When no installation is found for the stored path, the pool's default installation is taken.
  s.ghostscript = storedGs.isEmpty() ? nullptr : pool.FindByPath(storedGs);
  if (!s.ghostscript) s.ghostscript = pool.DefaultInstallation();

  s.folderTreeState = ReadLastPath(ini);

  for (const PlainKey& k : kAllgemeinKeys) ReadPlain(ini, kAllgemein, k, s);
  s.renameDocuments = false;
  // Only a missing PSDir key gets the temporary folder. A key present with an empty value stays
  // empty.
  if (!ini.ValueExists(kAllgemein, QStringLiteral("PSDir"))) s.postScriptFolder = GetTempFolder();
  // A folder that no longer exists is cleared, and without a folder the option is switched off.
  if (!s.postScriptFolder.isEmpty() && !QDir(s.postScriptFolder).exists())
    s.postScriptFolder.clear();
  if (s.postScriptFolder.isEmpty()) s.usePostScriptFolder = false;
  // Until a language is saved, the one in use (chosen by the locale) is the setting.
  if (s.languageFile.trimmed().isEmpty()) {
    const QString active = QFileInfo(LanguageFilePath()).fileName();
    s.languageFile = active.isEmpty() ? start.languageFile : active;
  }

  // Output folder and its history
  const int count =
      std::clamp(ini.ReadInteger(kAusgabe, QStringLiteral("HistCount"), 0), 0, kMaxHistory);
  // Up to HistCount entries, clamped to 0..10, are read. Missing History keys read as empty
  // strings.
  s.outputHistory.clear();
  for (int i = 0; i < count; ++i)
    s.outputHistory.append(
        ini.ReadString(kAusgabe, QStringLiteral("History") + QString::number(i), QString()));
  s.outputToInputFolder = ini.ReadBool(kAusgabe, QStringLiteral("OutputToInput"), true);
  // Otherwise the output folder is the newest history entry.
  if (s.outputToInputFolder || s.outputHistory.isEmpty())
    s.outputFolder.clear();
  else
    s.outputFolder = s.outputHistory.first();

  // The window's placement passes through untouched.
  s.windowPlacement.clear();
  // The section's keys are kept in file order; SaveFormMain compares the lists in that order.
  for (const QString& key : ini.ReadSection(kFormMain))
    s.windowPlacement.emplace_back(key, ini.ReadString(kFormMain, key, QString()));

  // Per-run options are reset to their defaults rather than loaded.
  s.combine = false;
  s.tryOpen = true;
  s.appendDateFormat.clear();
}

void SaveConversionSettings(const ConversionSettings& s, const QString& settingsFile) {
  // Nothing is written when the run asked not to save or when no file is named.
  if (!s.saveSettings || settingsFile.isEmpty()) return;
  LoggingIniFile ini(settingsFile);
  ini.WriteString(kAllgemein, QStringLiteral("Printer"), s.printer);
  // Without a chosen installation, the stored GS value stays as it was.
  if (s.ghostscript) ini.WriteString(kAllgemein, QStringLiteral("GS"), s.ghostscript->ExePath());

  WriteLastPath(ini, s.folderTreeState);

  for (const UserSetKey& u : kUserSets)
    ini.WriteString(kProtection, QString::fromLatin1(u.nameKey), s.*u.name);
  for (const UserSetKey& u : kUserSets)
    ini.WriteInteger(kProtection, QString::fromLatin1(u.valueKey),
                     PermissionSetFromInt(s.*u.value));
  ini.WriteInteger(kProtection, QStringLiteral("Type"), s.protection);
  // Enciphered with the key text the file itself holds, so a custom KeyText keeps working after a
  // save.
  const auto [openHex, protHex] =
      EncipherPasswords(s.openPassword, s.permissionsPassword, PasswordKeyText(ini));
  ini.WriteString(kProtection, QStringLiteral("OpenP"), openHex);
  ini.WriteString(kProtection, QStringLiteral("ProtP"), protHex);
  // Turns the index back into a key length. An index out of range stores 0, which loads as no
  // encryption.
  ini.WriteInteger(kProtection, QStringLiteral("Bit"),
                   s.encryption < kBitKeyLength.size() ? kBitKeyLength[s.encryption] : 0);

  for (const PlainKey& k : kAllgemeinKeys) WritePlain(ini, kAllgemein, k, s);

  // Only the first 10 history entries are stored.
  const int count = int(std::min<qsizetype>(s.outputHistory.size(), kMaxHistory));
  ini.WriteInteger(kAusgabe, QStringLiteral("HistCount"), count);
  for (int i = 0; i < count; ++i)
    ini.WriteString(kAusgabe, QStringLiteral("History") + QString::number(i), s.outputHistory[i]);
  ini.WriteBool(kAusgabe, QStringLiteral("OutputToInput"), s.outputToInputFolder);

  // An exception derived from std::exception while writing the file is logged rather than passed
  // on.
  try {
    ini.UpdateFile();
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("Fehler bei ") + settingsFile + QStringLiteral(": ") +
             ExceptionText(e));
  }
}

void SaveFormMain(const ConversionSettings& s, const QString& settingsFile) {
  if (settingsFile.isEmpty()) return;
  IniFile ini(settingsFile);
  std::vector<std::pair<QString, QString>> current;
  for (const QString& key : ini.ReadSection(kFormMain))
    current.emplace_back(key, ini.ReadString(kFormMain, key, QString()));
  // The comparison depends on order, so the same pairs in a different order still rewrite the
  // section.
  if (current == s.windowPlacement) return;  // nothing changed: leave the file alone
  // Erased before writing, so keys no longer in windowPlacement disappear from the file.
  ini.EraseSection(kFormMain);
  try {
    for (const auto& [key, value] : s.windowPlacement) ini.WriteString(kFormMain, key, value);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("Fehler bei ") + kFormMain + QStringLiteral(": ") + ExceptionText(e));
  }
}

}  // namespace qm
