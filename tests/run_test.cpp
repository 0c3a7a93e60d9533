// The conversion run over real Ghostscript: lists, stages, combining, results.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "cli/command_line.h"
#include "job/host.h"
#include "job/results.h"
#include "job/run_request.h"
#include "job/stage.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "system/ghostscript_installations.h"
#include "picture_fixtures.h"
#include "test_util.h"

using namespace qm;
using qm::test::PdfEncryption;
using qm::test::PdfText;

namespace {

// Fixture for the conversion tests. Each test gets a fresh temporary environment with its own log,
// a host that records boxes, progress, steps and password questions, and a Converter set to the
// first Ghostscript installation found. Tests start a run through RunUnattended or RunWindow.
// Afterwards they read conv->settings (exitCode, exitText, failures), the files under `in` and
// env.log().
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = std::make_shared<GhostscriptInstallations>();
    // Ghostscript must be found before the converter is built, because it shares the pool. With no
    // installation the assertion stops the test here, so every test body can rely on a real
    // Ghostscript.
    ASSERT_GT(pool->Count(), 0) << "Ghostscript is needed";
    conv = std::make_unique<Converter>(host, pool);
    conv->settings.ghostscript = pool->DefaultInstallation();
    // Points at a folder inside the temporary environment. The PostScript-folder case of
    // PrintJobsArePrivateAndGoWhereTheyAreKept creates this folder and expects print jobs under
    // it.
    conv->settings.postScriptFolder = env.path("psdir/");
    conv->settings.imageDownsampling = 0;
    in = env.path("in/");
    // Unlike `in`, `out` has no trailing slash, so tests write out + "/a.pdf" but in + "a.pdf".
    out = env.path("out");
    // Only the input folder is created; the first test relies on the output folder not existing
    // yet.
    QDir().mkpath(in);
  }
  // Runs unattended over the given files, as the command line does.
  void RunUnattended(const QStringList& files) {
    // With interactive off, notices are expected in the log rather than in host boxes, which the
    // first test checks through host.boxes being empty.
    conv->settings.interactive = false;
    RunRequest request(InputOrigin::CommandLine);
    for (const QString& f : files) request.Add(f);
    // The tests read the results right after this call returns.
    conv->Run(request);
  }
  // Runs as the window does over the selected files, chosen in `order`.
  void RunWindow(const QStringList& selected, const QStringList& order = {}) {
    // Unlike RunUnattended, this leaves settings.interactive as it is.
    RunRequest request(InputOrigin::Window);
    // The order in which the window's files were chosen; empty when the caller passes none.
    request.orderedFiles = order;
    for (const QString& f : selected) request.Add(f);
    conv->Run(request);
  }
  // Writes a sample PostScript file of `pages` pages that prints `word` into the input folder and
  // returns its full path, so the result can go straight into a file list.
  QString Ps(const QString& name, const QString& word, int pages = 1) {
    test::WriteFile(in + name, test::SamplePostScript(name, pages, word));
    return in + name;
  }

  // The declaration order matters: env and host are built before SetUp runs, and conv holds a
  // reference to host.
  test::TempEnv env;
  test::RecordingHost host;
  std::shared_ptr<GhostscriptInstallations> pool;
  std::unique_ptr<Converter> conv;
  QString in, out;
};

// Checks a plain run: one PDF per input in the output folder, inputs kept, progress counted and
// the success notice written to the log.
TEST_F(RunTest, ConvertsEachPostScriptFileIntoTheOutputFolder) {
  // The names with a space, a percent sign and non-ASCII letters check that each path reaches
  // Ghostscript and the output name intact.
  const QString a = Ps("a.ps", "Alpha"), b = Ps("b c.ps", "Beta"), c = Ps("100% déjà.ps", "Gamma");
  conv->settings.outputFolder = out;  // does not exist yet: created for the run
  RunUnattended({a, b, c});
  // exitText is streamed only when the check fails, so the failure shows the converter's own
  // message.
  EXPECT_EQ(conv->settings.exitCode, 0) << conv->settings.exitText.toStdString();
  EXPECT_TRUE(PdfText(out + "/a.pdf").contains("Alpha"));
  EXPECT_TRUE(PdfText(out + "/b c.pdf").contains("Beta"));
  EXPECT_TRUE(PdfText(out + "/100% déjà.pdf").contains("Gamma"));
  EXPECT_TRUE(QFileInfo::exists(a)) << "inputs stay unless renameps is set";
  // Progress: 3 files + 3, and one step per file.
  EXPECT_EQ(host.progressMax, 6);
  EXPECT_EQ(host.steps, 3);
  const QString log = env.log();
  EXPECT_TRUE(log.contains("Start\r\n"));
  // The log lists the inputs after "PS: ", one per line, joined by CRLF in the order they were
  // given.
  EXPECT_TRUE(log.contains("PS: " + a + "\r\n" + b + "\r\n" + c));
  EXPECT_TRUE(log.contains("PS Dokumente " + out + "/a.ps"));
  EXPECT_TRUE(log.contains("MessageDlg: Es wurde(n) 3 Dokument(e) erfolgreich konvertiert."));
  EXPECT_TRUE(host.boxes.empty()) << "unattended notices go to the log";
}

