// The message box, the password dialog and the language choice, driven as a user
// would drive them; and an unattended run that asks for its password in the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "cli/command_line.h"
#include "gui/dialog_host.h"
#include "gui/message_box.h"
#include "gui/password_dialog.h"
#include "gui/select_language.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "test_util.h"

using namespace qm;

namespace {

// Runs `open`, which shows a modal dialog and returns once it is closed, and lets
// `act` work on the dialog as soon as it is up. A dialog that `act` leaves open is
// closed after a while and the test fails instead of hanging.
template <class Open>
auto WithDialog(const std::function<void(QWidget*)>& act, Open open) {
  // Records whether any modal widget turned up at all; it is read only after open has returned, so
  // a dialog that never appears fails the test instead of passing without act ever running.
  bool acted = false;
  // A local timer keeps firing inside the nested event loop that the modal dialog runs, which is
  // how act gets to work on the dialog while open has not yet returned.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Null until the dialog is shown modally, so every tick before that does nothing and the poll
    // simply waits.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      // Stopped before act runs, because act spins the event loop (key clicks, button clicks) and
      // a further tick could otherwise call act a second time on the same dialog.
      poll.stop();
      acted = true;
      act(dialog);
      // The dialog is the timer's context, so the timeout is dropped once that dialog object is
      // destroyed; 30000 ms leaves act ample time to close it normally.
      QTimer::singleShot(30000, dialog, [dialog] {
        ADD_FAILURE() << "dialog left open: " << dialog->objectName().toStdString();
        // Rejecting ends the dialog's loop so open returns and the test goes on; a modal widget
        // that is not a QDialog is only reported.
        if (auto* d = qobject_cast<QDialog*>(dialog)) d->done(QDialog::Rejected);
      });
    }
  });
  // Started before open so that the first ticks already come from inside the dialog's own loop.
  poll.start();
  auto result = open();
  EXPECT_TRUE(acted) << "no dialog appeared";
  // Whatever open returns is passed on unchanged: an int answer, a bool or a chosen file name in
  // the tests below.
  return result;
}

// Press and release are delivered synchronously with sendEvent, so typing needs no window
// activation or real keyboard focus; text is the character the widget receives, and an empty text
// makes the key a control key such as Return or Escape.
void TypeInto(QWidget* field, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(field, &press);
  QApplication::sendEvent(field, &release);
}

// A key as the user types it: it goes to the widget that has the focus.
void Type(QWidget* dialog, int key, const QString& text = {}) {
  // The dialog's focus child, also before the window manager has activated it.
  QWidget* target = dialog->focusWidget();
  // Without a focus child the dialog itself gets the key, which is enough for Escape and Return
  // handled at dialog level.
  TypeInto(target ? target : dialog, key, text);
}

// Buttons are looked up by object name rather than caption, so the lookup still works after a
// language file changes the captions; the result is null when no button has that name.
QPushButton* Button(QWidget* dialog, const char* name) {
  return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Each test gets its own temporary environment and ends by resetting the language.
class Dialogs : public ::testing::Test {
 protected:
  // A language file loaded by one test must not carry into the next, whose expected captions are
  // the untranslated ones.
  void TearDown() override { LoadLanguageFile(QString()); }
  test::TempEnv env_;
};

}  // namespace

// ---------------------------------------------------------------------------------
// Message box

TEST(PromptHtmlTest, HeadlineAndLineBreaks) {
  // Each case: headline, message text, and the HTML expected from them.
  const struct {
    const char *headline, *message, *html;
  } cases[] = {
      {"", "One. Two", "One.<BR>Two"},
      {"Head", "Text", "<B>Head</B><BR><BR>Text"},
      {"", "Stop! Why? Yes.", "Stop!<BR>Why?<BR>Yes."},
      {"", "a\nb.c", "a<BR>b.c"},
      {"Sure? Really", "x", "<B>Sure?<BR>Really</B><BR><BR>x"},  // the headline too
  };
  // Traced on the third case: a space after ".", "!" or "?" becomes a break, giving
  // "Stop!<BR>Why?<BR>Yes."; "b.c" has no space after its period and stays whole, a newline
  // becomes <BR>, and a non-empty headline is bolded and followed by two breaks.
  for (const auto& c : cases)
    EXPECT_EQ(PromptHtml(QString::fromUtf8(c.headline), QString::fromUtf8(c.message)),
              QString::fromUtf8(c.html));
}

