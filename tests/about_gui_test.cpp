// The about box: logo, links, version and the office summary; the support link packs
// the support archive before the mail program gets it; keyboard use; the OK button.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "gui/about_dialog.h"
#include "gui/desktop.h"
#include "gui_test_util.h"
#include "support/helpers.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::ScopedEnv;
using qm::test::TempEnv;
using qm::test::WriteFile;
using qm::test::WriteScript;

namespace {

// Each test gets a temporary environment with an empty bin folder. Tests place it first on PATH,
// or make it the whole PATH, to control which helper programs the dialog finds. The language is
// reset to the built-in German texts before and after each test, because one test loads its own
// language file.
class About : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLanguageFile(QString());  // the German defaults
    bin_ = env_.path("bin");
    QDir().mkpath(bin_);
  }
  void TearDown() override { LoadLanguageFile(QString()); }

  // Builds a fresh dialog on the fixture's empty Ghostscript pool, shows it and waits until it is
  // active so that simulated keys reach it. A failed wait is reported, but the test goes on.
  AboutDialog& Open() {
    dialog_ = std::make_unique<AboutDialog>(pool_);
    dialog_->show();
    dialog_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    return *dialog_;
  }
  // Widgets are found by object name, so these names are part of what the tests check.
  QLabel* Text() { return dialog_->findChild<QLabel*>(QStringLiteral("ElHTMLLabel1")); }
  QPushButton* Ok() { return dialog_->findChild<QPushButton*>(QStringLiteral("ButtonOK")); }
  void Key(QWidget* to, int key) { test::TypeInto(to, key); }

  TempEnv env_;
  QString bin_;
  GhostscriptInstallations pool_;
  std::unique_ptr<AboutDialog> dialog_;
};

// Pixels of the logo's red band and name: present only when the picture is drawn.
int RedPixels(const QImage& image) {
  // A pixel counts when red is above 150 while green is below 70 and blue below 80: (200, 30, 40)
  // counts, (200, 100, 40) does not.
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += c.red() > 150 && c.green() < 70 && c.blue() < 80;
    }
  return count;
}

}  // namespace

TEST_F(About, ShowsLogoLinksVersionAndThreeOfficeLinesAlsoWithoutOffice) {
  // No soffice to be found: every application is missing.
  const ScopedEnv path("PATH", bin_.toUtf8());
  // With PATH holding only the empty bin folder, no office program can be found, which gives the
  // three "not found" lines checked below.
  AboutDialog& d = Open();
  EXPECT_EQ(d.objectName(), "FormInfo");
  EXPECT_EQ(d.windowTitle(), "Information");

  const QString html = Text()->text();
  EXPECT_TRUE(html.startsWith("<img src=\":/quillmark/logo.png\">")) << html.toStdString();
  EXPECT_FALSE(QImage(":/quillmark/logo.png").isNull());
  // More than 200 red pixels in the label's rendering show that the image really loaded, not just
  // that its tag is in the text.
  EXPECT_GT(RedPixels(Text()->grab().toImage()), 200);

  const QString site = QString::fromLatin1(kProductWebSite);
  EXPECT_TRUE(html.contains("<a href=\"" + site + "\">" + QUrl(site).host() + "</a>"));
  EXPECT_TRUE(html.contains("<a href=\"email\">" + QString::fromLatin1(kSupportAddress) + "</a>"));
  // The version is built with the same format string as the dialog uses, so the check follows any
  // change of version number.
  EXPECT_TRUE(html.contains(" - Version " + GetVersionText("%d.%d (build %3:d)") + "<br><br>"));
  EXPECT_TRUE(
      html.endsWith("<br><br>kein LibreOffice Writer gefunden<br>"
                    "kein LibreOffice Calc gefunden<br>"
                    "kein LibreOffice Impress gefunden"))
      << html.toStdString();

  // A screen reader gets the whole text as words, links and office lines included.
  const QString spoken = QAccessible::queryAccessibleInterface(Text())->text(QAccessible::Name);
  EXPECT_TRUE(spoken.contains(QString::fromLatin1(kSupportAddress))) << spoken.toStdString();
  EXPECT_TRUE(spoken.contains("kein LibreOffice Impress gefunden")) << spoken.toStdString();
  // No '<' in the accessible name shows that the tags were removed before the text was handed to a
  // screen reader.
  EXPECT_FALSE(spoken.contains('<')) << spoken.toStdString();
}