// Combining follows the order of the list, not the names. For b, c, a the text must read Beta,
// then Gamma, then Alpha, which the two indexOf comparisons check.
TEST_F(RunTest, CombinesInSelectionOrderAndRenamesInputs) {
  const QString a = Ps("a.ps", "Alpha"), b = Ps("b.ps", "Beta"), c = Ps("c.ps", "Gamma");
  // An existing backup of b forces renaming to choose the numbered name b.ps.1.bak.
  test::WriteFile(b + ".bak", "older backup");
  conv->settings.combine = true;
  conv->settings.renamePostScriptInputs = true;
  RunUnattended({b, c, a});
  EXPECT_EQ(conv->settings.exitCode, 0) << conv->settings.exitText.toStdString();
  // No output folder is set, so the single combined PDF lies beside the inputs and is named after
  // the first listed input, b.
  const QString text = PdfText(in + "b.pdf");
  EXPECT_LT(text.indexOf("Beta"), text.indexOf("Gamma"));
  EXPECT_LT(text.indexOf("Gamma"), text.indexOf("Alpha"));
  // Only one output exists: a's name is not used even though a is converted too.
  EXPECT_FALSE(QFileInfo::exists(in + "a.pdf"));
  for (const QString& f : {a, b, c}) {
    EXPECT_FALSE(QFileInfo::exists(f));
    EXPECT_TRUE(QFileInfo::exists(f + ".bak"));
  }
  EXPECT_EQ(test::ReadAll(b + ".bak"), "older backup") << "an older backup is kept";
  // An empty PdfText shows the backup is not a PDF; the next line shows it holds b's original
  // PostScript bytes.
  EXPECT_TRUE(PdfText(b + ".1.bak").isEmpty());
  EXPECT_EQ(test::ReadAll(b + ".1.bak"), test::SamplePostScript("b.ps", 1, "Beta"));
  EXPECT_TRUE(env.log().contains("Sicherung vorhanden, neue Sicherung: " + b + ".1.bak"));
  EXPECT_TRUE(env.log().contains("Rename to bak: " + a + " - True"));
  EXPECT_TRUE(env.log().contains("MessageDlg: Es wurde(n) 3 Dokument(e) erfolgreich konvertiert."));
}

TEST_F(RunTest, CorruptInputEndsWithResult13AndLeavesNoOutput) {
  // The file starts with a valid PostScript header but has a body Ghostscript rejects, so the
  // failure comes from Ghostscript and not from file detection.
  test::WriteFile(in + "bad.ps", "%!PS\nthis is not postscript at all\n");
  const QString good = Ps("good.ps", "Fine");
  RunUnattended({in + "bad.ps", good});
  // Result 13 is what every Ghostscript-side failure in these tests ends with when files are
  // converted one by one.
  EXPECT_EQ(conv->settings.exitCode, 13);
  EXPECT_TRUE(conv->settings.exitText.startsWith(
      "Beim Konvertieren der Dokumente trat ein Fehler auf:\nDer Zugriff auf Ghostscript schlug "
      "fehl ("));
  EXPECT_FALSE(QFileInfo::exists(in + "bad.pdf"));
  // The stage goes on after a failure.
  EXPECT_TRUE(PdfText(in + "good.pdf").contains("Fine"));
  EXPECT_TRUE(env.log().contains("MessageDlg: Beim Konvertieren der Dokumente trat ein Fehler auf:"));
  EXPECT_TRUE(env.log().contains("MessageDlg: Es wurde(n) 1 Dokument(e) erfolgreich konvertiert."));
  // No file ending in .inf is left in the data folder after the failed file.
  EXPECT_TRUE(QDir(env.dataFolder()).entryList({"*.inf"}, QDir::Files).isEmpty());
}

// A named file that does not exist counts as a failure with result 13, and the message names the
// file, while the next file still converts.
TEST_F(RunTest, MissingNamedFileIsReportedNotSilentlySkipped) {
  const QString good = Ps("good.ps", "Fine");
  RunUnattended({in + "missing.ps", good});
  EXPECT_EQ(conv->settings.exitCode, 13);
  EXPECT_TRUE(conv->settings.exitText.contains(in + "missing.ps"));
  EXPECT_TRUE(QFileInfo::exists(in + "good.pdf")) << "the other files are still converted";
}

