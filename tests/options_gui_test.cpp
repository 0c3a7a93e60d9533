// The options dialog driven by its controls' names: what it shows, what OK takes and
// what Cancel leaves, the password repetitions, the printer test on the real queues,
// and its side tools.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "gui/desktop.h"
#include "gui/option_widgets.h"
#include "gui/options_dialog.h"
#include "gui/printer_test.h"
#include "gui_test_util.h"
#include "settings/conversion_settings.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/printers.h"
#include "test_util.h"

using namespace qm;
using qm::test::TypeInto;
using qm::test::WithDialogs;

namespace {

// Looks the control up by object name and type anywhere below parent, since findChild searches
// recursively. When nothing matches, or the match has a different type, it stops the whole run
// with qFatal instead of returning null. Callers can therefore dereference the result at once, and
// a renamed control shows up as its name in the fatal message.
template <class T>
T* Find(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  if (!w) qFatal("no control %s", name);
  return w;
}

// Pool order matters: tests compare combo entries and stored pointers against pool_->Items(0) and
// Items(1), so the first entry pushed here is index 0 in the dialog's Ghostscript list.
std::unique_ptr<GhostscriptInstallations> TwoInstallations() {
  std::vector<std::unique_ptr<GhostscriptInstallation>> entries;
  entries.push_back(std::make_unique<GhostscriptInstallation>("/opt/gs9/bin/gs", 2, "9.56.1"));
  entries.push_back(std::make_unique<GhostscriptInstallation>("/usr/bin/gs", 2, "10.00.0"));
  return std::make_unique<GhostscriptInstallations>(std::move(entries));
}

// The field of the repetition dialog, and its buttons.
void Repeat(QWidget* dialog, const QString& repetition, bool accept) {
  // The object name tells the repetition dialog apart from other modal windows. Because ASSERT in
  // a void helper only returns from the helper, a wrong dialog is left untouched and the test goes
  // on with a recorded failure.
  ASSERT_EQ(dialog->objectName(), QStringLiteral("FormInputPasswort"));
  // The repetition goes into the second password field. The same dialog's first field is a
  // separate control that a handler may overwrite to change the password itself, as
  // RepetitionMayChangeThePasswordAndClearedFieldsNeedNone does.
  Find<QLineEdit>(dialog, "EditPDFPasswordEncryp2")->setText(repetition);
  Find<QPushButton>(dialog, accept ? "ButtonOK" : "ButtonCancel")->click();
}

// Reads the label that says which password is being repeated; tests compare it to tell the
// permissions question from the open-password question.
QString Description(QWidget* dialog) {
  return Find<QLabel>(dialog, "LabelBeschreibung")->text();
}

// Each test gets a fresh TempEnv, default ConversionSettings and the two-entry pool. The dialog
// edits settings_ in place, so results are read straight from settings_ after OK or Cancel.
class Options : public ::testing::Test {
 protected:
  void SetUp() override { pool_ = TwoInstallations(); }
  void TearDown() override {
    // The dialog goes first because it was built on references to settings_ and *pool_.
    dialog_.reset();
    // Loading the empty name returns to the texts the other tests compare against, which are
    // German. Without this, a test that loaded english.lng would change the captions seen by every
    // later test.
    LoadLanguageFile(QString());
  }

  // A new dialog on the current settings, shown (not modal) and active.
  OptionsDialog& Open() {
    // Reassigning destroys any previous dialog only after the new one is built. The dialog shows
    // whatever settings_ holds at this moment, so a second Open in one test starts from what the
    // first dialog stored.
    dialog_ = std::make_unique<OptionsDialog>(settings_, *pool_);
    dialog_->show();
    // Focus-driven behaviour such as title fields checking their choice, and key presses reaching
    // a field, needs an active window. EXPECT is used here rather than ASSERT because the function
    // returns a reference.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    return *dialog_;
  }
  template <class T>
  T* Get(const char* name) {
    // Searches only the current dialog_, so Open must have been called first.
    return Find<T>(dialog_.get(), name);
  }
  QCheckBox* Box(const char* name) { return Get<QCheckBox>(name); }
  RadioGroup* Group(const char* name) { return Get<RadioGroup>(name); }
  // The click is synchronous. When OK raises a password question, it only returns after that modal
  // question is closed, which is why such clicks are wrapped in WithDialogs.
  void ClickOK() { Get<QPushButton>("ButtonOK")->click(); }
  // Accepted means both hidden and a result of Accepted.
  bool Accepted() const { return dialog_->isHidden() && dialog_->result() == QDialog::Accepted; }
  // A QDialog's result starts at 0, which is also the value of QDialog::Rejected. Visibility is
  // therefore what tells a still-open dialog from a cancelled one.
  bool StillOpen() const { return dialog_->isVisible() && dialog_->result() == 0; }

  // Temporary root, data folder, settings file and log for the test. Members are destroyed in
  // reverse order, so dialog_ goes before pool_ and settings_, and env_ goes last.
  test::TempEnv env_;
  ConversionSettings settings_;
  std::unique_ptr<GhostscriptInstallations> pool_;
  std::unique_ptr<OptionsDialog> dialog_;
};

}  // namespace

// ---------------------------------------------------------------------------------
// Paper size

