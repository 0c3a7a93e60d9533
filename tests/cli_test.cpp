// The command-line parser: options, values, response files, masks and routing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QRegularExpression>
#include <set>
#include <functional>

#include "cli/command_line.h"
#include "job/run_request.h"
#include "system/ghostscript_installations.h"
#include "settings/conversion_settings.h"
#include "support/ini_file.h"
#include "support/paths.h"
#include "support/translate.h"
#include "test_util.h"

using namespace qm;

namespace {

// Outcome of one parse: the settings, the request built from the file arguments, and the refusal
// messages.
struct Parsed {
  ConversionSettings s;
  RunRequest request{InputOrigin::CommandLine};
  QStringList refused;
};

// before presets a setting, so a case can show that an option changed it or left it alone. The
// static pool holds no Ghostscript installation, so no -gs value can be found. Arguments go
// through ExpandArguments first, so response files also take part.
Parsed Parse(const QStringList& args, const std::function<void(ConversionSettings&)>& before = {}) {
  static GhostscriptInstallations emptyPool{std::vector<std::unique_ptr<GhostscriptInstallation>>{}};
  Parsed p;
  if (before) before(p.s);
  p.refused = ParseArguments(ExpandArguments(args), p.s, p.request, emptyPool);
  return p;
}

// One option argument, an optional preset, and the check on the settings after parsing.
struct OptionCase {
  const char* arg;
  std::function<void(ConversionSettings&)> before;
  std::function<bool(const ConversionSettings&)> check;
};

TEST(CommandLine, OptionsChangeTheirSettings) {
  // Among the cases: "-format:" with a colon is accepted; an empty or unknown format leaves the
  // preset; "-paper" keeps its quotes while "-outdir" drops them, reading "" as one quote. A
  // non-numeric number falls back to a default: 72 dpi, quality 75, height 0. A paper size in
  // centimetres clears the paper name and sets unit 1. An unknown option changes nothing.
  const std::vector<OptionCase> cases = {
      {"-FORMAT=jpg", {}, [](auto& s) { return s.outputFormat == 2; }},
      {"-format=jpeg", {}, [](auto& s) { return s.outputFormat == 2; }},
      {"-format=tif", {}, [](auto& s) { return s.outputFormat == 4; }},
      {"-format=TIFF", {}, [](auto& s) { return s.outputFormat == 4; }},
      {"-format=bmp", {}, [](auto& s) { return s.outputFormat == 1; }},
      {"-format=pcx", {}, [](auto& s) { return s.outputFormat == 3; }},
      {"-format:pdf", [](auto& s) { s.outputFormat = 3; }, [](auto& s) { return s.outputFormat == 0; }},
      {"-format=png", [](auto& s) { s.outputFormat = 3; }, [](auto& s) { return s.outputFormat == 3; }},
      {"-format=", [](auto& s) { s.outputFormat = 3; }, [](auto& s) { return s.outputFormat == 3; }},
      {"-combine=yes", {}, [](auto& s) { return s.combine; }},
      {"-combine=1", {}, [](auto& s) { return s.combine; }},
      {"-combine=off", [](auto& s) { s.combine = true; }, [](auto& s) { return s.combine; }},
      {"-tryopen=nein", {}, [](auto& s) { return !s.tryOpen; }},
      {"-tryopen=ja", {}, [](auto& s) { return s.tryOpen; }},
      {"-deleteps=wahr", [](auto& s) { s.deletePostScript = false; }, [](auto& s) { return s.deletePostScript; }},
      {"-deleteps=no", {}, [](auto& s) { return !s.deletePostScript; }},
      {"-renameps=TRUE", {}, [](auto& s) { return s.renamePostScriptInputs; }},
      {"-usepsdir=on", {}, [](auto& s) { return s.usePostScriptFolder; }},
      {"-renamedoc=an", {}, [](auto& s) { return s.renameDocuments; }},
      {"-openreadonly=yes", {}, [](auto& s) { return s.openReadOnly; }},
      {"-papercmw=21",
       [](auto& s) { s.paperName = "a4"; s.paperUnit = 0; },
       [](auto& s) { return s.paperWidth == 21 && s.paperUnit == 1 && s.paperName.isEmpty(); }},
      {"-paperinh=11", {}, [](auto& s) { return s.paperHeight == 11 && s.paperUnit == 0; }},
      {"-paperpxw=595", {}, [](auto& s) { return s.paperWidth == 595 && s.paperUnit == 2; }},
      {"-papercmh=abc", [](auto& s) { s.paperHeight = 5; }, [](auto& s) { return s.paperHeight == 0; }},
      {"-paper=a4", {}, [](auto& s) { return s.paperName == "a4"; }},
      {"-paper=\"a4\"", {}, [](auto& s) { return s.paperName == "\"a4\""; }},
      {"-graphicx=abc", [](auto& s) { s.rasterDpiX = 300; }, [](auto& s) { return s.rasterDpiX == 72; }},
      {"-graphicy=150", {}, [](auto& s) { return s.rasterDpiY == 150; }},
      {"-jpegquality=x", [](auto& s) { s.jpegQuality = 10; }, [](auto& s) { return s.jpegQuality == 75; }},
      {"-tifdpi=200", {}, [](auto& s) { return s.tiffDpi == 200; }},
      {"-bitmapcolour=SW", {}, [](auto& s) { return s.bitmapColors == 0; }},
      {"-bitmapcolour=gray", {}, [](auto& s) { return s.bitmapColors == 1; }},
      {"-bitmapcolour=C16", {}, [](auto& s) { return s.bitmapColors == 2; }},
      {"-bitmapcolour=C256", [](auto& s) { s.bitmapColors = 0; }, [](auto& s) { return s.bitmapColors == 3; }},
      {"-bitmapcolour=RGB", {}, [](auto& s) { return s.bitmapColors == 4; }},
      {"-bitmapcolour=XYZ", {}, [](auto& s) { return s.bitmapColors == 3; }},
      {"-jpegcolour=GRAY", {}, [](auto& s) { return !s.jpegColor; }},
      {"-tifcolour=RGB12", {}, [](auto& s) { return s.tiffCompression == 0; }},
      {"-tifcolour=RGB24", {}, [](auto& s) { return s.tiffCompression == 1; }},
      {"-tifcolour=G3", {}, [](auto& s) { return s.tiffCompression == 2; }},
      {"-tifcolour=G3ELO", {}, [](auto& s) { return s.tiffCompression == 3; }},
      {"-tifcolour=2DG3", {}, [](auto& s) { return s.tiffCompression == 4; }},
      {"-tifcolour=LZW", {}, [](auto& s) { return s.tiffCompression == 6; }},
      {"-tifcolour=packbit", {}, [](auto& s) { return s.tiffCompression == 7; }},
      {"-pdftitlefix=\"Quarterly Report\"", {},
       [](auto& s) { return s.titleMode == 2 && s.fixedTitle == "Quarterly Report"; }},
      {"-pdftitlepre=Pre ", {}, [](auto& s) { return s.titleMode == 1 && s.titlePrefix == "Pre "; }},
      {"-pdftitledoc", [](auto& s) { s.titleMode = 2; }, [](auto& s) { return s.titleMode == 0; }},
      {"-outdir=\"a \"\"b\"\"\"", {}, [](auto& s) { return s.outputFolder == "a \"b\""; }},
      {"-outdir=\"\"", [](auto& s) { s.outputFolder = "x"; }, [](auto& s) { return s.outputFolder.isEmpty(); }},
      {"-psdir=/tmp/ps", {}, [](auto& s) { return s.postScriptFolder == "/tmp/ps"; }},
      {"-appendformatstr=\"yyyy-mm-dd\"", {}, [](auto& s) { return s.appendDateFormat == "yyyy-mm-dd"; }},
      {"-printer=Laser", {}, [](auto& s) { return s.printer == "Laser" && s.printerIndex == -1; }},
      {"-gs=/no/such/gs", {}, [](auto& s) { return s.ghostscript == nullptr; }},
      {"-permanent", {}, [](auto& s) { return s.saveSettings; }},
      {"-unknownoption=1", {}, [](auto& s) { return !s.saveSettings && s.outputFormat == 0; }},
  };
  // Each case parses alone on fresh settings, so cases cannot affect one another.
  for (const OptionCase& c : cases) {
    const Parsed p = Parse({QString::fromUtf8(c.arg)}, c.before);
    EXPECT_TRUE(c.check(p.s)) << c.arg;
  }
}

TEST(CommandLine, ParsingStartsNotPermanentAndLastOptionWins) {
  // Settings start with saveSettings false, and of repeated options the last value stays: bmp then
  // jpg gives format 2, no then yes gives true.
  const Parsed p = Parse({"-format=bmp", "-format=jpg", "-deleteps=no", "-deleteps=yes"});
  EXPECT_FALSE(p.s.saveSettings);
  EXPECT_EQ(p.s.outputFormat, 2);
  EXPECT_TRUE(p.s.deletePostScript);
}

TEST(CommandLine, TruthAndQuoteRules) {
  // Truth words are taken in German and English, in any case, and also inside quotes.
  for (const char* yes : {"ON", "an", "Ja", "yes", "TRUE", "wahr", "1", "\"yes\""})
    EXPECT_EQ(TruthValue(QString::fromUtf8(yes)), true) << yes;
  for (const char* no : {"OFF", "aus", "NO", "nein", "false", "falsch", "0", "\"no\""})
    EXPECT_EQ(TruthValue(QString::fromUtf8(no)), false) << no;
  // Pieces of words once counted as yes.
  for (const char* neither : {"N", "es", "a", "y", "", " ", "\"\"", "yess", "2", "ja!"})
    EXPECT_EQ(TruthValue(QString::fromUtf8(neither)), std::nullopt) << neither;

  // A quoted value ends at its closing quote, with "" inside standing for one quote and anything
  // after the closing quote dropped. A value not starting with a quote is kept as it is. An
  // unclosed quote keeps the rest of the value.
  const std::vector<std::pair<QString, QString>> quotes = {
      {"\"\"", ""}, {"\"a b\"", "a b"}, {"\"a \"\"q\"\" b\"rest", "a \"q\" b"},
      {"plain \"x\"", "plain \"x\""}, {"\"open", "open"}};
  for (const auto& [in, out] : quotes) EXPECT_EQ(RemoveQuotes(in), out) << in.toStdString();
}

TEST(CommandLine, MasksRouteByExtension) {
  test::TempEnv env;
  const QString dir = env.path("docs");
  for (const char* name : {"report.doc", "table.xls", "notes.txt", "b.PS", "c.prn", "slides.pps",
                           "x.docx", "y.png", "photo.jpeg", "photo.jpe", "scan.tif", "noext",
                           "letter.rtf", "deck.pptx", "book.xlsx", "pic.gif", "pic.bmp"})
    test::WriteFile(dir + "/" + name, "x");
  // A folder whose name has a Word extension must not be picked up by the mask.
  QDir().mkpath(dir + "/folder.doc");

  // The mask matches 17 files; notes.txt, scan.tif and noext are not converted on the command
  // line, leaving 14 in orderedFiles.
  const Parsed p = Parse({dir + "/*"});
  auto names = [](const QStringList& l) {
    QStringList out;
    for (const QString& p : l) out << p.section('/', -1);
    return out;
  };
  // Each kind lists its paths in name order. Extensions match regardless of case, as b.PS shows,
  // and .rtf counts as Word.
  EXPECT_EQ(names(p.request.Paths(InputKind::Word)), QStringList({"letter.rtf", "report.doc", "x.docx"}));
  EXPECT_EQ(names(p.request.Paths(InputKind::Excel)), QStringList({"book.xlsx", "table.xls"}));
  EXPECT_EQ(names(p.request.Paths(InputKind::PowerPoint)), QStringList({"deck.pptx", "slides.pps"}));
  EXPECT_EQ(names(p.request.Paths(InputKind::PostScript)), QStringList({"b.PS", "c.prn"}));
  EXPECT_EQ(names(p.request.Paths(InputKind::Picture)),
            QStringList({"photo.jpe", "photo.jpeg", "pic.bmp", "pic.gif", "y.png"}));
  EXPECT_EQ(p.request.orderedFiles.size(), 14);
  EXPECT_FALSE(p.request.orderedFiles.contains(dir + "/notes.txt"));
  EXPECT_TRUE(p.request.orderedFiles.contains(dir + "/report.doc"));
  EXPECT_EQ(p.request.orderedFiles.first(), dir + "/b.PS");  // found in name order

  // "?" matches one character; a mask without matches adds nothing.
  EXPECT_EQ(Parse({dir + "/pic.?if"}).request.orderedFiles, QStringList({dir + "/pic.gif"}));
  // A mask that matches nothing adds no entry, unlike a literal missing file, which is kept.
  EXPECT_TRUE(Parse({dir + "/*.none"}).request.orderedFiles.isEmpty());

  // Without a folder part the entries are bare names relative to the current folder.
  const QString old = QDir::currentPath();
  // Without a folder part the entries come back as bare names, so the result is "report.doc"
  // rather than a full path. The old folder is restored right after, so later tests are not
  // affected.
  QDir::setCurrent(dir);
  EXPECT_EQ(Parse({"*.doc"}).request.Paths(InputKind::Word), QStringList({"report.doc"}));
  QDir::setCurrent(old);
}

TEST(CommandLine, LiteralMissingFileIsKeptForTheRunToReport) {
  // The missing .ps file is kept, because its extension decides its kind; the missing .txt is
  // dropped like any name the command line does not convert.
  const Parsed p = Parse({"/no/such/file.ps", "/no/such/other.txt"});
  EXPECT_EQ(p.request.Paths(InputKind::PostScript), QStringList({"/no/such/file.ps"}));
  EXPECT_EQ(p.request.orderedFiles, QStringList({"/no/such/file.ps"}));
}

TEST(CommandLine, ResponseFilesExpandLineByLine) {
  test::TempEnv env;
  const QString dir = env.path("My Folder");
  test::WriteFile(dir + "/a.doc", "x");
  test::WriteFile(dir + "/b.doc", "x");
  // Lines end in CRLF and include a quoted folder with a blank, a mask in that folder, and a
  // nested response file reference.
  test::WriteFile(env.path("args.txt"),
                  ("-format=jpg\r\n-outdir=\"" + dir + "\"\r\n" + dir + "/*.doc\r\n@nested\r\n")
                      .toUtf8());
  // args.txt yields four arguments: the two options, the mask and "@nested" kept as text;
  // missing.txt yields none, so the size checked below is 4.
  const Parsed p = Parse({"@" + env.path("args.txt"), "@" + env.path("missing.txt")});
  EXPECT_EQ(p.s.outputFormat, 2);
  EXPECT_EQ(p.s.outputFolder, dir);
  EXPECT_EQ(p.request.Paths(InputKind::Word), QStringList({dir + "/a.doc", dir + "/b.doc"}));
  EXPECT_EQ(p.request.orderedFiles, p.request.Paths(InputKind::Word));
  // Lines are not expanded again and a missing response file is dropped.
  EXPECT_EQ(ExpandArguments({"@" + env.path("args.txt"), "@" + env.path("missing.txt")}).size(), 4);
  // Only regular files: a device or a FIFO would be read for ever, a folder is nothing.
  const QString fifo = env.path("fifo");
  // A FIFO with no writer would block any reader, so it must be skipped without being opened for
  // reading.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // Of the four arguments only the plain file name remains.
  EXPECT_EQ(ExpandArguments({"@/dev/zero", "@" + fifo, "@" + dir, "x.ps"}), QStringList{"x.ps"});

  // Lines are taken unchanged: a quoted paper name keeps its quotes, while a quoted
  // truth value loses them like any other value.
  test::WriteFile(env.path("paper.txt"), "-paper=\"a4\"\n-combine=\"yes\"\n");
  const Parsed quoted = Parse({"@" + env.path("paper.txt")});
  // The quotes stay part of the paper name, while the quoted truth value still reads as yes.
  EXPECT_EQ(quoted.s.paperName, "\"a4\"");
  EXPECT_TRUE(quoted.s.combine);
}

TEST(CommandLine, ResultSectionIsRewrittenWhole) {
  test::TempEnv env;
  {
    // The stale ExitText5 and a key from another section are written first, to show which of them
    // survive the rewrite.
    IniFile ini(env.settingsFile());
    ini.WriteString("Error", "ExitText5", "old");
    ini.WriteString("Allgemein", "Printer", "keep");
    ini.UpdateFile();
  }
  // The trailing newline adds no third line: ExitTextCount is 2, and ExitText5 from before is
  // gone.
  WriteResultSection(13, "line one\nline two\n");
  IniFile after(env.settingsFile());
  EXPECT_EQ(after.ReadInteger("Error", "ExitCode", -1), 13);
  EXPECT_EQ(after.ReadInteger("Error", "ExitTextCount", -1), 2);
  EXPECT_EQ(after.ReadString("Error", "ExitText0", ""), "line one");
  EXPECT_EQ(after.ReadString("Error", "ExitText1", ""), "line two");
  EXPECT_FALSE(after.ValueExists("Error", "ExitText5"));
  EXPECT_FALSE(after.ReadString("Error", "Zeit", "").isEmpty());
  // Only the Error section is replaced; the Printer key in Allgemein survives.
  EXPECT_EQ(after.ReadString("Allgemein", "Printer", ""), "keep");

  // An empty text gives a count of 0 and no ExitText0 key.
  WriteResultSection(0, "");
  IniFile empty(env.settingsFile());
  EXPECT_EQ(empty.ReadInteger("Error", "ExitTextCount", -1), 0);
  EXPECT_FALSE(empty.ValueExists("Error", "ExitText0"));
}

}  // namespace

