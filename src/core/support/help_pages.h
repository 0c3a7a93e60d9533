#pragma once
#include <QString>

namespace qm {

// The manual and the FAQ, generated from the active language file into the data
// folder (Anleitung.htm, FAQ.htm) so that they are always in the user's language.
// The pages are UTF-8 with CR LF line ends and refer to style.css and png/ in the
// program folder. Each call replaces the page whole: a failed write leaves the old
// page (or none), never half a page. Returns the page's path; throws UserError with
// the reason when the page cannot be written.
QString WriteManualPage();
QString WriteFAQPage();

// The program folder as the pages' "file://" address, percent-encoded, ending "/".
QString HelpPagePathText();

}  // namespace qm
