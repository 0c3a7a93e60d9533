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

// True when the file starts with a UTF-16 byte-order mark, and also when it cannot
// be read (logged as "Error - Check Unicode of File ...").
bool IsUnicodeFile(const QString& path);

}  // namespace qm