TEST_F(RunTest, OfficeFilesFailAsUnreachableAndThePostScriptStillConverts) {
  // The variable holds "none" only for this test's scope, so the office files cannot reach an
  // office program.
  test::ScopedEnv noOffice("QM_OFFICE_MODULE", "none");  // as on a machine without LibreOffice
  test::WriteFile(in + "report.docx", "not really a document");
  test::WriteFile(in + "sheet.xls", "x");
  const QString ps = Ps("p.ps", "Post");
  RunUnattended({in + "report.docx", in + "sheet.xls", ps});
  // Word reports 2 first; Excel's 10 comes later and wins.
  EXPECT_EQ(conv->settings.exitCode, 10);
  EXPECT_TRUE(conv->settings.exitText.startsWith(
      "LibreOffice Calc konnte nicht gestartet oder erreicht werden.\n"));
  // The PostScript file comes after both failing office files and still converts.
  EXPECT_TRUE(QFileInfo::exists(in + "p.pdf"));
  const QString log = env.log();
  EXPECT_TRUE(log.contains("MessageDlg: Beim Konvertieren der Dokumente trat ein Fehler auf:"));
  EXPECT_TRUE(log.contains("LibreOffice Writer konnte nicht gestartet oder erreicht werden ("));
}

// Encryption settings 2 and 1 make the run ask the host for a password once per run. The resulting
// PDF is checked for revision 3, the permission value -3904, and the typed text as its owner
// password.
TEST_F(RunTest, PasswordQuestionEncryptsWithTheTypedPassword) {
  const QString ps = Ps("secret.ps", "Hidden");
  conv->settings.encryption = 2;
  conv->settings.protection = 1;
  // The recording host answers the password question with this text; an empty text is taken as a
  // cancelled question.
  host.password = "Typed4Owner";
  RunUnattended({ps});
  ASSERT_EQ(host.passwordQuestions, 1);
  ASSERT_EQ(conv->settings.exitCode, 0) << conv->settings.exitText.toStdString();
  const QString enc = PdfEncryption(in + "secret.pdf");
  EXPECT_TRUE(enc.contains("R = 3")) << enc.toStdString();
  EXPECT_TRUE(enc.contains("P = -3904")) << enc.toStdString();
  EXPECT_TRUE(PdfEncryption(in + "secret.pdf", "Typed4Owner")
                  .contains("Supplied password is owner password"));
  // The typed password must not appear anywhere in the log.
  EXPECT_FALSE(env.log().contains("Typed4Owner"));
  EXPECT_TRUE(conv->settings.permissionsPassword.isEmpty()) << "not saved unless asked to";

  // Cancelled: written without encryption.
  host.password.clear();
  // The first run's PDF is removed, so the file checked below can only come from the second run.
  QFile::remove(in + "secret.pdf");
  RunUnattended({ps});
  EXPECT_EQ(host.passwordQuestions, 2);
  EXPECT_TRUE(PdfEncryption(in + "secret.pdf").contains("File is not encrypted"));
}

// A document stage that "prints" each document as the PostScript text it holds.
class CopyStage : public DocumentStage {
 public:
  // Treats each document's bytes as its print job. It asks the context for the job path and output
  // base, copies the input there, queues the input for renaming when renameDocuments is set, and
  // then finishes the document. A false result from FinishDocument ends the loop.
  // RenameDocRenamesOnlyConvertedDocuments shows that a failed document keeps its name even though
  // it is queued here before finishing.
  void Run(StageContext& ctx, std::vector<RunEntry>& list) override {
    for (const RunEntry& e : list) {
      QString outputBase;
      const QString ps = ctx.PreparePS(e.path, outputBase);
      test::WriteFile(ps, test::ReadAll(e.path));
      if (ctx.settings.renameDocuments) ctx.rename << e.path;
      if (!ctx.FinishDocument(e, ps, outputBase, true, false, SlideFit())) break;
    }
  }
};

// The print job of a document Ghostscript rejects must be deleted even though no PDF comes of it;
// result 6 is the stage document's failure code.
TEST_F(RunTest, IntermediateFileRejectedByGhostscriptIsStillDeleted) {
  conv->SetWordStage(std::make_unique<CopyStage>());
  test::WriteFile(in + "bad.doc", "%!PS\nthis is not postscript at all\n");
  RunUnattended({in + "bad.doc"});
  EXPECT_EQ(conv->settings.exitCode, 6) << conv->settings.exitText.toStdString();
  EXPECT_FALSE(QFileInfo::exists(in + "bad.pdf"));
  // An office stage's print job is named for the PDF it is.
  EXPECT_FALSE(QFileInfo::exists(in + "bad.doc.pdf")) << "the produced print job is not kept";
  // Deleted wherever the run chose to write it.
  const auto deleted = QRegularExpression("Löschen: (/.*/bad\\.doc\\.pdf)\r\n").match(env.log());
  ASSERT_TRUE(deleted.hasMatch()) << env.log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(deleted.captured(1)));
}