TEST_F(Options, NamedPaperShowsItsSizeInEachUnitWithTheFieldsLocked) {
  // Stored width and height 5 and 6 deliberately differ from a4's size. Checking after OK that
  // they survive proves a named format does not write its displayed size back.
  settings_.paperName = "a4";
  settings_.paperUnit = 1;
  settings_.paperWidth = 5;
  settings_.paperHeight = 6;
  Open();
  auto* format = Get<QComboBox>("ComboBoxPaperFormat");
  auto* unit = Get<QComboBox>("ComboBoxPaperEinheit");
  auto* x = Get<QDoubleSpinBox>("EditPaperX");
  auto* y = Get<QDoubleSpinBox>("EditPaperY");
  // The format list has a fixed length. Index 2 and the last index spot-check the order of the
  // entries.
  ASSERT_EQ(format->count(), 39);
  EXPECT_EQ(format->itemText(2), "11x17");
  EXPECT_EQ(format->itemText(38), "halfletter");
  EXPECT_EQ(format->currentText(), "a4");
  // A named format locks width and height but leaves the unit free to change the display.
  EXPECT_FALSE(x->isEnabled());
  EXPECT_FALSE(y->isEnabled());
  EXPECT_TRUE(unit->isEnabled());

  // Unit index 1 shows a4 as 21 × 29.7 and index 0 as 8.3 × 11.7, the a4 size rounded to one
  // decimal. Index 2 yields values above the fields' maximum, so both read 499.
  const struct {
    int unit;
    double w, h;
  } cases[] = {{1, 21, 29.7}, {0, 8.3, 11.7}, {2, 499, 499}};  // points are clamped
  for (const auto& c : cases) {
    unit->setCurrentIndex(c.unit);
    EXPECT_DOUBLE_EQ(x->value(), c.w) << c.unit;
    EXPECT_DOUBLE_EQ(y->value(), c.h) << c.unit;
  }
  // The unit is still index 2 from the last case. a6's 297 × 421 fits under 499, so nothing is
  // clamped here.
  format->setCurrentText("a6");
  EXPECT_DOUBLE_EQ(x->value(), 297);
  EXPECT_DOUBLE_EQ(y->value(), 421);
  ClickOK();
  ASSERT_TRUE(Accepted());
  EXPECT_EQ(settings_.paperName, "a6");
  // OK takes the unit from the combo box even for a named format.
  EXPECT_EQ(settings_.paperUnit, 2);
  EXPECT_EQ(settings_.paperWidth, 5);  // a named format keeps the stored size
  EXPECT_EQ(settings_.paperHeight, 6);
}

TEST_F(Options, GhostscriptPaperLocksSizeAndUnitAndStoresNoSize) {
  Open();
  // With default settings and no paper name, entry 1 is selected, and it locks the unit as well as
  // the size.
  EXPECT_EQ(Get<QComboBox>("ComboBoxPaperFormat")->currentIndex(), 1);
  EXPECT_FALSE(Get<QDoubleSpinBox>("EditPaperX")->isEnabled());
  EXPECT_FALSE(Get<QDoubleSpinBox>("EditPaperY")->isEnabled());
  EXPECT_FALSE(Get<QComboBox>("ComboBoxPaperEinheit")->isEnabled());
  settings_.paperWidth = 3;  // changed behind the dialog's back: OK must clear it
  ClickOK();
  ASSERT_TRUE(Accepted());
  // In this mode OK writes zero size and an empty name regardless of what settings_ held.
  EXPECT_EQ(settings_.paperWidth, 0);
  EXPECT_EQ(settings_.paperHeight, 0);
  EXPECT_TRUE(settings_.paperName.isEmpty());
}

TEST_F(Options, UserSizeIsEditableAndAUnitChangeKeepsTheNumbers) {
  settings_.paperWidth = 21;
  settings_.paperHeight = 29.7;
  settings_.paperUnit = 1;
  Open();
  auto* x = Get<QDoubleSpinBox>("EditPaperX");
  auto* y = Get<QDoubleSpinBox>("EditPaperY");
  // Stored sizes without a name select entry 0, the only state in which the size fields are
  // editable.
  EXPECT_EQ(Get<QComboBox>("ComboBoxPaperFormat")->currentIndex(), 0);
  EXPECT_TRUE(x->isEnabled());
  EXPECT_TRUE(y->isEnabled());
  EXPECT_EQ(x->decimals(), 1);
  EXPECT_DOUBLE_EQ(x->value(), 21);
  EXPECT_DOUBLE_EQ(y->value(), 29.7);
  // For a user size, changing the unit relabels the numbers without converting them. This is
  // unlike a named format, whose display is recomputed.
  Get<QComboBox>("ComboBoxPaperEinheit")->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(x->value(), 21);
  EXPECT_DOUBLE_EQ(y->value(), 29.7);
  y->setValue(600);  // above the range: clamped
  ClickOK();
  ASSERT_TRUE(Accepted());
  EXPECT_DOUBLE_EQ(settings_.paperWidth, 21);
  // The stored height is the clamped field value, which shows the fields' top value is 499.
  EXPECT_DOUBLE_EQ(settings_.paperHeight, 499);
  EXPECT_EQ(settings_.paperUnit, 0);
}

TEST_F(Options, PaperNameInOtherLetterCaseSelectsNothingAndOKKeepsIt) {
  settings_.paperName = "A4";
  settings_.paperWidth = 7;
  settings_.paperUnit = 0;
  Open();
  // The format lookup is case-sensitive. "A4" matches no entry, so no index is selected, yet the
  // size fields stay locked as for a named format.
  EXPECT_EQ(Get<QComboBox>("ComboBoxPaperFormat")->currentIndex(), -1);
  EXPECT_FALSE(Get<QDoubleSpinBox>("EditPaperX")->isEnabled());
  Get<QComboBox>("ComboBoxPaperEinheit")->setCurrentIndex(2);
  ClickOK();
  ASSERT_TRUE(Accepted());
  // OK stores the name and size unchanged; only the unit comes from the controls.
  EXPECT_EQ(settings_.paperName, "A4");
  EXPECT_EQ(settings_.paperWidth, 7);
  EXPECT_EQ(settings_.paperUnit, 2);
}

// ---------------------------------------------------------------------------------
// Passwords

TEST_F(Options, RefusedRepetitionKeepsTheDialogOpenAndCancelChangesNothing) {
  settings_.permissionsPassword = "old1";
  Open();
  Get<QLineEdit>("EditPDFPasswordEncryp")->setText("new2");
  QString message;
  // The single handler answers the one question raised by OK. Refusing it is treated as refusing
  // OK as a whole.
  WithDialogs({[&](QWidget* d) {
                message = Description(d);
                Repeat(d, "new2", false);
              }},
              [&] {
                ClickOK();
                return 0;
              });
  EXPECT_EQ(message, "Bitte wiederholen Sie das Passwort zum Abschalten vom Dokumentenschutz.");
  // A refused repetition leaves the main dialog open and still undecided, and the setting is not
  // yet replaced.
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(settings_.permissionsPassword, "old1");
  Get<QPushButton>("ButtonCancel")->click();
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(settings_.permissionsPassword, "old1");
}

