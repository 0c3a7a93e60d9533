// Office documents printed by the real LibreOffice and converted by the quillmark
// executable. The documents are made at test time with soffice from small flat
// OpenDocument sources; only an encrypted .doc is kept as a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <memory>
#include <thread>

#include "job/run_request.h"
#include "run/converter.h"
#include "stages/office/office_api.h"
#include "stages/office/office_module.h"
#include "stages/office/office_session.h"
#include "support/error.h"
#include "support/paths.h"
#include "system/ghostscript_installations.h"
#include "system/office_installation.h"
#include "office_fixtures.h"
#include "test_util.h"

using namespace qm;
using qm::test::Exec;
using qm::test::PdfInfo;
using qm::test::PdfText;
using qm::test::ScopedEnv;

namespace {

// Wraps `automatic` in office:automatic-styles before passing it to FlatDocument, so callers give
// only the style elements. An empty argument, as the sheet and deck sources pass, still yields the
// empty element pair.
QByteArray Doc(const char* mime, const QByteArray& automatic, const QByteArray& body) {
  return test::FlatDocument(
      mime, "<office:automatic-styles>" + automatic + "</office:automatic-styles>", body);
}

// A text document with a page break between its two paragraphs.
QByteArray TextSource(const QByteArray& first, const QByteArray& second) {
  // The second paragraph carries the "Break" style, whose fo:break-before="page" starts a new
  // page. That is why the letter and other fixtures convert to two pages and the cases below
  // expect 2.
  return Doc("text",
             "<style:style style:name=\"Break\" style:family=\"paragraph\">"
             "<style:paragraph-properties fo:break-before=\"page\"/></style:style>",
             "<office:text><text:p>" + first + "</text:p><text:p text:style-name=\"Break\">" +
                 second + "</text:p></office:text>");
}

// Builds three tables named AlphaSheet, BravoSheet and CharlieSheet, each with one string cell
// holding its word; the conversion test expects one page per table, so 3 pages for book.xls and
// book.xlsx.
QByteArray SheetSource() {
  QByteArray tables;
  for (const char* word : {"Alpha", "Bravo", "Charlie"})
    tables += QByteArray("<table:table table:name=\"") + word +
              "Sheet\"><table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
              word + "</text:p></table:table-cell></table:table-row></table:table>";
  return Doc("spreadsheet", "", "<office:spreadsheet>" + tables + "</office:spreadsheet>");
}

// Emits one draw:page per entry, each with a 20 by 3 cm text frame at 2 cm, 2 cm holding that
// entry. An empty list gives a presentation without pages, which becomes empty.pptx and must end a
// run with code 8.
QByteArray DeckSource(const QList<QByteArray>& slides) {
  QByteArray pages;
  for (const QByteArray& words : slides)
    pages +=
        "<draw:page><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" "
        "svg:height=\"3cm\"><draw:text-box><text:p>" +
        words + "</text:p></draw:text-box></draw:frame></draw:page>";
  return Doc("presentation", "", "<office:presentation>" + pages + "</office:presentation>");
}

// The suite's documents live in their own build folder, tests/office-fixtures, so its stamp and
// lock are separate from those of the output tests.
class OfficeTest : public test::OfficeRunTest {
 protected:
  static void SetUpTestSuite() {
    MakeFixtures(QM_TEST_BINARY_DIR "/tests/office-fixtures", [](test::OfficeFixtures& f) {
      // The stamp must change whenever the sources below change, because Make reuses the files
      // already in the folder while the stored stamp matches. Every listed name is removed before
      // writing and must exist afterwards, or the suite is skipped with the error.
      f.Make("fixtures 2\n",
             {"letter.doc", "letter.docx", "other.docx", "letter.rtf", "book.xls", "book.xlsx",
              "deck.ppt", "deck.pptx", "deck.pps", "empty.pptx"},
             [&f] {
               // The second paragraph holds "office", "staff" and "first", the ligature words the
               // conversion test searches for.
               test::WriteFile(f.path("letter.fodt"),
                               TextSource("Report Kilo Lima",
                                          "Page two November: the office staff first filed"));
               test::WriteFile(f.path("other.fodt"), TextSource("Second document Oscar", "Papa"));
               test::WriteFile(f.path("book.fods"), SheetSource());
               test::WriteFile(f.path("deck.fodp"), DeckSource({"Slide Delta", "Slide Echo"}));
               // No slides are given, so empty.fodp holds an empty office:presentation.
               test::WriteFile(f.path("empty.fodp"), DeckSource({}));
               // The && chain stops at the first failing conversion; Convert has then set `error`,
               // Make writes no stamp, and the next test process tries again. Each call writes one
               // file per source named after its base name, so letter.fodt becomes letter.doc,
               // letter.docx and letter.rtf over three calls.
               return f.Convert("doc:MS Word 97", {"letter.fodt"}) &&
                      f.Convert("docx:MS Word 2007 XML", {"letter.fodt", "other.fodt"}) &&
                      f.Convert("rtf:Rich Text Format", {"letter.fodt"}) &&
                      f.Convert("xls:MS Excel 97", {"book.fods"}) &&
                      f.Convert("xlsx:Calc MS Excel 2007 XML", {"book.fods"}) &&
                      f.Convert("ppt:MS PowerPoint 97", {"deck.fodp"}) &&
                      f.Convert("pptx:Impress MS PowerPoint 2007 XML",
                                {"deck.fodp", "empty.fodp"}) &&
                      f.Convert("pps:MS PowerPoint 97 AutoPlay", {"deck.fodp"});
             });
    });
  }
};

// All eight documents go into a single run, so one office must serve every stage and the closing
// log line must count all of them.
TEST_F(OfficeTest, EveryKindConvertsWithItsWordsAndPages) {
  struct Case {
    const char* fixture;
    const char* input;
    int pages;
    QStringList words;
  };
  // Page counts follow from the sources: the text fixtures have one page break (2), the workbook
  // three tables (3), the deck two slides (2).
  const std::vector<Case> cases = {
      // "office", "staff" and "first" are set with ligatures and must stay searchable.
      {"letter.doc", "word97.doc", 2, {"Report Kilo Lima", "the office staff first filed"}},
      {"letter.docx", "wordx.docx", 2, {"Report Kilo Lima", "the office staff first filed"}},
      {"letter.rtf", "rich.rtf", 2, {"Report Kilo Lima", "the office staff first filed"}},
      {"book.xls", "book97.xls", 3, {"Alpha", "Bravo", "Charlie"}},
      {"book.xlsx", "bookx.xlsx", 3, {"Alpha", "Bravo", "Charlie"}},
      {"deck.ppt", "deck97.ppt", 2, {"Slide Delta", "Slide Echo"}},
      {"deck.pptx", "deckx.pptx", 2, {"Slide Delta", "Slide Echo"}},
      {"deck.pps", "show.pps", 2, {"Slide Delta", "Slide Echo"}},
  };
  QStringList args;
  // Each fixture gets its own input name, so letter.* is used three times without two outputs
  // sharing a name; only the file name goes on the command line.
  for (const Case& c : cases) args << QFileInfo(Input(c.fixture, c.input)).fileName();
  const auto r = Run(args);
  ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The output is named after the input's complete base name: word97.doc gives out/word97.pdf.
    const QString pdf = Out(QFileInfo(c.input).completeBaseName() + ".pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(PdfInfo(pdf, "Pages").toInt(), c.pages);
    const QString text = PdfText(pdf).simplified();
    for (const QString& w : c.words) EXPECT_TRUE(text.contains(w)) << text.toStdString();
  }
  // The intermediate print jobs are gone; the inputs are untouched.
  EXPECT_EQ(QDir(work).entryList({"*.ps"}, QDir::Files), QStringList());
  // Only the eight copied inputs may remain in the working folder; the PDFs sit in the out
  // subfolder, which a files-only listing does not count.
  EXPECT_EQ(QDir(work).entryList(QDir::Files).size(), static_cast<qsizetype>(cases.size()));
  const QString log = env.log();
  // The three stages share one office, which ends with the run.
  EXPECT_EQ(log.count("LibreOffice gestartet"), 1);
  // Expected twice: once for each hand-over of the office between the three stages.
  EXPECT_EQ(log.count("LibreOffice bleibt für die nächste Stufe"), 2);
  EXPECT_TRUE(OfficeProcesses(OfficePipeName()).isEmpty());
  // The last line names 8 documents, one per case.
  for (const char* line :
       {"WordApp verbunden", "PptApp verbunden", "ExcelApp verbunden", "Print Revers ausgelesen",
        "SubDoc OK", "Dok. gedruckt", "Dok. geschlossen", "MessageDlg: Es wurde(n) 8 Dokument(e)"})
    EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

// -pdftitlefix sets the Title of every output of the run, here for a Writer and a Calc document
// alike.
TEST_F(OfficeTest, FixedTitleAndCreatorReachThePdf) {
  Input("letter.docx", "report.docx");
  Input("book.xlsx", "table.xlsx");
  const auto r = Run({"-pdftitlefix=Quarterly", "report.docx", "table.xlsx"});
  ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  for (const char* pdf : {"report.pdf", "table.pdf"}) {
    SCOPED_TRACE(pdf);
    EXPECT_EQ(PdfInfo(Out(pdf), "Title"), "Quarterly");
    EXPECT_TRUE(PdfInfo(Out(pdf), "Creator").contains("Quillmark Pro"));
  }
  // Setting the info must not cost the text layer.
  EXPECT_TRUE(PdfText(Out("report.pdf")).contains("Report Kilo Lima")) << "still searchable";
}

// Ghostscript gives the combined PDF the info of whichever input comes last: the
// office's print jobs bring their file name and "LibreOffice", a PostScript file
// its DSC comments.
TEST_F(OfficeTest, CombinedPdfIsNamedAndCreditedByItsFirstInput) {
  // Each case converts its first input alone into singleN and all inputs together into combinedN.
  // The combined file's Title, Creator and Author must equal the single one's, whatever kind of
  // input comes last.
  Input("letter.docx", "report.docx");
  Input("other.docx", "second.docx");
  // With a trailer, as conforming files have: Ghostscript then takes the next
  // file's header comments too.
  test::WriteFile(work + "/user.ps",
                  test::SamplePostScript("User Title").replace("%%EOF", "%%Trailer\n%%EOF"));
  // other.ps gets its own Creator and For lines, so info taken from it instead of from the first
  // input would show in the comparison.
  test::WriteFile(work + "/other.ps", test::SamplePostScript("Other Title")
                                          .replace("Creator: test", "Creator: other maker")
                                          .replace("For: tester", "For: someone"));
  const std::vector<QStringList> cases = {
      {"user.ps", "report.docx", "second.docx"},
      {"report.docx", "other.ps", "second.docx"},
      {"report.docx", "second.docx"},
      {"user.ps", "other.ps"},
  };
  // n numbers each case's two output folders (single1 and combined1 onward), so no case sees an
  // earlier case's files; the first use increments it, the second reuses it.
  int n = 0;
  for (const QStringList& inputs : cases) {
    SCOPED_TRACE(inputs.join(", ").toStdString());
    const QString single = work + QStringLiteral("/single%1").arg(++n);
    const QString combined = work + QStringLiteral("/combined%1").arg(n);
    // Called directly instead of through Run, so each run gets its own -outdir.
    auto r = test::RunQuillmark({"-format=pdf", "-outdir=" + single, inputs.first()}, work);
    ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
    r = test::RunQuillmark(QStringList{"-format=pdf", "-combine=yes", "-outdir=" + combined} + inputs,
                           work);
    ASSERT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
    // The combined output is named after the first input: for {"report.docx", "other.ps",
    // "second.docx"} it is report.pdf.
    const QString name = "/" + QFileInfo(inputs.first()).completeBaseName() + ".pdf";
    ASSERT_TRUE(QFileInfo::exists(combined + name));
    // Each office document prints two pages and each PostScript file one: the first case gives 2 *
    // 3 - 1 - 0 = 5, the last 2 * 2 - 1 - 1 = 2.
    EXPECT_EQ(PdfInfo(combined + name, "Pages").toInt(), 2 * inputs.size() - inputs.count("user.ps") -
                                                            inputs.count("other.ps"));
    for (const char* field : {"Title", "Creator", "Author"})
      EXPECT_EQ(PdfInfo(combined + name, field), PdfInfo(single + name, field)) << field;
  }
  // What a single run of each first input carries.
  EXPECT_EQ(PdfInfo(work + "/single1/user.pdf", "Title"), "User Title");
  // A single office document's Title is its file's base name.
  EXPECT_EQ(PdfInfo(work + "/single2/report.pdf", "Title"), "report");
  EXPECT_TRUE(PdfInfo(work + "/single2/report.pdf", "Creator").contains("Quillmark Pro"));
}

// Either way, the run must end with code 2 for the Writer document alone and still convert the
// PostScript file.
TEST_F(OfficeTest, WithoutLibreOfficeTheOtherFilesStillConvert) {
  // Hidden two ways: soffice not on PATH, and the office module not loadable.
  const QString emptyBin = env.path("empty-bin");
  // PATH pointing at this empty folder leaves no soffice to find.
  QDir().mkpath(emptyBin);
  struct Way {
    const char* name;
    const char* value;
    const char* reason;
  };
  for (const Way& way :
       {Way{"PATH", nullptr, "soffice"}, Way{"QM_OFFICE_MODULE", "none", "libqmoffice"}}) {
    SCOPED_TRACE(way.name);
    Input("letter.docx", "report.docx");
    test::WriteFile(work + "/plain.ps", test::SamplePostScript("plain", 1, "Quebec"));
    // Removed so that the second way's check cannot pass on the first way's output.
    QFile::remove(Out("plain.pdf"));
    test::ProcResult r;
    {
      // PATH is replaced by the empty folder and QM_OFFICE_MODULE by "none"; the ScopedEnv
      // restores it when the block ends, so only this run sees the change.
      ScopedEnv hide(way.name, way.value ? QByteArray(way.value) : emptyBin.toUtf8());
      r = Run({"report.docx", "plain.ps"});
    }
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(env.savedExitCode(), 2);
    const QStringList text = env.savedExitText();
    ASSERT_GE(text.size(), 3);
    EXPECT_EQ(text[0], "LibreOffice Writer konnte nicht gestartet oder erreicht werden.");
    EXPECT_EQ(text[1],
              QString::fromUtf8("Prüfen Sie, ob das Paket libreoffice-writer installiert ist."));
    // The lines after the headline and the hint carry the reason, which names what was missing.
    EXPECT_TRUE(text.mid(2).join("\n").contains(way.reason)) << text.join("\n").toStdString();
    EXPECT_TRUE(PdfText(Out("plain.pdf")).contains("Quebec"));
    EXPECT_FALSE(QFileInfo::exists(Out("report.pdf")));
  }
}

// A cut-off document must fail alone. Every other input, including those after it and those of
// other kinds, is still converted, and the run ends with code 4.
TEST_F(OfficeTest, CorruptDocumentCostsOnlyItself) {
  Input("letter.docx", "a.docx");
  Input("other.docx", "c.docx");
  QFile whole(fixtures->path("letter.docx"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  // Only the first half of the zip's bytes is written (5000 of 10000, for example), so the archive
  // cannot be read.
  test::WriteFile(work + "/b.docx", whole.read(whole.size() / 2));  // a cut-off zip
  Input("book.xlsx", "sheet.xlsx");
  Input("deck.pptx", "slides.pptx");
  test::WriteFile(work + "/plain.ps", test::SamplePostScript("plain", 1, "Quebec"));

  const auto r = Run({"a.docx", "b.docx", "c.docx", "sheet.xlsx", "slides.pptx", "plain.ps"});
  EXPECT_EQ(r.exitCode, 4);
  const QStringList text = env.savedExitText();
  // Exactly three lines: only b.docx's failure is listed.
  ASSERT_EQ(text.size(), 3) << "headline, hint and the one failure";
  EXPECT_EQ(text[0], "Ein Dokument konnte mit LibreOffice Writer nicht gedruckt werden.");
  EXPECT_TRUE(QFileInfo::exists(Out("a.pdf")));
  EXPECT_FALSE(QFileInfo::exists(Out("b.pdf")));
  EXPECT_TRUE(QFileInfo::exists(Out("c.pdf"))) << "documents after the failing one go on";
  EXPECT_TRUE(r.err.contains("b.docx")) << "the failure names its file: " << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("a.docx") || r.err.contains("c.docx")) << r.err.toStdString();
  EXPECT_TRUE(PdfText(Out("sheet.pdf")).contains("Bravo"));
  EXPECT_TRUE(PdfText(Out("slides.pdf")).contains("Slide Echo"));
  EXPECT_TRUE(PdfText(Out("plain.pdf")).contains("Quebec"));
  // In the working folder only the input b.docx may match b.*, and in out nothing may. mid(0) of
  // the one-name list keeps it and mid(1) empties it. QDir::Hidden also lists names that start
  // with a dot.
  for (const QString& folder : {work, work + "/out"})
    EXPECT_EQ(QDir(folder).entryList({"b.*"}, QDir::Files | QDir::Hidden), QStringList{"b.docx"}.mid(folder == work ? 0 : 1))
        << "the failed document's print job is removed";
  const QString log = env.log();
  EXPECT_TRUE(log.contains("Exc:")) << log.toStdString();
  EXPECT_TRUE(log.contains("Exc Doc Free"));
}

// Each stage has its own code for a document it cannot print: 4 for Writer, 8 for presentations,
// 11 for Calc. The exit text must name the reason, and no PDF is made.
TEST_F(OfficeTest, DocumentsThatCannotBePrintedFailCleanly) {
  struct Case {
    const char* input;
    int code;
    const char* detail;
  };
  // Plain text under a .docx name, so the content does not match the extension.
  test::WriteFile(work + "/text.docx", "This is plain text, not a Word document.\n");
  QFile::copy(QStringLiteral(QM_SOURCE_DIR "/tests/data/office/protected.doc"),
              work + "/protected.doc");
  // The slideless presentation made from empty.fodp.
  Input("empty.pptx", "noslides.pptx");
  test::WriteFile(work + "/text.xlsx", "a;b;c\n1;2;3\n");
  const std::vector<Case> cases = {
      {"text.docx", 4, "Endung"},            // content does not match the extension
      {"protected.doc", 4, "nicht laden"},   // a password is needed: no dialog, a failure
      {"noslides.pptx", 8, "keine Folien"},  // a presentation without slides
      {"text.xlsx", 11, "Endung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto r = Run({c.input});
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_TRUE(env.savedExitText().join("\n").contains(QString::fromUtf8(c.detail)))
        << env.savedExitText().join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out(QFileInfo(c.input).completeBaseName() + ".pdf")));
  }
}

// Each stage has its own code for a Ghostscript failure (6, 9 and 12), and a code already set by
// an earlier failure stays.
TEST_F(OfficeTest, GhostscriptFailingInAStageIsThatStagesResult) {
  // An output folder that is a file: every Ghostscript call of the run fails.
  test::WriteFile(work + "/blocked", "not a folder\n");
  Input("letter.docx", "report.docx");
  Input("book.xlsx", "table.xlsx");
  Input("deck.pptx", "slides.pptx");
  // broken.docx fails in the Writer stage, which sets code 4 before table.xlsx reaches
  // Ghostscript.
  test::WriteFile(work + "/broken.docx", "plain text, not a document\n");
  const QString convertError =
      QString::fromUtf8("Beim Konvertieren der Dokumente trat ein Fehler auf:");
  struct Case {
    QStringList inputs;
    int code;
    QString first;
  };
  const std::vector<Case> cases = {
      {{"report.docx"}, 6, convertError},
      {{"slides.pptx"},
       9,
       QString::fromUtf8("Beim Konvertieren der Präsentationen trat ein Fehler auf:")},
      {{"table.xlsx"}, 12, convertError},
      // A code recorded before is not replaced by a later stage's failure.
      {{"broken.docx", "table.xlsx"},
       4,
       "Ein Dokument konnte mit LibreOffice Writer nicht gedruckt werden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs.join(" ").toStdString());
    // Called directly so that -outdir names the blocking file instead of Run's out folder.
    const auto r = test::RunQuillmark(
        QStringList{"-format=pdf", "-outdir=" + work + "/blocked"} + c.inputs, work);
    EXPECT_EQ(r.exitCode, c.code);
    const QStringList text = env.savedExitText();
    ASSERT_GE(text.size(), 2);
    EXPECT_EQ(text[0], c.first);
    // For code 4 the second line belongs to the Writer failure, so Ghostscript is looked for only
    // in the other cases.
    if (c.code != 4) {
      EXPECT_TRUE(text[1].contains("Ghostscript")) << text[1].toStdString();
    }
  }
  // The print jobs are removed even when Ghostscript could not use them.
  EXPECT_EQ(QDir(work).entryList({"*.ps"}, QDir::Files), QStringList());
}

// An unknown queue ends the run with 3; the second line of the exit text names the queue, and
// nothing is printed.
TEST_F(OfficeTest, UnknownPrinterIsResult3) {
  Input("letter.docx", "report.docx");
  const auto r = Run({"-printer=NoSuchQueue", "report.docx"});
  EXPECT_EQ(r.exitCode, 3);
  const QStringList text = env.savedExitText();
  ASSERT_GE(text.size(), 3);
  EXPECT_EQ(text[0], "Der gewählte Drucker konnte nicht eingestellt werden.");
  EXPECT_EQ(text[1], "NoSuchQueue");
  EXPECT_FALSE(QFileInfo::exists(Out("report.pdf")));
}

// Connecting first puts the test's own session on the program's pipe, so the run works in this
// office and finds two documents already open. With -renamedoc only closed.docx is renamed to
// .bak.
TEST_F(OfficeTest, OpenDocumentIsPrintedAndKeptOpenOthersAreRenamed) {
  const QString open = Input("letter.docx", "open.docx");
  const QString closed = Input("other.docx", "closed.docx");
  const QString shown = Input("deck.pptx", "shown.pptx");
  // The user's office on the program's pipe, with a document and a presentation open.
  std::unique_ptr<OfficeSession> user = OfficeSession::Connect(120);
  // Opened with default options, not as a run copy, so FindOpen finds them.
  std::unique_ptr<office::Document> doc =
      user->conn().Open(open.toStdString(), office::DocKind::Text, {});
  std::unique_ptr<office::Document> deck =
      user->conn().Open(shown.toStdString(), office::DocKind::Presentation, {});
  // With a second queue the run prints on another printer than the documents' own:
  // the document gets its printer back, the presentation keeps the run's.
  const bool queues = test::CupsQueues();
  const std::string docPrinter = doc->PrinterName();
  // Set before the run, so the check after it shows that the run put the document's own setting
  // back.
  doc->SetPrintReversed(true);  // the user's choice of reverse page order
  QStringList args{"-renamedoc=yes", "open.docx", "closed.docx", "shown.pptx"};
  if (queues) {
    // The document's printer must differ from QM-PCL, or getting it back would prove nothing.
    ASSERT_NE(docPrinter, "QM-PCL");
    args.prepend("-printer=QM-PCL");
  }

  const auto r = Run(args);
  EXPECT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  EXPECT_TRUE(PdfText(Out("open.pdf")).contains("Report Kilo Lima"));
  EXPECT_TRUE(doc->PrintReversed()) << "the document's own page order is back";
  EXPECT_TRUE(PdfText(Out("closed.pdf")).contains("Oscar"));
  EXPECT_TRUE(PdfText(Out("shown.pdf")).contains("Slide Echo"));
  EXPECT_TRUE(QFileInfo::exists(open)) << "a document that was open is not renamed";
  EXPECT_TRUE(QFileInfo::exists(shown)) << "a presentation that was open is not renamed";
  EXPECT_FALSE(QFileInfo::exists(closed));
  EXPECT_TRUE(QFileInfo::exists(closed + ".bak"));
  EXPECT_TRUE(
      env.log().contains(QString::fromUtf8("closed.docx fürs umbenennen in .bak vorgemerkt")));
  EXPECT_NE(user->conn().FindOpen(open.toStdString()), nullptr) << "still open in the office";
  EXPECT_NE(user->conn().FindOpen(shown.toStdString()), nullptr) << "still open in the office";
  // The run's own documents are closed again; only the user's two remain.
  EXPECT_EQ(user->conn().OpenDocumentCount(), 2);
  if (queues) {
    EXPECT_EQ(doc->PrinterName(), docPrinter);
    EXPECT_EQ(deck->PrinterName(), "QM-PCL");
  }

  // Both documents are closed and released before Finish, which is then expected to return 0.
  doc->Close();
  doc.reset();
  deck->Close();
  deck.reset();
  EXPECT_EQ(user->Finish(), 0);
}

TEST_F(OfficeTest, HungOfficeIsEndedAfterTheTimeLimit) {
  // An office of the program that accepts on the pipe but never answers.
  OfficeSession::Connect(120).reset();
  const QList<qint64> hung = OfficeProcesses(OfficePipeName());
  ASSERT_FALSE(hung.isEmpty());
  for (qint64 pid : hung) ::kill(static_cast<pid_t>(pid), SIGSTOP);
  // The limit also bounds the new office's start and every call of the run: enough
  // for a busy two-core machine.
  test::WriteFile(env.settingsFile(), "[Allgemein]\r\nOfficeTimeout=10\r\n");

  Input("letter.docx", "report.docx");
  // The run must give up on the frozen office within OfficeTimeout, end it, start a new one and
  // still print. Afterwards no office of the program remains, the stopped one included.
  const auto r = Run({"report.docx"});
  EXPECT_EQ(r.exitCode, 0) << env.savedExitText().join("\n").toStdString();
  EXPECT_TRUE(PdfText(Out("report.pdf")).contains("Report Kilo Lima")) << "a new office printed it";
  EXPECT_TRUE(env.log().contains("LibreOffice antwortet nicht und wurde beendet"));
  EXPECT_TRUE(OfficeProcesses(OfficePipeName()).isEmpty());
}

// With a 3 second limit, a call into a stopped office throws a UserError naming the limit. The
// session is then marked lost, Finish returns -1, and no office of the program remains.
TEST_F(OfficeTest, CallToAHungOfficeEndsItAfterTheTimeLimit) {
  std::unique_ptr<OfficeSession> session = OfficeSession::Connect(120);
  session->SetTimeLimit(3);
  for (qint64 pid : OfficeProcesses(OfficePipeName())) ::kill(static_cast<pid_t>(pid), SIGSTOP);
  try {
    // The call runs under Guarded, which applies the limit; ADD_FAILURE is reached only if the
    // call returns.
    session->Guarded([&] { session->conn().OpenDocumentCount(); });
    ADD_FAILURE() << "a call to a stopped office returned";
  } catch (const UserError& e) {
    EXPECT_TRUE(e.text().contains("innerhalb von 3 Sekunden")) << e.text().toStdString();
  }
  EXPECT_TRUE(session->lost());
  EXPECT_EQ(session->Finish(), -1);
  EXPECT_TRUE(OfficeProcesses(OfficePipeName()).isEmpty());
}

// Two quillmark processes run at once, each in its own folder with its own out folder. Both must
// succeed, and every PDF must have pages.
TEST_F(OfficeTest, TwoRunsAtOnceShareTheOffice) {
  // Sized before the threads start, so each thread writes only its own slot and the vector never
  // reallocates under them.
  std::vector<test::ProcResult> results(2);
  std::vector<std::thread> runs;
  for (int i = 0; i < 2; ++i) {
    const QString folder = QString("run%1").arg(i);
    // The subfolder must exist before Input copies into it; Input takes a path relative to work,
    // such as run0/one.docx.
    QDir().mkpath(work + "/" + folder);
    for (const char* name : {"one.docx", "two.docx"}) Input("letter.docx", folder + "/" + name);
    Input("book.xlsx", folder + "/book.xlsx");
  }
  for (int i = 0; i < 2; ++i)
    runs.emplace_back([&, i] {
      const QString folder = work + QString("/run%1").arg(i);
      results[i] = test::RunQuillmark(
          {"-format=pdf", "-outdir=" + folder + "/out", "one.docx", "two.docx", "book.xlsx"},
          folder);
    });
  for (auto& t : runs) t.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].exitCode, 0) << results[i].err.toStdString();
    for (const char* pdf : {"one.pdf", "two.pdf", "book.pdf"})
      EXPECT_GT(PdfInfo(work + QString("/run%1/out/").arg(i) + pdf, "Pages").toInt(), 0) << pdf;
  }
}

