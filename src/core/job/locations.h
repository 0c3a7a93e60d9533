#pragma once
#include <QString>

#include "support/files.h"  // the file-name helpers every caller of these uses

namespace qm {

struct ConversionSettings;

// Where a document's intermediate PostScript file goes; creates it, empty.
// Raises when it cannot be created.
QString CreatePostScriptFile(const ConversionSettings& s, const QString& psName);

// The path in the output folder for a PostScript name or input path.
QString OutputPathFor(const ConversionSettings& s, const QString& path);

}  // namespace qm
