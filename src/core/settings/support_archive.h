#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm {

class GhostscriptInstallations;

// What the caller knows of the screen; all 0 without one.
struct ScreenFacts {
  int width = 0, height = 0;
  int dpi = 0;  // logical dots per inch, vertical
};

// The lines of system.txt: version, system, memory, screen, time, program path, the
// office summary, the printers and the Ghostscript installations.
QStringList SystemInfoLines(const GhostscriptInstallations& pool, const ScreenFacts& screen);

// settings.ini as it may leave the machine: without the stored passwords (OpenP,
// ProtP) and the key text they are enciphered with; everything else byte for byte.
QByteArray SettingsForArchive(const QByteArray& ini);

// Writes system.txt and SupportInfo.CAB (MSZIP) into the data folder: system.txt,
// protokoll.txt and settings.ini, each when present, in that order. Returns the
// archive's path. Raises UserError when the cabinet cannot be made; the archive of
// an earlier call then stays as it was.
QString BuildSupportArchive(const GhostscriptInstallations& pool, const ScreenFacts& screen);

}  // namespace qm
