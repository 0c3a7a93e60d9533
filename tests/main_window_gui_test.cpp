// The main window driven by its controls' names: the order of selection, the
// buttons' rules, the format, encryption, combine and output-folder commands with
// their indicators and pop-ups, placement, the language menu, the printer panel,
// the file commands and the run from the window.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <memory>

#include "gui/file_browser.h"
#include "gui/main_window.h"
#include "gui_test_util.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/printers.h"
#include "test_util.h"

// Readable values in failure reports.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

using namespace qm;
using qm::test::ReadAll;
using qm::test::ScopedEnv;
using qm::test::TempEnv;
using qm::test::WaitFor;
using qm::test::WithDialogs;
using qm::test::WriteFile;
using qm::test::WriteScript;

namespace {

// Looks up a child of `parent` by object name and type. A missing or renamed control ends the
// whole test run through qFatal with the name in the message, instead of handing back a null
// pointer that would crash later with no hint.
template <class T>
T* Find(QObject* parent, const QString& name) {
  T* w = parent->findChild<T*>(name);
  if (!w) qFatal("no control %s", qPrintable(name));
  return w;
}

// The text of the next message box, which is then closed with its escape button.
std::function<void(QWidget*)> ReadBox(QString& text) {
  // The handler captures `text` by reference, so the caller's QString must still exist when the
  // dialog turns up. If the widget is not a QMessageBox, the ASSERT_NE fails and returns from the
  // lambda early: `text` keeps its old value and the dialog is not closed here.
  return [&text](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr) << w->objectName().toStdString();
    text = box->text();
    qm::test::CloseDialog(w);
  };
}

// Strips every '&' so a menu caption can be compared with a tooltip. For example, "&Open" becomes
// "Open". A doubled "&&" loses both characters.
QString Plain(QString caption) {
  return caption.remove(QLatin1Char('&'));
}

// Each test gets its own TempEnv, which holds the settings file and a "docs" folder. The fixture
// owns the window, and `window_` is declared after `env_`, so the window is destroyed before the
// temporary environment goes away.
class Window : public ::testing::Test {
 protected:
  // Points the program folder at the build tree, where the language tests look for their .lng
  // files. The docs folder is created up front so tests can write into it before the window opens.
  void SetUp() override {
    SetProgramFolder(QStringLiteral(QM_TEST_BINARY_DIR "/src"));
    LoadLanguageFile(QString());  // the German defaults
    docs_ = env_.path("docs");
    QDir().mkpath(docs_);
  }
  // The window is destroyed here, while `env_` still exists, so anything it writes when destroyed
  // still goes into the test's temporary environment.
  void TearDown() override {
    window_.reset();
    SetProgramFolder(QString());
  }

  // Overwrites the settings file with raw ini text. Every test that uses it does so before Open,
  // because the window reads its settings when it is built.
  void Settings(const QByteArray& ini) { WriteFile(env_.settingsFile(), ini); }

  // Each call replaces the previous window. The new one is built first, and the old one is
  // destroyed when the pointer is reassigned. EXPECT rather than ASSERT is used because the
  // function returns a reference and must not return early.
  MainWindow& Open() {
    window_ = std::make_unique<MainWindow>(std::make_shared<GhostscriptInstallations>(),
                                           QStringLiteral("Tester"));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }

  // Shows the documents folder and waits until `files` (names in it) are listed.
  void ShowDocs(const QStringList& files) {
    // The list's rows may appear only after ShowFolder has returned, so the check is polled. It is
    // true only when every requested name is among the root rows; one missing name keeps the wait
    // going until WaitFor gives up.
    window_->ShowFolder(docs_);
    auto* list = Find<QTreeView>(window_.get(), "VirtualExplorerListview");
    ASSERT_TRUE(WaitFor([&] {
      for (const QString& f : files) {
        bool found = false;
        for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
          found |= list->model()->index(r, 0, list->rootIndex()).data().toString() == f;
        if (!found) return false;
      }
      return true;
    })) << "not listed";
  }
  // Docs keeps the order of `names`. That order matters, because SelectFiles records it as the
  // order of selection.
  QString Doc(const QString& name) const { return docs_ + "/" + name; }
  QStringList Docs(const QStringList& names) const {
    QStringList paths;
    for (const QString& n : names) paths << Doc(n);
    return paths;
  }
  // These three helpers look up controls on the current window by object name. Like Find, they
  // stop the run if the name is not there.
  QAction* Action(const char* name) { return Find<QAction>(window_.get(), name); }
  QWidget* Widget(const char* name) { return Find<QWidget>(window_.get(), name); }
  QAbstractButton* Button(const char* name) { return Find<QAbstractButton>(window_.get(), name); }

  // The settings file and the docs folder both live under this environment.
  TempEnv env_;
  QString docs_;
  std::unique_ptr<MainWindow> window_;
};

// ---------------------------------------------------------------- selection

