/*
 * Builds the HTML manual and FAQ from translated texts and writes them to the data folder. The
 * manual is a fixed line template. On each line "##PATH##" becomes the program folder's URL, then
 * each "##nnnn##" key is expanded through Translate and HtmlEncode. The FAQ reads numbered
 * question and answer pairs until the first empty question. It writes a linked list of questions,
 * a rule, then the entries with their anchors. Both pages share Head for the document head and
 * WritePage, which joins lines with CR LF and commits through QSaveFile.
 */
#include "support/help_pages.h"

#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include "support/error.h"
#include "support/html.h"
#include "support/paths.h"
#include "support/translate.h"

namespace qm {

namespace {

// Expansion stops growing a line beyond this: texts that name other texts several
// times could otherwise double the line at every step.
constexpr qsizetype kMaxLineLength = 1 << 20;

// The title is inserted as given; the FAQ passes a placeholder that its own lambda replaces later.
QStringList Head(const QString& title, bool manual) {
  QStringList lines = {
      QStringLiteral("<html>"),
      QStringLiteral("<head>"),
      QStringLiteral("<title>") + title + QStringLiteral("</title>"),
      QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
      QStringLiteral("<meta name=\"Author\" content=\"Quillmark Pro\">"),
      // The page's language follows the language file, so that a browser does not
      // offer to translate an English page from German.
      QStringLiteral("<meta name=\"Content-language\" content=\"") +
          HtmlEncode(Translate(QStringLiteral("LangOptions"), QStringLiteral("LanguageCode"),
                               QStringLiteral("DE"))) +
          QStringLiteral("\">"),
      QStringLiteral("\t<link rel=\"STYLESHEET\" type=\"text/css\" href=\"##PATH##style.css\">"),
      QStringLiteral("</head>"),
  };
  // The only difference between the two pages' heads: the manual has an empty line before the body
  // tag.
  if (manual) lines << QString();
  lines << QStringLiteral(
      "<body bgcolor=\"#F0F0F0\" text=\"#000080\" link=\"#0000CC\" vlink=\"#0000CC\" "
      "alink=\"#0000CC\">");
  return lines;
}

// The manual's blocks.
const QString kTable = QStringLiteral("<table width=\"100%\" border=\"0\" class=\"Text\">");
const QString kGap = QStringLiteral("&nbsp;<br>");
const QString kSpace = QStringLiteral("&nbsp;");
const QString kRule = QStringLiteral("<hr>");

// The image path is relative to "##PATH##", which ReplacePath turns into the program folder's URL.
QString Picture(const QString& picture) {
  return QStringLiteral("    <td><img src=\"##PATH##png/") + picture + QStringLiteral("\"></td>");
}

QStringList PictureBlock(const QString& cell, const QString& picture) {
  return {kTable,
          QStringLiteral("  <tr>"),
          QStringLiteral("    <td>") + cell + QStringLiteral("</td>"),
          Picture(picture),
          QStringLiteral("  </tr>"),
          QStringLiteral("</table>")};
}

QStringList TextBlock(const QString& cell) {
  return {kTable, QStringLiteral("  <tr>"),
          QStringLiteral("    <td>") + cell + QStringLiteral("</td>"), QStringLiteral("  </tr>"),
          QStringLiteral("</table>")};
}

// Heading, Text and Item wrap a key as "##key##". ExpandManualLine reads exactly four characters
// between the markers, so only four-character keys get expanded.
QString Heading(const char* key) {
  return QStringLiteral("<p class=\"Hervorhebung\">##") + QLatin1String(key) +
         QStringLiteral("##</p>");
}

QString Text(const char* key) {
  return QStringLiteral("<p class=\"Text\">##") + QLatin1String(key) + QStringLiteral("##</p>");
}

QString Item(const char* key) {
  return QStringLiteral("  <li class=\"Text\">##") + QLatin1String(key) + QStringLiteral("##</li>");
}

// The manual for today's systems: the list item, pictures and blocks of the kind
// every Linux desktop is.
QStringList ManualTemplate() {
  QStringList t = Head(QStringLiteral("Quillmark Pro"), true);
  t << QStringLiteral("<div align=\"center\">")
    << QStringLiteral("  <p class=\"headline\">##0010##</p>") << QStringLiteral("</div>")
    << Text("0020") << QStringLiteral("<ul>") << Item("0031") << Item("0040") << Item("0050")
    << QStringLiteral("</ul>") << kRule << Heading("0100") << Text("0110");
  // Empty strings in the template become empty lines in the page.
  t << PictureBlock(QStringLiteral("##0150##"), QStringLiteral("1.png")) << kGap << QString();
  t << kTable << QStringLiteral("  <tr>") << QStringLiteral("    <td>")
    << QStringLiteral("      <p>##0160##</p>") << QStringLiteral("      <p>##0170##</p>")
    << QStringLiteral("      <p>##0180##</p>") << QStringLiteral("    </td>")
    << Picture(QStringLiteral("2.png")) << QStringLiteral("  </tr>") << QStringLiteral("</table>")
    << kGap << QString();
  t << PictureBlock(QStringLiteral("##0190##"), QStringLiteral("5.png"));
  t << kRule << Heading("0300")
    << PictureBlock(QStringLiteral("##0310## ##0315##"), QStringLiteral("H.png")) << kGap;
  t << PictureBlock(QStringLiteral("##0312##"), QStringLiteral("I.png")) << kGap;
  t << kTable << QStringLiteral("  <tr>") << QStringLiteral("    <td>##0318##")
    << QStringLiteral("    </td>") << Picture(QStringLiteral("L.png")) << QStringLiteral("  </tr>")
    << QStringLiteral("</table>");
  t << kSpace << kRule << Heading("0400") << TextBlock(QStringLiteral("##0410##")) << kGap
    << TextBlock(QStringLiteral("##0420##")) << kGap;
  t << PictureBlock(QStringLiteral("##0440##"), QStringLiteral("printerop2.png")) << kGap;
  t << kTable << QStringLiteral("  <tr>") << QStringLiteral("    <td><p>##0450##</p></td>")
    << QStringLiteral("  </tr>") << QStringLiteral("</table>") << kSpace;
  t << kRule << Heading("0510")
    << PictureBlock(QStringLiteral("##0520## ##0530## ##0540##"), QStringLiteral("M_2.png"))
    << kGap;
  t << kTable << QStringLiteral("  <tr>")
    << QStringLiteral("    <td><p>##0550## ##0560## ##0570##</p><p>##0580## ##0590##</p></td>")
    << Picture(QStringLiteral("M_3.png")) << QStringLiteral("  </tr>")
    << QStringLiteral("</table>");
  t << QStringLiteral("<p class=\"Text\">##0595## ##0596## ##0597## ##0598##</p>")
    << QStringLiteral("</body>") << QStringLiteral("</html>");
  return t;
}

// Replaces each "##nnnn##" by the manual's text nnnn, encoded. Inserted texts may
// name further texts; a key met a second time on the same line can only come from
// a text that names itself (directly or through others), so expansion stops there,
// as it does at the first "##" that opens no placeholder.
QString ExpandManualLine(QString line) {
  QSet<QString> expanded;
  for (;;) {
    const qsizetype start = line.indexOf(QStringLiteral("##"));
    // The key sits at start+2 to start+5 and the closing "##" at start+6. For "##0150##" at 0,
    // mid(6, 2) is "##".
    if (start < 0 || line.mid(start + 6, 2) != QStringLiteral("##")) break;
    const QString key = line.mid(start + 2, 4);
    // The length limit is checked before each expansion, so a line may end somewhat beyond it, but
    // it never grows further.
    if (expanded.contains(key) || line.size() > kMaxLineLength) break;
    expanded.insert(key);
    const QString text = HtmlEncode(
        Translate(QStringLiteral("Anleitung"), key, QLatin1Char('#') + key + QLatin1Char('#')));
    // Every occurrence of the key is replaced at once, so each key is looked up once per line. The
    // search then restarts at the line's beginning, which picks up keys that the inserted text
    // brought in.
    line.replace(QStringLiteral("##") + key + QStringLiteral("##"), text, Qt::CaseInsensitive);
  }
  return line;
}

QString ReplacePath(QString line) {
  return line.replace(QStringLiteral("##PATH##"), HelpPagePathText(), Qt::CaseInsensitive);
}

// Writes the lines with CR LF through a temporary file renamed into place.
QString WritePage(const QString& name, const QStringList& lines) {
  const QString path = DataFolder() + name;
  QSaveFile file(path);
  QByteArray bytes;
  // Every line, the last included, ends with CR LF.
  for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
  // A short write counts as a failure. Only commit() puts the new file in place, so an earlier
  // failure leaves the existing page untouched.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw UserError(path + QStringLiteral(": ") + file.errorString());
  return path;
}

}  // namespace

QString HelpPagePathText() {
  QString url = QUrl::fromLocalFile(ProgramFolder()).toString(QUrl::FullyEncoded);
  // Left as they are by a URL, but they would end the attribute or start an entity.
  url.replace(QLatin1Char('&'), QStringLiteral("%26"));
  url.replace(QLatin1Char('\''), QStringLiteral("%27"));
  url.replace(QLatin1Char('"'), QStringLiteral("%22"));
  // The trailing slash lets "style.css" and "png/..." follow the address directly.
  if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
  return url;
}

QString WriteManualPage() {
  QStringList lines;
  // Paths must be replaced first: "##PATH##" has the shape of a placeholder and would otherwise be
  // looked up as the text key "PATH".
  for (const QString& line : ManualTemplate()) lines << ExpandManualLine(ReplacePath(line));
  return WritePage(QStringLiteral("Anleitung.htm"), lines);
}

QString WriteFAQPage() {
  const QString title = QStringLiteral("Quillmark Pro - FAQ");
  const QString headline = QStringLiteral("FAQ - Quillmark Pro");
  // Replaces the path, title and headline markers in one line. Head is given "##HTMLTITLE##" as
  // its title, so the shared head takes the FAQ title here.
  auto head = [&](QString line) {
    line = ReplacePath(line);
    line.replace(QStringLiteral("##HTMLTITLE##"), title, Qt::CaseInsensitive);
    return line.replace(QStringLiteral("##HTMLHEADLINE##"), headline, Qt::CaseInsensitive);
  };
  QStringList lines;
  for (const QString& line : Head(QStringLiteral("##HTMLTITLE##"), false)) lines << head(line);
  lines << head(QStringLiteral(
      "<p align=\"center\" class=\"Hervorhebung\"><a name=\"Top\"></a>##HTMLHEADLINE##</p>"));

  // Questions run from 1 without gaps: the first empty one ends both lists.
  struct Entry {
    QString question, answer, link;
  };
  QList<Entry> entries;
  // The keys run "Frage1"/"Antwort1", "Frage2"/"Antwort2" and so on; a missing answer gives an
  // empty answer, not an end.
  for (int n = 1;; ++n) {
    const QString question =
        Translate(QStringLiteral("FAQ"), QStringLiteral("Frage%1").arg(n), QString());
    if (question.isEmpty()) break;
    // The link name "F1", "F2" and so on ties each question in the list to the anchor of its
    // entry.
    entries.append({HtmlEncode(question),
                    HtmlEncode(Translate(QStringLiteral("FAQ"), QStringLiteral("Antwort%1").arg(n),
                                         QString())),
                    QStringLiteral("F%1").arg(n)});
  }
  for (const Entry& e : entries) {
    // "###LINKZSFG##" is a literal "#" followed by the marker, so the href becomes "#F1", a jump
    // to the anchor named "F1" written below.
    QString line =
        QStringLiteral("<p class=\"Text\"><a href=\"###LINKZSFG##\">##TITLEZSFG##</a></p>");
    line.replace(QStringLiteral("##TITLEZSFG##"), e.question, Qt::CaseInsensitive);
    lines << line.replace(QStringLiteral("##LINKZSFG##"), e.link, Qt::CaseInsensitive);
  }
  // The rule separates the list of questions from the full questions and answers.
  lines << kRule;
  for (const Entry& e : entries) {
    QString line = QStringLiteral(
        "<p class=\"Text\"><a name=\"##NAMELINK##\"></a><b>F</b>: ##FRAGE##<br><b>A</b>: "
        "##ANTWORT##</p>");
    line.replace(QStringLiteral("##FRAGE##"), e.question, Qt::CaseInsensitive);
    line.replace(QStringLiteral("##NAMELINK##"), e.link, Qt::CaseInsensitive);
    lines << line.replace(QStringLiteral("##ANTWORT##"), e.answer, Qt::CaseInsensitive);
  }
  lines << QStringLiteral("</body>") << QStringLiteral("</html>");
  return WritePage(QStringLiteral("FAQ.htm"), lines);
}

}  // namespace qm
