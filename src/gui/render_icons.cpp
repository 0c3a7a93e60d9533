// Writes the program's icon as PNG files for the desktop's icon theme, at build time,
// so that the installed icon is the very picture the window shows.
// Usage: qm_render_icons <output folder> <size>...   writes <folder>/<size>.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "gui/pictures.h"

int main(int argc, char** argv) {
  // No display is needed to draw into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: qm_render_icons <output folder> <size>...\n");
    return 2;
  }
  const QDir folder(args[0]);
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "qm_render_icons: cannot create %s\n", qPrintable(args[0]));
    return 1;
  }
  const QIcon icon = qm::ProgramIcon();
  for (qsizetype i = 1; i < args.size(); ++i) {
    bool ok = false;
    const int size = args[i].toInt(&ok);
    if (!ok || size <= 0) {
      std::fprintf(stderr, "qm_render_icons: not a size: %s\n", qPrintable(args[i]));
      return 2;
    }
    // The icon holds a picture drawn for each theme size; a size it lacks is
    // scaled from the nearest, which the theme would do anyway.
    QImage image = icon.pixmap(QSize(size, size)).toImage();
    if (image.size() != QSize(size, size))
      image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1);
    const QString file = folder.filePath(QStringLiteral("%1.png").arg(size));
    if (!image.save(file, "PNG")) {
      std::fprintf(stderr, "qm_render_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
