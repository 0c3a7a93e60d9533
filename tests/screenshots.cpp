// Takes PNG screenshots of the dialogs as a user sees them, for the documentation.
// Run under a display (scripts/screenshots.sh starts a private Xvfb):
//   qm_screenshots OUTPUT_FOLDER PROGRAM_FOLDER [LANGUAGE_FILE_NAME]
// Two helpers for the pictures of the help pages:
//   qm_screenshots --help-pages PROGRAM_FOLDER LANGUAGE_FILE_NAME  writes the manual and the
//     FAQ into the data folder and prints their paths
//   qm_screenshots --trim PNG...  cuts the empty ground below a browser's page shot
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <functional>

#include "gui/about_dialog.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/options_dialog.h"
#include "gui/password_dialog.h"
#include "gui/printer_test.h"
#include "gui/select_language.h"
#include "settings/conversion_settings.h"
#include "support/help_pages.h"
#include "support/helpers.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/printers.h"

namespace {

// Folder every picture is saved to, set from the first program argument.
QString g_folder;
// Counts failed or missing pictures; any count above zero makes the program exit with 1.
int g_failures = 0;

// Saves the dialog as the user sees it, with its frame when a window manager draws one.
void SaveShot(QWidget* dialog, const QString& name) {
  // Grabs the screen area of the frame rather than the widget, so the window manager's border is
  // in the picture when one is drawn.
  const QRect frame = dialog->frameGeometry();
  QPixmap shot =
      dialog->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  // When the screen cannot be grabbed, this falls back to the widget's own rendering, which has no
  // frame.
  if (shot.isNull()) shot = dialog->grab();
  const QString file = g_folder + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!shot.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    ++g_failures;
  } else {
    // Each saved path is printed on its own line of standard output; failures go to standard
    // error.
    std::printf("%s\n", qPrintable(file));
  }
}

// Once the modal dialog is up and painted: let `prepare` fill it, grab it with its
// frame (when a window manager draws one), save it, close it.
void GrabNextDialog(const QString& name, std::function<void(QWidget*)> prepare = {}) {
  // Must be called before the blocking call that opens the dialog. The timer then fires inside the
  // dialog's own event loop, 400 ms after the call.
  QTimer::singleShot(400, [name, prepare] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) {
      std::fprintf(stderr, "no dialog for %s\n", qPrintable(name));
      ++g_failures;
      return;
    }
    if (prepare) prepare(dialog);
    // A further 300 ms lets the dialog repaint what `prepare` changed before the picture is taken.
    QTimer::singleShot(300, [name, dialog] {
      SaveShot(dialog, name);
      // A message box is closed through its escape button; anything else is treated as a QDialog
      // and rejected, which ends the blocking call.
      if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton())
        box->escapeButton()->click();
      else
        static_cast<QDialog*>(dialog)->reject();
    });
  });
}

// Grabs every page of the options dialog once it is up: each entry names the file
// and the outer and inner page to show.
void GrabOptionPages(const QString& suffix) {
  // Sets up a timeline on the dialog. Each page is switched to, shot 300 ms later, and the next
  // switch follows 100 ms after the shot: switches at 0, 400, 800, and so on, shots at 300, 700,
  // 1100, and so on. The last shot is at 2300 ms and the dialog is rejected at 2400 ms.
  QTimer::singleShot(400, [suffix] {
    auto* dialog = QApplication::activeModalWidget();
    if (!dialog) {
      std::fprintf(stderr, "no options dialog\n");
      ++g_failures;
      return;
    }
    struct Page {
      const char* name;
      int outer, inner;
    };
    // Each entry gives the file name and the indexes of the outer and the inner tab to show.
    static const Page pages[] = {{"options-1-install", 0, 0},  {"options-2-input", 1, 0},
                                 {"options-3-pdf", 2, 0},      {"options-4-encryption", 2, 1},
                                 {"options-5-pictures", 2, 2}, {"options-6-tiff", 2, 3}};
    auto* outer = dialog->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    auto* inner = dialog->findChild<QTabWidget*>(QStringLiteral("PageControlAusgabe"));
    int delay = 0;
    for (const Page& page : pages) {
      // The timers are attached to the dialog, so they do not fire after it is gone.
      QTimer::singleShot(delay, dialog, [=] {
        outer->setCurrentIndex(page.outer);
        inner->setCurrentIndex(page.inner);
      });
      delay += 300;
      QTimer::singleShot(delay, dialog,
                         [=] { SaveShot(dialog, QString::fromLatin1(page.name) + suffix); });
      delay += 100;
    }
    QTimer::singleShot(delay, dialog, [dialog] { static_cast<QDialog*>(dialog)->reject(); });
  });
}

