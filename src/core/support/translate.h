#pragma once
#include <QString>

namespace qm {

// Looks a text up in the active language file; falls back to the German default.
QString Translate(const QString& section, const QString& key, const QString& germanDefault);

// Loads the active language file (an empty file when it does not exist).
void LoadLanguageFile(const QString& path);

}  // namespace qm
