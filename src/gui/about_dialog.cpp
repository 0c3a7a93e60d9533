/*
 * Builds the about box as one rich-text label of translated sentences, links, version and office
 * details above a centred OK button. A click on a link reaches LinkClick. The mail target builds
 * the support archive from the Ghostscript pool and the primary screen, then starts the mail
 * program with it attached. Any other target goes to the desktop's opener. Show runs the box
 * modally, and the layout fixes its size.
 */
#include "gui/about_dialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/desktop.h"
#include "gui/message_box.h"
#include "settings/support_archive.h"
#include "support/error.h"
#include "support/format.h"
#include "support/helpers.h"
#include "support/translate.h"
#include "system/office_installation.h"

namespace qm {

namespace {

constexpr int kTextWidth = 527;

// Looks the key up in the InfoDialog section, with the German text as fallback.
QString Info(const char* key, const QString& german) {
  return Translate(QStringLiteral("InfoDialog"), QLatin1String(key), german);
}

QString Link(const QString& target, const QString& text) {
  // Target and text are both HTML-escaped, so an ampersand or quote in them cannot break the
  // markup.
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped());
}

QString ProgramFileName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString VersionText() {
  return GetVersionText(QStringLiteral("%d.%d (build %3:d)"));
}

// "&OK" shows as "OK": the first "&" is the translator's access-key marker, which
// this button does not use; any other "&" is shown as it is.
QString ButtonCaption(QString text) {
  // Example: "O&K & Co" loses its first ampersand to give "OK & Co", then the rest doubles to "OK
  // && Co", which the button shows as "OK & Co" with no access key.
  const qsizetype amp = text.indexOf(QLatin1Char('&'));
  if (amp >= 0) text.remove(amp, 1);
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

AboutDialog::AboutDialog(const GhostscriptInstallations& pool, QWidget* owner)
    : QDialog(owner), pool_(pool) {
  setObjectName(QStringLiteral("FormInfo"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  const QString caption = Info("Caption", QStringLiteral("Information"));
  setWindowTitle(caption);
  setAccessibleName(caption);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(240, 240, 240));
  setPalette(grey);
  setAutoFillBackground(true);

  const QString site = QString::fromLatin1(kProductWebSite);
  // ReplaceFirst fills only the first %s of each translated sentence with its link.
  const QString s = QStringLiteral("%s");
  const QString html =
      QStringLiteral("<img src=\":/quillmark/logo.png\"><br>") +
      ReplaceFirst(Info("GetInfos", QStringLiteral("Weitere Information und neuere Versionen "
                                                   "dieses Programmes finden Sie auf: %s")),
                   s, Link(site, QUrl(site).host())) +
      QStringLiteral(".<br><br>") +
      ReplaceFirst(Info("SendQuestion", QStringLiteral("Anfragen richten Sie bitte direkt an: %s")),
                   s, Link(QLatin1String(kMailTarget), QString::fromLatin1(kSupportAddress))) +
      QStringLiteral(".<br><br>") + ProgramFileName().toHtmlEscaped() +
      QStringLiteral(" - Version ") + VersionText() + QStringLiteral("<br><br>") + GetOfficeInfo();

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("ElHTMLLabel1"));
  text_->setTextFormat(Qt::RichText);
  text_->setText(html);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setMinimumWidth(kTextWidth);
  // Links by Tab and Enter as well as by the mouse.
  text_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // Its accessible name is its whole text, read as plain text.
  text_->setFocusPolicy(Qt::StrongFocus);
  connect(text_, &QLabel::linkActivated, this, [this](const QString& link) { LinkClick(link); });

  ok_ = new QPushButton(ButtonCaption(Info("ButtonOK", QStringLiteral("OK"))), this);
  ok_->setObjectName(QStringLiteral("ButtonOK"));
  QFont bold = ok_->font();
  bold.setBold(true);
  ok_->setFont(bold);
  ok_->setDefault(true);
  // The accessible name undoes the doubling so a screen reader hears single ampersands.
  ok_->setAccessibleName(ok_->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(14);
  layout->addWidget(text_);
  layout->addLayout(buttons);
  // The dialog takes the layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Focus starts on OK rather than on the label, which can take focus too.
  ok_->setFocus();
}

void AboutDialog::LinkClick(const QString& target) {
  // Only the exact kMailTarget word counts as the support link; everything else is handed to the
  // desktop as an address.
  if (target == QLatin1String(kMailTarget))
    SendQuestion();
  else
    OpenWithDesktop(target);
}

void AboutDialog::SendQuestion() {
  QString archive;
  try {
    // Building the archive can throw; the error text is escaped before it goes into the rich
    // message.
    archive = BuildSupportArchive(pool_, PrimaryScreenFacts());
  } catch (const std::exception& e) {
    // Without its archive the mail would tell the supporter nothing.
    ShowHtmlMessage(this, QString(), ExceptionText(e).toHtmlEscaped(), 0, mbOK, DlgKind::Error);
    return;
  }
  // The call returns at once; start failures and non-zero exits are reported later by
  // StartMailProgram.
  StartMailProgram(
      this, mailCommand,
      {QStringLiteral("--subject"), ProgramFileName() + QStringLiteral(" - ") + VersionText(),
       QStringLiteral("--attach"), archive, QString::fromLatin1(kSupportAddress)});
}

void AboutDialog::Show(const GhostscriptInstallations& pool, QWidget* owner) {
  AboutDialog dialog(pool, owner);
  dialog.exec();
}

}  // namespace qm