// Blocks the caller for `ms` milliseconds while a local event loop keeps painting and timers
// running.
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A PostScript document of `pages` pages, slow enough to watch a run.
QByteArray SamplePostScript(const QString& title, int pages) {
  // A page-by-page PostScript header with title and page count, then one page for each number from
  // 1 to `pages`.
  QByteArray ps = "%!PS-Adobe-3.0\n%%Title: " + title.toUtf8() + "\n%%Pages: " +
                  QByteArray::number(pages) + "\n%%EndComments\n";
  // Each page prints the title and page number, then draws 401 lines of text as the loop counts
  // from 0 to 400, which is what makes a 60-page document slow to convert.
  for (int p = 1; p <= pages; ++p)
    ps += "%%Page: " + QByteArray::number(p) + " " + QByteArray::number(p) +
          "\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (" + title.toUtf8() +
          " " + QByteArray::number(p) +
          ") show 0 1 400 { 72 exch 600 exch sub moveto (lorem ipsum dolor) show } for "
          "showpage\n";
  return ps + "%%EOF\n";
}

// The main window on a folder of documents: the list, the format pop-up, a run.
void GrabMainWindow(const QString& suffix) {
  // The temporary folder and every file in it are removed when the function returns, after the
  // window is gone.
  QTemporaryDir home;
  const QString docs = home.path() + QStringLiteral("/Documents");
  QDir().mkpath(docs + QStringLiteral("/Archive"));
  auto write = [&docs](const QString& name, const QByteArray& data) {
    QFile f(docs + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly)) f.write(data);
  };
  write(QStringLiteral("Annual report.ps"), SamplePostScript(QStringLiteral("Annual report"), 60));
  write(QStringLiteral("Invoice 2024-117.ps"), SamplePostScript(QStringLiteral("Invoice"), 60));
  write(QStringLiteral("Minutes.ps"), SamplePostScript(QStringLiteral("Minutes"), 60));
  // Empty office files are enough for them to appear in the list.
  write(QStringLiteral("Budget.xlsx"), QByteArray());
  write(QStringLiteral("Letter.docx"), QByteArray());
  write(QStringLiteral("notes.txt"), "not listed");
  {
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(0x4A, 0x90, 0xD9));
    photo.save(docs + QStringLiteral("/Holiday photo.png"));
    QPdfWriter pdf(docs + QStringLiteral("/Brochure.pdf"));
    QPainter painter(&pdf);
    painter.drawText(100, 100, QStringLiteral("Brochure"));
  }
  // For as long as the window runs, settings are read from and written to a file in the temporary
  // folder; the last line resets this with an empty path.
  qm::SetSettingsFile(home.path() + QStringLiteral("/settings.ini"));

  qm::MainWindow window(std::make_shared<qm::GhostscriptInstallations>(),
                        QStringLiteral("Screenshot"));
  window.resize(760, 520);
  window.show();
  Wait(400);
  window.ShowFolder(docs);
  auto* list = window.findChild<QTreeView*>(QStringLiteral("VirtualExplorerListview"));
  list->sortByColumn(0, Qt::AscendingOrder);
  const QStringList chosen = {docs + QStringLiteral("/Minutes.ps"),
                              docs + QStringLiteral("/Annual report.ps"),
                              docs + QStringLiteral("/Invoice 2024-117.ps")};
  // Selection may not be possible until the list has filled, so it is retried every 50 ms, up to
  // 100 times (about 5 seconds).
  for (int i = 0; i < 100 && !window.SelectFiles(chosen); ++i) Wait(50);
  Wait(400);
  SaveShot(&window, QStringLiteral("main-1-folder") + suffix);

  // The start button's format menu, with the window behind it.
  auto* popup = window.findChild<QMenu*>(QStringLiteral("PopupMenuAusgabeformat"));
  auto* start = window.findChild<QPushButton*>(QStringLiteral("ButtonStart"));
  // Opens the format menu at the centre of the start button.
  popup->popup(start->mapToGlobal(QPoint(start->width() / 2, start->height() / 2)));
  Wait(400);
  {
    // The menu can reach outside the window, so the grabbed area is the union of both rectangles.
    const QRect area = window.frameGeometry().united(popup->geometry());
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = g_folder + QStringLiteral("/main-2-format-menu") + suffix +
                         QStringLiteral(".png");
    if (!shot.save(file)) ++g_failures;
    else std::printf("%s\n", qPrintable(file));
  }
  popup->hide();

  // The Tools menu with encryption on and its submenu open: format, encryption,
  // protection and combining in one picture.
  window.EncryptionClick(2);
  // Opening the menu through the menu bar's active action and a Right key press on the Tools menu
  // shows both menus on screen at once.
  auto* tools = window.findChild<QMenu*>(QStringLiteral("menuExtras"));
  auto* encrypt = window.findChild<QMenu*>(QStringLiteral("menuEncrypt"));
  window.menuBar()->setActiveAction(tools->menuAction());
  Wait(300);
  tools->setActiveAction(encrypt->menuAction());
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(tools, &right);
  Wait(400);
  {
    const QRect area =
        window.frameGeometry().united(tools->geometry()).united(encrypt->geometry());
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file =
        g_folder + QStringLiteral("/main-4-tools-menu") + suffix + QStringLiteral(".png");
    if (!shot.save(file)) ++g_failures;
    else std::printf("%s\n", qPrintable(file));
  }
  // Both menus are closed before the run, so no open menu stands in front of the progress picture.
  encrypt->hide();
  tools->hide();
  window.EncryptionClick(0);  // the run below must not ask for a password

  // A run in progress: shot once the bar has moved; the closing message is answered.
  bool shot = false;
  // Polls every 30 ms while ButtonStartClick runs. It takes a single picture once the run has
  // started and the bar has moved, and it answers any message box through its escape button, so
  // the run's closing message does not block.
  QTimer watch;
  watch.setInterval(30);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBarStatus"));
    if (!shot && window.running() && bar->value() > 0) {
      shot = true;
      SaveShot(&window, QStringLiteral("main-3-running") + suffix);
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box && box->escapeButton())
      box->escapeButton()->click();
  });
  watch.start();
  // Once this call returns, stopping the watch ends the polling; if no picture was taken by then,
  // it counts as a failure.
  window.ButtonStartClick();
  watch.stop();
  if (!shot) {
    std::fprintf(stderr, "no shot of the run\n");
    ++g_failures;
  }
  qm::SetSettingsFile(QString());
}

}  // namespace

