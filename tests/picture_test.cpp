// The picture printer: layout rules, decoders, damaged files, and whole runs
// through quillmark, CUPS and Ghostscript whose PDF pages are rendered and measured.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <cstring>
#include <random>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>
#pragma GCC diagnostic pop

#include "picture_fixtures.h"
#include "stages/pictures/picture_printer.h"
#include "stages/pictures/picture.h"
#include "system/printers.h"
#include "support/error.h"
#include "test_util.h"

using namespace qm;
using namespace qm::test;

namespace {

// ---------------------------------------------------------------------------
// Helpers

// The picture as the decoder yields it, rows top first, as RGB.
struct Decoded {
  int w = 0, h = 0;
  PixelKind kind = PixelKind::RGB;
  QString passThrough;
  std::vector<uint8_t> px;  // components() bytes per pixel
  int comps = 3;
  Rgb At(int x, int y) const {
    const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * comps;
    if (comps == 1) return {p[0], p[0], p[0]};
    return {p[0], p[1], p[2]};
  }
};

Decoded Decode(const QString& path) {
  auto src = PicturePrinter::LoadPicture(path, 0);
  if (!src) throw std::runtime_error("no picture");
  Decoded d;
  d.w = src->width();
  d.h = src->height();
  d.kind = src->kind();
  d.comps = src->components();
  d.passThrough = src->PassThroughJpeg();
  d.px.resize(static_cast<size_t>(d.w) * d.h * d.comps);
  const size_t rowBytes = static_cast<size_t>(d.w) * d.comps;
  for (int i = 0; i < d.h; ++i) {
    const int y = src->bottomUp() ? d.h - 1 - i : i;
    src->ReadRow(d.px.data() + y * rowBytes);
  }
  EXPECT_EQ(PicturePrinter::LoadPicture(path, 1), nullptr) << "a second page";
  return d;
}

int MaxDiff(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A rendered page (greyscale or RGB) from a PPM/PGM file.
struct Raster {
  int w = 0, h = 0, comps = 3;
  std::vector<uint8_t> px;
  Rgb At(int x, int y) const {
    const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * comps;
    return comps == 1 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  // Smallest rectangle holding every pixel darker than `threshold` in some channel.
  bool Box(int& x0, int& y0, int& x1, int& y1, int threshold = 250) const {
    x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = px.data() + static_cast<size_t>(y) * w * comps;
      for (int i = 0; i < w * comps; ++i) {
        if (row[i] < threshold) {
          const int x = i / comps;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
    }
    return x1 >= 0;
  }
};

// Renders page 1 of a PDF (its /Rotate applied) without anti-aliasing.
Raster Render(const QString& pdf, int dpi, bool gray) {
  const QString out = pdf + (gray ? ".pgm" : ".ppm");
  const int rc =
      Exec("gs",
           {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", gray ? "-sDEVICE=pgmraw" : "-sDEVICE=ppmraw",
            QStringLiteral("-r%1").arg(dpi), "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1",
            "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + out, pdf})
          .exitCode;
  Raster r;
  QFile f(out);
  if (rc != 0 || !f.open(QIODevice::ReadOnly)) return r;
  const QByteArray magic = f.readLine().trimmed();
  QByteArray dims = f.readLine();
  while (dims.startsWith('#')) dims = f.readLine();
  const QList<QByteArray> wh = dims.simplified().split(' ');
  f.readLine();  // maximum value
  r.w = wh.value(0).toInt();
  r.h = wh.value(1).toInt();
  r.comps = magic == "P5" ? 1 : 3;
  const QByteArray data = f.readAll();
  r.px.assign(data.begin(), data.end());
  if (r.px.size() != static_cast<size_t>(r.w) * r.h * r.comps) r = Raster{};
  f.close();
  QFile::remove(out);
  return r;
}

// The displayed size of page 1 (its /Rotate applied), in points.
bool DisplayedPageSize(const QString& pdf, double& w, double& h) {
  const auto size = QRegularExpression(R"(^([\d.]+) x ([\d.]+))").match(PdfInfo(pdf, "Page size"));
  if (!size.hasMatch()) return false;
  w = size.captured(1).toDouble();
  h = size.captured(2).toDouble();
  if (PdfInfo(pdf, "Page rot").toInt() % 180 == 90) std::swap(w, h);
  return true;
}

void WriteSettings(const TempEnv& env, const QString& extra = {}) {
  WriteFile(env.settingsFile(),
            ("[Allgemein]\r\nCreateProt=1\r\nDelPS=0\r\nGrafikqu=0\r\n" + extra).toUtf8());
}

// A JPEG whose header reads well but whose first component names a quantization
// table that the file does not define: only decoding its data finds that.
QByteArray WithUndefinedQuantTable(QByteArray jpeg) {
  // FF C0, length (2), precision, height (2), width (2), component count, then
  // per component: id, sampling, table.
  const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
  if (sof < 0 || sof + 12 >= jpeg.size()) return {};
  jpeg[sof + 12] = 3;
  return jpeg;
}

// An EXIF block from "Exif\0\0" on: a TIFF header and a first directory with a
// camera make and the orientation tag (type 3 SHORT, 4 LONG), in either byte order.
QByteArray ExifBlock(uint32_t orientation, bool bigEndian, uint16_t type = 3) {
  QByteArray b("Exif\0\0", 6);
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
      b += static_cast<char>(v >> shift & 0xFF);
    }
  };
  b += bigEndian ? "MM" : "II";
  put(42, 2);
  put(8, 4);  // first directory right after the header
  put(2, 2);  // two entries
  put(0x010F, 2), put(2, 2), put(4, 4), b += QByteArray("Cam\0", 4);
  put(0x0112, 2), put(type, 2), put(1, 4);
  if (type == 3)
    put(orientation, 2), put(0, 2);
  else
    put(orientation, 4);
  put(0, 4);  // no next directory
  return b;
}

// The JPEG with an APP1 segment holding `payload`, after its JFIF segment.
QByteArray WithApp1(const QByteArray& jpeg, const QByteArray& payload) {
  if (jpeg.size() < 6 || jpeg.mid(0, 4) != QByteArray("\xff\xd8\xff\xe0", 4)) return {};
  const int app0 = 2 + (static_cast<uint8_t>(jpeg[4]) << 8 | static_cast<uint8_t>(jpeg[5]));
  const int length = payload.size() + 2;
  QByteArray segment("\xff\xe1", 2);
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  return jpeg.left(2 + app0) + segment + payload + jpeg.mid(2 + app0);
}

// A picture as it is shown: a red mark in its top-left corner, a green one in its
// top-right corner, grey elsewhere. A picture turned or mirrored in any way no
// longer has both marks where they belong.
PixelFn CornerMarks(int w, int h) {
  return [=](int x, int y) {
    if (y < h / 4 && x < w / 4) return Rgb{220, 30, 30};
    if (y < h / 4 && x >= w - w / 4) return Rgb{30, 160, 40};
    return Rgb{70, 70, 70};
  };
}

// The stored pixels of a W × H shown picture whose file says `orientation`: stored
// pixel (x, y) of a w × h file is shown at the place the EXIF standard gives.
PixelFn StoredFor(int orientation, int W, int H, const PixelFn& shown) {
  const bool turned = orientation >= 5;
  const int w = turned ? H : W, h = turned ? W : H;
  return [=](int x, int y) {
    switch (orientation) {
      case 2: return shown(w - 1 - x, y);
      case 3: return shown(w - 1 - x, h - 1 - y);
      case 4: return shown(x, h - 1 - y);
      case 5: return shown(y, x);
      case 6: return shown(h - 1 - y, x);
      case 7: return shown(h - 1 - y, w - 1 - x);
      case 8: return shown(y, w - 1 - x);
      default: return shown(x, y);
    }
  };
}

// Checks a page (rendered PDF or raster output) for the shown corner-mark picture:
// found by its darkness, with its proportions, and both marks in place.
void ExpectUprightMarks(const Raster& page, double aspect) {
  int x0, y0, x1, y1;
  ASSERT_TRUE(page.Box(x0, y0, x1, y1));
  EXPECT_NEAR(double(x1 - x0 + 1) / (y1 - y0 + 1), aspect, 0.05);
  const struct {
    int fx, fy;  // eighths of the picture
    Rgb want;
    const char* where;
  } spots[] = {{1, 1, {220, 30, 30}, "top left"},
               {7, 1, {30, 160, 40}, "top right"},
               {1, 7, {70, 70, 70}, "bottom left"},
               {7, 7, {70, 70, 70}, "bottom right"}};
  for (const auto& spot : spots) {
    const Rgb got = page.At(x0 + (x1 - x0) * spot.fx / 8, y0 + (y1 - y0) * spot.fy / 8);
    EXPECT_LE(MaxDiff(got, spot.want), 40)
        << spot.where << " is " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
}

// ---------------------------------------------------------------------------
// Layout

TEST(PictureLayout, MarginsFitAndPlacementFollowTheRules) {
  struct Case {
    int64_t w, h;
    int W, H, dx, dy;
    std::array<int32_t, 4> borders;
    uint8_t posX, posY;
    PictureRect want;
  };
  // 20 mm at 600 dpi is 472.44 pixels: the edge lies at 472.
  const Case cases[] = {
      // A tall page: the picture takes the full width (3855.12), its height is
      // round(0.75 × 3855.12) = 2891. Centred, T = 1754.5 and B = 4645.5 round to
      // the even neighbours 1754 and 4646.
      {800, 600, 4800, 6400, 600, 600, {20, 20, 20, 20}, 1, 1, {472, 1754, 4328, 4646}},
      {800, 600, 4800, 6400, 600, 600, {20, 20, 20, 20}, 0, 0, {472, 472, 4328, 3363}},
      {800, 600, 4800, 6400, 600, 600, {20, 20, 20, 20}, 2, 2, {472, 3037, 4328, 5928}},
      // A wide page and a tall picture: full height; the free width goes to both
      // sides (1), to the left (2) or to the right (0).
      {600, 800, 6400, 4800, 600, 600, {20, 20, 20, 20}, 1, 1, {1754, 472, 4646, 4328}},
      {600, 800, 6400, 4800, 600, 600, {20, 20, 20, 20}, 2, 1, {3037, 472, 5928, 4328}},
      {600, 800, 6400, 4800, 600, 600, {20, 20, 20, 20}, 0, 1, {472, 472, 3363, 4328}},
      // Values other than 1 and 2 place left and top.
      {600, 800, 6400, 4800, 600, 600, {20, 20, 20, 20}, 7, 9, {472, 472, 3363, 4328}},
      // Unequal margins and resolutions: L = 20·300/25.4, T = 15·150/25.4,
      // R = 2400 − 10·300/25.4, B = 1500 − 20·150/25.4; the height rules.
      {400, 300, 2400, 1500, 300, 150, {20, 15, 10, 20}, 1, 1, {397, 89, 2121, 1382}},
      // Halves to even: T = 49.5 → 50, B = 150.5 → 150; T = 48.5 → 48, B = 149.5 → 150.
      {10, 10, 101, 200, 600, 600, {0, 0, 0, 0}, 1, 1, {0, 50, 101, 150}},
      {10, 10, 101, 198, 600, 600, {0, 0, 0, 0}, 1, 1, {0, 48, 101, 150}},
  };
  for (const Case& c : cases) {
    const PictureRect got = PlacePicture(c.w, c.h, c.W, c.H, c.dx, c.dy, c.borders, c.posX, c.posY);
    EXPECT_EQ(got, c.want) << c.w << "x" << c.h << " on " << c.W << "x" << c.H << " pos "
                           << int(c.posX) << "/" << int(c.posY) << ": got " << got.L << "," << got.T
                           << "," << got.R << "," << got.B;
  }
}

TEST(PictureLayout, OrientationRule) {
  EXPECT_TRUE(LandscapeFor(0, 800, 600, false));
  EXPECT_FALSE(LandscapeFor(0, 600, 800, true));
  EXPECT_FALSE(LandscapeFor(0, 600, 600, true));  // square prints portrait
  EXPECT_FALSE(LandscapeFor(1, 800, 600, true));
  EXPECT_TRUE(LandscapeFor(2, 600, 800, false));
  EXPECT_TRUE(LandscapeFor(3, 600, 800, true));  // other values keep the printer's
  EXPECT_FALSE(LandscapeFor(3, 800, 600, false));
}

TEST(PictureLayout, PositionAndBordersSetters) {
  PicturePrinter g(QStringLiteral("x.png"));
  EXPECT_EQ(g.Orientation, 0);
  EXPECT_EQ(g.PosX, 1);
  EXPECT_EQ(g.PosY, 1);
  EXPECT_EQ(g.Borders, (std::array<int32_t, 4>{10, 10, 10, 10}));
  g.SetPosition(0x0201);
  EXPECT_EQ(g.PosX, 1);
  EXPECT_EQ(g.PosY, 2);
  g.SetBorders(20, 15, 10, 20);
  EXPECT_EQ(g.Borders, (std::array<int32_t, 4>{20, 15, 10, 20}));
}

// ---------------------------------------------------------------------------
// Decoders

struct Fixture {
  QString name;
  std::function<bool(const QString&)> make;
  std::function<Rgb(int, int)> want;  // expected colour, y from the top
  int tolerance = 0;
  bool centresOnly = false;  // lossy: compare quadrant centres only
  PixelKind kind = PixelKind::RGB;
};

constexpr int kW = 64, kH = 48;

const std::array<Rgb, 4> kGrayQuads = {Rgb{0, 0, 0}, Rgb{85, 85, 85}, Rgb{170, 170, 170},
                                       Rgb{255, 255, 255}};
const std::array<Rgb, 4> kBwQuads = {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{255, 255, 255},
                                     Rgb{0, 0, 0}};
const std::array<Rgb, 4> kTwoColours = {Rgb{200, 0, 0}, Rgb{0, 0, 200}, Rgb{0, 0, 200},
                                        Rgb{200, 0, 0}};

Rgb Over(Rgb c, int a) {
  auto f = [a](int v) {
    return static_cast<uint8_t>(std::lround(v * a / 255.0 + 255 * (1 - a / 255.0)));
  };
  return {f(c.r), f(c.g), f(c.b)};
}

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> f;
  const PixelFn q = Quadrants(kW, kH);
  auto png = [&](const QString& name, PngLayout layout, PixelFn px, std::function<Rgb(int, int)> want,
                 PixelKind kind, int tol = 0) {
    f.push_back({name, [=](const QString& p) { return WritePng(p, kW, kH, layout, px); }, want, tol,
                 false, kind});
  };
  png("png-rgb8.png", {}, q, q, PixelKind::RGB);
  png("png-rgb16.png", {PNG_COLOR_TYPE_RGB, 16}, q, q, PixelKind::RGB);
  png("png-rgb8-interlaced.png", {PNG_COLOR_TYPE_RGB, 8, true}, q, q, PixelKind::RGB);
  png("png-palette8.png", {PNG_COLOR_TYPE_PALETTE, 8}, q, q, PixelKind::RGB);
  png("png-palette2-interlaced.png", {PNG_COLOR_TYPE_PALETTE, 2, true}, q, q, PixelKind::RGB);
  {
    PngLayout s{PNG_COLOR_TYPE_PALETTE, 4};
    s.trnsFirstEntry = true;  // the first colour seen (top left) is transparent
    const PixelFn want = [q](int x, int y) {
      return x < kW / 2 && y < kH / 2 ? Rgb{255, 255, 255} : q(x, y);
    };
    png("png-palette4-trns.png", s, q, want, PixelKind::RGB);
  }
  const PixelFn gq = Quadrants(kW, kH, kGrayQuads);
  for (int depth : {2, 4, 8, 16})
    png(QStringLiteral("png-gray%1.png").arg(depth), {PNG_COLOR_TYPE_GRAY, depth}, gq, gq,
        PixelKind::Gray);
  png("png-gray1.png", {PNG_COLOR_TYPE_GRAY, 1}, Quadrants(kW, kH, kBwQuads),
      Quadrants(kW, kH, kBwQuads), PixelKind::Gray);
  {
    PngLayout s{PNG_COLOR_TYPE_RGB_ALPHA, 8};
    s.alpha = 128;
    png(
        "png-rgba.png", s, q, [q](int x, int y) { return Over(q(x, y), 128); }, PixelKind::RGB, 1);
    s.bitDepth = 16;
    s.interlace = true;
    png(
        "png-rgba16-interlaced.png", s, q, [q](int x, int y) { return Over(q(x, y), 128); },
        PixelKind::RGB, 1);
    PngLayout g{PNG_COLOR_TYPE_GRAY_ALPHA, 8};
    g.alpha = 64;
    png(
        "png-gray-alpha.png", g, gq, [gq](int x, int y) { return Over(gq(x, y), 64); },
        PixelKind::Gray, 1);
  }

  auto jpeg = [&](const QString& name, JpegLayout layout, PixelFn px, std::function<Rgb(int, int)> want,
                  PixelKind kind) {
    f.push_back({name, [=](const QString& p) { return WriteJpeg(p, kW, kH, layout, px); }, want, 10,
                 true, kind});
  };
  jpeg("jpeg-rgb.jpg", {}, q, q, PixelKind::RGB);
  jpeg("jpeg-progressive.jpeg", {JCS_RGB, true}, q, q, PixelKind::RGB);
  jpeg("jpeg-gray.jpg", {JCS_GRAYSCALE}, gq, gq, PixelKind::Gray);
  // Adobe CMYK (stored inverted) decodes to ink values: 255 − stored.
  jpeg(
      "jpeg-cmyk.jpg", {JCS_CMYK}, q,
      [q](int x, int y) {
        const Rgb c = q(x, y);
        return Rgb{uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)};
      },
      PixelKind::CMYK);

  const std::vector<Rgb> gifPalette = {{220, 30, 30}, {30, 160, 40},   {40, 60, 200},
                                       {20, 20, 20},  {255, 255, 255}, {250, 200, 0}};
  f.push_back({"gif-plain.gif",
               [=](const QString& p) {
                 return WriteGif(p, kW, kH, gifPalette, {{0, 0, kW, kH, q}});
               },
               q});
  f.push_back({"gif-interlaced.gif",
               [=](const QString& p) {
                 return WriteGif(p, kW, kH, gifPalette, {{0, 0, kW, kH, q}}, true);
               },
               q});
  // Animated: the second frame is all yellow; only the first one prints.
  f.push_back({"gif-animated.gif",
               [=](const QString& p) {
                 return WriteGif(p, kW, kH, gifPalette,
                                 {{0, 0, kW, kH, q}, {0, 0, kW, kH, [](int, int) {
                                                        return Rgb{250, 200, 0};
                                                      }}});
               },
               q});
  // A first frame smaller than the screen, with a transparent colour (green).
  f.push_back({"gif-offset-transparent.gif",
               [=](const QString& p) {
                 return WriteGif(p, kW, kH, gifPalette, {{8, 4, 32, 24, q}}, false, 1);
               },
               [q](int x, int y) {
                 if (x < 8 || x >= 40 || y < 4 || y >= 28) return Rgb{255, 255, 255};
                 const Rgb c = q(x - 8, y - 4);
                 return c == Rgb{30, 160, 40} ? Rgb{255, 255, 255} : c;
               }});

  auto bmp = [&](const QString& name, BmpLayout layout, PixelFn px, std::function<Rgb(int, int)> want,
                 PixelKind kind, int tol = 0) {
    f.push_back({name,
                 [=](const QString& p) {
                   QFile file(p);
                   return file.open(QIODevice::WriteOnly) &&
                          file.write(MakeBmp(kW, kH, layout, px)) > 0;
                 },
                 want, tol, false, kind});
  };
  const PixelFn two = Quadrants(kW, kH, kTwoColours);
  bmp("bmp-1.bmp", {1}, two, two, PixelKind::RGB);
  bmp("bmp-1-gray.bmp", {1, true}, Quadrants(kW, kH, kBwQuads), Quadrants(kW, kH, kBwQuads),
      PixelKind::Gray);
  bmp("bmp-4.bmp", {4}, q, q, PixelKind::RGB);
  bmp("bmp-8.bmp", {8}, q, q, PixelKind::RGB);
  bmp("bmp-8-topdown.bmp", {8, true}, q, q, PixelKind::RGB);
  bmp("bmp-8-core.bmp", {8, false, BmpKind::Plain, true}, q, q, PixelKind::RGB);
  bmp("bmp-16.bmp", {16}, q, q, PixelKind::RGB, 8);
  bmp("bmp-16-565.bmp", {16, false, BmpKind::BitFields565}, q, q, PixelKind::RGB, 8);
  bmp("bmp-24.bmp", {24}, q, q, PixelKind::RGB);
  bmp("bmp-24-topdown.bmp", {24, true}, q, q, PixelKind::RGB);
  bmp("bmp-24-core.bmp", {24, false, BmpKind::Plain, true}, q, q, PixelKind::RGB);
  bmp("bmp-32.bmp", {32}, q, q, PixelKind::RGB);
  // RLE: pixels 4 and 5 of the first row in the file (the bottom row) are skipped
  // by a delta, and the last row in the file (the top row) by the end marker.
  const auto rleWant = [q](int x, int y) {
    if (y == 0 || (y == kH - 1 && (x == 4 || x == 5))) return Rgb{255, 255, 255};
    return q(x, y);
  };
  bmp("bmp-rle8.bmp", {8, false, BmpKind::Rle}, q, rleWant, PixelKind::RGB);
  bmp("bmp-rle4.bmp", {4, false, BmpKind::Rle}, q, rleWant, PixelKind::RGB);
  return f;
}

TEST(PictureDecoders, EveryFormatAndDepthDecodesToItsSource) {
  TempEnv env;
  for (const Fixture& fx : Fixtures()) {
    SCOPED_TRACE(fx.name.toStdString());
    const QString path = env.path(fx.name);
    ASSERT_TRUE(fx.make(path));
    Decoded d;
    try {
      d = Decode(path);
    } catch (const std::exception& e) {
      ADD_FAILURE() << ExceptionText(e).toStdString();
      continue;
    }
    EXPECT_EQ(d.w, kW);
    EXPECT_EQ(d.h, kH);
    EXPECT_EQ(d.kind, fx.kind);
    if (fx.centresOnly) {
      for (int qy : {kH / 4, 3 * kH / 4})
        for (int qx : {kW / 4, 3 * kW / 4}) {
          if (d.kind == PixelKind::CMYK) {
            const uint8_t* p = d.px.data() + (static_cast<size_t>(qy) * kW + qx) * 4;
            const Rgb want = fx.want(qx, qy);
            EXPECT_LE(MaxDiff({p[0], p[1], p[2]}, want), fx.tolerance);
            EXPECT_LE(p[3], fx.tolerance);
          } else {
            EXPECT_LE(MaxDiff(d.At(qx, qy), fx.want(qx, qy)), fx.tolerance) << qx << "," << qy;
          }
        }
      continue;
    }
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (MaxDiff(d.At(x, y), fx.want(x, y)) > fx.tolerance && bad++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(d.At(x, y).r) << ","
                        << int(d.At(x, y).g) << "," << int(d.At(x, y).b) << " wants "
                        << int(fx.want(x, y).r) << "," << int(fx.want(x, y).g) << ","
                        << int(fx.want(x, y).b);
  }
}

TEST(PictureDecoders, OnlyPlainJpegsPassThrough) {
  TempEnv env;
  const PixelFn q = Quadrants(kW, kH);
  const struct {
    const char* name;
    JpegLayout layout;
    bool passes;
  } cases[] = {{"a.jpg", {JCS_RGB}, true},
               {"b.jpg", {JCS_RGB, true}, true},
               {"c.jpg", {JCS_GRAYSCALE}, true},
               {"d.jpg", {JCS_CMYK}, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteJpeg(env.path(c.name), kW, kH, c.layout, q));
    auto src = PicturePrinter::LoadPicture(env.path(c.name), 0);
    EXPECT_EQ(!src->PassThroughJpeg().isEmpty(), c.passes) << c.name;
  }
}

// A JPEG embedded as it is must be sound: Ghostscript stops on damage that the
// header hides, and that failure would end the whole picture stage.
TEST(PictureDecoders, JpegDamageBehindAGoodHeaderIsFoundBeforeEmbedding) {
  TempEnv env;
  ASSERT_TRUE(WriteJpeg(env.path("good.jpg"), kW, kH, {}, Quadrants(kW, kH)));
  const QByteArray bad = WithUndefinedQuantTable(ReadAll(env.path("good.jpg")));
  ASSERT_FALSE(bad.isEmpty());
  WriteFile(env.path("tables.jpg"), bad);
  try {
    PicturePrinter::LoadPicture(env.path("tables.jpg"), 0);
    ADD_FAILURE() << "accepted";
  } catch (const UserError& e) {
    EXPECT_TRUE(e.text().startsWith("Datei \"" + env.path("tables.jpg") + "\": JPEG-Fehler: "))
        << e.text().toStdString();
  }
  // A file whose data is cut short still passes: its end is filled, as the
  // interpreter fills it.
  ASSERT_TRUE(WriteJpeg(env.path("long.jpg"), 320, 240, {}, [](int x, int y) {
    return Rgb{uint8_t(x * 7), uint8_t(y * 5), uint8_t(x * y)};
  }));
  const QByteArray good = ReadAll(env.path("long.jpg"));
  WriteFile(env.path("short.jpg"), good.left(good.size() * 3 / 4));
  EXPECT_FALSE(PicturePrinter::LoadPicture(env.path("short.jpg"), 0)->PassThroughJpeg().isEmpty());
}

// Truncated and corrupted copies of valid files fail with a clear error or decode
// to something; nothing crashes, hangs or allocates without bound.
TEST(PictureDecoders, ExifOrientationIsReadAndDamageReadsAsStored) {
  auto orientation = [](const QByteArray& block) {
    const QByteArray tiff = block.mid(6);
    return ExifOrientation(reinterpret_cast<const uint8_t*>(tiff.constData()),
                           static_cast<size_t>(tiff.size()));
  };
  for (uint32_t o = 1; o <= 8; ++o) {
    EXPECT_EQ(orientation(ExifBlock(o, true)), int(o)) << "big-endian " << o;
    EXPECT_EQ(orientation(ExifBlock(o, false)), int(o)) << "little-endian " << o;
  }
  const QByteArray good = ExifBlock(6, false);
  QByteArray wrongOrder = good, wrongMagic = good, farDirectory = good, manyEntries = good;
  wrongOrder[6] = 'X';
  wrongMagic[8] = 43;
  farDirectory.replace(10, 4, QByteArray("\xf0\xff\xff\xff", 4));
  // A directory in the last two bytes (appended below) that claims 65535 entries.
  manyEntries.replace(10, 4, QByteArray(1, char(manyEntries.size() - 6)) + QByteArray(3, 0));
  const struct {
    const char* name;
    QByteArray block;
    int want;
  } cases[] = {
      {"LONG instead of SHORT", ExifBlock(8, true, 4), 8},
      {"value 0", ExifBlock(0, false), 1},
      {"value 9", ExifBlock(9, true), 1},
      {"ASCII type", ExifBlock(6, false, 2), 1},
      {"cut inside the orientation entry", good.left(good.size() - 8), 1},
      {"cut inside the header", good.left(10), 1},
      {"empty", QByteArray("Exif\0\0", 6), 1},
      {"unknown byte order", wrongOrder, 1},
      {"not TIFF", wrongMagic, 1},
      {"directory beyond the end", farDirectory, 1},
      {"more entries than bytes", manyEntries + "\xff\xff", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(orientation(c.block), c.want) << c.name;

  // In a file: after the JFIF segment and an XMP block, as cameras and editors write.
  TempEnv env;
  ASSERT_TRUE(WriteJpeg(env.path("plain.jpg"), 60, 40, {}, Quadrants(60, 40)));
  const QByteArray plain = ReadAll(env.path("plain.jpg"));
  const QByteArray xmp = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
  WriteFile(env.path("turned.jpg"), WithApp1(WithApp1(plain, ExifBlock(6, true)), xmp));
  WriteFile(env.path("damaged-exif.jpg"), WithApp1(plain, good.left(12)));
  const struct {
    const char* file;
    int orientation, shownW, shownH;
  } files[] = {{"plain.jpg", 1, 60, 40}, {"turned.jpg", 6, 40, 60}, {"damaged-exif.jpg", 1, 60, 40}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const auto pic = PicturePrinter::LoadPicture(env.path(f.file), 0);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->orientation(), f.orientation);
    EXPECT_EQ(pic->width(), 60) << "the stored size is unchanged";
    EXPECT_EQ(pic->uprightWidth(), f.shownW);
    EXPECT_EQ(pic->uprightHeight(), f.shownH);
    EXPECT_FALSE(pic->PassThroughJpeg().isEmpty()) << "the data is still embedded as it is";
  }
}

TEST(PictureDecoders, DamagedFilesFailCleanly) {
  TempEnv env;
  std::mt19937 rng(1234);
  int failures = 0, total = 0;
  for (const Fixture& fx : Fixtures()) {
    const QString good = env.path("good-" + fx.name);
    ASSERT_TRUE(fx.make(good));
    const QByteArray data = ReadAll(good);
    std::vector<QByteArray> variants;
    for (double cut : {0.0, 0.02, 0.1, 0.3, 0.6, 0.9, 0.99})
      variants.push_back(data.left(static_cast<qsizetype>(data.size() * cut)));
    for (int k = 0; k < 12; ++k) {
      QByteArray v = data;
      const int flips = 1 + k % 4;
      for (int i = 0; i < flips; ++i) {
        // Mostly in the headers, where the sizes live.
        const qsizetype limit = k % 2 ? v.size() : std::min<qsizetype>(v.size(), 160);
        v[std::uniform_int_distribution<qsizetype>(0, limit - 1)(rng)] =
            static_cast<char>(rng() & 0xFF);
      }
      variants.push_back(v);
    }
    for (size_t i = 0; i < variants.size(); ++i) {
      const QString path = env.path(QStringLiteral("bad%1-").arg(i) + fx.name);
      WriteFile(path, variants[i]);
      ++total;
      try {
        auto src = PicturePrinter::LoadPicture(path, 0);
        if (!src) continue;  // a GIF without an image
        std::vector<uint8_t> row(static_cast<size_t>(src->width()) * src->components());
        for (int y = 0; y < src->height(); ++y) src->ReadRow(row.data());
      } catch (const UserError& e) {
        ++failures;
        EXPECT_TRUE(e.text().startsWith("Datei \"" + path + "\": ")) << e.text().toStdString();
      }
    }
  }
  // Most damaged files must be refused, not all accepted as something.
  EXPECT_GT(failures, total / 4);
}

TEST(PictureDecoders, HugeDimensionsAreRefusedBeforeAllocating) {
  TempEnv env;
  // A bitmap header claiming 100000 × 100000 pixels with 4 pixels of data.
  QByteArray bmp = MakeBmp(2, 2, {24}, Quadrants(2, 2));
  bmp.replace(18, 8, QByteArray("\xa0\x86\x01\x00\xa0\x86\x01\x00", 8));
  WriteFile(env.path("huge.bmp"), bmp);
  // A GIF whose screen is 65535 × 65535 around a 1-pixel image.
  ASSERT_TRUE(WriteGif(env.path("huge.gif"), 65535, 65535, {{0, 0, 0}, {255, 255, 255}},
                       {{0, 0, 1, 1, [](int, int) {
                           return Rgb{0, 0, 0};
                         }}}));
  for (const char* name : {"huge.bmp", "huge.gif"}) {
    try {
      PicturePrinter::LoadPicture(env.path(name), 0);
      ADD_FAILURE() << name << " was accepted";
    } catch (const UserError& e) {
      EXPECT_TRUE(e.text().contains("wird nicht unterstützt")) << e.text().toStdString();
    }
  }
}

TEST(PictureDecoders, UnsupportedExtensionAndGifWithoutImage) {
  TempEnv env;
  WriteFile(env.path("a.giff"), "GIF89a");
  try {
    PicturePrinter::LoadPicture(env.path("a.giff"), 0);
    ADD_FAILURE() << "accepted";
  } catch (const UserError& e) {
    EXPECT_EQ(e.text(), "Datei \"" + env.path("a.giff") + "\": nicht unterstütztes Format");
  }
  ASSERT_TRUE(WriteGif(env.path("empty.gif"), 10, 10, {{0, 0, 0}, {255, 255, 255}}, {}));
  EXPECT_EQ(PicturePrinter::LoadPicture(env.path("empty.gif"), 0), nullptr);
  // Upper-case extensions count as well.
  ASSERT_TRUE(WritePng(env.path("UP.PNG"), 4, 4, {}, Quadrants(4, 4)));
  EXPECT_NE(PicturePrinter::LoadPicture(env.path("UP.PNG"), 0), nullptr);
}

// ---------------------------------------------------------------------------
// Whole runs

TEST(PictureRun, EveryFormatConvertsAndLooksLikeItsSource) {
  TempEnv env;
  WriteSettings(env);
  QStringList args = {"-format=pdf", "-outdir=" + env.path("out")};
  std::vector<Fixture> fixtures = Fixtures();
  // Pictures without a non-white frame around their colours cannot be found on the
  // page by their darkness; their decoding is covered above.
  std::erase_if(fixtures, [](const Fixture& f) {
    return f.name.contains("trns") || f.name.contains("offset") || f.name.contains("rle") ||
           f.name.contains("gray-alpha") || f.name.contains("cmyk");
  });
  for (const Fixture& fx : fixtures) {
    ASSERT_TRUE(fx.make(env.path(fx.name)));
    args << env.path(fx.name);
  }
  const ProcResult r = RunQuillmark(args, env.root());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(env.savedExitCode(), 0) << env.log().toStdString();
  for (const Fixture& fx : fixtures) {
    SCOPED_TRACE(fx.name.toStdString());
    const QString pdf = env.path("out/" + QFileInfo(fx.name).completeBaseName() + ".pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    double pw, ph;
    ASSERT_TRUE(DisplayedPageSize(pdf, pw, ph));
    EXPECT_GT(pw, ph) << "a 64 × 48 picture prints landscape";
    const Raster page = Render(pdf, 36, false);
    int x0, y0, x1, y1;
    ASSERT_TRUE(page.Box(x0, y0, x1, y1));
    // The picture keeps its proportions.
    EXPECT_NEAR(double(x1 - x0 + 1) / (y1 - y0 + 1), 4.0 / 3.0, 0.05);
    for (int qy : {0, 1})
      for (int qx : {0, 1}) {
        const int px = x0 + (x1 - x0) * (1 + 2 * qx) / 4, py = y0 + (y1 - y0) * (1 + 2 * qy) / 4;
        const Rgb want = fx.want(kW * (1 + 2 * qx) / 4, kH * (1 + 2 * qy) / 4);
        EXPECT_LE(MaxDiff(page.At(px, py), want), 24)
            << "quadrant " << qx << "," << qy << " is " << int(page.At(px, py).r) << ","
            << int(page.At(px, py).g) << "," << int(page.At(px, py).b);
      }
  }
}

TEST(PictureRun, DamagedPicturesAreLoggedAndTheRunGoesOn) {
  TempEnv env;
  WriteSettings(env);
  // A truncated PNG, a bitmap claiming 100000 × 100000 pixels, a GIF without an
  // image, then a good picture.
  ASSERT_TRUE(WritePng(env.path("whole.png"), 200, 150, {}, Quadrants(200, 150)));
  const QByteArray png = ReadAll(env.path("whole.png"));
  WriteFile(env.path("a-truncated.png"), png.left(png.size() / 2));
  QByteArray bmp = MakeBmp(2, 2, {24}, Quadrants(2, 2));
  bmp.replace(18, 8, QByteArray("\xa0\x86\x01\x00\xa0\x86\x01\x00", 8));
  WriteFile(env.path("b-huge.bmp"), bmp);
  ASSERT_TRUE(WriteGif(env.path("c-empty.gif"), 10, 10, {{0, 0, 0}, {255, 255, 255}}, {}));
  ASSERT_TRUE(WriteJpeg(env.path("e-good.jpg"), 80, 60, {}, Quadrants(80, 60)));
  // A JPEG whose damage only its data shows, and that would pass through as it is.
  WriteFile(env.path("d-tables.jpg"), WithUndefinedQuantTable(ReadAll(env.path("e-good.jpg"))));
  const QStringList bad = {"a-truncated.png", "b-huge.bmp", "c-empty.gif", "d-tables.jpg"};
  QStringList args = {"-format=pdf", "-outdir=" + env.path("out")};
  for (const QString& b : bad) args << env.path(b);
  args << env.path("e-good.jpg");
  const ProcResult r = RunQuillmark(args, env.root());
  // The program's exit status is the run's result.
  ASSERT_EQ(r.exitCode, 13) << r.err.toStdString();
  const QString log = env.log();
  EXPECT_EQ(log.count(" - Exc:"), 4) << log.toStdString();
  EXPECT_TRUE(log.contains(" - Exc:Datei \"" + env.path("a-truncated.png") + "\": PNG-Fehler"));
  EXPECT_TRUE(
      log.contains(" - Exc:Datei \"" + env.path("b-huge.bmp") + "\": Bildgröße 100000 × 100000"));
  EXPECT_TRUE(log.contains(" - Exc:Die Datei " + env.path("c-empty.gif") + " enthält kein Bild."))
      << "the empty GIF";
  EXPECT_TRUE(log.contains(" - Exc:Datei \"" + env.path("d-tables.jpg") + "\": JPEG-Fehler: "));
  // The good picture after them is converted; the failed ones give no output and
  // are not counted, and the caller learns of them through the result.
  EXPECT_TRUE(QFileInfo::exists(env.path("out/e-good.pdf")));
  for (const char* stem : {"a-truncated", "b-huge", "c-empty", "d-tables"})
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("out/%1.pdf").arg(stem))));
  EXPECT_TRUE(log.contains("Es wurde(n) 1 Dokument(e) erfolgreich konvertiert."));
  EXPECT_EQ(env.savedExitCode(), 13);
}

TEST(PictureRun, OrientationFollowsThePictureShape) {
  REQUIRE_CUPS();
  TempEnv env;
  WriteSettings(env);
  const struct {
    const char* name;
    int w, h;
    bool landscape;
  } cases[] = {
      {"wide.png", 800, 600, true}, {"tall.png", 600, 800, false}, {"square.png", 600, 600, false}};
  QStringList args = {"-format=pdf", "-printer=QM-PS", "-usepsdir=yes", "-psdir=" + env.path("ps"),
                      "-outdir=" + env.path("out")};
  QDir().mkpath(env.path("ps"));
  for (const auto& c : cases) {
    ASSERT_TRUE(WritePng(env.path(c.name), c.w, c.h, {}, Quadrants(c.w, c.h)));
    args << env.path(c.name);
  }
  ASSERT_EQ(RunQuillmark(args, env.root()).exitCode, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString stem = QFileInfo(c.name).completeBaseName();
    double w, h;
    ASSERT_TRUE(DisplayedPageSize(env.path("out/" + stem + ".pdf"), w, h));
    EXPECT_EQ(w > h, c.landscape);
    const QByteArray ps = ReadAll(env.path("ps/" + stem + ".ps"));
    EXPECT_TRUE(ps.contains(c.landscape ? "%%Orientation: Landscape" : "%%Orientation: Portrait"));
    // The creator is named once, also after the queue's filters.
    EXPECT_EQ(ps.count("%%Creator:"), 1);
    EXPECT_TRUE(ps.contains("\n%%Creator: Quillmark Pro "));
  }
}

// Photos taken with the camera turned store their rows as the sensor saw them and
// say in EXIF how to turn them. Each file here shows the same landscape picture.
TEST(PictureRun, ExifOrientationPlacesPhotosUpright) {
  TempEnv env;
  WriteSettings(env);
  constexpr int kShownW = 96, kShownH = 64;
  QStringList args = {"-format=pdf", "-outdir=" + env.path("out")};
  for (int o = 1; o <= 8; ++o) {
    const QString name = QStringLiteral("photo%1.jpg").arg(o);
    const bool turned = o >= 5;
    ASSERT_TRUE(WriteJpeg(env.path(name), turned ? kShownH : kShownW, turned ? kShownW : kShownH,
                          {}, StoredFor(o, kShownW, kShownH, CornerMarks(kShownW, kShownH))));
    // Orientation 1 once as a tag and once (photo0) without any.
    WriteFile(env.path(name), WithApp1(ReadAll(env.path(name)), ExifBlock(o, o % 2 == 0)));
    args << env.path(name);
  }
  ASSERT_TRUE(WriteJpeg(env.path("photo0.jpg"), kShownW, kShownH, {},
                        CornerMarks(kShownW, kShownH)));
  args << env.path("photo0.jpg");
  const ProcResult r = RunQuillmark(args, env.root());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << env.log().toStdString();
  for (int o = 0; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const QString pdf = env.path(QStringLiteral("out/photo%1.pdf").arg(o));
    double pw, ph;
    ASSERT_TRUE(DisplayedPageSize(pdf, pw, ph));
    EXPECT_GT(pw, ph) << "the shown picture is wider than high, so the page is landscape";
    ExpectUprightMarks(Render(pdf, 36, false), double(kShownW) / kShownH);
  }
}

// Read an uncompressed 24-bit TIFF's first page (as Ghostscript's tiff24nc writes
// it) into a raster.
Raster ReadTiff24(const QString& path) {
  const QByteArray f = ReadAll(path);
  Raster r;
  if (f.size() < 8 || !f.startsWith("II*")) return r;
  auto u16 = [&](qsizetype at) {
    return at + 2 <= f.size() ? uint32_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8) : 0u;
  };
  auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
  const uint32_t ifd = u32(4);
  uint32_t rowsPerStrip = 0, offsets = 0, strips = 0, compression = 1, samples = 0;
  for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    const qsizetype e = ifd + 2 + 12 * qsizetype(i);
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 256) r.w = int(value);
    if (tag == 257) r.h = int(value);
    if (tag == 259) compression = value;
    if (tag == 277) samples = value;
    if (tag == 278) rowsPerStrip = value;
    if (tag == 273) offsets = count == 1 ? e + 8 : value, strips = count;
  }
  if (compression != 1 || samples != 3 || r.w <= 0 || r.h <= 0 || rowsPerStrip == 0) return {};
  const qsizetype rowBytes = qsizetype(r.w) * 3;
  for (uint32_t s = 0; s < strips; ++s) {
    const qsizetype rows = std::min<qsizetype>(rowsPerStrip, r.h - qsizetype(s) * rowsPerStrip);
    const QByteArray strip = f.mid(u32(offsets + 4 * s), rows * rowBytes);
    r.px.insert(r.px.end(), strip.begin(), strip.end());
  }
  if (r.px.size() != size_t(rowBytes) * r.h) return {};
  return r;
}

