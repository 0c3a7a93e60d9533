/*
 * Reads the CUPS destinations once per process, sorts and caches them, and answers name and index
 * questions against that cached list. PicturePrinterChoice is a single object whose selected index
 * is guarded by one process-wide mutex. Index -1 defers to the default printer, which CUPS is
 * asked for at each call.
 */
#include "system/printers.h"

#include <algorithm>
#include <mutex>

#include "support/log.h"
#include "system/cups_connection.h"

namespace qm {

namespace {

// Lists and look-ups are small; a server that stops answering must not hang the run.
constexpr double kReplySeconds = 5.0;

QStringList ReadPrinterNames() {
  QStringList names;
  const CupsConnection c(kReplySeconds);
  if (!c.get()) return names;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(c.get(), &dests);
  for (int i = 0; i < count; ++i) names.append(DestName(dests[i]));
  cupsFreeDests(count, dests);
  // CUPS already sorts, but the order must not depend on the server's version.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    // Case is compared first and a case-sensitive comparison only breaks ties, so "HP" and "hp"
    // always come out in the same order.
    const int r = a.compare(b, Qt::CaseInsensitive);
    return r != 0 ? r < 0 : a < b;
  });
  return names;
}

// The list is fixed at its first use, so that an index stays valid for the whole
// process.
const QStringList& PrinterNames() {
  static std::once_flag once;
  static QStringList names;
  std::call_once(once, [] { names = ReadPrinterNames(); });
  return names;
}

std::mutex& PrinterMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

QStringList ListPrinters() {
  QStringList list;
  ListPrinters(list);
  return list;
}

void ListPrinters(QStringList& list) {
  WriteLog(QStringLiteral("Start GetPrinterlist"));
  list.append(PrinterNames());
  WriteLog(QStringLiteral("Ende GetPrinterlist"));
}

int GetPrinterIndex(const QString& name) {
  const QStringList& names = PrinterNames();
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

bool PrinterExists(const QString& name) {
  if (name.isEmpty()) return false;
  const CupsConnection c(kReplySeconds);
  if (!c.get()) return false;
  // Asked live, so a queue added after the list was read is found here although GetPrinterIndex
  // gives it -1.
  return NamedDest(c, QueueName(name)) != nullptr;
}

QString GetDefaultPrinter() {
  const CupsConnection c(kReplySeconds);
  if (!c.get()) return QString();
  const CupsDest dest = DefaultDest(c);
  return dest ? DestName(*dest) : QString();
}

PicturePrinterChoice& PicturePrinterChoice::Instance() {
  static PicturePrinterChoice printer;
  return printer;
}

int PicturePrinterChoice::PrinterIndex() const {
  std::lock_guard<std::mutex> lock(PrinterMutex());
  if (index_ >= 0) return index_;
  // The lock is held across the CUPS query, which may take up to the five-second reply limit.
  return GetPrinterIndex(GetDefaultPrinter());
}

void PicturePrinterChoice::SetPrinterIndex(int index) {
  std::lock_guard<std::mutex> lock(PrinterMutex());
  // Any index outside the cached list resets the choice to the default printer.
  index_ = index >= 0 && index < PrinterNames().size() ? index : -1;
}

QString PicturePrinterChoice::PrinterName() const {
  std::lock_guard<std::mutex> lock(PrinterMutex());
  if (index_ >= 0) return PrinterNames().value(index_);
  return GetDefaultPrinter();
}

}  // namespace qm
