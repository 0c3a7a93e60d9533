/*
 * Lists and looks up CUPS print queues for the rest of the program. Each public function opens its
 * own short-lived server connection through WithDests, which passes the destination array to a
 * callback and frees it right after. No destination pointer may therefore be kept beyond the
 * callback. GetPrinterlist and GetPrinterIndex share one sort, so an index from one is a position
 * in the other. Names carry an instance as "queue/instance", which PrinterExists splits apart
 * again.
 */
#include "printing/printers.h"

#include <cups/cups.h>

#include <algorithm>
#include <functional>

#include "support/log.h"

namespace qm {

namespace {

// Limits the wait for the connection itself, in milliseconds; kReplySeconds then bounds each reply
// on the open connection.
constexpr int kConnectMsec = 3000;
constexpr double kReplySeconds = 5.0;

// Runs `use` over the destinations the CUPS server and the user's lpoptions know.
// A missing or silent server gives no destinations, quickly.
void WithDests(const std::function<void(int, cups_dest_t*)>& use) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectMsec, nullptr);
  // With no connection the callback still runs once with zero destinations, so callers need no
  // separate failure path.
  if (!http) {
    use(0, nullptr);
    return;
  }
  httpSetTimeout(http, kReplySeconds, nullptr, nullptr);
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  use(count, dests);
  cupsFreeDests(count, dests);
  httpClose(http);
}

QString DestName(const cups_dest_t& d) {
  QString name = QString::fromUtf8(d.name);
  if (d.instance) name += u'/' + QString::fromUtf8(d.instance);
  return name;
}

QStringList SortedNames() {
  QStringList names;
  WithDests([&](int count, cups_dest_t* dests) {
    for (int i = 0; i < count; ++i) names.append(DestName(dests[i]));
  });
  // Case-insensitive order first, then a case-sensitive tie-break so names differing only in case
  // still get a fixed order: "b", "A", "a" sorts to "A", "a", "b".
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

}  // namespace

QStringList GetPrinterlist() {
  WriteLog(QStringLiteral("Start GetPrinterlist"));
  QStringList names = SortedNames();
  WriteLog(QStringLiteral("Ende GetPrinterlist"));
  return names;
}

// Queries the server again on each call, so the index refers to the list as it is now; the first
// case-insensitive match wins.
int GetPrinterIndex(const QString& name) {
  const QStringList names = SortedNames();
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool PrinterExists(const QString& name) {
  if (name.isEmpty()) return false;
  const qsizetype slash = name.indexOf(u'/');
  // A name without a slash passes a null instance to cupsGetDest, which looks up the queue itself
  // rather than one of its instances.
  const QByteArray queue = (slash < 0 ? name : name.left(slash)).toUtf8();
  const QByteArray instance = slash < 0 ? QByteArray() : name.mid(slash + 1).toUtf8();
  bool found = false;
  WithDests([&](int count, cups_dest_t* dests) {
    found = cupsGetDest(queue.constData(), instance.isEmpty() ? nullptr : instance.constData(),
                        count, dests) != nullptr;
  });
  return found;
}

QString GetDefaultPrinter() {
  QString name;
  WithDests([&](int count, cups_dest_t* dests) {
    // With a null name cupsGetDest returns the destination marked as default, if there is one;
    // otherwise name stays empty.
    if (const cups_dest_t* d = cupsGetDest(nullptr, nullptr, count, dests)) name = DestName(*d);
  });
  return name;
}

}  // namespace qm
