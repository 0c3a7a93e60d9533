/*
 * Decides which files the program's file list shows and supports its views. ListedInFileList
 * filters by extension and by which office modules are present, and FileListFilter applies that
 * only to the rows of the folder set with SetFolder. Sorting stays with the source
 * QFileSystemModel. Network folders are recognised by their statfs file-system type, a caching
 * icon provider avoids a look-up for every file, and ExplorerView adds type-ahead that collects
 * keystrokes. UpdateSelectionOrder keeps paths in the order they were picked.
 */
#include "gui/file_browser.h"

#include <sys/vfs.h>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>

#include "support/translate.h"
#include "system/office_installation.h"

namespace qm {

namespace {

QString Extension(const QString& fileName) {
  // Example: "Report.Final.PDF" gives ".pdf", a name without a dot gives an empty string, and
  // ".bashrc" is all extension.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

bool OneOf(const QString& ext, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == QLatin1String(e); });
}

}  // namespace

OfficeModules OfficeModules::Installed() {
  OfficeModules m;
  m.writer = GetOfficeVersion(QStringLiteral("Word")) <= 5;
  m.calc = GetOfficeVersion(QStringLiteral("Excel")) <= 5;
  m.impress = GetOfficeVersion(QStringLiteral("PowerPoint")) <= 5;
  return m;
}

bool ListedInFileList(const QString& fileName, bool isFolder, const OfficeModules& office) {
  const QString ext = Extension(fileName);
  // A run's staging folder for outputs (".quillmark-" and six random characters) is
  // gone when the run ends; listing it meanwhile would only puzzle.
  static const QRegularExpression staging(QStringLiteral("^\\.quillmark-[A-Za-z0-9]{6}$"));
  if (isFolder && staging.match(fileName).hasMatch()) return false;
  // Folders whose name ends in ".zip" are hidden; every other folder is listed whatever its name.
  if (isFolder) return ext != QLatin1String(".zip");
  if (OneOf(ext, {".pdf", ".lnk", ".prn", ".ps", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".pcx",
                  ".png", ".gif"}))
    return true;
  // Office formats are listed only when the matching office module was found.
  if (office.writer &&
      OneOf(ext, {".doc", ".dot", ".rtf", ".docx", ".docm", ".dotx", ".dotm"}))
    return true;
  if (office.calc && OneOf(ext, {".xls", ".xlsx", ".xlsm", ".xlsb"})) return true;
  if (office.impress &&
      OneOf(ext, {".ppt", ".pps", ".pptx", ".pptm", ".ppsx", ".ppsm"}))
    return true;
  return false;
}

bool IsViewable(const QString& fileName) {
  return OneOf(Extension(fileName),
               {".pdf", ".rtf", ".tif", ".tiff", ".doc", ".docx", ".docm", ".dot", ".dotx",
                ".dotm", ".xls", ".xlsx", ".xlsm", ".xlsb", ".ppt", ".pptx", ".pptm", ".pps",
                ".ppsx", ".ppsm", ".bmp", ".jpeg", ".jpg"});
}

void UpdateSelectionOrder(QStringList& ordered, const QStringList& selected) {
  if (selected.isEmpty()) {
    ordered.clear();
    return;
  }
  // Example: ordered [a, b] and selected [c, b] drop a, then append c, giving [b, c]. Earlier
  // picks keep their place and new ones go last; counting down keeps the indices not yet visited
  // valid during removal.
  const QSet<QString> chosen(selected.begin(), selected.end());
  for (qsizetype i = ordered.size(); i-- > 0;)
    if (!chosen.contains(ordered[i])) ordered.removeAt(i);
  for (const QString& path : selected)
    if (!ordered.contains(path)) ordered << path;
}

bool IsNetworkFileSystemType(unsigned long type) {
  static constexpr std::array<unsigned long, 12> kNetwork = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x65735546,  // FUSE (SSHFS, gvfs, rclone...)
      0x5346414F,  // AFS
      0x01021997,  // 9P
      0x00C36400,  // Ceph
      0x564C,      // NCP
      0x73757245,  // Coda
      0x47504653,  // GPFS
      0x6B414653,  // kAFS
  };
  // Only the low 32 bits are compared, so a magic number sign-extended into a wider f_type still
  // matches the table.
  return std::find(kNetwork.begin(), kNetwork.end(), type & 0xFFFFFFFFul) != kNetwork.end();
}

bool IsNetworkFolder(const QString& folder) {
  struct statfs fs {};
  // A folder statfs cannot query is treated as local.
  if (statfs(QFile::encodeName(folder).constData(), &fs) != 0) return false;
  return IsNetworkFileSystemType(static_cast<unsigned long>(fs.f_type));
}