// A picture printed landscape is drawn turned on a portrait sheet, and only the
// PostScript's DSC comments say that the page is landscape.
TEST(PictureRun, LandscapeRasterPagesStandLikeThePdf) {
  TempEnv env;
  WriteSettings(env, "DPIx=36\r\nDPIy=36\r\n");
  ASSERT_TRUE(WritePng(env.path("wide.png"), 120, 80, {}, CornerMarks(120, 80)));
  for (const char* format : {"pdf", "jpeg", "tiff"}) {
    const ProcResult r =
        RunQuillmark({QStringLiteral("-format=") + format, "-tifdpi=36", "-tifcolour=RGB24",
                      "-outdir=" + env.path("out"), env.path("wide.png")},
                     env.root());
    ASSERT_EQ(r.exitCode, 0) << format << r.err.toStdString();
  }
  double pw, ph;
  ASSERT_TRUE(DisplayedPageSize(env.path("out/wide.pdf"), pw, ph));
  ASSERT_GT(pw, ph);
  {
    SCOPED_TRACE("pdf");
    ExpectUprightMarks(Render(env.path("out/wide.pdf"), 36, false), 1.5);
  }
  const Decoded jpeg = Decode(env.path("out/wide1.jpg"));
  EXPECT_FALSE(QFileInfo::exists(env.path("out/wide2.jpg"))) << "one page";
  const Raster tiff = ReadTiff24(env.path("out/wide.tif"));
  Raster fromJpeg;
  fromJpeg.w = jpeg.w, fromJpeg.h = jpeg.h, fromJpeg.comps = jpeg.comps, fromJpeg.px = jpeg.px;
  for (const auto& [name, page] : {std::pair{"jpeg", fromJpeg}, std::pair{"tiff", tiff}}) {
    SCOPED_TRACE(name);
    ASSERT_GT(page.w, 0);
    // The page's shape at 36 dpi, as the PDF shows it.
    EXPECT_NEAR(page.w, pw / 2, 2);
    EXPECT_NEAR(page.h, ph / 2, 2);
    ExpectUprightMarks(page, 1.5);
  }
}

