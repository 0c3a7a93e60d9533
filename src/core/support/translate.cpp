/*
 * Holds the program's active translations. LoadLanguageFile reads a .lng file into a LanguageFile
 * of named sections and swaps it in under g_mutex. Translate looks keys up in that table and falls
 * back to the German text it is given. A file's bytes are decoded by a UTF-16 byte-order mark, or
 * as 8-bit text without one, then split into lines kept per section. Helpers choose a file from
 * the locale, list the program folder's files and read a file's own language name.
 */
#include "support/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <mutex>
#include <vector>

#include "support/error.h"
#include "support/format.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace qm {

namespace {

// A language file as read: sections with their lines, kept exactly as written.
class LanguageFile {
 public:
  // False when the file exists but cannot be read; a missing file loads empty.
  bool Load(const QString& path, QString* error = nullptr);
  // False when the section or the key is missing.
  bool Lookup(const QString& section, const QString& key, QString& value);

 private:
  struct Section {
    QString name;
    QStringList lines;
  };
  std::vector<Section> sections_;
  // Lookup starts its circular search here, so repeated lookups in one section find it at the
  // first step.
  size_t last_ = 0;  // the section found by the previous search
};

QString DecodeLanguageFile(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE"))
    return QStringDecoder(QStringDecoder::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
  if (bytes.startsWith("\xFE\xFF"))
    return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
  return Decode8Bit(bytes);
}

bool LanguageFile::Load(const QString& path, QString* error) {
  sections_.clear();
  last_ = 0;
  // A missing file or an empty path leaves the table empty, so every Translate returns its
  // default.
  if (path.isEmpty() || !QFileInfo::exists(path)) return true;
  QFile file(path);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  const QStringList lines = SplitLines(DecodeLanguageFile(bytes));

  Section* current = nullptr;
  for (const QString& line : lines) {
    // Empty lines are never stored, so they cannot hold a key.
    if (line.isEmpty() || line == QStringLiteral("\x1A")) continue;
    // A header needs at least two characters; "[]" gives a section with an empty name. The name is
    // not trimmed.
    if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
      const QString name = line.mid(1, line.size() - 2);
      // Reset before the repeat check, so the lines of a repeated section have nowhere to go and
      // are dropped.
      current = nullptr;
      bool repeated = false;
      for (const Section& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) repeated = true;
      // A repeated section is dropped with all its lines: the first one counts.
      if (!repeated) {
        sections_.push_back({name, {}});
        // Taken again after every push_back, so a reallocation of sections_ never leaves this
        // pointer stale.
        current = &sections_.back();
      }
      continue;
    }
    // Lines before the first header are dropped.
    if (current) current->lines.append(line);
  }
  return true;
}

bool LanguageFile::Lookup(const QString& section, const QString& key, QString& value) {
  const size_t count = sections_.size();
  if (count == 0) return false;
  if (last_ >= count) last_ = 0;
  for (size_t step = 0; step < count; ++step) {
    // With 3 sections and last_ at 2, the search tries sections 2, 0 and 1.
    const size_t at = (last_ + step) % count;
    if (sections_[at].name.compare(section, Qt::CaseInsensitive) != 0) continue;
    last_ = at;
    for (const QString& line : sections_[at].lines) {
      const qsizetype eq = line.indexOf(u'=');
      // Section names match without regard to case, but keys match exactly and untrimmed, so in "a
      // = b" the key is "a ".
      if (eq >= 0 && QStringView(line).left(eq) == key) {
        // Everything after the first '=' is the value: "a=b=c" gives key "a" and value "b=c".
        value = line.mid(eq + 1);
        return true;
      }
    }
    // Only the first section with a matching name is searched; Load keeps no second one.
    return false;
  }
  return false;
}

std::mutex g_mutex;
LanguageFile g_language;
QString g_languagePath;

}  // namespace

QString Translate(const QString& section, const QString& key, const QString& germanDefault) {
  // The lock also covers Lookup's change to last_.
  std::lock_guard lock(g_mutex);
  QString value;
  return g_language.Lookup(section, key, value) ? value : germanDefault;
}

void LoadLanguageFile(const QString& path) {
  LanguageFile loaded;
  QString error;
  // The file is read outside the lock, so a slow read does not hold up Translate.
  const bool read = loaded.Load(path, &error);
  {
    // The lock lives only in this block. The error below calls Translate, which takes g_mutex
    // again, and the non-recursive mutex would deadlock if it were still held.
    std::lock_guard lock(g_mutex);
    // The table is replaced even when reading fails; Load has emptied it, so the defaults show.
    g_language = std::move(loaded);
    g_languagePath = path;
  }
  // The texts stay at their defaults; the start-up shows the reason.
  if (!read)
    throw UserError(
        FillPlaceholders(Translate("Main", "LanguageFileError",
                                   QStringLiteral("Die Sprachdatei %s kann nicht gelesen "
                                                  "werden (%s).")),
                         QStringLiteral("%s"), {path, error}));
}

QString LanguageFilePath() {
  std::lock_guard lock(g_mutex);
  return g_languagePath;
}

QString ReadLanguageName(const QString& path) {
  LanguageFile file;
  // A file that cannot be read loads empty and falls through to its file name.
  file.Load(path);
  QString name;
  if (file.Lookup(QStringLiteral("LangOptions"), QStringLiteral("LanguageName"), name)) return name;
  return QFileInfo(path).fileName();
}

QStringList ListLanguageFiles() {
  return QDir(ProgramFolder())
      .entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList LocaleLanguages() {
  QString locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(name);
    if (!locale.isEmpty()) break;
  }
  // In the C locale a program's output is fixed, so LANGUAGE does not count there.
  const bool plain = locale.isEmpty() || locale == QLatin1String("C") ||
                     locale == QLatin1String("POSIX") || locale.startsWith(QLatin1String("C."));
  QStringList wanted;
  // LANGUAGE is ignored in the C locale. Otherwise LANGUAGE="fr:de" with LANG="en_US.UTF-8" gives
  // fr, de, en_US.UTF-8.
  if (!plain) wanted = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
  if (!locale.isEmpty()) wanted << locale;
  return wanted;
}

QString LocaleLanguageFile() {
  const QString german = QStringLiteral("deutsch.lng");
  const QString english = QStringLiteral("english.lng");
  const bool haveEnglish = QFileInfo::exists(ProgramFolder() + english);
  for (const QString& entry : LocaleLanguages()) {
    // The language code: "de" of "de_DE.UTF-8@euro".
    const QString code = entry.section(QRegularExpression(QStringLiteral("[_.@]")), 0, 0);
    // German is chosen without checking that deutsch.lng exists.
    if (code.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0) return german;
    if (haveEnglish && code.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) return english;
  }
  // LANG=fr_FR gives code "fr", which matches neither language, so the result is english.lng when
  // present, else deutsch.lng.
  return haveEnglish ? english : german;
}

bool IsUnicodeFile(const QString& path) {
  QFile file(path);
  QByteArray head;
  if (file.open(QIODevice::ReadOnly)) head = file.read(4);
  // A readable file shorter than four bytes also counts as Unicode.
  if (head.size() < 4) {
    const QString error = file.error() == QFileDevice::NoError ? QStringLiteral("file too short")
                                                               : file.errorString();
    WriteLog(QStringLiteral("Error - Check Unicode of File \"") + path + QStringLiteral("\": ") +
             error);
    return true;
  }
  return head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
}

}  // namespace qm