// Questions come in a fixed order, the permissions password first and then the open password. Each
// accepted repetition is stored at once, so a later refusal or Cancel does not undo it.
TEST_F(Options, AcceptedPermissionPasswordStaysWhenTheOpenPasswordIsRefused) {
  settings_.permissionsPassword = "old1";
  settings_.openPassword = "open1";
  Open();
  Get<QLineEdit>("EditPDFPasswordEncryp")->setText("new2");
  Get<QLineEdit>("EditPDFPasswordOpen")->setText("open2");
  QStringList messages;
  WithDialogs({[&](QWidget* d) {
                 messages << Description(d);
                 Repeat(d, "new2", true);
               },
               [&](QWidget* d) {
                 messages << Description(d);
                 Repeat(d, "open2", false);
               }},
              [&] {
                ClickOK();
                return 0;
              });
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[1], "Bitte wiederholen Sie das Passwort zum Öffnen vom PDF-Dokument.");
  EXPECT_TRUE(StillOpen());
  // Cancel afterwards does not roll back the already stored permissions password either.
  EXPECT_EQ(settings_.permissionsPassword, "new2");
  EXPECT_EQ(settings_.openPassword, "open1");
  Get<QPushButton>("ButtonCancel")->click();
  EXPECT_EQ(settings_.permissionsPassword, "new2");
  EXPECT_EQ(settings_.openPassword, "open1");
}

TEST_F(Options, RepetitionMayChangeThePasswordAndClearedFieldsNeedNone) {
  settings_.permissionsPassword = "old1";
  settings_.openPassword = "open1";
  Open();
  Get<QLineEdit>("EditPDFPasswordEncryp")->setText("typo");
  // A cleared field needs no repetition, so only one question is expected. OK stores the empty
  // string.
  Get<QLineEdit>("EditPDFPasswordOpen")->clear();
  WithDialogs({[&](QWidget* d) {
                // The question's own first field replaces the typed value. The password that is
                // stored and shown in the main field afterwards comes from the question, not from
                // "typo".
                Find<QLineEdit>(d, "EditPDFPasswordEncryp")->setText("other3");
                Repeat(d, "other3", true);
              }},
              [&] {
                ClickOK();
                return 0;
              });
  ASSERT_TRUE(Accepted());
  EXPECT_EQ(settings_.permissionsPassword, "other3");
  EXPECT_EQ(Get<QLineEdit>("EditPDFPasswordEncryp")->text(), "other3");
  EXPECT_EQ(settings_.openPassword, "");

  // Unchanged passwords are taken without a question (WithDialogs fails on one).
  WithDialogs({}, [&] {
    Open();
    ClickOK();
    return 0;
  });
  EXPECT_TRUE(Accepted());
  EXPECT_EQ(settings_.permissionsPassword, "other3");
}

TEST_F(Options, PasswordFieldsTakeOnlyDigitsAndAsciiLetters) {
  Open();
  // Both password fields get the same masking and the same input filter.
  for (const char* name : {"EditPDFPasswordOpen", "EditPDFPasswordEncryp"}) {
    SCOPED_TRACE(name);
    auto* field = Get<QLineEdit>(name);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    field->setFocus();
    TypeInto(field, Qt::Key_A, "a");
    TypeInto(field, Qt::Key_Z, "Z");
    TypeInto(field, Qt::Key_7, "7");
    // A non-ASCII letter, punctuation, a space and the sharp s are each dropped, so only the three
    // earlier keys remain.
    for (const auto& [key, text] :
         std::vector<std::pair<int, QString>>{{Qt::Key_Adiaeresis, QStringLiteral("ä")},
                                              {Qt::Key_Minus, QStringLiteral("-")},
                                              {Qt::Key_Space, QStringLiteral(" ")},
                                              {Qt::Key_ssharp, QStringLiteral("ß")}})
      TypeInto(field, key, text);
    EXPECT_EQ(field->text(), "aZ7");
    // Deleting still works after the refused keys; the filter only acts on inserted characters.
    TypeInto(field, Qt::Key_Backspace, "\b");
    EXPECT_EQ(field->text(), "aZ");
  }
}

// ---------------------------------------------------------------------------------
// Encryption, title, keys

TEST_F(Options, AtMostOneEncryptionStrength) {
  // Stored 1 checks the 40-bit box, 2 checks the 128-bit box, and 0 checks neither, as the
  // assertions in this test show.
  settings_.encryption = 1;
  Open();
  QCheckBox* bit40 = Box("CheckBoxBit40");
  QCheckBox* bit128 = Box("CheckBoxBit128");
  EXPECT_TRUE(bit40->isChecked());
  EXPECT_FALSE(bit128->isChecked());
  // Checking one box unchecks the other.
  bit128->click();
  EXPECT_FALSE(bit40->isChecked());
  EXPECT_TRUE(bit128->isChecked());
  bit40->click();
  EXPECT_TRUE(bit40->isChecked());
  EXPECT_FALSE(bit128->isChecked());
  // Unlike exclusive radio buttons, clicking the checked box again leaves both boxes off, and OK
  // stores 0.
  bit40->click();
  EXPECT_FALSE(bit40->isChecked() || bit128->isChecked());
  ClickOK();
  ASSERT_TRUE(Accepted());
  EXPECT_EQ(settings_.encryption, 0);

  settings_.encryption = 2;
  Open();
  EXPECT_TRUE(Box("CheckBoxBit128")->isChecked());
  // Brings the output page to the front, then its encryption tab, where the caption label sits.
  Get<QTabWidget>("PageControl")->setCurrentIndex(2);
  Get<QTabWidget>("PageControlAusgabe")->setCurrentIndex(1);
  // The caption beside the box toggles it too.
  QTest::mouseClick(Get<QLabel>("CheckBoxBit40Caption"), Qt::LeftButton);
  EXPECT_TRUE(Box("CheckBoxBit40")->isChecked());
  EXPECT_FALSE(Box("CheckBoxBit128")->isChecked());
  ClickOK();
  EXPECT_EQ(settings_.encryption, 1);
}

