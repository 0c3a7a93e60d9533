#pragma once
#include <QString>
#include <QStringList>

#include "settings/support_archive.h"

class QWidget;

namespace qm {

// The product's web site. Every web command opens this address or a page below it.
inline constexpr char kProductWebSite[] = "https://www.quillmark.example/";
// Where questions and support archives go.
inline constexpr char kSupportAddress[] = "support@quillmark.example";

// An address on the product's web site: kProductWebSite + `path` ("/redir/gs").
QString ProductWebPage(const QString& path = {});

// Opens a file or an address with the desktop's default application (xdg-open, run
// without a shell). Returns at once; a start or exit failure of xdg-open is logged
// with its exit status when it arrives.
void OpenWithDesktop(const QString& target);

// Starts the mail program (`command`: xdg-email or a stand-in) with `args`, without a
// shell. Returns at once; when it cannot start or ends with a non-zero status, that is
// logged and shown as the MailFehler message over `owner` (or centred, when `owner`
// has gone by then). The program outlives `owner`.
void StartMailProgram(QWidget* owner, const QString& command, const QStringList& args);

// The primary screen's size and vertical logical DPI; zeros without a screen.
ScreenFacts PrimaryScreenFacts();

}  // namespace qm
