/*
 * An INI file kept in memory as ordered sections of entries. The constructor parses the decoded
 * lines; comments and lines without "=" are kept as comment entries so UpdateFile writes them
 * back. Each lookup finds sections and keys without regard to case through find, and the typed
 * reads and writes convert through ReadString and WriteString. WriteString is virtual and all
 * typed writes go through it, so LoggingIniFile's override sees every one; InheritedWriteString
 * holds the checks and the storing. Changes stay in memory until UpdateFile.
 */
#include "support/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <utility>

#include "support/error.h"
#include "support/log.h"
#include "support/text_codec.h"

namespace qm {

namespace {

// Without group separators, 1234.5 is written as "1234.5" or "1234,5", not "1,234.5" or "1.234,5".
QLocale FloatLocale() {
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

// A NUL is treated like a line break.
bool HasLineBreak(const QString& s) {
  return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

}  // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {
  QFile file(fileName_);
  // A missing or unreadable file gives an empty object; UpdateFile later creates the file.
  if (!file.open(QIODevice::ReadOnly)) return;
  const QStringList lines = Decode8BitLines(file.readAll());
  Section* current = nullptr;
  for (const QString& raw : lines) {
    // Values are raw up to the line end, so only leading blanks go.
    qsizetype lead = 0;
    while (lead < raw.size() && raw[lead].isSpace()) ++lead;
    const QString line = raw.mid(lead);
    // Blank lines are dropped, so they do not survive a rewrite.
    if (line.trimmed().isEmpty()) continue;
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      // "[ Main ]" gives the section name "Main".
      const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
      current = find(name);  // a repeated section continues the first one
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    // Lines before the first section header are dropped.
    if (!current) continue;
    const qsizetype eq = line.indexOf(u'=');
    // A line with no "=" or with "=" first is kept whole. Otherwise the key is trimmed and the
    // value is the raw rest: "Name = a=b " gives key "Name" and value " a=b ".
    if (line.startsWith(u';') || eq <= 0)
      current->entries.push_back({QString(), line, true});
    else
      current->entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1), false});
  }
}

const IniFile::Section* IniFile::find(const QString& section) const {
  for (const Section& s : sections_)
    if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

IniFile::Section* IniFile::find(const QString& section) {
  // The non-const lookup reuses the const one; the cast is sound because *this is non-const here.
  return const_cast<Section*>(std::as_const(*this).find(section));
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (!e.comment && e.key.compare(key, Qt::CaseInsensitive) == 0) return e.value;
  return def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const QString text = ReadString(section, key, QString()).trimmed();
  bool ok = false;
  // Only decimal after trimming: an empty value, "0x10" or "12a" gives def.
  const int value = text.toInt(&ok, 10);
  return ok ? value : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  // Any nonzero integer is true; a non-number such as "yes" gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  const QString text = ReadString(section, key, QString()).trimmed();
  if (text.isEmpty()) return def;
  bool ok = false;
  double value = FloatLocale().toDouble(text, &ok);
  if (!ok) value = QLocale::c().toDouble(text, &ok);  // written under another locale
  return ok ? value : def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // Subclasses override this. They call InheritedWriteString to store the value without going
  // through the override again.
  InheritedWriteString(section, key, value);
}

// A key starting with "[" would read back as a section header, one starting with ";" as a comment,
// and "]" in a section name would cut the name short on reload.
void IniFile::InheritedWriteString(const QString& section, const QString& key,
                                   const QString& value) {
  // A line break, "=" or bracket in the wrong place would change other keys of the file.
  if (section.trimmed().isEmpty() || HasLineBreak(section) || section.contains(u']') ||
      key.trimmed().isEmpty() || HasLineBreak(key) || key.contains(u'=') ||
      key.trimmed().startsWith(u'[') || key.trimmed().startsWith(u';') || HasLineBreak(value))
    throw UserError(QStringLiteral("Ungültiger Eintrag für die INI-Datei: ") + section +
                    QStringLiteral("|") + key);
  Section* s = find(section);
  if (!s) {
    // A new section goes at the end, trimmed; a new key goes at the end of its section, trimmed as
    // well.
    sections_.push_back({section.trimmed(), {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries)
    if (!e.comment && e.key.compare(key, Qt::CaseInsensitive) == 0) {
      // An existing key keeps its place and only its value changes.
      e.value = value;
      return;
    }
  s->entries.push_back({key.trimmed(), value, false});
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) {
  // The shortest text that reads back as the same double.
  WriteString(section, key, FloatLocale().toString(value, 'g', QLocale::FloatingPointShortest));
}

bool IniFile::SectionExists(const QString& section) const {
  return find(section) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (!e.comment && e.key.compare(key, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QStringList IniFile::ReadSection(const QString& section) const {
  QStringList keys;
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (!e.comment) keys.append(e.key);
  return keys;
}

QStringList IniFile::ReadSections() const {
  QStringList names;
  for (const Section& s : sections_) names.append(s.name);
  return names;
}

void IniFile::EraseSection(const QString& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it)
    if (it->name.compare(section, Qt::CaseInsensitive) == 0) {
      // Only the first matching section is removed, with all its entries.
      sections_.erase(it);
      return;
    }
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
  if (Section* s = find(section))
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
      if (!it->comment && it->key.compare(key, Qt::CaseInsensitive) == 0) {
        s->entries.erase(it);
        return;
      }
}

void IniFile::UpdateFile() {
  QString text;
  for (const Section& s : sections_) {
    // Comment entries are written back as they were, and each section ends with a blank line.
    text += u'[' + s.name + QStringLiteral("]\r\n");
    for (const Entry& e : s.entries)
      text += (e.comment ? e.value : e.key + u'=' + e.value) + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
  }
  // Checked before saving, because the commit creates the file.
  const bool existed = QFileInfo::exists(fileName_);
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw UserError(QStringLiteral("Die Datei ") + fileName_ +
                    QStringLiteral(" kann nicht geschrieben werden: ") + file.errorString());
  // The settings hold the stored passwords: a new file is the user's alone.
  if (!existed) QFile::setPermissions(fileName_, QFile::ReadOwner | QFile::WriteOwner);
}

// The value is masked only when it is not empty, so the log still shows that a password was
// cleared.
void LoggingIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // A stored password's ciphertext is as good as the password while the key is known.
  auto is = [](const QString& name, const char* what) {
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
  };
  const bool secret =
      is(section, "Protection") && (is(key, "OpenP") || is(key, "ProtP") || is(key, "KeyText"));
  WriteLog(QStringLiteral("Write Ini: \"") + section + u'|' + key + u'|' +
           (secret && !value.isEmpty() ? QStringLiteral("********") : value));
  try {
    InheritedWriteString(section, key, value);
  } catch (...) {
    WriteLog(QStringLiteral("Fehler bei ") + key);
  }
}

}  // namespace qm