TEST_F(Options, UnknownTitleModeChecksNoneAndOKStoresZero) {
  // 3 matches none of the three title choices.
  settings_.titleMode = 3;
  Open();
  for (const char* name :
       {"RadioButtonTitleNoChange", "RadioButtonTitleFile", "RadioButtonTitleDef"})
    EXPECT_FALSE(Get<QRadioButton>(name)->isChecked()) << name;
  ClickOK();
  ASSERT_TRUE(Accepted());
  // With no choice checked, OK falls back to 0.
  EXPECT_EQ(settings_.titleMode, 0);
}

TEST_F(Options, TitleFieldsCheckTheirChoiceWhenEntered) {
  settings_.titleMode = 0;
  Open();
  // The title controls sit on page 2. Focus only reaches widgets that are shown.
  Get<QTabWidget>("PageControl")->setCurrentIndex(2);
  auto* file = Get<QRadioButton>("RadioButtonTitleFile");
  auto* def = Get<QRadioButton>("RadioButtonTitleDef");
  for (const char* name : {"EditTitlePrefix", "EditTitleSuffix"}) {
    // Resetting to NoChange before each field proves it is the focus that checks the file choice.
    Get<QRadioButton>("RadioButtonTitleNoChange")->setChecked(true);
    Get<QLineEdit>(name)->setFocus();
    // Focus-in is delivered through the event loop, so the check is polled rather than read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isChecked(); })) << name;
  }
  Get<QLineEdit>("EditTitleDef")->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return def->isChecked(); }));
  // Choosing the third button puts the cursor into its field.
  Get<QLineEdit>("EditTitlePrefix")->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return file->isChecked(); }));
  def->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Get<QLineEdit>("EditTitleDef")->hasFocus(); }));
  EXPECT_TRUE(def->isChecked());
  ClickOK();
  // The third choice is stored as 2.
  EXPECT_EQ(settings_.titleMode, 2);
}

TEST_F(Options, EnterAcceptsAndEscapeCancelsFromInsideAField) {
  settings_.titlePrefix = "old";
  Open();
  Get<QLineEdit>("EditTitlePrefix")->setText("new");
  // Escape goes to the spin box's inner line edit. Even from inside an editor it rejects the
  // dialog, and the edited prefix is not stored.
  TypeInto(Get<QSpinBox>("SpinEditxRes")->findChild<QLineEdit*>(), Qt::Key_Escape);
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(settings_.titlePrefix, "old");

  Open();
  Get<QLineEdit>("EditTitlePrefix")->setText("new");
  // Return in a line edit accepts the dialog, as OK would.
  TypeInto(Get<QLineEdit>("EditTitlePrefix"), Qt::Key_Return);
  EXPECT_TRUE(Accepted());
  EXPECT_EQ(settings_.titlePrefix, "new");

  // Enter in a password field asks for the repetition first.
  Open();
  auto* field = Get<QLineEdit>("EditPDFPasswordOpen");
  field->setText("abc");
  WithDialogs({[](QWidget* d) { Repeat(d, "abc", true); }}, [&] {
    // The keypad Enter key behaves like Return, including raising the repetition question for a
    // changed password.
    TypeInto(field, Qt::Key_Enter);
    return 0;
  });
  EXPECT_TRUE(Accepted());
  EXPECT_EQ(settings_.openPassword, "abc");
}

// ---------------------------------------------------------------------------------
// Every value in, every value out

