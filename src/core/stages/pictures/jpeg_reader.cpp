// JPEG through libjpeg(-turbo). libjpeg reports errors by longjmp, so every call
// into it happens in a small function that owns the setjmp and holds no C++
// objects with destructors.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// clang-format off
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "stages/pictures/picture.h"

namespace qm {

namespace {

// Upper bound of libjpeg's own working memory (progressive files keep all their
// coefficients); a file that needs more fails instead of growing without end.
constexpr long kJpegMemory = 64L * 1024 * 1024;

struct JpegCtx {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  std::FILE* file = nullptr;
  bool created = false;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* ctx = reinterpret_cast<JpegCtx*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, ctx->message);
  std::longjmp(ctx->jump, 1);
}

// Warnings (for example premature end of data) are not errors: libjpeg fills the
// rest of the picture, as other viewers do.
void QuietMessage(j_common_ptr) {}

bool JpegOpen(JpegCtx* ctx) {
  if (setjmp(ctx->jump)) return false;
  ctx->cinfo.err = jpeg_std_error(&ctx->err);
  ctx->err.error_exit = ErrorExit;
  ctx->err.output_message = QuietMessage;
  ctx->cinfo.client_data = ctx;
  jpeg_create_decompress(&ctx->cinfo);
  ctx->created = true;
  ctx->cinfo.mem->max_memory_to_use = kJpegMemory;
  jpeg_stdio_src(&ctx->cinfo, ctx->file);
  jpeg_read_header(&ctx->cinfo, TRUE);
  return true;
}

bool JpegStart(JpegCtx* ctx, J_COLOR_SPACE out) {
  if (setjmp(ctx->jump)) return false;
  ctx->cinfo.out_color_space = out;
  jpeg_start_decompress(&ctx->cinfo);
  return true;
}

// Decodes the whole file at the smallest scale and keeps nothing of it. This finds
// damage that the header does not show (undefined or bogus tables, broken data),
// which would stop Ghostscript if the file were embedded as it is.
bool JpegCheckData(JpegCtx* ctx) {
  if (setjmp(ctx->jump)) return false;
  jpeg_decompress_struct& c = ctx->cinfo;
  c.scale_num = 1;
  c.scale_denom = 8;
  c.dct_method = JDCT_IFAST;
  c.do_fancy_upsampling = FALSE;
  c.do_block_smoothing = FALSE;
  jpeg_start_decompress(&c);
  JSAMPARRAY rows = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                           c.output_width * c.output_components, 1);
  while (c.output_scanline < c.output_height) {
    if (jpeg_read_scanlines(&c, rows, 1) != 1) break;
  }
  return true;
}

bool JpegReadLine(JpegCtx* ctx, JSAMPROW row) {
  if (setjmp(ctx->jump)) return false;
  return jpeg_read_scanlines(&ctx->cinfo, &row, 1) == 1;
}

// Segments looked at before the frame begins; the EXIF block is the first or
// second of them in every camera's files.
constexpr int kMaxSegmentsBeforeFrame = 256;

// The EXIF orientation of a JPEG file, read from its start; the file is left at
// an unknown position. Anything unexpected means "as stored" (1): the decoder
// reports real damage itself.
int ScanOrientation(std::FILE* f) {
  if (std::getc(f) != 0xFF || std::getc(f) != 0xD8) return 1;
  for (int segment = 0; segment < kMaxSegmentsBeforeFrame; ++segment) {
    if (std::getc(f) != 0xFF) return 1;
    int marker = std::getc(f);
    for (int fill = 0; marker == 0xFF && fill < 64; ++fill) marker = std::getc(f);
    if (marker == EOF || marker == 0xFF) return 1;
    // RSTn and TEM have no length.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    // The image data or a frame header begins: EXIF comes before them.
    if (marker == 0xDA || marker == 0xD9 ||
        (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC))
      return 1;
    const int hi = std::getc(f), lo = std::getc(f);
    if (hi == EOF || lo == EOF || (hi << 8 | lo) < 2) return 1;
    const size_t length = static_cast<size_t>(hi << 8 | lo) - 2;  // at most 65533
    if (marker == 0xE1 && length > 6) {
      std::vector<uint8_t> data(length);
      if (std::fread(data.data(), 1, length, f) != length) return 1;
      if (std::memcmp(data.data(), "Exif\0\0", 6) == 0)
        return ExifOrientation(data.data() + 6, length - 6);
      continue;  // XMP or another APP1 block
    }
    if (std::fseek(f, static_cast<long>(length), SEEK_CUR) != 0) return 1;
  }
  return 1;
}

