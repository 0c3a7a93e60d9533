#pragma once
#include <QString>
#include <cstdint>

#include "job/host.h"

class QWidget;

namespace qm {

// The message as the prompt dialog shows it: a bold headline above the message, and
// a line break after every sentence (". ", "! ", "? ") and for every line feed.
QString PromptHtml(const QString& headline, const QString& message);

// The program's message box: rich text, button captions from section Dialogs, the
// default and Escape buttons of the prompt dialog. Returns the pressed button's result
// (mrYes, mrNo, ...). `owner` may be null (centred on the screen). Needs a QApplication.
int ShowHtmlMessage(QWidget* owner, const QString& headline, const QString& message,
                    int helpContext, uint16_t buttons, DlgKind kind);

}  // namespace qm
