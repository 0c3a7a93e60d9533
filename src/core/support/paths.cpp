#include "support/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "support/error.h"
#include "support/files.h"
#include "support/helpers.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/translate.h"

namespace qm {

namespace {

std::mutex g_folderMutex;
QString g_dataFolder;
QString g_programFolder;  // override
QString g_settingsFile;

QString HomeFolder() {
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) {
    if (const passwd* pw = getpwuid(getuid())) home = QString::fromLocal8Bit(pw->pw_dir);
  }
  return home;
}

QString ConfigBase() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  return HomeFolder() + QStringLiteral("/.config");
}

// Creates the folder private to the user; an existing folder of ours is made private too.
void MakePrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  QDir().mkpath(QFileInfo(folder).absolutePath());
  if (::mkdir(path.constData(), 0700) != 0) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 07777) != 0700)
      ::chmod(path.constData(), 0700);
  }
}

QString ExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  const QFileInfo exe(QStringLiteral("/proc/self/exe"));
  return QFileInfo(exe.symLinkTarget()).absolutePath();
}

}  // namespace

QString DataFolder() {
  std::lock_guard lock(g_folderMutex);
  if (g_dataFolder.isEmpty()) {
    QString base = ConfigBase();
    if (base.isEmpty() || base == QLatin1String("/.config")) base = QDir::tempPath();
    const QString folder = QDir::cleanPath(base + QStringLiteral("/Quillmark Pro"));
    MakePrivateFolder(folder);
    g_dataFolder = WithSlash(folder);
  }
  return g_dataFolder;
}

void ForgetDataFolder() {
  std::lock_guard lock(g_folderMutex);
  g_dataFolder.clear();
}

QString ProgramFolder() {
  {
    std::lock_guard lock(g_folderMutex);
    if (!g_programFolder.isEmpty()) return g_programFolder;
  }
  const QString exeFolder = ExecutableFolder();
  if (!exeFolder.isEmpty() &&
      !QDir(exeFolder).entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden).isEmpty())
    return WithSlash(exeFolder);
  return WithSlash(QStringLiteral(QM_DATA_DIR));
}

void SetProgramFolder(const QString& folder) {
  std::lock_guard lock(g_folderMutex);
  g_programFolder = folder.isEmpty() ? QString() : WithSlash(folder);
}

const QString& SettingsFile() {
  return g_settingsFile;
}

void SetSettingsFile(const QString& path) {
  g_settingsFile = path;
}

bool TryOpen(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    WriteLog(QStringLiteral("Error TryOpen: ") + path);
    return false;
  }
  ::close(fd);
  return true;
}

QString FindLegacySettings() {
  // A settings file beside the program (a portable copy) is taken over when that
  // folder is writable; the test write proves it. There is no system-wide folder
  // to try on this platform.
  QString candidate = ProgramFolder() + QStringLiteral("settings.ini");
  try {
    IniFile ini(candidate);
    ini.WriteString(QStringLiteral("Tools"), QStringLiteral("TestForWrite"),
                    DateTimeToText(QDateTime::currentDateTime()));
    ini.UpdateFile();
  } catch (const std::exception&) {
    candidate.clear();
  }
  return candidate;
}

QString LocateSettingsFile() {
  const QString target = DataFolder() + QStringLiteral("settings.ini");
  if (QFileInfo::exists(target)) return target;
  const QString legacy = FindLegacySettings();
  if (!legacy.isEmpty() && QFile::copy(legacy, target))  // never overwrites
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

namespace {

// This user's folders in `dir` matching `pattern` whose process (the number in dash
// separated part `field`) has ended.
void RemoveFoldersOfEndedProcesses(const QDir& dir, const QString& pattern, int field) {
  for (const QFileInfo& d :
       dir.entryInfoList({pattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = d.fileName().section(u'-', field, field).toLongLong(&ok);
    if (!ok || pid <= 0 || d.isSymLink() || d.ownerId() != ::getuid()) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    if (QDir(d.filePath()).removeRecursively())
      WriteLog(QStringLiteral("Rest entfernt: ") + d.filePath());
  }
}

}  // namespace

void RemoveLeftoversOfEndedRuns() {
  const QDir dir(DataFolder());
  if (DataFolder().isEmpty() || !dir.exists()) return;
  // Argument files are no longer written; any one found is a killed run's.
  for (const QFileInfo& f :
       dir.entryInfoList({QStringLiteral("paramgs-*.inf")}, QDir::Files | QDir::Hidden)) {
    if (QFile::remove(f.filePath())) WriteLog(QStringLiteral("Rest entfernt: ") + f.filePath());
  }
  // A run's private folder carries its process id: only an ended process's goes.
  RemoveFoldersOfEndedProcesses(dir, QStringLiteral("run-*-*"), 1);
  // So do Ghostscript's private temporary folders, among other users' files.
  for (const QString& temp : {QDir::tempPath(), QStringLiteral("/tmp")}) {
    RemoveFoldersOfEndedProcesses(QDir(temp), QStringLiteral("quillmark-gs-*-*"), 2);
    if (QDir(temp).canonicalPath() == QDir(QStringLiteral("/tmp")).canonicalPath()) break;
  }
}

void StartUp(bool startedWithArguments, const std::function<QString()>& chooseLanguage) {
  try {
    WriteLog(QStringLiteral("Start Initialisierung Tools"));
    ForgetDataFolder();
    SetSettingsFile(LocateSettingsFile());
    RemoveLeftoversOfEndedRuns();

    if (!startedWithArguments) {
      LoggingIniFile ini(SettingsFile());
      if (ini.ReadString(QStringLiteral("Allgemein"), QStringLiteral("LgFile"), QString())
              .isEmpty() &&
          chooseLanguage) {
        const QString chosen = chooseLanguage();
        if (!chosen.isEmpty()) {
          ini.WriteString(QStringLiteral("Allgemein"), QStringLiteral("LgFile"), chosen);
          ini.UpdateFile();
        }
      }
    }

    // A saved choice wins; until there is one, the user's locale decides.
    const IniFile ini(SettingsFile());
    QString lgFile =
        ini.ReadString(QStringLiteral("Allgemein"), QStringLiteral("LgFile"), QString());
    // Only a file name: the setting must not lead the reader out of the program folder.
    lgFile = QFileInfo(lgFile).fileName();
    if (lgFile.isEmpty()) lgFile = LocaleLanguageFile();
    LoadLanguageFile(ProgramFolder() + lgFile);

    WriteLog(QStringLiteral("Ende Initialisierung Tools"));
  } catch (const std::exception& e) {
    const QString text = ExceptionText(e);
    WriteLog(QStringLiteral("Fehler: ") + text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

void ShutDown() {
  SetSettingsFile(QString());
  ForgetDataFolder();
}

}  // namespace qm
