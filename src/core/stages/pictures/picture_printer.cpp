/*
 * Prints one picture file to a PostScript file. The decoder is chosen by the file's extension. The
 * first picture sets the page orientation and starts the job. `PlacePicture` converts millimetre
 * margins to device pixels and fits the picture into them with its aspect ratio kept; the
 * rectangle is aligned by `PosX` and `PosY`. `PrintToFile` asks `LoadPicture` for indices 0, 1 and
 * so on until it returns nothing, drawing one page each. With the current decoders that is a
 * single page.
 */
#include "stages/pictures/picture_printer.h"

#include <QFileInfo>
#include <cmath>

#include "system/printer_page.h"
#include "system/printers.h"
#include "stages/pictures/ps_job.h"
#include "support/error.h"
#include "support/format.h"
#include "support/translate.h"

namespace qm {

namespace {

// Round to nearest, halves to the even neighbour (the default rounding mode).
double RoundEven(double v) {
  // Uses the current rounding mode; in the default mode 2.5 rounds to 2 and 3.5 rounds to 4.
  return std::nearbyint(v);
}

}  // namespace

PictureRect PlacePicture(int64_t w, int64_t h, int W, int H, int dx, int dy,
                         const std::array<int32_t, 4>& borders, uint8_t posX, uint8_t posY) {
  // Margins are in millimetres, converted with the dots per inch. Example: 10 mm at 300 dpi is 10
  // × 300 / 25.4 ≈ 118.1 pixels.
  double L = static_cast<double>(int64_t{borders[0]} * dx) / 25.4;
  double T = static_cast<double>(int64_t{borders[1]} * dy) / 25.4;
  double R = W - static_cast<double>(int64_t{borders[2]} * dx) / 25.4;
  double B = H - static_cast<double>(int64_t{borders[3]} * dy) / 25.4;

  double drawnW, drawnH;
  // When the page is relatively taller than the picture, the width fills the space between the
  // margins and the height follows. Example with no margins: page 2480 × 3508 and picture 4000 ×
  // 3000 gives 1.414 > 0.75, so the drawn size is 2480 × 1860.
  if (static_cast<double>(H) / W > static_cast<double>(h) / w) {
    drawnW = R - L;
    drawnH = RoundEven(static_cast<double>(h) / w * (R - L));
  } else {
    drawnW = RoundEven(static_cast<double>(w) / h * (B - T));
    drawnH = B - T;
  }
  // `pos` 0 aligns at the low edge, 1 centres and 2 aligns at the high edge. Example: 1648 free
  // pixels with `pos` 1 move both edges in by 824.
  auto place = [](double& lo, double& hi, double drawn, uint8_t pos) {
    const double free = hi - lo - drawn;
    const double offset = pos == 1 ? free * 0.5 : pos == 2 ? free : 0.0;
    lo += offset;
    hi -= free - offset;
  };
  place(L, R, drawnW, posX);
  place(T, B, drawnH, posY);
  return {static_cast<int>(RoundEven(L)), static_cast<int>(RoundEven(T)),
          static_cast<int>(RoundEven(R)), static_cast<int>(RoundEven(B))};
}

// Orientation 0 chooses landscape for pictures wider than tall, 1 forces portrait, 2 forces
// landscape, and any other value keeps the current setting.
bool LandscapeFor(uint8_t orientation, int64_t w, int64_t h, bool current) {
  switch (orientation) {
    case 0:
      return h < w;
    case 1:
      return false;
    case 2:
      return true;
    default:
      return current;
  }
}

PicturePrinter::PicturePrinter(const QString& fileName) : FileName(fileName) {}

std::unique_ptr<PictureSource> PicturePrinter::LoadPicture(const QString& name, int index) {
  const QString file = QFileInfo(name).fileName();
  const qsizetype dot = file.lastIndexOf(u'.');
  const QString ext = dot < 0 ? QString() : file.mid(dot).toLower();
  std::unique_ptr<PictureSource> (*open)(const QString&) = nullptr;
  // The extension is checked before the index, so an unsupported file raises even for later pages.
  if (ext == QLatin1String(".bmp"))
    open = OpenBmp;
  else if (ext == QLatin1String(".jpeg") || ext == QLatin1String(".jpg"))
    open = OpenJpeg;
  else if (ext == QLatin1String(".png"))
    open = OpenPng;
  else if (ext == QLatin1String(".gif"))
    open = OpenGif;
  else
    throw UserError(QStringLiteral("Datei \"") + name +
                           QStringLiteral("\": nicht unterstütztes Format"));
  // Every supported kind has a single page.
  if (index > 0) return nullptr;
  return open(name);
}

void PicturePrinter::PrintToFile(const QString& f) {
  PicturePrinterChoice& printer = PicturePrinterChoice::Instance();
  std::unique_ptr<TPostScriptJob> job;
  PictureRect rect;
  int p = 0;
  std::unique_ptr<PictureSource> bitmap = LoadPicture(FileName, 0);
  while (bitmap) {
    if (p > 0) {
      job->NewPage();
    } else {
      // Shape and place the picture as it is shown, turned by its orientation.
      const int w = bitmap->uprightWidth(), h = bitmap->uprightHeight();
      // Set before the job is made, since the job takes the printer's orientation as it is then.
      printer.SetLandscape(LandscapeFor(Orientation, w, h, printer.Landscape()));
      job = std::make_unique<TPostScriptJob>(PrinterPageFor(printer.PrinterName()),
                                             printer.Landscape());
      job->BeginDoc(f, QFileInfo(FileName).fileName());
      const OrientedPage& page = job->Page();
      // Computed once from the first picture and reused for every later page.
      rect = PlacePicture(w, h, page.width, page.height, page.dpiX, page.dpiY, Borders, PosX, PosY);
      // Margins wider than the page would mirror the picture or draw nothing.
      if (rect.R <= rect.L || rect.B <= rect.T)
        throw UserError(
            QStringLiteral("Die Ränder (%1, %2, %3, %4 mm) lassen keinen Platz für das Bild")
                .arg(Borders[0])
                .arg(Borders[1])
                .arg(Borders[2])
                .arg(Borders[3]));
    }
    job->DrawPicture(*bitmap, rect.L, rect.T, rect.R, rect.B);
    ++p;
    // The previous decoder and its file are released before the next one is opened.
    bitmap.reset();
    bitmap = LoadPicture(FileName, p);
  }
  // A file without a picture (a GIF without an image) began no job.
  if (!job)
    throw UserError(ReplaceFirst(
        Translate("Main", "NoPicture", QStringLiteral("Die Datei %s enthält kein Bild.")),
        QStringLiteral("%s"), FileName));
  // Reached only after at least one page was drawn, since a missing job raised above.
  job->EndDoc();
}

}  // namespace qm
