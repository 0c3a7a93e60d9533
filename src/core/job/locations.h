#pragma once
#include <QString>

#include "support/files.h"  // the file-name helpers every caller of these uses

namespace qm {

struct ConversionSettings;

// Creates a document's intermediate PostScript file, empty and private (0600): in the
// PostScript folder when the settings ask for it, else in `privateFolder` when one is
// given, else beside the document. Never overwrites or follows an existing name.
// Raises when it cannot be created.
QString CreatePostScriptFile(const ConversionSettings& s, const QString& psName,
                             const QString& privateFolder = {});

// The path in the output folder for a PostScript name or input path.
QString OutputPathFor(const ConversionSettings& s, const QString& path);

}  // namespace qm
