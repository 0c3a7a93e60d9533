// Picture files made at test time: PNG through libpng, JPEG through libjpeg, GIF
// through giflib and BMP by hand (every depth, both row orders, RLE8 and RLE4).
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// clang-format off
// jpeglib.h needs FILE and size_t declared before it.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
// clang-format on

namespace qm::test {

// Equality over all three channels is what PaletteIndex and the GIF writer's lookup use to match
// colours.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Colour of pixel (x, y) of a w × h picture, y from the top.
using PixelFn = std::function<Rgb(int x, int y)>;

// Four quadrants of distinct colours: a picture turned, mirrored or with its
// channels swapped no longer matches.
inline PixelFn Quadrants(int w, int h,
                         std::array<Rgb, 4> c = {Rgb{220, 30, 30}, Rgb{30, 160, 40},
                                                 Rgb{40, 60, 200}, Rgb{20, 20, 20}}) {
  // The bottom half adds 2 and the right half adds 1: in a 4 × 4 picture (3, 1) gets c[1] and (0,
  // 2) gets c[2]; with an odd width of 5, column 2 already counts as right.
  return [=](int x, int y) { return c[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]; };
}

// Index of a colour in a palette that takes each new colour at its end.
inline int PaletteIndex(std::vector<Rgb>& palette, const Rgb& c) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == c) return static_cast<int>(i);
  // The new index is the old size, so the first colour seen gets 0.
  palette.push_back(c);
  return static_cast<int>(palette.size() - 1);
}

inline uint8_t Gray(const Rgb& c) {
  return c.r;
}

// ---- PNG ------------------------------------------------------------------

struct PngLayout {
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlace = false;
  int alpha = 255;              // for the alpha types: one alpha value for all pixels
  bool trnsFirstEntry = false;  // palette: entry 0 transparent
  // Passed to png_set_compression_level, i.e. a zlib level from 0 to 9.
  int compression = 6;
};

