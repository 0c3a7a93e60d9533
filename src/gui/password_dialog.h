#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

// Makes `edit` a masked password field; pasted text outside 0-9, A-Z, a-z is refused.
void MakePasswordField(QLineEdit* edit);
// The key filter of every password field: true when the key types a character other
// than 0-9, A-Z, a-z (the caller drops it; a beep has sounded). Keys that type
// nothing, Tab, Delete and backspace pass.
bool RefusePasswordKey(const QKeyEvent* key);

// Asks for a PDF password twice, so that a typing error cannot lock a document.
// Only 0-9, A-Z and a-z can be typed; OK is enabled while both fields agree.
class PasswordDialog : public QDialog {
 public:
  // The conversion run's question: both fields start empty, the save box shows `save`.
  // On OK `password` and `save` take the dialog's values; on cancel both stay.
  static bool AskPassword(QString& password, bool& save, const QString& message,
                          QWidget* owner = nullptr);
  // The options dialog's repetition: the first field holds `password`, the save box is
  // hidden and the window 24 pixels lower. On OK `password` is the first field's text.
  static bool RepeatPassword(QString& password, const QString& message, QWidget* owner = nullptr);

  enum class Mode { Ask, Repeat };
  PasswordDialog(Mode mode, const QString& message, QWidget* owner = nullptr);

  QLineEdit* password() const { return edit1_; }
  QLineEdit* repetition() const { return edit2_; }
  QCheckBox* saveBox() const { return save_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateOKButton();
  bool FormKeyDown(QKeyEvent* event);

  QLabel* description_;
  QLineEdit* edit1_;
  QLineEdit* edit2_;
  QCheckBox* save_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace qm