TEST_F(Window, SelectionOrderSurvivesTheListsSortAndReselectionAppends) {
  // Three files of different types. The list's own sort order differs from the order in which they
  // are selected.
  for (const char* f : {"a.ps", "b.pdf", "c.png"}) WriteFile(Doc(f), "x");
  MainWindow& w = Open();
  ShowDocs({"a.ps", "b.pdf", "c.png"});
  auto* list = Find<QTreeView>(&w, "VirtualExplorerListview");
  list->sortByColumn(0, Qt::AscendingOrder);
  // Selected as a, c, b. OrderedFiles keeps that order, while SelectedPaths follows the rows as
  // displayed.
  ASSERT_TRUE(w.SelectFiles(Docs({"a.ps", "c.png", "b.pdf"})));
  EXPECT_EQ(w.OrderedFiles(), Docs({"a.ps", "c.png", "b.pdf"}));
  EXPECT_EQ(w.SelectedPaths(), Docs({"a.ps", "b.pdf", "c.png"}));  // display order

  // Reversing the sort changes the display order, but not the recorded order of selection.
  list->sortByColumn(0, Qt::DescendingOrder);
  ASSERT_TRUE(WaitFor([&] { return w.SelectedPaths() == Docs({"c.png", "b.pdf", "a.ps"}); }));
  EXPECT_EQ(w.OrderedFiles(), Docs({"a.ps", "c.png", "b.pdf"}));

  // Deselect c.png, then select it again: it goes to the end.
  auto* model = list->model();
  // Finds a row's index by its displayed name. An unknown name yields an invalid index.
  auto row = [&](const QString& name) {
    for (int r = 0; r < model->rowCount(list->rootIndex()); ++r)
      if (model->index(r, 0, list->rootIndex()).data().toString() == name)
        return model->index(r, 0, list->rootIndex());
    return QModelIndex();
  };
  // Deselecting through the selection model, rather than through the window, shows that the window
  // tracks the view's own selection changes: c.png drops out of the order.
  list->selectionModel()->select(row("c.png"),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_EQ(w.OrderedFiles(), Docs({"a.ps", "b.pdf"}));
  // SelectFiles adds to the current selection, so c.png returns at the end: a, b, c rather than a,
  // c, b.
  ASSERT_TRUE(w.SelectFiles({Doc("c.png")}));
  EXPECT_EQ(w.OrderedFiles(), Docs({"a.ps", "b.pdf", "c.png"}));

  // The combine indicator's hint lists them in that order.
  const QString hint = Widget("ImageConnect")->toolTip();
  // The hint must name the files in the order a, b, c, which matches the recorded order and not
  // the descending display.
  EXPECT_LT(hint.indexOf("a.ps"), hint.indexOf("b.pdf"));
  EXPECT_LT(hint.indexOf("b.pdf"), hint.indexOf("c.png"));

  // Clearing the view's selection must also empty the recorded order.
  list->clearSelection();
  EXPECT_TRUE(w.OrderedFiles().isEmpty());
}

// Each row gives a selection and the expected states. Delete and mail share the `del` column, and
// show is enabled only for a single PDF. Start stays enabled and Cancel disabled throughout, since
// no run is going on.
TEST_F(Window, ButtonsFollowTheSelection) {
  for (const char* f : {"one.pdf", "two.pdf", "doc.ps", "pic.png"}) WriteFile(Doc(f), "x");
  QDir().mkpath(Doc("folder.d"));
  MainWindow& w = Open();
  ShowDocs({"one.pdf", "two.pdf", "doc.ps", "pic.png", "folder.d"});
  struct Case {
    QStringList select;
    bool del, show;
  } cases[] = {
      {{}, false, false},
      {{"one.pdf"}, true, true},
      {{"doc.ps"}, true, false},
      {{"pic.png"}, true, false},
      {{"one.pdf", "two.pdf"}, true, false},
      {{"folder.d"}, true, false},
  };
  // The selection is cleared before each case, because SelectFiles adds to what is already
  // selected.
  auto* list = Find<QTreeView>(&w, "VirtualExplorerListview");
  for (const Case& c : cases) {
    list->clearSelection();
    ASSERT_TRUE(w.SelectFiles(Docs(c.select)));
    const QString what = c.select.join(",");
    EXPECT_EQ(Button("ButtonDelFile")->isEnabled(), c.del) << what.toStdString();
    EXPECT_EQ(Button("ButtonSendMail")->isEnabled(), c.del) << what.toStdString();
    EXPECT_EQ(Button("ButtonShowPDF")->isEnabled(), c.show) << what.toStdString();
    EXPECT_TRUE(Button("ButtonStart")->isEnabled());
    EXPECT_FALSE(Button("ButtonCancel")->isEnabled());
  }
}

// Each case is a name, whether it is a folder, and whether it is listed with no office modules,
// with the writer module only, and with all three. Document names are matched regardless of case
// (a.PS is listed). The .doc, .docx and .rtf names need the writer module, and the .xls, .xlsx and
// .pptx names appear only in the `all` column. A folder whose name ends in .zip is hidden, and of
// the two dotted folders sharing a prefix, only one is hidden.
TEST(FileList, ListsWhatTheRunTakesAndOfficeFilesOnlyWithTheirModule) {
  const OfficeModules none;
  OfficeModules all;
  all.writer = all.calc = all.impress = true;
  OfficeModules writerOnly;
  writerOnly.writer = true;
  struct Case {
    const char* name;
    bool folder;
    bool withNone, withWriter, withAll;
  } cases[] = {
      {"a.pdf", false, true, true, true},     {"a.PS", false, true, true, true},
      {"a.prn", false, true, true, true},     {"a.jpeg", false, true, true, true},
      {"a.png", false, true, true, true},     {"a.tiff", false, true, true, true},
      {"a.doc", false, false, true, true},    {"a.docx", false, false, true, true},
      {"a.rtf", false, false, true, true},    {"a.xls", false, false, false, true},
      {"a.xlsx", false, false, false, true},  {"a.pptx", false, false, false, true},
      {"a.txt", false, false, false, false},  {"noext", false, false, false, false},
      {"arch.zip", true, false, false, false}, {"my.folder", true, true, true, true},
      {"plain", true, true, true, true},
      {".quillmark-kA32qR", true, false, false, false},  // a run's staging folder
      {".quillmark-notes", true, true, true, true},
  };
  // Each name is checked against all three module sets. The name is streamed into any failure
  // report.
  for (const Case& c : cases) {
    EXPECT_EQ(ListedInFileList(c.name, c.folder, none), c.withNone) << c.name;
    EXPECT_EQ(ListedInFileList(c.name, c.folder, writerOnly), c.withWriter) << c.name;
    EXPECT_EQ(ListedInFileList(c.name, c.folder, all), c.withAll) << c.name;
  }
}

// notes.txt and the folder packed.zip must not be listed, while the hidden file .hidden.pdf must
// be.
TEST_F(Window, ListHidesWhatCannotBeConvertedAndTypingFindsByTheShorterLength) {
  for (const char* f : {"Report.pdf", "notes.txt", ".hidden.pdf"}) WriteFile(Doc(f), "x");
  QDir().mkpath(Doc("packed.zip"));
  QDir().mkpath(Doc("Rep"));
  MainWindow& w = Open();
  // .hidden.pdf is waited for, so a listing that drops hidden files would fail here.
  ShowDocs({"Report.pdf", "Rep", ".hidden.pdf"});
  auto* list = Find<QTreeView>(&w, "VirtualExplorerListview");
  QStringList shown;
  for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
    shown << list->model()->index(r, 0, list->rootIndex()).data().toString();
  EXPECT_FALSE(shown.contains("notes.txt"));
  EXPECT_FALSE(shown.contains("packed.zip"));

  // Ascending order puts the folder Rep before Report.pdf. Focus is needed for keyboard search to
  // act on the view.
  list->sortByColumn(0, Qt::AscendingOrder);
  list->setFocus();
  // "reports" and "Rep" agree over three letters: the search stops at the folder Rep.
  list->keyboardSearch("reports");
  EXPECT_EQ(list->currentIndex().data().toString(), "Rep");
  // The wait is longer than the keyboard input interval, so the next search starts afresh instead
  // of extending "reports".
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  // The capitalised search ending on Report.pdf shows the match ignores case.
  list->keyboardSearch("REPORT");
  EXPECT_EQ(list->currentIndex().data().toString(), "Report.pdf");
}

// ---------------------------------------------------------------- format, encryption, combine

TEST_F(Window, FormatCommandsMoveTheCheckAndTheStartCaptionAndThePopupFollows) {
  // The start caption shows the format in bold. PDF is the default, so the caption starts with
  // PDF.
  MainWindow& w = Open();
  auto* caption = Find<QLabel>(&w, "ButtonStartCaption");
  EXPECT_EQ(caption->text(), "<B>PDF</B> erzeugen");
  // One trigger updates both the caption and the stored format.
  Action("menuJPEG")->trigger();
  EXPECT_EQ(caption->text(), "<B>JPEG</B> erzeugen");
  EXPECT_EQ(w.settings().outputFormat, fmtJpeg);
  // The format items check one at a time: checking TIF clears JPEG.
  Action("menuTIF")->trigger();
  EXPECT_TRUE(Action("menuTIF")->isChecked());
  EXPECT_FALSE(Action("menuJPEG")->isChecked());
  EXPECT_EQ(w.settings().outputFormat, fmtTiff);

  // The start button's right-click menu is rebuilt at each opening.
  auto* popup = Find<QMenu>(&w, "PopupMenuAusgabeformat");
  // Emits the context-menu signal directly, rather than sending a real right-click, and then waits
  // for the popup to show. It checks the fixed list of five items and returns the names of the
  // checked ones, which should be exactly one.
  auto open = [&] {
    Q_EMIT Button("ButtonStart")->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    QStringList items, checked;
    for (QAction* a : popup->actions()) {
      items << a->objectName();
      if (a->isChecked()) checked << a->objectName();
    }
    EXPECT_EQ(items, QStringList({"menuPDF2", "menuBMP2", "menuJPEG2", "menuPCX2", "menuTIF2"}));
    return checked;
  };
  // The popup's check mirrors the main menu's TIF choice.
  EXPECT_EQ(open(), QStringList{"menuTIF2"});
  // Choosing from the popup changes the stored format, the main menu's check and the caption, just
  // as the main menu would.
  Find<QAction>(popup, "menuBMP2")->trigger();
  popup->hide();
  EXPECT_EQ(w.settings().outputFormat, fmtBmp);
  EXPECT_TRUE(Action("menuBMP")->isChecked());
  EXPECT_EQ(caption->text(), "<B>BMP</B> erzeugen");
  // The format is changed from the main menu while the popup is closed. Reopening the popup then
  // shows the new check, so the popup is refreshed on each opening.
  Action("menuPCX")->trigger();
  EXPECT_EQ(open(), QStringList{"menuPCX2"});
  popup->hide();
}

TEST_F(Window, EncryptionShowsTheKeyWithItsHintAndUnlocksProtection) {
  MainWindow& w = Open();
  // Two indicators take turns: only one of the key and the crossed-out key is visible at a time.
  auto* key = Widget("ImageSchluessel");
  auto* noKey = Widget("ImageSchluesselDis");
  auto* protection = Action("menuSchutzCap");
  EXPECT_FALSE(key->isVisible());
  EXPECT_TRUE(noKey->isVisible());
  EXPECT_FALSE(protection->isEnabled());

  // The 40-bit item stores encryption 1, swaps the indicators, puts that item's caption (without
  // '&') in the key's tooltip, and enables the protection menu.
  Action("menuEncryp40")->trigger();
  EXPECT_EQ(w.settings().encryption, 1);
  EXPECT_TRUE(key->isVisible());
  EXPECT_FALSE(noKey->isVisible());
  EXPECT_EQ(key->toolTip(), Plain(Action("menuEncryp40")->text()));
  EXPECT_TRUE(protection->isEnabled());
  // The full-protection item stores protection 1.
  Action("menuSchutzFull")->trigger();
  EXPECT_EQ(w.settings().protection, 1);

  // The key's pop-up mirrors the menu and acts on it.
  auto* popup = Find<QMenu>(&w, "ElPopupMenuEncrypt");
  // The popup's items carry a "p" prefix on the main menu's names. Their checks mirror the main
  // menu.
  Q_EMIT key->customContextMenuRequested(QPoint(2, 2));
  ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
  EXPECT_TRUE(Find<QAction>(popup, "pMenuEncryp40")->isChecked());
  EXPECT_TRUE(Find<QAction>(popup, "pMenuSchutzFull")->isChecked());
  // This popup item stores encryption 2 and checks menuEncryp128 in the main menu. The tooltip
  // follows the same way.
  Find<QAction>(popup, "pMenuEncrypNo128")->trigger();
  popup->hide();
  EXPECT_EQ(w.settings().encryption, 2);
  EXPECT_TRUE(Action("menuEncryp128")->isChecked());
  EXPECT_EQ(key->toolTip(), Plain(Action("menuEncryp128")->text()));

  // Switching encryption off swaps the indicators back and disables the protection menu, but the
  // stored protection value stays as it was.
  Action("menuEncrypNo")->trigger();
  EXPECT_EQ(w.settings().encryption, 0);
  EXPECT_FALSE(key->isVisible());
  EXPECT_TRUE(noKey->isVisible());
  EXPECT_EQ(noKey->toolTip(), Plain(Action("menuEncrypNo")->text()));
  EXPECT_FALSE(protection->isEnabled());
  EXPECT_EQ(w.settings().protection, 1);  // kept while encryption is off
}

// Combine can be toggled from the menu item and from both indicators. The indicators swap
// visibility with each change.
TEST_F(Window, CombineFromTheMenuAndFromTheIndicator) {
  MainWindow& w = Open();
  EXPECT_FALSE(w.settings().combine);
  EXPECT_TRUE(Widget("ImageConnectDis")->isVisible());
  Action("menuConnect")->trigger();
  EXPECT_TRUE(w.settings().combine);
  EXPECT_TRUE(Action("menuConnect")->isChecked());
  EXPECT_TRUE(Widget("ImageConnect")->isVisible());
  EXPECT_FALSE(Widget("ImageConnectDis")->isVisible());
  // Clicking the visible "on" indicator turns combine off and unchecks the menu item. Clicking the
  // "off" one turns it on again.
  QTest::mouseClick(Widget("ImageConnect"), Qt::LeftButton);
  EXPECT_FALSE(w.settings().combine);
  EXPECT_FALSE(Action("menuConnect")->isChecked());
  EXPECT_TRUE(Widget("ImageConnectDis")->isVisible());
  QTest::mouseClick(Widget("ImageConnectDis"), Qt::LeftButton);
  EXPECT_TRUE(w.settings().combine);
}

// ---------------------------------------------------------------- output folder

TEST_F(Window, OutputFolderHistoryKeepsTenDistinctMostRecentFirst) {
  // The label shows a placeholder while the output goes to the input folder.
  MainWindow& w = Open();
  auto* label = Find<QLabel>(&w, "LabelPathOutput");
  EXPECT_EQ(label->text(), "[ Eingabeverzeichnis ]");
  QStringList folders;
  // Eleven folders are made, one more than the history keeps.
  for (int i = 0; i < 11; ++i) {
    folders << env_.path(QString("out%1").arg(i));
    QDir().mkpath(folders.last());
  }
  // Through the folder dialog once, as a user would.
  WithDialogs({[&](QWidget* d) {
                auto* dialog = qobject_cast<QFileDialog*>(d);
                ASSERT_NE(dialog, nullptr);
                dialog->setDirectory(folders[0]);
                static_cast<QDialog*>(dialog)->accept();
              }},
              [&] {
                w.OutputDirSelectClick();
                return 0;
              });
  EXPECT_EQ(w.settings().outputFolder, folders[0]);
  // Taking the same folder a second time leaves a single entry, so duplicates are not stored
  // twice.
  ASSERT_TRUE(w.TakeOutputFolder(folders[0]));
  EXPECT_EQ(w.settings().outputHistory, QStringList{folders[0]});
  EXPECT_EQ(label->text(), folders[0]);
  // Each new folder goes to the front. After folders 1 to 10 the history holds eleven distinct
  // folders, so the oldest, folder 0, is dropped. That leaves 10, 9, …, 1.
  for (int i = 1; i < 11; ++i) ASSERT_TRUE(w.TakeOutputFolder(folders[i]));
  QStringList expected;
  for (int i = 10; i >= 1; --i) expected << folders[i];
  EXPECT_EQ(w.settings().outputHistory, expected);

  // A history item goes to the top and takes the check mark from the input folder.
  auto* popup = Find<QMenu>(&w, "PopupMenuOutputDirs");
  // The popup holds the ten history entries plus one more item.
  ASSERT_EQ(popup->actions().size(), 11);
  // History4 is the fifth entry, which is folder 6. Choosing it moves it to the top, so it becomes
  // History0 and carries the check.
  QAction* fifth = Find<QAction>(popup, "History4");
  const QString folder = fifth->data().toString();
  fifth->trigger();
  EXPECT_EQ(w.settings().outputHistory.first(), folder);
  EXPECT_EQ(w.settings().outputFolder, folder);
  EXPECT_TRUE(Find<QAction>(popup, "History0")->isChecked());
  EXPECT_FALSE(Action("menuEingabeverzeichnis")->isChecked());
  // Choosing the input folder empties the stored output folder, moves the check back to that item,
  // and restores the placeholder in the label.
  Action("menuEingabeverzeichnis")->trigger();
  EXPECT_TRUE(w.settings().outputFolder.isEmpty());
  EXPECT_TRUE(Action("menuEingabeverzeichnis")->isChecked());
  EXPECT_FALSE(Find<QAction>(popup, "History0")->isChecked());
  EXPECT_EQ(label->text(), "[ Eingabeverzeichnis ]");
}

// `isNetworkFolder` is a replaceable predicate. Here it marks only the "mnt" folder as a network
// folder.
TEST_F(Window, NetworkFolderIsRefused) {
  MainWindow& w = Open();
  const QString nfs = env_.path("mnt");
  QDir().mkpath(nfs);
  w.isNetworkFolder = [&nfs](const QString& f) { return f == nfs; };
  QString text;
  // A refused folder shows a message box, and taking the folder returns false. Neither the output
  // folder nor the history changes.
  const bool taken = WithDialogs({ReadBox(text)}, [&] { return w.TakeOutputFolder(nfs); });
  EXPECT_FALSE(taken);
  EXPECT_EQ(text, "Für die Konvertierung sind nur lokale Laufwerke zulässig.");
  EXPECT_TRUE(w.settings().outputFolder.isEmpty());
  EXPECT_TRUE(w.settings().outputHistory.isEmpty());
}

// The first five type numbers must count as network file systems and the last three must not. The
// value is streamed into any failure report.
TEST(NetworkFolder, ByFileSystemType) {
  struct Case {
    unsigned long type;
    bool network;
  } cases[] = {{0x6969, true},     {0xFF534D42, true}, {0xFE534D42, true}, {0x517B, true},
               {0x65735546, true}, {0xEF53, false},    {0x01021994, false}, {0x58465342, false}};
  for (const Case& c : cases) EXPECT_EQ(IsNetworkFileSystemType(c.type), c.network) << c.type;
  // The system temp folder is expected to be local on the machine running the tests.
  EXPECT_FALSE(IsNetworkFolder(QDir::tempPath()));
}

// ---------------------------------------------------------------- placement

TEST_F(Window, PlacementWiderThanTheScreenIsMovedBackWithItsWidth) {
  // The stored right edge lies 700 px past the screen's right edge, and the stored width is 500.
  // For example, with avail.right() at 1919, Right is 2620 and Left is 2120. The window must come
  // back with its right edge at 1919, its left edge at 1420, and its top still at 10.
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  const int right = avail.right() + 1 + 700;
  Settings(QStringLiteral("[FormMain]\r\nLeft=%1\r\nTop=10\r\nRight=%2\r\nBottom=460\r\n"
                          "Maximized=0\r\n")
               .arg(right - 500)
               .arg(right)
               .toUtf8());
  MainWindow& w = Open();
  EXPECT_EQ(w.geometry().right(), avail.right());
  EXPECT_EQ(w.geometry().width(), 500);
  EXPECT_EQ(w.geometry().top(), 10);
}

TEST_F(Window, MaximizedIsKeptAcrossACloseWithTheNormalPlacement) {
  // This stores a normal placement of 500 × 500 at (20, 30), together with the maximized flag.
  Settings("[FormMain]\r\nLeft=20\r\nTop=30\r\nRight=520\r\nBottom=530\r\nMaximized=1\r\n");
  MainWindow& w = Open();
  ASSERT_TRUE(WaitFor([&] { return w.isMaximized(); }));
  // After closing a maximized window, the ini must still hold the normal rectangle rather than the
  // maximized one, plus Maximized=1.
  w.close();
  const QString ini = QString::fromUtf8(ReadAll(env_.settingsFile()));
  EXPECT_TRUE(ini.contains("Maximized=1")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("Left=20")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("Right=520")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("Bottom=530")) << ini.toStdString();
}

TEST_F(Window, FolderTreeWidthStaysWithinItsBounds) {
  // A stored width of 30 is raised to 100. A width of 5000 is lowered to the background panel's
  // width minus 105. The window is destroyed after each pass so the next Open reads the newly
  // written settings.
  for (int stored : {30, 5000}) {
    Settings(QStringLiteral("[Allgemein]\r\nLeftWindow=%1\r\n").arg(stored).toUtf8());
    Open();
    QWidget* tree = Widget("PanelLeft");
    QWidget* background = Widget("PanelBackground");
    const int expected = stored == 30 ? 100 : background->width() - 105;
    EXPECT_TRUE(WaitFor([&] { return tree->width() == expected; }))
        << stored << ": " << tree->width() << " of " << background->width();
    window_.reset();
  }
}

TEST_F(Window, TheFolderShownAndTheTreeWidthComeBackAfterAClose) {
  WriteFile(Doc("a.pdf"), "x");
  {
    MainWindow& w = Open();
    ShowDocs({"a.pdf"});
    auto* splitter = Find<QSplitter>(&w, "Splitter1");
    splitter->setSizes({150, splitter->width() - 155});
    w.close();
    window_.reset();
  }
  // The reopened window shows the same folder and restores the stored width of 150 to the tree
  // panel.
  MainWindow& w = Open();
  EXPECT_EQ(Find<QLabel>(&w, "LabelPath")->text(), docs_);
  EXPECT_EQ(w.settings().folderPanelWidth, 150);
  EXPECT_TRUE(WaitFor([&] { return Widget("PanelLeft")->width() == 150; }));
}

// ---------------------------------------------------------------- language, printer

TEST_F(Window, WithoutLanguageFilesThereIsNoLanguageMenu) {
  // A program folder with no language files must leave the language menu hidden. TearDown clears
  // the folder again afterwards.
  SetProgramFolder(env_.path("empty"));
  QDir().mkpath(env_.path("empty"));
  Open();
  EXPECT_FALSE(Action("menuSprache")->isVisible());
}

TEST_F(Window, ChoosingALanguageTellsWhenItTakesEffectAndTheCheckedOneSaysNothing) {
  // German is stored as the language, so its item starts checked.
  Settings("[Allgemein]\r\nLgFile=deutsch.lng\r\n");
  MainWindow& w = Open();
  EXPECT_TRUE(Action("menuSprache")->isVisible());
  QAction* german = Action("menuLanguage_deutsch.lng");
  QAction* english = Action("menuLanguage_english.lng");
  EXPECT_TRUE(german->isChecked());
  // No dialog handler is given here, so choosing the already checked language must bring up no
  // box.
  WithDialogs({}, [&] {
    german->trigger();
    return 0;
  });
  QString text;
  // Choosing another language shows a box naming that language and the next start. The choice is
  // stored and checked at once.
  WithDialogs({ReadBox(text)}, [&] {
    english->trigger();
    return 0;
  });
  EXPECT_TRUE(text.contains("English")) << text.toStdString();
  EXPECT_TRUE(text.contains("nächsten Start")) << text.toStdString();
  EXPECT_EQ(w.settings().languageFile, "english.lng");
  EXPECT_TRUE(english->isChecked());
  // The running program keeps its texts.
  EXPECT_EQ(Find<QLabel>(&w, "LabelInputCap")->text(), "Eingabe:");
}

TEST_F(Window, BatchItemOpensTheCommandLinePageOfTheLanguageInUse) {
  // A fake xdg-open placed first on PATH writes its arguments, one per line, into `record`.
  const QString bin = env_.path("bin");
  const QString record = env_.path("args.txt");
  QDir().mkpath(bin);
  WriteScript(bin + "/xdg-open", "printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
  const ScopedEnv path("PATH", (bin + ":" + qgetenv("PATH")).toUtf8());
  const struct {
    const char* inUse;
    const char* chosenForNextStart;
    const char* page;
  } cases[] = {{"english.lng", "deutsch.lng", "BatchGB.htm"},
               {"deutsch.lng", "english.lng", "BatchD.htm"}};
  // Each case loads one language, stores it, and then picks the other language for the next start.
  // The batch page must follow the language actually in use: BatchGB.htm for english.lng and
  // BatchD.htm for deutsch.lng.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inUse);
    // The old record is removed so the wait below sees only this case's call.
    QFile::remove(record);
    LoadLanguageFile(ProgramFolder() + c.inUse);
    Settings("[Allgemein]\r\nLgFile=" + QByteArray(c.inUse) + "\r\n");
    Open();
    // The other language, chosen for the next start, does not change the page.
    QString note;
    WithDialogs({ReadBox(note)}, [&] {
      Action(qPrintable(QStringLiteral("menuLanguage_") + c.chosenForNextStart))->trigger();
      return 0;
    });
    Action("menuBatch")->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(record).size() > 0; }));
    EXPECT_EQ(QString::fromUtf8(ReadAll(record)), ProgramFolder() + c.page + "\n");
    // The page must also exist in the program folder, because that path is what is handed to
    // xdg-open.
    EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + c.page));  // copied beside the program
  }
}

