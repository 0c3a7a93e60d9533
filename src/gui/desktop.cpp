#include "gui/desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include "support/log.h"

namespace qm {

QString ProductWebPage(const QString& path) {
  QString site = QString::fromLatin1(kProductWebSite);
  if (path.isEmpty()) return site;
  if (site.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/'))) site.chop(1);
  return site + path;
}

void OpenWithDesktop(const QString& target) {
  // Parented to the application so that it outlives the dialog that asked for it.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(QStringLiteral("xdg-open"));
  process->setArguments({target});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, target](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     WriteLog(QStringLiteral("xdg-open startet nicht: ") + target);
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, target](int code, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || code != 0)
                       WriteLog(QStringLiteral("xdg-open %1: Fehler %2").arg(target).arg(code));
                     process->deleteLater();
                   });
  process->start();
}

ScreenFacts PrimaryScreenFacts() {
  ScreenFacts facts;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return facts;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    facts.width = screen->geometry().width();
    facts.height = screen->geometry().height();
    facts.dpi = qRound(screen->logicalDotsPerInchY());
  }
  return facts;
}

}  // namespace qm