namespace {

// Each path is classified once as chosen in the window and once as given on the command line. The
// two may differ: a.jpe is a picture only on the command line, a.giff and a.bmpx only in the
// window. Paths without an extension, a bare "a." with the command line's Word result excepted,
// and paths whose dot is in a folder name classify as None.
TEST(ClassifyInput, OneRuleForBothFrontEnds) {
  using K = InputKind;
  struct Case {
    const char* path;
    K window, commandLine;
  };
  // The window takes the first four characters of the extension; the command line
  // takes pieces of its key text first, then today's office formats and .png.
  const Case cases[] = {
      {"a.doc", K::Word, K::Word},          {"a.DOCX", K::Word, K::Word},
      {"a.dotm", K::Word, K::Word},         {"a.rtf", K::Word, K::Word},
      {"a.xlsx", K::Excel, K::Excel},       {"a.pptx", K::PowerPoint, K::PowerPoint},
      {"a.ppsx", K::PowerPoint, K::PowerPoint}, {"a.ps", K::PostScript, K::PostScript},
      {"a.prn", K::PostScript, K::PostScript}, {"a.jpeg", K::Picture, K::Picture},
      {"a.png", K::Picture, K::Picture},    {"a.gif", K::Picture, K::Picture},
      {"a.giff", K::Picture, K::None},      {"a.bmpx", K::Picture, K::None},
      {"a.jpe", K::None, K::Picture},       {"a.do", K::None, K::Word},
      {"a.", K::None, K::Word},             {"a.p", K::None, K::PowerPoint},
      {"a.pdf", K::None, K::None},          {"a.tif", K::None, K::None},
      {"noext", K::None, K::None},          {"dir.ps/file", K::None, K::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyInput(c.path, InputOrigin::Window), c.window) << c.path;
    EXPECT_EQ(ClassifyInput(c.path, InputOrigin::CommandLine), c.commandLine) << c.path;
  }
}

TEST(RunRequest, CommandLineKeepsOnlyWhatItConvertsAndTheWindowKeepsAll) {
  // The same four paths go to both requests, including b.ps twice.
  RunRequest cli(InputOrigin::CommandLine), window(InputOrigin::Window);
  for (const char* path : {"b.ps", "notes.txt", "a.doc", "b.ps"}) {
    cli.Add(path);
    window.Add(path);
  }
  // The command line drops notes.txt but keeps both b.ps entries in the order given; the window
  // keeps all four inputs and files notes.txt under InputKind::None.
  EXPECT_EQ(cli.orderedFiles, QStringList({"b.ps", "a.doc", "b.ps"}));
  EXPECT_EQ(cli.inputs.size(), 3u);
  EXPECT_EQ(window.inputs.size(), 4u);
  EXPECT_TRUE(window.orderedFiles.isEmpty()) << "the window keeps its own selection order";
  EXPECT_EQ(window.Paths(InputKind::None), QStringList({"notes.txt"}));
  EXPECT_EQ(cli.Paths(InputKind::PostScript), QStringList({"b.ps", "b.ps"}));
}

}  // namespace

