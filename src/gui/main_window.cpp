/*
 * Builds the main window: a menu bar, a folder tree beside a filtered file list, five action
 * buttons, and a status bar with progress, encryption, combine and printer indicators. The
 * constructor has a fixed order. It creates the converter (whose settings() every handler reads
 * and writes), builds the widgets, sets their captions, loads the stored settings and shows them,
 * adds access keys, and then restores placement and the folder tree. A click on start hands the
 * selected files to converter_ through relay_ and passes the order in which they were selected.
 * While that runs, WindowHost gives the run the progress bar and the running_ flag, and running_
 * disables everything that would change the settings. closeEvent writes the placement, the panel
 * width and the tree state back into the settings and saves them, or defers the close while a run
 * is active.
 */
#include "gui/main_window.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "gui/about_dialog.h"
#include "gui/desktop.h"
#include "gui/message_box.h"
#include "gui/options_dialog.h"
#include "gui/pictures.h"
#include "job/run_request.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "support/error.h"
#include "support/files.h"
#include "support/format.h"
#include "support/help_pages.h"
#include "support/helpers.h"
#include "support/html.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/printers.h"

namespace qm {

namespace {

// AddToHistory keeps outputSettings' history at this many folders, newest first, after removing
// duplicates.
constexpr int kMaxHistory = 10;
constexpr int kMinPanel = 100;     // the splitter keeps this much on each side
// ApplyFolderPanelWidth subtracts this width as well as the tree's share when it sizes the list
// pane.
constexpr int kSplitterHandle = 5;

// The output formats in menu order: item name, caption, stored code.
struct FormatItem {
  // The action's objectName. findChild looks items up by it, and OutputFormatClick receives it,
  // sometimes with a "2" suffix from the pop-up copy.
  const char* name;
  const char* caption;
  // Stored into settings().outputFormat by OutputFormatClick. ApplySettings reads the stored value
  // back as a position in kFormats, capped at 4.
  int code;
};
// Menu order is this array's order, and the pop-up copies menuFormat_'s actions in the same order.
constexpr std::array<FormatItem, 5> kFormats = {{{"menuPDF", "PDF", fmtPdf},
                                                 {"menuBMP", "BMP", fmtBmp},
                                                 {"menuJPEG", "JPEG", fmtJpeg},
                                                 {"menuPCX", "PCX", fmtPcx},
                                                 {"menuTIF", "TIFF", fmtTiff}}};

// Encryption items (Bit 0..2) and protection items (Type 0..4), main menu and pop-up.
constexpr std::array<const char*, 3> kEncryptItems = {"menuEncrypNo", "menuEncryp40",
                                                      "menuEncryp128"};
// Parallel to kEncryptItems by position. SyncEncryptionPopup copies entry i of the main menu onto
// entry i here.
constexpr std::array<const char*, 3> kEncryptPopupItems = {"pMenuEncrypNo", "pMenuEncryp40",
                                                           "pMenuEncrypNo128"};
// The position of a name is the value stored in settings().protection, so ApplySettings and
// ProtectionClick index this array directly.
constexpr std::array<const char*, 5> kProtectionItems = {
    "menuSchutzNo", "menuSchutzFull", "menuSchutzUser1", "menuSchutzUser2", "menuSchutzUser3"};
constexpr std::array<const char*, 5> kProtectionPopupItems = {
    "pMenuSchutzNo", "pMenuSchutzFull", "pMenuSchutzUser1", "pMenuSchutzUser2",
    "pMenuSchutzUser3"};

// Looks up a caption under the "Main" section of the language strings by key, passing the German
// text alongside it.
QString Main(const char* key, const QString& german) {
  return Translate(QStringLiteral("Main"), QLatin1String(key), german);
}

// A caption with its access key: "&" before the first letter no sibling uses yet.
QString WithAccessKey(QString text, QString& used) {
  // Literal ampersands are doubled first so they show as text. Only the single '&' inserted below
  // marks the key.
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Letters are compared in lower case, so "M" and "m" count as the same key.
    const QChar c = text[i].toLower();
    if (c.isLetterOrNumber() && !used.contains(c)) {
      used += c;
      return text.left(i) + QLatin1Char('&') + text.mid(i);
    }
  }
  return text;
}

// Gives every item of a menu (and of its submenus) an access key.
void AddAccessKeys(const QList<QAction*>& actions) {
  QString used;
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    QString plain = a->text();
    plain.remove(QLatin1Char('&'));
    a->setText(WithAccessKey(plain, used));
    // A submenu gets a fresh set through the recursive call, because access keys only have to
    // differ among the items shown together.
    if (a->menu()) AddAccessKeys(a->menu()->actions());
  }
}

