#include "job/ps_tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/error.h"
#include "support/files.h"
#include "support/helpers.h"
#include "support/log.h"

namespace qm {

namespace {

constexpr uint64_t kSpaceMargin = 65536;
// A header line longer than this is no DSC comment; the header ends there.
constexpr qsizetype kMaxHeaderLine = 65536;
// Lines before "%!" (a PJL preamble of a printer file) are looked at up to this offset.
constexpr qsizetype kMaxPreamble = 65536;
// Each DOCINFO value is cut to this many UTF-16 units, which keeps the pdfmark within
// Ghostscript's limit for one argument.
constexpr qsizetype kMaxDocInfoValue = 150;

[[noreturn]] void ThrowErrno(const QString& what) {
  throw std::runtime_error(
      (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}

// A value in a header line: line breaks and other control characters would start new lines.
QByteArray HeaderValue(const QString& value) {
  QString v = value;
  for (QChar& c : v)
    if (c.category() == QChar::Other_Control) c = u' ';
  return v.toUtf8();
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads a file as lines ending in LF, CR LF or a lone CR, keeping each line's own end.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without consuming it; false at the end of the file or when the line is
  // longer than `maxLen` (then `tooLong` is set).
  bool Peek(QByteArray& content, QByteArray& end, bool& tooLong) {
    tooLong = false;
    qsizetype scanFrom = pos_;
    for (;;) {
      qsizetype k = scanFrom;
      while (k < buf_.size() && buf_[k] != '\n' && buf_[k] != '\r') ++k;
      if (k - pos_ > kMaxHeaderLine) {
        tooLong = true;
        return false;
      }
      if (k < buf_.size()) {
        if (buf_[k] == '\r' && k + 1 >= buf_.size() && Fill()) {
          scanFrom = pos_;
          continue;  // see whether a LF follows the CR
        }
        content = buf_.mid(pos_, k - pos_);
        const bool crlf = buf_[k] == '\r' && k + 1 < buf_.size() && buf_[k + 1] == '\n';
        end = buf_.mid(k, crlf ? 2 : 1);
        return true;
      }
      scanFrom = k;
      if (!Fill()) {
        if (pos_ >= buf_.size()) return false;
        content = buf_.mid(pos_);
        end.clear();
        return true;
      }
    }
  }

  void Consume(qsizetype n) { pos_ += n; }
  qsizetype Consumed() const { return consumedBefore_ + pos_; }

  // The bytes read but not consumed; afterwards the reader only counts what is read.
  QByteArray TakeRest() {
    QByteArray rest = buf_.mid(pos_);
    consumedBefore_ += buf_.size();
    buf_.clear();
    pos_ = 0;
    return rest;
  }

  int64_t BytesRead() const { return bytesRead_; }

  // Reads the next block; empty at the end of the file.
  QByteArray ReadBlock() {
    QByteArray block(1 << 20, Qt::Uninitialized);
    const ssize_t n = ReadSome(block.data(), block.size());
    block.truncate(n);
    return block;
  }

 private:
  bool Fill() {
    char tmp[65536];
    const ssize_t n = ReadSome(tmp, sizeof tmp);
    if (n == 0) return false;
    buf_.append(tmp, n);
    return true;
  }

  ssize_t ReadSome(char* into, qsizetype size) {
    ssize_t n;
    do {
      n = ::read(fd_, into, size_t(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) ThrowErrno(QStringLiteral("read"));
    bytesRead_ += n;
    return n;
  }

  int fd_;
  QByteArray buf_;
  qsizetype pos_ = 0;
  qsizetype consumedBefore_ = 0;
  int64_t bytesRead_ = 0;
};

void WriteOrThrow(int fd, const QByteArray& data) {
  if (!WriteAll(fd, data)) ThrowErrno(QStringLiteral("write"));
}

bool StartsWithCi(const QByteArray& line, const char* tag) {
  const qsizetype len = qsizetype(std::strlen(tag));
  return line.size() >= len && line.left(len).toUpper() == tag;
}

// A header comment: "%" followed by a printable character.
bool IsHeaderComment(const QByteArray& line) {
  return line.size() >= 2 && line[0] == '%' && uchar(line[1]) > ' ' && uchar(line[1]) != 127;
}

// Copies the file with the tag lines replaced; a file without any of them stays untouched.
void RewriteTags(const QString& file, const QByteArray& owner, const QByteArray& title,
                 bool setOwner) {
  QString target = file;
  const QFileInfo info(file);
  if (info.isSymLink()) target = info.canonicalFilePath();
  const QByteArray path = QFile::encodeName(target);

  const int in = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) ThrowErrno(target);
  FdCloser inCloser(in);
  struct stat st {};
  if (::fstat(in, &st) != 0) ThrowErrno(target);
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("not a regular file");

  LineReader reader(in);
  QByteArray head;
  bool titleDone = false, creatorDone = false, ownerDone = !setOwner;
  bool inHeader = false, changed = false;
  QByteArray content, end;
  bool tooLong = false;
  while (!(titleDone && creatorDone && ownerDone) && reader.Peek(content, end, tooLong)) {
    if (!inHeader) {
      // Skip a printer-job preamble before the PostScript header begins.
      if (content.startsWith("%!")) {
        inHeader = true;
      } else if (reader.Consumed() > kMaxPreamble) {
        break;
      }
    } else if (!IsHeaderComment(content)) {
      break;
    }
    QByteArray line = content;
    if (inHeader) {
      if (!titleDone && StartsWithCi(content, "%%TITLE:")) {
        line = "%%Title: " + title;
        titleDone = changed = true;
      } else if (!creatorDone && StartsWithCi(content, "%%CREATOR:")) {
        line = CreatorText().toUtf8();
        creatorDone = changed = true;
      } else if (!ownerDone && StartsWithCi(content, "%%FOR:")) {
        line = "%%For: " + owner;
        ownerDone = changed = true;
      }
    }
    head += line + end;
    reader.Consume(content.size() + end.size());
    if (inHeader && StartsWithCi(content, "%%ENDCOMMENTS")) break;
  }
  if (!changed) return;

  const QByteArray tmpPath = path + ".new";
  ::unlink(tmpPath.constData());
  const int out = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) ThrowErrno(QFile::decodeName(tmpPath));
  FdCloser outCloser(out);
  bool renamed = false;
  try {
    WriteOrThrow(out, head);
    WriteOrThrow(out, reader.TakeRest());
    for (;;) {
      const QByteArray block = reader.ReadBlock();
      if (block.isEmpty()) break;
      WriteOrThrow(out, block);
    }
    if (reader.BytesRead() != int64_t(st.st_size)) {
      WriteLog(QStringLiteral("Fehler beim Umkopieren in SetPSFileTags"));
      ::unlink(tmpPath.constData());
      return;
    }
    if (::fchmod(out, st.st_mode & 07777) != 0) ThrowErrno(QStringLiteral("chmod"));
    if (::fsync(out) != 0) ThrowErrno(QStringLiteral("fsync"));
    if (::close(outCloser.release()) != 0) ThrowErrno(QStringLiteral("close"));
    // rename() replaces the old file in one step; no moment without the file.
    if (::rename(tmpPath.constData(), path.constData()) != 0) ThrowErrno(QStringLiteral("rename"));
    renamed = true;
  } catch (...) {
    if (!renamed) ::unlink(tmpPath.constData());
    throw;
  }
}

QString HexUtf16(const QString& value) {
  QString v = value;
  for (QChar& c : v)
    if (c.category() == QChar::Other_Control) c = u' ';
  if (v.size() > kMaxDocInfoValue) {
    qsizetype cut = kMaxDocInfoValue;
    if (v[cut - 1].isHighSurrogate()) --cut;
    v.truncate(cut);
  }
  QString hex = QStringLiteral("<FEFF");
  for (const QChar c : v)
    hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
  return hex + u'>';
}

}  // namespace

QString CreatorText() {
  return QStringLiteral("%%Creator: Quillmark Pro") +
         GetVersionText(QStringLiteral(" %d.%d build %3:d"));
}

void SetPSFileTags(const QString& file, const QString& owner, const QString& title) {
  WriteLog(QStringLiteral("Begin SetPSFileTags ") + file);
  const QFileInfo info(file);
  uint64_t freeBytes = 0, totalBytes = 0;
  GetDiskSpace(info.absolutePath(), freeBytes, totalBytes);
  if (info.exists() && uint64_t(info.size()) + kSpaceMargin >= freeBytes) {
    WriteLog(QStringLiteral("Abbruch SetPSFileTags: %1 %2").arg(info.size()).arg(freeBytes));
    return;
  }
  try {
    RewriteTags(file, HeaderValue(owner), HeaderValue(title), !owner.isEmpty());
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("Fehler bei SetPSFileTags: ") + ExceptionText(e));
  }
  WriteLog(QStringLiteral("End SetPSFileTags ") + file);
}

bool IsPdfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(5) == "%PDF-";
}

QString DocInfoPdfmark(const QString& title, const QString& creator, const QString& author) {
  QString mark = QStringLiteral("[ /Title ") + HexUtf16(title) + QStringLiteral(" /Creator ") +
                 HexUtf16(creator);
  if (!author.isEmpty()) mark += QStringLiteral(" /Author ") + HexUtf16(author);
  return mark + QStringLiteral(" /DOCINFO pdfmark");
}

}  // namespace qm
