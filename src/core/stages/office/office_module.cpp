/*
 * Loads the LibreOffice layer once per process and hands out the cached result. Candidates lists
 * the paths to try in order, Load opens each existing one with dlopen and asks its entry point for
 * a module of kOfficeApiVersion, and the first that answers wins. Failures are collected into one
 * error text. Module keeps that outcome in a static, which LoadOfficeModule and OfficeHelperPath
 * both read.
 */
#include "stages/office/office_module.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "stages/office/office_api.h"
#include "support/format.h"
#include "support/log.h"
#include "support/translate.h"

namespace qm {

namespace {

const char* const kModuleFile = "libqmoffice.so";

QStringList Candidates() {
  const QByteArray forced = qgetenv("QM_OFFICE_MODULE");
  // A set variable, even an empty one or "none", is the only candidate; Load skips both, so the
  // layer then counts as not installed.
  if (!forced.isNull()) return {QString::fromLocal8Bit(forced)};
  QStringList paths;
  if (QCoreApplication::instance() != nullptr)
    paths << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleFile);
  // Also works without a QCoreApplication; the canonical path resolves links, so a linked
  // executable still finds the module beside its real file.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!self.isEmpty())
    paths << QFileInfo(self).absolutePath() + QLatin1Char('/') + QLatin1String(kModuleFile);
#ifdef QM_OFFICE_MODULE_DIR
  paths << QStringLiteral(QM_OFFICE_MODULE_DIR "/") + QLatin1String(kModuleFile);
#endif
  // The first two entries often name the same file, which would otherwise be tried twice.
  paths.removeDuplicates();
  return paths;
}

struct Loaded {
  office::Module* module = nullptr;
  QString path;
  QString error;
};

Loaded Load() {
  Loaded result;
  const QStringList paths = Candidates();
  QStringList reasons;
  for (const QString& path : paths) {
    if (path.isEmpty() || path == QLatin1String("none") || !QFileInfo::exists(path)) continue;
    // Never unloaded: the office bridge keeps threads and caches for the process.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      reasons << QString::fromLocal8Bit(dlerror());
      continue;
    }
    auto entry = reinterpret_cast<QmOfficeModuleEntry>(dlsym(handle, "qm_office_module"));
    // A missing symbol and a wrong version both give null here and the same reason.
    office::Module* module = entry != nullptr ? entry(office::kOfficeApiVersion) : nullptr;
    if (module == nullptr) {
      reasons << path + QStringLiteral(": falsche Version");
      continue;
    }
    WriteLog(QStringLiteral("Office-Modul geladen: ") + path);
    result.module = module;
    result.path = QFileInfo(path).absoluteFilePath();
    return result;
  }
  // No reasons means no candidate file existed, so the generic message naming kModuleFile is used.
  result.error = reasons.isEmpty()
                     ? ReplaceFirst(Translate("Main", "OfficeModuleMissing",
                                              QStringLiteral("Die LibreOffice-Anbindung (%s) "
                                                             "ist nicht installiert.")),
                                    QStringLiteral("%s"), QLatin1String(kModuleFile))
                     : reasons.join(QLatin1Char('\n'));
  return result;
}

const Loaded& Module() {
  // Load runs only on the first call, and a failure is kept too, so a module installed later needs
  // a new process.
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

office::Module* LoadOfficeModule(QString* error) {
  if (error != nullptr) *error = Module().error;
  return Module().module;
}

QString OfficeHelperPath(const QString& name) {
  // Helpers are looked up in the folder the module was actually loaded from.
  if (Module().module == nullptr) return {};
  return QFileInfo(Module().path).absolutePath() + QLatin1Char('/') + name;
}

}  // namespace qm