namespace {

// A value that is no truth word or lies outside its range is refused: the setting
// stays, and the refusal names the argument.
TEST(CommandLine, BadValuesAreRefusedNotGuessed) {
  // Each argument alone must leave its setting as it was and give exactly one refusal.
  struct Case {
    const char* arg;
    std::function<bool(const ConversionSettings&)> unchanged;
  };
  const Case cases[] = {
      {"-renameps=n", [](auto& s) { return !s.renamePostScriptInputs; }},
      {"-renameps=a", [](auto& s) { return !s.renamePostScriptInputs; }},
      {"-renameps= ", [](auto& s) { return !s.renamePostScriptInputs; }},
      {"-deleteps=vielleicht", [](auto& s) { return s.deletePostScript; }},
      {"-combine=es", [](auto& s) { return !s.combine; }},
      {"-tryopen=x", [](auto& s) { return s.tryOpen; }},
      {"-jpegquality=300", [](auto& s) { return s.jpegQuality == 75; }},
      {"-jpegquality=-1", [](auto& s) { return s.jpegQuality == 75; }},
      {"-graphicx=0", [](auto& s) { return s.rasterDpiX == 72; }},
      {"-graphicy=70000", [](auto& s) { return s.rasterDpiY == 72; }},
      {"-tifdpi=65536", [](auto& s) { return s.tiffDpi == 300; }},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse({c.arg});
    EXPECT_TRUE(c.unchanged(p.s)) << c.arg;
    // A refusal begins with the argument as written, then ": ", so the user can see which one was
    // refused.
    ASSERT_EQ(p.refused.size(), 1) << c.arg;
    EXPECT_TRUE(p.refused[0].startsWith(QString(c.arg) + ": ")) << p.refused[0].toStdString();
  }
  // The limits themselves are accepted: quality 100 and a resolution of 65535, while 300, -1, 0,
  // 70000 and 65536 above were refused.
  EXPECT_TRUE(Parse({"-jpegquality=100", "-renameps=ja", "-graphicx=65535"}).refused.isEmpty());
}

// After "--" every argument is a file, even one that looks like an option or a
// response file: a shell wildcard can plant such names.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  // Files named like an option and like a response file exist in the current folder, so only the
  // "--" stops them from being read as such.
  test::TempEnv env;
  const QString dir = env.path("planted");
  for (const char* name : {"-renameps=ja", "@list", "a.ps"}) test::WriteFile(dir + "/" + name, "x");
  test::WriteFile(dir + "/list", "-format=jpeg\n");
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir);
  // "-format=tiff" after "--" is a file name too, so the format stays pdf from before "--".
  const Parsed p = Parse({"-format=pdf", "--", "-renameps=ja", "@list", "a.ps", "-format=tiff"});
  QDir::setCurrent(old);
  EXPECT_FALSE(p.s.renamePostScriptInputs);
  EXPECT_EQ(p.s.outputFormat, fmtPdf);
  EXPECT_TRUE(p.refused.isEmpty());
  // Only names the command line converts become inputs; the others are dropped.
  EXPECT_EQ(p.request.orderedFiles, QStringList({"a.ps"}));
  // ExpandArguments leaves "--" and everything after it as it is, so "@list" is not read as a
  // response file there.
  EXPECT_EQ(ExpandArguments({"--", "@list"}), QStringList({"--", "@list"}));
}

