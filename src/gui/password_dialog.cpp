/*
 * Builds and runs a fixed-size modal dialog that asks for a password or for its repetition, with a
 * save box shown only in the asking mode. The constructor lays out the widgets, sizes the window
 * and installs the dialog as key filter on every child, so Enter and Escape reach OK and Cancel
 * from any control while the password fields refuse other unwanted keys. OK is enabled only while
 * the two fields hold the same text. AskPassword and RepeatPassword each make a dialog, seed its
 * fields, run it and copy the values back only on OK.
 */
#include "gui/password_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "job/host.h"
#include "support/translate.h"

namespace qm {

namespace {

// The design's hint of both fields; it belongs to the window, not to the language file.
const char kFieldHint[] =
    "Dieses Kennwort wird für den Schutz des Dokumentes verwendet. Damit kann der Schutz auch "
    "wieder aufgehoben werden. Geben Sie hier kein Kennwort ein, werden Sie vor jeder "
    "Konvertierung danach gefragt.";

constexpr int kMinWidth = 276;
constexpr int kMinHeight = 154;
// Repeat mode subtracts this from the window height, which the save row's minimum height and
// spacing make up for.
constexpr int kRepeatShrink = 24;  // the save box's row

QLineEdit* PasswordField(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setToolTip(QString::fromUtf8(kFieldHint));
  // Every field made here is masked and held by the same validator as any other field given to
  // MakePasswordField.
  MakePasswordField(edit);
  return edit;
}

bool IsEnter(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

void MakePasswordField(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  // Typing is filtered key by key; the validator also keeps pasted text in bounds.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), edit));
}

// Returns true to drop the key: keys without text, Backspace, Tab, Backtab and Delete pass, as
// does one password character without Ctrl or Meta; anything else beeps and is refused.
bool RefusePasswordKey(const QKeyEvent* key) {
  const QString text = key->text();
  const int k = key->key();
  if (text.isEmpty() || k == Qt::Key_Backspace || k == Qt::Key_Tab || k == Qt::Key_Backtab ||
      k == Qt::Key_Delete)
    return false;
  if (text.size() == 1 && IsPasswordChar(text.at(0)) &&
      !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
    return false;
  QApplication::beep();
  return true;
}

PasswordDialog::PasswordDialog(Mode mode, const QString& message, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormInputPasswort"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(Translate("PswDlg", "Caption", QStringLiteral("Passworteingabe")));

  description_ = new QLabel(message, this);
  description_->setObjectName(QStringLiteral("LabelBeschreibung"));
  description_->setWordWrap(true);
  // Reserves two text lines even for a one-line message.
  description_->setMinimumHeight(2 * description_->fontMetrics().lineSpacing());
  description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* labelPassword = new QLabel(
      Translate("PswDlg", "Password", QStringLiteral("Kennwort")) + QLatin1Char(':'), this);
  labelPassword->setObjectName(QStringLiteral("LabelKennwortCap"));
  auto* labelRepeat = new QLabel(
      Translate("PswDlg", "Wiederholung", QStringLiteral("Wiederholung")) + QLatin1Char(':'), this);
  labelRepeat->setObjectName(QStringLiteral("LabelWdhlCap"));
  edit1_ = PasswordField("EditPDFPasswordEncryp", this);
  edit2_ = PasswordField("EditPDFPasswordEncryp2", this);
  labelPassword->setBuddy(edit1_);
  labelRepeat->setBuddy(edit2_);

  save_ = new QCheckBox(Translate("PswDlg", "SavePsw", QStringLiteral("Passwort speichern")), this);
  save_->setObjectName(QStringLiteral("CheckBoxSave"));

  ok_ = new QPushButton(Translate("Dialogs", "ButtonOK", QStringLiteral("OK")), this);
  ok_->setObjectName(QStringLiteral("ButtonOK"));
  QFont bold = ok_->font();
  bold.setBold(true);
  ok_->setFont(bold);
  ok_->setDefault(true);
  cancel_ =
      new QPushButton(Translate("Dialogs", "ButtonCancel", QStringLiteral("Abbrechen")), this);
  cancel_->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QGridLayout;
  fields->addWidget(labelPassword, 0, 0);
  fields->addWidget(edit1_, 0, 1);
  fields->addWidget(labelRepeat, 1, 0);
  fields->addWidget(edit2_, 1, 1);
  fields->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(description_);
  layout->addLayout(fields);
  layout->addWidget(save_);
  layout->addStretch(1);
  layout->addLayout(buttons);
  // The save box's row must give back at least the 24 pixels the repetition saves.
  save_->setMinimumHeight(
      std::max(save_->sizeHint().height(), kRepeatShrink - std::max(0, layout->spacing())));

  // A fixed window, never smaller than designed, large enough for the fonts in use.
  const QSize hint = layout->totalSizeHint();
  // With an average character width of 7 and a smaller hint, the width is max(276, 46 × 7 = 322) =
  // 322.
  const int width = std::max({kMinWidth, hint.width(), 46 * fontMetrics().averageCharWidth()});
  // A wrapped description can need more height at the chosen width, so that height is asked for
  // when the layout offers it.
  const int height = std::max(
      kMinHeight, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : hint.height());
  if (mode == Mode::Repeat) {
    save_->hide();
    // For example, a height of 170 becomes 146 once the hidden save row is gone.
    setFixedSize(width, height - kRepeatShrink);
  } else {
    setFixedSize(width, height);
  }

  // Only the children that exist now are filtered; a widget added later would not see Enter,
  // Escape or the key check.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  connect(edit1_, &QLineEdit::textChanged, this, [this] { UpdateOKButton(); });
  connect(edit2_, &QLineEdit::textChanged, this, [this] { UpdateOKButton(); });
}

void PasswordDialog::UpdateOKButton() {
  // Nothing changes while the repetition field is hidden or disabled, so OK keeps its last state
  // then.
  if (!edit2_->isHidden() && edit2_->isEnabled()) ok_->setEnabled(edit1_->text() == edit2_->text());
}

// The form sees every key first: Enter and Escape act on its buttons from any control.
bool PasswordDialog::FormKeyDown(QKeyEvent* event) {
  QPushButton* target = nullptr;
  if (IsEnter(event->key()))
    target = ok_;
  else if (event->key() == Qt::Key_Escape)
    target = cancel_;
  else
    return false;
  // The key is consumed even when the button cannot act, so QDialog's own Enter and Escape
  // handling never runs.
  if (!target->isHidden() && target->isEnabled()) target->click();
  return true;  // swallowed either way
}

bool PasswordDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (FormKeyDown(key)) return true;
  // A true result from RefusePasswordKey drops the key; other widgets get every key that is not
  // Enter or Escape.
  if (watched == edit1_ || watched == edit2_) return RefusePasswordKey(key);
  return false;
}

void PasswordDialog::keyPressEvent(QKeyEvent* event) {
  // Handles keys that reach the dialog itself rather than a filtered child.
  if (!FormKeyDown(event)) QDialog::keyPressEvent(event);
}

bool PasswordDialog::AskPassword(QString& password, bool& save, const QString& message,
                                 QWidget* owner) {
  PasswordDialog dialog(Mode::Ask, message, owner);
  dialog.edit1_->clear();
  dialog.edit2_->clear();
  dialog.save_->setChecked(save);
  // Called directly because clearing an already empty field may emit no textChanged; with both
  // fields empty the texts match, so OK starts enabled.
  dialog.UpdateOKButton();
  dialog.edit1_->setFocus();
  // On Cancel or close, neither password nor save is touched.
  if (dialog.exec() != QDialog::Accepted) return false;
  password = dialog.edit1_->text();
  save = dialog.save_->isChecked();
  return true;
}

bool PasswordDialog::RepeatPassword(QString& password, const QString& message, QWidget* owner) {
  PasswordDialog dialog(Mode::Repeat, message, owner);
  // With password "abc" the repetition field starts empty, so OK stays disabled until it also
  // holds "abc".
  dialog.edit1_->setText(password);
  dialog.edit2_->clear();
  dialog.UpdateOKButton();
  dialog.edit2_->setFocus();
  if (dialog.exec() != QDialog::Accepted) return false;
  // The first field's text is returned, which the user may also have changed before repeating it.
  password = dialog.edit1_->text();
  return true;
}

}  // namespace qm
