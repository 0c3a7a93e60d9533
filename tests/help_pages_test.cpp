// The manual and the FAQ pages: generated from the shipped language files with
// every text found and every picture present, the FAQ's links and encoding, the
// bounds of the text expansion, and a page that cannot be written.
#include "support/help_pages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "support/error.h"
#include "support/paths.h"
#include "support/translate.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::ScopedEnv;
using qm::test::TempEnv;
using qm::test::WriteFile;

namespace {

// The shipped data folder of the source tree, holding the language files, style.css and the
// pictures the manual refers to.
const QString kData = QStringLiteral(QM_SOURCE_DIR "/data/");

class HelpPages : public ::testing::Test {
 protected:
  void TearDown() override {
    LoadLanguageFile(QString());
    SetProgramFolder(QString());
  }
  // A language file of the test's own, written as UTF-8 with CR LF.
  void Language(const QByteArray& body) {
    const QString path = env_.path("test.lng");
    // Each LF becomes CR LF and one more CR LF ends the file, so [Main]\nCaption=x\n is written as
    // [Main]\r\nCaption=x\r\n\r\n.
    WriteFile(path, QByteArray(body).replace("\n", "\r\n") + "\r\n");
    LoadLanguageFile(path);
  }
  static QString Page(const QString& path) {
    const QByteArray bytes = ReadAll(path);
    EXPECT_FALSE(bytes.isEmpty()) << path.toStdString();
    // Every line ends with CR LF.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    return QString::fromUtf8(bytes);
  }
  TempEnv env_;
};

TEST_F(HelpPages, ManualOfEachShippedLanguageHasAllItsTextsAndPictures) {
  SetProgramFolder(kData);
  for (const char* language : {"deutsch.lng", "english.lng"}) {
    SCOPED_TRACE(language);
    LoadLanguageFile(kData + QLatin1String(language));
    const QString path = WriteManualPage();
    EXPECT_EQ(path, env_.dataFolder() + "Anleitung.htm");
    const QString page = Page(path);

    // A key left unexpanded shows as ##xxxx##, and a missing text shows as #xxxx#; four letters or
    // digits between one or two hashes catch both.
    const QRegularExpression leftKey(QStringLiteral("##?[0-9A-Za-z]{4}##?"));
    EXPECT_FALSE(page.contains(leftKey)) << leftKey.match(page).captured().toStdString();
    EXPECT_TRUE(
        page.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
    EXPECT_TRUE(page.contains("href=\"" + HelpPagePathText() + "style.css\""));
    EXPECT_TRUE(QFileInfo::exists(kData + "style.css"));
    // Texts are encoded: nothing above ASCII reaches the page as it is.
    for (const QChar c : page) ASSERT_LT(c.unicode(), 128) << page.indexOf(c);

    // Each picture must lie below the help path and exist in the data folder. The set must match
    // exactly, so a picture added to or dropped from the manual fails here.
    QSet<QString> pictures;
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    for (auto it = img.globalMatch(page); it.hasNext();) {
      const QString src = it.next().captured(1);
      ASSERT_TRUE(src.startsWith(HelpPagePathText())) << src.toStdString();
      const QString file = src.mid(HelpPagePathText().size());
      EXPECT_TRUE(QFileInfo(kData + file).isFile()) << file.toStdString();
      pictures.insert(file);
    }
    EXPECT_EQ(pictures,
              QSet<QString>({"png/1.png", "png/2.png", "png/5.png", "png/H.png", "png/I.png",
                             "png/L.png", "png/printerop2.png", "png/M_2.png", "png/M_3.png"}));
  }
}

TEST_F(HelpPages, PathIsAFileAddressThatSurvivesBlanksAndHashes) {
  SetProgramFolder(env_.path("my help#1 & more"));
  // Blank, hash and ampersand are percent-encoded as %20, %23 and %26, so a browser does not take
  // the hash as the start of a fragment.
  EXPECT_EQ(HelpPagePathText(), "file://" + env_.root() + "/my%20help%231%20%26%20more/");
  LoadLanguageFile(QString());
  const QString page = Page(WriteManualPage());
  EXPECT_TRUE(page.contains("href=\"" + HelpPagePathText() + "style.css\""));
  EXPECT_TRUE(page.contains("<img src=\"" + HelpPagePathText() + "png/H.png\">"));
  // With no language file every text shows its key.
  EXPECT_TRUE(page.contains("<p class=\"headline\">#0010#</p>"));
}

TEST_F(HelpPages, ManualTextsKeepMarkupAndNamingThemselvesEndsTheExpansion) {
  // 0010 names itself, 0020 and 0031 each other; 0110 doubles 40 times, which no
  // memory could hold without a bound on the line.
  QByteArray doubling;
  // Line i maps 9(100+i) to two references to 9(101+i); for example 9100=##9101## ##9101##. 9140
  // is left undefined, so fully expanded, 0100 would hold 2^40 copies of the last reference.
  for (int i = 0; i < 40; ++i)
    doubling += QByteArray("9") + QByteArray::number(100 + i) + "=##9" +
                QByteArray::number(101 + i) + "## ##9" + QByteArray::number(101 + i) + "##\n";
  Language(
      "[Anleitung]\n"
      "0010=Self ##0010## end\n"
      "0020=to ##0031##\n"
      "0031=back ##0020##\n"
      "0040=<b class=\"x\">Gr\xc3\xb6\xc3\x9f"
      "e</b> & \"Ma\xc3\x9f\" \xe2\x82\xac\n"
      "0100=##9100##\n" +
      doubling);
  const QString page = Page(WriteManualPage());
  // Expansion stops where a key would name itself again. 0020 gives to ##0031##, which becomes to
  // back ##0020##, and the inner 0020 is left as it stands. In 0040 the text inside the tag keeps
  // its quotes, while the quotes, & and non-ASCII outside it are encoded.
  EXPECT_TRUE(page.contains("<p class=\"headline\">Self ##0010## end</p>"));
  EXPECT_TRUE(page.contains("<p class=\"Text\">to back ##0020##</p>"));
  EXPECT_TRUE(page.contains("<li class=\"Text\">back to ##0031##</li>"));
  EXPECT_TRUE(page.contains(
      "<li class=\"Text\"><b class=\"x\">Gr&ouml;&szlig;e</b> &amp; &quot;Ma&szlig;&quot; "
      "&#8364;</li>"));
  // 8 << 20 is 8,388,608 characters; the doubling must be cut off long before its full size.
  EXPECT_LT(page.size(), 8 << 20);
  EXPECT_TRUE(page.contains("#0050#"));  // missing text: its key
  EXPECT_TRUE(page.endsWith("</body>\r\n</html>\r\n"));
}

TEST_F(HelpPages, FaqLinksEachQuestionToItsAnswerAndEncodesBoth) {
  SetProgramFolder(kData);
  // Questions are numbered from 1 up to the first missing number: with no Frage3, Frage4 and its
  // answer never appear. A question without an answer still gets its entry, with an empty A.
  Language(
      "[FAQ]\n"
      "Frage1=Gr\xc3\xb6\xc3\x9f"
      "e & Ma\xc3\x9f?\n"
      "Antwort1=<b>Ja</b> & gut\n"
      "Frage2=Ohne Antwort?\n"
      "Frage4=after a gap\n"
      "Antwort4=never shown\n");
  const QString path = WriteFAQPage();
  EXPECT_EQ(path, env_.dataFolder() + "FAQ.htm");
  const QStringList lines = Page(path).split("\r\n");
  const QString question = "Gr&ouml;&szlig;e &amp; Ma&szlig;?";
  // The question is fully encoded, both in the link list and in the answer block. The answer keeps
  // its tags and only its & is encoded.
  EXPECT_TRUE(lines.contains("<p class=\"Text\"><a href=\"#F1\">" + question + "</a></p>"));
  EXPECT_TRUE(lines.contains("<p class=\"Text\"><a name=\"F1\"></a><b>F</b>: " + question +
                             "<br><b>A</b>: <b>Ja</b> &amp; gut</p>"));
  EXPECT_TRUE(lines.contains(
      "<p class=\"Text\"><a name=\"F2\"></a><b>F</b>: Ohne Antwort?<br><b>A</b>: </p>"));
  EXPECT_FALSE(lines.join("\n").contains("gap"));
  EXPECT_TRUE(lines.contains("<title>Quillmark Pro - FAQ</title>"));

  // Every link has its target, and the other way round.
  for (const char* language : {"deutsch.lng", "english.lng"}) {
    SCOPED_TRACE(language);
    LoadLanguageFile(kData + QLatin1String(language));
    const QString page = Page(WriteFAQPage());
    QStringList links, names;
    for (auto it = QRegularExpression("href=\"#(F\\d+)\"").globalMatch(page); it.hasNext();)
      links << it.next().captured(1);
    for (auto it = QRegularExpression("name=\"(F\\d+)\"").globalMatch(page); it.hasNext();)
      names << it.next().captured(1);
    // Each shipped file has at least 12 questions, and the anchors come in the same order as the
    // links, one anchor per link.
    EXPECT_GE(links.size(), 12);
    EXPECT_EQ(links, names);
    EXPECT_FALSE(page.contains("<b>A</b>: </p>")) << "a question without an answer";
  }
}

TEST_F(HelpPages, FaqWithoutQuestionsIsHeadHeadlineRuleAndEnd) {
  Language("[Main]\nCaption=x\n");
  // With no [FAQ] section only the frame is written; the last empty entry is what split leaves
  // after the final CR LF.
  const QString path = HelpPagePathText();
  const QStringList expected = {
      "<html>",
      "<head>",
      "<title>Quillmark Pro - FAQ</title>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
      "<meta name=\"Author\" content=\"Quillmark Pro\">",
      "<meta name=\"Content-language\" content=\"DE\">",
      "\t<link rel=\"STYLESHEET\" type=\"text/css\" href=\"" + path + "style.css\">",
      "</head>",
      "<body bgcolor=\"#F0F0F0\" text=\"#000080\" link=\"#0000CC\" vlink=\"#0000CC\" "
      "alink=\"#0000CC\">",
      "<p align=\"center\" class=\"Hervorhebung\"><a name=\"Top\"></a>FAQ - Quillmark Pro</p>",
      "<hr>",
      "</body>",
      "</html>",
      ""};
  EXPECT_EQ(Page(WriteFAQPage()).split("\r\n"), expected);
}

TEST_F(HelpPages, APageThatCannotBeWrittenIsReportedWithItsPath) {
  SetProgramFolder(kData);
  LoadLanguageFile(kData + "english.lng");
  // A folder in the page's place: the new page cannot take it, and it stays.
  const QString path = env_.dataFolder() + "Anleitung.htm";
  // A folder with the page's name blocks the write. Afterwards it must still hold its content, and
  // no .htm file, not even one with a longer extension, may be left in the data folder.
  QDir().mkpath(path + "/inside");
  try {
    WriteManualPage();
    ADD_FAILURE() << "no error";
  } catch (const UserError& e) {
    EXPECT_TRUE(e.text().startsWith(path)) << e.text().toStdString();
  }
  EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
  EXPECT_EQ(QDir(env_.dataFolder()).entryList({"*.htm*"}, QDir::Files), QStringList());

  // A data folder below a file cannot be made at all, even by root.
  WriteFile(env_.path("file"), "x");
  const ScopedEnv xdg("XDG_CONFIG_HOME", env_.path("file/config").toUtf8());
  // The remembered data folder is forgotten before, so the call works it out from the new
  // XDG_CONFIG_HOME, and after, so later tests get the restored one.
  ForgetDataFolder();
  EXPECT_THROW(WriteFAQPage(), UserError);
  ForgetDataFolder();
}

}  // namespace
