/*
 * Draws the window's pictures in code. Each public function hands Render a lambda that paints on a
 * 16 x 16 unit canvas. Render replays it onto a transparent pixmap for every requested size and
 * gathers the pixmaps into one QIcon. Page is the shared sheet-with-a-cut-corner shape used by the
 * combine picture and the program icon. No state is kept between calls, so each call draws afresh.
 */
#include "gui/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace qm {

namespace {

// Renders `draw` (which paints on a 16 x 16 canvas) at the usual icon sizes.
QIcon Render(const std::function<void(QPainter&)>& draw, std::initializer_list<int> sizes) {
  QIcon icon;
  for (int size : sizes) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit canvas onto the pixmap: at 24 pixels the factor is 1.5, so a coordinate of
    // 8 lands on pixel 12.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    // Painting on the pixmap ends here, before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

void Page(QPainter& p, const QRectF& r, const QColor& fill, const QColor& line) {
  QPainterPath page;
  // The cut is a third of the width: a 10-wide page loses 3.33 units along the top and 3.33 down
  // the right edge.
  const qreal fold = r.width() / 3;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setPen(QPen(line, 0.8));
  p.setBrush(fill);
  p.drawPath(page);
}

}  // namespace

QIcon KeyPicture(bool encrypted) {
  return Render(
      [encrypted](QPainter& p) {
        const QColor metal = encrypted ? QColor(0xD4, 0xA0, 0x17) : QColor(0xA8, 0xA8, 0xA8);
        const QColor edge = encrypted ? QColor(0x7A, 0x55, 0x00) : QColor(0x60, 0x60, 0x60);
        p.setPen(QPen(edge, 1));
        p.setBrush(metal);
        // At 16 pixels, a 1-unit pen centred on a .5 coordinate covers exactly one pixel row or
        // column, which keeps the outlines sharp.
        p.drawEllipse(QRectF(1.5, 4.5, 6, 6));  // bow
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3.5, 6.5, 2, 2));
        p.setBrush(metal);
        p.drawRect(QRectF(7.5, 6.5, 7, 2));  // shank
        p.drawRect(QRectF(11.5, 8.5, 1.5, 2.5));  // bit
        p.drawRect(QRectF(13.5, 8.5, 1.5, 2));
        if (!encrypted) {  // struck through: no encryption
          // Drawn last so that the red stroke lies over the key, from the bottom left to the top
          // right.
          p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 1.6, Qt::SolidLine, Qt::RoundCap));
          p.drawLine(QPointF(2, 14), QPointF(14, 2));
        }
      },
      {16, 24, 32});
}

QIcon CombinePicture(bool combined) {
  return Render(
      [combined](QPainter& p) {
        const QColor line(0x40, 0x40, 0x50);
        if (combined) {
          // The back page comes first so that the front page drawn next covers part of it.
          Page(p, QRectF(4.5, 1.5, 10, 13), QColor(0xDD, 0xE8, 0xF8), line);
          Page(p, QRectF(1.5, 3.5, 10, 11), Qt::white, line);
          p.setPen(QPen(QColor(0x20, 0x70, 0x20), 1.4, Qt::SolidLine, Qt::RoundCap));
          p.drawLine(QPointF(4, 8), QPointF(9, 8));  // joined
          p.drawLine(QPointF(4, 11), QPointF(9, 11));
        } else {
          // Two separate pages with a gap of one unit between them (7.5 to 8.5).
          Page(p, QRectF(0.5, 3.5, 7, 10), Qt::white, line);
          Page(p, QRectF(8.5, 3.5, 7, 10), Qt::white, line);
          p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
          p.drawLine(QPointF(2, 8), QPointF(6, 8));
          p.drawLine(QPointF(10, 8), QPointF(14, 8));
        }
      },
      {16, 24, 32});
}

QIcon ProgramIcon() {
  // Rendered at more sizes than the other pictures, up to 256, so that every icon size the program
  // asks for has a drawn picture.
  return Render(
      [](QPainter& p) {
        Page(p, QRectF(2.5, 0.5, 11, 15), Qt::white, QColor(0x30, 0x30, 0x40));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC0, 0x1C, 0x28));
        p.drawRect(QRectF(3, 9, 10, 4));  // the output band
        // A quill across the page.
        QPainterPath quill;
        quill.moveTo(5, 8);
        // The two curves run out to the tip at (14, 1) and back to (5, 8), enclosing a leaf shape
        // that is filled.
        quill.cubicTo(7, 4, 10, 2, 14, 1);
        quill.cubicTo(12, 4, 9, 7, 5, 8);
        p.setBrush(QColor(0x2A, 0x5D, 0xB0));
        p.drawPath(quill);
      },
      {16, 24, 32, 48, 64, 128, 256});
}

}  // namespace qm
