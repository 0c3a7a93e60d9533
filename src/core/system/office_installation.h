#pragma once
#include <QString>
#include <cstdint>

namespace qm {

// The LibreOffice installation that the office stages start: the one whose soffice
// is on PATH. Each module present stands in for one office application: Writer for
// "Word", Calc for "Excel", Impress for "PowerPoint".
struct OfficeInstallation {
  QString soffice;  // empty: no LibreOffice found
  QString baseDir;  // ends with "/"
  QString name;     // "LibreOffice"
  QString version;  // main and minor version, "7.4"; empty when unreadable
};
OfficeInstallation FindOfficeInstallation();
// Only the soffice on PATH (empty when LibreOffice is not there), without reading
// the installation's version.
QString FindSoffice();

// Whether the printers are reached through the local CUPS socket, so that an office
// without any network still finds them.
bool PrintServerIsLocalSocket();

// The module that stands in for an application's registry prefix ("Word" →
// "LibreOffice Writer"); empty for an unknown prefix.
QString OfficeModuleName(const QString& prefix);

// Version codes: 5 for an application whose LibreOffice module is installed (it
// opens every listed format), 7 when none is found.
uint8_t GetOfficeVersion(const QString& prefix);

// One line of HTML text for the application (section Tools: OfficeX, NoOffice, ...).
QString GetOfficeVersionText(const QString& prefix, const QString& displayName);

// The lines for Word, Excel and PowerPoint joined by "<br>".
QString GetOfficeInfo();

}  // namespace qm
