/*
 * Starts desktop helper programs without waiting for them and reports the primary screen's size.
 * Each QProcess is parented to the application and deletes itself on finish or on a failed start,
 * the one case where Qt emits no finished signal. Output of xdg-open is discarded and its failures
 * are only logged, while mail failures are also shown in a message box. ProductWebPage joins the
 * site's address and a path.
 */
#include "gui/desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include "gui/message_box.h"
#include "support/log.h"
#include "support/translate.h"

namespace qm {

QString ProductWebPage(const QString& path) {
  QString site = QString::fromLatin1(kProductWebSite);
  if (path.isEmpty()) return site;
  // Avoids a doubled slash: a site ending in "/" plus "/redir/gs" keeps only one.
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
                     // Other errors, such as a crash, are followed by finished, which does the
                     // logging and cleanup.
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

void StartMailProgram(QWidget* owner, const QString& command, const QStringList& args) {
  // Parented to the application: a mail program still open when the window that
  // started it closes must not be killed with it.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(command);
  process->setArguments(args);
  process->setStandardInputFile(QProcess::nullDevice());
  // The QPointer turns null if the owner is destroyed before the process reports, and the message
  // then appears without a parent.
  const QPointer<QWidget> reportTo(owner);
  auto report = [reportTo](const QString& why) {
    WriteLog(QStringLiteral("Mail: ") + why);
    ShowHtmlMessage(reportTo.data(), QString(),
                    Translate(QStringLiteral("Main"), QStringLiteral("MailFehler"),
                              QStringLiteral("Fehler beim Aufruf vom Mailprogramm")) +
                        QStringLiteral(":\n") + why,
                    0, mbOK, DlgKind::Error);
  };
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, report](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     process->deleteLater();
                     // deleteLater only takes effect in the event loop, so process can still be
                     // read for the message here.
                     report(process->program() + QStringLiteral(": ") + process->errorString());
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, report](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     if (status != QProcess::NormalExit || code != 0)
                       report(QStringLiteral("%1: exit %2").arg(process->program()).arg(code));
                   });
  process->start();
}

ScreenFacts PrimaryScreenFacts() {
  ScreenFacts facts;
  // A process without a GUI application has no screen to ask, and the facts stay zero.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return facts;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    facts.width = screen->geometry().width();
    facts.height = screen->geometry().height();
    facts.dpi = qRound(screen->logicalDotsPerInchY());
  }
  return facts;
}

}  // namespace qm
