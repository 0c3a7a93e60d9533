/*
 * Helpers shared by the tests. ScopedEnv sets or unsets one environment variable and restores it
 * when destroyed. TempEnv stacks several of them to send the config home to a temporary folder and
 * fix the message language; it resets the cached data folder and settings path, turns logging on,
 * and undoes all of this in reverse when it goes away. Exec runs an external program with an
 * optional working folder, extra variables and stdin, and the PDF and program wrappers build on
 * it. RecordingHost replaces the user interface by recording message boxes and answering password
 * questions from its fields.
 */
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cstdlib>

#include "support/ini_file.h"
#include "support/log.h"
#include "support/paths.h"
#include "system/printers.h"

namespace qm::test {

// had_ tells an unset variable apart from one set to an empty value. A null value unsets the
// variable, while an empty non-null value sets it empty.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
  if (value.isNull())
    qunsetenv(name);
  else
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    qputenv(name_, old_);
  else
    qunsetenv(name_);
}

// The config subfolder must exist before XDG_CONFIG_HOME points at it. ForgetDataFolder then makes
// DataFolder recompute its path from the new variable.
TempEnv::TempEnv() {
  QDir().mkpath(dir_.path() + "/config");
  xdg_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
  // Only the messages' language: numbers and dates keep the caller's locale.
  if (qEnvironmentVariableIsSet("LC_ALL"))
    locale_.push_back(std::make_unique<ScopedEnv>("LANG", qgetenv("LC_ALL")));
  locale_.push_back(std::make_unique<ScopedEnv>("LC_ALL", QByteArray()));
  locale_.push_back(std::make_unique<ScopedEnv>("LANGUAGE", QByteArray()));
  locale_.push_back(std::make_unique<ScopedEnv>("LC_MESSAGES", "de_DE.UTF-8"));
  ForgetDataFolder();
  SetSettingsFile(DataFolder() + "settings.ini");
  LogEnabled = true;
}

TempEnv::~TempEnv() {
  // Logging goes off first, and the cached data folder is forgotten after XDG is restored.
  // Otherwise nothing afterwards writes to or keeps a path into the removed temporary folder.
  LogEnabled = false;
  while (!locale_.empty()) locale_.pop_back();  // in reverse, so each restores its own
  xdg_.reset();
  ForgetDataFolder();
  SetSettingsFile(QString());
}

QString TempEnv::dataFolder() const { return dir_.path() + "/config/Quillmark Pro/"; }

QString TempEnv::log() const { return QString::fromUtf8(ReadAll(dataFolder() + "protokoll.txt")); }

int TempEnv::savedExitCode() const {
  // Gives -1 when no exit code was saved.
  return IniFile(settingsFile()).ReadInteger("Error", "ExitCode", -1);
}

QStringList TempEnv::savedExitText() const {
  const IniFile ini(settingsFile());
  QStringList lines;
  const int n = ini.ReadInteger("Error", "ExitTextCount", 0);
  // Reads ExitTextCount, then ExitText0 up to ExitText(n-1). A missing count gives an empty list.
  for (int i = 0; i < n; ++i) lines << ini.ReadString("Error", QString("ExitText%1").arg(i), "");
  return lines;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A missing or unreadable file gives an empty array, the same as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& data) {
  // Creates parent folders first. A file that cannot be opened aborts the whole test process
  // instead of returning.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  f.write(data);
}

void WriteScript(const QString& path, const QByteArray& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  // Owner-only read, write and execute (0700) make the script runnable.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray SamplePostScript(const QString& title, int pages, const QString& word) {
  QByteArray ps;
  // The header lines end in CRLF and the page lines in LF. With pages 2 there are "%%Page: 1 1"
  // and "%%Page: 2 2", each page showing the word and its number.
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

ProcResult Exec(const QString& program, const QStringList& args, const ProcOptions& options) {
  QProcess p;
  if (!options.workDir.isEmpty()) p.setWorkingDirectory(options.workDir);
  // Each entry is "NAME=value", split at the first '=' and laid over the current environment.
  if (!options.env.isEmpty()) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : options.env) {
      const qsizetype eq = pair.indexOf(u'=');
      e.insert(pair.left(eq), pair.mid(eq + 1));
    }
    p.setProcessEnvironment(e);
  }
  p.start(program, args);
  ProcResult r;
  if (!p.waitForStarted()) return r;
  if (!options.input.isEmpty()) p.write(options.input);
  // Closing stdin after writing the input gives the child end-of-file.
  p.closeWriteChannel();
  // After 300000 ms (five minutes) the child is killed. Then, as after a crash, exitCode keeps its
  // default and only the output read so far is returned.
  if (!p.waitForFinished(300000)) {
    p.kill();
    p.waitForFinished();
  } else if (p.exitStatus() == QProcess::NormalExit) {
    r.exitCode = p.exitCode();
  }
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

ProcResult RunQuillmark(const QStringList& args, const QString& workDir, const QByteArray& input) {
  return Exec(QStringLiteral(QM_QUILLMARK_EXE), args, {.workDir = workDir, .input = input});
}

QString PdfText(const QString& pdf) {
  return Exec(QStringLiteral("pdftotext"), {pdf, "-"}).out;
}

QString PdfInfo(const QString& pdf, const QString& field) {
  // Matches the "Field: value" line of pdfinfo's output. The result is an empty string if the
  // field is absent.
  const QRegularExpression line("^" + QRegularExpression::escape(field) + ":\\s*(.*)$",
                                QRegularExpression::MultilineOption);
  return line.match(Exec(QStringLiteral("pdfinfo"), {pdf}).out).captured(1).trimmed();
}

QString PdfEncryption(const QString& pdf, const QString& password) {
  const ProcResult r =
      Exec(QStringLiteral("qpdf"), {"--password=" + password, "--show-encryption", pdf});
  // Both streams are joined, so callers can search the encryption report wherever qpdf printed it.
  return r.out + r.err;
}

bool CupsQueues() {
  // True only when both test print queues exist.
  return GetPrinterIndex(QStringLiteral("QM-PS")) >= 0 &&
         GetPrinterIndex(QStringLiteral("QM-PCL")) >= 0;
}

int RecordingHost::ShowMessage(const QString& headline, const QString& message, int,
                               uint16_t buttons, DlgKind kind) {
  // Records the box and always answers mrOk.
  boxes.push_back({headline, message, buttons, kind});
  return mrOk;
}

bool RecordingHost::AskPassword(const QString&, bool& save, QString& typed) {
  ++passwordQuestions;
  save = false;
  typed = password;
  // Never offers to save the password. An empty preset password answers as a cancel.
  return !password.isEmpty();
}

void RecordingHost::ProcessEvents() {
  ++events;
  // onEvents lets a test act while the code under test processes events.
  if (onEvents) onEvents();
}

}  // namespace qm::test
