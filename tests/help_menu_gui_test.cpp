// The help menu's manual and FAQ: each writes its page in the window's language and
// hands it to the desktop's browser (xdg-open); a page that cannot be written is
// reported with its path.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <memory>

#include "gui/main_window.h"
#include "gui_test_util.h"
#include "support/html.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::ScopedEnv;
using qm::test::TempEnv;
using qm::test::WaitFor;
using qm::test::WithDialogs;
using qm::test::WriteFile;
using qm::test::WriteScript;

namespace {

class HelpMenu : public ::testing::Test {
 protected:
  // The program folder is the build's src folder, where Open looks for the language files. A fake
  // xdg-open is put first on PATH. It writes each argument it gets on a line of its own into
  // record_, so a test can read what would have been opened without starting a browser.
  void SetUp() override {
    SetProgramFolder(QStringLiteral(QM_TEST_BINARY_DIR "/src"));
    bin_ = env_.path("bin");
    record_ = env_.path("args.txt");
    // A browser that writes down what it was asked to open.
    WriteScript(bin_ + "/xdg-open", "printf '%s\\n' \"$@\" > '" + record_.toUtf8() + "'\n");
    path_ = std::make_unique<ScopedEnv>("PATH", (bin_ + ":" + qgetenv("PATH")).toUtf8());
  }
  void TearDown() override {
    window_.reset();
    LoadLanguageFile(QString());
    SetProgramFolder(QString());
  }
  // The language is loaded before the window is built, so the menu texts come from that file.
  MainWindow& Open(const QString& language) {
    LoadLanguageFile(ProgramFolder() + language);
    window_ = std::make_unique<MainWindow>(std::make_shared<GhostscriptInstallations>(),
                                           QStringLiteral("Tester"));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }
  QAction* Item(const char* name) {
    auto* a = window_->findChild<QAction*>(QLatin1String(name));
    // A missing item stops the whole run here, because every caller uses the pointer at once.
    if (!a) qFatal("no menu item %s", name);
    return a;
  }
  // Triggers the item and returns the one argument the browser got.
  QString Opened(const char* item) {
    // Removing the record first keeps a file from an earlier trigger from ending the wait. The
    // wait ends once the fake browser has written anything. chopped(1) drops the newline printf
    // put after the one argument. An empty result means the browser never ran within the wait.
    QFile::remove(record_);
    Item(item)->trigger();
    if (!WaitFor([&] { return QFileInfo(record_).size() > 0; })) return QString();
    return QString::fromUtf8(ReadAll(record_)).chopped(1);
  }

  TempEnv env_;
  QString bin_, record_;
  std::unique_ptr<ScopedEnv> path_;
  std::unique_ptr<MainWindow> window_;
};

// The object names stay German in both languages while the shown texts follow the loaded file. The
// page's headline is the loaded translation of key 0010, HTML-encoded the way the page writes it.
TEST_F(HelpMenu, ManualAndFaqAreWrittenInTheWindowsLanguageAndOpened) {
  for (const auto& [language, manual, faq] : {std::tuple{"english.lng", "Manual", "FAQ"},
                                              std::tuple{"deutsch.lng", "Anleitung", "FAQ"}}) {
    SCOPED_TRACE(language);
    Open(QLatin1String(language));
    auto* help = window_->findChild<QMenu*>(QStringLiteral("menuHilfe"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->actions().at(0), Item("menuAnleitung"));
    EXPECT_EQ(help->actions().at(1), Item("menuFAQ"));
    EXPECT_EQ(Item("menuAnleitung")->text().remove('&'), QLatin1String(manual));
    EXPECT_EQ(Item("menuFAQ")->text().remove('&'), QLatin1String(faq));

    const QString manualPage = Opened("menuAnleitung");
    EXPECT_EQ(manualPage, env_.dataFolder() + "Anleitung.htm");
    const QString headline = HtmlEncode(Translate("Anleitung", "0010", "?"));
    EXPECT_TRUE(QString::fromUtf8(ReadAll(manualPage)).contains(headline))
        << headline.toStdString();

    const QString faqPage = Opened("menuFAQ");
    EXPECT_EQ(faqPage, env_.dataFolder() + "FAQ.htm");
    EXPECT_TRUE(ReadAll(faqPage).contains("<a href=\"#F12\">"));
    // The window is dropped so the next language gets a freshly built one.
    window_.reset();
  }
}

TEST_F(HelpMenu, APageThatCannotBeWrittenIsReportedAndNotOpened) {
  Open(QStringLiteral("english.lng"));
  // The data folder would have to lie below a file.
  WriteFile(env_.path("file"), "x");
  // Pointing XDG_CONFIG_HOME below a regular file makes the data folder impossible to create. The
  // remembered data folder is forgotten before and after, so it is worked out from this value here
  // and from the restored one later.
  const ScopedEnv xdg("XDG_CONFIG_HOME", env_.path("file/config").toUtf8());
  ForgetDataFolder();
  QString text;
  WithDialogs({[&text](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                text = box->text();
                qm::test::CloseDialog(w);
              }},
              [&] {
                // The trigger returns once the error box is closed; the 0 only gives WithDialogs a
                // result to pass back.
                Item("menuFAQ")->trigger();
                return 0;
              });
  ForgetDataFolder();
  EXPECT_TRUE(text.startsWith("The file <br><br>" + env_.path("file/config/Quillmark Pro/FAQ.htm") +
                              "<br><br> was not found."))
      << text.toStdString();
  // A browser started by mistake gets this time to write its record.
  QTest::qWait(200);
  EXPECT_FALSE(QFileInfo::exists(record_));
}

}  // namespace
