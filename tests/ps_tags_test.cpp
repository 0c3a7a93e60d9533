/*
 * Tests for SetPSFileTags, which rewrites the Title, Creator and For comment lines of a PostScript
 * file in place, and for the Creator line, the DOCINFO pdfmark builder and the PDF check. Each
 * rewrite case writes its input into a TempEnv file, runs the rewrite, compares the result byte
 * for byte and checks that no ".new" or ".old" file is left. The log that TempEnv collects shows
 * whether the Begin, End, Fehler or Abbruch line was written. Further tests cover symlinks and
 * mode bits, a missing file, a sparse file larger than the free disk space, and the pdfmark's
 * hex-only text.
 */
#include "job/ps_tags.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "support/helpers.h"
#include "test_util.h"

using namespace qm;
using qm::test::ReadAll;
using qm::test::TempEnv;
using qm::test::WriteFile;

namespace {

// Gives the expected Creator line as UTF-8 bytes, so the cases can join it into their byte
// strings.
QByteArray Creator() {
  return CreatorText().toUtf8();
}

// Bytes of every value, in an order that puts CR and LF next to anything.
QByteArray Binary(int size) {
  QByteArray b(size, Qt::Uninitialized);
  // A fixed seed makes the bytes the same on every run, so a failing case can be repeated exactly.
  uint32_t x = 12345;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23 of the state as the byte, since the narrowing to char keeps only the low
    // eight bits of x >> 16.
    b[i] = char(x >> 16);
  }
  return b;
}

}  // namespace

TEST(PsTags, CreatorText) {
  EXPECT_TRUE(QRegularExpression("^%%Creator: Quillmark Pro \\d+\\.\\d+ build \\d+$")
                  .match(CreatorText())
                  .hasMatch())
      << CreatorText().toStdString();
  // The version part must match GetVersionText with this format, not just the pattern above.
  EXPECT_EQ(CreatorText(), "%%Creator: Quillmark Pro" + GetVersionText(" %d.%d build %3:d"));
}

TEST(PsTags, ReplacesOnlyTheThreeLinesAndKeepsEveryOtherByte) {
  TempEnv env;
  const QByteArray C = Creator();
  const QByteArray bin = Binary(300000);
  struct Case {
    const char* name;
    QByteArray in;
    QString owner, title;
    QByteArray out;
  };
  // As the expected outputs show, each replaced line keeps its own line end; only the first Title,
  // Creator or For line is rewritten, and a lower-case match is written back in canonical case. An
  // empty owner leaves For alone, but an empty title still replaces Title. The header ends at the
  // first line not starting with "%", after any printer job preamble. CR, LF and byte 26 inside a
  // value each become one space, so "a\r\nb" gives "a  b".
  const std::vector<Case> cases = {
      {"CR LF",
       "%!PS-Adobe-3.0\r\n%%Title: old\r\n%%Creator: x\r\n%%For: me\r\n%%EndComments\r\nbody\r\n",
       "Owner", "New",
       "%!PS-Adobe-3.0\r\n%%Title: New\r\n" + C + "\r\n%%For: Owner\r\n%%EndComments\r\nbody\r\n"},
      {"LF", "%!PS\n%%For: me\n%%Creator: x\n%%Title: old\n%%EndComments\nbody\n", "O", "T",
       "%!PS\n%%For: O\n" + C + "\n%%Title: T\n%%EndComments\nbody\n"},
      {"lone CR", "%!PS\r%%Title: old\r%%Creator: x\r%%EndComments\rbody\rmore\r", "O", "T",
       "%!PS\r%%Title: T\r" + C + "\r%%EndComments\rbody\rmore\r"},
      {"mixed ends", "%!PS\r\n%%Title: old\n%%Creator: c\r%%For: f\r\nx", "O", "T",
       "%!PS\r\n%%Title: T\n" + C + "\r%%For: O\r\nx"},
      {"lower case, first only", "%!PS\n%%title: a\n%%TITLE: b\n%%creator:c\n", "", "T",
       "%!PS\n%%Title: T\n%%TITLE: b\n" + C + "\n"},
      {"empty owner keeps For, empty title replaces", "%!PS\n%%For: me\n%%Title: old\n", "", "",
       "%!PS\n%%For: me\n%%Title: \n"},
      {"no final line end", "%!PS\n%%Title: old", "", "T", "%!PS\n%%Title: T"},
      {"byte 26 and binary body",
       "%!PS\n%%Title: old\n%%EndComments\n%%Title: body\n\x1a" + bin + "\r", "O", "T",
       "%!PS\n%%Title: T\n%%EndComments\n%%Title: body\n\x1a" + bin + "\r"},
      {"header ends at the first non-comment", "%!PS\nfoo\n%%Title: old\n", "O", "T",
       "%!PS\nfoo\n%%Title: old\n"},
      {"printer job preamble",
       "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\r\n%%For: a\r\n",
       "O", "T",
       "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\r\n%%For: O\r\n"},
      {"values stay on their line", "%!PS\n%%Title: old\n%%For: me\n", "a\r\nb", "x\ny\x1a",
       "%!PS\n%%Title: x y \n%%For: a  b\n"},
      {"UTF-8 values", "%!PS\r\n%%Title: old\r\n", "", "Über Straße",
       "%!PS\r\n%%Title: \xc3\x9c"
       "ber Stra\xc3\x9f"
       "e\r\n"},
      {"no tags: untouched", "%!PS\n%%Pages: 1\n" + bin, "O", "T", "%!PS\n%%Pages: 1\n" + bin},
  };
  for (const auto& c : cases) {
    // Every case reuses one path, and WriteFile replaces what the previous case left there.
    const QString file = env.path("doc.ps");
    WriteFile(file, c.in);
    SetPSFileTags(file, c.owner, c.title);
    const QByteArray got = ReadAll(file);
    EXPECT_TRUE(got == c.out) << c.name << "\n got: " << got.left(300).toStdString();
    EXPECT_FALSE(QFile::exists(file + ".new")) << c.name;
    EXPECT_FALSE(QFile::exists(file + ".old")) << c.name;
  }
  const QString log = env.log();
  EXPECT_TRUE(log.contains("Begin SetPSFileTags " + env.path("doc.ps")));
  EXPECT_TRUE(log.contains("End SetPSFileTags " + env.path("doc.ps")));
  EXPECT_FALSE(log.contains("Fehler"));
}