TEST_F(Window, HelpMenuEndsWithTheAboutBoxShownModally) {
  MainWindow& w = Open();
  QStringList items;
  // Separators are recorded as "-", so the expected list pins both the order of the items and
  // where the separators sit.
  for (QAction* a : Find<QMenu>(&w, "menuHilfe")->actions())
    items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  EXPECT_EQ(items, QStringList({"menuAnleitung", "menuFAQ", "menuBatch", "-", "menuInternet", "-",
                                "menuInfo"}));
  QString shown;
  bool modal = false;
  // The dialog's name and modality are read before it is closed through its ButtonOK.
  WithDialogs({[&](QWidget* d) {
                shown = d->objectName();
                modal = d->isModal();
                Find<QPushButton>(d, "ButtonOK")->click();
              }},
              [&] {
                Action("menuInfo")->trigger();
                return 0;
              });
  EXPECT_EQ(shown, "FormInfo");
  EXPECT_TRUE(modal);
}

TEST_F(Window, PrinterPanelAsksForAPrinterInRedAndThePopupChoosesOne) {
  MainWindow& w = Open();
  auto* panel = Find<QLabel>(&w, "HTMLStatusBarPrinter");
  // With no printer chosen, the panel shows a red, bold hint.
  w.ChoosePrinter(QString());
  EXPECT_EQ(panel->text(),
            "<FONT color=\"#FF0000\"><B>Druckertreiber im Dialog Einstellungen wählen "
            "!</B></FONT>");
  // The steps below depend on REQUIRE_CUPS and on queues named QM-PS and QM-PCL being present.
  REQUIRE_CUPS();
  w.ChoosePrinter("QM-PS");
  EXPECT_EQ(panel->text(), "QM-PS");
  auto* popup = Find<QMenu>(&w, "PopupMenuPrinter");
  Q_EMIT panel->customContextMenuRequested(QPoint(2, 2));
  ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
  QStringList names, checked;
  for (QAction* a : popup->actions()) {
    names << a->text();
    if (a->isChecked()) checked << a->text();
  }
  EXPECT_TRUE(names.contains("QM-PCL"));
  EXPECT_EQ(checked, QStringList{"QM-PS"});
  // The index is set to 3 beforehand, so the test can show that choosing a printer by name resets
  // it to -1.
  w.settings().printerIndex = 3;
  for (QAction* a : popup->actions())
    if (a->text() == "QM-PCL") a->trigger();
  popup->hide();
  EXPECT_EQ(w.settings().printer, "QM-PCL");
  EXPECT_EQ(w.settings().printerIndex, -1);
  EXPECT_EQ(panel->text(), "QM-PCL");
}

