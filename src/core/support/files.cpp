#include "support/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace qm {

QString FolderPart(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash + 1);
}

// With no "/", lastIndexOf gives -1, so mid(0) returns the whole path.
QString FileNamePart(const QString& path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Helpers that split paths on the last "/", check a path's type without following links, and write
// whole buffers to descriptors.
QString ChangeExt(const QString& path, const QString& ext) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // A dot counts only after the last slash: "a.b/c" with ".txt" gives "a.b/c.txt".
  const QString stem = dot > slash ? path.left(dot) : path;
  return stem + ext;
}

QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

FileType TypeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return FileType::Missing;
  return S_ISREG(st.st_mode) ? FileType::Regular : FileType::Other;
}

bool WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    // write may accept fewer bytes than asked, so the loop advances by n and retries the rest.
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace qm
