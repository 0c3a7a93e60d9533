/*
 * Finds the LibreOffice installation whose soffice is on PATH and reports, for the application
 * prefixes Word, Excel and PowerPoint, whether the matching module is installed.
 * FindOfficeInstallation follows soffice through symlinks to its program folder, takes that
 * folder's parent as the base, and reads the version from share/registry/main.xcd.
 * GetOfficeVersion looks for the module's registry file under that base, and GetOfficeVersionText
 * turns its code into one translated line. Each of these calls searches PATH again; only the
 * version reading is cached.
 */
#include "system/office_installation.h"

#include <cups/cups.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/format.h"
#include "support/translate.h"

namespace qm {

namespace {

// One application prefix and the LibreOffice module that stands in for it; registry is a file name
// looked up under share/registry/.
struct App {
  const char* prefix;
  const char* module;    // LibreOffice's name of the module
  const char* registry;  // its configuration file, present when the module is installed
};
constexpr App kApps[] = {
    {"Word", "Writer", "writer.xcd"},
    {"Excel", "Calc", "calc.xcd"},
    {"PowerPoint", "Impress", "impress.xcd"},
};

// An exact, case-sensitive match; any other prefix gives nullptr, which becomes code 7 or an empty
// module name.
const App* FindApp(const QString& prefix) {
  for (const App& a : kApps)
    if (prefix == QLatin1String(a.prefix)) return &a;
  return nullptr;
}

// The version from the installation's main configuration file. That file is large,
// so its reading is kept while the file stays unchanged.
QString ReadVersion(const QString& mainXcd) {
  // The cache is shared across threads under the mutex. A missing or unreadable file caches an
  // empty version until its path or modification time changes.
  static QMutex mutex;
  static QString cachedPath, cachedVersion;
  static QDateTime cachedTime;
  const QFileInfo info(mainXcd);
  QMutexLocker lock(&mutex);
  if (info.filePath() == cachedPath && info.lastModified() == cachedTime) return cachedVersion;
  QString version;
  QFile f(mainXcd);
  if (f.open(QIODevice::ReadOnly)) {
    // Takes the first value after ooSetupVersion, trimmed: "<value> 7.4 </value>" gives "7.4".
    static const QRegularExpression re(
        QStringLiteral("<prop oor:name=\"ooSetupVersion\">\\s*<value>([^<]+)</value>"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(f.readAll()));
    if (m.hasMatch()) version = m.captured(1).trimmed();
  }
  cachedPath = info.filePath();
  cachedTime = info.lastModified();
  cachedVersion = version;
  return version;
}

}  // namespace

QString FindSoffice() {
  return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

OfficeInstallation FindOfficeInstallation() {
  OfficeInstallation inst;
  const QString found = FindSoffice();
  if (found.isEmpty()) return inst;
  // If the path cannot be resolved, the PATH name is used. For example, /usr/bin/soffice linking
  // to /usr/lib/libreoffice/program/soffice gives baseDir /usr/lib/libreoffice/, while soffice
  // keeps /usr/bin/soffice.
  const QString real = QFileInfo(found).canonicalFilePath();
  // soffice lives in <base>/program/.
  const QDir programDir = QFileInfo(real.isEmpty() ? found : real).absoluteDir();
  inst.soffice = found;
  inst.baseDir =
      QDir::cleanPath(programDir.absoluteFilePath(QStringLiteral(".."))) + QLatin1Char('/');
  inst.name = QStringLiteral("LibreOffice");
  inst.version = ReadVersion(inst.baseDir + QStringLiteral("share/registry/main.xcd"));
  return inst;
}

bool PrintServerIsLocalSocket() {
  // A leading '/' means CUPS names a domain socket path rather than a host.
  const char* server = cupsServer();
  return server != nullptr && server[0] == '/';
}

QString OfficeModuleName(const QString& prefix) {
  const App* app = FindApp(prefix);
  return app == nullptr ? QString() : QStringLiteral("LibreOffice ") + QLatin1String(app->module);
}

uint8_t GetOfficeVersion(const QString& prefix) {
  const App* app = FindApp(prefix);
  // "Excel" gives 5 only when share/registry/calc.xcd exists; otherwise, including when no soffice
  // is found, it gives 7.
  if (app == nullptr) return 7;
  const OfficeInstallation inst = FindOfficeInstallation();
  if (inst.soffice.isEmpty()) return 7;
  return QFileInfo::exists(inst.baseDir + QStringLiteral("share/registry/") +
                           QLatin1String(app->registry))
             ? 5
             : 7;
}

QString GetOfficeVersionText(const QString& prefix, const QString& displayName) {
  const uint8_t code = GetOfficeVersion(prefix);
  const QString module = OfficeModuleName(prefix);
  const QString s = QStringLiteral("%s");
  // Translates the key in section Tools, falling back to the German text, then replaces its first
  // "%s" with value.
  auto line = [&](const char* key, const char* german, const QString& value) {
    return ReplaceFirst(
        Translate(QStringLiteral("Tools"), QLatin1String(key), QString::fromUtf8(german)), s,
        value);
  };
  // displayName appears only for an unknown prefix; "Word" gives "kein LibreOffice Writer
  // gefunden".
  if (code == 7)
    return line("NoOffice", "kein %s gefunden", module.isEmpty() ? displayName : module);
  // Only an installed module gives a version code; it names what was found.
  const QString version = FindOfficeInstallation().version;
  return line("OfficeX", "%s gefunden - kompatibel",
              version.isEmpty() ? module : module + QLatin1Char(' ') + version);
}

QString GetOfficeInfo() {
  return GetOfficeVersionText(QStringLiteral("Word"), QStringLiteral("Winword")) +
         QStringLiteral("<br>") +
         GetOfficeVersionText(QStringLiteral("Excel"), QStringLiteral("Excel")) +
         QStringLiteral("<br>") +
         GetOfficeVersionText(QStringLiteral("PowerPoint"), QStringLiteral("PowerPoint"));
}

}  // namespace qm
