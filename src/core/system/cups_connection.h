#pragma once
// The system layer's own way to the CUPS server; not for the layers above.
#include <cups/cups.h>

#include <QByteArray>
#include <QString>
#include <memory>

namespace qm {

// A connection to the CUPS server, or none. A missing socket or a refused port
// fails at once, so a machine without CUPS answers quickly.
class CupsConnection {
 public:
  // Each wait for an answer ends after `replySeconds`; 0 waits as long as the
  // server takes.
  explicit CupsConnection(double replySeconds);
  ~CupsConnection();
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;
  http_t* get() const { return http_; }

 private:
  http_t* http_;
};

// A printer name as the program writes it, "queue" or "queue/instance".
struct QueueName {
  explicit QueueName(const QString& name);
  const char* instanceOrNull() const { return instance.isEmpty() ? nullptr : instance.constData(); }

  QByteArray queue;
  QByteArray instance;
};

// The program's name of a destination: "queue" or "queue/instance".
QString DestName(const cups_dest_t& dest);

struct CupsDestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using CupsDest = std::unique_ptr<cups_dest_t, CupsDestFree>;

// The destination of that name; none when CUPS does not know it.
CupsDest NamedDest(const CupsConnection& c, const QueueName& name);
// The user's default destination (LPDEST, PRINTER and lpoptions before the
// server's default); none when there is no default.
CupsDest DefaultDest(const CupsConnection& c);

}  // namespace qm
