/*
 * Works out the sheet a CUPS queue prints on, in points with its imageable area and resolution,
 * and turns it into the pixel grid a picture is drawn at. FetchQueuePpd downloads the queue's PPD
 * into a temporary file held by a shared PpdCopy, and each PrinterPage built from it keeps that
 * file alive. PrinterPageFor marks the PPD's defaults and the destination's options before
 * ReadPpdPage reads them, while PrinterSheetOf only searches the PPD's size list. Whenever CUPS,
 * the queue or its PPD cannot be had, PrinterPageFor falls back to GenericPage. Orient then swaps
 * axes and margins for landscape according to the PPD's turn direction.
 */
#include "system/printer_page.h"

#include <langinfo.h>

#include <QFile>
#include <QRegularExpression>
#include <clocale>
#include <algorithm>
#include <cmath>
#include <optional>

// The PPD interface is the only way to a queue's own filter chain and media
// geometry that works offline; libcups marks it deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include "support/log.h"
#include "system/cups_connection.h"

namespace qm {

PpdCopy::~PpdCopy() {
  if (!path_.isEmpty()) QFile::remove(path_);
}

namespace {

constexpr int kDefaultDpi = 600;

// Recognises only Letter (also "us-letter") and A4, ignoring case and surrounding space; any other
// name gives an empty string, which callers read as "not decided here, try the next source".
QString PaperFromName(const QString& name) {
  const QString n = name.trimmed().toLower();
  if (n == QLatin1String("letter") || n == QLatin1String("us-letter"))
    return QStringLiteral("Letter");
  if (n == QLatin1String("a4")) return QStringLiteral("A4");
  return QString();
}

// "600dpi", "600x300dpi" or "300x300dpi".
bool ParseResolution(const char* text, int& x, int& y) {
  // Example: "600x300dpi" gives x 600 and y 300, and "600dpi" gives 600 for both. Values outside 1
  // to 9600 return false, and callers then keep what they had, even though x and y may already be
  // written.
  if (!text) return false;
  static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)(?:x(\\d+))?\\s*dpi"));
  const auto m = re.match(QString::fromLatin1(text));
  if (!m.hasMatch()) return false;
  x = m.captured(1).toInt();
  y = m.captured(2).isEmpty() ? x : m.captured(2).toInt();
  return x > 0 && y > 0 && x <= 9600 && y <= 9600;
}

// A queue's PPD in a temporary copy, and its destination, which carries the
// user's options for it.
struct QueuePpd {
  std::shared_ptr<PpdCopy> copy;
  CupsDest dest;
};

// Logs why, and gives none, when the server or the queue's PPD cannot be had.
std::optional<QueuePpd> FetchQueuePpd(const QString& printer) {
  const QueueName name(printer);
  // A PPD that CUPS makes from a driver may take long: no limit on the reply.
  const CupsConnection c(0);
  if (!c.get()) {
    WriteLog(QStringLiteral("CUPS nicht erreichbar, allgemeine PostScript-Seite"));
    return std::nullopt;
  }
  // An empty name asks libcups to pick a temporary file and write its path back here; modtime 0
  // asks for the file whatever its age.
  char ppdName[1024] = "";
  time_t modtime = 0;
  const http_status_t status =
      cupsGetPPD3(c.get(), name.queue.constData(), &modtime, ppdName, sizeof ppdName);
  QueuePpd queue;
  // The copy is made as soon as a file name came back, even on a failed status, so returning none
  // below drops the last owner and removes any file libcups left.
  if (ppdName[0]) queue.copy = std::make_shared<PpdCopy>(QFile::decodeName(ppdName));
  if (status != HTTP_STATUS_OK || !queue.copy) {
    WriteLog(QStringLiteral("Keine PPD für ") + printer +
             QStringLiteral(", allgemeine PostScript-Seite"));
    return std::nullopt;
  }
  queue.dest = NamedDest(c, name);
  return queue;
}

// Media, imageable area, resolution and landscape turn of the PPD's marked choices.
void ReadPpdPage(ppd_file_t* ppd, PrinterPage& p) {
  if (const ppd_size_t* size = ppdPageSize(ppd, nullptr);
      size && size->width > 0 && size->length > 0) {
    p.mediaName = QString::fromUtf8(size->name);
    p.paperWidth = size->width;
    p.paperHeight = size->length;
    // Right and top are coordinates of the imageable area, not margins.
    p.left = size->left;
    p.bottom = size->bottom;
    // A size entry whose right edge is not past its left counts as imageable to the sheet's edge;
    // for A4 with right 0 this gives 595.
    p.right = size->right > size->left ? size->right : size->width;
    p.top = size->top > size->bottom ? size->top : size->length;
  }
  int x = 0, y = 0;
  // The marked Resolution choice, which includes the destination's options, wins over the PPD's
  // DefaultResolution; if neither parses, GenericPage's 600 dpi stays.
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
}

}  // namespace

