// The file list's quick icon and type look-up, kept once per extension, must give
// each entry what the full look-up gives it: one cached answer must not spill over
// to another extension, a folder, an extensionless file or a program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "gui/file_browser.h"

namespace {

void WriteFile(const QString& path, const QByteArray& content, bool executable = false) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(content);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

TEST(FileIcons, EachEntryGetsTheTypeOfItsOwnKind) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir d(dir.path());
  // Several files per extension, mixed case, so that the cache is hit and shared.
  WriteFile(d.filePath("a.pdf"), "%PDF-1.4\n");
  WriteFile(d.filePath("b.pdf"), "%PDF-1.4\n");
  WriteFile(d.filePath("C.PDF"), "%PDF-1.4\n");
  WriteFile(d.filePath("d.png"), "\x89PNG\r\n\x1a\n");
  WriteFile(d.filePath("e.ps"), "%!PS-Adobe-3.0\n");
  WriteFile(d.filePath("script-pdf"), "%PDF-1.4\n");      // typed by content
  WriteFile(d.filePath("plain"), "just text\n");          // typed by content
  WriteFile(d.filePath("run.pdf"), "#!/bin/sh\n", true);  // a program
  ASSERT_TRUE(d.mkdir("folder.pdf"));

  QFileSystemModel model;
  qm::UseQuickFileIcons(&model);
  QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
  const QModelIndex root = model.setRootPath(dir.path());
  ASSERT_TRUE(loaded.wait(10000));
  ASSERT_EQ(model.rowCount(root), 9);

  const QFileIconProvider full;
  QSet<QString> types;
  for (int row = 0; row < model.rowCount(root); ++row) {
    const QModelIndex index = model.index(row, 0, root);
    const QFileInfo info = model.fileInfo(index);
    EXPECT_EQ(model.type(index).toStdString(), full.type(info).toStdString())
        << info.fileName().toStdString();
    EXPECT_FALSE(model.fileIcon(index).isNull()) << info.fileName().toStdString();
    types << model.type(index);
  }
  // The folder, the PDFs, the picture and the PostScript file differ at least.
  EXPECT_GE(types.size(), 4);
}

}  // namespace
