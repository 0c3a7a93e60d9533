/*
 * HTML encoding of message texts and a rough way back to plain text. HtmlEncode walks UTF-16 units
 * and keeps a depth count of "<" and ">", so markup is copied unchanged. Outside markup it turns
 * quotes, ampersands and every unit from 160 upward into references. PlainText turns "<br>" into
 * line breaks, removes tags and undoes four entities.
 */
#include "support/html.h"

#include <QRegularExpression>

namespace qm {

namespace {

// The entity names HTML 4.01 gives the ISO 8859-1 characters 160 to 255.
// clang-format off
constexpr const char* kLatin1Entities[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// clang-format on

}  // namespace

QString HtmlEncode(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  int depth = 0;
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    // Depth rises before the test, so "<" itself is copied as markup. It falls before the test
    // too, so a closing ">" at depth 1 reaches depth 0 and is copied by the last branch. For
    // "<b>", all three characters pass unchanged.
    if (unit == u'<') ++depth;
    if (unit == u'>') --depth;
    // Inside a tag (its "<" included) everything passes; a stray ">" makes the
    // depth negative, and the next tag's content is then encoded like text.
    if (depth > 0) {
      out += c;
    } else if (unit == u'"') {
      out += QLatin1String("&quot;");
    } else if (unit == u'&') {
      out += QLatin1String("&amp;");
    } else if (unit >= 160 && unit <= 255) {
      // For "ä" (228), the index is 68, giving "&auml;".
      out += QLatin1Char('&') + QLatin1String(kLatin1Entities[unit - 160]) + QLatin1Char(';');
    } else if (unit > 255) {
      // "€" (8364) becomes "&#8364;".
      out += QLatin1String("&#") + QString::number(unit) + QLatin1Char(';');
    } else {
      out += c;
    }
  }
  return out;
}

QString PlainText(const QString& html) {
  QString text = html;
  // Line breaks are converted before tags are removed; otherwise they would vanish with the other
  // tags.
  text.replace(
      QRegularExpression(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption),
      QStringLiteral("\n"));
  text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  // "&amp;" is undone last, so "&amp;lt;" gives "&lt;" and not "<".
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text;
}

}  // namespace qm
