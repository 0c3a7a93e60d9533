// The command-line pages BatchGB.htm and BatchD.htm stay true to the program: every
// option of the parser, every result code with the text the program writes for it,
// and the keys of the result section.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <set>

#include "cli/command_line.h"
#include "job/results.h"
#include "support/ini_file.h"
#include "support/paths.h"
#include "support/translate.h"
#include "test_util.h"

using namespace qm;

namespace {

// Pairs each help page with the language file whose texts it quotes.
struct Page {
  const char* file;
  const char* language;  // the language file whose texts the page quotes
};
constexpr Page kPages[] = {{"BatchGB.htm", "english.lng"}, {"BatchD.htm", "deutsch.lng"}};

// QM_SOURCE_DIR is a string literal defined at build time, joined to "/data/" by literal
// concatenation.
QString DataPath(const char* name) {
  return QStringLiteral(QM_SOURCE_DIR "/data/") + QLatin1String(name);
}

// A missing page gives an empty string, which each test then fails on; bytes that are not UTF-8
// are reported, yet the decoded text is still returned.
QString ReadPage(const char* file) {
  QFile f(DataPath(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString html = utf8(f.readAll());
  EXPECT_FALSE(utf8.hasError()) << file << " is not UTF-8";
  return html;
}

// What a reader sees: tags as blanks, character references resolved, runs of
// white space as one blank.
QString VisibleText(QString html) {
  // Tags become blanks first, so words on either side of a tag stay apart.
  html.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
  static const QMap<QString, QString> entities = {
      {"lt", "<"},    {"gt", ">"},    {"quot", "\""}, {"nbsp", " "},  {"hellip", "…"},
      {"ndash", "–"}, {"bdquo", "„"}, {"ldquo", "“"}, {"rdquo", "”"}, {"amp", "&"}};
  // Only named references in lower case are matched; one not in the table is kept as written, and
  // numeric references such as "&#8230;" are not touched.
  static const QRegularExpression reference(QStringLiteral("&([a-z]+);"));
  QString out;
  qsizetype from = 0;
  for (auto it = reference.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += html.mid(from, m.capturedStart() - from);
    out += entities.value(m.captured(1), m.captured());
    from = m.capturedEnd();
  }
  out += html.mid(from);
  // Collapsing white space lets a test look for " key " without caring how the page wraps its
  // lines.
  return out.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// The rows of the result-code table: code → the row's visible text.
QMap<int, QString> CodeRows(const QString& html) {
  QMap<int, QString> rows;
  // The lazy match ends at the first closing table tag, so the codes table must not hold a nested
  // table; without the table the map is empty and every code check fails.
  const QRegularExpressionMatch table =
      QRegularExpression(QStringLiteral("<table id=\"codes\">(.*?)</table>"),
                         QRegularExpression::DotMatchesEverythingOption)
          .match(html);
  if (!table.hasMatch()) return rows;
  static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                      QRegularExpression::DotMatchesEverythingOption);
  for (auto it = row.globalMatch(table.captured(1)); it.hasNext();) {
    const QString cells = it.next().captured(1);
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("^\\s*<td>\\s*(\\d+)\\s*</td>")).match(cells);
    if (first.hasMatch()) rows.insert(first.captured(1).toInt(), VisibleText(cells));
  }
  return rows;
}

}  // namespace

TEST(BatchPages, AreUtf8PagesThatSaySoAndUseTheStyleSheet) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.file);
    const QString html = ReadPage(page.file);
    ASSERT_FALSE(html.isEmpty());
    // Compared without regard to case, so an upper-case meta tag also passes.
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">"), Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains(QStringLiteral("<link rel=\"stylesheet\" href=\"style.css\">")));
    // Every in-page link has its target.
    static const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    // Each "#target" link must have a matching id somewhere in the same page.
    for (auto it = link.globalMatch(html); it.hasNext();) {
      const QString target = it.next().captured(1);
      EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(target))) << target.toStdString();
    }
  }
}

