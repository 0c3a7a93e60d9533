#pragma once
#include <QString>
#include <cstdint>

namespace qm {

// The program's version (major, minor, release, build) formatted with `pattern`,
// e.g. "%d.%d (build %3:d)".
QString GetVersionText(const QString& pattern);

// Free and total bytes of the file system holding `path`; 0 and 0 when unknown.
void GetDiskSpace(const QString& path, uint64_t& freeBytes, uint64_t& totalBytes);

bool IsWindows2000OrLater();

// The temporary folder, always ending with "/".
QString GetTempFolder();

}  // namespace qm