TEST_F(Options, OKTakesEveryControlAndCancelNone) {
  // Every field gets a non-default value so that each change made below, and each value Cancel
  // must keep, is visible.
  ConversionSettings& s = settings_;
  s.deletePostScript = false;
  s.renamePostScriptInputs = true;
  s.usePostScriptFolder = true;
  // The trailing separator is part of the stored folder; OK adds one to a folder typed without it.
  s.postScriptFolder = env_.root() + "/ps/";
  s.imageDownsampling = 3;
  s.pdfCompatibility = 2;
  s.bitmapColors = 1;
  s.jpegColor = false;
  s.jpegQuality = 40;
  s.rasterDpiX = 150;
  s.rasterDpiY = 200;
  s.tiffDpi = 204;
  s.tiffCompression = 6;
  s.tiffLongExtension = true;
  s.titleMode = 1;
  s.titlePrefix = "pre";
  s.titleSuffix = "suf";
  s.fixedTitle = "fixed";
  s.pictureOrientation = 2;
  s.picturePositionX = 2;
  s.picturePositionY = 0;
  s.pictureMarginLeft = 1;
  s.pictureMarginTop = 2;
  s.pictureMarginRight = 3;
  s.pictureMarginBottom = 4;
  s.jobs = 3;
  s.keepOffice = 0;
  s.userSetPermissions1 = permPrint | permAnnotate;
  s.userSetPermissions2 = 0;
  s.userSetPermissions3 = 15;
  s.userSetName1 = "One";
  s.userSetName2 = "Two";
  s.userSetName3 = "Three";
  s.ghostscript = pool_->Items(0);

  Open();
  // The folder field is shown because the folder is in use and non-empty; compare
  // LogSwitchTakesEffectAtOnceAndPostScriptFolderRules.
  EXPECT_TRUE(Get<QLineEdit>("EditPSDir")->isVisibleTo(dialog_.get()));
  EXPECT_EQ(Get<QComboBox>("EditGhostscript")->currentText(), pool_->Items(0)->DisplayText());
  // The label mirrors the slider's value followed by " %".
  EXPECT_EQ(Get<QLabel>("LabelJPGQual")->text(), "40 %");
  EXPECT_TRUE(Get<QToolButton>("ButtonRyT")->isChecked());
  EXPECT_TRUE(Get<QCheckBox>("CheckBoxPermAnmerk1")->isChecked());
  EXPECT_FALSE(Get<QCheckBox>("CheckBoxPermChange1")->isChecked());
  // The compression group's index equals the stored value.
  EXPECT_EQ(Group("RadioGroupKomprimierung")->itemIndex(), 6);
  // The mapping is inverted: the long-extension flag true selects index 0, and index 1 stores
  // false.
  EXPECT_EQ(Group("RadioGroupTIFFExtrensioin")->itemIndex(), 0);

  // Change everything, then cancel: nothing moves.
  const auto change = [&] {
    Box("HTMLCheckBoxDelPS")->click();
    Box("HTMLCheckBoxRenamePS")->click();
    Get<QLineEdit>("EditPSDir")->setText(env_.root() + "/other");
    Group("RadioGroupGrafik")->setItemIndex(0);
    Group("RadioGroupAcrobat")->setItemIndex(1);
    Group("RadioGroupBMP")->setItemIndex(4);
    Get<QRadioButton>("RadioButtonJPGRGB")->click();
    Get<QSlider>("TrackBarJPGQual")->setValue(100);
    Get<QSpinBox>("SpinEditxRes")->setValue(600);
    Get<QSpinBox>("SpinEdityRes")->setValue(1);
    Get<QSpinBox>("SpinEditTiffRes")->setValue(72);
    Group("RadioGroupKomprimierung")->setItemIndex(0);
    Group("RadioGroupTIFFExtrensioin")->setItemIndex(1);
    Get<QRadioButton>("RadioButtonTitleDef")->setChecked(true);
    Get<QLineEdit>("EditTitleDef")->setText("Title");
    Group("RadioGroupInpGrFormat")->setItemIndex(1);
    Get<QToolButton>("ButtonLyB")->click();
    Get<QSpinBox>("SpinEditInpGrRandL")->setValue(100);
    Get<QSpinBox>("SpinEditInpGrRandB")->setValue(0);
    // The jobs field shows the stored 3 before it is changed to 0.
    EXPECT_EQ(Get<QSpinBox>("SpinEditJobs")->value(), 3);
    Get<QSpinBox>("SpinEditJobs")->setValue(0);
    Get<QSpinBox>("SpinEditKeepOffice")->setValue(120);
    Box("CheckBoxPermCopy2")->click();
    Box("CheckBoxPermPrint1")->click();
    Get<QLineEdit>("EditPerm3")->setText("Mine");
    Get<QComboBox>("EditGhostscript")->setCurrentIndex(1);
  };
  change();
  EXPECT_EQ(Get<QLabel>("LabelJPGQual")->text(), "100 %");
  Get<QPushButton>("ButtonCancel")->click();
  // The spot checks cover a slider, a folder, a permission row, the installation pointer and a
  // position.
  EXPECT_EQ(s.jpegQuality, 40);
  EXPECT_EQ(s.postScriptFolder, env_.root() + "/ps/");
  EXPECT_EQ(s.userSetPermissions1, permPrint | permAnnotate);
  EXPECT_EQ(s.ghostscript, pool_->Items(0));
  EXPECT_EQ(s.picturePositionX, 2);

  // This dialog is built from settings that are still unchanged after the Cancel.
  Open();
  change();
  Get<QTabWidget>("PageControl")->setCurrentIndex(2);
  ClickOK();
  ASSERT_TRUE(Accepted());
  // The same dialog object is back on its first page after OK.
  EXPECT_EQ(Get<QTabWidget>("PageControl")->currentIndex(), 0);
  EXPECT_TRUE(s.deletePostScript);
  EXPECT_FALSE(s.renamePostScriptInputs);
  EXPECT_TRUE(s.usePostScriptFolder);
  // The folder typed without a separator is stored with one.
  EXPECT_EQ(s.postScriptFolder, env_.root() + "/other/");
  EXPECT_EQ(s.imageDownsampling, 0);
  // The Acrobat, BMP and Grafik groups store their selected index directly.
  EXPECT_EQ(s.pdfCompatibility, 1);
  EXPECT_EQ(s.bitmapColors, 4);
  EXPECT_TRUE(s.jpegColor);
  EXPECT_EQ(s.jpegQuality, 100);
  EXPECT_EQ(s.rasterDpiX, 600);
  EXPECT_EQ(s.rasterDpiY, 1);
  EXPECT_EQ(s.tiffDpi, 72);
  EXPECT_EQ(s.tiffCompression, 0);
  EXPECT_FALSE(s.tiffLongExtension);
  EXPECT_EQ(s.titleMode, 2);
  EXPECT_EQ(s.fixedTitle, "Title");
  // The prefix is kept even though another title mode was chosen; every title text is stored as it
  // stands.
  EXPECT_EQ(s.titlePrefix, "pre");
  EXPECT_EQ(s.pictureOrientation, 1);
  EXPECT_EQ(s.picturePositionX, 0);
  EXPECT_EQ(s.picturePositionY, 2);
  EXPECT_EQ(s.pictureMarginLeft, 100);
  EXPECT_EQ(s.pictureMarginTop, 2);
  EXPECT_EQ(s.pictureMarginRight, 3);
  EXPECT_EQ(s.pictureMarginBottom, 0);
  EXPECT_EQ(s.jobs, 0);
  EXPECT_EQ(s.keepOffice, 120);
  // Row 1 loses print and keeps annotate. Row 2 gains copy from 0, and row 3 and the other names
  // are untouched.
  EXPECT_EQ(s.userSetPermissions1, permAnnotate);
  EXPECT_EQ(s.userSetPermissions2, permCopy);
  EXPECT_EQ(s.userSetPermissions3, 15);
  EXPECT_EQ(s.userSetName3, "Mine");
  EXPECT_EQ(s.userSetName1, "One");
  EXPECT_EQ(s.ghostscript, pool_->Items(1));
}

TEST_F(Options, LogSwitchTakesEffectAtOnceAndPostScriptFolderRules) {
  settings_.postScriptFolder = "";
  settings_.usePostScriptFolder = true;  // without a folder the box opens unchecked
  Open();
  EXPECT_FALSE(Box("HTMLCheckBoxPSVerz")->isChecked());
  EXPECT_FALSE(Get<QLineEdit>("EditPSDir")->isVisibleTo(dialog_.get()));
  // Checking the box shows the folder field at once.
  Box("HTMLCheckBoxPSVerz")->click();
  EXPECT_TRUE(Get<QLineEdit>("EditPSDir")->isVisibleTo(dialog_.get()));
  Box("HTMLCheckBoxCreateProtokoll")->click();
  ClickOK();
  ASSERT_TRUE(Accepted());
  // The global LogEnabled follows the box right after OK; the click turned it off.
  EXPECT_FALSE(LogEnabled);
  EXPECT_TRUE(settings_.usePostScriptFolder);
  EXPECT_EQ(settings_.postScriptFolder, "");  // never "/", the root folder
}

