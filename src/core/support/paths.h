#pragma once
#include <QString>
#include <functional>

namespace qm {

// The per-user data folder ($XDG_CONFIG_HOME/Quillmark Pro/), created 0700 on first
// use; always ends with "/". Cached after the first call.
QString DataFolder();
void ForgetDataFolder();

// Folder of the language files and help material: the executable's folder when it
// holds *.lng, else the installation's data folder. Ends with "/".
QString ProgramFolder();
// Overrides the detected program folder (tests, portable copies); empty restores detection.
void SetProgramFolder(const QString& folder);

// The settings file, fixed at start-up by StartUp (empty before that).
const QString& SettingsFile();
void SetSettingsFile(const QString& path);

QString LocateSettingsFile();
QString FindLegacySettings();

// Start-up of the settings services. `chooseLanguage` is asked for a language file
// name on the first start without arguments (may be empty or return empty).
void StartUp(bool startedWithArguments, const std::function<QString()>& chooseLanguage = {});
void ShutDown();

// Removes what killed runs left in the data folder: private run folders of ended
// processes and argument files.
void RemoveLeftoversOfEndedRuns();

// True when the file can be opened for reading and writing; logs "Error TryOpen: ".
bool TryOpen(const QString& path);

}  // namespace qm