// The queue's PPD as text, through the scheduler (the copy in /etc/cups is root's).
QByteArray QueuePpd(const char* queue) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const char* file = cupsGetPPD(queue);
#pragma GCC diagnostic pop
  if (!file) return {};
  const QByteArray text = ReadAll(QFile::decodeName(file));
  QFile::remove(QFile::decodeName(file));
  return text;
}

TEST(PictureRun, NinePlacementsLandWhereTheRulesPutThem) {
  REQUIRE_CUPS();
  // The page of QM-PS, read from its PPD: default media, its size and imageable
  // area; the generic PPD names no resolution, so the printer's is 600 dpi.
  const QString ppd = QString::fromUtf8(QueuePpd("QM-PS"));
  ASSERT_FALSE(ppd.isEmpty());
  const QString media = QRegularExpression(R"(\*DefaultPageSize:\s*(\S+))").match(ppd).captured(1);
  const auto dim =
      QRegularExpression("\\*PaperDimension " + media + "[^:]*:\\s*\"([\\d.]+) ([\\d.]+)\"")
          .match(ppd);
  const auto area = QRegularExpression("\\*ImageableArea " + media +
                                       "[^:]*:\\s*\"([\\d.]+) ([\\d.]+) ([\\d.]+) ([\\d.]+)\"")
                        .match(ppd);
  ASSERT_TRUE(dim.hasMatch() && area.hasMatch()) << media.toStdString();
  ASSERT_FALSE(ppd.contains("*DefaultResolution"));
  const int dpi = 600;
  const double paperW = dim.captured(1).toDouble(), paperH = dim.captured(2).toDouble();
  const double llx = area.captured(1).toDouble(), lly = area.captured(2).toDouble(),
               urx = area.captured(3).toDouble(), ury = area.captured(4).toDouble();

  TempEnv env;
  // A landscape picture (fills the width of its landscape page) and a portrait one
  // (fills the height of its portrait page).
  ASSERT_TRUE(WritePng(env.path("wide.png"), 800, 600, {}, [](int, int) { return Rgb{0, 0, 90}; }));
  ASSERT_TRUE(WritePng(env.path("tall.png"), 600, 800, {}, [](int, int) { return Rgb{90, 0, 0}; }));
  for (int posY = 0; posY < 3; ++posY) {
    for (int posX = 0; posX < 3; ++posX) {
      SCOPED_TRACE(testing::Message() << "PosX " << posX << " PosY " << posY);
      const QString out = env.path(QStringLiteral("out%1%2").arg(posX).arg(posY));
      WriteSettings(env,
                    QStringLiteral("GrBorderLeft=20\r\nGrBorderTop=15\r\nGrBorderRight=10\r\n"
                                   "GrBorderBottom=20\r\nGrPicturePosX=%1\r\nGrPicturePosY=%2\r\n")
                        .arg(posX)
                        .arg(posY));
      ASSERT_EQ(RunQuillmark({"-format=pdf", "-printer=QM-PS", "-outdir=" + out,
                              env.path("wide.png"), env.path("tall.png")},
                             env.root())
                    .exitCode,
                0);
      for (const bool landscape : {true, false}) {
        const QString pdf = out + (landscape ? "/wide.pdf" : "/tall.pdf");
        // The imageable area as viewed: a landscape page turns the sheet
        // counter-clockwise, so its top is the sheet's left edge.
        double left, top, width, height;
        if (landscape) {
          left = lly, top = llx, width = ury - lly, height = urx - llx;
        } else {
          left = llx, top = paperH - ury, width = urx - llx, height = ury - lly;
        }
        const int W = int(std::lround(width * dpi / 72)), H = int(std::lround(height * dpi / 72));
        const int w = landscape ? 800 : 600, h = landscape ? 600 : 800;
        // The rules, step by step.
        double L = 20.0 * dpi / 25.4, T = 15.0 * dpi / 25.4, R = W - 10.0 * dpi / 25.4,
               B = H - 20.0 * dpi / 25.4;
        double dw, dh;
        if (double(H) / W > double(h) / w) {
          dw = R - L, dh = std::nearbyint(double(h) / w * (R - L));
        } else {
          dw = std::nearbyint(double(w) / h * (B - T)), dh = B - T;
        }
        const double fx = R - L - dw, fy = B - T - dh;
        const double ox = posX == 1 ? fx / 2 : posX == 2 ? fx : 0;
        const double oy = posY == 1 ? fy / 2 : posY == 2 ? fy : 0;
        L += ox, R -= fx - ox, T += oy, B -= fy - oy;
        const int eL = int(std::nearbyint(L)) + int(std::lround(left * dpi / 72));
        const int eT = int(std::nearbyint(T)) + int(std::lround(top * dpi / 72));
        const int eR = int(std::nearbyint(R)) + int(std::lround(left * dpi / 72));
        const int eB = int(std::nearbyint(B)) + int(std::lround(top * dpi / 72));

        const Raster page = Render(pdf, dpi, true);
        ASSERT_GT(page.w, 0) << pdf.toStdString();
        EXPECT_EQ(page.w > page.h, landscape);
        EXPECT_NEAR(page.w, std::lround((landscape ? paperH : paperW) * dpi / 72), 1);
        int x0, y0, x1, y1;
        ASSERT_TRUE(page.Box(x0, y0, x1, y1, 200));
        EXPECT_NEAR(x0, eL, 1) << (landscape ? "wide" : "tall");
        EXPECT_NEAR(y0, eT, 1) << (landscape ? "wide" : "tall");
        EXPECT_NEAR(x1 + 1, eR, 1) << (landscape ? "wide" : "tall");
        EXPECT_NEAR(y1 + 1, eB, 1) << (landscape ? "wide" : "tall");
      }
    }
  }
}