TEST_F(Dialogs, QuestionButtonsKeysAndResults) {
  // Each case: the button flags shown, the key typed, and the answer expected.
  const struct {
    uint16_t buttons;
    int key;
    int expected;
  } cases[] = {
      {mbYes | mbNo, Qt::Key_Escape, mrNo},  // no Cancel: Escape answers No
      {mbYes | mbNo, Qt::Key_Return, mrYes},
      {mbOK, Qt::Key_Return, mrOk},
      {mbOK, Qt::Key_Escape, mrOk},
      {mbYes | mbNo | mbCancel, Qt::Key_Escape, mrCancel},
      {mbOK | mbCancel, Qt::Key_Return, mrOk},
      {mbRetry | mbCancel, Qt::Key_Return, mrRetry},
  };
  // A fresh message box is opened for each case.
  for (const auto& c : cases) {
    const int result = WithDialog([&](QWidget* box) { Type(box, c.key); },
                                  [&] {
                                    return ShowHtmlMessage(nullptr, QString(), "Text.", 0,
                                                           c.buttons, DlgKind::Confirmation);
                                  });
    // Streaming the flags and key names the failing case in the test output.
    EXPECT_EQ(result, c.expected) << "buttons " << c.buttons << " key " << c.key;
  }
}

TEST_F(Dialogs, EveryButtonGivesItsResultAndCaption) {
  // Each entry: the button's object name, its caption with the access-key ampersand, and the
  // answer it gives.
  const struct {
    const char* name;
    const char* caption;
    int result;
  } buttons[] = {
      {"ButtonYes", "&Ja", mrYes},
      {"ButtonNo", "&Nein", mrNo},
      {"ButtonOK", "OK", mrOk},
      {"ButtonCancel", "&Abbrechen", mrCancel},
      {"ButtonAbort", "&Abbrechen", mrAbort},
      {"ButtonRetry", "&Wiederholen", mrRetry},
      {"ButtonIgnore", "&Ignorieren", mrIgnore},
      {"ButtonAll", "Alle", mrAll},
      {"ButtonNoToAll", "N&ein für Alle", mrNoToAll},
      {"ButtonYesToAll", "J&a für Alle", mrYesToAll},
  };
  // 0x3FF sets the ten lowest bits; together with mbHelp the box shows eleven buttons, as the
  // count below expects.
  const uint16_t all = 0x3FF | mbHelp;
  for (const auto& b : buttons) {
    const int result = WithDialog(
        [&](QWidget* box) {
          // Ten answer buttons plus Help.
          EXPECT_EQ(box->findChildren<QPushButton*>().size(), 11);
          QPushButton* button = Button(box, b.name);
          ASSERT_NE(button, nullptr) << b.name;
          EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
          // Help explains and leaves the question open.
          Button(box, "ButtonHelp")->click();
          // Help must not close the box; it stays visible so the real answer can still be clicked.
          EXPECT_TRUE(box->isVisible());
          // Clicking the answer ends the modal loop with that button's result.
          button->click();
        },
        [&] { return ShowHtmlMessage(nullptr, "Head", "Text", 0, all, DlgKind::Custom); });
    // Cancel and Abort share a caption but must still yield different results.
    EXPECT_EQ(result, b.result) << b.name;
  }
}