// Owns the decompressor and its file, also when a constructor gives up.
struct JpegHandle {
  explicit JpegHandle(const QString& path) : file(OpenPictureFile(path)) { ctx.file = file.get(); }
  ~JpegHandle() {
    if (ctx.created) jpeg_destroy_decompress(&ctx.cinfo);
  }
  PictureFile file;  // closed after the decompressor is gone
  JpegCtx ctx{};
};

class JpegSource : public PictureSource {
 public:
  explicit JpegSource(const QString& path) : path_(path), handle_(path) {
    orientation_ = ScanOrientation(ctx_.file);
    std::rewind(ctx_.file);
    if (!JpegOpen(&ctx_)) Fail();
    const jpeg_decompress_struct& c = ctx_.cinfo;
    J_COLOR_SPACE out;
    PixelKind kind;
    switch (c.jpeg_color_space) {
      case JCS_GRAYSCALE:
        out = JCS_GRAYSCALE;
        kind = PixelKind::Gray;
        break;
      case JCS_CMYK:
      case JCS_YCCK:
        out = JCS_CMYK;
        kind = PixelKind::CMYK;
        break;
      default:
        out = JCS_RGB;
        kind = PixelKind::RGB;
        break;
    }
    SetFormat(c.image_width, c.image_height, kind, path);
    // Grey and YCbCr pictures of 8 bits are read by every PostScript interpreter's
    // DCTDecode as they are; other kinds are decoded here.
    passThrough_ = c.data_precision == 8 && !c.arith_code &&
                   ((c.jpeg_color_space == JCS_GRAYSCALE && c.num_components == 1) ||
                    (c.jpeg_color_space == JCS_YCbCr && c.num_components == 3 &&
                     (!c.saw_Adobe_marker || c.Adobe_transform == 1)));
    if (passThrough_) CheckData();
    // Adobe's CMYK JPEGs store inverted values.
    invert_ = kind == PixelKind::CMYK && c.saw_Adobe_marker;
    out_ = out;
  }
  QString PassThroughJpeg() const override { return passThrough_ ? path_ : QString(); }

  void ReadRow(uint8_t* row) override {
    if (!started_) {
      if (!JpegStart(&ctx_, out_)) Fail();
      if (ctx_.cinfo.output_width != static_cast<JDIMENSION>(width_) ||
          ctx_.cinfo.output_height != static_cast<JDIMENSION>(height_) ||
          ctx_.cinfo.output_components != components())
        ThrowPictureError(path_, QStringLiteral("unerwartetes JPEG-Ausgabeformat"));
      started_ = true;
    }
    if (!JpegReadLine(&ctx_, row)) {
      if (ctx_.message[0]) Fail();
      ThrowPictureError(path_, QStringLiteral("JPEG-Daten unvollständig"));
    }
    if (invert_)
      for (int i = 0; i < width_ * 4; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
  }

 private:
  // A file embedded as it is must decode as a whole. Where that cannot be known
  // within the decoder's memory bound (a large progressive file), the file is
  // still embedded and the interpreter decides.
  void CheckData() {
    JpegHandle check(path_);
    if (JpegOpen(&check.ctx) && JpegCheckData(&check.ctx)) return;
    const int code = check.ctx.err.msg_code;
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) return;
    ThrowPictureError(path_,
                      QStringLiteral("JPEG-Fehler: ") + QString::fromLocal8Bit(check.ctx.message));
  }

  [[noreturn]] void Fail() const {
    ThrowPictureError(path_,
                      QStringLiteral("JPEG-Fehler: ") + QString::fromLocal8Bit(ctx_.message));
  }

  QString path_;
  JpegHandle handle_;
  JpegCtx& ctx_ = handle_.ctx;
  J_COLOR_SPACE out_ = JCS_RGB;
  bool passThrough_ = false;
  bool invert_ = false;
  bool started_ = false;
};

}  // namespace

int ExifOrientation(const uint8_t* tiff, size_t size) {
  if (size < 8) return 1;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    little = false;
  else
    return 1;
  // Every read is checked against the block's end by its caller.
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  // The first directory holds the main picture's tags.
  const size_t ifd = u32(4);
  if (ifd < 8 || ifd > size - 2) return 1;
  const uint32_t entries = u16(ifd);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = ifd + 2 + size_t{12} * i;
    if (at + 12 > size) break;
    if (u16(at) != 0x0112) continue;
    // A SHORT as the standard says; a LONG from careless writers reads as well.
    const uint32_t type = u16(at + 2);
    const uint32_t value = type == 3 ? u16(at + 8) : type == 4 ? u32(at + 8) : 0;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

std::unique_ptr<PictureSource> OpenJpeg(const QString& path) {
  return std::make_unique<JpegSource>(path);
}

}  // namespace qm
