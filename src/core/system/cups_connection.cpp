/*
 * Reaches CUPS through libcups. CupsConnection owns an http_t opened to the configured server and
 * port with the configured encryption, and closes it on destruction. NamedDest and DefaultDest
 * look destinations up over it and return them in a CupsDest, which frees them. QueueName and
 * DestName convert between "queue/instance" text and CUPS's separate queue and instance.
 */
#include "system/cups_connection.h"

namespace qm {

namespace {

constexpr int kConnectMsec = 3000;

}  // namespace

CupsConnection::CupsConnection(double replySeconds)
    : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kConnectMsec, nullptr)) {
  // The timeout is set only on a connection that was made and only for a positive value.
  if (http_ && replySeconds > 0) httpSetTimeout(http_, replySeconds, nullptr, nullptr);
}

CupsConnection::~CupsConnection() {
  if (http_) httpClose(http_);
}

QueueName::QueueName(const QString& name) {
  const qsizetype slash = name.indexOf(u'/');
  // The text is split at the first slash: "a/b/c" gives queue "a" and instance "b/c".
  queue = (slash < 0 ? name : name.left(slash)).toUtf8();
  if (slash >= 0) instance = name.mid(slash + 1).toUtf8();
}

QString DestName(const cups_dest_t& dest) {
  QString name = QString::fromUtf8(dest.name);
  if (dest.instance) name += u'/' + QString::fromUtf8(dest.instance);
  return name;
}

CupsDest NamedDest(const CupsConnection& c, const QueueName& name) {
  return CupsDest(cupsGetNamedDest(c.get(), name.queue.constData(), name.instanceOrNull()));
}

CupsDest DefaultDest(const CupsConnection& c) {
  return CupsDest(cupsGetNamedDest(c.get(), nullptr, nullptr));
}

}  // namespace qm
