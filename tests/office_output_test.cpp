// What office documents look like once converted: text that stays text over
// transparency, slides that fill their pages, non-Latin text that can still be
// searched, and the print jobs a run keeps. The documents are made at test time by
// soffice from small flat OpenDocument sources.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include "stages/office/office_module.h"
#include "stages/office/office_session.h"
#include "office_fixtures.h"
#include "test_util.h"

using namespace qm;
using qm::test::Exec;
using qm::test::PdfText;

namespace {

QByteArray Doc(const char* mime, const QByteArray& styles, const QByteArray& body) {
  return test::FlatDocument(mime, styles, body);
}

// Two pages of text with a blue box over the first lines; `opacity` 100 is opaque.
QByteArray BoxedText(int opacity) {
  QByteArray paragraphs;
  for (int i = 1; i <= 40; ++i)
    paragraphs += "<text:p>Line " + QByteArray::number(i) +
                  " of the quarterly report, Sierra Tango Uniform.</text:p>";
  return Doc("text",
             "<office:automatic-styles><style:style style:name=\"Box\" style:family=\"graphic\">"
             "<style:graphic-properties draw:fill=\"solid\" draw:fill-color=\"#3366ff\" "
             "draw:opacity=\"" +
                 QByteArray::number(opacity) +
                 "%\" draw:stroke=\"none\" style:run-through=\"foreground\" "
                 "style:wrap=\"run-through\"/></style:style>"
                 "<style:style style:name=\"Break\" style:family=\"paragraph\">"
                 "<style:paragraph-properties fo:break-before=\"page\"/></style:style>"
                 "</office:automatic-styles>",
             "<office:text><text:p><draw:rect draw:style-name=\"Box\" text:anchor-type=\"paragraph\" "
             "svg:x=\"1cm\" svg:y=\"0cm\" svg:width=\"12cm\" svg:height=\"4cm\"/>"
             "Boxed words Victor Whiskey</text:p>" +
                 paragraphs + "<text:p text:style-name=\"Break\">Second page Xray</text:p></office:text>");
}

// One slide of the given size in centimetres, covered by a red box.
QByteArray RedSlide(const char* width, const char* height) {
  return Doc("presentation",
             // Impress ignores the page layout of a file without an office:styles.
             QByteArray("<office:styles/><office:automatic-styles><style:page-layout "
                        "style:name=\"Layout\">"
                        "<style:page-layout-properties fo:margin-top=\"0cm\" "
                        "fo:margin-bottom=\"0cm\" fo:margin-left=\"0cm\" fo:margin-right=\"0cm\" "
                        "fo:page-width=\"") +
                 width + "\" fo:page-height=\"" + height +
                 "\" style:print-orientation=\"landscape\"/></style:page-layout>"
                 "<style:style style:name=\"Red\" style:family=\"graphic\">"
                 "<style:graphic-properties draw:fill=\"solid\" draw:fill-color=\"#ff0000\" "
                 "draw:stroke=\"none\"/></style:style></office:automatic-styles>"
                 "<office:master-styles><style:master-page style:name=\"Plain\" "
                 "style:page-layout-name=\"Layout\"/></office:master-styles>",
             QByteArray("<office:presentation><draw:page draw:name=\"One\" "
                        "draw:master-page-name=\"Plain\"><draw:rect draw:style-name=\"Red\" "
                        "svg:x=\"0cm\" svg:y=\"0cm\" svg:width=\"") +
                 width + "\" svg:height=\"" + height +
                 "\"/></draw:page></office:presentation>");
}

// Words of three scripts, one cell each.
const QStringList kScriptWords = {QString::fromUtf8("ภาษาไทย"), QString::fromUtf8("สวัสดี"),
                                  QString::fromUtf8("日本語"),  QString::fromUtf8("東京都"),
                                  QString::fromUtf8("नमस्ते"),  QString::fromUtf8("भारत")};

QByteArray ScriptSheet() {
  QByteArray rows;
  for (const QString& word : kScriptWords)
    rows += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
            word.toUtf8() + "</text:p></table:table-cell></table:table-row>";
  return Doc("spreadsheet", "",
             "<office:spreadsheet><table:table table:name=\"Scripts\">" + rows +
                 "</table:table></office:spreadsheet>");
}


// A rendered page: its size in pixels and the box its red pixels cover.
struct RedBox {
  int width = 0, height = 0;
  int left = -1, top = -1, right = -1, bottom = -1;  // right, bottom exclusive
};

RedBox RenderRed(const QString& pdf) {
  RedBox box;
  QProcess p;
  p.start("pdftoppm", {"-r", "30", "-f", "1", "-l", "1", pdf});
  p.waitForFinished(120000);
  const QByteArray ppm = p.readAllStandardOutput();
  // "P6\n<w> <h>\n255\n" followed by RGB bytes.
  const QList<QByteArray> head = ppm.left(40).split('\n');
  if (head.size() < 4 || head[0] != "P6") return box;
  const QList<QByteArray> size = head[1].split(' ');
  box.width = size.value(0).toInt();
  box.height = size.value(1).toInt();
  const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
  if (ppm.size() < start + qsizetype(box.width) * box.height * 3) return RedBox{};
  const auto* rgb = reinterpret_cast<const unsigned char*>(ppm.constData() + start);
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      const unsigned char* px = rgb + (qsizetype(y) * box.width + x) * 3;
      if (px[0] < 200 || px[1] > 80 || px[2] > 80) continue;
      box.left = box.left < 0 ? x : std::min(box.left, x);
      box.top = box.top < 0 ? y : std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  return box;
}

class OfficeOutputTest : public test::OfficeRunTest {
 protected:
  static void SetUpTestSuite() {
    MakeFixtures(QM_TEST_BINARY_DIR "/tests/office-output-fixtures", [](test::OfficeFixtures& f) {
      f.Make("fixtures 3\n",
             {"boxed.docx", "plain.docx", "wide.pptx", "square.pptx", "widescreen.pptx",
              "scripts.xlsx"},
             [&f] {
               test::WriteFile(f.path("boxed.fodt"), BoxedText(50));
               test::WriteFile(f.path("plain.fodt"), BoxedText(100));
               test::WriteFile(f.path("wide.fodp"), RedSlide("28cm", "15.75cm"));  // 16:9
               // 4:3, 720 x 540 pt
               test::WriteFile(f.path("square.fodp"), RedSlide("25.4cm", "19.05cm"));
               // 960 x 540 pt, wider than an A4 sheet: printed at its own size it lost its
               // right side.
               test::WriteFile(f.path("widescreen.fodp"), RedSlide("33.867cm", "19.05cm"));
               test::WriteFile(f.path("scripts.fods"), ScriptSheet());
               return f.Convert("docx:MS Word 2007 XML", {"boxed.fodt", "plain.fodt"}) &&
                      f.Convert("pptx:Impress MS PowerPoint 2007 XML",
                                {"wide.fodp", "square.fodp", "widescreen.fodp"}) &&
                      f.Convert("xlsx:Calc MS Excel 2007 XML", {"scripts.fods"});
             });
    });
  }