// With -keepoffice=3 the office outlives the first run and the second run connects to it, so the
// log holds one start; afterwards the office ends by itself.
TEST_F(OfficeTest, KeptOfficeServesTheNextRunAndEndsWhenTheTimeIsUp) {
  Input("letter.docx", "first.docx");
  Input("other.docx", "second.docx");
  ASSERT_EQ(Run({"-keepoffice=3", "first.docx"}).exitCode, 0);
  EXPECT_FALSE(OfficeProcesses(OfficePipeName()).isEmpty()) << "kept for the next run";
  const auto second = Run({"-keepoffice=3", "second.docx"});
  EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_TRUE(PdfText(Out("second.pdf")).contains("Oscar"));
  EXPECT_EQ(env.log().count("LibreOffice gestartet"), 1) << "the second run connected";
  // The time is up a few seconds after the last run: the office ends by itself.
  bool gone = false;
  // Polls every 200 ms for at most 100 rounds, about 20 seconds, well past the 3 seconds given.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = OfficeProcesses(OfficePipeName()).isEmpty();
    if (!gone) QThread::msleep(200);
  }
  EXPECT_TRUE(gone);
}

// The Word stage leaves its office for the presentation's stage; a cancel seen in
// between skips that stage, and the office must still end with the run, also in a
// program that goes on running (the window).
TEST_F(OfficeTest, AnOfficeLeftForASkippedStageEndsWithTheRun) {
  // Runs the Converter in this process, as the window would, to check that the office left by the
  // Word stage ends when a cancel skips the presentation stage.
  const QString report = Input("letter.docx", "report.docx");
  const QString slides = Input("deck.pptx", "slides.pptx");
  test::RecordingHost host;
  auto pool = std::make_shared<GhostscriptInstallations>();
  Converter conv(host, pool);
  // The pool's default Ghostscript installation does the conversions.
  conv.settings.ghostscript = pool->DefaultInstallation();
  conv.settings.interactive = false;
  conv.settings.jobs = 2;  // the report's conversion is reported after the stage
  // The report's output appears once its conversion ends, after its stage has let go
  // of the office: the run sees the cancel while it reports that conversion.
  host.onEvents = [&] {
    // The request gives no output folder, and the expected report.pdf sits beside its input in
    // work. Cancelling as soon as that file exists hits the gap between the two stages.
    if (QFileInfo::exists(work + "/report.pdf")) conv.Cancel();
  };
  RunRequest request(InputOrigin::CommandLine);
  request.Add(report);
  request.Add(slides);
  conv.Run(request);
  // The cancelled run ends with code 5: the report is converted and the slides are not.
  EXPECT_EQ(conv.settings.exitCode, 5) << conv.settings.exitText.toStdString();
  EXPECT_TRUE(QFileInfo::exists(work + "/report.pdf"));
  EXPECT_FALSE(QFileInfo::exists(work + "/slides.pdf"));
  EXPECT_TRUE(OfficeProcesses(OfficePipeName()).isEmpty()) << "the run's office is gone";
}

