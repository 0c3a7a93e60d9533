#pragma once
#include <QByteArray>
#include <QString>

namespace qm {

// Folder part of a path with its trailing "/"; empty when the path names no folder.
QString FolderPart(const QString& path);
// The file-name part of a path (all of it when there is no "/").
QString FileNamePart(const QString& path);
// The path with its extension (from the last "." of the file name on) replaced.
QString ChangeExt(const QString& path, const QString& ext);
// The folder with exactly one trailing "/" added when it has none.
QString WithSlash(QString folder);

// What a path names, without following a symbolic link.
enum class FileType { Missing, Regular, Other };
FileType TypeOf(const QString& path);

// Writes all of `data` to a file descriptor, going on after interrupted writes.
// False (errno set) when a write fails.
bool WriteAll(int fd, const QByteArray& data);

}  // namespace qm
