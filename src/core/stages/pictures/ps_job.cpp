#include "stages/pictures/ps_job.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "job/ps_tags.h"
#include "stages/pictures/picture.h"
#include "support/log.h"
#include "support/error.h"

namespace qm {

namespace {

constexpr int kFilterTimeoutMsec = 10 * 60 * 1000;
constexpr size_t kChunk = 1 << 16;

[[noreturn]] void Fail(const QString& text) {
  throw UserError(text);
}

QByteArray Num(double v) {
  if (std::fabs(v) < 5e-5) v = 0;
  QByteArray s = QByteArray::number(v, 'f', 4);
  while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) s.chop(1);
  return s;
}

// Text inside a PostScript string: parentheses, backslashes and bytes outside
// printable ASCII are escaped.
QByteArray PsString(const QString& text) {
  QByteArray out("(");
  for (const char ch : text.toUtf8()) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ')';
}

// ASCII85 lines of at most 80 characters. A line never starts with "%", so a
// DSC reader (the spooler's pstops) cannot take data for a comment.
class Ascii85Writer {
 public:
  explicit Ascii85Writer(std::FILE* f) : f_(f) {}
  void Put(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      group_[count_++] = data[i];
      if (count_ == 4) Flush(4);
    }
  }
  void Finish() {
    if (count_) {
      std::fill(group_ + count_, group_ + 4, 0);
      Flush(count_);
    }
    Emit("~>", 2);
    std::fputs("\r\n", f_);
  }

 private:
  void Flush(int n) {
    const uint32_t v = static_cast<uint32_t>(group_[0]) << 24 |
                       static_cast<uint32_t>(group_[1]) << 16 |
                       static_cast<uint32_t>(group_[2]) << 8 | group_[3];
    count_ = 0;
    if (v == 0 && n == 4) {
      Emit("z", 1);
      return;
    }
    char out[5];
    uint32_t x = v;
    for (int i = 4; i >= 0; --i) {
      out[i] = static_cast<char>('!' + x % 85);
      x /= 85;
    }
    Emit(out, static_cast<size_t>(n) + 1);
  }
  void Emit(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (column_ >= 80) {
        std::fputs("\r\n", f_);
        column_ = 0;
      }
      if (column_ == 0 && s[i] == '%') {
        std::fputc(' ', f_);
        ++column_;
      }
      std::fputc(s[i], f_);
      ++column_;
    }
  }

  std::FILE* f_;
  uint8_t group_[4] = {0, 0, 0, 0};
  int count_ = 0;
  int column_ = 0;
};

// Rows, deflated as they come, into ASCII85.
class FlateWriter {
 public:
  explicit FlateWriter(Ascii85Writer& out) : out_(out), buf_(kChunk) {
    zs_.zalloc = Z_NULL;
    zs_.zfree = Z_NULL;
    zs_.opaque = Z_NULL;
    // The data is read once more by Ghostscript, which compresses it for the PDF
    // itself: speed counts more than size here.
    if (deflateInit(&zs_, Z_BEST_SPEED) != Z_OK) Fail(QStringLiteral("zlib: deflateInit"));
  }
  ~FlateWriter() { deflateEnd(&zs_); }
  void Put(const uint8_t* data, size_t n) { Run(data, n, Z_NO_FLUSH); }
  void Finish() { Run(nullptr, 0, Z_FINISH); }

