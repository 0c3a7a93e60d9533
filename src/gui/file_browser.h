#pragma once
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QTreeView>

class QFileSystemModel;

namespace qm {

// Gives the model icons and type names looked up once per file name extension. The
// model asks for both on the window's thread for every file it adds; the full look-up
// (MIME database, icon theme) per file stalls the window for seconds in a folder of
// 20,000 files.
void UseQuickFileIcons(QFileSystemModel* model);

// Which office modules can open documents: their files are listed only then.
struct OfficeModules {
  bool writer = false, calc = false, impress = false;
  static OfficeModules Installed();
};

// Whether the file list shows an item of this name: PDFs, PostScript and the pictures
// the run reads always, office documents when their module is installed, folders
// unless they are compressed (.zip).
bool ListedInFileList(const QString& fileName, bool isFolder, const OfficeModules& office);

// The viewable extensions: one selected file of these kinds can be shown.
bool IsViewable(const QString& fileName);

// Keeps `ordered` as the order of selection: entries no longer selected go, newly
// selected paths are appended in the order of `selected`.
void UpdateSelectionOrder(QStringList& ordered, const QStringList& selected);

// True when the folder lies on a network or user-space file system (NFS, SMB/CIFS,
// SSHFS and other FUSE mounts, gvfs, AFS, 9P, Ceph...), which the run must not write to.
bool IsNetworkFolder(const QString& folder);
// The same test by the file system's magic number (statfs f_type).
bool IsNetworkFileSystemType(unsigned long type);

// The file list's filter over a QFileSystemModel: the children of the shown folder
// follow ListedInFileList, everything above them stays (so the view keeps its root).
// Sorting is the source model's own, so sizes and dates sort as numbers.
class FileListFilter : public QSortFilterProxyModel {
 public:
  FileListFilter(QFileSystemModel* source, OfficeModules office, QObject* parent);
  void SetFolder(const QString& folder);
  QString FilePath(const QModelIndex& proxyIndex) const;
  void sort(int column, Qt::SortOrder order) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& sourceParent) const override;

 private:
  QFileSystemModel* source_;
  OfficeModules office_;
  QString folder_;
};

// The tree and the list: typed text finds the next sibling whose name and the text
// agree over the shorter of the two lengths, without regard to case.
class ExplorerView : public QTreeView {
 public:
  using QTreeView::QTreeView;
  void keyboardSearch(const QString& text) override;

 private:
  QString typed_;
  QElapsedTimer sinceLastKey_;
};

}  // namespace qm
