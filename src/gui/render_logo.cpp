// Draws the about box's logo at build time into PNG files that the program carries as
// a Qt resource: a page with a quill and the output band, and the program's name.
// Usage: qm_render_logo <output folder>   writes logo.png and logo@2x.png
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 72;

const QColor kInk(0x1F, 0x2A, 0x44);
const QColor kQuill(0x2A, 0x5D, 0xB0);
const QColor kBand(0xC0, 0x1C, 0x28);

void DrawPage(QPainter& p) {
  // A sheet with a folded corner, a few written lines and the red output band.
  QPainterPath page;
  page.moveTo(8, 6);
  page.lineTo(38, 6);
  page.lineTo(52, 20);
  page.lineTo(52, 66);
  page.lineTo(8, 66);
  page.closeSubpath();
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.drawLine(QPointF(38, 6), QPointF(38, 20));
  p.drawLine(QPointF(38, 20), QPointF(52, 20));
  p.setPen(QPen(QColor(0x9A, 0xA3, 0xB5), 1.5, Qt::SolidLine, Qt::RoundCap));
  for (int y : {28, 34, 40}) p.drawLine(QPointF(14, y), QPointF(y == 40 ? 32 : 46, y));
  p.setPen(Qt::NoPen);
  p.setBrush(kBand);
  p.drawRect(QRectF(9, 48, 43, 12));

  // The quill, leaning across the page, its tip on the last line.
  QPainterPath quill;
  quill.moveTo(32, 42);
  quill.cubicTo(40, 26, 52, 12, 70, 2);
  quill.cubicTo(62, 16, 50, 30, 32, 42);
  p.setBrush(kQuill);
  p.drawPath(quill);
  p.setPen(QPen(Qt::white, 1));
  p.drawLine(QPointF(35, 38), QPointF(62, 10));
}

void DrawName(QPainter& p) {
  QFont name(QStringLiteral("DejaVu Serif"));
  name.setPixelSize(30);
  name.setBold(true);
  QFont pro(QStringLiteral("DejaVu Sans"));
  pro.setPixelSize(20);
  pro.setBold(true);

  p.setPen(kInk);
  p.setFont(name);
  const QString quillmark = QStringLiteral("Quillmark");
  p.drawText(QPointF(78, 44), quillmark);
  const qreal after = 78 + QFontMetricsF(name).horizontalAdvance(quillmark) + 8;
  p.setPen(kBand);
  p.setFont(pro);
  p.drawText(QPointF(after, 44), QStringLiteral("Pro"));

  QFont line(QStringLiteral("DejaVu Sans"));
  line.setPixelSize(11);
  p.setPen(QColor(0x55, 0x5E, 0x70));
  p.setFont(line);
  p.drawText(QPointF(80, 62), QStringLiteral("PDF \u00b7 JPEG \u00b7 BMP \u00b7 PCX \u00b7 TIFF"));
}

bool Render(const QString& file, int scale) {
  QImage image(kWidth * scale, kHeight * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(scale, scale);
  DrawPage(p);
  DrawName(p);
  p.end();
  return image.save(file, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  // No display is needed to draw into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_render_logo <output folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "qm_render_logo: cannot create %s\n", argv[1]);
    return 1;
  }
  for (const auto& [name, scale] : {std::pair{"logo.png", 1}, std::pair{"logo@2x.png", 2}}) {
    const QString file = folder.filePath(QLatin1String(name));
    if (!Render(file, scale)) {
      std::fprintf(stderr, "qm_render_logo: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
