// PNG through libpng: every colour type and depth, interlaced or not, reduced to
// 8-bit grey or RGB with any transparency composited on white (the paper).
// libpng reports errors by longjmp; as with libjpeg, each call sits in a small
// function that owns the setjmp.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "stages/pictures/picture.h"

namespace qm {

namespace {

// Ancillary chunks (text, ICC profiles) larger than this are refused.
constexpr png_alloc_size_t kPngChunkMax = 16 * 1024 * 1024;

struct PngCtx {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  char message[256] = {};
};

void PngError(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<PngCtx*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

bool PngOpen(PngCtx* ctx) {
  ctx->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, PngError, PngWarning);
  if (!ctx->png) {
    std::snprintf(ctx->message, sizeof ctx->message, "out of memory");
    return false;
  }
  ctx->info = png_create_info_struct(ctx->png);
  if (!ctx->info) {
    std::snprintf(ctx->message, sizeof ctx->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_init_io(ctx->png, ctx->file);
  png_set_user_limits(ctx->png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(ctx->png, kPngChunkMax);
  png_read_info(ctx->png, ctx->info);
  return true;
}

// Sets the reduction to 8-bit grey(+alpha) or RGB(+alpha); returns the number of
// interlace passes, 0 on error.
int PngSetup(PngCtx* ctx) {
  if (setjmp(png_jmpbuf(ctx->png))) return 0;
  png_structp png = ctx->png;
  png_set_expand(png);  // palette to RGB, low-depth grey to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, ctx->info);
  return passes;
}

bool PngReadRow(PngCtx* ctx, png_bytep row) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_row(ctx->png, row, nullptr);
  return true;
}

struct PngHandle {
  explicit PngHandle(const QString& path) : file(OpenPictureFile(path)) { ctx.file = file.get(); }
  ~PngHandle() {
    if (ctx.png) png_destroy_read_struct(&ctx.png, ctx.info ? &ctx.info : nullptr, nullptr);
  }
  PictureFile file;  // closed after the reader is gone
  PngCtx ctx;
};

class PngSource : public PictureSource {
 public:
  explicit PngSource(const QString& path) : path_(path), handle_(path) {
    uint8_t sig[8];
    if (std::fread(sig, 1, 8, ctx_.file) != 8 || png_sig_cmp(sig, 0, 8) != 0)
      ThrowPictureError(path, QStringLiteral("keine gültige PNG-Datei"));
    std::rewind(ctx_.file);
    if (!PngOpen(&ctx_)) Fail();
    const png_uint_32 w = png_get_image_width(ctx_.png, ctx_.info);
    const png_uint_32 h = png_get_image_height(ctx_.png, ctx_.info);
    const int colorType = png_get_color_type(ctx_.png, ctx_.info);
    const bool color = (colorType & PNG_COLOR_MASK_COLOR) != 0;
    SetFormat(w, h, color ? PixelKind::RGB : PixelKind::Gray, path);
    passes_ = PngSetup(&ctx_);
    if (passes_ == 0) Fail();
    channels_ = png_get_channels(ctx_.png, ctx_.info);
    const size_t rowBytes = png_get_rowbytes(ctx_.png, ctx_.info);
    if (rowBytes != static_cast<size_t>(width_) * channels_ ||
        png_get_bit_depth(ctx_.png, ctx_.info) != 8)
      ThrowPictureError(path, QStringLiteral("unerwartetes PNG-Ausgabeformat"));
    buffer_.assign(rowBytes, 0);
  }

  void ReadRow(uint8_t* row) override {
    if (passes_ > 1 && !store_) Deinterlace();
    if (store_) {
      store_->Get(next_, buffer_.data());
    } else if (!PngReadRow(&ctx_, buffer_.data())) {
      Fail();
    }
    ++next_;
    Composite(row);
  }

 private:
  [[noreturn]] void Fail() const {
    ThrowPictureError(path_, QStringLiteral("PNG-Fehler: ") + QString::fromLocal8Bit(ctx_.message));
  }

  // Interlaced rows arrive pass by pass; they are put together on disk, each
  // pass combined into the rows of the passes before it.
  void Deinterlace() {
    store_ = std::make_unique<RowStore>(static_cast<int64_t>(buffer_.size()), height_, path_);
    static const int kStart[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int kStep[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < passes_; ++pass) {
      for (int y = 0; y < height_; ++y) {
        const bool inPass = y % kStep[pass] == kStart[pass];
        if (inPass) store_->Get(y, buffer_.data());
        if (!PngReadRow(&ctx_, buffer_.data())) Fail();
        if (inPass) store_->Put(y, buffer_.data());
      }
    }
  }

  void Composite(uint8_t* row) const {
    const uint8_t* p = buffer_.data();
    switch (channels_) {
      case 1:
      case 3:
        std::memcpy(row, p, buffer_.size());
        break;
      case 2:
        for (int x = 0; x < width_; ++x) row[x] = Over(p[2 * x], p[2 * x + 1]);
        break;
      case 4:
        for (int x = 0; x < width_; ++x) {
          const uint8_t a = p[4 * x + 3];
          row[3 * x] = Over(p[4 * x], a);
          row[3 * x + 1] = Over(p[4 * x + 1], a);
          row[3 * x + 2] = Over(p[4 * x + 2], a);
        }
        break;
    }
  }

  static uint8_t Over(unsigned c, unsigned a) {
    return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
  }

  QString path_;
  PngHandle handle_;
  PngCtx& ctx_ = handle_.ctx;
  int passes_ = 1;
  int channels_ = 3;
  std::vector<uint8_t> buffer_;
  std::unique_ptr<RowStore> store_;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<PictureSource> OpenPng(const QString& path) {
  return std::make_unique<PngSource>(path);
}

}  // namespace qm