TEST_F(Dialogs, MessageBoxRendersHeadlineBoldAndBreaksSentences) {
  WithDialog(
      [](QWidget* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Quillmark Pro"));
        EXPECT_EQ(static_cast<QMessageBox*>(box)->icon(), QMessageBox::Warning);
        // qt_msgbox_label is the object name QMessageBox gives its text label.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::RichText);
        // The label's HTML is parsed into a document so the test compares what the user sees, not
        // the markup.
        QTextDocument doc;
        doc.setHtml(label->text());
        // A <BR> turns into a line separator in the plain text; mapping it to newline and
        // splitting gives one entry per line, and the two breaks after the headline leave the
        // empty entry.
        const QStringList lines =
            doc.toPlainText().replace(QChar::LineSeparator, u'\n').split(u'\n');
        EXPECT_EQ(lines,
                  (QStringList{"Achtung", "", "Erster Satz.", "Zweiter <i>Satz</i>?", "Ende"}))
            << doc.toPlainText().toStdString();
        // A cursor's char format is that of the character before it, so moving one character in
        // reads the headline's first letter.
        QTextCursor head(&doc);
        head.movePosition(QTextCursor::NextCharacter);
        EXPECT_EQ(head.charFormat().fontWeight(), QFont::Bold);
        // find returns a cursor selecting the word, whose format belongs to the body text.
        QTextCursor body = doc.find(QStringLiteral("Erster"));
        EXPECT_NE(body.charFormat().fontWeight(), QFont::Bold);
        Type(box, Qt::Key_Return);
      },
      [] {
        // The message arrives already escaped, so the label must show the angle brackets as text,
        // matching the expected "Zweiter <i>Satz</i>?".
        return ShowHtmlMessage(nullptr, "Achtung",
                               "Erster Satz. Zweiter &lt;i&gt;Satz&lt;/i&gt;?\nEnde", 0, mbOK,
                               DlgKind::Warning);
      });
}

TEST_F(Dialogs, MessageBoxSpeaksTheLanguageFile) {
  // QM_SOURCE_DIR comes from the build, so the file is read from the source tree.
  LoadLanguageFile(QStringLiteral(QM_SOURCE_DIR "/data/english.lng"));
  const int result = WithDialog(
      [](QWidget* box) {
        EXPECT_EQ(Button(box, "ButtonYes")->text(), QStringLiteral("&Yes"));
        EXPECT_EQ(Button(box, "ButtonNo")->text(), QStringLiteral("&No"));
        EXPECT_EQ(Button(box, "ButtonCancel")->text(), QStringLiteral("&Cancel"));
        // The access key answers without Alt, as in any message box.
        Type(box, Qt::Key_N, QStringLiteral("n"));
      },
      [] {
        return ShowHtmlMessage(nullptr, QString(), "Delete?", 0, mbYes | mbNo | mbCancel,
                               DlgKind::Confirmation);
      });
  // Typing n pressed the No button through its access key.
  EXPECT_EQ(result, mrNo);
}

// ---------------------------------------------------------------------------------
// Password dialog