TEST_F(RunTest, UnattendedRunWithoutGhostscriptIsNoSuccess) {
  const QString a = Ps("a.ps", "A");
  // With no Ghostscript set, the unattended run writes no output and ends with 13 and the
  // not-found message in both exitText and the log.
  conv->settings.ghostscript = nullptr;
  RunUnattended({a});
  EXPECT_EQ(conv->settings.exitCode, 13);
  EXPECT_TRUE(
      conv->settings.exitText.startsWith("Beim Konvertieren der Dokumente trat ein Fehler "
                                         "auf:\nGhostscript (gs) wurde nicht gefunden."))
      << conv->settings.exitText.toStdString();
  EXPECT_TRUE(env.log().contains("MessageDlg: Ghostscript (gs) wurde nicht gefunden."));
  EXPECT_FALSE(QFileInfo::exists(in + "a.pdf"));
}

// With one job at a time, cancelling from the host's event callback still lets the current file,
// a, finish, and b never starts.
TEST_F(RunTest, CancelStopsAfterTheCurrentFile) {
  const QString a = Ps("a.ps", "A"), b = Ps("b.ps", "B");
  conv->settings.jobs = 1;
  // The callback runs each time the converter hands the host a chance to process events, so Cancel
  // is called as early as possible.
  host.onEvents = [&] { conv->Cancel(); };
  RunUnattended({a, b});
  EXPECT_TRUE(QFileInfo::exists(in + "a.pdf"));
  EXPECT_FALSE(QFileInfo::exists(in + "b.pdf"));
}

// In parallel, the files already started are finished and reported; no other starts.
TEST_F(RunTest, CancelInParallelStopsAfterTheFilesAlreadyStarted) {
  QStringList files;
  // Eight inputs with two jobs, so most files are still waiting when the cancel arrives.
  for (int i = 0; i < 8; ++i) files << Ps(QString("p%1.ps").arg(i), "P");
  conv->settings.jobs = 2;
  host.onEvents = [&] { conv->Cancel(); };
  RunUnattended(files);
  int converted = 0;
  for (int i = 0; i < 8; ++i) converted += QFileInfo::exists(in + QString("p%1.pdf").arg(i));
  EXPECT_GE(converted, 1);
  EXPECT_LE(converted, 3) << "at most the two running and one taken as they ended";
  // The last file can never have started before the cancel.
  EXPECT_FALSE(QFileInfo::exists(in + "p7.pdf"));
  // Result 5 marks a cancelled run.
  EXPECT_EQ(conv->settings.exitCode, 5);
}

