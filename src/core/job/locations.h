#pragma once
#include <QString>

namespace qm {

struct ConversionSettings;

// Where a document's intermediate PostScript file goes; creates it, empty.
// Raises when it cannot be created.
QString CreatePostScriptFile(const ConversionSettings& s, const QString& psName);

// The path in the output folder for a PostScript name or input path.
QString OutputPathFor(const ConversionSettings& s, const QString& path);

// Folder part (with trailing "/") and file-name part of a path.
QString FolderPart(const QString& path);
QString FileNamePart(const QString& path);
// The path with its extension (from the last "." of the file name on) replaced.
QString ChangeExt(const QString& path, const QString& ext);

}  // namespace qm
