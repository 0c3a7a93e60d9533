// Quillmark Pro: one executable for the window and the unattended run.
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "cli/headless_host.h"
#include "gui/dialog_host.h"
#include "gui/select_language.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "support/error.h"
#include "support/helpers.h"
#include "support/html.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"

namespace {

// One line in the language file: its lines are separated by "<br>".
QString Usage() {
  return qm::PlainText(qm::Translate(
      "Main", "CmdUsage",
      QStringLiteral(
          "Aufruf: quillmark [Optionen] Dateien...<br>"
          "<br>"
          "Wandelt PostScript- und Druckdateien (.ps, .prn) ohne Fenster in PDF, JPEG, BMP,<br>"
          "PCX oder TIFF um. Dateimasken mit * und ? sind erlaubt; @datei liest weitere<br>"
          "Argumente zeilenweise aus einer Antwortdatei.<br>"
          "<br>"
          "Optionen (Wahrheitswerte: ja/nein, yes/no, an/aus, on/off, wahr/falsch, true/false, 1/0):<br>"
          "  -format=pdf|jpeg|bmp|pcx|tiff     Ausgabeformat<br>"
          "  -outdir=ORDNER                    Ausgabeordner (sonst der Ordner der Eingabe)<br>"
          "  -combine=ja                       alle Ausgaben in ein Dokument<br>"
          "  -appendformatstr=MUSTER           Datum und Zeit an den Dateinamen anhängen<br>"
          "  -pdftitlefix=TEXT, -pdftitlepre=TEXT, -pdftitlesuf=TEXT, -pdftitledoc<br>"
          "  -paper=NAME, -papercmw=/-papercmh=, -paperinw=/-paperinh=, -paperpxw=/-paperpxh=<br>"
          "  -graphicx=DPI, -graphicy=DPI, -bitmapcolour=SW|GRAY|C16|C256|RGB<br>"
          "  -jpegcolour=GRAY|RGB, -jpegquality=0..100<br>"
          "  -tifcolour=RGB12|RGB24|G3|G3ELO|2DG3|G4|LZW|PACKBIT, -tifdpi=DPI<br>"
          "  -deleteps=, -renameps=, -usepsdir=, -psdir=ORDNER, -renamedoc=, -openreadonly=<br>"
          "  -tryopen=nein, -printer=NAME, -gs=PFAD, -permanent<br>"
          "  --                                Ende der Optionen: danach nur Dateinamen<br>"
          "  --help, --version<br>"
          "<br>"
          "Der Rückgabewert ist der Ergebniscode (0 = fehlerfrei, 13 = Fehler beim<br>"
          "Konvertieren); Code und Text stehen auch im Abschnitt [Error] der settings.ini,<br>"
          "jeder Fehler außerdem in einer Zeile auf der Standardfehlerausgabe.<br>")));
}

// The owner shown as the documents' author: the user's full name, else the login.
QString OwnerName() {
  if (const passwd* pw = getpwuid(getuid())) {
    QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "");
    gecos = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(pw->pw_name) : gecos;
  }
  return {};
}

// A plain QApplication aborts without a display, so the platform is chosen before
// the application object exists. With a display the window toolkit starts, falling
// back to the invisible platform when the display cannot be reached; without one the
// program stays a console program.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv) {
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!x11 && !wayland) return std::make_unique<QCoreApplication>(argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", x11 ? "xcb;offscreen" : "wayland;xcb;offscreen");
  return std::make_unique<QApplication>(argc, argv);
}

void Print(std::FILE* f, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), f);
  std::fflush(f);
}

// The host that asks the run's questions: dialogs where someone can see them,
// else the terminal.
std::unique_ptr<qm::RunHost> MakeHost(bool windows) {
  if (windows) return std::make_unique<qm::DialogHost>();
  return std::make_unique<qm::HeadlessHost>();
}

int RunUnattended(const QStringList& args, bool windows, char** argv) {
  auto installations = std::make_shared<qm::GhostscriptInstallations>();
  const std::unique_ptr<qm::RunHost> host = MakeHost(windows);
  std::unique_ptr<qm::Converter> converter;
  try {
    converter = std::make_unique<qm::Converter>(*host, installations);
    converter->ownerName = OwnerName();
    qm::LoadConversionSettings(converter->settings, *installations, qm::SettingsFile());
  } catch (const std::exception& e) {
    throw qm::UserError(QStringLiteral("Create Form - ") + qm::ExceptionText(e));
  }
  QStringList quoted;
  for (const char* const* a = argv; *a != nullptr; ++a) quoted << QString::fromLocal8Bit(*a);
  return qm::RunCommandLine(*converter, args, quoted.join(QLatin1Char(' ')));
}

}  // namespace

int main(int argc, char** argv) {
  const std::unique_ptr<QCoreApplication> app = CreateApplication(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quillmark Pro"));
  const QStringList args = QCoreApplication::arguments().mid(1);
  // Questions and the first start's language choice need someone who can see them.
  const bool windows = qm::CanShowWindows();
  qm::StartUp(!args.isEmpty(), windows ? std::function<QString()>(&qm::LanguageDialog::Choose)
                                       : std::function<QString()>());

  int exitCode = 0;
  if (args.contains(QLatin1String("--version"))) {
    Print(stdout, QStringLiteral("Quillmark Pro ") +
                      qm::GetVersionText(QStringLiteral("%d.%d.%d.%d")) + QLatin1Char('\n'));
  } else if (args.isEmpty() || args.contains(QLatin1String("--help"))) {
    // Until the window exists, a start without arguments only explains itself.
    Print(args.isEmpty() ? stderr : stdout, Usage());
    exitCode = args.isEmpty() ? 2 : 0;
  } else {
    try {
      exitCode = RunUnattended(args, windows, argv);
    } catch (const std::exception& e) {
      Print(stderr, QStringLiteral("Fehler: ") + qm::ExceptionText(e) + QLatin1Char('\n'));
      exitCode = 1;
    }
  }
  qm::ShutDown();
  return exitCode;
}
