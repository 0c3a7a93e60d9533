#include "system/printer_page.h"

#include <langinfo.h>

#include <QFile>
#include <QRegularExpression>
#include <clocale>
#include <cmath>

// The PPD interface is the only way to a queue's own filter chain and media
// geometry that works offline; libcups marks it deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include "support/log.h"

namespace qm {

PpdCopy::~PpdCopy() {
  if (!path_.isEmpty()) QFile::remove(path_);
}

namespace {

constexpr int kDefaultDpi = 600;
constexpr int kConnectMsec = 3000;

QString PaperFromName(const QString& name) {
  const QString n = name.trimmed().toLower();
  if (n == QLatin1String("letter") || n == QLatin1String("us-letter"))
    return QStringLiteral("Letter");
  if (n == QLatin1String("a4")) return QStringLiteral("A4");
  return QString();
}

// "600dpi", "600x300dpi" or "300x300dpi".
bool ParseResolution(const char* text, int& x, int& y) {
  if (!text) return false;
  static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)(?:x(\\d+))?\\s*dpi"));
  const auto m = re.match(QString::fromLatin1(text));
  if (!m.hasMatch()) return false;
  x = m.captured(1).toInt();
  y = m.captured(2).isEmpty() ? x : m.captured(2).toInt();
  return x > 0 && y > 0 && x <= 9600 && y <= 9600;
}

}  // namespace

QString SystemPaperName() {
  const QString env = PaperFromName(QString::fromLocal8Bit(qgetenv("PAPERSIZE")));
  if (!env.isEmpty()) return env;
  QFile conf(QStringLiteral("/etc/papersize"));
  if (conf.open(QIODevice::ReadOnly)) {
    while (!conf.atEnd()) {
      const QString line = QString::fromLocal8Bit(conf.readLine()).trimmed();
      if (line.isEmpty() || line.startsWith(u'#')) continue;
      const QString p = PaperFromName(line);
      if (!p.isEmpty()) return p;
      break;
    }
  }
  // The locale's paper: 216 × 279 mm is Letter.
  const char* old = std::setlocale(LC_PAPER, nullptr);
  const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
  if (std::setlocale(LC_PAPER, "")) {
    const auto height = reinterpret_cast<intptr_t>(nl_langinfo(_NL_PAPER_HEIGHT));
    const auto width = reinterpret_cast<intptr_t>(nl_langinfo(_NL_PAPER_WIDTH));
    std::setlocale(LC_PAPER, saved.constData());
    if (width == 216 && height == 279) return QStringLiteral("Letter");
  }
  return QStringLiteral("A4");
}

PrinterPage GenericPage() {
  PrinterPage p;
  p.mediaName = SystemPaperName();
  if (p.mediaName == QLatin1String("Letter")) {
    p.paperWidth = 612;
    p.paperHeight = 792;
  }
  p.left = 0;
  p.bottom = 0;
  p.right = p.paperWidth;
  p.top = p.paperHeight;
  p.dpiX = p.dpiY = kDefaultDpi;
  return p;
}

PrinterPage PrinterPageFor(const QString& printer) {
  if (printer.isEmpty()) return GenericPage();
  const qsizetype slash = printer.indexOf(u'/');
  const QByteArray queue = (slash < 0 ? printer : printer.left(slash)).toUtf8();
  const QByteArray instance = slash < 0 ? QByteArray() : printer.mid(slash + 1).toUtf8();

  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectMsec, nullptr);
  if (!http) {
    WriteLog(QStringLiteral("CUPS nicht erreichbar, allgemeine PostScript-Seite"));
    return GenericPage();
  }
  char ppdName[1024] = "";
  time_t modtime = 0;
  const http_status_t status =
      cupsGetPPD3(http, queue.constData(), &modtime, ppdName, sizeof ppdName);
  cups_dest_t* dest = cupsGetNamedDest(http, queue.constData(),
                                       instance.isEmpty() ? nullptr : instance.constData());
  httpClose(http);
  if (status != HTTP_STATUS_OK || !ppdName[0]) {
    if (ppdName[0]) QFile::remove(QFile::decodeName(ppdName));
    cupsFreeDests(dest ? 1 : 0, dest);
    WriteLog(QStringLiteral("Keine PPD für ") + printer +
             QStringLiteral(", allgemeine PostScript-Seite"));
    return GenericPage();
  }
  auto copy = std::make_shared<PpdCopy>(QFile::decodeName(ppdName));
  ppd_file_t* ppd = ppdOpenFile(ppdName);
  if (!ppd) {
    cupsFreeDests(dest ? 1 : 0, dest);
    WriteLog(QStringLiteral("PPD von ") + printer + QStringLiteral(" nicht lesbar"));
    return GenericPage();
  }
  ppdMarkDefaults(ppd);
  if (dest) cupsMarkOptions(ppd, dest->num_options, dest->options);
  cupsFreeDests(dest ? 1 : 0, dest);

  PrinterPage p = GenericPage();
  p.printer = printer;
  p.ppd = copy;
  if (const ppd_size_t* size = ppdPageSize(ppd, nullptr);
      size && size->width > 0 && size->length > 0) {
    p.mediaName = QString::fromUtf8(size->name);
    p.paperWidth = size->width;
    p.paperHeight = size->length;
    // Right and top are coordinates of the imageable area, not margins.
    p.left = size->left;
    p.bottom = size->bottom;
    p.right = size->right > size->left ? size->right : size->width;
    p.top = size->top > size->bottom ? size->top : size->length;
  }
  int x = 0, y = 0;
  const ppd_choice_t* res = ppdFindMarkedChoice(ppd, "Resolution");
  if (res && ParseResolution(res->choice, x, y)) {
    p.dpiX = x;
    p.dpiY = y;
  } else if (const ppd_attr_t* a = ppdFindAttr(ppd, "DefaultResolution", nullptr);
             a && ParseResolution(a->value, x, y)) {
    p.dpiX = x;
    p.dpiY = y;
  }
  p.landscapeMinus90 = ppd->landscape < 0;
  ppdClose(ppd);
  return p;
}

OrientedPage Orient(const PrinterPage& page, bool landscape) {
  OrientedPage o;
  // Margins of the portrait sheet.
  const double ml = page.left, mb = page.bottom;
  const double mr = page.paperWidth - page.right, mt = page.paperHeight - page.top;
  double left, top, right, bottom;
  if (!landscape) {
    o.pageWidth = page.paperWidth;
    o.pageHeight = page.paperHeight;
    left = ml, top = mt, right = mr, bottom = mb;
    o.dpiX = page.dpiX;
    o.dpiY = page.dpiY;
  } else {
    o.pageWidth = page.paperHeight;
    o.pageHeight = page.paperWidth;
    if (!page.landscapeMinus90) {
      // Turned counter-clockwise: the viewed top is the sheet's left edge.
      left = mb, top = ml, right = mt, bottom = mr;
    } else {
      left = mt, top = mr, right = mb, bottom = ml;
    }
    o.dpiX = page.dpiY;
    o.dpiY = page.dpiX;
  }
  o.imgLeft = left;
  o.imgTop = top;
  const double w = o.pageWidth - left - right;
  const double h = o.pageHeight - top - bottom;
  o.width = static_cast<int>(std::lround(w * o.dpiX / 72.0));
  o.height = static_cast<int>(std::lround(h * o.dpiY / 72.0));
  return o;
}

}  // namespace qm

#pragma GCC diagnostic pop
