#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace qm {

// An INI file held in memory: read whole when constructed, written back whole by
// UpdateFile. Section and key names compare without regard to case; values are the
// raw text after the first "=". The file is UTF-8 with CR LF line ends.
class IniFile {
 public:
  explicit IniFile(QString fileName);
  virtual ~IniFile() = default;

  const QString& FileName() const { return fileName_; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  // Floats are written and read in the user's locale format.
  double ReadFloat(const QString& section, const QString& key, double def) const;

  virtual void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteFloat(const QString& section, const QString& key, double value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSection(const QString& section) const;  // keys in file order
  QStringList ReadSections() const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);

  // Writes the whole file atomically (a crash never leaves a truncated file).
  // Raises UserError when the file cannot be written.
  void UpdateFile();

 protected:
  struct Entry {
    QString key;
    QString value;
    bool comment = false;  // a line kept as written (comment or no "="), in `value`
  };
  struct Section {
    QString name;
    std::vector<Entry> entries;
  };
  void InheritedWriteString(const QString& section, const QString& key, const QString& value);

 private:
  const Section* find(const QString& section) const;
  Section* find(const QString& section);

  QString fileName_;
  std::vector<Section> sections_;
};

// The settings file class: every write is logged ("Write Ini: ...") and a failing
// write is logged as "Fehler bei <key>" and never stops the program.
class LoggingIniFile : public IniFile {
 public:
  using IniFile::IniFile;
  void WriteString(const QString& section, const QString& key, const QString& value) override;
};

}  // namespace qm