// Turns a menu caption into display text. "&&" is parked as a control character while single
// ampersands are removed, then restored as one '&'. Example: "Mail && &Post" gives "Mail & Post".
QString WithoutAccessKey(QString caption) {
  caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  caption.remove(QLatin1Char('&'));
  return caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Creates an item with an empty caption, which SetTexts or the caller fills in. With a group the
// item is checkable and takes part in that group's single choice.
QAction* NamedAction(QMenu* menu, const char* name, QActionGroup* group = nullptr) {
  auto* a = menu->addAction(QString());
  a->setObjectName(QLatin1String(name));
  if (group) {
    a->setCheckable(true);
    group->addAction(a);
  }
  return a;
}

// The menu and its menuAction share the name. findChild<QMenu*> (RefreshEncryptionIndicator) and
// findChild<QAction*> (SyncEncryptionPopup, SetTexts) both find it.
QMenu* NamedMenu(QMenu* parent, const char* name) {
  auto* m = parent->addMenu(QString());
  m->setObjectName(QLatin1String(name));
  m->menuAction()->setObjectName(QLatin1String(name));
  return m;
}

// A small flat status-bar button. TabFocus lets the keyboard reach it without a mouse click taking
// focus.
QToolButton* Indicator(const char* name, const QIcon& icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setIcon(icon);
  b->setAutoRaise(true);
  b->setIconSize(QSize(16, 16));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// The tooltip keeps the HTML. Screen readers get the same text through PlainText, without the
// tags.
void SetHint(QWidget* w, const QString& html) {
  w->setToolTip(html);
  w->setAccessibleDescription(PlainText(html));
}

}  // namespace

// ---------------------------------------------------------------- the run's host

WindowHost::WindowHost(MainWindow& window) : DialogHost(&window), window_(window) {}

// A maximum of at least 1 keeps a run with zero steps from giving a 0..0 range, which QProgressBar
// draws as a busy indicator instead of a bar.
void WindowHost::SetProgressMax(int max) {
  window_.progress_->setMaximum(std::max(max, 1));
}

void WindowHost::SetProgressPos(int pos) {
  // Positions outside 0..maximum are pinned to the nearest end rather than rejected.
  window_.progress_->setValue(std::clamp(pos, 0, window_.progress_->maximum()));
}

// Advances by one but never past the maximum. The status bar is repainted at once rather than
// waiting for a queued update.
void WindowHost::ProgressStep() {
  QProgressBar* bar = window_.progress_;
  bar->setValue(std::min(bar->value() + 1, bar->maximum()));
  window_.statusBar()->repaint();
}

void WindowHost::SetRunning(bool running) {
  // The early return keeps each setOverrideCursor matched by exactly one restoreOverrideCursor.
  // The destructor relies on running_ to undo a cursor still set.
  if (running == window_.running_) return;
  window_.running_ = running;
  if (running)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
  // Running or not decides which buttons and menus are enabled, so the state change is shown right
  // away.
  window_.UpdateButtons();
}

// The file list follows the file system by itself (QFileSystemModel watches the
// shown folder), so new outputs appear without a reload that would lose the view.
void WindowHost::RefreshFileList() {
  // Only repaints. Listing new files is left to the model watching the folder.
  window_.background_->repaint();
}

QStringList WindowHost::SelectedFiles() const {
  return window_.SelectedPaths();
}

// ---------------------------------------------------------------- creation

MainWindow::MainWindow(std::shared_ptr<GhostscriptInstallations> installations,
                       const QString& ownerName, QWidget* parent)
    : QMainWindow(parent), host_(*this), installations_(std::move(installations)) {
  // The order below matters. SetTexts finds items by the names the Build functions give them, and
  // ApplySettings needs both the widgets and the loaded settings.
  WriteLog(QStringLiteral("Start Main.OnCreate"));
  setObjectName(QStringLiteral("FormMainPDF"));
  setWindowIcon(ProgramIcon());
  setMinimumSize(350, 400);
  resize(560, 480);
  setAcceptDrops(true);
  // Made first because settings() returns converter_->settings, which every later step reads.
  converter_ = std::make_unique<Converter>(relay_, installations_);
  // Seen by the run on its own thread, where it looks for a cancel.
  relay_.SetCancelAction([this] { converter_->Cancel(); });
  converter_->ownerName = ownerName;

  // Widgets come first because SetTexts and ApplySettings dereference findChild results without
  // checking them for null.
  BuildMenus();
  BuildCentre();
  BuildStatusBar();
  SetTexts();
  WriteLog(QStringLiteral("Captions gesetzt"));

  WriteLog(QStringLiteral("Start Drucker"));
  // The stored settings go into converter_->settings. The two flags set right after override
  // whatever the file held for them.
  LoadConversionSettings(settings(), *installations_, SettingsFile());
  WriteLog(QStringLiteral("Drucker gesetzt"));
  settings().interactive = true;
  settings().saveSettings = true;
  ApplySettings();
  // Must follow the load, because the check mark compares each file with settings().languageFile.
  BuildLanguageMenu();
  // Runs after SetTexts and BuildLanguageMenu so the final captions, including the language names,
  // get their keys.
  AddAccessKeys(menuBar()->actions());
  // RestoreFolderTree comes last: it calls ShowFolder, which needs the tree, the list filter and
  // the path label.
  RestorePlacement();
  WriteLog(QStringLiteral("Ende LoadFormSettings"));
  RestoreFolderTree();
}

MainWindow::~MainWindow() {
  // Undoes the wait cursor if the window goes away while a run is marked active.
  if (running_) QApplication::restoreOverrideCursor();
}

// The window has no settings object of its own. It only exists once converter_ has been created.
ConversionSettings& MainWindow::settings() {
  return converter_->settings;
}

// Creates every menu item with an empty caption and a fixed objectName. SetTexts and ApplySettings
// later find the items by those names.
void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("ElMenuBarMain"));

  menuFile_ = bar->addMenu(QString());
  menuFile_->setObjectName(QStringLiteral("menuDatei"));
  menuFile_->menuAction()->setObjectName(QStringLiteral("menuDatei"));
  menuSettings_ = NamedAction(menuFile_, "menuEinstellungen");
  // NoRole stops Qt on macOS from moving this item into the application menu because of its
  // caption.
  menuSettings_->setMenuRole(QAction::NoRole);
  connect(menuSettings_, &QAction::triggered, this, [this] { SettingsClick(); });
  menuFile_->addSeparator();
  menuExit_ = NamedAction(menuFile_, "menuBeenden");
  menuExit_->setMenuRole(QAction::NoRole);
  // Exit goes through close(), so closeEvent's save, and its deferral during a run, apply to it
  // too.
  connect(menuExit_, &QAction::triggered, this, &QWidget::close);

  menuLanguage_ = bar->addMenu(QString());
  menuLanguage_->setObjectName(QStringLiteral("menuSprache"));
  menuLanguage_->menuAction()->setObjectName(QStringLiteral("menuSprache"));
  languageGroup_ = new QActionGroup(this);

  menuExtras_ = bar->addMenu(QString());
  menuExtras_->setObjectName(QStringLiteral("menuExtras"));
  menuExtras_->menuAction()->setObjectName(QStringLiteral("menuExtras"));
  menuFormat_ = NamedMenu(menuExtras_, "menuAusgabeformat");
  formatGroup_ = new QActionGroup(this);
  // Each format item passes its own name to OutputFormatClick, which finds the matching kFormats
  // entry again.
  for (const FormatItem& f : kFormats) {
    QAction* a = NamedAction(menuFormat_, f.name, formatGroup_);
    a->setText(QLatin1String(f.caption));
    const QString name = QLatin1String(f.name);
    connect(a, &QAction::triggered, this, [this, name] { OutputFormatClick(name); });
  }
  menuEncrypt_ = NamedMenu(menuExtras_, "menuEncrypt");
  encryptGroup_ = new QActionGroup(this);
  // bit is both the position in kEncryptItems and the value EncryptionClick stores in
  // settings().encryption.
  for (int bit = 0; bit < 3; ++bit) {
    QAction* a = NamedAction(menuEncrypt_, kEncryptItems[bit], encryptGroup_);
    connect(a, &QAction::triggered, this, [this, bit] { EncryptionClick(bit); });
  }
  menuEncrypt_->addSeparator();
  // The protection submenu sits inside the encryption menu. RefreshEncryptionIndicator disables it
  // while encryption is 0.
  menuProtection_ = NamedMenu(menuEncrypt_, "menuSchutzCap");
  protectionGroup_ = new QActionGroup(this);
  for (int type = 0; type < 5; ++type) {
    QAction* a = NamedAction(menuProtection_, kProtectionItems[type], protectionGroup_);
    connect(a, &QAction::triggered, this, [this, type] { ProtectionClick(type); });
  }
  // Checkable but in no group. ShowCombineIndicator sets its check from settings().combine after
  // each toggle.
  menuConnect_ = NamedAction(menuExtras_, "menuConnect");
  menuConnect_->setCheckable(true);
  connect(menuConnect_, &QAction::triggered, this, [this] { CombineClick(); });

  // Help: the pages written from the language file, the command line, the web, the about box.
  menuHelp_ = bar->addMenu(QString());
  menuHelp_->setObjectName(QStringLiteral("menuHilfe"));
  menuHelp_->menuAction()->setObjectName(QStringLiteral("menuHilfe"));
  connect(NamedAction(menuHelp_, "menuAnleitung"), &QAction::triggered, this,
          [this] { ManualClick(); });
  connect(NamedAction(menuHelp_, "menuFAQ"), &QAction::triggered, this, [this] { FAQClick(); });
  connect(NamedAction(menuHelp_, "menuBatch"), &QAction::triggered, this,
          [this] { BatchClick(); });
  menuHelp_->addSeparator();
  menuInternet_ = NamedMenu(menuHelp_, "menuInternet");
  // The second part of each pair is appended to ProductWebPage. The homepage item passes an empty
  // path.
  const std::array<std::pair<const char*, const char*>, 4> pages = {{
      {"menuHomepage", ""},
      {"menuInetFAQ", "/faqD.htm"},
      {"menuDownloadGs", "/redir/gs"},
      {"menuDownloadAcrobatReader", "/redir/reader"},
  }};
  for (const auto& [name, page] : pages) {
    QAction* a = NamedAction(menuInternet_, name);
    const QString path = QLatin1String(page);
    // Captures only path, so the handler does not depend on the window.
    connect(a, &QAction::triggered, this, [path] { OpenWithDesktop(ProductWebPage(path)); });
  }
  menuHelp_->addSeparator();
  connect(NamedAction(menuHelp_, "menuInfo"), &QAction::triggered, this,
          [this] { ButtonInfoClick(); });

  // The start button's format menu and the status bar's pop-ups.
  formatPopup_ = new QMenu(this);
  formatPopup_->setObjectName(QStringLiteral("PopupMenuAusgabeformat"));
  // Rebuilt each time it opens, so its captions and check marks copy menuFormat_ as it is at that
  // moment.
  connect(formatPopup_, &QMenu::aboutToShow, this, [this] { RebuildFormatPopup(); });
  printerPopup_ = new QMenu(this);
  printerPopup_->setObjectName(QStringLiteral("PopupMenuPrinter"));
  connect(printerPopup_, &QMenu::aboutToShow, this, [this] { RebuildPrinterPopup(); });
  encryptPopup_ = new QMenu(this);
  encryptPopup_->setObjectName(QStringLiteral("ElPopupMenuEncrypt"));
  // The pop-up groups are not stored. Before each showing, SyncEncryptionPopup copies the main
  // menu's state onto the items by name.
  auto* popupEncryptGroup = new QActionGroup(this);
  for (int bit = 0; bit < 3; ++bit) {
    QAction* a = NamedAction(encryptPopup_, kEncryptPopupItems[bit], popupEncryptGroup);
    connect(a, &QAction::triggered, this, [this, bit] { EncryptionClick(bit); });
  }
  encryptPopup_->addSeparator();
  QMenu* popupProtection = NamedMenu(encryptPopup_, "pMenuSchutzCap");
  auto* popupProtectionGroup = new QActionGroup(this);
  for (int type = 0; type < 5; ++type) {
    QAction* a = NamedAction(popupProtection, kProtectionPopupItems[type], popupProtectionGroup);
    connect(a, &QAction::triggered, this, [this, type] { ProtectionClick(type); });
  }
  // Syncing on aboutToShow keeps the pop-up equal to the main menu without updating both on every
  // change.
  connect(encryptPopup_, &QMenu::aboutToShow, this, [this] { SyncEncryptionPopup(); });
}

