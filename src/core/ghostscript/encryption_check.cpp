/*
 * Warns when the Ghostscript installation chosen in the settings is older than the version an
 * encrypted PDF needs. The required version comes packed as major * 100 + minor, is split, and is
 * compared through the installation's IsOlderThan. A translated headline and text then go to
 * HtmlMessageDlg as an error box with OK alone. Any exception is swallowed, so the caller's run
 * goes on.
 */
#include "ghostscript/encryption_check.h"

#include "job/host.h"
#include "settings/conversion_settings.h"
#include "support/format.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"

namespace qm {

void CheckEncryptionVersion(RunHost& host, const ConversionSettings& s, int required) {
  try {
    // No installation selected means nothing to compare, so there is no warning.
    if (!s.ghostscript) return;
    // Example: required 905 splits into 9 and 5, and the headline shows "9.5".
    const int major = required / 100;
    const int minor = required % 100;
    if (!s.ghostscript->IsOlderThan(GhostscriptInstallations::MakeVersion(major, minor))) return;
    const QString headline = ReplaceFirst(
        Translate(QStringLiteral("Main"), QStringLiteral("CheckGsVer1"),
                  QStringLiteral("Für diese PDF-Erstellung mit Verschlüsselung wird mindestens die "
                                 "Version %s von Ghostscript benötigt.")),
        QStringLiteral("%s"), QStringLiteral("%1.%2").arg(major).arg(minor));
    const QString text =
        Translate(QStringLiteral("Main"), QStringLiteral("CheckGsVer2"),
                  QStringLiteral("Die erstellten PDF enthalten entweder keine Verschlüsselung, "
                                 "oder sind fehlerhaft.")) +
        u' ' +
        Translate(QStringLiteral("Main"), QStringLiteral("CheckGsVer3"),
                  QStringLiteral("Sie können die verwendete Ghostscript-Installation in den "
                                 "Optionen überprüfen."));
    // With mbOK alone, an unattended run writes the text to the log instead of showing a box.
    HtmlMessageDlg(host, s, headline, text, 0, mbOK, DlgKind::Error);
  } catch (...) {
    // Only a warning; the run goes on whatever happened here.
  }
}

}  // namespace qm