// An office that goes away by itself is reported with what its guard saw.
TEST_F(OfficeTest, AnOfficeThatVanishesIsReportedWithItsEnd) {
  // After SIGKILL the next guarded call throws a UserError, the session reports vanished, and the
  // log quotes the guard's view of the end; Finish's result is not checked here.
  std::unique_ptr<OfficeSession> session = OfficeSession::Connect(120);
  for (qint64 pid : OfficeProcesses(OfficePipeName())) ::kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_THROW(session->Guarded([&] { session->conn().OpenDocumentCount(); }), UserError);
  EXPECT_TRUE(session->vanished());
  EXPECT_TRUE(env.log().contains(QStringLiteral("LibreOffice-Ende laut Wächter: office ")))
      << env.log().right(600).toStdString();
  session->Finish();
}

TEST_F(OfficeTest, TwoRunsOnTheSameDocumentBothFinish) {
  // Each run prints its own copy: one run closing its copy must not pull the
  // document from under the other.
  const std::string same = Input("letter.docx", "same.docx").toStdString();
  {
    std::unique_ptr<OfficeSession> session = OfficeSession::Connect(120);
    office::OpenOptions options;
    options.readOnly = true;
    options.runCopy = true;
    // Opened read-only as a run copy, which FindOpen must not return; a plain open of the same
    // file is found.
    std::unique_ptr<office::Document> runs = session->conn().Open(same, office::DocKind::Text, options);
    EXPECT_EQ(session->conn().FindOpen(same), nullptr) << "a run's copy is never taken over";
    std::unique_ptr<office::Document> user = session->conn().Open(same, office::DocKind::Text, {});
    EXPECT_NE(session->conn().FindOpen(same), nullptr) << "a document opened otherwise is";
    runs->Close();
    user->Close();
    EXPECT_EQ(session->Finish(), 0);
  }
  // Two rounds of two simultaneous runs write the same out/same.pdf. Each round removes it first,
  // so each round checks its own output.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QFile::remove(Out("same.pdf"));
    std::vector<test::ProcResult> results(2);
    std::vector<std::thread> runs;
    // Both threads run the executable on the same input in the same working folder.
    for (int i = 0; i < 2; ++i) runs.emplace_back([&, i] { results[i] = Run({"same.docx"}); });
    for (auto& t : runs) t.join();
    for (const test::ProcResult& r : results) EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(PdfInfo(Out("same.pdf"), "Pages").toInt(), 2);
    EXPECT_TRUE(PdfText(Out("same.pdf")).contains("Report Kilo Lima"));
  }
  // The input stays in place, since no -renamedoc was given.
  EXPECT_TRUE(QFileInfo::exists(work + "/same.docx"));
}