namespace {

// Folders and files without an extension keep the full look-up: folders have their
// own icons (home, desktop), and a file without an extension is typed by its content.
class QuickFileIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  // Icons are cached per lower-case suffix, so every ".pdf" shares the first icon looked up; an
  // empty key means a full look-up each time.
  QIcon icon(const QFileInfo& info) const override {
    const QString key = Key(info);
    if (key.isEmpty()) return QFileIconProvider::icon(info);
    // The hashes are filled from const methods, and the mutex serialises callers that run at the
    // same time.
    QMutexLocker lock(&mutex_);
    auto it = icons_.constFind(key);
    if (it == icons_.constEnd()) it = icons_.insert(key, QFileIconProvider::icon(info));
    return *it;
  }
  QString type(const QFileInfo& info) const override {
    const QString key = Key(info);
    if (key.isEmpty()) return QFileIconProvider::type(info);
    QMutexLocker lock(&mutex_);
    auto it = types_.constFind(key);
    if (it == types_.constEnd()) it = types_.insert(key, QFileIconProvider::type(info));
    return *it;
  }

 private:
  static QString Key(const QFileInfo& info) {
    // Symlinks and executables also get an empty key, and so a look-up of their own.
    if (!info.isFile() || info.isSymLink() || info.isExecutable()) return {};
    return info.suffix().toLower();
  }
  mutable QMutex mutex_;
  mutable QHash<QString, QIcon> icons_;
  mutable QHash<QString, QString> types_;
};

}  // namespace

void UseQuickFileIcons(QFileSystemModel* model) {
  auto* provider = new QuickFileIconProvider;
  model->setIconProvider(provider);
  // The model's own destructor has ended its look-ups by the time this is sent.
  QObject::connect(model, &QObject::destroyed, [provider] { delete provider; });
}

FileListFilter::FileListFilter(QFileSystemModel* source, OfficeModules office, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source), office_(office) {
  setSourceModel(source);
  // With dynamic filtering off, the filter is not re-run when source data changes; SetFolder
  // forces it through invalidateFilter.
  setDynamicSortFilter(false);
}

void FileListFilter::SetFolder(const QString& folder) {
  folder_ = folder;
  invalidateFilter();
}

QString FileListFilter::FilePath(const QModelIndex& proxyIndex) const {
  return source_->filePath(mapToSource(proxyIndex));
}

void FileListFilter::sort(int column, Qt::SortOrder order) {
  // Sorting is handed to the file-system model, and the proxy keeps the order it gets.
  source_->sort(column, order);
}

QVariant FileListFilter::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    switch (section) {
      case 0:
        return Translate("Main", "ColName", QStringLiteral("Name"));
      case 1:
        return Translate("Main", "ColSize", QStringLiteral("Größe"));
      case 2:
        return Translate("Main", "ColType", QStringLiteral("Typ"));
      case 3:
        return Translate("Main", "ColDate", QStringLiteral("Geändert am"));
      default:
        break;
    }
  }
  return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool FileListFilter::filterAcceptsRow(int row, const QModelIndex& sourceParent) const {
  // Only children of folder_ are filtered; every other row, such as the folders leading down to
  // it, passes, and with no folder set nothing is filtered.
  if (folder_.isEmpty() || source_->filePath(sourceParent) != folder_) return true;
  const QModelIndex item = source_->index(row, 0, sourceParent);
  return ListedInFileList(source_->fileName(item), source_->isDir(item), office_);
}

void ExplorerView::keyboardSearch(const QString& text) {
  if (text.isEmpty() || model() == nullptr) return;
  // Keys typed within the application's keyboard input interval extend the search text; a longer
  // pause starts over with just the new text.
  const bool continuing =
      sinceLastKey_.isValid() && sinceLastKey_.elapsed() <= QApplication::keyboardInputInterval();
  sinceLastKey_.start();
  typed_ = continuing ? typed_ + text : text;
  const QModelIndex current = currentIndex();
  const QModelIndex parent = current.isValid() ? current.parent() : rootIndex();
  const int rows = model()->rowCount(parent);
  if (rows == 0) return;
  // A new search starts below the current item, so the same letter steps through.
  const int start = current.isValid() ? current.row() + (continuing ? 0 : 1) : 0;
  for (int i = 0; i < rows; ++i) {
    // The modulo wraps past the last row back to the first.
    const QModelIndex candidate = model()->index((start + i) % rows, 0, parent);
    const QString name = candidate.data().toString();
    // Only the shorter length is compared, so typed "readme" still matches an item named "Read".
    const qsizetype n = std::min(name.size(), typed_.size());
    if (name.left(n).compare(typed_.left(n), Qt::CaseInsensitive) == 0) {
      selectionModel()->setCurrentIndex(
          candidate, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      scrollTo(candidate);
      return;
    }
  }
}

}  // namespace qm