QString SystemPaperName() {
  const QString env = PaperFromName(QString::fromLocal8Bit(qgetenv("PAPERSIZE")));
  if (!env.isEmpty()) return env;
  QFile conf(QStringLiteral("/etc/papersize"));
  if (conf.open(QIODevice::ReadOnly)) {
    while (!conf.atEnd()) {
      const QString line = QString::fromLocal8Bit(conf.readLine()).trimmed();
      // Only the first line that is neither blank nor a comment counts: a name it doesn't
      // recognise ends the file search and moves on to the locale.
      if (line.isEmpty() || line.startsWith(u'#')) continue;
      const QString p = PaperFromName(line);
      if (!p.isEmpty()) return p;
      break;
    }
  }
  // The locale's paper: 216 × 279 mm is Letter.
  const char* old = std::setlocale(LC_PAPER, nullptr);
  // The current LC_PAPER setting is copied and restored after the query so the rest of the process
  // keeps its locale; the string setlocale returns may change on the next call, hence the copy.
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
  const std::optional<QueuePpd> queue = FetchQueuePpd(printer);
  if (!queue) return GenericPage();
  ppd_file_t* ppd = ppdOpenFile(QFile::encodeName(queue->copy->path()).constData());
  if (!ppd) {
    WriteLog(QStringLiteral("PPD von ") + printer + QStringLiteral(" nicht lesbar"));
    return GenericPage();
  }
  // Defaults first, then the destination's options on top, so a chosen media or resolution
  // overrides the PPD's default.
  ppdMarkDefaults(ppd);
  if (queue->dest) cupsMarkOptions(ppd, queue->dest->num_options, queue->dest->options);

  // Starts from the generic page so any value the PPD lacks keeps the system paper and 600 dpi.
  PrinterPage p = GenericPage();
  p.printer = printer;
  p.ppd = queue->copy;
  ReadPpdPage(ppd, p);
  ppdClose(ppd);
  return p;
}

std::optional<PrinterPage> PrinterSheetOf(const QString& printer, double width, double height) {
  if (printer.isEmpty() || width <= 0 || height <= 0) return std::nullopt;
  const double shortSide = std::min(width, height), longSide = std::max(width, height);
  const std::optional<QueuePpd> queue = FetchQueuePpd(printer);
  if (!queue) return std::nullopt;
  ppd_file_t* ppd = ppdOpenFile(QFile::encodeName(queue->copy->path()).constData());
  if (!ppd) return std::nullopt;
  std::optional<PrinterPage> found;
  for (int i = 0; i < ppd->num_sizes && !found; ++i) {
    const ppd_size_t& size = ppd->sizes[i];
    // Each side may differ by up to 3 points; the first entry in PPD order that fits is taken and
    // ends the loop. A request of 842 × 595 finds a 595 × 842 entry.
    if (std::abs(size.width - shortSide) > 3 || std::abs(size.length - longSide) > 3) continue;
    // Only the size entry is read: resolution stays at the struct's 600 dpi, landscapeMinus90 at
    // false, and no options are marked.
    PrinterPage p;
    p.printer = printer;
    p.ppd = queue->copy;
    p.mediaName = QString::fromUtf8(size.name);
    p.paperWidth = size.width;
    p.paperHeight = size.length;
    p.left = size.left;
    p.bottom = size.bottom;
    p.right = size.right > size.left ? size.right : size.width;
    p.top = size.top > size.bottom ? size.top : size.length;
    found = p;
  }
  ppdClose(ppd);
  return found;
}

OrientedPage Orient(const PrinterPage& page, bool landscape) {
  OrientedPage o;
  // Margins of the portrait sheet.
  const double ml = page.left, mb = page.bottom;
  // Margins are distances from each sheet edge; for A4 with imageable box 18, 36, 577, 824 this
  // gives left 18, bottom 36, right 18, top 18.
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
    // For that sheet turned counter-clockwise the viewed margins become left 36, top 18, right 18,
    // bottom 18; the clockwise branch is the mirror mapping.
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
  // Points become pixels at 72 per inch: a whole A4 at 600 dpi is 595 × 600 / 72 = 4958.3, rounded
  // to 4958, by 7016.7, rounded to 7017.
  o.width = static_cast<int>(std::lround(w * o.dpiX / 72.0));
  o.height = static_cast<int>(std::lround(h * o.dpiY / 72.0));
  return o;
}

}  // namespace qm

#pragma GCC diagnostic pop