TEST_F(Window, CaptionCarriesTheVersion) {
  MainWindow& w = Open();
  // The title must begin with the program's name and edition and contain a build note.
  EXPECT_TRUE(w.windowTitle().startsWith("Quillmark (Pro) - ")) << w.windowTitle().toStdString();
  EXPECT_TRUE(w.windowTitle().contains("(build ")) << w.windowTitle().toStdString();
}

// ---------------------------------------------------------------- delete, show, mail

TEST_F(Window, DeleteMovesFilesAndFoldersToTheTrashAfterYes) {
  // The desktop trash lives under $XDG_DATA_HOME/Trash. Pointing that into the temp environment
  // keeps deleted items inside it and lets the test find them there.
  const ScopedEnv data("XDG_DATA_HOME", env_.path("data").toUtf8());
  WriteFile(Doc("gone.pdf"), "x");
  WriteFile(Doc("kept.pdf"), "x");
  QDir().mkpath(Doc("old"));
  MainWindow& w = Open();
  ShowDocs({"gone.pdf", "kept.pdf", "old"});

  ASSERT_TRUE(w.SelectFiles(Docs({"kept.pdf"})));
  // Answering No keeps the file.
  WithDialogs({[](QWidget* d) { Find<QAbstractButton>(d, "ButtonNo")->click(); }}, [&] {
    Button("ButtonDelFile")->click();
    return 0;
  });
  EXPECT_TRUE(QFileInfo::exists(Doc("kept.pdf")));

  // The earlier selection is cleared first, because SelectFiles adds to what is already selected.
  Find<QTreeView>(&w, "VirtualExplorerListview")->clearSelection();
  ASSERT_TRUE(w.SelectFiles(Docs({"gone.pdf", "old"})));
  QString question;
  // After Yes, both the file and the folder go to the trash's files folder instead of being
  // removed outright.
  WithDialogs({[&](QWidget* d) {
                question = qobject_cast<QMessageBox*>(d)->text();
                Find<QAbstractButton>(d, "ButtonYes")->click();
              }},
              [&] {
                Button("ButtonDelFile")->click();
                return 0;
              });
  EXPECT_TRUE(question.contains("gelöscht")) << question.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Doc("gone.pdf")));
  EXPECT_FALSE(QFileInfo::exists(Doc("old")));
  EXPECT_TRUE(QFileInfo::exists(env_.path("data/Trash/files/gone.pdf")));
  EXPECT_TRUE(QFileInfo(env_.path("data/Trash/files/old")).isDir());
}

