#pragma once
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

#include "gui/dialog_host.h"
#include "gui/file_browser.h"
#include "gui/run_relay.h"

class QAction;
class QActionGroup;
class QFileSystemModel;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolButton;

namespace qm {

class Converter;
class GhostscriptInstallations;
class MainWindow;
struct ConversionSettings;

// The window as the run's host: progress bar, buttons, busy cursor, list refresh;
// questions as the window's own dialogs.
class WindowHost : public DialogHost {
 public:
  explicit WindowHost(MainWindow& window);
  void SetProgressMax(int max) override;
  void SetProgressPos(int pos) override;
  void ProgressStep() override;
  void SetRunning(bool running) override;
  void RefreshFileList() override;
  QStringList SelectedFiles() const override;

 private:
  MainWindow& window_;
};

// The program's main window: choose files in the folder tree and the file list,
// choose what to make of them in the menus, start the run and watch it. Widget and
// action object names are the control names the tests use (ButtonStart, menuPDF, ...).
class MainWindow : public QMainWindow {
 public:
  MainWindow(std::shared_ptr<GhostscriptInstallations> installations, const QString& ownerName,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  ConversionSettings& settings();
  Converter& converter() { return *converter_; }

  // The selected paths in the list's display order, and in the order of selection.
  QStringList SelectedPaths() const;
  const QStringList& OrderedFiles() const { return orderedFiles_; }
  // Shows a folder in the tree and the list.
  void ShowFolder(const QString& folder);
  // Selects these files of the shown folder, one after the other (as a user would with
  // the control key); they must be listed already.
  bool SelectFiles(const QStringList& paths);
  bool running() const { return running_; }

  // The commands, also for tests.
  void ButtonStartClick();
  void ButtonCancelClick();
  void ButtonDelFileClick();
  void ButtonShowPDFClick();
  void ButtonSendMailClick();
  void SettingsClick();
  void OutputFormatClick(const QString& itemName);
  void EncryptionClick(int bit);
  void ProtectionClick(int type);
  void CombineClick();
  void OutputDirSelectClick();
  // Takes a chosen output folder; false (after the NoNetwork message) for a folder on a
  // network file system.
  bool TakeOutputFolder(const QString& folder);
  void InputFolderClick();
  void HistoryClick(const QString& folder);
  void LanguageClick(QAction* item);
  void ChoosePrinter(const QString& name);
  // Rebuilds the pop-ups as they are before they open.
  void RebuildFormatPopup();
  void RebuildPrinterPopup();
  void SyncEncryptionPopup();
  // Writes the manual or the FAQ in the window's language and opens it in the browser.
  void ManualClick();
  void FAQClick();
  // Opens the command-line page of the language in use (BatchD.htm, BatchGB.htm).
  void BatchClick();
  // The about box, modal.
  void ButtonInfoClick();

  // The folder test of the output-folder command; tests replace it.
  std::function<bool(const QString&)> isNetworkFolder = &IsNetworkFolder;
  // The mail program's command (xdg-email); tests replace it.
  QString mailCommand = QStringLiteral("xdg-email");

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class WindowHost;
  void BuildMenus();
  void BuildCentre();
  void BuildStatusBar();
  void SetTexts();
  void BuildLanguageMenu();
  void ApplySettings();
  void RestorePlacement();
  void SavePlacement();
  void RestoreFolderTree();
  QByteArray FolderTreeState() const;
  void ApplyFolderPanelWidth();
  void SelectionChanged();
  void UpdateButtons();
  void RefreshEncryptionIndicator();
  void ShowCombineIndicator();
  void ShowPrinter();
  void AddToHistory(const QString& folder);
  void RebuildHistoryMenu();
  void ShowOutputFolder(const QString& text);
  void TreeFolderChanged();
  void SelectWhenListed();
  QString Caption(const QString& name) const;

  WindowHost host_;
  RunRelay relay_{host_, this};
  std::shared_ptr<GhostscriptInstallations> installations_;
  std::unique_ptr<Converter> converter_;
  QStringList orderedFiles_;
  bool running_ = false;
  bool closeAfterRun_ = false;
  QStringList pendingSelection_;  // dropped files waiting for the list to load
  QSet<QString> expanded_;        // folders open in the tree

  QMenu* menuFile_;
  QMenu* menuLanguage_;
  QMenu* menuExtras_;
  QMenu* menuHelp_;
  QMenu* menuFormat_;
  QMenu* menuEncrypt_;
  QMenu* menuProtection_;
  QMenu* menuInternet_;
  QActionGroup* formatGroup_;
  QActionGroup* encryptGroup_;
  QActionGroup* protectionGroup_;
  QActionGroup* languageGroup_;
  QActionGroup* outputGroup_;
  QAction* menuSettings_;
  QAction* menuExit_;
  QAction* menuConnect_;
  QAction* inputFolderItem_;
  QMenu* formatPopup_;
  QMenu* outputDirsPopup_;
  QMenu* printerPopup_;
  QMenu* encryptPopup_;

  QLabel* inputCap_;
  QLabel* inputPath_;
  QLabel* outputCap_;
  QLabel* outputPath_;
  QToolButton* outDirButton_;
  QWidget* background_;
  QSplitter* splitter_;
  QWidget* leftPanel_;
  QFileSystemModel* treeModel_;
  QFileSystemModel* listModel_;
  FileListFilter* listFilter_;
  ExplorerView* tree_;
  ExplorerView* list_;
  QPushButton* mailButton_;
  QPushButton* deleteButton_;
  QPushButton* showButton_;
  QPushButton* cancelButton_;
  QPushButton* startButton_;
  QLabel* startCaption_;
  QProgressBar* progress_;
  QToolButton* keyOn_;
  QToolButton* keyOff_;
  QToolButton* combineOn_;
  QToolButton* combineOff_;
  QLabel* printerPanel_;
};

}  // namespace qm