// Palette pictures use the distinct colours of `px` in order of appearance (at
// most 2^depth); grey pictures use the red channel, scaled to the depth.
inline bool WritePng(const QString& path, int w, int h, const PngLayout& layout, const PixelFn& px) {
  std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f) return false;
  // Any libpng error later longjmps back to the setjmp below, which frees both structures and
  // closes the file before returning false.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, layout.compression);
  png_set_IHDR(png, info, w, h, layout.bitDepth, layout.colorType,
               layout.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<Rgb> palette;
  auto indexOf = [&](const Rgb& c) { return PaletteIndex(palette, c); };
  // The palette is collected by a full scan before png_write_info because PLTE must precede the
  // image data; row writing then finds the same indices.
  if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) indexOf(px(x, y));
    std::vector<png_color> pal;
    for (const Rgb& c : palette) pal.push_back({c.r, c.g, c.b});
    png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    if (layout.trnsFirstEntry) {
      png_byte t = 0;
      // A tRNS chunk with one entry of alpha 0 makes palette index 0 transparent and leaves the
      // other entries opaque.
      png_set_tRNS(png, info, &t, 1, nullptr);
    }
  }
  png_write_info(png, info);
  // With Adam7 libpng reports 7 passes; every pass is fed all full rows and libpng keeps the
  // pixels that belong to it.
  const int passes = layout.interlace ? png_set_interlace_handling(png) : 1;
  const int channels =
      layout.colorType == PNG_COLOR_TYPE_PALETTE || layout.colorType == PNG_COLOR_TYPE_GRAY ? 1
      : layout.colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                     ? 2
      : layout.colorType == PNG_COLOR_TYPE_RGB                                            ? 3
                                                                                        : 4;
  const int depth = layout.bitDepth;
  // Two bytes per channel covers 16-bit samples, so the buffer is large enough for every depth.
  std::vector<uint8_t> row(static_cast<size_t>(w) * channels * 2 + 8);
  const int maxv = (1 << depth) - 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < h; ++y) {
      // Zeroing is needed because depths below 8 OR samples into shared bytes.
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < w; ++x) {
        const Rgb c = px(x, y);
        // The default order is RGBA; palette pictures put the index first, grey-alpha moves alpha
        // into the second slot, and grey keeps red as its sample.
        int v[4] = {c.r, c.g, c.b, layout.alpha};
        if (layout.colorType == PNG_COLOR_TYPE_PALETTE) v[0] = indexOf(c);
        if (layout.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) v[1] = layout.alpha;
        for (int ch = 0; ch < channels; ++ch) {
          int s = v[ch];
          // Scales 0–255 to 0–maxv with rounding, palette indices excepted: at depth 4, 220
          // becomes (220·15+127)/255 = 13; at depth 16, 255 becomes 65535.
          if (layout.colorType != PNG_COLOR_TYPE_PALETTE || ch > 0) s = (s * maxv + 127) / 255;
          const int64_t bit = (static_cast<int64_t>(x) * channels + ch) * depth;
          if (depth == 16) {
            row[bit / 8] = static_cast<uint8_t>(s >> 8);
            row[bit / 8 + 1] = static_cast<uint8_t>(s);
          } else if (depth == 8) {
            row[bit / 8] = static_cast<uint8_t>(s);
          } else {
            // Samples are packed from the high bits down: depth 2, x = 1 lies at bit 2 and is
            // shifted by 8−2−2 = 4.
            row[bit / 8] |= static_cast<uint8_t>(s << (8 - depth - bit % 8));
          }
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Success depends on fclose as well, so a failed final flush counts as failure.
  return std::fclose(f) == 0;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegLayout {
  J_COLOR_SPACE space = JCS_RGB;  // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
  bool progressive = false;
  int quality = 92;
};

inline bool WriteJpeg(const QString& path, int w, int h, const JpegLayout& layout, const PixelFn& px) {
  std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // With libjpeg's standard error manager an error ends the process instead of returning false.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = w;
  c.image_height = h;
  // in_color_space and input_components must be set before jpeg_set_defaults, which picks the
  // stored colour space from in_color_space.
  c.input_components = layout.space == JCS_GRAYSCALE ? 1 : layout.space == JCS_CMYK ? 4 : 3;
  c.in_color_space = layout.space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, layout.quality, TRUE);
  if (layout.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * c.input_components);
  // jpeg_write_scanlines advances next_scanline by one row per call, which ends the loop.
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      const Rgb p = px(x, y);
      uint8_t* o = row.data() + static_cast<size_t>(x) * c.input_components;
      if (layout.space == JCS_GRAYSCALE) {
        o[0] = p.r;
      } else if (layout.space == JCS_CMYK) {
        // Adobe-style inverted CMYK (libjpeg writes the Adobe marker for CMYK).
        o[0] = p.r;
        o[1] = p.g;
        o[2] = p.b;
        // The fourth byte is always 255, so only the first three bytes vary with the picture.
        o[3] = 255;
      } else {
        o[0] = p.r;
        o[1] = p.g;
        o[2] = p.b;
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// ---- GIF ------------------------------------------------------------------

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  PixelFn px;  // colours must be among the palette
};

// `palette` is the global colour table (at most 256 entries); frames index into it.
inline bool WriteGif(const QString& path, int screenW, int screenH, const std::vector<Rgb>& palette,
                     const std::vector<GifFrame>& frames, bool interlace = false,
                     int transparentIndex = -1) {
  int err = 0;
  // Passing false lets an existing file be overwritten.
  GifFileType* g = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
  if (!g) return false;
  // The colour map size is rounded up to a power of two of at least 2, e.g. 5 colours give 8; the
  // extra entries stay zero.
  int size = 2;
  while (size < static_cast<int>(palette.size())) size *= 2;
  std::vector<GifColorType> colors(size);
  for (size_t i = 0; i < palette.size(); ++i)
    colors[i] = {palette[i].r, palette[i].g, palette[i].b};
  ColorMapObject* map = GifMakeMapObject(size, colors.data());
  // GIF89 is selected because graphics control extensions are written below.
  EGifSetGifVersion(g, true);
  bool ok = EGifPutScreenDesc(g, screenW, screenH, 8, 0, map) == GIF_OK;
  auto indexOf = [&](const Rgb& c) {
    for (size_t i = 0; i < palette.size(); ++i)
      if (palette[i] == c) return static_cast<GifPixelType>(i);
    // A colour missing from the palette is written as index 0.
    return GifPixelType(0);
  };
  for (const GifFrame& fr : frames) {
    // A control block is written only for transparency or animation; a single opaque frame has
    // none.
    if (transparentIndex >= 0 || frames.size() > 1) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSE_DO_NOT;
      // Delay in hundredths of a second between frames.
      gcb.DelayTime = 10;
      gcb.TransparentColor = transparentIndex >= 0 ? transparentIndex : NO_TRANSPARENT_COLOR;
      GifByteType ext[4];
      const size_t n = EGifGCBToExtension(&gcb, ext);
      // Once ok is false the remaining giflib calls are skipped, but the file is still closed at
      // the end.
      ok = ok && EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
    }
    ok = ok &&
         EGifPutImageDesc(g, fr.left, fr.top, fr.width, fr.height, interlace, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(fr.width);
    auto putRow = [&](int y) {
      for (int x = 0; x < fr.width; ++x) line[x] = indexOf(fr.px(x, y));
      ok = ok && EGifPutLine(g, line.data(), fr.width) == GIF_OK;
    };
    if (interlace) {
      // GIF interlace order: every 8th row from 0, every 8th from 4, every 4th from 2, then every
      // 2nd from 1; a height of 5 gives rows 0, 4, 2, 1, 3.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < fr.height; y += step[p]) putRow(y);
    } else {
      for (int y = 0; y < fr.height; ++y) putRow(y);
    }
  }
  GifFreeMapObject(map);
  // False when closing fails or any earlier step failed.
  return EGifCloseFile(g, &err) == GIF_OK && ok;
}

// ---- BMP ------------------------------------------------------------------

enum class BmpKind { Plain, BitFields565, Rle };

struct BmpLayout {
  int bpp = 24;
  bool topDown = false;
  BmpKind kind = BmpKind::Plain;
  bool coreHeader = false;  // 12-byte OS/2 header
};

// Writes v little-endian, as BMP headers store their fields.
inline void PutU16(QByteArray& b, uint32_t v) {
  b.append(static_cast<char>(v & 255));
  b.append(static_cast<char>((v >> 8) & 255));
}
inline void PutU32(QByteArray& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

// RLE rows use encoded runs, absolute runs, a delta over the middle of the first
// row and an end-of-bitmap marker before the last row (which then stays index 0).
inline QByteArray MakeBmp(int w, int h, const BmpLayout& layout, const PixelFn& px) {
  const int bpp = layout.bpp;
  std::vector<Rgb> palette;
  auto indexOf = [&](const Rgb& c) { return PaletteIndex(palette, c); };
  if (bpp <= 8) {
    if (layout.kind == BmpKind::Rle) indexOf({255, 255, 255});  // index 0: what skipped pixels show
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) indexOf(px(x, y));
  }
  // The colour table always has 2^bpp entries; entries beyond the palette are written as black.
  const int paletteEntries = bpp <= 8 ? (1 << bpp) : 0;
  const int entrySize = layout.coreHeader ? 3 : 4;
  const int headerSize = layout.coreHeader ? 12 : 40;
  // Three 32-bit masks follow the 40-byte header for bit fields.
  const int masksSize = layout.kind == BmpKind::BitFields565 ? 12 : 0;
  QByteArray data;
  // File order: bottom row first unless top-down.
  for (int i = 0; i < h; ++i) {
    const int y = layout.topDown ? i : h - 1 - i;
    if (layout.kind == BmpKind::Rle) {
      std::vector<int> idx(w);
      for (int x = 0; x < w; ++x) idx[x] = indexOf(px(x, y));
      // With more than two rows the end-of-bitmap marker replaces the final file row; for one or
      // two rows it is appended after all rows instead.
      if (i == h - 1 && h > 2) {
        data.append('\0').append('\1');  // end of bitmap: the last row stays index 0
        break;
      }
      int x = 0;
      if (i == 0 && w >= 8) {
        // Absolute run of 4 pixels, then a delta over two pixels (left index 0).
        data.append('\0').append('\4');
        for (int k = 0; k < 4; ++k) {
          if (bpp == 8) {
            data.append(static_cast<char>(idx[k]));
          } else if (k % 2 == 0) {
            // For RLE4 two indices share a byte, high nibble first, so only even k writes.
            data.append(static_cast<char>(idx[k] << 4 | idx[k + 1]));
          }
        }
        if (bpp == 8 && 4 % 2) data.append('\0');
        // A delta escape with dx = 2 and dy = 0 skips pixels 4 and 5, which a decoder leaves at
        // index 0 (white); x = 6 continues after them.
        data.append('\0').append('\2').append('\2').append('\0');
        x = 6;
      }
      while (x < w) {
        int run = 1;
        while (x + run < w && run < 255 && idx[x + run] == idx[x]) ++run;
        data.append(static_cast<char>(run));
        // For RLE4 the index is repeated in both nibbles so the run shows a single colour.
        data.append(static_cast<char>(bpp == 8 ? idx[x] : (idx[x] << 4 | idx[x])));
        x += run;
      }
      data.append('\0').append('\0');  // end of line
      continue;
    }
    QByteArray row;
    uint32_t acc = 0;
    int bits = 0;
    for (int x = 0; x < w; ++x) {
      const Rgb c = px(x, y);
      if (bpp <= 8) {
        // Indices are shifted in from the right, so the first pixel ends up in the highest bits of
        // its byte.
        acc = acc << bpp | static_cast<uint32_t>(indexOf(c));
        bits += bpp;
        if (bits == 8) {
          row.append(static_cast<char>(acc));
          acc = 0;
          bits = 0;
        }
      } else if (bpp == 16) {
        // 565 packs red into 5 bits at 11, green into 6 bits at 5 and blue into 5 bits; Rgb{220,
        // 30, 30} gives 27<<11 | 7<<5 | 3 = 55523. Without bit fields 5-5-5 is used.
        const uint32_t v = layout.kind == BmpKind::BitFields565
                               ? (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3)
                               : (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
        PutU16(row, v);
      } else {
        row.append(static_cast<char>(c.b))
            .append(static_cast<char>(c.g))
            .append(static_cast<char>(c.r));
        if (bpp == 32) row.append('\x7f');  // unused byte (alpha is ignored)
      }
    }
    // Leftover bits move to the top of a final byte: w = 3 at 4 bpp leaves the third index in the
    // high nibble.
    if (bits) row.append(static_cast<char>(acc << (8 - bits)));
    while (row.size() % 4) row.append('\0');
    data += row;
  }
  if (layout.kind == BmpKind::Rle && (h <= 2)) data.append('\0').append('\1');
  QByteArray out;
  // 14-byte file header, info header, masks and colour table: 8 bpp with a 40-byte header gives
  // 14+40+256·4 = 1078.
  const uint32_t offBits = 14 + headerSize + masksSize + paletteEntries * entrySize;
  out.append("BM");
  PutU32(out, offBits + data.size());
  PutU32(out, 0);
  PutU32(out, offBits);
  PutU32(out, headerSize);
  if (layout.coreHeader) {
    // The core header holds 16-bit width and height with no sign, so it cannot mark top-down rows.
    PutU16(out, w);
    PutU16(out, h);
    PutU16(out, 1);
    PutU16(out, bpp);
  } else {
    PutU32(out, w);
    // A negative height marks rows stored top row first.
    PutU32(out, static_cast<uint32_t>(layout.topDown ? -h : h));
    PutU16(out, 1);
    PutU16(out, bpp);
    // Compression 1 is RLE8, 2 RLE4, 3 bit fields and 0 uncompressed.
    const uint32_t comp = layout.kind == BmpKind::Rle            ? (bpp == 8 ? 1 : 2)
                          : layout.kind == BmpKind::BitFields565 ? 3
                                                               : 0;
    PutU32(out, comp);
    PutU32(out, data.size());
    // Resolution in pixels per metre for both axes, about 72 dpi.
    PutU32(out, 2835);
    PutU32(out, 2835);
    // Zero colours used and important lets readers assume the full 2^bpp table.
    PutU32(out, 0);
    PutU32(out, 0);
  }
  if (masksSize) {
    // These masks match the 565 packing of the 16-bit rows.
    PutU32(out, 0xF800);
    PutU32(out, 0x07E0);
    PutU32(out, 0x001F);
  }
  for (int i = 0; i < paletteEntries; ++i) {
    const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{};
    out.append(static_cast<char>(c.b))
        .append(static_cast<char>(c.g))
        .append(static_cast<char>(c.r));
    // Core header palette entries are 3 bytes; info header entries have a fourth, zero byte.
    if (!layout.coreHeader) out.append('\0');
  }
  return out + data;
}

}  // namespace qm::test