TEST_F(Window, ShowAndMailHandTheSelectionToTheDesktop) {
  const QString bin = env_.path("bin");
  const QString record = env_.path("args.txt");
  QDir().mkpath(bin);
  // The fake xdg-open and mailer-ok record their arguments, and mailer-fails exits with status 3.
  // All three are found first on PATH.
  WriteScript(bin + "/xdg-open", "printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
  WriteScript(bin + "/mailer-ok", "printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
  WriteScript(bin + "/mailer-fails", "exit 3\n");
  const ScopedEnv path("PATH", (bin + ":" + qgetenv("PATH")).toUtf8());
  WriteFile(Doc("a.pdf"), "x");
  WriteFile(Doc("b.ps"), "x");
  QDir().mkpath(Doc("sub"));
  MainWindow& w = Open();
  ShowDocs({"a.pdf", "b.ps", "sub"});

  ASSERT_TRUE(w.SelectFiles({Doc("a.pdf")}));
  // Show hands the single selected PDF to xdg-open as its only argument.
  Button("ButtonShowPDF")->click();
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(record).size() > 0; }));
  EXPECT_EQ(ReadAll(record), Doc("a.pdf").toUtf8() + "\n");
  QFile::remove(record);

  // Both files as attachments; the folder is reported, not dropped silently.
  w.mailCommand = bin + "/mailer-ok";
  // a.pdf is still selected from before, so the selection is a.pdf, b.ps and the folder sub. The
  // folder is named in a box and left out, and each file gets its own --attach argument.
  ASSERT_TRUE(w.SelectFiles(Docs({"b.ps", "sub"})));
  QString folderNote;
  WithDialogs({ReadBox(folderNote)}, [&] {
    Button("ButtonSendMail")->click();
    return 0;
  });
  EXPECT_TRUE(folderNote.contains(Doc("sub"))) << folderNote.toStdString();
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(record).size() > 0; }));
  // The record can become non-empty before the script has written every line, so the test waits a
  // little longer before reading it.
  QTest::qWait(100);
  const QStringList args = QString::fromUtf8(ReadAll(record)).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(args, QStringList({"--attach", Doc("a.pdf"), "--attach", Doc("b.ps")}));

  // A failing mail program is reported.
  Find<QTreeView>(&w, "VirtualExplorerListview")->clearSelection();
  ASSERT_TRUE(w.SelectFiles({Doc("a.pdf")}));
  // This time the mail program fails.
  w.mailCommand = bin + "/mailer-fails";
  QString error;
  WithDialogs({ReadBox(error)}, [&] {
    Button("ButtonSendMail")->click();
    // The wait stays inside WithDialogs so the error box, which comes after the process ends, is
    // answered there.
    QTest::qWait(3000);  // the report comes when the mail program has ended
    return 0;
  });
  EXPECT_TRUE(error.startsWith("Fehler beim Aufruf vom Mailprogramm")) << error.toStdString();
}