 private:
  void Run(const uint8_t* data, size_t n, int flush) {
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(n);
    int rc;
    do {
      zs_.next_out = buf_.data();
      zs_.avail_out = static_cast<uInt>(buf_.size());
      rc = deflate(&zs_, flush);
      if (rc == Z_STREAM_ERROR) Fail(QStringLiteral("zlib: deflate"));
      out_.Put(buf_.data(), buf_.size() - zs_.avail_out);
    } while (zs_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }

  Ascii85Writer& out_;
  z_stream zs_{};
  std::vector<uint8_t> buf_;
};

// The image matrix from the drawn unit square (u to the right, v upwards) to the
// stored pixels, so that the picture stands as its orientation says (EXIF 1 to 8:
// where the stored first row and column belong). The turn costs nothing: a
// JPEG passed through keeps its data as it is.
QByteArray ImageMatrix(int w, int h, int orientation, bool bottomUp) {
  // Stored column s and row t (from the top), as fractions: a·u + b·v + c.
  struct Affine {
    int a, b, c;
  };
  static constexpr Affine kStored[8][2] = {
      {{1, 0, 0}, {0, -1, 1}},   // 1: as stored
      {{-1, 0, 1}, {0, -1, 1}},  // 2: mirrored left to right
      {{-1, 0, 1}, {0, 1, 0}},   // 3: turned by half
      {{1, 0, 0}, {0, 1, 0}},    // 4: mirrored top to bottom
      {{0, -1, 1}, {1, 0, 0}},   // 5: first row on the left, first column on top
      {{0, -1, 1}, {-1, 0, 1}},  // 6: first row on the right (turned clockwise)
      {{0, 1, 0}, {-1, 0, 1}},   // 7: first row on the right, first column at the bottom
      {{0, 1, 0}, {1, 0, 0}},    // 8: first row on the left (turned counter-clockwise)
  };
  const Affine* st = kStored[orientation >= 1 && orientation <= 8 ? orientation - 1 : 0];
  const Affine s = st[0];
  Affine t = st[1];
  if (bottomUp) t = {-t.a, -t.b, 1 - t.c};  // rows come in the other order
  const auto n = [](int v) { return QByteArray::number(v); };
  return '[' + n(w * s.a) + ' ' + n(h * t.a) + ' ' + n(w * s.b) + ' ' + n(h * t.b) + ' ' +
         n(w * s.c) + ' ' + n(h * t.c) + ']';
}

QString CupsFilterProgram() {
  QString exe = QStandardPaths::findExecutable(QStringLiteral("cupsfilter"));
  if (exe.isEmpty())
    exe = QStandardPaths::findExecutable(QStringLiteral("cupsfilter"),
                                         {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  return exe;
}

}  // namespace

TPostScriptJob::TPostScriptJob(const PrinterPage& page, bool landscape)
    : page_(page), landscape_(landscape), oriented_(Orient(page, landscape)) {}

TPostScriptJob::~TPostScriptJob() {
  Abort();
}

void TPostScriptJob::Abort() {
  if (!out_) return;
  std::fclose(out_);
  out_ = nullptr;
  // No half-written job is left behind: the target stays as empty as it began.
  if (jobFile_ != target_)
    QFile::remove(jobFile_);
  else
    QFile(target_).resize(0);
}

void TPostScriptJob::Check() {
  if (std::ferror(out_))
    Fail(QStringLiteral("Druckauftrag nicht schreibbar: ") + jobFile_ + QStringLiteral(" (") +
         QString::fromLocal8Bit(std::strerror(errno)) + u')');
}

void TPostScriptJob::Line(const char* text) {
  std::fputs(text, out_);
  std::fputs("\r\n", out_);
}

void TPostScriptJob::BeginDoc(const QString& target, const QString& title) {
  if (out_) Fail(QStringLiteral("Printing in progress"));
  if (oriented_.width <= 0 || oriented_.height <= 0)
    Fail(QStringLiteral("Der Drucker meldet keine bedruckbare Fläche"));
  target_ = target;
  title_ = title;
  if (page_.ppd) {
    QByteArray name = QFile::encodeName(QDir::tempPath()) + "/quillmark-job-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
      Fail(QStringLiteral("Druckauftrag nicht anlegbar: ") +
           QString::fromLocal8Bit(std::strerror(errno)));
    jobFile_ = QFile::decodeName(name);
    out_ = ::fdopen(fd, "wb");
    if (!out_) ::close(fd);
  } else {
    jobFile_ = target;
    out_ = std::fopen(QFile::encodeName(target).constData(), "wb");
  }
  if (!out_)
    Fail(QStringLiteral("Druckauftrag nicht anlegbar: ") + jobFile_ + QStringLiteral(" (") +
         QString::fromLocal8Bit(std::strerror(errno)) + u')');
  std::setvbuf(out_, nullptr, _IOFBF, kChunk);
  pages_ = 0;
  haveBox_ = false;

  const QByteArray media = page_.mediaName.toUtf8();
  const QByteArray w = Num(page_.paperWidth), h = Num(page_.paperHeight);
  Line("%!PS-Adobe-3.0");
  Line(CreatorText().toUtf8());  // the whole comment line, prefix included
  Line("%%Title: " + PsString(title));
  Line("%%LanguageLevel: 3");
  Line("%%DocumentData: Clean7Bit");
  Line(landscape_ ? "%%Orientation: Landscape" : "%%Orientation: Portrait");
  Line("%%DocumentMedia: " + media + ' ' + w + ' ' + h + " 0 () ()");
  Line("%%BoundingBox: (atend)");
  Line("%%HiResBoundingBox: (atend)");
  Line("%%Pages: (atend)");
  Line("%%PageOrder: Ascend");
  Line("%%EndComments");
  Line("%%BeginProlog");
  Line("%%EndProlog");
  Line("%%BeginSetup");
  Line("%%BeginFeature: *PageSize " + media);
  Line("<< /PageSize [" + w + ' ' + h + "] /ImagingBBox null >> setpagedevice");
  Line("%%EndFeature");
  Line("%%EndSetup");
  StartPage();
  Check();
}

void TPostScriptJob::StartPage() {
  ++pages_;
  const QByteArray n = QByteArray::number(pages_);
  Line("%%Page: " + n + ' ' + n);
  Line(landscape_ ? "%%PageOrientation: Landscape" : "%%PageOrientation: Portrait");
  // The spooler's pstops writes its own page setup; the turn for landscape is
  // part of the page itself.
  Line("save");
  if (landscape_) {
    if (page_.landscapeMinus90)
      Line("0 " + Num(page_.paperHeight) + " translate -90 rotate");
    else
      Line(Num(page_.paperWidth) + " 0 translate 90 rotate");
  }
  pageOpen_ = true;
}

void TPostScriptJob::EndPage() {
  if (!pageOpen_) return;
  Line("restore");
  Line("showpage");
  Line("%%PageTrailer");
  pageOpen_ = false;
}

void TPostScriptJob::NewPage() {
  if (!out_) Fail(QStringLiteral("Printer is not currently printing"));
  EndPage();
  StartPage();
  Check();
}

void TPostScriptJob::DrawPicture(PictureSource& pic, int L, int T, int R, int B) {
  if (!out_) Fail(QStringLiteral("Printer is not currently printing"));
  const OrientedPage& o = oriented_;
  // Device pixels to points on the viewed page (origin lower left).
  const double x0 = o.imgLeft + L * 72.0 / o.dpiX;
  const double x1 = o.imgLeft + R * 72.0 / o.dpiX;
  const double yTop = o.pageHeight - (o.imgTop + T * 72.0 / o.dpiY);
  const double yBottom = o.pageHeight - (o.imgTop + B * 72.0 / o.dpiY);

  // Bounding box on the sheet.
  auto toSheet = [&](double u, double v, double& x, double& y) {
    if (!landscape_) {
      x = u, y = v;
    } else if (!page_.landscapeMinus90) {
      x = page_.paperWidth - v, y = u;
    } else {
      x = v, y = page_.paperHeight - u;
    }
  };
  for (const auto& [u, v] : {std::pair{x0, yTop}, std::pair{x1, yBottom}}) {
    double x, y;
    toSheet(u, v, x, y);
    if (!haveBox_) {
      box_[0] = box_[2] = x;
      box_[1] = box_[3] = y;
      haveBox_ = true;
    }
    box_[0] = std::min(box_[0], x);
    box_[1] = std::min(box_[1], y);
    box_[2] = std::max(box_[2], x);
    box_[3] = std::max(box_[3], y);
  }

  const int w = pic.width(), h = pic.height(), c = pic.components();
  const char* space = c == 1 ? "/DeviceGray" : c == 3 ? "/DeviceRGB" : "/DeviceCMYK";
  const char* decode = c == 1 ? "[0 1]" : c == 3 ? "[0 1 0 1 0 1]" : "[0 1 0 1 0 1 0 1]";
  const QString jpeg = pic.PassThroughJpeg();
  const QByteArray matrix = ImageMatrix(w, h, pic.orientation(), pic.bottomUp() && jpeg.isEmpty());
  Line("gsave");
  Line(Num(x0) + ' ' + Num(yBottom) + " translate " + Num(x1 - x0) + ' ' + Num(yTop - yBottom) +
       " scale");
  Line(QByteArray(space) + " setcolorspace");
  // The data follows the procedure; flushfile reads it to its end even where the
  // decoder stops early, so the interpreter goes on after "~>".
  Line("{ /qmData currentfile /ASCII85Decode filter def");
  Line("  << /ImageType 1 /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h) +
       " /BitsPerComponent 8 /Decode " + decode);
  Line("     /ImageMatrix " + matrix + " /DataSource qmData " +
       (jpeg.isEmpty() ? "/FlateDecode" : "/DCTDecode") + " filter >> image");
  Line("  qmData flushfile } exec");
  Ascii85Writer a85(out_);
  if (!jpeg.isEmpty()) {
    // The JPEG as it is: Ghostscript then keeps its data in the PDF.
    QFile in(jpeg);
    if (!in.open(QIODevice::ReadOnly))
      ThrowPictureError(jpeg, QStringLiteral("kann nicht geöffnet werden"));
    std::vector<char> buf(kChunk);
    for (;;) {
      const qint64 n = in.read(buf.data(), static_cast<qint64>(buf.size()));
      if (n < 0) ThrowPictureError(jpeg, QStringLiteral("Lesefehler"));
      if (n == 0) break;
      a85.Put(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(n));
    }
  } else {
    FlateWriter flate(a85);
    std::vector<uint8_t> row(static_cast<size_t>(w) * c);
    for (int y = 0; y < h; ++y) {
      pic.ReadRow(row.data());
      flate.Put(row.data(), row.size());
      if ((y & 255) == 0) Check();
    }
    flate.Finish();
  }
  a85.Finish();
  Line("grestore");
  Check();
}

void TPostScriptJob::EndDoc() {
  if (!out_) Fail(QStringLiteral("Printer is not currently printing"));
  EndPage();
  Line("%%Trailer");
  if (haveBox_) {
    Line("%%BoundingBox: " + QByteArray::number(std::floor(box_[0])) + ' ' +
         QByteArray::number(std::floor(box_[1])) + ' ' + QByteArray::number(std::ceil(box_[2])) +
         ' ' + QByteArray::number(std::ceil(box_[3])));
    Line("%%HiResBoundingBox: " + Num(box_[0]) + ' ' + Num(box_[1]) + ' ' + Num(box_[2]) + ' ' +
         Num(box_[3]));
  } else {
    Line("%%BoundingBox: 0 0 0 0");
    Line("%%HiResBoundingBox: 0 0 0 0");
  }
  Line("%%Pages: " + QByteArray::number(pages_));
  Line("%%EOF");
  Check();
  const bool flushed = std::fflush(out_) == 0;
  std::FILE* f = out_;
  out_ = nullptr;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) {
    if (jobFile_ != target_) QFile::remove(jobFile_);
    Fail(QStringLiteral("Druckauftrag nicht schreibbar: ") + jobFile_);
  }
  if (jobFile_ != target_) {
    struct Remove {
      QString path;
      ~Remove() { QFile::remove(path); }
    } remove{jobFile_};
    RunFilterChain();
  }
}

void TPostScriptJob::RunFilterChain() {
  const QString exe = CupsFilterProgram();
  if (exe.isEmpty()) {
    // Without the filter programs the PostScript itself is the best result.
    WriteLog(QStringLiteral("cupsfilter nicht gefunden, PostScript direkt geschrieben"));
    QFile::remove(target_);
    if (!QFile::copy(jobFile_, target_))
      Fail(QStringLiteral("Druckauftrag nicht kopierbar: ") + target_);
    return;
  }
  // A failed or stopped filter chain leaves the target as empty as it began.
  auto fail = [this](const QString& text) {
    QFile(target_).resize(0);
    Fail(text);
  };
  QProcess p;
  p.setProgram(exe);
  // Its own process group, so that a timeout also ends the filters it started.
  p.setChildProcessModifier([] { ::setpgid(0, 0); });
  // "printer/<name>" asks for the printer's own format by the PPD's filters.
  p.setArguments({QStringLiteral("-p"), page_.ppd->path(), QStringLiteral("-e"),
                  QStringLiteral("-i"), QStringLiteral("application/postscript"),
                  QStringLiteral("-m"), QStringLiteral("printer/") + QStringLiteral("quillmark"),
                  QStringLiteral("-t"), title_, jobFile_});
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(target_, QIODevice::Truncate);
  p.start();
  if (!p.waitForStarted()) fail(QStringLiteral("cupsfilter startet nicht: ") + p.errorString());
  if (!p.waitForFinished(kFilterTimeoutMsec)) {
    ::kill(-static_cast<pid_t>(p.processId()), SIGKILL);
    p.kill();
    p.waitForFinished();
    fail(QStringLiteral("cupsfilter hat nicht rechtzeitig geendet"));
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    QStringList errors;
    for (const QByteArray& line : p.readAllStandardError().split('\n'))
      if (line.startsWith("ERROR") || line.startsWith("cupsfilter:"))
        errors << QString::fromLocal8Bit(line);
    fail(QStringLiteral("cupsfilter (%1) fehlgeschlagen: ").arg(page_.printer) + errors.join(u' '));
  }
}

}  // namespace qm
