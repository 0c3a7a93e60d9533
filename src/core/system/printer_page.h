#pragma once
#include <QString>
#include <memory>
#include <optional>

namespace qm {

// A copy of a queue's PPD file, deleted with the last owner.
class PpdCopy {
 public:
  explicit PpdCopy(QString path) : path_(std::move(path)) {}
  ~PpdCopy();
  PpdCopy(const PpdCopy&) = delete;
  PpdCopy& operator=(const PpdCopy&) = delete;
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// The sheet a printer prints on, in PostScript points (portrait, origin lower
// left), its imageable area and its resolution.
struct PrinterPage {
  QString printer;               // the CUPS queue; empty for the generic page
  std::shared_ptr<PpdCopy> ppd;  // the queue's PPD; none for the generic page
  QString mediaName = QStringLiteral("A4");
  double paperWidth = 595, paperHeight = 842;
  double left = 0, bottom = 0, right = 595, top = 842;  // imageable area
  int dpiX = 600, dpiY = 600;
  bool landscapeMinus90 = false;  // landscape pages turn clockwise on the sheet
};

// The page of a CUPS queue: its default media (the user's and the queue's
// defaults applied), imageable area and resolution from its PPD. Falls back to
// GenericPage() when the queue or its PPD cannot be had.
PrinterPage PrinterPageFor(const QString& printer);

// The queue's sheet of the given size (points, either orientation, within 3 pt) with
// its imageable area from the PPD; none when the queue has no such sheet.
std::optional<PrinterPage> PrinterSheetOf(const QString& printer, double width, double height);

// A generic PostScript page: A4 or Letter after the system's paper setting
// (PAPERSIZE, /etc/papersize, LC_PAPER), all of it imageable, 600 dpi.
PrinterPage GenericPage();
// "A4" or "Letter" from the system's paper setting.
QString SystemPaperName();

// The page as a picture is drawn on it, in one orientation.
struct OrientedPage {
  double pageWidth = 0, pageHeight = 0;  // points, as viewed
  double imgLeft = 0, imgTop = 0;        // imageable area's top-left corner, points from
                                         // the viewed page's top-left corner
  int width = 0, height = 0;             // imageable area in device pixels
  int dpiX = 600, dpiY = 600;            // pixels per inch along the viewed axes
};
OrientedPage Orient(const PrinterPage& page, bool landscape);

}  // namespace qm
