// Takes PNG screenshots of the dialogs as a user sees them, for the documentation.
// Run under a display (scripts/screenshots.sh starts a private Xvfb):
//   qm_screenshots OUTPUT_FOLDER PROGRAM_FOLDER [LANGUAGE_FILE_NAME]
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "gui/message_box.h"
#include "gui/password_dialog.h"
#include "gui/select_language.h"
#include "support/paths.h"
#include "support/translate.h"

namespace {

QString g_folder;
int g_failures = 0;

// Once the modal dialog is up and painted: let `prepare` fill it, grab it with its
// frame (when a window manager draws one), save it, close it.
void GrabNextDialog(const QString& name, std::function<void(QWidget*)> prepare = {}) {
  QTimer::singleShot(400, [name, prepare] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) {
      std::fprintf(stderr, "no dialog for %s\n", qPrintable(name));
      ++g_failures;
      return;
    }
    if (prepare) prepare(dialog);
    QTimer::singleShot(300, [name, dialog] {
      const QRect frame = dialog->frameGeometry();
      QPixmap shot =
          dialog->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
      if (shot.isNull()) shot = dialog->grab();
      const QString file = g_folder + QLatin1Char('/') + name + QStringLiteral(".png");
      if (!shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        ++g_failures;
      } else {
        std::printf("%s\n", qPrintable(file));
      }
      if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton())
        box->escapeButton()->click();
      else
        static_cast<QDialog*>(dialog)->reject();
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 3) {
    std::fprintf(stderr,
                 "usage: qm_screenshots OUTPUT_FOLDER PROGRAM_FOLDER [LANGUAGE_FILE_NAME]\n");
    return 2;
  }
  g_folder = args.at(1);
  QDir().mkpath(g_folder);
  qm::SetProgramFolder(args.at(2));
  if (args.size() > 3) qm::LoadLanguageFile(qm::ProgramFolder() + args.at(3));
  const QString suffix = args.size() > 3 ? QLatin1Char('-') + QFileInfo(args.at(3)).baseName()
                                         : QStringLiteral("-default");

  GrabNextDialog(QStringLiteral("password") + suffix, [](QWidget* dialog) {
    auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("EditPDFPasswordEncryp"));
    auto* second = dialog->findChild<QLineEdit*>(QStringLiteral("EditPDFPasswordEncryp2"));
    first->setText(QStringLiteral("Secret42"));
    second->setText(QStringLiteral("Secret"));
    second->setFocus();
  });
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

  GrabNextDialog(QStringLiteral("language") + suffix, [](QWidget* dialog) {
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ListBoxLng"));
    if (list && list->count() > 0) list->setCurrentRow(0);
  });
  qm::LanguageDialog::Choose();

  return g_failures == 0 ? 0 : 1;
}