TEST(PictureRun, PclQueueGivesPclAndPostScriptQueueGivesPostScript) {
  REQUIRE_CUPS();
  TempEnv env;
  WriteSettings(env);
  ASSERT_TRUE(WriteJpeg(env.path("photo.jpg"), 160, 120, {}, Quadrants(160, 120)));
  for (const char* queue : {"QM-PS", "QM-PCL"}) {
    SCOPED_TRACE(queue);
    const QString ps = env.path(QStringLiteral("ps-%1").arg(queue));
    QDir().mkpath(ps);
    RunQuillmark({"-format=pdf", QStringLiteral("-printer=%1").arg(queue), "-usepsdir=yes",
                  "-psdir=" + ps, "-outdir=" + env.path("out"), env.path("photo.jpg")},
                 env.root());
    const QByteArray job = ReadAll(ps + "/photo.ps");
    ASSERT_FALSE(job.isEmpty());
    if (QByteArray(queue) == "QM-PS") {
      EXPECT_TRUE(job.startsWith("%!PS-Adobe-3.0"));
      EXPECT_EQ(env.savedExitCode(), 0);
    } else {
      EXPECT_FALSE(job.startsWith("%!"));
      EXPECT_TRUE(
          job.startsWith("\x1b"
                         "E"))
          << "a PCL reset";
    }
  }
  const QString log = env.log();
  EXPECT_TRUE(log.contains(" - iPrinter: -1 - QM-PS\r\n"));
  EXPECT_TRUE(log.contains(QStringLiteral(" - iPrinter: %1\r\n").arg(GetPrinterIndex("QM-PS"))));
  EXPECT_TRUE(log.contains(" - iPrinter: -1 - QM-PCL\r\n"));
  EXPECT_TRUE(log.contains(" - Printer >QM-PCL< gesetzt\r\n"));
  for (const char* line : {" - Dokument: ", " - Dokument verbunden\r\n", " - vor Ps To PDF\r\n",
                           " - nach Ps To PDF\r\n", " - nächste Grafik\r\n"})
    EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

TEST(PictureRun, RenamedocMarksThePictureAndTheDefaultPrinterNeedsNoSelection) {
  REQUIRE_CUPS();
  if (GetDefaultPrinter() != QLatin1String("QM-PS"))
    GTEST_SKIP() << "QM-PS is not the default printer";
  TempEnv env;
  WriteSettings(env);
  ASSERT_TRUE(WritePng(env.path("p.png"), 40, 30, {}, Quadrants(40, 30)));
  ASSERT_EQ(RunQuillmark({"-format=pdf", "-printer=QM-PS", "-renamedoc=yes",
                          "-outdir=" + env.path("out"), env.path("p.png")},
                         env.root())
                .exitCode,
            0);
  const QString log = env.log();
  EXPECT_TRUE(log.contains(" - Printer >QM-PS< war bereits gesetzt \r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains(" - " + env.path("p.png") + " fürs umbenennen in .bak vorgemerkt\r\n"));
  EXPECT_TRUE(QFileInfo::exists(env.path("p.png.bak")));
  EXPECT_TRUE(QFileInfo::exists(env.path("out/p.pdf")));
}

// A filter chain that fails leaves no half-made job in the picture's PostScript
// file; the failure is logged and reported.
TEST(PictureRun, FailedFilterChainLeavesTheFileEmpty) {
  REQUIRE_CUPS();
  TempEnv env;
  WriteSettings(env);
  ASSERT_TRUE(WriteJpeg(env.path("photo.jpg"), 160, 120, {}, Quadrants(160, 120)));
  WriteScript(env.path("bin/cupsfilter"),
              "printf 'half a job'\necho 'ERROR: broken filter' >&2\nexit 1\n");
  QDir().mkpath(env.path("ps"));
  const ProcResult r =
      Exec(QM_QUILLMARK_EXE,
           {"-format=pdf", "-printer=QM-PS", "-usepsdir=yes", "-psdir=" + env.path("ps"),
            "-outdir=" + env.path("out"), env.path("photo.jpg")},
           {.env = {"PATH=" + env.path("bin") + ":" + qEnvironmentVariable("PATH")}});
  EXPECT_EQ(r.exitCode, 13) << r.err.toStdString();
  EXPECT_TRUE(env.log().contains(" - Exc:cupsfilter (QM-PS) fehlgeschlagen: ERROR: broken filter"))
      << env.log().toStdString();
  ASSERT_TRUE(QFileInfo::exists(env.path("ps/photo.ps")));
  EXPECT_EQ(QFileInfo(env.path("ps/photo.ps")).size(), 0);
  EXPECT_FALSE(QFileInfo::exists(env.path("out/photo.pdf")));
}

// Without CUPS the job goes straight into the file on a generic page of the
// system's paper, all of it imageable.
TEST(PictureRun, WithoutCupsAGenericPageOfTheSystemPaper) {
  for (const char* paper : {"a4", "letter"}) {
    SCOPED_TRACE(paper);
    TempEnv env;
    WriteSettings(env,
                  "GrBorderLeft=0\r\nGrBorderTop=0\r\nGrBorderRight=0\r\nGrBorderBottom=0\r\n");
    ASSERT_TRUE(WritePng(env.path("tall.png"), 300, 2000, {}, [](int, int) {
      return Rgb{0, 0, 0};
    }));
    QDir().mkpath(env.path("ps"));
    const ProcResult r = Exec(
        QM_QUILLMARK_EXE,
        {"-format=pdf", "-usepsdir=yes", "-psdir=" + env.path("ps"), "-outdir=" + env.path("out"),
         env.path("tall.png")},
        {.env = {"CUPS_SERVER=" + env.path("no-cups.sock"), QStringLiteral("PAPERSIZE=") + paper}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    double w, h;
    ASSERT_TRUE(DisplayedPageSize(env.path("out/tall.pdf"), w, h));
    EXPECT_NEAR(w, QByteArray(paper) == "a4" ? 595 : 612, 1);
    EXPECT_NEAR(h, QByteArray(paper) == "a4" ? 842 : 792, 1);
    const QByteArray ps = ReadAll(env.path("ps/tall.ps"));
    EXPECT_TRUE(ps.startsWith("%!PS-Adobe-3.0"));
    EXPECT_EQ(ps.count("%%Creator:"), 1);
    EXPECT_TRUE(ps.contains("\n%%Creator: Quillmark Pro "));
    EXPECT_TRUE(ps.contains(QByteArray("%%DocumentMedia: ") +
                            (QByteArray(paper) == "a4" ? "A4" : "Letter")));
    // Fills the page height from the very top.
    const Raster page = Render(env.path("out/tall.pdf"), 72, true);
    int x0, y0, x1, y1;
    ASSERT_TRUE(page.Box(x0, y0, x1, y1));
    EXPECT_LE(y0, 1);
    EXPECT_GE(y1, page.h - 2);
  }
}

// Peak resident memory of a process, read while it runs (the kernel's high-water
// mark only grows, so the last reading before the end is the peak so far).
int64_t WatchPeakKiB(QProcess& p) {
  const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
  int64_t peak = 0;
  while (!p.waitForFinished(20)) {
    QFile f(status);
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("VmHWM:"))
        peak = std::max<int64_t>(peak, line.mid(6).trimmed().split(' ')[0].toLongLong());
  }
  return peak;
}

TEST(PictureRun, HundredMegapixelPictureStaysBelowHundredMegabytes) {
  TempEnv env;
  WriteSettings(env);
  // 10000 × 10000 RGB, smooth so that the file stays small.
  const int n = 10000;
  ASSERT_TRUE(WritePng(
      env.path("big.png"), n, n, {PNG_COLOR_TYPE_RGB, 8, false, 255, false, 1}, [](int x, int y) {
        return Rgb{uint8_t(x * 255 / n), uint8_t(y * 255 / n), uint8_t((x + y) & 0xFF)};
      }));
  QProcess p;
  p.start(QM_QUILLMARK_EXE, {"-format=pdf", "-outdir=" + env.path("out"), env.path("big.png")});
  ASSERT_TRUE(p.waitForStarted());
  const int64_t peakKiB = WatchPeakKiB(p);
  ASSERT_EQ(p.exitCode(), 0);
  EXPECT_EQ(env.savedExitCode(), 0) << env.log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(env.path("out/big.pdf")));
  EXPECT_GT(peakKiB, 0);
  EXPECT_LT(peakKiB, 100 * 1024) << "quillmark's own peak: " << peakKiB << " KiB";
  std::printf("quillmark peak memory for 100 megapixels: %lld KiB\n",
              static_cast<long long>(peakKiB));
}

}  // namespace
