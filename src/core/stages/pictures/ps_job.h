#pragma once
#include <QString>
#include <cstdio>
#include <memory>

#include "system/printer_page.h"

namespace qm {

class PictureSource;

// A print job of the picture printer: a DSC-conforming PostScript document for
// one printer page, written as the pictures are decoded. With a queue that has a
// PPD, the job runs through the queue's own filter chain (cupsfilter) into the
// target file, so that the file holds what the printer's driver makes of it;
// otherwise the PostScript itself is the target file.
class TPostScriptJob {
 public:
  TPostScriptJob(const PrinterPage& page, bool landscape);
  ~TPostScriptJob();  // an unfinished job is thrown away
  TPostScriptJob(const TPostScriptJob&) = delete;
  TPostScriptJob& operator=(const TPostScriptJob&) = delete;

  // Starts the job and its first page.
  void BeginDoc(const QString& target, const QString& title);
  bool Printing() const { return out_ != nullptr; }
  // Ends the current page and starts the next.
  void NewPage();
  // The page as drawn on: size in device pixels and pixels per inch.
  const OrientedPage& Page() const { return oriented_; }
  // Draws the whole picture, standing as its orientation says, stretched into the
  // device-pixel rectangle from (L, T) to (R, B), measured from the imageable
  // area's top-left corner.
  void DrawPicture(PictureSource& picture, int L, int T, int R, int B);
  // Ends the job: trailer, then the filter chain. Raises when no job was begun or
  // the filter chain fails.
  void EndDoc();

 private:
  void Line(const char* text);
  void Line(const QByteArray& text) { Line(text.constData()); }
  void StartPage();
  void EndPage();
  void Abort();
  void Check();
  void RunFilterChain();

  PrinterPage page_;
  bool landscape_;
  OrientedPage oriented_;
  QString target_, jobFile_, title_;
  std::FILE* out_ = nullptr;
  int pages_ = 0;
  bool pageOpen_ = false;
  bool haveBox_ = false;
  double box_[4] = {0, 0, 0, 0};  // union of what was drawn, sheet coordinates
};

}  // namespace qm