// ---------------------------------------------------------------- the run

class WindowRun : public Window {
 protected:
  // Runs that need Ghostscript are skipped when no default installation is found.
  void SetUp() override {
    Window::SetUp();
    if (GhostscriptInstallations().DefaultInstallation() == nullptr)
      GTEST_SKIP() << "Ghostscript is not installed";
  }
  // Starts the run and answers its closing message; returns that message and what the
  // buttons and the progress bar showed during the run.
  struct Seen {
    // The start flag begins true and is ANDed on every tick, while the others are ORed or take a
    // maximum. So one tick with Start enabled, or with Cancel ever enabled, is enough to show.
    QString closing;
    bool startDisabled = true, cancelEnabled = false, busyCursor = false;
    int progressMax = 0, progressPeak = 0;
    qint64 longestGapMs = 0;  // between two ticks of a 5 ms timer: how long the window froze
  };
  Seen Start(const std::function<void()>& duringRun = {}) {
    Seen seen;
    QTimer watch;
    watch.setInterval(5);
    bool acted = false;
    QElapsedTimer sinceTick;
    // The ticks record only while a run is in progress. When no run is active, the gap timer is
    // reset, so idle time before or after a run is not counted as a freeze.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!window_->running()) {
        sinceTick.invalidate();
        return;
      }
      if (sinceTick.isValid()) seen.longestGapMs = std::max(seen.longestGapMs, sinceTick.elapsed());
      sinceTick.start();
      seen.startDisabled &= !Button("ButtonStart")->isEnabled();
      seen.cancelEnabled |= Button("ButtonCancel")->isEnabled();
      seen.busyCursor |= QApplication::overrideCursor() != nullptr;
      auto* bar = Find<QProgressBar>(window_.get(), "ProgressBarStatus");
      seen.progressMax = std::max(seen.progressMax, bar->maximum());
      seen.progressPeak = std::max(seen.progressPeak, bar->value());
      // `duringRun` is called once, on the first tick that sees the run in progress.
      if (duringRun && !acted) {
        acted = true;
        duringRun();
      }
    });
    watch.start();
    // The start button is clicked under WithDialogs, and the run's closing box is read into
    // `seen.closing`.
    WithDialogs({ReadBox(seen.closing)}, [&] {
      Button("ButtonStart")->click();
      return 0;
    });
    // The longest gap goes into the test report as a property.
    RecordProperty("longest_gap_ms", static_cast<int>(seen.longestGapMs));
    return seen;
  }
};