TEST_F(Dialogs, AskPasswordStartsEmptyWithOKEnabled) {
  // Preset to a non-empty value to show that OK on empty fields overwrites it with the empty text.
  QString password = "unchanged";
  // The save box must start checked because this flag is true.
  bool save = true;
  const bool ok = WithDialog(
      [](QWidget* d) {
        auto* dialog = static_cast<PasswordDialog*>(d);
        EXPECT_EQ(d->objectName(), QStringLiteral("FormInputPasswort"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Passworteingabe"));
        EXPECT_TRUE(dialog->password()->text().isEmpty());
        EXPECT_TRUE(dialog->saveBox()->isVisible());
        EXPECT_TRUE(dialog->saveBox()->isChecked());  // as the caller's flag says
        EXPECT_EQ(d->focusWidget(), dialog->password());
        EXPECT_TRUE(Button(d, "ButtonOK")->isEnabled());
        EXPECT_TRUE(Button(d, "ButtonOK")->font().bold());
        EXPECT_EQ(d->findChild<QLabel*>("LabelBeschreibung")->text(), QStringLiteral("Bitte."));
        EXPECT_EQ(d->findChild<QLabel*>("LabelKennwortCap")->text(), QStringLiteral("Kennwort:"));
        EXPECT_EQ(d->findChild<QLabel*>("LabelWdhlCap")->text(), QStringLiteral("Wiederholung:"));
        // Both fields are empty and therefore equal, so OK is enabled and Return accepts.
        Type(d, Qt::Key_Return);
      },
      [&] { return PasswordDialog::AskPassword(password, save, "Bitte."); });
  EXPECT_TRUE(ok);
  // The empty password was taken, not the caller's old value.
  EXPECT_EQ(password, QString());
  EXPECT_TRUE(save);
}

TEST_F(Dialogs, AskPasswordTakesTypedPasswordAndSaveChoice) {
  QString password;
  bool save = false;
  const bool ok = WithDialog(
      [](QWidget* d) {
        auto* dialog = static_cast<PasswordDialog*>(d);
        QTest::keyClicks(dialog->password(), "Secret42");
        // With only the first field filled the pair differs, so OK stays disabled until the
        // repetition matches.
        EXPECT_FALSE(Button(d, "ButtonOK")->isEnabled());
        QTest::keyClicks(dialog->repetition(), "Secret42");
        EXPECT_TRUE(Button(d, "ButtonOK")->isEnabled());
        // The click toggles the save box from unchecked to checked, so save comes back true.
        dialog->saveBox()->click();
        // The keypad Enter key accepts just as Return does.
        Type(d, Qt::Key_Enter);
      },
      [&] { return PasswordDialog::AskPassword(password, save, "x"); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(password, QStringLiteral("Secret42"));
  EXPECT_TRUE(save);
}

// In repeat mode the password field is prefilled from the caller and the focus starts in the
// repetition field.
TEST_F(Dialogs, RepeatPasswordEnablesOKOnlyForTheExactRepetition) {
  QString password = "Secret";
  const bool ok = WithDialog(
      [](QWidget* d) {
        auto* dialog = static_cast<PasswordDialog*>(d);
        QPushButton* okButton = Button(d, "ButtonOK");
        EXPECT_EQ(dialog->password()->text(), QStringLiteral("Secret"));
        EXPECT_EQ(d->focusWidget(), dialog->repetition());
        EXPECT_FALSE(okButton->isEnabled());
        // The comparison is case-sensitive: "secret" does not repeat "Secret".
        QTest::keyClicks(dialog->repetition(), "secret");
        EXPECT_FALSE(okButton->isEnabled());
        Type(d, Qt::Key_Return);  // does nothing while OK is disabled
        EXPECT_TRUE(d->isVisible());
        // Cleared first, since keyClicks appends to what the field holds.
        dialog->repetition()->clear();
        QTest::keyClicks(dialog->repetition(), "Secret");
        EXPECT_TRUE(okButton->isEnabled());
        Type(d, Qt::Key_Return);
      },
      [&] { return PasswordDialog::RepeatPassword(password, "Wiederholen"); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(password, QStringLiteral("Secret"));
}

// The prefilled password may be replaced; when both fields agree, the new value is returned.
TEST_F(Dialogs, RepeatPasswordReturnsAnotherEqualPair) {
  QString password = "First1";
  const bool ok = WithDialog(
      [](QWidget* d) {
        auto* dialog = static_cast<PasswordDialog*>(d);
        // Clears the prefilled value before typing the new one.
        dialog->password()->clear();
        QTest::keyClicks(dialog->password(), "Other2");
        QTest::keyClicks(dialog->repetition(), "Other2");
        Button(d, "ButtonOK")->click();
      },
      [&] { return PasswordDialog::RepeatPassword(password, "x"); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(password, QStringLiteral("Other2"));
}

TEST_F(Dialogs, EscapeCancelsAndLeavesThePassword) {
  QString password = "Keep";
  bool save = false;
  // Escape rejects: the result is false and neither the password nor the save flag is written.
  EXPECT_FALSE(WithDialog([](QWidget* d) { Type(d, Qt::Key_Escape); },
                          [&] { return PasswordDialog::AskPassword(password, save, "x"); }));
  EXPECT_EQ(password, QStringLiteral("Keep"));
  EXPECT_FALSE(save);
  EXPECT_FALSE(WithDialog(
      [](QWidget* d) {
        // A partly typed repetition is discarded by Escape as well.
        QTest::keyClicks(static_cast<PasswordDialog*>(d)->repetition(), "Ke");
        Type(d, Qt::Key_Escape);
      },
      [&] { return PasswordDialog::RepeatPassword(password, "x"); }));
  EXPECT_EQ(password, QStringLiteral("Keep"));
}

TEST_F(Dialogs, OnlyDigitsAndAsciiLettersCanBeTyped) {
  // Built directly and shown without a modal loop, since sendEvent needs no running dialog.
  PasswordDialog dialog(PasswordDialog::Mode::Ask, "x");
  dialog.show();
  QLineEdit* field = dialog.password();
  // Checks that the helper really inserts text before refusals are judged.
  TypeInto(field, Qt::Key_B, QStringLiteral("b"));  // the helper really types
  ASSERT_EQ(field->text(), QStringLiteral("b"));
  field->clear();
  const struct {
    int key;
    const char* text;
  } refused[] = {{Qt::Key_Adiaeresis, "ä"}, {Qt::Key_ssharp, "ß"}, {Qt::Key_Minus, "-"},
                 {Qt::Key_Space, " "},      {Qt::Key_Exclam, "!"}, {Qt::Key_Equal, "="},
                 {Qt::Key_Eacute, "É"}};
  // Each refused key is tried in both fields, and each must leave them empty.
  for (QLineEdit* f : {dialog.password(), dialog.repetition()})
    for (const auto& r : refused) {
      TypeInto(f, r.key, QString::fromUtf8(r.text));
      EXPECT_TRUE(f->text().isEmpty()) << r.text;
    }
  for (const char* c : {"a", "Z", "0", "9"})
    TypeInto(field, QChar::fromLatin1(c[0]).toUpper().unicode(), QString::fromLatin1(c));
  EXPECT_EQ(field->text(), QStringLiteral("aZ09"));
  // Backspace still works: "aZ09" becomes "aZ0".
  TypeInto(field, Qt::Key_Backspace, QStringLiteral("\b"));
  EXPECT_EQ(field->text(), QStringLiteral("aZ0"));
  // Pasted text is held to the same characters.
  field->selectAll();
  field->insert(QStringLiteral("ab cd"));
  // Only that the text differs from the pasted value is required, not what remains.
  EXPECT_NE(field->text(), QStringLiteral("ab cd"));
}

TEST_F(Dialogs, RepetitionFormIs24PixelsLowerAndNothingIsCutOff) {
  PasswordDialog ask(PasswordDialog::Mode::Ask,
                         "Bitte geben Sie das Passwort zum "
                         "Abschalten vom Dokumentenschutz ein.");
  PasswordDialog repeat(PasswordDialog::Mode::Repeat, "x");
  ask.show();
  repeat.show();
  // Repeat mode hides the save box and is exactly 24 pixels lower at the same width.
  EXPECT_EQ(repeat.height(), ask.height() - 24);
  EXPECT_EQ(repeat.width(), ask.width());
  EXPECT_GE(ask.width(), 276);
  EXPECT_GE(ask.height(), 154);
  EXPECT_TRUE(repeat.saveBox()->isHidden());
  for (QWidget* dialog : {static_cast<QWidget*>(&ask), static_cast<QWidget*>(&repeat)}) {
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
      // Only visible direct children are checked, since their geometry is in the dialog's
      // coordinates.
      if (!w->isVisible() || w->parentWidget() != dialog) continue;
      // The dialog's rect starts at 0,0, so containment means the child lies fully inside the
      // dialog.
      EXPECT_TRUE(dialog->rect().contains(w->geometry())) << w->objectName().toStdString();
      EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    }
  }
  // The description's two lines fit.
  auto* label = ask.findChild<QLabel*>("LabelBeschreibung");
  // heightForWidth gives the height the wrapped text needs at the label's current width.
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

TEST_F(Dialogs, PasswordDialogSpeaksTheLanguageFile) {
  LoadLanguageFile(QStringLiteral(QM_SOURCE_DIR "/data/english.lng"));
  PasswordDialog dialog(PasswordDialog::Mode::Ask, "x");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Password entry"));
  EXPECT_EQ(dialog.findChild<QLabel*>("LabelKennwortCap")->text(), QStringLiteral("Password:"));
  EXPECT_EQ(dialog.findChild<QLabel*>("LabelWdhlCap")->text(), QStringLiteral("Repeat:"));
  EXPECT_EQ(dialog.saveBox()->text(), QStringLiteral("Save password"));
  EXPECT_EQ(Button(&dialog, "ButtonCancel")->text(), QStringLiteral("&Cancel"));
  // The design's hint is not translated.
  EXPECT_TRUE(dialog.password()->toolTip().startsWith("Dieses Kennwort wird"));
}

// ---------------------------------------------------------------------------------
// Language choice

TEST_F(Dialogs, LanguageChoiceListsTheFilesByTheirNames) {
  // A plain single-byte file whose LanguageName becomes the list entry.
  test::WriteFile(env_.path("prog/a.lng"), "[LangOptions]\r\nLanguageName=Deutsch\r\n");
  // The bytes FF FE mark UTF-16 little-endian text; the code units follow as the host stores them.
  QByteArray russian("\xFF\xFE", 2);
  const QString text = QStringLiteral("[LangOptions]\r\nLanguageName=Русский\r\n");
  // Each UTF-16 code unit is two bytes, hence size times 2.
  russian.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  test::WriteFile(env_.path("prog/b.lng"), russian);
  // Without a LangOptions section the list falls back to the file name.
  test::WriteFile(env_.path("prog/c.lng"), "[Main]\r\n");
  // Points the dialog at the temporary folder; it is reset at the end of the test.
  SetProgramFolder(env_.path("prog"));

  const QString chosen = WithDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("FormSelectLang"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Sprache / Language / Lingua / Taal"));
        auto* list = d->findChild<QListWidget*>(QStringLiteral("ListBoxLng"));
        // Three entries, in file-name order.
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Deutsch"));
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Русский"));
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("c.lng"));
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_GE(list->visualItemRect(list->item(0)).height(), 16);
        list->setCurrentRow(1);
        Button(d, "ButtonOK")->click();
      },
      [] { return LanguageDialog::Choose(); });
  // Choose returns the file name of the chosen entry, not its display name.
  EXPECT_EQ(chosen, QStringLiteral("b.lng"));

  // Closed without a selection: no choice.
  EXPECT_EQ(WithDialog([](QWidget* d) { Type(d, Qt::Key_Escape); },
                       [] { return LanguageDialog::Choose(); }),
            QString());
  // Restores the program folder for the tests that follow.
  SetProgramFolder(QString());
}

// The first start offers the language of the user's locale; the user may still
// pick another.
TEST_F(Dialogs, LanguageChoicePreselectsTheLocalesLanguage) {
  test::WriteFile(env_.path("prog/deutsch.lng"), "[LangOptions]\r\nLanguageName=Deutsch\r\n");
  test::WriteFile(env_.path("prog/english.lng"), "[LangOptions]\r\nLanguageName=English\r\n");
  SetProgramFolder(env_.path("prog"));
  // LC_MESSAGES is overridden for this scope so that LANG, set per loop pass, selects the locale.
  const test::ScopedEnv messages("LC_MESSAGES", QByteArray());
  for (const char* lang : {"en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(lang);
    const test::ScopedEnv locale("LANG", lang);
    // True for the en_US pass, false for de_DE.
    const bool english = QByteArray(lang).startsWith("en");
    // Closed without touching the list: the offered language counts.
    const QString chosen = WithDialog(
        [&](QWidget* d) {
          auto* list = d->findChild<QListWidget*>(QStringLiteral("ListBoxLng"));
          ASSERT_EQ(list->selectedItems().size(), 1);
          EXPECT_EQ(list->selectedItems().first()->text(),
                    english ? QStringLiteral("English") : QStringLiteral("Deutsch"));
          // Escape without touching the list keeps the preselected entry as the answer.
          Type(d, Qt::Key_Escape);
        },
        [] { return LanguageDialog::Choose(); });
    EXPECT_EQ(chosen, english ? QStringLiteral("english.lng") : QStringLiteral("deutsch.lng"));
  }
  // Another choice is still the user's.
  const test::ScopedEnv locale("LANG", "en_US.UTF-8");
  // Row 0 is deutsch.lng; an explicit choice overrides the locale's offer.
  EXPECT_EQ(WithDialog(
                [](QWidget* d) {
                  d->findChild<QListWidget*>(QStringLiteral("ListBoxLng"))->setCurrentRow(0);
                  Button(d, "ButtonOK")->click();
                },
                [] { return LanguageDialog::Choose(); }),
            QStringLiteral("deutsch.lng"));
  SetProgramFolder(QString());
}

// ---------------------------------------------------------------------------------
// An unattended run that asks for its password in the dialog.

TEST_F(Dialogs, EncryptedRunAsksInTheDialogAndUsesTheTypedPassword) {
  // On the invisible platform nobody could see a window; under X someone could.
  EXPECT_EQ(CanShowWindows(), QGuiApplication::platformName() != QLatin1String("offscreen"));
  // One pass types the password, the other cancels the dialog.
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    test::WriteFile(env_.settingsFile(), "[Protection]\r\nBit=128\r\n");
    // A separate input per pass keeps one pass's PDF from satisfying the other's checks.
    const QString ps = env_.path(confirm ? "work/yes.ps" : "work/no.ps");
    test::WriteFile(ps, test::SamplePostScript("doc"));

    auto pool = std::make_shared<GhostscriptInstallations>();
    // The host gives the converter a way to show the password dialog.
    DialogHost host;
    Converter converter(host, pool);
    LoadConversionSettings(converter.settings, *pool, SettingsFile());
    // The settings written above must load with encryption 2 before the run is worth driving.
    ASSERT_EQ(converter.settings.encryption, 2);
    const int code = WithDialog(
        [confirm](QWidget* d) {
          auto* dialog = qobject_cast<QDialog*>(d);
          ASSERT_EQ(d->objectName(), QStringLiteral("FormInputPasswort"));
          EXPECT_EQ(d->findChild<QLabel*>("LabelBeschreibung")->text(),
                    QStringLiteral("Bitte geben Sie das Passwort zum Abschalten vom "
                                   "Dokumentenschutz ein."));
          // reject returns void, so returning it just ends the lambda after cancelling.
          if (!confirm) return dialog->reject();
          QTest::keyClicks(static_cast<PasswordDialog*>(d)->password(), "Secret42");
          QTest::keyClicks(static_cast<PasswordDialog*>(d)->repetition(), "Secret42");
          Type(d, Qt::Key_Return);
        },
        [&] { return RunCommandLine(converter, {ps}, "quillmark " + ps); });
    // The run succeeds in both passes; a cancelled password still yields a PDF.
    EXPECT_EQ(code, 0);
    const QString pdf = QString(ps).replace(".ps", ".pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    if (confirm) {
      EXPECT_TRUE(
          test::PdfEncryption(pdf, "Secret42").contains("Supplied password is owner password"));
      EXPECT_TRUE(test::PdfEncryption(pdf).contains("R = "));
    } else {
      // Cancelling leaves the PDF unencrypted.
      EXPECT_TRUE(test::PdfEncryption(pdf).contains("File is not encrypted"));
    }
    // The save box was never ticked in the dialog, so no password key is written.
    EXPECT_FALSE(test::ReadAll(env_.settingsFile()).contains("ProtP"));  // not asked to save
  }
}
