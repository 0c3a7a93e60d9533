#pragma once
#include <QDialog>
#include <QList>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace qm {

struct ConversionSettings;
class GhostscriptInstallations;
class HtmlCheckBox;
class RadioGroup;

// The options dialog: the lasting part of the conversion settings, the printer test,
// the log and the support archive. It reads `settings` when it is made and writes
// them only when OK takes the values; it never writes the settings file.
//
// The window's use:
//   if (OptionsDialog::Edit(settings, pool, this)) { show settings.printer and
//     settings.encryption; take the user-set names }
class OptionsDialog : public QDialog {
 public:
  OptionsDialog(ConversionSettings& settings, const GhostscriptInstallations& pool,
                QWidget* owner = nullptr);

  // Shows a new dialog modally; true when it closed with OK (the settings then hold
  // the new values).
  static bool Edit(ConversionSettings& settings, const GhostscriptInstallations& pool,
                   QWidget* owner = nullptr);

  // The handlers, also for tests that drive the dialog without showing it.
  void ComboBoxPaperFormatChange();
  void ShowPaperSize();
  void HTMLButtonTestPrinterClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  // Takes the values; false (and the dialog stays) when a password repetition was refused.
  bool ButtonOKClick();
  // Cancels, except while the printer test runs.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildInstallPage();
  QWidget* BuildInputPage();
  QWidget* BuildPdfPage();
  QWidget* BuildEncryptionPage();
  QWidget* BuildGraphicsPage();
  QWidget* BuildTiffPage();
  void FillValues();
  bool FormKeyDown(QKeyEvent* event);
  bool TakePassword(QLineEdit* field, QString& stored, const QString& message);

  ConversionSettings& settings_;
  const GhostscriptInstallations& pool_;
  bool testing_ = false;

  QTabWidget* pages_;
  QTabWidget* outputPages_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QLabel* url_;
  QToolButton* saveSupport_;

  QComboBox* ghostscript_;
  QComboBox* printer_;
  QPushButton* testPrinter_;
  HtmlCheckBox* usePsDir_;
  QLineEdit* psDir_;
  QToolButton* psDirBrowse_;
  HtmlCheckBox* delPs_;
  HtmlCheckBox* renamePs_;
  HtmlCheckBox* createLog_;
  QToolButton* openLog_;

  QList<QToolButton*> placement_;  // row by row: LT CT RT, LC CC RC, LB CB RB
  RadioGroup* orientation_;
  QSpinBox* marginLeft_;
  QSpinBox* marginRight_;
  QSpinBox* marginTop_;
  QSpinBox* marginBottom_;
  QSpinBox* jobs_;
  QSpinBox* keepOffice_;

  RadioGroup* downsampling_;
  RadioGroup* level_;
  QRadioButton* titleNoChange_;
  QRadioButton* titleFile_;
  QRadioButton* titleDef_;
  QLineEdit* titlePrefix_;
  QLineEdit* titleSuffix_;
  QLineEdit* titleDefText_;
  QComboBox* paperFormat_;
  QDoubleSpinBox* paperX_;
  QDoubleSpinBox* paperY_;
  QComboBox* paperUnit_;

  HtmlCheckBox* bit40_;
  HtmlCheckBox* bit128_;
  QLineEdit* openPassword_;
  QLineEdit* protPassword_;
  QLineEdit* permNames_[3];
  QCheckBox* perms_[3][4];  // print, change, copy, annotate

  RadioGroup* bmpColors_;
  QRadioButton* jpegGray_;
  QRadioButton* jpegRgb_;
  QSlider* jpegQuality_;
  QLabel* jpegQualityLabel_;
  QSpinBox* xRes_;
  QSpinBox* yRes_;

  RadioGroup* tiffCompression_;
  QSpinBox* tiffRes_;
  RadioGroup* tiffExtension_;
};

}  // namespace qm
