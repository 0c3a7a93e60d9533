#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// Looks a text up in the active language file; falls back to the German default.
QString Translate(const QString& section, const QString& key, const QString& germanDefault);

// Loads the active language file (an empty file when it does not exist).
void LoadLanguageFile(const QString& path);

// Path of the active language file (empty before LoadLanguageFile).
QString LanguageFilePath();

// The language's own name (LangOptions/LanguageName) of a .lng file, else its file name.
QString ReadLanguageName(const QString& path);

// File names (without folder) of the *.lng files in the program folder.
QStringList ListLanguageFiles();

// The languages the user asks for, most wanted first, read from the environment as
// gettext reads it: the colon list of LANGUAGE, unless the locale is C or POSIX, then
// the first non-empty of LC_ALL, LC_MESSAGES and LANG.
QStringList LocaleLanguages();

// The language file that fits the user's locale, used while none is saved: the first
// of LocaleLanguages() that is German ("de", "de_AT.UTF-8") gives deutsch.lng, the
// first that is English gives english.lng; with neither, english.lng. english.lng
// counts only when the program folder has it, else deutsch.lng.
QString LocaleLanguageFile();

// True when the file starts with a UTF-16 byte-order mark, and also when it cannot
// be read (logged as "Error - Check Unicode of File ...").
bool IsUnicodeFile(const QString& path);

}  // namespace qm
