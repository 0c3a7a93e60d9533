#pragma once
#include <QString>

#include "settings/support_archive.h"

namespace qm {

// The product's web site. Every web command opens this address or a page below it.
inline constexpr char kProductWebSite[] = "https://www.quillmark.example/";

// An address on the product's web site: kProductWebSite + `path` ("/redir/gs").
QString ProductWebPage(const QString& path = {});

// Opens a file or an address with the desktop's default application (xdg-open, run
// without a shell). Returns at once; a start or exit failure of xdg-open is logged
// with its exit status when it arrives.
void OpenWithDesktop(const QString& target);

// The primary screen's size and vertical logical DPI; zeros without a screen.
ScreenFacts PrimaryScreenFacts();

}  // namespace qm
