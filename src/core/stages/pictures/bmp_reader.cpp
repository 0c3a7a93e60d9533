// Windows bitmaps: core, info and V4/V5 headers; 1, 4, 8, 16, 24 and 32 bits;
// uncompressed, bit fields, RLE8 and RLE4; bottom-up and top-down.
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "stages/pictures/picture.h"

namespace qm {

namespace {

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kLargestInfoHeader = 124;

// Core, OS/2 (16 and 64), info (40) and its later variants up to V5.
bool KnownInfoHeaderSize(uint32_t size) {
  for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (size == known) return true;
  return false;
}

// What the info header variants tell, in one form.
struct InfoHeader {
  uint32_t size = 0;
  int64_t width = 0, height = 0;
  int bpp = 0;
  uint32_t clrUsed = 0;
  int paletteEntrySize = 4;
  std::array<uint32_t, 3> masks{};
};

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
    owner_ = OpenPictureFile(path);
    file_ = owner_.get();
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
    const uint32_t offBits = ReadFileHeader();
    InfoHeader h = ReadInfoHeader();
    bottomUp_ = h.height > 0;
    if (h.height < 0) h.height = -h.height;
    bpp_ = h.bpp;
    CheckCompression();
    SetFields(h.masks);
    if (bpp_ <= 8) {
      const bool gray = ReadPalette(h, offBits);
      // Indices past a short palette are black, which is grey as well.
      SetFormat(h.width, h.height, gray ? PixelKind::Gray : PixelKind::RGB, path_);
    } else {
      SetFormat(h.width, h.height, PixelKind::RGB, path_);
    }
    LocatePixels(offBits, h.size);
  }

  // Gives where the pixels begin.
  uint32_t ReadFileHeader() {
    std::fseek(file_, 0, SEEK_END);
    fileSize_ = std::ftell(file_);
    std::rewind(file_);
    uint8_t fh[kFileHeaderSize];
    if (std::fread(fh, 1, sizeof fh, file_) != sizeof fh || fh[0] != 'B' || fh[1] != 'M')
      Fail(QStringLiteral("keine gültige Bitmap-Datei"));
    return U32(fh + 10);
  }

  // The variant is told by the header's size alone.
  InfoHeader ReadInfoHeader() {
    uint8_t ih[kLargestInfoHeader] = {};
    Read(ih, 4);
    InfoHeader h;
    h.size = U32(ih);
    if (!KnownInfoHeaderSize(h.size))
      Fail(QStringLiteral("unbekannter Bitmap-Kopf (%1 Bytes)").arg(h.size));
    Read(ih + 4, h.size - 4);
    if (h.size == kCoreHeaderSize)
      ReadCoreHeader(ih, h);
    else
      ReadLongHeader(ih, h);
    return h;
  }

  static void ReadCoreHeader(const uint8_t* ih, InfoHeader& h) {
    h.width = U16(ih + 4);
    h.height = static_cast<int16_t>(U16(ih + 6));
    h.bpp = U16(ih + 10);
    h.paletteEntrySize = 3;
  }

  // The info header and its OS/2 and later variants.
  void ReadLongHeader(const uint8_t* ih, InfoHeader& h) {
    h.width = static_cast<int32_t>(U32(ih + 4));
    h.height = static_cast<int32_t>(U32(ih + 8));
    h.bpp = U16(ih + 14);
    if (h.size >= 20) compression_ = U32(ih + 16);
    if (h.size >= 36) h.clrUsed = U32(ih + 32);
    // OS/2 headers number their compressions differently from 3 on.
    if ((h.size == 16 || h.size == 64) && compression_ > kRle4) UnsupportedCompression();
    // Bit-field masks are part of the header from its 52-byte variant on; an
    // info header is followed by them.
    if (h.size >= 52) {
      ReadMasks(ih + 40, h.masks);
    } else if (compression_ == kBitFields || compression_ == kAlphaBitFields) {
      uint8_t m[16];
      Read(m, compression_ == kAlphaBitFields ? 16 : 12);
      ReadMasks(m, h.masks);
    }
  }