TEST_F(Options, GhostscriptListAndItsAbsence) {
  settings_.ghostscript = nullptr;
  Open();
  auto* list = Get<QComboBox>("EditGhostscript");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(1), pool_->Items(1)->DisplayText());
  // A null installation selects no entry, and OK keeps it null.
  EXPECT_EQ(list->currentIndex(), -1);
  ClickOK();
  EXPECT_EQ(settings_.ghostscript, nullptr);

  // With an empty pool the list holds one placeholder entry. The dialog is never shown, and its OK
  // handler is called directly.
  GhostscriptInstallations none(std::vector<std::unique_ptr<GhostscriptInstallation>>{});
  settings_.ghostscript = pool_->Items(0);
  OptionsDialog empty(settings_, none);
  auto* only = Find<QComboBox>(&empty, "EditGhostscript");
  ASSERT_EQ(only->count(), 1);
  EXPECT_EQ(only->currentText(), "Ghostscript nicht gefunden");
  // The placeholder does not replace the stored installation, even though that installation is
  // absent from this dialog's list. The dialog is destroyed before none because it is declared
  // after it.
  EXPECT_TRUE(empty.ButtonOKClick());
  EXPECT_EQ(settings_.ghostscript, pool_->Items(0));
}

TEST_F(Options, TextsFollowTheLanguageFile) {
  Open();
  EXPECT_EQ(dialog_->windowTitle(), "Einstellungen");
  EXPECT_EQ(Get<QTabWidget>("PageControlAusgabe")->tabText(1), "PDF-Verschlüsselung");
  EXPECT_EQ(Get<QLabel>("CheckBoxBit40Caption")->text(),
            "<html><b>40 Bit</b><br>(ab Acrobat 4, kein GS 8.14)</html>");
  EXPECT_EQ(Group("RadioGroupKomprimierung")->item(2)->text(),
            "Graustufen: G3 Fax Kodierung ohne EOLs");
  EXPECT_TRUE(
      Get<QComboBox>("EditGhostscript")
          ->toolTip()
          .contains("<u><font color=\"#0000FF\">www.quillmark.example/redir/gs</font></u>"));
  EXPECT_EQ(Get<QLabel>("HTMLabelURL")->text(),
            QStringLiteral("<a href=\"%1\">www.quillmark.example</a>").arg(kProductWebSite));
  // The permission rows repeat the first row's captions.
  EXPECT_EQ(Box("CheckBoxPermChange3")->text(), "Ändern");

  // Texts are taken when the dialog is built, so only the dialog opened after loading is in
  // English. TearDown restores the default language.
  LoadLanguageFile(QStringLiteral(QM_SOURCE_DIR "/data/english.lng"));
  Open();
  EXPECT_EQ(dialog_->windowTitle(), "Settings");
  EXPECT_EQ(Get<QTabWidget>("PageControl")->tabText(2), "Output");
  EXPECT_EQ(Group("RadioGroupBMP")->item(4)->text(), "24 bit (16.7 million colours)");
  EXPECT_EQ(Get<QToolButton>("SpeedButton2")->toolTip(), "Save Support Infos");
  EXPECT_EQ(Box("CheckBoxPermAnmerk2")->text(), "Annotate");
}

// ---------------------------------------------------------------------------------
// Printers

TEST_F(Options, PrinterListSelectsTheStoredPrinterElseTheCurrentOne) {
  REQUIRE_CUPS();
  // Through the settings file: an unknown printer becomes the default printer.
  test::WriteFile(env_.settingsFile(), "[Allgemein]\r\nPrinter=QM-Nowhere\r\n");
  LoadConversionSettings(settings_, *pool_, env_.settingsFile());
  EXPECT_EQ(settings_.printer, GetDefaultPrinter());

  settings_.printer = "QM-PCL";
  Open();
  // The combo box lists every printer the system reports.
  EXPECT_EQ(Get<QComboBox>("ComboBoxPrinter")->count(), ListPrinters().size());
  EXPECT_EQ(Get<QComboBox>("ComboBoxPrinter")->currentText(), "QM-PCL");

  // A name the list lacks: the picture printer's current printer is preselected,
  // and OK takes it and forgets the cached index.
  settings_.printer = "QM-Nowhere";
  // A cached index that no longer matches the stored name.
  settings_.printerIndex = 7;
  // The picture printer choice is a process-wide instance that outlives the test, so it is reset
  // at the end.
  PicturePrinterChoice::Instance().SetPrinterIndex(GetPrinterIndex("QM-PCL"));
  Open();
  EXPECT_EQ(Get<QComboBox>("ComboBoxPrinter")->currentText(), "QM-PCL");
  ClickOK();
  EXPECT_EQ(settings_.printer, "QM-PCL");
  // OK stores the selected name and drops the cached index to -1.
  EXPECT_EQ(settings_.printerIndex, -1);
  PicturePrinterChoice::Instance().SetPrinterIndex(-1);
}