TEST_F(About, SupportLinkPacksTheArchiveBeforeTheMailProgramGetsIt) {
  const QString record = env_.path("mail.txt");
  const QString data = DataFolder();
  // The stand-in mail program notes which files were there when it started.
  WriteScript(bin_ + "/xdg-email", ("for f in system.txt SupportInfo.CAB; do\n"
                                    "  [ -f '" +
                                    data +
                                    "'\"$f\" ] && echo \"present $f\"\n"
                                    "done\n"
                                    "printf '%s\\n' \"$@\"\n")
                                           .toUtf8() +
                                       "exit 0\n");
  // Its output is the record; written in one go so the test never reads half of it.
  WriteScript(bin_ + "/record-mail", ("\"" + bin_ + "/xdg-email\" \"$@\" > '" + record +
                                      ".tmp' && mv '" + record + ".tmp' '" + record + "'\n")
                                         .toUtf8());
  // bin_ goes first on PATH, so the xdg-email script written here is found before any installed
  // program of that name.
  const ScopedEnv path("PATH", (bin_ + ":" + qgetenv("PATH")).toUtf8());
  // The archive must not exist beforehand; otherwise an old file could satisfy the presence check.
  ASSERT_FALSE(QFileInfo::exists(data + "SupportInfo.CAB"));

  AboutDialog& d = Open();
  // The wrapper runs xdg-email and moves its output into place, so the file appears only once the
  // call has finished.
  d.mailCommand = bin_ + "/record-mail";
  d.LinkClick(AboutDialog::kMailTarget);
  // The test waits up to 15 seconds for the record, because it appears only after the mail program
  // has run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 15000));
  const QStringList lines = QString::fromUtf8(ReadAll(record)).split('\n', Qt::SkipEmptyParts);
  // Expected record: first the two presence lines from the script's loop, proving both files
  // existed at start, then the arguments one per line: subject with program name and version, the
  // attachment and the recipient.
  EXPECT_EQ(lines, QStringList({"present system.txt", "present SupportInfo.CAB", "--subject",
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                                    " - " + GetVersionText("%d.%d (build %3:d)"),
                                "--attach", data + "SupportInfo.CAB",
                                QString::fromLatin1(kSupportAddress)}));
  // Checks the archive's leading bytes, so an empty or plain-text file does not pass.
  EXPECT_TRUE(ReadAll(data + "SupportInfo.CAB").startsWith("MSCF"));

  // A mail program that fails is reported, not ignored.
  WriteScript(bin_ + "/failing-mail", "exit 3\n");
  d.mailCommand = bin_ + "/failing-mail";
  QString error;
  // The first function answers the error box that appears and keeps its text; the second one
  // clicks the link and waits until a text has been captured.
  test::WithDialogs({[&](QWidget* box) {
                      error = qobject_cast<QMessageBox*>(box)->text();
                      test::CloseDialog(box);
                    }},
                    [&] {
                      d.LinkClick(AboutDialog::kMailTarget);
                      return QTest::qWaitFor([&] { return !error.isEmpty(); }, 15000);
                    });
  EXPECT_TRUE(error.startsWith("Fehler beim Aufruf vom Mailprogramm")) << error.toStdString();
}

TEST_F(About, LinksAreReachedWithTabAndOpenedWithEnter) {
  const QString record = env_.path("open.txt");
  // The script appends its first argument on each call, so the record shows how many links were
  // opened and which ones.
  WriteScript(bin_ + "/xdg-open", ("printf '%s\\n' \"$1\" >> '" + record + "'\n").toUtf8());
  const ScopedEnv path("PATH", (bin_ + ":" + qgetenv("PATH")).toUtf8());
  Open();
  QStringList activated;
  // linkActivated is collected apart from the record, to tell which links the label reported as
  // activated.
  QObject::connect(Text(), &QLabel::linkActivated, [&](const QString& link) { activated << link; });

  // The OK button must start with the focus, since the first Tab below is sent from it.
  EXPECT_TRUE(Ok()->hasFocus());
  // Tab stops on the text (a screen reader reads it whole), then on each link in turn.
  Key(Ok(), Qt::Key_Tab);
  ASSERT_TRUE(Text()->hasFocus());
  Key(Text(), Qt::Key_Tab);
  // A link that receives focus through Tab is selected, so the selection shows which link is
  // current; here it is the host part of the site address.
  EXPECT_EQ(Text()->selectedText(), QUrl(kProductWebSite).host());
  Key(Text(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 15000));
  EXPECT_EQ(QString::fromUtf8(ReadAll(record)), QString::fromLatin1(kProductWebSite) + "\n");

  Key(Text(), Qt::Key_Tab);
  EXPECT_EQ(Text()->selectedText(), QString::fromLatin1(kSupportAddress));
  Key(Text(), Qt::Key_Tab);  // and on to the button
  EXPECT_TRUE(Ok()->hasFocus());
  // Only the site link was activated; tabbing over the mail link must not activate it.
  EXPECT_EQ(activated, QStringList({QString::fromLatin1(kProductWebSite)}));
}

TEST_F(About, OkButtonShowsItsCaptionBoldWithoutTheAccessKeyMarkerAndCloses) {
  const QString lng = env_.path("test.lng");
  // A minimal language file with CRLF line ends; "&OK" carries the access key marker, which the
  // button must not show.
  WriteFile(lng, "[InfoDialog]\r\nCaption=About\r\nButtonOK=&OK\r\n");
  LoadLanguageFile(lng);
  AboutDialog& d = Open();
  EXPECT_EQ(d.windowTitle(), "About");
  EXPECT_EQ(Ok()->text(), "OK");
  // The button's caption is expected in bold, with the accessible name free of the marker too.
  EXPECT_TRUE(Ok()->font().bold());
  EXPECT_EQ(Ok()->accessibleName(), "OK");
  EXPECT_TRUE(Ok()->isDefault());
  // Return on the default button must accept the dialog and hide it.
  Key(Ok(), Qt::Key_Return);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
}