// Parallel Ghostscript calls change nothing but the time: the same outputs, result
// and log lines per file, in the same order. The batch mixes PostScript files,
// documents a stage prints (one of them bad) and pictures.
TEST_F(RunTest, ParallelAndSequentialRunsGiveTheSameResults) {
  // Builds the same mixed batch twice and compares what each run leaves behind. The CopyStage
  // turns each .doc into its print job, so even-numbered docs reach Ghostscript as PDF and odd
  // ones as PostScript.
  conv->SetWordStage(std::make_unique<CopyStage>());
  // The fields hold everything compared between the two runs: the sorted outputs with their text,
  // the result code, the result text and the normalized log lines of the run.
  struct Outcome {
    QStringList outputs;  // name and text of each output
    int code;
    QString exitText;
    QStringList log;
  };
  auto run = [&](int jobs) {
    // The input folder is emptied first, so the second run cannot see the first run's PDFs or
    // renamed outputs.
    QDir(in).removeRecursively();
    QDir().mkpath(in);
    QStringList files;
    // Six files with 1, 2, 3, 1, 2, 3 pages (1 + i % 3).
    for (int i = 0; i < 6; ++i) files << Ps(QString("f%1.ps").arg(i), QString("Good%1").arg(i), 1 + i % 3);
    test::WriteFile(in + "broken.ps", "%!PS\n/broken { undefinedthing } def broken\n");
    test::WriteFile(in + "empty.ps", "%!PS\n");
    // The inserts follow each other. broken goes to index 2, giving f0 f1 broken f2 f3 f4 f5.
    // empty then goes to index 5, giving f0 f1 broken f2 f3 empty f4 f5.
    files.insert(2, in + "broken.ps");
    files.insert(5, in + "empty.ps");
    files << Ps("f1.prn", "Printer file");  // its output collides with f1.ps's
    // Print jobs as the office writes them (PDF, converted in a kept Ghostscript)
    // and as a printer driver does (PostScript, a call each).
    for (int i = 0; i < 4; ++i) {
      // d0 to d3 are appended after f1.prn, with 1, 2, 1, 2 pages (1 + i % 2).
      const QString doc = in + QString("d%1.doc").arg(i);
      const QString src = Ps(QString("d%1.src").arg(i), QString("Doc%1").arg(i), 1 + i % 2);
      if (i % 2 == 0)
        test::Exec("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + doc, src});
      else
        QFile::copy(src, doc);
      QFile::remove(src);
      files << doc;
    }
    test::WriteFile(in + "dbad.doc", "%!PS\nthis is not postscript at all\n");
    // Index 9 is d0 at this point (f1.prn sits at 8), so dbad comes right before d0.
    files.insert(9, in + "dbad.doc");
    // One Ghostscript cannot open: it fails in the kept one and again in a call.
    test::Exec("qpdf", {"--encrypt", "x", "x", "256", "--", in + "d0.doc", in + "dlocked.doc"});
    // After dbad was inserted, index 11 is d1, so dlocked lands between d0 and d1.
    files.insert(11, in + "dlocked.doc");
    for (int i = 0; i < 3; ++i) {
      const QString png = in + QString("p%1.png").arg(i);
      EXPECT_TRUE(test::WritePng(png, 40 + i, 30, {}, test::Quadrants(40 + i, 30)));
      files << png;
    }
    // The same converter serves both runs and exitCode is not cleared between runs, so it is reset
    // to let each run set its own result.
    conv->settings.exitCode = 0;
    conv->settings.jobs = jobs;
    // Only log lines written by this run are compared.
    const qsizetype logStart = env.log().size();
    RunUnattended(files);
    Outcome o;
    // The names are sorted, so the order in which parallel jobs finish cannot change the list.
    for (const QString& pdf : QDir(in).entryList({"*.pdf"}, QDir::Files, QDir::Name))
      o.outputs << pdf + ": " + PdfText(in + pdf).simplified();
    o.code = conv->settings.exitCode;
    o.exitText = conv->settings.exitText;
    // These parts differ between any two runs. The text up to the first "- " is stripped;
    // descriptor numbers and the private run folder's name are replaced. For example,
    // /x/run-812-Ab3/d1.doc.pdf becomes /x/run-N/d1.doc.pdf.
    static const QRegularExpression stamp("^[^-]*- "), fd("/dev/fd/\\d+"),
        privateFolder("/run-\\d+-[A-Za-z0-9]+/");
    for (QString line : env.log().mid(logStart).split("\r\n", Qt::SkipEmptyParts)) {
      line.remove(stamp);
      line.replace(fd, "/dev/fd/N");
      line.replace(privateFolder, "/run-N/");
      o.log << line;
    }
    return o;
  };
  // One run with a single job and one with four. Both must give 14 PDFs, result 13, the same
  // result text and the same log.
  const Outcome sequential = run(1);
  const Outcome parallel = run(4);
  EXPECT_EQ(sequential.code, 13);
  EXPECT_EQ(sequential.outputs.size(), 14) << sequential.outputs.join("\n").toStdString();
  EXPECT_EQ(parallel.outputs, sequential.outputs);
  EXPECT_EQ(parallel.code, sequential.code);
  EXPECT_EQ(parallel.exitText, sequential.exitText);
  EXPECT_EQ(parallel.log, sequential.log);
}

// With nothing selected, the window run shows one box and never starts, so "Start" is not logged.
// With no Ghostscript, a second box names the console program gs and no PDF is written.
TEST_F(RunTest, WindowRunChecksSelectionAndGhostscript) {
  // Nothing selected: only the box, nothing logged.
  RunWindow({});
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].message, "Es waren keine Dokumente für die Konvertierung ausgewählt.");
  EXPECT_FALSE(env.log().contains("Start"));

  // No Ghostscript: the box names the console program.
  conv->settings.ghostscript = nullptr;
  RunWindow({Ps("a.ps", "A")});
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_TRUE(host.boxes[1].message.startsWith("Ghostscript (gs) wurde nicht gefunden."));
  EXPECT_FALSE(QFileInfo::exists(in + "a.pdf"));
}