TEST_F(WindowRun, CombinedRunJoinsTheDocumentsInTheOrderOfSelection) {
  // Each file holds one page with a distinct word, so the order of the joined text can be checked.
  for (const char* f : {"a", "b", "c"})
    WriteFile(Doc(QString(f) + ".ps"), qm::test::SamplePostScript(f, 1, QString("Word%1").arg(f)));
  MainWindow& w = Open();
  ShowDocs({"a.ps", "b.ps", "c.ps"});
  Action("menuConnect")->trigger();
  // The files are selected as c, a, b. The combined output takes the first file's name, c.pdf, and
  // no a.pdf is written.
  ASSERT_TRUE(w.SelectFiles(Docs({"c.ps", "a.ps", "b.ps"})));
  const Seen seen = Start();
  // The closing message must mention the three documents.
  EXPECT_TRUE(seen.closing.contains("3")) << seen.closing.toStdString();
  EXPECT_TRUE(seen.startDisabled);
  EXPECT_TRUE(seen.cancelEnabled);
  EXPECT_TRUE(seen.busyCursor);
  ASSERT_TRUE(QFileInfo::exists(Doc("c.pdf")));
  EXPECT_FALSE(QFileInfo::exists(Doc("a.pdf")));
  const QString text = qm::test::PdfText(Doc("c.pdf"));
  // In the joined text the words must follow the order of selection: Wordc, then Worda, then
  // Wordb.
  EXPECT_LT(text.indexOf("Wordc"), text.indexOf("Worda")) << text.toStdString();
  EXPECT_LT(text.indexOf("Worda"), text.indexOf("Wordb")) << text.toStdString();

  // Afterwards: buttons back, cursor back, bar at rest, and the output listed.
  EXPECT_TRUE(Button("ButtonStart")->isEnabled());
  EXPECT_FALSE(Button("ButtonCancel")->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Find<QProgressBar>(&w, "ProgressBarStatus")->value(), 0);
  auto* list = Find<QTreeView>(&w, "VirtualExplorerListview");
  EXPECT_TRUE(WaitFor([&] {
    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
      if (list->model()->index(r, 0, list->rootIndex()).data().toString() == "c.pdf") return true;
    return false;
  }));
}

