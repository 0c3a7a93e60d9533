// Quillmark Pro: one executable for the window and the unattended run.
#include <pwd.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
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

// For bench/window.sh only: with QM_BENCH_WINDOW set, the program prints when the
// window (settings loaded) is first on the screen; when the variable names a folder
// it then lists that folder and prints how long that took, how many rows the list
// shows and the longest stall of the event loop meanwhile. Then it quits without
// saving anything.
class BenchWatch : public QObject {
 public:
  BenchWatch(qm::MainWindow& window, const QString& folder) : window_(window), folder_(folder) {
    window.windowHandle()->installEventFilter(this);
    if (window.windowHandle()->isExposed()) {
      exposed_ = true;
      QTimer::singleShot(0, this, [this] { Shown(); });
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !exposed_ && window_.windowHandle()->isExposed()) {
      exposed_ = true;
      // The expose paints the window; the report follows once that is done.
      QTimer::singleShot(0, this, [this] { Shown(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static void Say(const char* what, const QString& rest = QString()) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("%s %lld.%09ld%s\n", what, static_cast<long long>(now.tv_sec), now.tv_nsec,
                qPrintable(rest));
    std::fflush(stdout);
  }

  void Shown() {
    Say("shown");
    auto* list = window_.findChild<QAbstractItemView*>(QStringLiteral("VirtualExplorerListview"));
    auto* proxy = list ? qobject_cast<QSortFilterProxyModel*>(list->model()) : nullptr;
    auto* model = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
    if (!QFileInfo(folder_).isDir() || model == nullptr) {
      QCoreApplication::exit(0);
      return;
    }
    const QString path = QFileInfo(folder_).absoluteFilePath();
    connect(model, &QFileSystemModel::directoryLoaded, this, [this, list, path](const QString& p) {
      if (p != path) return;
      // Rows come in through queued updates before this signal; the sort follows them.
      QTimer::singleShot(0, this, [this, list] {
        const qint64 ms = clock_.elapsed();
        Say("listed", QStringLiteral(" %1 ms, %2 rows, longest stall %3 ms")
                          .arg(ms)
                          .arg(list->model()->rowCount(list->rootIndex()))
                          .arg(std::max(longestGap_, lastTick_.elapsed())));
        QCoreApplication::exit(0);
      });
    });
    // A timer that should tick every 5 ms; the longest gap between ticks is how long
    // the window could not answer.
    auto* ticker = new QTimer(this);
    ticker->setTimerType(Qt::PreciseTimer);
    ticker->setInterval(5);
    connect(ticker, &QTimer::timeout, this,
            [this] { longestGap_ = std::max(longestGap_, lastTick_.restart()); });
    clock_.start();
    lastTick_.start();
    ticker->start();
    window_.ShowFolder(path);
  }

  qm::MainWindow& window_;
  QString folder_;
  bool exposed_ = false;
  QElapsedTimer clock_, lastTick_;
  qint64 longestGap_ = 0;
};

// The window mode: the main window until it is closed.
int RunWindow() {
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  try {
    qm::MainWindow window(std::make_shared<qm::GhostscriptInstallations>(), OwnerName());
    window.show();
    std::unique_ptr<BenchWatch> bench;
    if (qEnvironmentVariableIsSet("QM_BENCH_WINDOW"))
      bench = std::make_unique<BenchWatch>(window, qEnvironmentVariable("QM_BENCH_WINDOW"));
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
  // Ties the window to its menu entry (quillmark.desktop) for the desktop's task bar.
  QGuiApplication::setDesktopFileName(QStringLiteral("quillmark"));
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
