#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace qm::test {

// Gives each test its own data folder (XDG_CONFIG_HOME) and working folder, and
// turns logging on; restores everything afterwards.
class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  QString root() const { return dir_.path(); }        // no trailing "/"
  QString path(const QString& rel) const { return dir_.path() + "/" + rel; }
  QString dataFolder() const;                         // ".../config/Quillmark Pro/"
  QString settingsFile() const { return dataFolder() + "settings.ini"; }
  QString log() const;                                // the log's whole text

 private:
  QTemporaryDir dir_;
  QByteArray oldXdg_;
  bool hadXdg_ = false;
};

QByteArray ReadAll(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);
// A small valid PostScript document with the given number of pages and words.
QByteArray SamplePostScript(const QString& title, int pages = 1, const QString& word = "Hello");

struct ProcResult {
  int exitCode = -1;
  QByteArray out, err;
};
// Runs the built quillmark with the given arguments (no shell), environment
// XDG_CONFIG_HOME taken from the current process, in `workDir`.
ProcResult RunQuillmark(const QStringList& args, const QString& workDir = {},
                        const QByteArray& stdinData = {});

}  // namespace qm::test