// --help of each shipped language against the parser itself: every option in the
// form it is written (with the words of a choice), every kind of input the command
// line converts, every result code and where the result is saved.
// The manual page names every option with its values, as the parser takes them.
TEST(CommandLine, ManualPageTellsWhatTheParserDoes) {
  // groff renders the manual page as plain ASCII; the -P options are passed to the output driver
  // so the text has no overstrike or escape codes for bold and underline, and -ww turns on every
  // warning, of which there must be none.
  const test::ProcResult page =
      test::Exec("groff", {"-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-P-o", "-ww",
                           QStringLiteral(QM_SOURCE_DIR "/data/man/quillmark.1")});
  ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
  EXPECT_TRUE(page.err.isEmpty()) << "groff warns: " << page.err.toStdString();
  // Collapsing white space lets options match even where the page wraps a line.
  const QString text = QString(page.out).replace(QRegularExpression("\\s+"), " ");
  for (const OptionForm& o : CommandLineOptions()) {
    QString written = u'-' + o.name;
    if (o.takesValue) written += u'=';
    // Here a choice list is written in braces: an option x with choices a and b appears as
    // "-x={a|b}".
    if (!o.choices.isEmpty()) written += u'{' + o.choices.join(u'|') + u'}';
    EXPECT_TRUE(text.contains(written)) << written.toStdString();
  }
  // Each of these result codes must appear as a word followed by a blank or a comma.
  for (int code : {0, 2, 5, 6, 7, 10, 13, 1})
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^| )%1[ ,]").arg(code)))) << code;
}