TEST(PsTags, KeepsPermissionsAndLinks) {
  TempEnv env;
  const QString file = env.path("real.ps");
  WriteFile(file, "%!PS\n%%Title: old\n");
  ::chmod(QFile::encodeName(file).constData(), 0640);
  QFile::link(file, env.path("link.ps"));
  // The link is passed, so the rewrite must reach its target and leave the link a link.
  SetPSFileTags(env.path("link.ps"), "", "T");
  EXPECT_EQ(ReadAll(file), "%!PS\n%%Title: T\n");
  EXPECT_TRUE(QFileInfo(env.path("link.ps")).isSymLink());
  struct stat st {};
  ::stat(QFile::encodeName(file).constData(), &st);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(PsTags, ErrorsAreLoggedNotRaised) {
  TempEnv env;
  // The error goes to the log with a "Fehler" line, and End is still logged, but no file is
  // created.
  SetPSFileTags(env.path("missing.ps"), "O", "T");
  const QString log = env.log();
  EXPECT_TRUE(log.contains("Fehler bei SetPSFileTags: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("End SetPSFileTags " + env.path("missing.ps")));
  EXPECT_FALSE(QFile::exists(env.path("missing.ps")));
  EXPECT_FALSE(QFile::exists(env.path("missing.ps.new")));
}

TEST(PsTags, TooLittleSpaceLeavesTheFile) {
  TempEnv env;
  const QString file = env.path("huge.ps");
  WriteFile(file, "%!PS\n%%Title: old\n");
  uint64_t freeBytes = 0, total = 0;
  GetDiskSpace(env.root(), freeBytes, total);
  ASSERT_GT(freeBytes, 0u);
  // A sparse file larger than the free space needs no space itself; the 1 GiB keeps the
  // check clear of space that other processes free meanwhile.
  const qint64 size = qint64(freeBytes) + (qint64(1) << 30);
  ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), size), 0);
  SetPSFileTags(file, "O", "T");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // These 18 bytes are the whole original header, so the file was left as it was.
  EXPECT_EQ(f.read(18), "%!PS\n%%Title: old\n");
  const QString log = env.log();
  EXPECT_TRUE(
      QRegularExpression(QString("Abbruch SetPSFileTags: %1 \\d+").arg(size)).match(log).hasMatch())
      << log.toStdString();
  // The abort path writes an Abbruch line with the size instead of End.
  EXPECT_FALSE(log.contains("End SetPSFileTags"));
  EXPECT_FALSE(QFile::exists(file + ".new"));
}

TEST(PsTags, DocInfoPdfmarkHoldsOnlyHexStrings) {
  // Values become UTF-16 hex strings behind a FEFF mark, so "Ab" gives 0041 0062. An empty Author
  // is left out, while an empty Title stays as <FEFF>.
  EXPECT_EQ(DocInfoPdfmark("Ab", "Q", ""),
            "[ /Title <FEFF00410062> /Creator <FEFF0051> /DOCINFO pdfmark");
  EXPECT_EQ(DocInfoPdfmark("", "Q", "Ü"),
            "[ /Title <FEFF> /Creator <FEFF0051> /Author <FEFF00DC> /DOCINFO pdfmark");
  // Whatever the values hold, nothing outside the hex strings depends on them.
  const QString hostile = ") /Author (x) >> <41> \\ \n% [ /DOCINFO pdfmark (";
  const QString mark = DocInfoPdfmark(hostile, hostile, hostile + QString::fromUtf8("😀"));
  QString skeleton = mark;
  // Once each hex string is reduced to <>, only the fixed text remains, which shows that no value
  // leaked outside its string.
  skeleton.replace(QRegularExpression("<FEFF[0-9A-F]*>"), "<>");
  EXPECT_EQ(skeleton, "[ /Title <> /Creator <> /Author <> /DOCINFO pdfmark");
  EXPECT_TRUE(mark.contains("D83DDE00>"));  // a surrogate pair stays whole
  // Long values are cut so the pdfmark stays one Ghostscript argument.
  EXPECT_LT(DocInfoPdfmark(QString(5000, 'x'), QString(5000, 'y'), QString(5000, 'z')).size(),
            2000);
}

// A file counts as PDF from its leading bytes; a missing file gives false.
TEST(PsTags, IsPdfFile) {
  TempEnv env;
  WriteFile(env.path("a.pdf"), "%PDF-1.4\n...");
  WriteFile(env.path("b.ps"), "%!PS\n");
  EXPECT_TRUE(IsPdfFile(env.path("a.pdf")));
  EXPECT_FALSE(IsPdfFile(env.path("b.ps")));
  EXPECT_FALSE(IsPdfFile(env.path("none")));
}
