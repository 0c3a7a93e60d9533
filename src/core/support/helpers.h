#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace qm {

// The program's version (major, minor, release, build) formatted with `pattern`,
// e.g. "%d.%d (build %3:d)".
QString GetVersionText(const QString& pattern);

// Free and total bytes of the file system holding `path`; 0 and 0 when unknown.
void GetDiskSpace(const QString& path, uint64_t& freeBytes, uint64_t& totalBytes);

// A date and time as text in the user's locale: the short date, a blank and the
// long time (without time zone); the time is left out at exactly midnight.
QString DateTimeToText(const QDateTime& when);

// The temporary folder, always ending with "/".
QString GetTempFolder();

}  // namespace qm
