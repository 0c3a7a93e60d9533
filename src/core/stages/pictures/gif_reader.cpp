// GIF through giflib: the first image, placed on the logical screen. Pixels the
// image does not cover and its transparent colour are white (the paper).
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cstring>
#include <vector>

#include "stages/pictures/picture.h"

namespace qm {

namespace {

// Uses giflib's text for the code when it has one, and otherwise the bare number, so an unknown
// code still gives a readable message.
QString GifErrorText(int code) {
  const char* text = GifErrorString(code);
  return text ? QString::fromLatin1(text) : QStringLiteral("GIF-Fehler %1").arg(code);
}

// Deleter for `gif_`: closing releases giflib's state and the descriptor it took over; the close's
// own error code is ignored.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

class GifSource : public PictureSource {
 public:
  // Reads up to the first image's descriptor; `found` is false when the file
  // ends without an image.
  GifSource(const QString& path, bool& found) : path_(path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowPictureError(path, QStringLiteral("kann nicht geöffnet werden"));
    int err = 0;
    gif_.reset(DGifOpenFileHandle(fd, &err));  // owns fd from here on, also on failure
    if (!gif_) Fail(err);
    GifFileType* g = gif_.get();
    // Stays -1 when no graphics control extension gives a transparent index. When several come
    // before the image, the last one wins.
    int transparent = -1;
    found = false;
    // Walks the records until the first image descriptor. Extensions are consumed on the way. A
    // terminator before any image returns with `found` false.
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(g, &type) == GIF_ERROR) Fail(g->Error);
      if (type == TERMINATE_RECORD_TYPE) return;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) Fail(g->Error);
        // `ext[0]` is the sub-block's length; a graphics control block needs at least 4 bytes.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
          GraphicsControlBlock gcb;
          if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
            transparent = gcb.TransparentColor;
        }
        // The remaining sub-blocks must be consumed so that the next record type is read at the
        // right position.
        while (ext) {
          if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) Fail(g->Error);
        }
        continue;
      }
      if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(g) == GIF_ERROR) Fail(g->Error);
        break;
      }
    }
    found = true;
    const GifImageDesc& d = g->Image;
    left_ = d.Left;
    top_ = d.Top;
    imageWidth_ = d.Width;
    imageHeight_ = d.Height;
    interlaced_ = d.Interlace;
    // A screen smaller than its first image (seen in the wild) grows to hold it.
    const int64_t screenW = std::max<int64_t>(g->SWidth, int64_t(left_) + imageWidth_);
    const int64_t screenH = std::max<int64_t>(g->SHeight, int64_t(top_) + imageHeight_);
    if (imageWidth_ <= 0 || imageHeight_ <= 0)
      ThrowPictureError(
          path, QStringLiteral("ungültige Bildgröße %1 × %2").arg(imageWidth_).arg(imageHeight_));
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    // Always 256 entries, so any byte from `line_` is a valid index, even with a shorter colour
    // map.
    palette_.assign(256, {0, 0, 0});
    bool gray = true;
    if (map) {
      for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        palette_[i] = {c.Red, c.Green, c.Blue};
      }
    } else {
      // Without any colour map, index 1 is white and every other index stays black.
      palette_[1] = {255, 255, 255};
    }
    // Done before the grey test, so a white transparent entry does not make a grey palette colour.
    if (transparent >= 0 && transparent < 256) palette_[transparent] = {255, 255, 255};
    // Grey only when every one of the 256 entries has equal channels; rows then carry one byte per
    // pixel instead of three.
    for (const auto& c : palette_) gray = gray && c[0] == c[1] && c[1] == c[2];
    SetFormat(screenW, screenH, gray ? PixelKind::Gray : PixelKind::RGB, path);
    line_.assign(static_cast<size_t>(imageWidth_), 0);
  }

  void ReadRow(uint8_t* row) override {
    const int c = components();
    // Every row starts white, so rows and columns outside the image stay paper.
    std::memset(row, 255, static_cast<size_t>(width_) * c);
    // `next_` counts screen rows from the top, one per call.
    const int y = next_++;
    if (y < top_ || y >= top_ + imageHeight_) return;
    // The first image row of an interlaced file decodes the whole image into the store; every
    // later row is read back from it.
    if (interlaced_ && !store_) Deinterlace();
    if (store_)
      store_->Get(y - top_, line_.data());
    else if (DGifGetLine(gif_.get(), line_.data(), imageWidth_) == GIF_ERROR)
      Fail(gif_->Error);
    for (int x = 0; x < imageWidth_; ++x) {
      const auto& rgb = palette_[line_[x]];
      // Stays inside the row because the screen width is at least `left_ + imageWidth_`.
      uint8_t* o = row + static_cast<size_t>(left_ + x) * c;
      if (c == 1)
        o[0] = rgb[0];
      else
        std::memcpy(o, rgb.data(), 3);
    }
  }

 private:
  [[noreturn]] void Fail(int code) const {
    ThrowPictureError(path_, QStringLiteral("GIF-Fehler: ") + GifErrorText(code));
  }

  // Interlaced lines come in four passes; they are put in order on disk.
  void Deinterlace() {
    // One byte per pixel: the store keeps palette indices, not colours.
    store_ = std::make_unique<RowStore>(imageWidth_, imageHeight_, path_);
    // Example for 10 rows: pass 0 gives rows 0 and 8, pass 1 gives row 4, pass 2 gives rows 2 and
    // 6, pass 3 gives rows 1, 3, 5, 7 and 9.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < imageHeight_; y += kStep[pass]) {
        if (DGifGetLine(gif_.get(), line_.data(), imageWidth_) == GIF_ERROR) Fail(gif_->Error);
        store_->Put(y, line_.data());
      }
    }
  }

  QString path_;
  std::unique_ptr<GifFileType, GifCloser> gif_;
  std::vector<std::array<uint8_t, 3>> palette_;
  std::vector<uint8_t> line_;
  std::unique_ptr<RowStore> store_;
  int left_ = 0, top_ = 0, imageWidth_ = 0, imageHeight_ = 0;
  bool interlaced_ = false;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<PictureSource> OpenGif(const QString& path) {
  bool found = false;
  auto source = std::make_unique<GifSource>(path, found);
  // Returning nullptr destroys the source, which closes the GIF and its descriptor.
  if (!found) return nullptr;
  return source;
}

}  // namespace qm
