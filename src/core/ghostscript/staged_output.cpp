/*
 * Stages a Ghostscript call's output files in a fresh hidden folder beside their final names, then
 * moves them into place. The constructor reads the output name the way Ghostscript does, splitting
 * it into folder, prefix and suffix around the first "%d". It then creates the folder and builds
 * the name handed to Ghostscript. Files lists what was written, Commit renames each file onto its
 * target, Discard removes the targets instead, and the destructor deletes the folder with whatever
 * is left in it.
 */
#include "ghostscript/staged_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

QString ErrnoText(const QString& path) {
  return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool IsRegularFile(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

StagedOutput::StagedOutput(const QString& outputName) {
  // Ghostscript's reading of the name: "%%" is a "%", the first "%d" the page number.
  const qsizetype slash = outputName.lastIndexOf(u'/');
  // This split keeps the raw name, doubled "%" included, because gsName_ is built from it for
  // Ghostscript to read.
  const QString gsFolder = outputName.left(slash + 1);
  const QString gsFile = outputName.mid(slash + 1);
  QString* into = &prefix_;
  // Example: "out/p%%-%d.png" gives prefix "out/p%-" and suffix ".png", and the name is paged. A
  // second "%d" and a trailing lone "%" are copied literally.
  for (qsizetype i = 0; i < outputName.size(); ++i) {
    const QChar c = outputName[i];
    if (c == u'%' && i + 1 < outputName.size()) {
      if (outputName[i + 1] == u'%') {
        *into += u'%';
        ++i;
        continue;
      }
      if (outputName[i + 1] == u'd' && !paged_) {
        paged_ = true;
        into = &suffix_;
        ++i;
        continue;
      }
    }
    *into += c;
  }
  // With no "/" in the name, lastIndexOf gives -1, so folderEnd is 0 and the folder part stays
  // empty.
  const qsizetype folderEnd = prefix_.lastIndexOf(u'/') + 1;
  outputFolder_ = prefix_.left(folderEnd);
  prefix_.remove(0, folderEnd);

  // Hidden, and readable by this user only while it is written.
  QByteArray name = QFile::encodeName(outputFolder_ + QStringLiteral(".quillmark-XXXXXX"));
  if (!::mkdtemp(name.data())) {
    // folder_ stays empty here, so isValid() is false and Files, SingleFile and the destructor do
    // nothing.
    error_ = ErrnoText(outputFolder_);
    return;
  }
  folder_ = QFile::decodeName(name) + u'/';
  // The generated part of the name holds no "%": the rest keeps its doubled ones.
  gsName_ = gsFolder + folder_.mid(outputFolder_.size()) + gsFile;
}

StagedOutput::~StagedOutput() {
  if (isValid()) QDir(folder_).removeRecursively();
}

QStringList StagedOutput::Files() const {
  QStringList files;
  if (!isValid()) return files;
  for (const QString& entry :
       QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    // A paged name matches only when a non-empty run of digits sits between prefix and suffix, as
    // in "p-12.png". lstat also skips links and other non-regular entries.
    bool matches = !paged_ && entry == prefix_;
    if (paged_ && entry.size() > prefix_.size() + suffix_.size() && entry.startsWith(prefix_) &&
        entry.endsWith(suffix_)) {
      const QString page =
          entry.mid(prefix_.size(), entry.size() - prefix_.size() - suffix_.size());
      matches =
          std::all_of(page.begin(), page.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    }
    if (matches && IsRegularFile(folder_ + entry)) files << folder_ + entry;
  }
  return files;
}

QString StagedOutput::Target(const QString& staged) const {
  return outputFolder_ + staged.mid(folder_.size());
}

QString StagedOutput::Commit() {
  QStringList placed;
  for (const QString& staged : Files()) {
    const QString target = Target(staged);
    // rename() replaces whatever the name is (a link too) and never follows it.
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) !=
        0) {
      const QString error = ErrnoText(target);
      // On a failed rename, the targets already placed are unlinked so no partial set remains.
      // Files not yet moved stay in the folder for the destructor.
      for (const QString& done : placed) ::unlink(QFile::encodeName(done).constData());
      return error;
    }
    placed << target;
  }
  return {};
}

void StagedOutput::Discard() {
  for (const QString& staged : Files()) ::unlink(QFile::encodeName(Target(staged)).constData());
}

}  // namespace qm
