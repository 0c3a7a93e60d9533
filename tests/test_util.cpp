#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstdlib>

#include "system/printers.h"
#include "support/log.h"
#include "support/paths.h"

namespace qm::test {

TempEnv::TempEnv() {
  hadXdg_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  oldXdg_ = qgetenv("XDG_CONFIG_HOME");
  QDir().mkpath(dir_.path() + "/config");
  qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
  ForgetDataFolder();
  SetSettingsFile(DataFolder() + "settings.ini");
  LogEnabled = true;
}

TempEnv::~TempEnv() {
  LogEnabled = false;
  if (hadXdg_)
    qputenv("XDG_CONFIG_HOME", oldXdg_);
  else
    qunsetenv("XDG_CONFIG_HOME");
  ForgetDataFolder();
  SetSettingsFile(QString());
}

QString TempEnv::dataFolder() const { return dir_.path() + "/config/Quillmark Pro/"; }

QString TempEnv::log() const { return QString::fromUtf8(ReadAll(dataFolder() + "protokoll.txt")); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  f.write(data);
}

QByteArray SamplePostScript(const QString& title, int pages, const QString& word) {
  QByteArray ps;
  ps += "%!PS-Adobe-3.0\r\n";
  ps += "%%Title: " + title.toUtf8() + "\r\n";
  ps += "%%Creator: test\r\n%%For: tester\r\n";
  ps += "%%Pages: " + QByteArray::number(pages) + "\r\n%%EndComments\r\n";
  for (int p = 1; p <= pages; ++p) {
    ps += "%%Page: " + QByteArray::number(p) + " " + QByteArray::number(p) + "\n";
    ps += "/Helvetica findfont 24 scalefont setfont 72 700 moveto (" + word.toLatin1() + " " +
          QByteArray::number(p) + ") show showpage\n";
  }
  ps += "%%EOF\n";
  return ps;
}

QString Exec(const QString& program, const QStringList& args, int* exitCode) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(300000);
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfText(const QString& pdf) { return Exec(QStringLiteral("pdftotext"), {pdf, "-"}); }

bool CupsQueues() {
  return GetPrinterIndex(QStringLiteral("QM-PS")) >= 0 &&
         GetPrinterIndex(QStringLiteral("QM-PCL")) >= 0;
}

ProcResult RunQuillmark(const QStringList& args, const QString& workDir,
                        const QByteArray& stdinData) {
  QProcess p;
  p.setProgram(QStringLiteral(QM_QUILLMARK_EXE));
  p.setArguments(args);
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start();
  p.waitForStarted();
  if (!stdinData.isEmpty()) p.write(stdinData);
  p.closeWriteChannel();
  p.waitForFinished(300000);
  ProcResult r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

}  // namespace qm::test