// Cuts the rows below the page's last content: a browser's shot is taken taller
// than the page, and the rest is the page's ground colour.
bool TrimBelow(const QString& file) {
  // The colour of the bottom-left pixel is taken as the page's ground. Rows are checked from the
  // bottom up until one holds any other colour. The image keeps 24 rows below that row, never more
  // than its height: in a 1000-row image whose last content row is 599, 623 rows remain.
  QImage image(file);
  if (image.isNull()) return false;
  const QRgb ground = image.pixel(0, image.height() - 1);
  int last = image.height() - 1;
  // Row 0 is never tested, so a picture with no content at all shrinks to 24 rows.
  for (; last > 0; --last) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(last));
    bool empty = true;
    for (int x = 0; x < image.width() && empty; ++x) empty = row[x] == ground;
    if (!empty) break;
  }
  return image.copy(0, 0, image.width(), std::min(image.height(), last + 24)).save(file);
}

// Called only with "--trim" or "--help-pages" as the first argument. --trim returns 1 if any file
// could not be read or saved. --help-pages needs exactly the program folder and the language file
// name, returns 2 otherwise and returns 1 if writing a page throws.
int HelperMode(const QStringList& args) {
  if (args.at(1) == QStringLiteral("--trim")) {
    for (const QString& file : args.mid(2))
      if (!TrimBelow(file)) ++g_failures;
    return g_failures == 0 ? 0 : 1;
  }
  if (args.size() != 4) return 2;
  qm::SetProgramFolder(args.at(2));
  qm::LoadLanguageFile(qm::ProgramFolder() + args.at(3));
  try {
    // The two paths are printed in order, manual first, then the FAQ.
    std::printf("%s\n%s\n", qPrintable(qm::WriteManualPage()), qPrintable(qm::WriteFAQPage()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  // The helper modes use a QCoreApplication, so they need no display.
  if (argc > 1 && (std::strcmp(argv[1], "--trim") == 0 || std::strcmp(argv[1], "--help-pages") == 0)) {
    QCoreApplication app(argc, argv);
    return HelperMode(QCoreApplication::arguments());
  }
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  // Needs the output folder and program folder; the language file name is optional.
  if (args.size() < 3) {
    std::fprintf(stderr,
                 "usage: qm_screenshots OUTPUT_FOLDER PROGRAM_FOLDER [LANGUAGE_FILE_NAME]\n");
    return 2;
  }
  g_folder = args.at(1);
  QDir().mkpath(g_folder);
  qm::SetProgramFolder(args.at(2));
  if (args.size() > 3) qm::LoadLanguageFile(qm::ProgramFolder() + args.at(3));
  // Every picture name ends in a dash and the language file's base name, for example "-english"
  // for english.lng, or in "-default" when no language is given.
  const QString suffix = args.size() > 3 ? QLatin1Char('-') + QFileInfo(args.at(3)).baseName()
                                         : QStringLiteral("-default");

  // The two password fields are filled with different texts, and focus is left on the second one.
  GrabNextDialog(QStringLiteral("password") + suffix, [](QWidget* dialog) {
    auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("EditPDFPasswordEncryp"));
    auto* second = dialog->findChild<QLineEdit*>(QStringLiteral("EditPDFPasswordEncryp2"));
    first->setText(QStringLiteral("Secret42"));
    second->setText(QStringLiteral("Secret"));
    second->setFocus();
  });
  // The answer and the save flag are only there because the call needs them; the dialog is always
  // rejected by GrabNextDialog.
  QString password;
  bool save = false;
  qm::PasswordDialog::AskPassword(
      password, save,
      qm::Translate("Main", "InputPswProt",
                    QStringLiteral("Bitte geben Sie das Passwort zum Abschalten vom "
                                   "Dokumentenschutz ein.")));

  GrabNextDialog(QStringLiteral("question") + suffix);
  qm::ShowHtmlMessage(
      nullptr, QString(),
      qm::Translate("Main", "ConfirmDel",
                    QStringLiteral("Sollen die ausgewählten Dateien wirklich gelöscht werden?")),
      0, qm::mbYes | qm::mbNo, qm::DlgKind::Confirmation);

  GrabNextDialog(QStringLiteral("notice") + suffix);
  qm::ShowHtmlMessage(
      nullptr,
      qm::Translate("Main", "GraphicError1",
                    QStringLiteral("Eine ausgewählte Datei wird nicht konvertiert.")),
      qm::Translate("Main", "GraphicErrorEnd",
                    QStringLiteral("Entweder haben Sie PDF-Dateien oder Grafikdateien (TIFF/PCX) "
                                   "gewählt, diese Dateien können aber nicht direkt in ein "
                                   "anderes Format konvertiert werden! Um Grafiken zu "
                                   "konvertieren, fügen Sie diese bitte in ein Worddokument ein "
                                   "und konvertieren Sie dieses dann.")),
      0, qm::mbOK, qm::DlgKind::Warning);

  // When the language list has entries, the first one is selected before the picture.
  GrabNextDialog(QStringLiteral("language") + suffix, [](QWidget* dialog) {
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ListBoxLng"));
    if (list && list->count() > 0) list->setCurrentRow(0);
  });
  qm::LanguageDialog::Choose();

  // The options dialog with the settings a first start has.
  {
    // The pool and settings live only in this block; the option pages are shot while Edit blocks.
    qm::GhostscriptInstallations pool;
    qm::ConversionSettings settings;
    settings.ghostscript = pool.DefaultInstallation();
    settings.printer = qm::GetDefaultPrinter();
    settings.userSetName1 = qm::Translate("Main", "PermNoPrint", QStringLiteral("No Print"));
    settings.userSetName2 = qm::Translate("Main", "PermNoEdit", QStringLiteral("No Edit"));
    settings.userSetName3 = qm::Translate("Main", "PermNoCopy", QStringLiteral("No Copy"));
    settings.postScriptFolder = qm::GetTempFolder();
    settings.usePostScriptFolder = true;
    // Must be set up before Edit, whose modal loop runs the timeline.
    GrabOptionPages(suffix);
    qm::OptionsDialog::Edit(settings, pool);
  }

  // The printer test's verdict on the default printer.
  try {
    // If the printer test throws, no box is shown and the failure is counted.
    const qm::PrinterTestOutcome outcome = qm::RunPrinterTest(qm::GetDefaultPrinter());
    QString headline, text;
    qm::PrinterTestMessage(outcome, headline, text);
    GrabNextDialog(QStringLiteral("printer-test") + suffix);
    qm::ShowHtmlMessage(nullptr, headline, text, 0, qm::mbOK, qm::DlgKind::Information);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "printer test: %s\n", e.what());
    ++g_failures;
  }

  // The about box.
  {
    qm::GhostscriptInstallations pool;
    // The box names the running program, which here is this tool.
    GrabNextDialog(QStringLiteral("about") + suffix, [](QWidget* dialog) {
      auto* text = dialog->findChild<QLabel*>(QStringLiteral("ElHTMLLabel1"));
      const QString tool = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
      // The program file's name is replaced in the label, so the picture shows a fixed program
      // name instead of this tool's name.
      text->setText(text->text().replace(tool, QStringLiteral("quillmark")));
    });
    qm::AboutDialog::Show(pool, nullptr);
  }

  // The main window comes last, after every modal dialog has been shot and closed.
  GrabMainWindow(suffix);

  // Exits with 1 if any picture failed, 0 otherwise.
  return g_failures == 0 ? 0 : 1;
}
