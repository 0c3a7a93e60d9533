// The settings file: the INI reader and everything the settings take from it.
#include "fuzz_support.h"
#include "settings/conversion_settings.h"
#include "support/ini_file.h"
#include "system/ghostscript_installations.h"

QM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm;
  const QString path = fuzz::WriteInput(data, size, QStringLiteral("settings.ini"));
  IniFile ini(path);
  // Every key of every section is read as each of the four types, so each conversion meets every
  // value, including text that is no number or truth value.
  for (const QString& section : ini.ReadSections())
    for (const QString& key : ini.ReadSection(section)) {
      (void)ini.ReadString(section, key, QString());
      (void)ini.ReadInteger(section, key, 0);
      (void)ini.ReadFloat(section, key, 0.0);
      (void)ini.ReadBool(section, key, false);
    }
  // The pool is built from an empty list once per process, so the loaded settings find no
  // installation to select.
  static const GhostscriptInstallations pool{
      std::vector<std::unique_ptr<GhostscriptInstallation>>{}};
  ConversionSettings s;
  LoadConversionSettings(s, pool, path);
  (void)s.PermissionSet();
  return 0;
}
