/*
 * Decides where a document's intermediate PostScript file and its output go, and logs each choice.
 * CreatePostScriptFile picks the folder by priority, strips some characters from the name, and
 * reserves the file by exclusive creation with a numbered fallback. OutputPathFor only builds the
 * output path, in the configured folder or the input's own, and touches no file.
 */
#include "job/locations.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "settings/conversion_settings.h"
#include "support/error.h"
#include "support/log.h"
#include "support/translate.h"

namespace qm {

namespace {

const QChar kEuro(0x20AC);

QString Absolute(const QString& path) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Creates `path` exclusively; when a file of that name already exists (an input of the
// user's, or another instance's intermediate file) a numbered name is taken instead,
// so nothing is overwritten.
QString CreateUniqueEmpty(const QString& path) {
  const QString base = ChangeExt(path, QString());
  const QString ext = path.mid(base.size());
  for (int n = 0; n < 1000; ++n) {
    // The numbered names put "~n" between base and extension: with base "a/doc" and ext ".ps", n 3
    // gives "a/doc~3.ps".
    const QString candidate = n == 0 ? path : base + QStringLiteral("~%1").arg(n) + ext;
    // O_EXCL fails when the name exists and O_NOFOLLOW refuses a link there, so an existing file
    // is never opened. The new file is closed at once, empty with mode 0600.
    const int fd = ::open(QFile::encodeName(candidate).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Any error other than EEXIST, such as a missing folder or no permission, ends the search at
    // once. After 1000 taken names, the error names the original path.
    if (errno != EEXIST)
      throw UserError(
          QStringLiteral("%1: %2").arg(candidate, QString::fromLocal8Bit(strerror(errno))));
  }
  throw UserError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(EEXIST))));
}

}  // namespace

QString CreatePostScriptFile(const ConversionSettings& s, const QString& psName,
                             const QString& privateFolder) {
  QString folder = FolderPart(psName);
  // The PostScript folder setting wins over privateFolder, and privateFolder wins over the
  // document's own folder. An enabled but empty setting is an error rather than a fallback.
  if (s.usePostScriptFolder) {
    folder = s.postScriptFolder;
    if (folder.isEmpty())
      throw UserError(
          Translate("Main", "NoPSDir",
                    QStringLiteral("Es ist kein Ordner für die PostScript-Dateien eingestellt.")));
  } else if (!privateFolder.isEmpty()) {
    folder = privateFolder;
  }
  QString name = FileNamePart(psName);
  // Only the file name loses commas, "=" and the euro sign; the folder part is kept as given.
  name.remove(QLatin1Char(',')).remove(QLatin1Char('=')).remove(kEuro);
  const QString wanted = Absolute(folder.isEmpty() ? name : WithSlash(folder) + name);
  WriteLog(QStringLiteral("CheckPSPath1: ") + psName);
  WriteLog(QStringLiteral("CheckPSPath UsePsDir ") +
           (s.usePostScriptFolder ? QStringLiteral("True") : QStringLiteral("False")));
  const QString result = CreateUniqueEmpty(wanted);
  WriteLog(QStringLiteral("CheckPSPath2: ") + result);
  return result;
}

QString OutputPathFor(const ConversionSettings& s, const QString& path) {
  // Unlike the PostScript name, the output name keeps its commas; only "=" and the euro sign are
  // removed. A relative result is resolved against the current directory.
  const QString folder = s.outputFolder.isEmpty() ? FolderPart(path) : WithSlash(s.outputFolder);
  QString name = FileNamePart(path);
  name.remove(QLatin1Char('=')).remove(kEuro);
  const QString result = Absolute(folder + name);
  WriteLog(QStringLiteral("CheckOutPath1: ") + path);
  WriteLog(QStringLiteral("CheckOutPath2: ") + result);
  if (!s.outputFolder.isEmpty()) WriteLog(QStringLiteral("CheckOutPath3: ") + s.outputFolder);
  return result;
}

}  // namespace qm