TEST(BatchPages, NameEveryOptionOfTheParserWithItsValues) {
  // The options come from the parser itself, so a new option fails this test until both pages name
  // it; the size check keeps an empty list from passing silently.
  const std::vector<OptionForm> options = CommandLineOptions();
  ASSERT_GE(options.size(), 30u);
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.file);
    const QString html = ReadPage(page.file);
    const QString text = VisibleText(html);
    for (const OptionForm& o : options) {
      QString written = u'-' + o.name;
      // An option x with choices a and b is looked for as "-x=a|b"; one taking a free value is
      // looked for as "-x=".
      if (o.takesValue) written += u'=' + o.choices.join(u'|');
      // Whole words: "-paper=" must not be found inside "-papercmw=", nor an option
      // without a value inside one written with "=".
      const QString after = !o.takesValue         ? QStringLiteral("(?![=\\w])")
                            : o.choices.isEmpty() ? QString()
                                                  : QStringLiteral("(?=[ ,.])");
      // The option must start the text or follow a blank, comma or opening parenthesis. A flag
      // must then not be followed by "=" or a word character, a choice list must be followed by a
      // blank, comma or full stop, and a free value may be followed by anything.
      const QRegularExpression form(QStringLiteral("(^|[ ,(])") +
                                    QRegularExpression::escape(written) + after);
      EXPECT_TRUE(form.match(text).hasMatch()) << written.toStdString();
    }
    // These are searched in the raw HTML, because the page marks them up with code tags.
    for (const char* special :
         {"<code>--</code>", "<code>--help</code>", "<code>--version</code>", "<code>@<i>"})
      EXPECT_TRUE(html.contains(QLatin1String(special))) << special;
  }
}

TEST(BatchPages, ListEveryResultCodeWithTheTextTheProgramWrites) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.file);
    // Loading the page's language makes ResultText return texts in the same language as the page.
    LoadLanguageFile(DataPath(page.language));
    const QMap<int, QString> rows = CodeRows(ReadPage(page.file));
    // 0 (success) and 1 (outside the run) carry no text; every other code the run
    // can give has one.
    std::set<int> expected = {rcOk, 1};
    // Codes 0 to 99 are probed; a code without text is not expected in the table, except 0 and 1
    // added above.
    for (int code = 0; code < 100; ++code) {
      const QString text = ResultText(code, QString());
      if (text.isEmpty()) continue;
      expected.insert(code);
      // Only the first line of a multi-line text has to appear in the row.
      const QString firstLine = text.section(u'\n', 0, 0);
      EXPECT_TRUE(rows.value(code).contains(firstLine))
          << code << ": " << rows.value(code).toStdString() << " lacks " << firstLine.toStdString();
    }
    const QList<int> listed = rows.keys();
    // Set equality fails both for a code missing from the table and for a row whose code the
    // program never gives.
    EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), expected);
  }
  // Restores the built-in texts for the tests that follow.
  LoadLanguageFile(QString());
}

TEST(BatchPages, NameTheKeysOfTheResultSection) {
  test::TempEnv env;
  // A real result section is written into a temporary settings file and its key names are read
  // back. The pages are thus checked against the keys the program writes. With two text lines,
  // five keys are expected.
  SetSettingsFile(env.settingsFile());
  ASSERT_TRUE(WriteResultSection(rcPostScript, QStringLiteral("first\nsecond")));
  IniFile ini(env.settingsFile());
  const QStringList keys = ini.ReadSection(QStringLiteral("Error"));
  SetSettingsFile(QString());
  ASSERT_EQ(keys.size(), 5) << keys.join(' ').toStdString();
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.file);
    const QString text = VisibleText(ReadPage(page.file));
    EXPECT_TRUE(text.contains(QStringLiteral("[Error]")));
    // A key counts as named when it stands alone between blanks or is written as "key=".
    for (const QString& key : keys)
      EXPECT_TRUE(text.contains(QStringLiteral(" ") + key + QStringLiteral(" ")) ||
                  text.contains(key + QStringLiteral("=")))
          << key.toStdString();
  }
}