// The PDF and TIFF inputs are not converted, and the headline counts both. b.pdf keeps its own
// bytes.
TEST_F(RunTest, WindowRunWarnsAboutUnconvertibleFilesAndNeverOverwritesAnInput) {
  const QString a = Ps("a.ps", "Alpha");
  test::WriteFile(in + "b.pdf", "my own pdf");
  test::WriteFile(in + "c.tif", "tiff");
  const QStringList selected = {in + "b.pdf", a, in + "c.tif"};
  conv->settings.combine = true;
  // The selection is also passed as the chosen order, so b.pdf stays first and the combined output
  // takes b's name.
  RunWindow(selected, selected);
  ASSERT_GE(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].headline, "2 ausgewählte Dateien werden nicht konvertiert.");
  EXPECT_EQ(test::ReadAll(in + "b.pdf"), "my own pdf");
  // b.pdf exists as an input, so the combined output gets the numbered name b-1.pdf instead of
  // overwriting it.
  EXPECT_TRUE(PdfText(in + "b-1.pdf").contains("Alpha"));
  EXPECT_EQ(host.boxes.back().message, "Es wurde(n) 1 Dokument(e) erfolgreich konvertiert.");
}

TEST_F(RunTest, RenameDocRenamesOnlyConvertedDocuments) {
  conv->SetWordStage(std::make_unique<CopyStage>());
  conv->settings.renameDocuments = true;
  test::WriteFile(in + "good.doc", test::SamplePostScript("good", 1, "Good"));
  test::WriteFile(in + "good.doc.bak", "older backup");
  test::WriteFile(in + "bad.doc", "%!PS\nnot postscript\n");
  RunUnattended({in + "good.doc", in + "bad.doc"});
  // Converting one by one, a failed stage document gives 6; in the combined run below the same
  // failure gives 13.
  EXPECT_EQ(conv->settings.exitCode, 6) << conv->settings.exitText.toStdString();
  EXPECT_TRUE(PdfText(in + "good.pdf").contains("Good"));
  EXPECT_FALSE(QFileInfo::exists(in + "good.doc"));
  EXPECT_EQ(test::ReadAll(in + "good.doc.bak"), "older backup");
  EXPECT_TRUE(QFileInfo::exists(in + "good.doc.1.bak"));
  EXPECT_TRUE(QFileInfo::exists(in + "bad.doc")) << "a document that failed keeps its name";
  EXPECT_TRUE(QDir(in).entryList({"*.ps"}, QDir::Files).isEmpty()) << "intermediates are deleted";

  // Combined: the failing document is left out and keeps its name; the other is
  // combined and renamed.
  QFile::rename(in + "good.doc.1.bak", in + "good.doc");
  // The backup was renamed back to good.doc above, so this run sees both documents again, now with
  // bad first.
  conv->settings.combine = true;
  conv->settings.exitCode = 0;
  RunUnattended({in + "bad.doc", in + "good.doc"});
  EXPECT_EQ(conv->settings.exitCode, 13);
  // The combined file is named after bad.doc, the first input, although only good's text is in it.
  EXPECT_TRUE(PdfText(in + "bad.pdf").contains("Good")) << "named after the first input";
  EXPECT_FALSE(QFileInfo::exists(in + "good.doc"));
  EXPECT_TRUE(QFileInfo::exists(in + "bad.doc"));
  EXPECT_TRUE(conv->settings.exitText.contains("Die Datei " + in +
                                               "bad.doc fehlt im zusammengefassten Dokument"))
      << conv->settings.exitText.toStdString();
}

}  // namespace