// Lays out the path labels, the tree/list splitter and the button column. The tree's current
// folder drives what the list shows.
void MainWindow::BuildCentre() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("ClientArea"));
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(6, 6, 6, 4);

  auto* labels = new QGridLayout;
  inputCap_ = new QLabel(central);
  inputCap_->setObjectName(QStringLiteral("LabelInputCap"));
  inputPath_ = new QLabel(central);
  inputPath_->setObjectName(QStringLiteral("LabelPath"));
  inputPath_->setTextFormat(Qt::PlainText);
  // Ignored horizontal size policy: a long path is cut off instead of widening the window.
  inputPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  outputCap_ = new QLabel(central);
  outputCap_->setObjectName(QStringLiteral("LabelOutputCap"));
  outputPath_ = new QLabel(central);
  outputPath_->setObjectName(QStringLiteral("LabelPathOutput"));
  outputPath_->setTextFormat(Qt::PlainText);
  outputPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  outDirButton_ = new QToolButton(central);
  outDirButton_->setObjectName(QStringLiteral("SpeedButtonOutDirSelect"));
  outDirButton_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  // MenuButtonPopup splits the button. A click on its body opens the folder dialog, and the arrow
  // shows the history menu.
  outDirButton_->setPopupMode(QToolButton::MenuButtonPopup);
  outputDirsPopup_ = new QMenu(outDirButton_);
  outputDirsPopup_->setObjectName(QStringLiteral("PopupMenuOutputDirs"));
  outputGroup_ = new QActionGroup(this);
  // The input-folder item stays in the pop-up permanently. RebuildHistoryMenu removes and
  // recreates every other item around it.
  inputFolderItem_ = NamedAction(outputDirsPopup_, "menuEingabeverzeichnis", outputGroup_);
  connect(inputFolderItem_, &QAction::triggered, this, [this] { InputFolderClick(); });
  outDirButton_->setMenu(outputDirsPopup_);
  connect(outDirButton_, &QToolButton::clicked, this, [this] { OutputDirSelectClick(); });
  labels->addWidget(inputCap_, 0, 0);
  labels->addWidget(inputPath_, 0, 1, 1, 2);
  labels->addWidget(outputCap_, 1, 0);
  labels->addWidget(outputPath_, 1, 1);
  labels->addWidget(outDirButton_, 1, 2);
  labels->setColumnStretch(1, 1);
  outer->addLayout(labels);

  auto* body = new QHBoxLayout;
  background_ = new QWidget(central);
  background_->setObjectName(QStringLiteral("PanelBackground"));
  auto* bgLayout = new QVBoxLayout(background_);
  bgLayout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, background_);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  // Together with kMinPanel, this keeps either side from being dragged shut.
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(kSplitterHandle);
  bgLayout->addWidget(splitter_);

  leftPanel_ = new QWidget(splitter_);
  leftPanel_->setObjectName(QStringLiteral("PanelLeft"));
  leftPanel_->setMinimumWidth(kMinPanel);
  auto* leftLayout = new QVBoxLayout(leftPanel_);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  treeModel_ = new QFileSystemModel(this);
  UseQuickFileIcons(treeModel_);
  // The tree lists folders only, hidden ones included. Drives adds the file system roots.
  treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
  treeModel_->setReadOnly(false);
  treeModel_->setRootPath(QStringLiteral("/"));
  tree_ = new ExplorerView(leftPanel_);
  tree_->setObjectName(QStringLiteral("VirtualExplorerTreeview"));
  tree_->setModel(treeModel_);
  // Only the name column stays visible. Size, type and date are for the list.
  for (int c = 1; c < treeModel_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  tree_->setAcceptDrops(false);
  leftLayout->addWidget(tree_);
  // Moving the tree's current item shows that folder in the list, through TreeFolderChanged.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { TreeFolderChanged(); });
  connect(tree_, &QTreeView::expanded, this,
          [this](const QModelIndex& i) { expanded_.insert(treeModel_->filePath(i)); });
  connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
    const QString path = treeModel_->filePath(i);
    const QString below = WithSlash(path);
    // Removes the collapsed folder and every recorded folder below it. erase returns the next
    // iterator, so the loop only advances by hand when nothing was removed.
    for (auto it = expanded_.begin(); it != expanded_.end();)
      it = (*it == path || it->startsWith(below)) ? expanded_.erase(it) : std::next(it);
  });

  auto* rightPanel = new QWidget(splitter_);
  rightPanel->setObjectName(QStringLiteral("PanelRight"));
  rightPanel->setMinimumWidth(kMinPanel);
  auto* rightLayout = new QVBoxLayout(rightPanel);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  listModel_ = new QFileSystemModel(this);
  UseQuickFileIcons(listModel_);
  listModel_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  listModel_->setReadOnly(false);
  // Which office modules are installed is checked once, when the window is built.
  listFilter_ = new FileListFilter(listModel_, OfficeModules::Installed(), this);
  list_ = new ExplorerView(rightPanel);
  list_->setObjectName(QStringLiteral("VirtualExplorerListview"));
  // The list sees the model only through the filter, so every index passed to the view must go
  // through mapFromSource first.
  list_->setModel(listFilter_);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);  // large folders stay quick
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  list_->setSortingEnabled(true);
  // Column 2 is the type column of QFileSystemModel.
  list_->sortByColumn(2, Qt::AscendingOrder);  // by type first
  list_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  list_->setColumnWidth(0, 200);
  rightLayout->addWidget(list_);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { SelectionChanged(); });
  // A folder opens in the list and the tree. Any other entry is opened by the desktop's default
  // program.
  connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    const QString path = listFilter_->FilePath(index);
    if (QFileInfo(path).isDir())
      ShowFolder(path);
    else
      OpenWithDesktop(path);
  });
  // QFileSystemModel fills a folder asynchronously. A selection waiting for dropped files is
  // retried each time a folder finishes loading.
  connect(listModel_, &QFileSystemModel::directoryLoaded, this, [this] { SelectWhenListed(); });
  splitter_->setStretchFactor(1, 1);

  body->addWidget(background_, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  // Creates an unlabelled button. SetTexts and OutputFormatClick give the captions later.
  auto button = [&](const char* name) {
    auto* b = new QPushButton(central);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  mailButton_ = button("ButtonSendMail");
  deleteButton_ = button("ButtonDelFile");
  showButton_ = button("ButtonShowPDF");
  cancelButton_ = button("ButtonCancel");
  startButton_ = button("ButtonStart");
  // The start caption is rich text ("<B>PDF</B> erzeugen"), which a push button cannot draw.
  startCaption_ = new QLabel(startButton_);
  startCaption_->setObjectName(QStringLiteral("ButtonStartCaption"));
  startCaption_->setTextFormat(Qt::RichText);
  startCaption_->setAlignment(Qt::AlignCenter);
  // Clicks pass through the label to the button underneath, so the whole face triggers start.
  startCaption_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* startLayout = new QHBoxLayout(startButton_);
  startLayout->setContentsMargins(6, 2, 6, 2);
  startLayout->addWidget(startCaption_);
  // As the default button, start is triggered by Enter in the window.
  startButton_->setDefault(true);
  startButton_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right-click on start offers the output formats, through the pop-up built from menuFormat_.
  connect(startButton_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { formatPopup_->popup(startButton_->mapToGlobal(at)); });
  buttons->addWidget(mailButton_);
  buttons->addSpacing(5);
  buttons->addWidget(deleteButton_);
  buttons->addSpacing(5);
  buttons->addWidget(showButton_);
  buttons->addSpacing(15);
  buttons->addWidget(cancelButton_);
  buttons->addSpacing(5);
  buttons->addWidget(startButton_);
  body->addLayout(buttons);
  outer->addLayout(body, 1);
  connect(mailButton_, &QPushButton::clicked, this, [this] { ButtonSendMailClick(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { ButtonDelFileClick(); });
  connect(showButton_, &QPushButton::clicked, this, [this] { ButtonShowPDFClick(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  connect(startButton_, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
  setCentralWidget(central);
}

// Builds the status bar from left to right: progress, the key pair, the combine pair, and the
// printer panel, which takes the remaining width.
void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("HTMLStatusBar"));
  bar->setSizeGripEnabled(true);
  bar->setMinimumHeight(std::max(20, fontMetrics().height() + 4));
  progress_ = new QProgressBar(bar);
  progress_->setObjectName(QStringLiteral("ProgressBarStatus"));
  progress_->setTextVisible(false);
  // A 0..100 range until a run calls SetProgressMax.
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setFixedWidth(120);
  bar->addWidget(progress_);

  // Each indicator is a pair of buttons, only one visible at a time. RefreshEncryptionIndicator
  // and ShowCombineIndicator choose which.
  keyOn_ = Indicator("ImageSchluessel", KeyPicture(true), bar);
  keyOff_ = Indicator("ImageSchluesselDis", KeyPicture(false), bar);
  for (QToolButton* key : {keyOn_, keyOff_}) {
    key->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(key, &QWidget::customContextMenuRequested, this,
            [this, key](const QPoint& at) { encryptPopup_->popup(key->mapToGlobal(at)); });
    connect(key, &QToolButton::clicked, this, [this, key] {
      // A left click opens the encryption pop-up just below the button, where a right-click would
      // open it at the pointer.
      encryptPopup_->popup(key->mapToGlobal(QPoint(0, key->height())));
    });
    bar->addWidget(key);
  }
  combineOn_ = Indicator("ImageConnect", CombinePicture(true), bar);
  combineOff_ = Indicator("ImageConnectDis", CombinePicture(false), bar);
  for (QToolButton* combine : {combineOn_, combineOff_}) {
    connect(combine, &QToolButton::clicked, this, [this] { CombineClick(); });
    bar->addWidget(combine);
  }

  printerPanel_ = new QLabel(bar);
  printerPanel_->setObjectName(QStringLiteral("HTMLStatusBarPrinter"));
  printerPanel_->setTextFormat(Qt::RichText);
  printerPanel_->setFocusPolicy(Qt::TabFocus);
  printerPanel_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(printerPanel_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    printerPopup_->popup(printerPanel_->mapToGlobal(at));
  });
  // Stretch 1 gives the printer name all the width the other items leave.
  bar->addWidget(printerPanel_, 1);
}

// Fills in every caption, hint and accessible name from the language strings. It is called once,
// after the Build functions, and needs their objectNames.
void MainWindow::SetTexts() {
  setWindowTitle(Main("Caption", QStringLiteral("Quillmark")) + QStringLiteral(" (Pro) - ") +
                 GetVersionText(QStringLiteral("%d.%d (build %3:d)")));
  menuFile_->setTitle(Main("menuFile", QStringLiteral("Datei")));
  menuSettings_->setText(Main("menuOption", QStringLiteral("Einstellungen")));
  menuExit_->setText(Main("menuExit", QStringLiteral("Beenden")));
  menuLanguage_->setTitle(Main("menuLg", QStringLiteral("Sprache")));
  menuExtras_->setTitle(Main("menuExtras", QStringLiteral("Extras")));
  menuFormat_->setTitle(Main("menuOutput", QStringLiteral("Ausgabeformat")));
  menuHelp_->setTitle(Main("menuHelp", QStringLiteral("Hilfe")));
  menuInternet_->setTitle(Main("menuInet", QStringLiteral("Internet")));
  // findChild returns null for an unknown name, and the result is used directly, so each name here
  // must match one given in BuildMenus.
  auto item = [this](const char* name) { return findChild<QAction*>(QLatin1String(name)); };
  item("menuAnleitung")->setText(Main("menuAnleit", QStringLiteral("Anleitung")));
  item("menuFAQ")->setText(Main("menuFAQ", QStringLiteral("FAQ")));
  item("menuBatch")->setText(Main("menuBatch", QStringLiteral("Batch")));
  item("menuInfo")->setText(Main("menuInfo", QStringLiteral("Info")));
  item("menuHomepage")->setText(Main("menuHomepage", QStringLiteral("Homepage")));
  item("menuInetFAQ")->setText(Main("menuFAQ", QStringLiteral("FAQ")));
  item("menuDownloadGs")->setText(Main("menuDownloadGs", QStringLiteral("Download Ghostscript")));
  item("menuDownloadAcrobatReader")
      ->setText(Main("menuDownloadReader", QStringLiteral("Download Acrobat Reader")));

  // The encryption menu's title is made from the "Option" section's text with "PDF " in front.
  menuEncrypt_->setTitle(QStringLiteral("PDF ") +
                         Translate(QStringLiteral("Option"), QStringLiteral("Encryption"),
                                   QStringLiteral("Verschlüsselung")));
  item("menuEncrypNo")->setText(Main("NoEncrypt", QStringLiteral("keine Verschlüsselung")));
  item("menuEncryp40")
      ->setText(Main("Encryp40", QStringLiteral("Verschlüsselung mit 40 Bit")) +
                QStringLiteral(" (") +
                Translate(QStringLiteral("Option"), QStringLiteral("Acro4NoGS814"),
                          QStringLiteral("ab Acrobat 4, kein GS 8.14")) +
                QLatin1Char(')'));
  item("menuEncryp128")
      ->setText(Main("Encryp128", QStringLiteral("Verschlüsselung mit 128 Bit")) +
                QStringLiteral(" (") +
                Translate(QStringLiteral("Option"), QStringLiteral("Acro5"),
                          QStringLiteral("ab Acrobat 5")) +
                QLatin1Char(')'));
  menuProtection_->setTitle(
      Main("PermCap", QStringLiteral("Art des Schutzes (nur mit Verschlüsselung)")));
  item("menuSchutzNo")->setText(Main("PermNo", QStringLiteral("kein Schutz")));
  item("menuSchutzFull")->setText(Main("PermFull", QStringLiteral("voller Schutz")));
  menuConnect_->setText(Main("OutputConnect", QStringLiteral("combine output document")));
  // Bracketed so it reads differently from the folder paths listed below it in the history pop-up.
  inputFolderItem_->setText(QStringLiteral("[ ") +
                            Main("InputDir", QStringLiteral("Eingabeverzeichnis")) +
                            QStringLiteral(" ]"));

  inputCap_->setText(Main("InputCap", QStringLiteral("Eingabe:")));
  outputCap_->setText(Main("OutputCap", QStringLiteral("Ausgabe:")));
  // The hint is HTML. SetHint gives screen readers a version without tags.
  SetHint(inputPath_,
          QStringLiteral("<html>") +
              Main("PathHint", QStringLiteral("Zeigt den aktuell eingestellten Pfad<br>für die "
                                              "Auswahl der Worddokumente an.")) +
              QStringLiteral("</html>"));
  const QString chooseFolder =
      Main("DialogOutputDir", QStringLiteral("Ausgabeverzeichnis auswählen"));
  SetHint(outDirButton_, chooseFolder);
  outDirButton_->setAccessibleName(chooseFolder);
  tree_->setAccessibleName(Main("FolderTreeName", QStringLiteral("Ordner")));
  list_->setAccessibleName(Main("FileListName", QStringLiteral("Dateien")));
  progress_->setAccessibleName(Main("ProgressName", QStringLiteral("Fortschritt")));
  printerPanel_->setAccessibleName(Main("PrinterPanelName", QStringLiteral("Drucker")));
  // The buddy links the "input" label to the folder tree for keyboard focus and accessibility.
  inputCap_->setBuddy(tree_);

  // The four buttons share one used set, so each gets a different key. The start button then picks
  // from what is left.
  QString used;
  struct ButtonText {
    QPushButton* button;
    const char* captionKey;
    QString caption;
    const char* hintKey;
    QString hint;
  };
  const std::array<ButtonText, 4> texts = {{
      {mailButton_, "MailCaption", QStringLiteral("Mail senden"), "MailHint",
       QStringLiteral("Ausgewählte Datei(en) als Email versenden.")},
      {deleteButton_, "ButtonDelCap", QStringLiteral("Datei löschen"), "ButtonDelHin",
       QStringLiteral("Ausgewählte Datei(en) löschen.")},
      {showButton_, "ButtonPDFCap", QStringLiteral("Anschauen"), "ButtonPDFHin",
       QStringLiteral("Aktuell gewähltes PDF anschauen.<br>Dafür wird im Allgemeinen der<br><b>"
                      "Adobe Acrobat Reader</b> gestartet.")},
      {cancelButton_, "ButtonCancelCap", QStringLiteral("Abbrechen"), "ButtonCancelHin",
       QStringLiteral("Konvertierungsvorgang abbrechen.")},
  }};
  for (const ButtonText& t : texts) {
    t.button->setText(WithAccessKey(Main(t.captionKey, t.caption), used));
    SetHint(t.button, QStringLiteral("<html>") + Main(t.hintKey, t.hint) + QStringLiteral("</html>"));
  }
  SetHint(startButton_, QStringLiteral("<html>") +
                            Main("ButtonStartHin", QStringLiteral("Konvertierungsvorgang starten.")) +
                            QStringLiteral("</html>"));
  // The start button's access key: the first letter of its caption the others left.
  QString startUsed = used;
  // The start caption is rich text with a format placeholder. It is filled with "PDF" and stripped
  // of tags so tag letters can't become the key. Example: "<B>%s</B> erzeugen" gives "PDF
  // erzeugen", and if 'p' is still free the result is Alt+P.
  const QString startPlain = PlainText(
      ReplaceFirst(Main("ButtonStartCap", QStringLiteral("<B>%s</B> erzeugen")),
                   QStringLiteral("%s"), QStringLiteral("PDF")));
  const QString keyed = WithAccessKey(startPlain, startUsed);
  const qsizetype amp = keyed.indexOf(QLatin1Char('&'));
  // The caption is a QLabel and the button has no text, so the key has to be set as an explicit
  // shortcut. If no letter was free there is no '&' and no shortcut.
  if (amp >= 0 && amp + 1 < keyed.size()) {
    const QKeySequence letter(QString(keyed.at(amp + 1)));
    if (!letter.isEmpty()) startButton_->setShortcut(QKeySequence(Qt::ALT | letter[0].key()));
  }
  for (QPushButton* b : {mailButton_, deleteButton_, showButton_, cancelButton_, startButton_}) {
    // At least 110 pixels wide, or wider if the caption needs it.
    b->setMinimumWidth(std::max(110, b->sizeHint().width()));
  }
  keyOff_->setAccessibleName(Main("NoEncrypt", QStringLiteral("keine Verschlüsselung")));
  SetHint(combineOff_, Main("OutputNoConnect",
                            QStringLiteral("every source document creates a single output "
                                           "document (default)")));
  // combineOff_ has no caption of its own, so the hint text serves as its accessible name.
  combineOff_->setAccessibleName(combineOff_->accessibleDescription());
  // Caption strips the access-key marker, so the name reads the same before or after AddAccessKeys
  // runs.
  combineOn_->setAccessibleName(Caption(QStringLiteral("menuConnect")));
  SetHint(combineOn_, Caption(QStringLiteral("menuConnect")));
}

// One checkable item per language file, with its name taken from the file. Without files the menu
// is hidden entirely.
void MainWindow::BuildLanguageMenu() {
  const QStringList files = ListLanguageFiles();
  menuLanguage_->menuAction()->setVisible(!files.isEmpty());
  for (const QString& file : files) {
    QAction* a = menuLanguage_->addAction(ReadLanguageName(ProgramFolder() + file));
    a->setObjectName(QStringLiteral("menuLanguage_") + file);
    // The file name is kept in data. LanguageClick reads it from there, not from the displayed
    // name.
    a->setData(file);
    a->setToolTip(file);
    a->setStatusTip(file);
    a->setCheckable(true);
    languageGroup_->addAction(a);
    // Compared without regard to case, as LanguageClick does.
    a->setChecked(file.compare(settings().languageFile, Qt::CaseInsensitive) == 0);
    connect(a, &QAction::triggered, this, [this, a] { LanguageClick(a); });
  }
}

// The loaded settings shown: check marks, indicators, start caption, output folder.
void MainWindow::ApplySettings() {
  // Shows the loaded settings. Out-of-range stored values are capped to the last item rather than
  // skipped.
  ConversionSettings& s = settings();
  findChild<QAction*>(QLatin1String(kEncryptItems[std::min<int>(s.encryption, 2)]))
      ->setChecked(true);
  findChild<QAction*>(QLatin1String(kProtectionItems[std::min<int>(s.protection, 4)]))
      ->setChecked(true);
  findChild<QAction*>(QStringLiteral("menuSchutzUser1"))->setText(s.userSetName1);
  findChild<QAction*>(QStringLiteral("menuSchutzUser2"))->setText(s.userSetName2);
  findChild<QAction*>(QStringLiteral("menuSchutzUser3"))->setText(s.userSetName3);
  RefreshEncryptionIndicator();
  // Also stores the code back into settings().outputFormat and sets the start caption.
  OutputFormatClick(QLatin1String(kFormats[std::min<int>(s.outputFormat, 4)].name));
  // An empty output folder means writing next to the input files. A stored folder also goes to the
  // front of the history.
  if (s.outputFolder.isEmpty())
    InputFolderClick();
  else
    HistoryClick(s.outputFolder);
  // Combining always starts off, whatever was stored.
  s.combine = false;
  ShowCombineIndicator();
  ShowPrinter();
  UpdateButtons();
}

// ---------------------------------------------------------------- placement

void MainWindow::RestorePlacement() {
  // Reads the stored placement back, keeps it on the screen, and applies it. Missing keys fall
  // back to the current geometry.
  const ConversionSettings& s = settings();
  auto value = [&s](const char* key, int fallback) {
    // The first entry whose key matches without regard to case and whose value parses as an
    // integer wins. Non-numeric values are passed over.
    for (const auto& [k, v] : s.windowPlacement) {
      bool ok = false;
      const int n = v.trimmed().toInt(&ok);
      if (k.compare(QLatin1String(key), Qt::CaseInsensitive) == 0 && ok) return n;
    }
    return fallback;
  };
  QRect r = geometry();
  // SavePlacement stores Right and Bottom one past the last pixel, hence the -1 for QRect's
  // inclusive corner. Example: Left 100, Right 660 gives width 560.
  r = QRect(QPoint(value("Left", r.left()), value("Top", r.top())),
            QPoint(value("Right", r.left() + r.width()) - 1,
                   value("Bottom", r.top() + r.height()) - 1));
  const bool maximized = value("Maximized", 0) != 0;
  // The screen under the window's centre, or the primary screen when the centre lies off every
  // screen.
  QScreen* screen = QGuiApplication::screenAt(r.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    // Back onto the screen: past the right or bottom edge moves it back by the excess,
    // and what lies left of or above the screen comes back too.
    const QRect avail = screen->availableGeometry();
    // Width stays between the window minimum and the available width. If the screen is narrower
    // than the minimum, the minimum wins.
    r.setWidth(std::clamp(r.width(), minimumWidth(), std::max(minimumWidth(), avail.width())));
    r.setHeight(
        std::clamp(r.height(), minimumHeight(), std::max(minimumHeight(), avail.height())));
    // Right and bottom are corrected before left and top, so an oversized window ends up with its
    // top-left corner visible. Example: available x 0..1919, left 1800, width 560 gives right
    // 2359, which moves to 1919, so left becomes 1360.
    if (r.right() > avail.right()) r.moveRight(avail.right());
    if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
    if (r.left() < avail.left()) r.moveLeft(avail.left());
    if (r.top() < avail.top()) r.moveTop(avail.top());
  }
  // With no stored placement the default size from the constructor stays.
  if (!s.windowPlacement.empty()) setGeometry(r);
  if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::SavePlacement() {
  // normalGeometry keeps the maximized size from overwriting the size to restore.
  const QRect r = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  std::vector<std::pair<QString, QString>>& p = settings().windowPlacement;
  p.clear();
  p.emplace_back(QStringLiteral("Left"), QString::number(r.left()));
  p.emplace_back(QStringLiteral("Top"), QString::number(r.top()));
  // Stored one past the right edge, which is what RestorePlacement expects.
  p.emplace_back(QStringLiteral("Right"), QString::number(r.left() + r.width()));
  p.emplace_back(QStringLiteral("Bottom"), QString::number(r.top() + r.height()));
  p.emplace_back(QStringLiteral("Maximized"), isMaximized() ? QStringLiteral("1")
                                                            : QStringLiteral("0"));
}

// Restores the tree's stored width, capped so the list keeps at least 105 pixels. Example: total
// 800 and stored 250 give tree 250 and list 545. Stored 900 gives tree 695 and list 100.
void MainWindow::ApplyFolderPanelWidth() {
  const int total = splitter_->width();
  const int tree = std::max(kMinPanel, std::min(settings().folderPanelWidth, total - 105));
  splitter_->setSizes({tree, std::max(kMinPanel, total - tree - kSplitterHandle)});
}

// The folder tree's state: the selected folder on the first line, the open folders after it.
QByteArray MainWindow::FolderTreeState() const {
  // The lines are the tree's current folder followed by every recorded open folder.
  QStringList lines{treeModel_->filePath(tree_->currentIndex())};
  QStringList open(expanded_.begin(), expanded_.end());
  // Sorting gives a stable file and puts each folder before those below it.
  open.sort();
  lines << open;
  return lines.join(QLatin1Char('\n')).toUtf8();
}

void MainWindow::RestoreFolderTree() {
  const QStringList lines =
      QString::fromUtf8(settings().folderTreeState).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (qsizetype i = 1; i < lines.size(); ++i)
    if (QFileInfo(lines[i]).isDir()) tree_->expand(treeModel_->index(lines[i]));
  const QString selected = lines.value(0);
  // Falls back to the home folder when the stored selection is missing or gone.
  ShowFolder(!selected.isEmpty() && QFileInfo(selected).isDir() ? selected : QDir::homePath());
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only shows that Qt sends itself, from show() or setVisible(). Those from the window system,
  // such as restoring from minimized, keep the user's splitter.
  if (event->spontaneous()) return;
  // The panel width needs the laid-out window.
  QTimer::singleShot(0, this, [this] {
    ApplyFolderPanelWidth();
    tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close during a run asks for a cancel and is refused for now. ButtonStartClick closes the
  // window once the run returns.
  if (running_) {
    // The run ends after its current document; the window closes then.
    closeAfterRun_ = true;
    ButtonCancelClick();
    event->ignore();
    return;
  }
  ConversionSettings& s = settings();
  SavePlacement();
  // The tree pane's width is saved for ApplyFolderPanelWidth to restore.
  s.folderPanelWidth = leftPanel_->width();
  s.folderTreeState = FolderTreeState();
  s.saveSettings = true;
  SaveConversionSettings(s, SettingsFile());
  SaveFormMain(s, SettingsFile());
  event->accept();
}

// ---------------------------------------------------------------- browsing

void MainWindow::ShowFolder(const QString& folder) {
  // A clean absolute path, so the comparison with rootPath below matches however the caller
  // spelled it.
  const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QModelIndex index = treeModel_->index(path);
  if (index.isValid()) {
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
  }
  // If the list already shows this folder, it is left alone, which keeps its selection and scroll
  // position.
  if (listFilter_->sourceModel() && listModel_->rootPath() == path &&
      list_->rootIndex() == listFilter_->mapFromSource(listModel_->index(path)))
    return;
  // The selection is cleared before the root changes, so rows of the old folder don't stay
  // selected.
  list_->clearSelection();
  listModel_->setRootPath(path);
  // The filter has to know the new folder before mapFromSource, because it accepts children by
  // comparing with folder_.
  listFilter_->SetFolder(path);
  list_->setRootIndex(listFilter_->mapFromSource(listModel_->index(path)));
  inputPath_->setText(path);
}

void MainWindow::TreeFolderChanged() {
  const QModelIndex current = tree_->currentIndex();
  if (!current.isValid()) return;
  const QString path = treeModel_->filePath(current);
  // Re-shows even the same folder when the list has no root yet, as before the first ShowFolder.
  if (path != listModel_->rootPath() || list_->rootIndex() == QModelIndex()) ShowFolder(path);
}

QStringList MainWindow::SelectedPaths() const {
  // selectedRows(0) gives one index per row. Sorting by row gives display order, not click order.
  QModelIndexList rows = list_->selectionModel()->selectedRows(0);
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList paths;
  for (const QModelIndex& row : rows) paths << listFilter_->FilePath(row);
  return paths;
}

// All or nothing. It returns false, selecting nothing, if any path isn't yet a listed child of the
// shown folder, for instance because the model is still loading.
bool MainWindow::SelectFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    const QModelIndex index = listFilter_->mapFromSource(listModel_->index(path));
    if (!index.isValid() || index.parent() != list_->rootIndex()) return false;
  }
  for (const QString& path : paths) {
    const QModelIndex index = listFilter_->mapFromSource(listModel_->index(path));
    // Select | Rows adds each row to the selection. The current item ends on the last path.
    list_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  return true;
}

void MainWindow::SelectWhenListed() {
  // Retried on every directoryLoaded until a call succeeds, then forgotten.
  if (!pendingSelection_.isEmpty() && SelectFiles(pendingSelection_)) pendingSelection_.clear();
}

void MainWindow::SelectionChanged() {
  const QStringList selected = SelectedPaths();
  UpdateButtons();
  const QString connectCaption = Caption(QStringLiteral("menuConnect"));
  // orderedFiles_ records selection order. Example: select a, then c, then b, and it holds [a, c,
  // b] while the list shows a, b, c.
  UpdateSelectionOrder(orderedFiles_, selected);
  // The combine indicator lists the documents in the order they would be joined.
  QString hint = QStringLiteral("<html>") + connectCaption.toHtmlEscaped() + QStringLiteral(":<br>");
  for (const QString& path : orderedFiles_) hint += QStringLiteral("<br>") + path.toHtmlEscaped();
  SetHint(combineOn_, hint + QStringLiteral("</html>"));
}

void MainWindow::UpdateButtons() {
  const QStringList selected = SelectedPaths();
  const bool idle = !running_;
  deleteButton_->setEnabled(idle && !selected.isEmpty());
  mailButton_->setEnabled(!selected.isEmpty());
  // View needs exactly one selected regular file whose extension IsViewable accepts.
  showButton_->setEnabled(idle && selected.size() == 1 && IsViewable(FileNamePart(selected[0])) &&
                          QFileInfo(selected[0]).isFile());
  startButton_->setEnabled(idle);
  // Cancel is enabled during a run until it has been asked once.
  cancelButton_->setEnabled(running_ && !settings().cancelled);
  // Settings stay as the run took them until it ends.
  menuExtras_->setEnabled(idle);
  menuSettings_->setEnabled(idle);
  menuLanguage_->setEnabled(idle);
  outDirButton_->setEnabled(idle);
  for (QToolButton* b : {keyOn_, keyOff_, combineOn_, combineOff_}) b->setEnabled(idle);
  // The printer pop-up is blocked during a run by removing the context-menu policy.
  printerPanel_->setContextMenuPolicy(idle ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted, and only while no run is active.
  if (event->mimeData()->hasUrls() && !running_) event->acceptProposedAction();
}

// Dropped files: their folder is shown and they are selected in drop order.
void MainWindow::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << QDir::cleanPath(url.toLocalFile());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // The first file decides the folder. Example: dropping /a/x.pdf, /b/y.pdf and /a/z.pdf shows /a
  // and selects x.pdf and z.pdf.
  const QString folder = QFileInfo(files.first()).absolutePath();
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&folder](const QString& f) {
                               return QFileInfo(f).absolutePath() != folder;
                             }),
              files.end());
  ShowFolder(folder);
  list_->clearSelection();
  // The folder may not be listed yet. SelectWhenListed tries now, then again on each
  // directoryLoaded.
  pendingSelection_ = files;
  SelectWhenListed();
}

// ---------------------------------------------------------------- the five buttons

// The same run as the command line, on the selected files in the order of selection.
void MainWindow::ButtonStartClick() {
  // Runs converter_ over the selection and afterwards restores the idle state, closing the window
  // if a close was deferred.
  if (running_) return;
  const QStringList selected = SelectedPaths();
  QStringList order = orderedFiles_;
  // The stored order is reconciled with the current selection before it is used, in case the two
  // have drifted.
  UpdateSelectionOrder(order, selected);
  RunRequest request(InputOrigin::Window);
  for (const QString& path : order) request.Add(path);
  request.orderedFiles = order;
  // Marked running before the thread starts: a second click meanwhile starts nothing.
  settings().cancelled = false;
  // Disables the settings, menus and buttons and shows the wait cursor.
  host_.SetRunning(true);
  try {
    // On a thread of its own: the window keeps painting while the office prints.
    relay_.Run([&] { converter_->Run(request); });
  } catch (const std::exception& e) {
    // Reported like any failed run; the window must not stay locked.
    WriteLog(QStringLiteral("Fehler: ") + ExceptionText(e));
    ShowHtmlMessage(this, QString(), ExceptionText(e), 0, mbOK, DlgKind::Error);
  }
  // The run's host may already have cleared running_. The check avoids a second restore of the
  // cursor.
  if (running_) host_.SetRunning(false);
  UpdateButtons();
  // A zero timer closes after this handler returns, so closeEvent finds running_ false and saves.
  if (closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::ButtonCancelClick() {
  // Reaches converter_->Cancel through the action the constructor gave relay_.
  relay_.Cancel();
  cancelButton_->setEnabled(false);
}

void MainWindow::ButtonDelFileClick() {
  const QStringList selected = SelectedPaths();
  // Deleting is refused during a run and with nothing selected. It also needs a Yes in the dialog
  // below.
  if (selected.isEmpty() || running_) return;
  if (ShowHtmlMessage(this, QString(),
                      Main("ConfirmDel", QStringLiteral("Sollen die ausgewählten Dateien wirklich "
                                                        "gelöscht werden?")),
                      0, mbYes | mbNo, DlgKind::Confirmation) != mrYes)
    return;
  // Qt's trash needs the data folder to exist, or it makes stray folders.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  // Files go to the trash rather than being deleted. Failures are only logged, and the list
  // updates from the file system.
  for (const QString& path : selected)
    if (!QFile::moveToTrash(path)) WriteLog(QStringLiteral("Papierkorb: Fehler bei ") + path);
}

void MainWindow::ButtonShowPDFClick() {
  const QStringList selected = SelectedPaths();
  // The button is enabled for a single file only, but this opens the first path of any selection.
  if (!selected.isEmpty()) OpenWithDesktop(selected.first());
}

namespace {

// Writes a help page and opens it; a page that is missing afterwards is reported
// with its path (and why it could not be written).
void OpenHelpPage(QWidget* window, const std::function<QString()>& write, const QString& name) {
  // The expected path is used if write throws, so the message can still name the file.
  QString path = DataFolder() + name;
  QString why;
  try {
    path = write();
  } catch (const std::exception& e) {
    why = ExceptionText(e);
    WriteLog(QStringLiteral("Hilfeseite: ") + why);
  }
  // The page is opened only if a regular file exists at the path, whether or not write failed.
  if (QFileInfo(path).isFile()) {
    OpenWithDesktop(path);
    return;
  }
  const QString breaks = QStringLiteral("<br><br>");
  QString text =
      ReplaceFirst(Main("FileNotFound", QStringLiteral("Die Datei %s wurde nicht gefunden.")),
                   QStringLiteral("%s"), breaks + path.toHtmlEscaped() + breaks);
  if (!why.isEmpty()) text += breaks + why.toHtmlEscaped();
  ShowHtmlMessage(window, QString(), text, 0, mbOK, DlgKind::Information);
}

}  // namespace

void MainWindow::ManualClick() {
  OpenHelpPage(this, &WriteManualPage, QStringLiteral("Anleitung.htm"));
}

void MainWindow::FAQClick() {
  OpenHelpPage(this, &WriteFAQPage, QStringLiteral("FAQ.htm"));
}

void MainWindow::BatchClick() {
  // The page follows the language in use, not one chosen for the next start.
  const bool german =
      QFileInfo(LanguageFilePath()).fileName().toLower() == QLatin1String("deutsch.lng");
  OpenWithDesktop(ProgramFolder() + (german ? QStringLiteral("BatchD.htm")
                                            : QStringLiteral("BatchGB.htm")));
}

void MainWindow::ButtonInfoClick() {
  AboutDialog::Show(*installations_, this);
}

void MainWindow::ButtonSendMailClick() {
  QStringList files, folders;
  // Selected items are split into folders and files.
  for (const QString& path : SelectedPaths()) (QFileInfo(path).isDir() ? folders : files) << path;
  if (!folders.isEmpty()) {
    QStringList escaped;
    for (const QString& f : folders) escaped << f.toHtmlEscaped();
    // Folders can't be attached and are only listed in a message. The files are still sent.
    ShowHtmlMessage(this, QString(),
                    ReplaceFirst(Main("MailNoFolder",
                                      QStringLiteral("Ordner können nicht angehängt werden:%s")),
                                 QStringLiteral("%s"),
                                 QStringLiteral("<br>") + escaped.join(QStringLiteral("<br>"))),
                    0, mbOK, DlgKind::Information);
  }
  if (files.isEmpty()) return;
  QStringList args;
  // Each file is passed as its own "--attach" argument pair.
  for (const QString& f : files) args << QStringLiteral("--attach") << f;
  StartMailProgram(this, mailCommand, args);
}

// ---------------------------------------------------------------- menu commands

void MainWindow::SettingsClick() {
  // If the dialog is cancelled nothing is refreshed.
  if (!OptionsDialog::Edit(settings(), *installations_, this)) return;
  ShowPrinter();
  // The encryption check, the three user set names and the key indicator are refreshed from what
  // the dialog changed.
  findChild<QAction*>(QLatin1String(kEncryptItems[std::min<int>(settings().encryption, 2)]))
      ->setChecked(true);
  findChild<QAction*>(QStringLiteral("menuSchutzUser1"))->setText(settings().userSetName1);
  findChild<QAction*>(QStringLiteral("menuSchutzUser2"))->setText(settings().userSetName2);
  findChild<QAction*>(QStringLiteral("menuSchutzUser3"))->setText(settings().userSetName3);
  RefreshEncryptionIndicator();
}

QString MainWindow::Caption(const QString& name) const {
  const auto* a = findChild<QAction*>(name);
  // An empty string when no action has that name. Otherwise the caption without its access-key
  // marker.
  return a ? WithoutAccessKey(a->text()) : QString();
}

// Sets the output format from an item name. It accepts main-menu names and their pop-up copies,
// updates the start caption, and stores the code.
void MainWindow::OutputFormatClick(const QString& itemName) {
  // A pop-up copy is named like its menu item with a "2" after it.
  QString name = itemName;
  // A pop-up copy such as "menuPDF2" maps back to "menuPDF".
  if (name.endsWith(QLatin1Char('2'))) name.chop(1);
  const auto* f = std::find_if(kFormats.begin(), kFormats.end(),
                               [&name](const FormatItem& i) { return name == QLatin1String(i.name); });
  // Unknown names change nothing.
  if (f == kFormats.end()) return;
  const QString caption = QLatin1String(f->caption);
  startCaption_->setText(ReplaceFirst(Main("ButtonStartCap", QStringLiteral("<B>%s</B> erzeugen")),
                                      QStringLiteral("%s"), caption));
  startButton_->setAccessibleName(PlainText(startCaption_->text()));
  // The button has no text of its own, so its size comes from the label. The width is at least
  // 110.
  startButton_->setMinimumSize(
      std::max(110, startCaption_->sizeHint().width() + 16),
      std::max(startButton_->sizeHint().height(), startCaption_->sizeHint().height() + 8));
  settings().outputFormat = static_cast<uint8_t>(f->code);
  // Checks the main-menu item, and its exclusive group unchecks the others.
  findChild<QAction*>(name)->setChecked(true);
}

void MainWindow::RebuildFormatPopup() {
  formatPopup_->clear();
  // Each rebuild makes a new group owned by the pop-up to keep the copies exclusive.
  auto* group = new QActionGroup(formatPopup_);
  for (QAction* item : menuFormat_->actions()) {
    QAction* copy = formatPopup_->addAction(item->text());
    // The "2" suffix lets OutputFormatClick tell the copy apart and strip it again.
    copy->setObjectName(item->objectName() + QLatin1Char('2'));
    copy->setCheckable(true);
    copy->setChecked(item->isChecked());
    group->addAction(copy);
    const QString name = copy->objectName();
    connect(copy, &QAction::triggered, this, [this, name] { OutputFormatClick(name); });
  }
}

void MainWindow::EncryptionClick(int bit) {
  // Only 0, 1 and 2 match an item in kEncryptItems.
  if (bit < 0 || bit > 2) return;
  findChild<QAction*>(QLatin1String(kEncryptItems[bit]))->setChecked(true);
  settings().encryption = static_cast<uint8_t>(bit);
  RefreshEncryptionIndicator();
}

void MainWindow::RefreshEncryptionIndicator() {
  // The stored value is capped to 2 before it is used as an index.
  const int bit = std::min<int>(settings().encryption, 2);
  keyOn_->setVisible(bit != 0);
  keyOff_->setVisible(bit == 0);
  const QString hint = Caption(QLatin1String(kEncryptItems[bit]));
  for (QToolButton* key : {keyOn_, keyOff_}) {
    SetHint(key, hint);
    key->setAccessibleName(hint);
  }
  // Protection is only offered with encryption on. ProtectionClick also refuses while encryption
  // is 0.
  menuProtection_->menuAction()->setEnabled(bit != 0);
  // The pop-up's protection menu isn't stored, so it is found by the name NamedMenu gave it.
  if (auto* popup = findChild<QMenu*>(QStringLiteral("pMenuSchutzCap")))
    popup->menuAction()->setEnabled(bit != 0);
}

void MainWindow::ProtectionClick(int type) {
  // Out-of-range types, and any choice while encryption is off, are ignored.
  if (type < 0 || type > 4 || settings().encryption == 0) return;
  findChild<QAction*>(QLatin1String(kProtectionItems[type]))->setChecked(true);
  settings().protection = static_cast<uint8_t>(type);
}

// Copies caption, visibility, enabled state and check from each main-menu item to its pop-up twin.
// A pair with a missing side is skipped.
void MainWindow::SyncEncryptionPopup() {
  auto pair = [this](const QString& mainName, const QString& popupName) {
    const auto* from = findChild<QAction*>(mainName);
    auto* to = findChild<QAction*>(popupName);
    if (!from || !to) return;
    to->setText(from->text());
    to->setVisible(from->isVisible());
    to->setEnabled(from->isEnabled());
    to->setChecked(from->isChecked());
  };
  for (size_t i = 0; i < kEncryptItems.size(); ++i)
    pair(QLatin1String(kEncryptItems[i]), QLatin1String(kEncryptPopupItems[i]));
  pair(QStringLiteral("menuSchutzCap"), QStringLiteral("pMenuSchutzCap"));
  for (size_t i = 0; i < kProtectionItems.size(); ++i)
    pair(QLatin1String(kProtectionItems[i]), QLatin1String(kProtectionPopupItems[i]));
}

void MainWindow::CombineClick() {
  if (running_) return;
  // Toggling is refused during a run. ApplySettings sets the same flag back to off at every start.
  settings().combine = !settings().combine;
  ShowCombineIndicator();
}

void MainWindow::ShowCombineIndicator() {
  const bool on = settings().combine;
  menuConnect_->setChecked(on);
  combineOn_->setVisible(on);
  combineOff_->setVisible(!on);
}

// An empty printer is shown as a red prompt to choose one. Otherwise the name is shown, escaped
// because the panel is rich text.
void MainWindow::ShowPrinter() {
  const QString& printer = settings().printer;
  if (printer.isEmpty())
    printerPanel_->setText(
        ReplaceFirst(QStringLiteral("<FONT color=\"#FF0000\"><B>%s</B></FONT>"),
                     QStringLiteral("%s"),
                     Main("ChoosePrinter",
                          QStringLiteral("Druckertreiber im Dialog Einstellungen wählen !"))));
  else
    printerPanel_->setText(printer.toHtmlEscaped());
  // Screen readers get the panel's text without its markup.
  printerPanel_->setAccessibleDescription(PlainText(printerPanel_->text()));
  statusBar()->update();
}

void MainWindow::RebuildPrinterPopup() {
  printerPopup_->clear();
  auto* group = new QActionGroup(printerPopup_);
  for (const QString& name : ListPrinters()) {
    // Ampersands in printer names are doubled so they show as text instead of marking a key.
    QAction* a = printerPopup_->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    a->setCheckable(true);
    // The check marks the printer equal to the stored name. A stored name no longer installed
    // leaves none checked.
    a->setChecked(name == settings().printer);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, name] { ChoosePrinter(name); });
  }
}

void MainWindow::ChoosePrinter(const QString& name) {
  // printerIndex is reset to -1 when a different printer is chosen. Re-choosing the same name
  // keeps it.
  if (name != settings().printer) settings().printerIndex = -1;
  settings().printer = name;
  ShowPrinter();
}

void MainWindow::LanguageClick(QAction* item) {
  const QString file = item->data().toString();
  // Choosing the language already set only keeps its check mark and shows no message.
  if (file.compare(settings().languageFile, Qt::CaseInsensitive) == 0) {
    item->setChecked(true);
    return;
  }
  item->setChecked(true);
  settings().languageFile = file;
  // The stored file changes now. The message names the language by its menu caption without the
  // access key.
  ShowHtmlMessage(this, QString(),
                  ReplaceFirst(Main("ChooseLg", QStringLiteral("Sie haben die Sprache %s gewählt. "
                                                               "Diese Einstellung wird beim "
                                                               "nächsten Start wirksam.")),
                               QStringLiteral("%s"), WithoutAccessKey(item->text())),
                  0, mbOK, DlgKind::Information);
}

// ---------------------------------------------------------------- output folder

void MainWindow::OutputDirSelectClick() {
  // The dialog opens in the current output folder. An empty one leaves the start folder to the
  // dialog.
  QFileDialog dialog(this, Main("DialogOutputDir", QStringLiteral("Ausgabeverzeichnis auswählen")),
                     settings().outputFolder);
  dialog.setObjectName(QStringLiteral("DialogOutputDir"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // The same dialog everywhere, and one the tests can drive.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Cancelling, or closing with nothing chosen, leaves the output folder unchanged.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  TakeOutputFolder(dialog.selectedFiles().first());
}

bool MainWindow::TakeOutputFolder(const QString& folder) {
  const QString path = QDir::cleanPath(folder);
  // A folder on a network or user-space file system is refused, and the settings stay unchanged.
  if (isNetworkFolder(path)) {
    ShowHtmlMessage(this, QString(),
                    Main("NoNetwork", QStringLiteral("Für die Konvertierung sind nur lokale "
                                                     "Laufwerke zulässig.")),
                    0, mbOK, DlgKind::Error);
    return false;
  }
  settings().outputFolder = path;
  settings().outputToInputFolder = false;
  ShowOutputFolder(path);
  AddToHistory(path);
  return true;
}

void MainWindow::InputFolderClick() {
  // An empty outputFolder is what marks input-folder mode, here and in ApplySettings.
  settings().outputFolder.clear();
  settings().outputToInputFolder = true;
  ShowOutputFolder(Caption(QStringLiteral("menuEingabeverzeichnis")));
  // The history is unchanged. The rebuild only moves the check mark to the input-folder item.
  RebuildHistoryMenu();
}

void MainWindow::HistoryClick(const QString& folder) {
  settings().outputFolder = folder;
  settings().outputToInputFolder = false;
  ShowOutputFolder(folder);
  AddToHistory(folder);
}

void MainWindow::ShowOutputFolder(const QString& text) {
  outputPath_->setText(text);
  SetHint(outputPath_, text.toHtmlEscaped());
}

void MainWindow::AddToHistory(const QString& folder) {
  QStringList& history = settings().outputHistory;
  // Puts the folder first, then walks from the end down to position 1 and removes each entry
  // already seen earlier. Example: [b, a, b, c] after prepending b becomes [b, a, c].
  history.prepend(folder);
  for (qsizetype i = history.size(); i-- > 1;)
    if (history.indexOf(history[i]) < i) history.removeAt(i);
  while (history.size() > kMaxHistory) history.removeAt(kMaxHistory);
  RebuildHistoryMenu();
}

void MainWindow::RebuildHistoryMenu() {
  // actions() returns a list taken before the loop, so removing items inside it doesn't disturb
  // the iteration.
  for (QAction* a : outputDirsPopup_->actions())
    if (a != inputFolderItem_) {
      outputGroup_->removeAction(a);
      outputDirsPopup_->removeAction(a);
      // Clearing the name keeps findChild from finding an old "History" item before deleteLater
      // removes it.
      a->setObjectName(QString());
      a->deleteLater();  // it may be the item whose command is running
    }
  const ConversionSettings& s = settings();
  // The input-folder item is checked exactly when no output folder is set.
  inputFolderItem_->setChecked(s.outputFolder.isEmpty());
  int n = 0;
  for (const QString& folder : s.outputHistory) {
    QAction* a = outputDirsPopup_->addAction(QString(folder).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Names run History0, History1 and so on in history order, newest first.
    a->setObjectName(QStringLiteral("History%1").arg(n++));
    a->setData(folder);
    a->setCheckable(true);
    outputGroup_->addAction(a);
    // At most one history item is checked: the one equal to the current output folder.
    a->setChecked(!s.outputFolder.isEmpty() && folder == s.outputFolder);
    connect(a, &QAction::triggered, this, [this, folder] { HistoryClick(folder); });
  }
}

}  // namespace qm