TEST(CommandLine, UsageOfEveryLanguageTellsWhatTheParserDoes) {
  test::TempEnv env;
  const std::vector<OptionForm> options = CommandLineOptions();
  ASSERT_GE(options.size(), 30u);
  for (const char* file : {"deutsch.lng", "english.lng"}) {
    SCOPED_TRACE(file);
    LoadLanguageFile(QStringLiteral(QM_SOURCE_DIR "/data/") + QLatin1String(file));
    const QString usage = UsageText();
    ASSERT_FALSE(usage.isEmpty());
    // The usage is plain text for a terminal: no HTML line breaks, and a final newline.
    EXPECT_FALSE(usage.contains(QStringLiteral("<br>")));
    EXPECT_TRUE(usage.endsWith(u'\n'));

    for (const OptionForm& o : options) {
      QString written = u'-' + o.name;
      if (o.takesValue) written += u'=' + o.choices.join(u'|');
      // Whole words: "-paper=" must not be found as part of "-papercmw=", nor a
      // choice list as the start of a longer one.
      const bool open = o.takesValue && o.choices.isEmpty();
      const QRegularExpression form(QStringLiteral("(^|[ ,])") +
                                        QRegularExpression::escape(written) +
                                        (open ? QString() : QStringLiteral("(?=[ ,\\n])")),
                                    QRegularExpression::MultilineOption);
      EXPECT_TRUE(form.match(usage).hasMatch()) << written.toStdString();
    }
    // The special arguments must stand as words: "--" must not match inside "--help", nor "@"
    // inside a word.
    for (const char* special : {"--", "--help", "--version", "@"})
      EXPECT_TRUE(usage.contains(QRegularExpression(QStringLiteral("(^|[ ,])") +
                                                        QRegularExpression::escape(special) +
                                                        QStringLiteral("($|[ ,a-z])"),
                                                    QRegularExpression::MultilineOption)))
          << special;

    // The introduction (up to the first option line) names only extensions the
    // command line converts, and at least one of every kind.
    const QString intro =
        usage.left(usage.indexOf(QRegularExpression(QStringLiteral("\n  -[a-z]"))));
    // If no option line is found, indexOf gives -1 and left(-1) keeps the whole usage as the
    // introduction.
    std::set<InputKind> kinds;
    // Only lower-case extensions are collected, and the word boundary takes ".docx" whole rather
    // than ".doc".
    static const QRegularExpression extension(QStringLiteral("\\.[a-z]+\\b"));
    for (auto it = extension.globalMatch(intro); it.hasNext();) {
      const QString ext = it.next().captured();
      const InputKind kind = ClassifyInput(QStringLiteral("x") + ext, InputOrigin::CommandLine);
      EXPECT_NE(kind, InputKind::None) << ext.toStdString();
      kinds.insert(kind);
    }
    EXPECT_EQ(kinds, (std::set<InputKind>{InputKind::Word, InputKind::Excel, InputKind::PowerPoint,
                                          InputKind::Picture, InputKind::PostScript}));
    EXPECT_TRUE(intro.contains(QStringLiteral("LibreOffice")));

    // One line per group of exit codes: "  2, 3, 4     ...".
    std::set<int> codes;
    // Every code from 0 to 13 must be listed, and no other.
    static const QRegularExpression codeLine(QStringLiteral("^  (\\d+(?:, \\d+)*)  "),
                                             QRegularExpression::MultilineOption);
    for (auto it = codeLine.globalMatch(usage); it.hasNext();)
      for (const QString& n : it.next().captured(1).split(QStringLiteral(", ")))
        codes.insert(n.toInt());
    EXPECT_EQ(codes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_TRUE(usage.contains(QStringLiteral("[Error]")));
    // The settings file's path stands on its own indented line, telling the user where the result
    // section is written.
    EXPECT_TRUE(usage.contains(QStringLiteral("\n  ") + env.settingsFile() + u'\n'));
  }
  // Restores the built-in texts for the tests that follow.
  LoadLanguageFile(QString());
}

}  // namespace