namespace {

// Anything but a regular file is refused before it is opened: a FIFO would block
// the run for ever, a link could lead to any file the user can read.
TEST_F(RunTest, OnlyRegularFilesAreConverted) {
  const QString good = Ps("good.ps", "Good");
  // The input list holds a FIFO, a symbolic link to a file outside the input folder and a folder
  // named like a PostScript file. Each of the three must be refused with the same message, while
  // good.ps converts.
  ASSERT_EQ(mkfifo(QFile::encodeName(in + "fifo.ps").constData(), 0600), 0);
  test::WriteFile(env.path("secret.txt"), "SecretFirstLine\n");
  ASSERT_TRUE(QFile::link(env.path("secret.txt"), in + "link.ps"));
  QDir().mkpath(in + "folder.ps");
  RunUnattended({in + "fifo.ps", in + "link.ps", in + "folder.ps", good});
  EXPECT_EQ(conv->settings.exitCode, 13);
  const QString text = conv->settings.exitText;
  for (const char* name : {"fifo.ps", "link.ps", "folder.ps"})
    EXPECT_TRUE(text.contains("Die Datei " + in + name +
                              " wird nicht konvertiert: sie ist ein Ordner, eine Verknüpfung "
                              "oder eine Gerätedatei."))
        << name << "\n"
        << text.toStdString();
  EXPECT_TRUE(PdfText(in + "good.pdf").contains("Good")) << "the others still convert";
  for (const char* name : {"fifo.pdf", "link.pdf", "folder.pdf"})
    EXPECT_FALSE(QFileInfo::exists(in + name)) << name;
  // The linked file's content must not show up in the result text or the log.
  EXPECT_FALSE(text.contains("SecretFirstLine"));
  EXPECT_FALSE(env.log().contains("SecretFirstLine"));

  // The window refuses them the same way.
  conv->settings.exitCode = 0;
  // The window run refuses the link too, and its result is also 13.
  RunWindow({in + "link.ps"});
  EXPECT_EQ(conv->settings.exitCode, 13);
  EXPECT_FALSE(QFileInfo::exists(in + "link.pdf"));
}

// A stage that notes where the run put each print job, and its permissions then.
class NotingStage : public DocumentStage {
 public:
  // Path of the print job as PreparePS returned it, with the permissions of the file and of its
  // folder at that moment.
  struct Job {
    QString path;
    QFileDevice::Permissions file, folder;
  };
  // Records the job path and permissions before writing to it. Since the test expects owner read
  // and write on the file, the job file already exists when PreparePS returns.
  void Run(StageContext& ctx, std::vector<RunEntry>& list) override {
    for (const RunEntry& e : list) {
      QString outputBase;
      const QString ps = ctx.PreparePS(e.path, outputBase);
      jobs.push_back({ps, QFileInfo(ps).permissions(),
                      QFileInfo(QFileInfo(ps).absolutePath()).permissions()});
      test::WriteFile(ps, test::ReadAll(e.path));
      if (!ctx.FinishDocument(e, ps, outputBase, true, false, SlideFit())) break;
    }
  }
  std::vector<Job> jobs;
};

TEST_F(RunTest, PrintJobsArePrivateAndGoWhereTheyAreKept) {
  // Masks for the owner's read and write bits and for every bit of group and others.
  const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup |
                      QFileDevice::ExeOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  auto stage = std::make_unique<NotingStage>();
  NotingStage& noted = *stage;
  conv->SetWordStage(std::move(stage));
  // A folder name with "," and "=" once sent print jobs to the shared temporary folder.
  const QString folder = in + "a,b=c/";
  // The document lies in a folder whose name contains "," and "=".
  QDir().mkpath(folder);
  test::WriteFile(folder + "doc.doc", test::SamplePostScript("doc", 1, "Doc"));

  // Each case has a label, a run to perform, a check on the job path, and whether the job file is
  // kept after the run. Settings a case changes stay set for the cases after it.
  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<bool(const QString&)> where;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"unattended", [&] { RunUnattended({folder + "doc.doc"}); },
       [&](const QString& p) { return p.startsWith(env.dataFolder() + "run-"); }, false},
      {"window, deleted after the run",
       [&] {
         conv->settings.deletePostScript = true;
         RunWindow({folder + "doc.doc"});
       },
       [&](const QString& p) { return p.startsWith(env.dataFolder() + "run-"); }, false},
      {"window, kept beside the document",
       [&] {
         conv->settings.deletePostScript = false;
         RunWindow({folder + "doc.doc"});
       },
       // Named apart from the output beside it.
       [&](const QString& p) { return p == folder + "doc.doc.pdf"; }, true},
      {"PostScript folder",
       [&] {
         conv->settings.usePostScriptFolder = true;
         QDir().mkpath(conv->settings.postScriptFolder);
         RunUnattended({folder + "doc.doc"});
       },
       [&](const QString& p) { return p.startsWith(conv->settings.postScriptFolder); }, true},
  };
  for (const Case& c : cases) {
    noted.jobs.clear();
    conv->settings.exitCode = 0;
    c.run();
    ASSERT_EQ(noted.jobs.size(), 1u) << c.what;
    const NotingStage::Job& job = noted.jobs[0];
    EXPECT_TRUE(c.where(job.path)) << c.what << ": " << job.path.toStdString();
    // In every case, only the owner may read and write the job file.
    EXPECT_EQ(job.file & (owner | others), owner) << c.what;
    // Only jobs in the run's own folder need a closed folder; kept jobs lie in folders the user
    // chose.
    if (!c.kept) EXPECT_EQ(job.folder & others, QFileDevice::Permissions{}) << c.what;
    EXPECT_EQ(QFileInfo::exists(job.path), c.kept) << c.what;
    EXPECT_TRUE(PdfText(folder + "doc.pdf").contains("Doc")) << c.what;
    // Both outputs are removed, so every case starts with the same files in the folder.
    QFile::remove(folder + "doc.pdf");
    QFile::remove(folder + "doc.doc.pdf");
  }
  // No run-* folder is left in the data folder after the four runs.
  EXPECT_TRUE(QDir(env.dataFolder()).entryList({"run-*"}, QDir::Dirs).isEmpty())
      << "the private folder goes with the run";
}

}  // namespace

