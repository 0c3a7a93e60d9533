#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The system's printers (CUPS queues and their instances, "queue/instance"), sorted
// by name without regard to case. The list is read from CUPS at the first use in
// the process and kept; without a reachable CUPS it is empty. Logs "Start
// ListPrinters" and "Ende GetPrinterlist".
QStringList ListPrinters();
// Appends the printer names to `list` (which is not cleared first).
void ListPrinters(QStringList& list);
// Index of a printer in the list, compared without regard to case; -1 if absent.
int GetPrinterIndex(const QString& name);
// True when CUPS knows a printer of that name (asked now, not from the list).
bool PrinterExists(const QString& name);
// The default printer's name; empty when there is none or CUPS is unreachable.
QString GetDefaultPrinter();

// The program's single printer object: which printer of the list prints pictures.
// Index -1 stands for the system default printer.
class PicturePrinterChoice {
 public:
  static PicturePrinterChoice& Instance();

  // The selected index; with nothing selected, the default printer's index
  // (-1 when there is no default printer in the list).
  int PrinterIndex() const;
  void SetPrinterIndex(int index);
  // Name of the selected printer (the default printer for -1); empty when none.
  QString PrinterName() const;
  // Orientation of the printer's pages; kept until it is set again.
  bool Landscape() const { return landscape_; }
  void SetLandscape(bool landscape) { landscape_ = landscape; }

 private:
  int index_ = -1;
  bool landscape_ = false;
};

}  // namespace qm
