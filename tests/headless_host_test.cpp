// The unattended run's host without a window: questions on a terminal, or answered
// as cancelled when nobody can be asked.
#include "cli/headless_host.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/translate.h"
#include "test_util.h"

using namespace qm;

namespace {

// A host that reads `typed` as its terminal input and keeps what it prints.
class Conversation {
 public:
  // Members are built in declaration order: typed_ holds its own copy of the input before fmemopen
  // reads its buffer, and printed_ and printedSize_ get their zero defaults before open_memstream
  // takes their addresses. An empty input is read from /dev/null instead, so the host meets the
  // end of input at its first read.
  explicit Conversation(const QByteArray& typed, bool terminal = true)
      : typed_(typed),
        in_(typed.isEmpty() ? std::fopen("/dev/null", "r")
                            : fmemopen(typed_.data(), typed_.size(), "r")),
        out_(open_memstream(&printed_, &printedSize_)),
        host_(in_, out_) {
    host_.setInteractiveTerminal(terminal);
  }
  // Both streams are closed before printed_ is freed, because closing the memory stream still
  // writes the final buffer pointer and size into printed_ and printedSize_.
  ~Conversation() {
    std::fclose(in_);
    std::fclose(out_);
    std::free(printed_);
  }
  HeadlessHost& host() { return host_; }
  // The flush makes open_memstream publish everything printed so far into printed_ and
  // printedSize_; without it the returned text could lag behind the host's output.
  QString printed() {
    std::fflush(out_);
    return QString::fromUtf8(printed_, static_cast<qsizetype>(printedSize_));
  }

 private:
  QByteArray typed_;
  std::FILE* in_;
  char* printed_ = nullptr;
  size_t printedSize_ = 0;
  std::FILE* out_;
  HeadlessHost host_;
};

class Headless : public ::testing::Test {
 protected:
  // Loaded texts are global, and some tests here load a language file; unloading keeps the German
  // defaults for the next test.
  void TearDown() override { LoadLanguageFile(QString()); }
  test::TempEnv env_;
};

}  // namespace

// Access keys match without regard to case, so J and j both give Yes. x matches no button, so the
// question is asked again and ja is read next. With no input left, the answer is No when Cancel is
// not offered.
TEST_F(Headless, QuestionsAnswerToTheAccessKeysOfTheButtonTexts) {
  const struct {
    const char* typed;
    uint16_t buttons;
    int expected;
  } cases[] = {
      {"n\n", mbYes | mbNo, mrNo},
      {"J\n", mbYes | mbNo, mrYes},
      {"x\nja\n", mbYes | mbNo, mrYes},  // an unknown answer asks again
      {"\n", mbOK | mbCancel, mrOk},     // Enter takes OK
      {"a\n", mbOK | mbCancel, mrCancel},
      {"e\n", mbYes | mbNoToAll, mrNoToAll},
      {"j", mbYes | mbNo | mbCancel, mrYes},    // the last line needs no line end
      {"", mbYes | mbNo | mbCancel, mrCancel},  // end of input cancels
      {"", mbYes | mbNo, mrNo},
  };
  for (const auto& c : cases) {
    Conversation talk(c.typed);
    EXPECT_EQ(talk.host().ShowMessage("Frage", "Wirklich?", 0, c.buttons, DlgKind::Confirmation),
              c.expected)
        << c.typed;
  }
  Conversation talk("w\n");
  // The caption and text arrive as HTML: the tags are dropped, <br> becomes a line end, and an
  // empty line separates caption from text, as the expected printout shows.
  EXPECT_EQ(talk.host().ShowMessage("<b>Kopf</b>", "Eins.<br>Zwei", 0, mbRetry | mbCancel | mbHelp,
                                    DlgKind::Error),
            mrRetry);
  EXPECT_TRUE(talk.printed().contains("Kopf\n\nEins.\nZwei\n")) << talk.printed().toStdString();
  // Help has nothing to offer on a terminal.
  EXPECT_TRUE(talk.printed().contains("[a] Abbrechen  [w] Wiederholen: "))
      << talk.printed().toStdString();
}

TEST_F(Headless, QuestionsSpeakTheLanguageFile) {
  LoadLanguageFile(QStringLiteral(QM_SOURCE_DIR "/data/english.lng"));
  Conversation talk("y\n");
  EXPECT_EQ(talk.host().ShowMessage({}, "Sure?", 0, mbYes | mbNo, DlgKind::Confirmation), mrYes);
  EXPECT_TRUE(talk.printed().contains("[y] Yes  [n] No: ")) << talk.printed().toStdString();
}

TEST_F(Headless, WithoutATerminalQuestionsAreCancelledAndLogged) {
  const struct {
    uint16_t buttons;
    int expected;
  } cases[] = {{mbYes | mbNo | mbCancel, mrCancel}, {mbYes | mbNo, mrNo}};
  for (const auto& c : cases) {
    // Without a terminal the typed j is never read and nothing is printed: the question takes
    // Cancel where it is offered and No otherwise, and only the log records it.
    Conversation talk("j\n", false);
    EXPECT_EQ(talk.host().ShowMessage({}, "Wirklich?", 0, c.buttons, DlgKind::Confirmation),
              c.expected);
    EXPECT_TRUE(talk.printed().isEmpty());
  }
  EXPECT_TRUE(env_.log().contains("MessageDlg (ohne Terminal, abgebrochen): Wirklich?"));

  // The password question is refused the same way and leaves the caller's password as it was.
  Conversation talk("Secret1\nSecret1\n", false);
  bool save = false;
  QString password = "old";
  EXPECT_FALSE(talk.host().AskPassword("Bitte.", save, password));
  EXPECT_EQ(password, QStringLiteral("old"));
  EXPECT_TRUE(env_.log().contains("Passwortabfrage ohne Terminal: abgebrochen"));
}

TEST_F(Headless, PasswordNeedsAllowedCharactersAndTheSameRepetition) {
  // The input goes through the checks in order: ab-c is refused for a character that is not
  // allowed, Secret1 then Secret2 do not match, and the next matching pair is accepted.
  Conversation talk("ab-c\nSecret1\nSecret2\nSecret1\nSecret1\n");
  bool save = true;
  QString password;
  EXPECT_TRUE(talk.host().AskPassword("Bitte.", save, password));
  EXPECT_EQ(password, QStringLiteral("Secret1"));
  EXPECT_FALSE(save);  // a terminal offers no saving
  const QString printed = talk.printed();
  EXPECT_TRUE(printed.contains("Erlaubt sind nur")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("Die Passwörter stimmen nicht überein.")) << printed.toStdString();
  EXPECT_FALSE(env_.log().contains("Secret"));

  // An empty first line gives up the question, and the password from the previous call stays
  // unchanged.
  Conversation gaveUp("\n");
  EXPECT_FALSE(gaveUp.host().AskPassword("Bitte.", save, password));
  EXPECT_EQ(password, QStringLiteral("Secret1"));
}
