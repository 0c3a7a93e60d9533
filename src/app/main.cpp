// Quillmark Pro: one executable for the window and the unattended run.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "cli/headless_host.h"
#include "conversion/run.h"
#include "ghostscript/ghostscript.h"
#include "settings/conversion_settings.h"
#include "support/helpers.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "support/unicode_exception.h"

#include <pwd.h>
#include <unistd.h>

namespace {

QString Usage() {
  return qm::Translate(
      "Main", "CmdUsage",
      QStringLiteral(
          "Aufruf: quillmark [Optionen] Dateien...\n"
          "\n"
          "Wandelt PostScript- und Druckdateien (.ps, .prn) ohne Fenster in PDF, JPEG, BMP,\n"
          "PCX oder TIFF um. Dateimasken mit * und ? sind erlaubt; @datei liest weitere\n"
          "Argumente zeilenweise aus einer Antwortdatei.\n"
          "\n"
          "Optionen (Wahrheitswerte: ja, yes, on, true, wahr):\n"
          "  -format=pdf|jpeg|bmp|pcx|tiff     Ausgabeformat\n"
          "  -outdir=ORDNER                    Ausgabeordner (sonst der Ordner der Eingabe)\n"
          "  -combine=ja                       alle Ausgaben in ein Dokument\n"
          "  -appendformatstr=MUSTER           Datum und Zeit an den Dateinamen anhängen\n"
          "  -pdftitlefix=TEXT, -pdftitlepre=TEXT, -pdftitlesuf=TEXT, -pdftitledoc\n"
          "  -paper=NAME, -papercmw=/-papercmh=, -paperinw=/-paperinh=, -paperpxw=/-paperpxh=\n"
          "  -graphicx=DPI, -graphicy=DPI, -bitmapcolour=SW|GRAY|C16|C256|RGB\n"
          "  -jpegcolour=GRAY|RGB, -jpegquality=0..100\n"
          "  -tifcolour=RGB12|RGB24|G3|G3ELO|2DG3|G4|LZW|PACKBIT, -tifdpi=DPI\n"
          "  -deleteps=, -renameps=, -usepsdir=, -psdir=ORDNER, -renamedoc=, -openreadonly=\n"
          "  -tryopen=nein, -printer=NAME, -gs=PFAD, -permanent\n"
          "  --help, --version\n"
          "\n"
          "Der Rückgabewert ist der Ergebniscode (0 = fehlerfrei, 13 = Fehler beim\n"
          "Konvertieren); Code und Text stehen auch im Abschnitt [Error] der settings.ini.\n"));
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

void Print(std::FILE* f, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), f);
  std::fflush(f);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quillmark Pro"));
  const QStringList args = QCoreApplication::arguments().mid(1);

  qm::StartupTools(!args.isEmpty());

  if (args.contains(QLatin1String("--version"))) {
    Print(stdout, QStringLiteral("Quillmark Pro ") + qm::GetVersionText(QStringLiteral("%d.%d.%d.%d")) +
                      QLatin1Char('\n'));
    return 0;
  }
  if (args.isEmpty() || args.contains(QLatin1String("--help"))) {
    // Until the window exists, a start without arguments only explains itself.
    Print(args.isEmpty() ? stderr : stdout, Usage());
    return args.isEmpty() ? 2 : 0;
  }

  int exitCode = 1;
  try {
    auto pool = std::make_shared<qm::TGhostscriptPool>();
    qm::HeadlessHost host;
    std::unique_ptr<qm::TConverter> converter;
    try {
      converter = std::make_unique<qm::TConverter>(host, pool);
      converter->OwnerName = OwnerName();
      qm::LoadConversionSettings(converter->settings, *pool, qm::SettingsFile());
    } catch (const std::exception& e) {
      throw qm::UniCodeException(QStringLiteral("Create Form - ") + qm::ExceptionText(e));
    }
    QStringList quoted;
    for (const char* const* a = argv; *a != nullptr; ++a) quoted << QString::fromLocal8Bit(*a);
    exitCode = qm::ParameterRun(*converter, args, quoted.join(QLatin1Char(' ')));
  } catch (const std::exception& e) {
    Print(stderr, QStringLiteral("Fehler: ") + qm::ExceptionText(e) + QLatin1Char('\n'));
    exitCode = 1;
  }
  qm::ShutdownTools();
  return exitCode;
}
