// Windows bitmaps: core, info and V4/V5 headers; 1, 4, 8, 16, 24 and 32 bits;
// uncompressed, bit fields, RLE8 and RLE4; bottom-up and top-down.
#include <QFile>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "stages/pictures/picture.h"

namespace qm {

namespace {

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Field(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!(m & 1)) {
      m >>= 1;
      ++shift;
    }
    max = m;
  }
  uint8_t Get(uint32_t px) const {
    if (!max) return 0;
    const uint64_t v = (px & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

class BmpSource : public PictureSource {
 public:
  explicit BmpSource(const QString& path) : path_(path) {
    owner_.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
    file_ = owner_.get();
    if (!file_) ThrowPictureError(path, QStringLiteral("kann nicht geöffnet werden"));
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    ReadHeaders();
  }
  void ReadRow(uint8_t* row) override {
    if (compression_ == kRle8 || compression_ == kRle4)
      NextRleRow();
    else
      ReadPlainRow();
    Convert(row);
    ++rowsOut_;
  }

 private:
  [[noreturn]] void Fail(const QString& reason) const { ThrowPictureError(path_, reason); }
  [[noreturn]] void Truncated() const {
    Fail(QStringLiteral("Bilddaten unvollständig (Datei abgeschnitten)"));
  }

  void Read(void* buf, size_t n) {
    if (std::fread(buf, 1, n, file_) != n) Truncated();
  }
  void Seek(int64_t pos) {
    if (std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0) Truncated();
  }
  int Byte() {
    const int c = std::fgetc(file_);
    if (c == EOF) Truncated();
    return c;
  }

  void ReadHeaders() {
    std::fseek(file_, 0, SEEK_END);
    fileSize_ = std::ftell(file_);
    std::rewind(file_);
    uint8_t fh[14];
    if (std::fread(fh, 1, sizeof fh, file_) != sizeof fh || fh[0] != 'B' || fh[1] != 'M')
      Fail(QStringLiteral("keine gültige Bitmap-Datei"));
    const uint32_t offBits = U32(fh + 10);
    uint8_t ih[124] = {};
    Read(ih, 4);
    const uint32_t headerSize = U32(ih);
    if (headerSize != 12 && headerSize != 16 && headerSize != 40 && headerSize != 52 &&
        headerSize != 56 && headerSize != 64 && headerSize != 108 && headerSize != 124)
      Fail(QStringLiteral("unbekannter Bitmap-Kopf (%1 Bytes)").arg(headerSize));
    Read(ih + 4, headerSize - 4);
    int64_t width, height;
    int bpp;
    uint32_t clrUsed = 0;
    int paletteEntrySize = 4;
    uint32_t masks[3] = {0, 0, 0};
    if (headerSize == 12) {
      width = U16(ih + 4);
      height = static_cast<int16_t>(U16(ih + 6));
      bpp = U16(ih + 10);
      paletteEntrySize = 3;
    } else {
      width = static_cast<int32_t>(U32(ih + 4));
      height = static_cast<int32_t>(U32(ih + 8));
      bpp = U16(ih + 14);
      if (headerSize >= 20) compression_ = U32(ih + 16);
      if (headerSize >= 36) clrUsed = U32(ih + 32);
      // OS/2 headers number their compressions differently from 3 on.
      if (headerSize == 16 || headerSize == 64) {
        if (compression_ > kRle4)
          Fail(QStringLiteral("nicht unterstützte Kompression %1").arg(compression_));
      }
      if (headerSize >= 52) {
        masks[0] = U32(ih + 40);
        masks[1] = U32(ih + 44);
        masks[2] = U32(ih + 48);
      } else if (compression_ == kBitFields || compression_ == kAlphaBitFields) {
        uint8_t m[16];
        Read(m, compression_ == kAlphaBitFields ? 16 : 12);
        masks[0] = U32(m);
        masks[1] = U32(m + 4);
        masks[2] = U32(m + 8);
      }
    }
    bottomUp_ = height > 0;
    if (height < 0) height = -height;
    bpp_ = bpp;

    switch (compression_) {
      case kRgb:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
          Fail(QStringLiteral("nicht unterstützte Farbtiefe %1 Bit").arg(bpp));
        break;
      case kRle8:
        if (bpp != 8) Fail(QStringLiteral("RLE8 mit %1 Bit").arg(bpp));
        break;
      case kRle4:
        if (bpp != 4) Fail(QStringLiteral("RLE4 mit %1 Bit").arg(bpp));
        break;
      case kBitFields:
      case kAlphaBitFields:
        if (bpp != 16 && bpp != 32) Fail(QStringLiteral("Bitfelder mit %1 Bit").arg(bpp));
        break;
      default:
        Fail(QStringLiteral("nicht unterstützte Kompression %1").arg(compression_));
    }
    if (bpp == 16 && compression_ == kRgb) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else if (bpp == 32 && compression_ == kRgb) {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
    }
    for (int i = 0; i < 3; ++i) fields_[i] = Field(masks[i]);

    if (bpp <= 8) {
      const uint32_t maxEntries = 1u << bpp;
      const uint32_t entries = clrUsed == 0 || clrUsed > maxEntries ? maxEntries : clrUsed;
      // The palette follows the header (and its masks); a short one leaves black.
      palette_.assign(256, {0, 0, 0});
      std::vector<uint8_t> raw(entries * paletteEntrySize);
      const int64_t palettePos = std::ftell(file_);
      if (palettePos + static_cast<int64_t>(raw.size()) > offBits && offBits > palettePos)
        raw.resize(((offBits - palettePos) / paletteEntrySize) * paletteEntrySize);
      Read(raw.data(), raw.size());
      bool gray = true;
      for (size_t i = 0; i * paletteEntrySize < raw.size(); ++i) {
        const uint8_t* e = raw.data() + i * paletteEntrySize;
        palette_[i] = {e[2], e[1], e[0]};
        gray = gray && e[0] == e[1] && e[1] == e[2];
      }
      // Indices past a short palette are black, which is grey as well.
      SetFormat(width, height, gray ? PixelKind::Gray : PixelKind::RGB, path_);
    } else {
      SetFormat(width, height, PixelKind::RGB, path_);
    }

    stride_ = ((static_cast<int64_t>(width_) * bpp + 31) / 32) * 4;
    if (offBits < 14 + headerSize || static_cast<int64_t>(offBits) >= fileSize_)
      Fail(QStringLiteral("ungültiger Beginn der Bilddaten"));
    if (compression_ == kRgb || compression_ == kBitFields || compression_ == kAlphaBitFields) {
      // The last row's padding may be missing; its pixels may not.
      const int64_t need = stride_ * (height_ - 1) + (static_cast<int64_t>(width_) * bpp + 7) / 8;
      if (offBits + need > fileSize_) Truncated();
    }
    Seek(offBits);
    raw_.assign(static_cast<size_t>(stride_), 0);
    if (bpp <= 8) indices_.assign(static_cast<size_t>(width_), 0);
  }

  void ReadPlainRow() {
    const size_t n = static_cast<size_t>(stride_);
    const size_t got = std::fread(raw_.data(), 1, n, file_);
    if (got < n) {
      // Only the last row's padding may be missing.
      if (rowsOut_ + 1 < height_ || got < static_cast<size_t>((int64_t(width_) * bpp_ + 7) / 8))
        Truncated();
      std::memset(raw_.data() + got, 0, n - got);
    }
    if (bpp_ <= 8) {
      const uint8_t* p = raw_.data();
      for (int x = 0; x < width_; ++x) {
        switch (bpp_) {
          case 1:
            indices_[x] = (p[x >> 3] >> (7 - (x & 7))) & 1;
            break;
          case 4:
            indices_[x] = (p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
            break;
          default:
            indices_[x] = p[x];
            break;
        }
      }
    }
  }

  // Decodes RLE commands until the row rowsOut_ is complete. Rows skipped by a
  // delta or left after the end of the bitmap are palette index 0.
  void NextRleRow() {
    if (rleRow_.empty()) rleRow_.assign(static_cast<size_t>(width_), 0);
    if (rleEnd_ || rleY_ > rowsOut_) {
      std::fill(indices_.begin(), indices_.end(), 0);
      return;
    }
    const bool four = compression_ == kRle4;
    for (;;) {
      const int count = Byte();
      const int value = Byte();
      if (count > 0) {
        for (int i = 0; i < count; ++i) {
          const int idx = four ? ((i & 1) ? value & 15 : value >> 4) : value;
          if (rleX_ < width_) rleRow_[rleX_] = static_cast<uint8_t>(idx);
          ++rleX_;
        }
        continue;
      }
      switch (value) {
        case 0:  // end of line
          FinishRleRow(1);
          return;
        case 1:  // end of bitmap
          rleEnd_ = true;
          FinishRleRow(1);
          return;
        case 2: {  // delta
          const int dx = Byte();
          const int dy = Byte();
          if (dy > 0) {
            const int x = rleX_ + dx;
            FinishRleRow(dy);
            rleX_ = x;
            return;
          }
          rleX_ += dx;
          continue;
        }
        default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
          const int bytes = four ? (value + 1) / 2 : value;
          for (int i = 0; i < value; ++i) {
            int idx;
            if (four) {
              if (!(i & 1)) absByte_ = Byte();
              idx = (i & 1) ? absByte_ & 15 : absByte_ >> 4;
            } else {
              idx = Byte();
            }
            if (rleX_ < width_) rleRow_[rleX_] = static_cast<uint8_t>(idx);
            ++rleX_;
          }
          if (bytes & 1) Byte();
          continue;
        }
      }
    }
  }

  // Hands out the row being decoded and moves `advance` rows on.
  void FinishRleRow(int advance) {
    indices_ = rleRow_;
    std::fill(rleRow_.begin(), rleRow_.end(), 0);
    rleY_ += advance;
    rleX_ = 0;
  }

  void Convert(uint8_t* row) const {
    if (bpp_ <= 8) {
      if (kind_ == PixelKind::Gray) {
        for (int x = 0; x < width_; ++x) row[x] = palette_[indices_[x]][0];
      } else {
        for (int x = 0; x < width_; ++x) std::memcpy(row + 3 * x, palette_[indices_[x]].data(), 3);
      }
      return;
    }
    const uint8_t* p = raw_.data();
    for (int x = 0; x < width_; ++x) {
      uint8_t* o = row + 3 * x;
      if (bpp_ == 24) {
        o[0] = p[3 * x + 2];
        o[1] = p[3 * x + 1];
        o[2] = p[3 * x];
        continue;
      }
      const uint32_t px = bpp_ == 16 ? U16(p + 2 * x) : U32(p + 4 * x);
      o[0] = fields_[0].Get(px);
      o[1] = fields_[1].Get(px);
      o[2] = fields_[2].Get(px);
    }
  }

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  QString path_;
  std::unique_ptr<std::FILE, Closer> owner_;
  std::FILE* file_ = nullptr;
  int64_t fileSize_ = 0;
  uint32_t compression_ = kRgb;
  int bpp_ = 24;
  int64_t stride_ = 0;
  Field fields_[3];
  std::vector<std::array<uint8_t, 3>> palette_;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> indices_;
  int64_t rowsOut_ = 0;
  // RLE state: the row being decoded (in file order) and the position in it.
  std::vector<uint8_t> rleRow_;
  bool rleEnd_ = false;
  int64_t rleY_ = 0;
  int rleX_ = 0;
  int absByte_ = 0;
};

}  // namespace

std::unique_ptr<PictureSource> OpenBmp(const QString& path) {
  return std::make_unique<BmpSource>(path);
}

}  // namespace qm