// The expected rule, case by case: a line must begin exactly with the 10 characters "%!PS-Adobe",
// and only the first 101 lines count.
TEST(PrinterTestHeader, FirstTenCharactersOfOneOfTheFirst101Lines) {
  const QByteArray pjl = "\x1b%-12345X@PJL JOB\r\n@PJL SET X=1\r\n@PJL ENTER LANGUAGE=PS\r\nx\r\n";
  auto lines = [](int n) { return QByteArray("junk\n").repeated(n); };
  const struct {
    QByteArray data;
    bool header;
  } cases[] = {
      {"%!PS-Adobe-3.0\n", true},
      {pjl + "%!PS-Adobe-3.0\r\n%%Pages: 1\r\n", true},           // line 5
      {lines(100) + "%!PS-Adobe-2.0\n", true},                    // line 101
      {lines(101) + "%!PS-Adobe-2.0\n", false},                   // line 102
      {QByteArray("junk\r").repeated(100) + "%!PS-Adobe", true},  // CR ends lines too
      {"%!ps-adobe-3.0\n", false},
      {" %!PS-Adobe-3.0\n", false},
      {"%!PS-Adob\ne\n", false},
      {"%!PS\n", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HasPostScriptHeader(c.data), c.header) << c.data.left(40).toStdString();
  // A file that cannot be opened yields false rather than an error.
  EXPECT_FALSE(FileHasPostScriptHeader("/nonexistent/test.ps"));
}

namespace {

// Runs the printer test on the shown dialog, answers Yes and returns the result box's
// text; the box is closed with OK.
QString RunTestAndRead(OptionsDialog& dialog, bool* error = nullptr) {
  QString text;
  // Snapshot of the controls disabled before the test. The printer test disables controls while it
  // runs and must return each one to its previous state.
  QList<QWidget*> disabledBefore;
  for (QWidget* w : dialog.findChildren<QWidget*>())
    if (!w->isEnabled()) disabledBefore << w;
  // Exactly two modal windows are expected: the question, answered Yes, and then the result box.
  WithDialogs({[](QWidget* question) { Find<QPushButton>(question, "ButtonYes")->click(); },
               [&](QWidget* result) {
                 auto* box = qobject_cast<QMessageBox*>(result);
                 // ASSERT inside the handler returns only from the handler; the text then stays
                 // empty and the caller's checks fail.
                 ASSERT_NE(box, nullptr);
                 text = box->text();
                 // The failure path shows a critical icon.
                 if (error) *error = box->icon() == QMessageBox::Critical;
                 // Each control is back in the state it had before the test.
                 for (QWidget* w : dialog.findChildren<QWidget*>())
                   EXPECT_EQ(w->isEnabled(), !disabledBefore.contains(w))
                       << w->objectName().toStdString();
                 Find<QPushButton>(box, "ButtonOK")->click();
               }},
              [&] {
                Find<QPushButton>(&dialog, "HTMLButtonTestPrinter")->click();
                return 0;
              });
  return text;
}

QStringList DataFolderEntries(const test::TempEnv& env) {
  // Hidden entries are included so that any leftover temporary file is caught, not just visible
  // ones.
  return QDir(env.dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

TEST_F(Options, PrinterTestPassesOnThePostScriptQueueAndFailsOnThePcl) {
  REQUIRE_CUPS();
  settings_.paperName = "a4";  // its size fields stay locked after the test
  const struct {
    const char* queue;
    bool passes;
  } cases[] = {{"QM-PS", true}, {"QM-PCL", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    // The log file is the one entry the test may add. It is removed before the snapshot and
    // dropped from the comparison.
    QFile::remove(env_.dataFolder() + "protokoll.txt");
    const QStringList before = DataFolderEntries(env_);
    settings_.printer = c.queue;
    Open();
    const QString text = RunTestAndRead(*dialog_);
    // Both verdicts list the same steps. The queue name is quoted in the text, and the opening
    // heading decides success or failure.
    EXPECT_TRUE(text.contains("Testgrafik erstellt<br>Drucker \"" + QString(c.queue) +
                              "\" erfolgreich eingestellt.<br>Testgrafik gedruckt<br><br>"))
        << text.toStdString();
    if (c.passes) {
      EXPECT_TRUE(text.startsWith("<B>Der Vorgang wurde erfolgreich abgeschlossen:</B><BR><BR>"))
          << text.toStdString();
      EXPECT_TRUE(
          text.contains("Druckertreiber unterstützt<br>die Erstellung von "
                        "Postscript-Dokumenten."));
    } else {
      EXPECT_TRUE(text.startsWith(
          "<B>Der Vorgang schlug fehl.<BR>Bitte überprüfen Sie das Protokoll:</B><BR><BR>"))
          << text.toStdString();
      EXPECT_TRUE(text.contains("Druckertreiber erzeugt<br>KEINE Postscript-Dokumente."));
    }
    EXPECT_FALSE(Get<QDoubleSpinBox>("EditPaperX")->isEnabled());
    // The test leaves the tested queue as the picture printer's choice.
    EXPECT_EQ(PicturePrinterChoice::Instance().PrinterName(), c.queue);
    // Exactly one run is logged per iteration.
    EXPECT_EQ(env_.log().count("Start Test"), 1);
    QStringList after = DataFolderEntries(env_);
    after.removeAll("protokoll.txt");
    EXPECT_EQ(after, before);
    // Rejecting stores nothing; settings_.printer still holds what the loop assigned, the last
    // queue.
    dialog_->reject();
  }
  EXPECT_EQ(settings_.printer, "QM-PCL");  // the test changes no setting
  PicturePrinterChoice::Instance().SetPrinterIndex(-1);
}

TEST_F(Options, PrinterTestLooksAtTheFirst101LinesOfTheDriversOutput) {
  REQUIRE_CUPS();
  // A driver that writes job-language lines before the PostScript it was given.
  const QString bin = env_.path("bin");
  // The fake cupsfilter comes first on PATH, and ScopedEnv restores PATH at the end of the test.
  test::ScopedEnv path("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
  const struct {
    int lines;
    bool passes;
  } cases[] = {{4, true}, {101, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    test::WriteScript(bin + "/cupsfilter",
                      QStringLiteral("i=0; while [ $i -lt %1 ]; do printf '@PJL COMMENT\\r\\n'; "
                                     "i=$((i+1)); done\nfor last; do :; done\ncat \"$last\"\n")
                          .arg(c.lines)
                          .toUtf8());
    settings_.printer = "QM-PS";
    Open();
    const QString text = RunTestAndRead(*dialog_);
    EXPECT_EQ(text.contains("erfolgreich abgeschlossen"), c.passes) << text.toStdString();
    dialog_->reject();
  }
  PicturePrinterChoice::Instance().SetPrinterIndex(-1);
}

TEST_F(Options, PrinterTestErrorAndNoAnswer) {
  REQUIRE_CUPS();
  const QStringList before = DataFolderEntries(env_);
  settings_.printer = "QM-PS";
  Open();
  // No: nothing happens.
  WithDialogs({[](QWidget* q) { Find<QPushButton>(q, "ButtonNo")->click(); }}, [&] {
    Get<QPushButton>("HTMLButtonTestPrinter")->click();
    return 0;
  });
  EXPECT_FALSE(env_.log().contains("Start Test"));

  // A failing driver: its message instead of a verdict, controls back, no files.
  const QString bin = env_.path("bin");
  test::ScopedEnv path("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
  // The fake driver writes a message to stderr and exits with 1.
  test::WriteScript(bin + "/cupsfilter", "echo 'ERROR: out of toner' >&2\nexit 1\n");
  bool error = false;
  // The driver's message is shown in a critical box in place of a verdict, and the printing step
  // is never reached.
  const QString text = RunTestAndRead(*dialog_, &error);
  EXPECT_TRUE(error);
  EXPECT_TRUE(text.contains("out of toner")) << text.toStdString();
  EXPECT_FALSE(text.contains("Testgrafik gedruckt"));
  // No files are left behind even on failure.
  QStringList after = DataFolderEntries(env_);
  after.removeAll("protokoll.txt");
  EXPECT_EQ(after, before);
  PicturePrinterChoice::Instance().SetPrinterIndex(-1);
}

// ---------------------------------------------------------------------------------
// Side tools

TEST_F(Options, LogAndLinkOpenThroughXdgOpenAndItsFailureIsLogged) {
  const QString bin = env_.path("bin");
  const QString calls = env_.path("calls.txt");
  test::ScopedEnv path("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
  // The fake opener appends its argument to calls.txt and exits with 4, so every call is recorded
  // and every call fails.
  test::WriteScript(bin + "/xdg-open",
                    ("printf '%s\\n' \"$1\" >> '" + calls + "'\nexit 4\n").toUtf8());
  Open();
  Get<QToolButton>("SpeedButton1")->click();
  // The link signal is emitted directly instead of clicking the rich-text link.
  Q_EMIT Get<QLabel>("HTMLabelURL")->linkActivated(QString::fromLatin1(kProductWebSite));
  // The openers run without blocking the dialog, so the test polls the log for up to ten seconds
  // until both calls are logged.
  EXPECT_TRUE(QTest::qWaitFor([&] { return env_.log().count("xdg-open") == 2; }, 10000))
      << env_.log().toStdString();
  // The failing exit code appears in the log next to the opened path.
  EXPECT_TRUE(env_.log().contains("xdg-open " + LogFilePath() + ": Fehler 4"));
  // Both run at the same time, so either may be first.
  QStringList called = QString::fromUtf8(test::ReadAll(calls)).split('\n', Qt::SkipEmptyParts);
  // Sorting makes the comparison independent of which call finished first.
  called.sort();
  EXPECT_EQ(called.join(' ').toStdString(),
            (LogFilePath() + " " + QString::fromLatin1(kProductWebSite)).toStdString());
}

TEST_F(Options, SaveSupportInfosCopiesTheArchiveToTheChosenName) {
  Open();
  const QString target = env_.path("mine");  // the default extension is added
  WithDialogs({[&](QWidget* d) {
                auto* files = qobject_cast<QFileDialog*>(d);
                ASSERT_NE(files, nullptr);
                // The save dialog adds "cab" to a name typed without an extension.
                EXPECT_EQ(files->defaultSuffix(), "cab");
                files->setDirectory(env_.root());
                // As typed by the user, without the extension.
                Find<QLineEdit>(files, "fileNameEdit")->setText("mine");
                // accept is invoked as a slot, as pressing Save would do.
                QMetaObject::invokeMethod(files, "accept");
              }},
              [&] {
                Get<QToolButton>("SpeedButton2")->click();
                return 0;
              });
  const QByteArray copy = test::ReadAll(target + ".cab");
  // The copy must begin with the archive's signature and match the data folder's archive byte for
  // byte.
  EXPECT_TRUE(copy.startsWith("MSCF"));
  EXPECT_EQ(copy, test::ReadAll(env_.dataFolder() + "SupportInfo.CAB"));
}

// Every page in both languages: each text has the room it asks for, and no two
// visible controls of one parent overlap.
TEST_F(Options, EveryPageFitsItsTextsInBothLanguages) {
  for (const QString& language : {QString(), QStringLiteral(QM_SOURCE_DIR "/data/english.lng")}) {
    SCOPED_TRACE(language.toStdString());
    LoadLanguageFile(language);
    // A folder in use makes the folder field visible, so its layout is checked too.
    settings_.usePostScriptFolder = true;
    settings_.postScriptFolder = env_.root() + "/";
    Open();
    // Neither language may shrink the dialog below this size.
    EXPECT_GE(dialog_->width(), 496);
    EXPECT_GE(dialog_->height(), 277);
    auto* outer = Get<QTabWidget>("PageControl");
    auto* inner = Get<QTabWidget>("PageControlAusgabe");
    for (const auto& [o, i] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}}) {
      outer->setCurrentIndex(o);
      inner->setCurrentIndex(i);
      // Lets layouts and show events settle before geometry is read.
      QCoreApplication::processEvents();
      for (QWidget* w : dialog_->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const std::string name = w->objectName().isEmpty() ? w->metaObject()->className()
                                                           : w->objectName().toStdString();
        // Only labels and buttons have their texts checked against the size they ask for.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
          EXPECT_GE(w->width(), w->minimumSizeHint().width()) << o << "/" << i << " " << name;
          EXPECT_GE(w->height(), w->minimumSizeHint().height()) << o << "/" << i << " " << name;
        }
        const QRect inside = w->parentWidget()->rect();
        // Each visible control must lie entirely inside its parent.
        EXPECT_TRUE(inside.contains(w->geometry())) << o << "/" << i << " " << name;
        for (QWidget* sibling :
             w->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
          // Hidden siblings and separate windows cannot overlap on screen, so they are skipped.
          if (sibling == w || !sibling->isVisible() || sibling->isWindow()) continue;
          if (qobject_cast<QTabWidget*>(w->parentWidget())) continue;  // tab bar over its pages
          EXPECT_FALSE(w->geometry().intersects(sibling->geometry()))
              << o << "/" << i << " " << name << " overlaps "
              << sibling->objectName().toStdString();
        }
      }
    }
  }
}
