#pragma once
#include <QString>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace qm {

// Largest pictures accepted: each side, and all pixels together. Above these a
// file is refused before anything is allocated for it.
constexpr int64_t kMaxPictureSide = 200000;
constexpr int64_t kMaxPicturePixels = 500'000'000;

// Colour model of the rows a picture yields, by its number of components.
enum class PixelKind : int { Gray = 1, RGB = 3, CMYK = 4 };

// A decoded picture, read one row of 8-bit components at a time, so that memory
// does not depend on the picture's size. Errors are raised as UserError.
class PictureSource {
 public:
  virtual ~PictureSource() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  PixelKind kind() const { return kind_; }
  int components() const { return static_cast<int>(kind_); }
  // Rows come bottom row first (bottom-up bitmaps).
  bool bottomUp() const { return bottomUp_; }
  // EXIF orientation 1 to 8: where the stored first row and column belong when the
  // picture is shown upright; 1 when the file says nothing.
  int orientation() const { return orientation_; }
  // The size as shown: orientations 5 to 8 turn the picture by a quarter.
  int uprightWidth() const { return orientation_ >= 5 ? height_ : width_; }
  int uprightHeight() const { return orientation_ >= 5 ? width_ : height_; }

  // The next row: width() × components() bytes.
  virtual void ReadRow(uint8_t* row) = 0;

  // A baseline or progressive JPEG that a PostScript interpreter reads as it is:
  // its path; empty when the rows must be used.
  virtual QString PassThroughJpeg() const { return QString(); }

 protected:
  void SetFormat(int64_t width, int64_t height, PixelKind kind, const QString& file);

  int width_ = 0;
  int height_ = 0;
  PixelKind kind_ = PixelKind::RGB;
  bool bottomUp_ = false;
  int orientation_ = 1;
};

// Decoders; each raises on a damaged, truncated or oversized file.
std::unique_ptr<PictureSource> OpenBmp(const QString& path);
std::unique_ptr<PictureSource> OpenJpeg(const QString& path);
std::unique_ptr<PictureSource> OpenPng(const QString& path);
// The first image of the file; none when the file holds no image.
std::unique_ptr<PictureSource> OpenGif(const QString& path);

// The orientation (1 to 8) in an EXIF block, given from its TIFF header on (after
// "Exif\0\0"); 1 when the block is damaged or has none.
int ExifOrientation(const uint8_t* tiff, size_t size);

// The error text for a picture file: Datei "name": reason.
QString PictureError(const QString& path, const QString& reason);
[[noreturn]] void ThrowPictureError(const QString& path, const QString& reason);

struct PictureFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using PictureFile = std::unique_ptr<std::FILE, PictureFileCloser>;
// The file opened for reading; raises when it cannot be opened.
PictureFile OpenPictureFile(const QString& path);

// Rows kept on disk while an interlaced picture is put in order.
class RowStore {
 public:
  RowStore(int64_t rowBytes, int64_t rows, const QString& path);
  ~RowStore();
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  void Put(int64_t y, const uint8_t* row);
  void Get(int64_t y, uint8_t* row);

 private:
  int fd_ = -1;
  int64_t rowBytes_;
  QString path_;
};

}  // namespace qm