  // Seconds one run of the fixture takes, the best of two.
  double BestSeconds(const QString& fixture) {
    double best = 1e9;
    for (int i = 0; i < 2; ++i) {
      Input(fixture, "timed.docx");
      QElapsedTimer timer;
      timer.start();
      const auto r = Run({"timed.docx"});
      const double seconds = timer.elapsed() / 1000.0;
      EXPECT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
      best = std::min(best, seconds);
    }
    return best;
  }

};

// The images pdfimages lists in the PDF (its table without the two heading lines).
int ImageCount(const QString& pdf) {
  const QStringList lines =
      Exec("pdfimages", {"-list", pdf}).out.split('\n', Qt::SkipEmptyParts);
  return std::max<int>(0, static_cast<int>(lines.size()) - 2);
}

TEST_F(OfficeOutputTest, TransparencyKeepsTheTextAtEveryLevel) {
  struct Case {
    const char* name;
    const char* acroVer;  // null: the default settings
  };
  for (const Case& c : {Case{"default", nullptr}, Case{"PDF 1.2", "0"}, Case{"PDF 1.3", "1"},
                        Case{"PDF 1.4", "2"}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(env.settingsFile());
    if (c.acroVer)
      test::WriteFile(env.settingsFile(), QByteArray("[Allgemein]\r\nAcroVer=") + c.acroVer + "\r\n");
    Input("boxed.docx", "boxed.docx");
    const auto r = Run({"boxed.docx"});
    ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
    const QString pdf = Out("boxed.pdf");
    EXPECT_EQ(test::PdfInfo(pdf, "Pages").toInt(), 2);
    const QString text = PdfText(pdf).simplified();
    for (const char* words : {"Boxed words Victor Whiskey", "Line 3 of the quarterly report",
                              "Second page Xray"})
      EXPECT_TRUE(text.contains(words)) << words << " in: " << text.left(300).toStdString();
    // The document holds no picture: any image is a page turned into one.
    EXPECT_EQ(ImageCount(pdf), 0) << Exec("pdfimages", {"-list", pdf}).out.toStdString();
    if (c.acroVer)
      EXPECT_EQ(test::PdfInfo(pdf, "PDF version"),
                QStringLiteral("1.%1").arg(QString(c.acroVer).toInt() + 2));
  }
}

TEST_F(OfficeOutputTest, TransparencyCostsNoTime) {
  const double plain = BestSeconds("plain.docx");
  const double boxed = BestSeconds("boxed.docx");
  EXPECT_LE(boxed, plain * 1.5) << "transparent " << boxed << " s, opaque " << plain << " s";
}

// Not yet: the office prints each slide at its own size into the top left corner of
// the printer's paper. Its "fit to page" option scales to the printable area without
// centring, and the test queues offer no paper of a slide's size.
TEST_F(OfficeOutputTest, SlidesFillTheirPagesCentred) {
  struct Case {
    const char* fixture;
    double ratio;  // the slide's width / height
  };
  for (const Case& c : {Case{"wide.pptx", 16.0 / 9.0}, Case{"square.pptx", 4.0 / 3.0},
                        Case{"widescreen.pptx", 16.0 / 9.0}}) {
    SCOPED_TRACE(c.fixture);
    Input(c.fixture);
    const auto r = Run({c.fixture});
    ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
    const RedBox b = RenderRed(Out(QFileInfo(c.fixture).completeBaseName() + ".pdf"));
    ASSERT_GT(b.width, 0) << "page not rendered";
    ASSERT_GE(b.left, 0) << "no red slide on the page";
    const double w = b.right - b.left, h = b.bottom - b.top;
    const std::string where = "box " + std::to_string(b.left) + "," + std::to_string(b.top) +
                              "-" + std::to_string(b.right) + "," + std::to_string(b.bottom) +
                              " on " + std::to_string(b.width) + "x" + std::to_string(b.height);
    // Fills the page's width or its height, with the slide's own proportions.
    EXPECT_GE(std::max(w / b.width, h / b.height), 0.98) << where;
    EXPECT_NEAR(w / h, c.ratio, 0.03 * c.ratio) << where;
    // Centred: the margins on opposite sides are equal.
    EXPECT_LE(std::abs(b.left - (b.width - b.right)), 0.02 * b.width) << where;
    EXPECT_LE(std::abs(b.top - (b.height - b.bottom)), 0.02 * b.height) << where;
  }
}

TEST_F(OfficeOutputTest, NonLatinTextStaysSearchable) {
  // The print job is kept, so that the output can be held against its source.
  const QString jobs = work + "/jobs";
  QDir().mkpath(jobs);
  Input("scripts.xlsx");
  const auto r = Run({"-usepsdir=yes", "-deleteps=no", "-psdir=" + jobs, "scripts.xlsx"});
  ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  const QString source = PdfText(jobs + "/scripts.xlsx.pdf");
  const QString ours = PdfText(Out("scripts.pdf"));
  for (const QString& word : kScriptWords) {
    SCOPED_TRACE(word.toStdString());
    // Without a font for the script the office draws every letter as the same empty
    // box, and no program can tell the letters apart.
    EXPECT_TRUE(source.contains(word))
        << "LibreOffice found no font for it (fonts-noto-core, fonts-noto-cjk)";
    EXPECT_TRUE(ours.contains(word)) << ours.toStdString();
  }
}

TEST_F(OfficeOutputTest, KeptPrintJobsAreNamedForWhatTheyAre) {
  // The print jobs go into the output folder itself: no job may take an output's name.
  const QString out = work + "/out";
  QDir().mkpath(out);
  Input("plain.docx", "report.docx");
  Input("scripts.xlsx", "table.xlsx");
  Input("wide.pptx", "slides.pptx");
  const auto r = Run({"-usepsdir=yes", "-deleteps=no", "-psdir=" + out, "report.docx",
                      "table.xlsx", "slides.pptx"});
  ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
            (QStringList{"report.docx.pdf", "report.pdf", "slides.pdf", "slides.pptx.pdf",
                         "table.pdf", "table.xlsx.pdf"}));
  for (const char* job : {"report.docx.pdf", "table.xlsx.pdf", "slides.pptx.pdf"})
    EXPECT_TRUE(test::ReadAll(out + "/" + job).startsWith("%PDF-")) << job;
  EXPECT_TRUE(PdfText(Out("report.pdf")).contains("Second page Xray"));

  // Without the folder setting a command-line run keeps nothing.
  QDir(out).removeRecursively();
  const auto plain = Run({"-deleteps=no", "report.docx"});
  ASSERT_EQ(plain.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"report.pdf"});
  EXPECT_EQ(QDir(work).entryList({"*.pdf", "*.ps"}, QDir::Files), QStringList());
}

}  // namespace