  static void ReadMasks(const uint8_t* p, std::array<uint32_t, 3>& masks) {
    for (int i = 0; i < 3; ++i) masks[i] = U32(p + 4 * i);
  }

  [[noreturn]] void UnsupportedCompression() const {
    Fail(QStringLiteral("nicht unterstützte Kompression %1").arg(compression_));
  }

  void CheckCompression() const {
    switch (compression_) {
      case kRgb:
        if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8 && bpp_ != 16 && bpp_ != 24 && bpp_ != 32)
          Fail(QStringLiteral("nicht unterstützte Farbtiefe %1 Bit").arg(bpp_));
        break;
      case kRle8:
        if (bpp_ != 8) Fail(QStringLiteral("RLE8 mit %1 Bit").arg(bpp_));
        break;
      case kRle4:
        if (bpp_ != 4) Fail(QStringLiteral("RLE4 mit %1 Bit").arg(bpp_));
        break;
      case kBitFields:
      case kAlphaBitFields:
        if (bpp_ != 16 && bpp_ != 32) Fail(QStringLiteral("Bitfelder mit %1 Bit").arg(bpp_));
        break;
      default:
        UnsupportedCompression();
    }
  }

  // Uncompressed 16- and 32-bit pixels have fixed fields, whatever the header says.
  void SetFields(std::array<uint32_t, 3> masks) {
    if (bpp_ == 16 && compression_ == kRgb)
      masks = {0x7C00, 0x03E0, 0x001F};
    else if (bpp_ == 32 && compression_ == kRgb)
      masks = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) fields_[i] = Field(masks[i]);
  }

  // The palette follows the header (and its masks); a short one leaves black.
  // True when every entry read is grey.
  bool ReadPalette(const InfoHeader& h, uint32_t offBits) {
    const int entrySize = h.paletteEntrySize;
    const uint32_t maxEntries = 1u << bpp_;
    const uint32_t entries = h.clrUsed == 0 || h.clrUsed > maxEntries ? maxEntries : h.clrUsed;
    palette_.assign(256, {0, 0, 0});
    std::vector<uint8_t> raw(entries * entrySize);
    const int64_t palettePos = std::ftell(file_);
    if (palettePos + static_cast<int64_t>(raw.size()) > offBits && offBits > palettePos)
      raw.resize(((offBits - palettePos) / entrySize) * entrySize);
    Read(raw.data(), raw.size());
    bool gray = true;
    for (size_t i = 0; i * entrySize < raw.size(); ++i) {
      const uint8_t* e = raw.data() + i * entrySize;
      palette_[i] = {e[2], e[1], e[0]};
      gray = gray && e[0] == e[1] && e[1] == e[2];
    }
    return gray;
  }

  // Checks that the pixels begin past the headers and inside the file, and goes
  // there.
  void LocatePixels(uint32_t offBits, uint32_t headerSize) {
    stride_ = ((static_cast<int64_t>(width_) * bpp_ + 31) / 32) * 4;
    if (offBits < kFileHeaderSize + headerSize || static_cast<int64_t>(offBits) >= fileSize_)
      Fail(QStringLiteral("ungültiger Beginn der Bilddaten"));
    if (compression_ == kRgb || compression_ == kBitFields || compression_ == kAlphaBitFields) {
      // The last row's padding may be missing; its pixels may not.
      const int64_t need = stride_ * (height_ - 1) + (static_cast<int64_t>(width_) * bpp_ + 7) / 8;
      if (offBits + need > fileSize_) Truncated();
    }
    Seek(offBits);
    raw_.assign(static_cast<size_t>(stride_), 0);
    if (bpp_ <= 8) indices_.assign(static_cast<size_t>(width_), 0);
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

  QString path_;
  PictureFile owner_;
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