namespace {

// One file Ghostscript rejects never costs the others their conversion, wherever it
// stands in the batch; the result names it and ends with 13.
TEST_F(RunTest, ABadFileAmongGoodOnesCostsOnlyItself) {
  // The bad file is placed first, in the middle and last. Each round starts with an empty input
  // folder and a cleared exit code.
  for (const int badAt : {0, 3, 5}) {
    SCOPED_TRACE(badAt);
    QDir(in).removeRecursively();
    QDir().mkpath(in);
    conv->settings.exitCode = 0;
    QStringList files;
    for (int i = 0; i < 6; ++i) {
      const QString name = QString("f%1.ps").arg(i);
      if (i == badAt)
        test::WriteFile(in + name, "%!PS\n/broken { undefinedthing } def broken\n");
      else
        Ps(name, QString("Good%1").arg(i));
      files << in + name;
    }
    RunUnattended(files);
    EXPECT_EQ(conv->settings.exitCode, 13);
    for (int i = 0; i < 6; ++i) {
      const QString pdf = in + QString("f%1.pdf").arg(i);
      if (i == badAt)
        EXPECT_FALSE(QFileInfo::exists(pdf));
      else
        EXPECT_TRUE(PdfText(pdf).contains(QString("Good%1").arg(i))) << i;
    }
    // Exactly one failure is recorded, and it names the bad file.
    ASSERT_EQ(conv->settings.failures.size(), 1u);
    EXPECT_EQ(conv->settings.failures[0].file, files[badAt]);
    EXPECT_TRUE(env.log().contains("MessageDlg: Es wurde(n) 5 Dokument(e) erfolgreich konvertiert."));
  }

  // Combined: the others are combined, and the result says which one is missing.
  conv->settings.combine = true;
  conv->settings.exitCode = 0;
  // After the last round badAt was 5, so f5.ps holds the broken program and f0 and f1 are good.
  const QStringList files = {in + "f0.ps", in + "f1.ps", in + "f5.ps"};  // f5 is bad now
  RunUnattended(files);
  EXPECT_EQ(conv->settings.exitCode, 13);
  const QString text = PdfText(in + "f0.pdf");
  EXPECT_TRUE(text.contains("Good0") && text.contains("Good1")) << text.toStdString();
  EXPECT_TRUE(conv->settings.exitText.contains("Die Datei " + in + "f5.ps fehlt im "
                                               "zusammengefassten Dokument"));
}

// A document whose print job Ghostscript rejects is that document's failure; the
// stage goes on with the next one.
TEST_F(RunTest, ADocumentStageGoesOnAfterAFailedDocument) {
  // Converting one by one, the failed document gives result 6, and the good document after it is
  // still converted.
  conv->SetWordStage(std::make_unique<CopyStage>());
  test::WriteFile(in + "bad.doc", "%!PS\nnot postscript\n");
  test::WriteFile(in + "good.doc", test::SamplePostScript("good", 1, "Good"));
  RunUnattended({in + "bad.doc", in + "good.doc"});
  EXPECT_EQ(conv->settings.exitCode, 6) << conv->settings.exitText.toStdString();
  EXPECT_TRUE(PdfText(in + "good.pdf").contains("Good"));
  ASSERT_EQ(conv->settings.failures.size(), 1u);
  EXPECT_EQ(conv->settings.failures[0].file, in + "bad.doc");
}

// Inputs that would write the same output get numbered names instead of
// overwriting each other.
TEST_F(RunTest, TwoInputsNeverWriteOneOutput) {
  // a.ps and a.prn share the output a.pdf, and d.doc and d.docx share d.pdf. In each pair the
  // input listed first keeps the plain name and the second gets "-1".
  test::WriteFile(in + "a.ps", test::SamplePostScript("a", 1, "FromPs"));
  test::WriteFile(in + "a.prn", test::SamplePostScript("a", 1, "FromPrn"));
  conv->SetWordStage(std::make_unique<CopyStage>());
  test::WriteFile(in + "d.doc", test::SamplePostScript("d", 1, "FromDoc"));
  test::WriteFile(in + "d.docx", test::SamplePostScript("d", 1, "FromDocx"));
  RunUnattended({in + "a.ps", in + "a.prn", in + "d.doc", in + "d.docx"});
  EXPECT_EQ(conv->settings.exitCode, 0) << conv->settings.exitText.toStdString();
  EXPECT_TRUE(PdfText(in + "a.pdf").contains("FromPs"));
  EXPECT_TRUE(PdfText(in + "a-1.pdf").contains("FromPrn"));
  EXPECT_TRUE(PdfText(in + "d.pdf").contains("FromDoc"));
  EXPECT_TRUE(PdfText(in + "d-1.pdf").contains("FromDocx"));
  // The log names the numbered output, so the renaming can be traced.
  EXPECT_TRUE(env.log().contains("Ausgabe umbenannt, da ein anderes Dokument dieses Laufs sie "
                                 "schreibt: " + in + "a-1.pdf"));
}

}  // namespace
