#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The system's printers (CUPS queues), in a stable order; empty without CUPS.
QStringList GetPrinterlist();
// Index of a printer in the list, compared without regard to case; -1 if absent.
int GetPrinterIndex(const QString& name);
bool PrinterExists(const QString& name);
// The default printer's name; empty when there is none.
QString GetDefaultPrinter();

}  // namespace qm
