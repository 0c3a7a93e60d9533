#include "system/printers.h"

#include <cups/cups.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "support/log.h"

namespace qm {

namespace {

constexpr int kConnectMsec = 3000;
constexpr double kReplySeconds = 5.0;

// A connection to the CUPS server, or none. A missing socket or a refused port
// fails at once, so a machine without CUPS answers quickly.
class Connection {
 public:
  Connection()
      : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           kConnectMsec, nullptr)) {
    if (http_) httpSetTimeout(http_, kReplySeconds, nullptr, nullptr);
  }
  ~Connection() {
    if (http_) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  http_t* get() const { return http_; }

 private:
  http_t* http_;
};

QString DestName(const cups_dest_t& d) {
  QString name = QString::fromUtf8(d.name);
  if (d.instance) name += u'/' + QString::fromUtf8(d.instance);
  return name;
}

QStringList ReadPrinterNames() {
  QStringList names;
  Connection c;
  if (!c.get()) return names;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(c.get(), &dests);
  for (int i = 0; i < count; ++i) names.append(DestName(dests[i]));
  cupsFreeDests(count, dests);
  // CUPS already sorts, but the order must not depend on the server's version.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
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
  const qsizetype slash = name.indexOf(u'/');
  const QByteArray queue = (slash < 0 ? name : name.left(slash)).toUtf8();
  const QByteArray instance = slash < 0 ? QByteArray() : name.mid(slash + 1).toUtf8();
  Connection c;
  if (!c.get()) return false;
  cups_dest_t* dest = cupsGetNamedDest(c.get(), queue.constData(),
                                       instance.isEmpty() ? nullptr : instance.constData());
  const bool found = dest != nullptr;
  cupsFreeDests(found ? 1 : 0, dest);
  return found;
}

QString GetDefaultPrinter() {
  Connection c;
  if (!c.get()) return QString();
  // Honours LPDEST, PRINTER and the user's lpoptions before the server's default.
  cups_dest_t* dest = cupsGetNamedDest(c.get(), nullptr, nullptr);
  if (!dest) return QString();
  const QString name = DestName(*dest);
  cupsFreeDests(1, dest);
  return name;
}

PicturePrinterChoice& PicturePrinterChoice::Instance() {
  static PicturePrinterChoice printer;
  return printer;
}

int PicturePrinterChoice::PrinterIndex() const {
  std::lock_guard<std::mutex> lock(PrinterMutex());
  if (index_ >= 0) return index_;
  return GetPrinterIndex(GetDefaultPrinter());
}

void PicturePrinterChoice::SetPrinterIndex(int index) {
  std::lock_guard<std::mutex> lock(PrinterMutex());
  index_ = index >= 0 && index < PrinterNames().size() ? index : -1;
}

QString PicturePrinterChoice::PrinterName() const {
  std::lock_guard<std::mutex> lock(PrinterMutex());
  if (index_ >= 0) return PrinterNames().value(index_);
  return GetDefaultPrinter();
}

}  // namespace qm
