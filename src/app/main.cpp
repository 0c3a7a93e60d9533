// Quillmark Pro: one executable for the window and the unattended run.
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "cli/headless_host.h"
#include "gui/dialog_host.h"
#include "gui/main_window.h"
#include "gui/select_language.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "support/error.h"
#include "support/helpers.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"

namespace {

// The owner shown as the documents' author: the user's full name, else the login.
QString OwnerName() {
  if (const passwd* pw = getpwuid(getuid())) {
    QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "");
    gecos = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(pw->pw_name) : gecos;
  }
  return {};
}

// Whether the caller chose the invisible platform itself (tests, benchmarks).
bool OffscreenRequested() {
  return qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
}

// A plain QApplication aborts without a display, so the platform is chosen before
// the application object exists. With a display the window toolkit starts, falling
// back to the invisible platform when the display cannot be reached; without one the
// program stays a console program, unless the invisible platform was asked for.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv) {
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!x11 && !wayland) {
    if (OffscreenRequested() && argc <= 1) return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
  }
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

// The window mode: the main window until it is closed.
int RunWindow() {
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  try {
    qm::MainWindow window(std::make_shared<qm::GhostscriptInstallations>(), OwnerName());
    window.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    throw qm::UserError(QStringLiteral("Create Form - ") + qm::ExceptionText(e));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool offscreenRequested = OffscreenRequested();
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
  } else if (args.isEmpty() && (windows || (offscreenRequested && qobject_cast<QApplication*>(
                                                                     app.get()) != nullptr))) {
    try {
      exitCode = RunWindow();
    } catch (const std::exception& e) {
      Print(stderr, QStringLiteral("Fehler: ") + qm::ExceptionText(e) + QLatin1Char('\n'));
      exitCode = 1;
    }
  } else if (args.isEmpty()) {
    // The window needs a display; without one the program says so and how to use it.
    Print(stderr, qm::Translate(QStringLiteral("Main"), QStringLiteral("NoDisplay"),
                                QStringLiteral("Kein Bildschirm gefunden (DISPLAY oder "
                                               "WAYLAND_DISPLAY): das Fenster kann nicht "
                                               "geöffnet werden.")) +
                      QLatin1Char('\n'));
    Print(stderr, qm::UsageText());
    exitCode = 2;
  } else if (args.contains(QLatin1String("--help"))) {
    Print(stdout, qm::UsageText());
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