TEST_F(WindowRun, SeparateRunConvertsInSelectionOrderAndCancelStopsAfterTheCurrentOne) {
  // Each file has 40 pages, so a conversion lasts long enough to be cancelled while it is going
  // on.
  for (const char* f : {"a", "b", "c"})
    WriteFile(Doc(QString(f) + ".ps"), qm::test::SamplePostScript(f, 40));
  MainWindow& w = Open();
  ShowDocs({"a.ps", "b.ps", "c.ps"});
  ASSERT_TRUE(w.SelectFiles(Docs({"b.ps", "c.ps", "a.ps"})));
  Start();
  for (const char* f : {"a.pdf", "b.pdf", "c.pdf"}) EXPECT_TRUE(QFileInfo::exists(Doc(f))) << f;
  const QString log = env_.log();
  // The log must name the conversions in the order of selection: b, then c, then a.
  const qsizetype b = log.indexOf("PS Dokumente " + Doc("b"));
  const qsizetype c = log.indexOf("PS Dokumente " + Doc("c"));
  const qsizetype a = log.indexOf("PS Dokumente " + Doc("a"));
  EXPECT_TRUE(b >= 0 && b < c && c < a) << log.toStdString();

  // The outputs are removed so the cancelled run starts from a clean folder.
  for (const char* f : {"a.pdf", "b.pdf", "c.pdf"}) QFile::remove(Doc(f));
  w.settings().jobs = 1;  // one conversion at a time: which ones ran does not hang on timing
  // Cancelled during the first conversion: what has started finishes, the last in the
  // order of selection never starts.
  const Seen seen = Start([&] { Button("ButtonCancel")->click(); });
  EXPECT_TRUE(QFileInfo::exists(Doc("b.pdf")));
  EXPECT_FALSE(QFileInfo::exists(Doc("a.pdf")));
  // c.pdf may or may not have been written, and the closing message must name whichever count, 1
  // or 2, is true.
  const int written = QFileInfo::exists(Doc("c.pdf")) ? 2 : 1;
  EXPECT_TRUE(seen.closing.contains(QString::number(written))) << seen.closing.toStdString();
  // Hidden entries are listed too, so a leftover partial file or working folder would make the
  // list differ. c.pdf sorts into position 3, between b.ps and c.ps.
  QStringList left = QDir(docs_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  left.sort();
  QStringList expected = {"a.ps", "b.pdf", "b.ps", "c.ps"};
  if (written == 2) expected.insert(3, "c.pdf");
  EXPECT_EQ(left, expected);  // nothing partial left behind
  EXPECT_TRUE(Button("ButtonStart")->isEnabled());
  EXPECT_FALSE(Button("ButtonCancel")->isEnabled());
}

TEST_F(WindowRun, StartWithoutSelectionOnlySaysSo) {
  MainWindow& w = Open();
  QString text;
  // With nothing selected, Start only shows this message: no run starts, and Start stays enabled.
  WithDialogs({ReadBox(text)}, [&] {
    Button("ButtonStart")->click();
    return 0;
  });
  EXPECT_EQ(text, "Es waren keine Dokumente für die Konvertierung ausgewählt.");
  EXPECT_FALSE(w.running());
  EXPECT_TRUE(Button("ButtonStart")->isEnabled());
  // The log must not contain a row of 46 '#' characters.
  EXPECT_FALSE(env_.log().contains(QString(46, QLatin1Char('#'))));
}

// ---------------------------------------------------------------- the program

TEST(Program, WithoutADisplayItSaysSoPrintsTheUsageAndExitsWith2) {
  // A local TempEnv keeps this run's files apart from other tests. All three display variables are
  // emptied, so the program finds no display to use.
  TempEnv env;
  const ScopedEnv display("DISPLAY", QByteArray());
  const ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray());
  const ScopedEnv platform("QT_QPA_PLATFORM", QByteArray());
  // The program is run with no arguments. It must exit with 2, print more than three lines on
  // standard error with the first naming DISPLAY, and print nothing on standard output.
  const qm::test::ProcResult r = qm::test::RunQuillmark({});
  EXPECT_EQ(r.exitCode, 2);
  const QStringList lines = r.err.split('\n');
  ASSERT_GT(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains("DISPLAY")) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
}

}  // namespace
