#include "support/helpers.h"

#include <sys/statvfs.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "support/format.h"

namespace qm {

namespace {

struct DateTimeFormats {
  QLocale locale;
  QString date;
  QString time;
};

// The long time format without its time-zone part, as a clock shows it.
QString LongTimeFormat(const QLocale& locale) {
  QString f = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < f.size(); ++i) {
    const QChar c = f[i];
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.simplified();
}

const DateTimeFormats& Formats() {
  static const DateTimeFormats formats = [] {
    DateTimeFormats f{QLocale::system(), {}, {}};
    f.date = f.locale.dateFormat(QLocale::ShortFormat);
    f.time = LongTimeFormat(f.locale);
    return f;
  }();
  return formats;
}

}  // namespace

QString DateTimeToText(const QDateTime& when) {
  const DateTimeFormats& f = Formats();
  QString text = f.locale.toString(when.date(), f.date);
  const QTime t = when.time();
  if (t.hour() != 0 || t.minute() != 0 || t.second() != 0 || t.msec() != 0)
    text += u' ' + f.locale.toString(t, f.time);
  return text;
}

QString GetVersionText(const QString& pattern) {
  try {
    return Format(pattern,
                  {QM_VERSION_MAJOR, QM_VERSION_MINOR, QM_VERSION_RELEASE, QM_VERSION_BUILD});
  } catch (const std::exception&) {
    return QString();
  }
}

void GetDiskSpace(const QString& path, uint64_t& freeBytes, uint64_t& totalBytes) {
  freeBytes = 0;
  totalBytes = 0;
  if (path.isEmpty()) return;
  // The file system that holds the path: the nearest folder that exists, since the
  // path is often a file that is about to be written.
  QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  for (;;) {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(probe).constData(), &st) == 0) {
      // Bytes this user can really use, not the blocks kept back for the superuser.
      freeBytes = uint64_t(st.f_bavail) * st.f_frsize;
      totalBytes = uint64_t(st.f_blocks) * st.f_frsize;
      return;
    }
    const QString parent = QFileInfo(probe).path();
    if (parent == probe || parent.isEmpty()) return;
    probe = parent;
  }
}

QString GetTempFolder() {
  QString folder = QDir::tempPath();
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

}  // namespace qm