// The found version must have the form major.minor. With an office present, Word, Excel and
// PowerPoint give 5 and Access gives 7, and the info text lists Writer, Calc and Impress with that
// version.
TEST_F(OfficeTest, InstalledModulesAreReportedWithTheirVersion) {
  const OfficeInstallation inst = FindOfficeInstallation();
  ASSERT_FALSE(inst.soffice.isEmpty());
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+$").match(inst.version).hasMatch())
      << inst.version.toStdString();
  EXPECT_EQ(GetOfficeVersion("Word"), 5);
  EXPECT_EQ(GetOfficeVersion("Excel"), 5);
  EXPECT_EQ(GetOfficeVersion("PowerPoint"), 5);
  EXPECT_EQ(GetOfficeVersion("Access"), 7);
  EXPECT_EQ(GetOfficeInfo(), "LibreOffice Writer " + inst.version +
                                 " gefunden - kompatibel<br>LibreOffice Calc " + inst.version +
                                 " gefunden - kompatibel<br>LibreOffice Impress " + inst.version +
                                 " gefunden - kompatibel");

  // With PATH pointing at a folder that does not exist, no soffice is found: Word's value becomes
  // 7 and the Calc text says none was found. ScopedEnv restores PATH at the end of the test.
  ScopedEnv noOffice("PATH", env.path("nothing").toUtf8());
  EXPECT_EQ(GetOfficeVersion("Word"), 7);
  EXPECT_EQ(GetOfficeVersionText("Excel", "Excel"), "kein LibreOffice Calc gefunden");
}

}  // namespace
