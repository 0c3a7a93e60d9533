/*
 * Shared helpers for the picture decoders. They build and raise the `Datei "name": reason` errors,
 * open picture files, and check a picture's size before any decoder allocates for it. `RowStore`
 * keeps fixed-size rows in an anonymous temporary file, so reordering rows costs disk space rather
 * than memory.
 */
#include "stages/pictures/picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "support/error.h"

namespace qm {

QString PictureError(const QString& path, const QString& reason) {
  return QStringLiteral("Datei \"") + path + QStringLiteral("\": ") + reason;
}

void ThrowPictureError(const QString& path, const QString& reason) {
  throw UserError(PictureError(path, reason));
}

PictureFile OpenPictureFile(const QString& path) {
  // Binary mode, so no byte translation touches the picture data.
  PictureFile file(std::fopen(QFile::encodeName(path).constData(), "rb"));
  if (!file) ThrowPictureError(path, QStringLiteral("kann nicht geöffnet werden"));
  return file;
}

// Takes 64-bit sizes so that oversized values are refused before they are narrowed to `int`.
// Example: 200000 × 2500 is exactly 500,000,000 pixels and passes; 200000 × 2501 is refused.
void PictureSource::SetFormat(int64_t width, int64_t height, PixelKind kind, const QString& file) {
  if (width <= 0 || height <= 0)
    ThrowPictureError(file, QStringLiteral("ungültige Bildgröße %1 × %2").arg(width).arg(height));
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
    ThrowPictureError(file, QStringLiteral("Bildgröße %1 × %2 Pixel wird nicht unterstützt "
                                           "(höchstens %3 Pixel)")
                                .arg(width)
                                .arg(height)
                                .arg(kMaxPicturePixels));
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  kind_ = kind;
}

RowStore::RowStore(int64_t rowBytes, int64_t rows, const QString& path)
    : rowBytes_(rowBytes), path_(path) {
  const QByteArray dir = QFile::encodeName(QDir::tempPath());
  // `O_TMPFILE` makes a file without a name. Where that fails, `mkstemp` is used and the name is
  // unlinked at once; in both cases the file disappears when `fd_` is closed.
  fd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    QByteArray name = dir + "/quillmark-rows-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ >= 0) ::unlink(name.constData());
  }
  // Sizes the file for all rows up front; the product is taken in 64 bits.
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(rowBytes * rows)) != 0)
    ThrowPictureError(path_, QStringLiteral("Zwischenspeicher für Zeilen nicht anlegbar: ") +
                                 QString::fromLocal8Bit(std::strerror(errno)));
}

RowStore::~RowStore() {
  if (fd_ >= 0) ::close(fd_);
}

void RowStore::Put(int64_t y, const uint8_t* row) {
  int64_t done = 0;
  // Loops over partial writes and retries after EINTR. A zero-length write or any other error
  // raises.
  while (done < rowBytes_) {
    const ssize_t n = ::pwrite(fd_, row + done, static_cast<size_t>(rowBytes_ - done),
                               static_cast<off_t>(y * rowBytes_ + done));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      ThrowPictureError(path_, QStringLiteral("Zwischenspeicher nicht schreibbar: ") +
                                   QString::fromLocal8Bit(std::strerror(errno)));
    }
    done += n;
  }
}

void RowStore::Get(int64_t y, uint8_t* row) {
  int64_t done = 0;
  // A short read or a read error other than EINTR fills the rest of the row with zeros instead of
  // raising.
  while (done < rowBytes_) {
    const ssize_t n = ::pread(fd_, row + done, static_cast<size_t>(rowBytes_ - done),
                              static_cast<off_t>(y * rowBytes_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::memset(row + done, 0, static_cast<size_t>(rowBytes_ - done));
      return;
    }
    done += n;
  }
}

}  // namespace qm
