/*
 * Turns the unattended program's argument list into conversion settings and a list of inputs, runs
 * the converter and reports how the run ended. RunCommandLine drives the flow: ExpandArguments
 * splices in response files, and ParseArguments applies each option through the shared Options
 * table and turns file masks into inputs. UnresolvableRelativePaths adds its refusals, and then
 * either the converter runs or the refusals are recorded as the result. The failures go to
 * standard error, the result goes to the [Error] section of the settings file, and settings are
 * saved only when nothing was refused. The same Options table also feeds CommandLineOptions, and
 * UsageText builds the help.
 */
#include "cli/command_line.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>

#include "job/locations.h"
#include "job/results.h"
#include "job/run_request.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "support/format.h"
#include "support/html.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"

namespace qm {

namespace {

// Both ExpandArguments and ParseArguments stop treating entries as options at this token, so later
// entries starting with "@" or "-" become file names.
const QString kEndOfOptions = QStringLiteral("--");

// Position (from 1) of the first occurrence of `piece` in `text`; 0 when absent or
// empty, like the classic Pos.
int Pos(const QString& piece, const QString& text) {
  if (piece.isEmpty()) return 0;
  // indexOf gives -1 when the piece is absent, so adding 1 yields 0. For example, "JPG" in
  // "PDFJPEGJPGBMPPCXTIFF" sits at index 7 and gives 8.
  return static_cast<int>(text.indexOf(piece)) + 1;
}

// Quotes and surrounding spaces are stripped before parsing. Text that is no base-10 int,
// including a number too large for int, yields def.
int IntegerValue(const QString& value, int def) {
  bool ok = false;
  const int v = RemoveQuotes(value).trimmed().toInt(&ok, 10);
  return ok ? v : def;
}

double FloatValue(const QString& value) {
  bool ok = false;
  // The system locale decides the decimal separator, so under a German locale "21,0" parses and
  // "21.0" may not. Any text that fails to parse becomes 0.0 without a refusal.
  const double v = QLocale::system().toDouble(value.trimmed(), &ok);
  return ok ? v : 0.0;
}

// A word option's value is looked up as a piece of its key text; where its first
// occurrence starts picks the choice, so "J" and "JPG" both choose JPEG. Anything
// else leaves the setting as it is.
struct WordChoice {
  int position;  // 1-based start of the word in the key text
  uint8_t value;
};
template <class T>
void ChooseWord(T& field, const QString& value, const char* keyText,
                std::initializer_list<WordChoice> choices) {
  // The value is upper-cased, so the match ignores case. For example, "tif" becomes "TIF", whose
  // first occurrence in "PDFJPEGJPGBMPPCXTIFF" starts at 17, which selects fmtTiff. "F" starts at
  // 3, matches no choice, and leaves the field unchanged.
  const int position = Pos(RemoveQuotes(value).toUpper(), QString::fromLatin1(keyText));
  for (const WordChoice& c : choices)
    if (c.position == position) field = static_cast<T>(c.value);
}

// Where an option's value is refused, with the whole argument for the message.
struct Refusals {
  // This is the caller's list, so every refusal from every argument ends up in the one list that
  // ParseArguments returns.
  QStringList& texts;
  QString argument;
  // For example, "-jpegquality=200" would add "-jpegquality=200: " followed by the range message.
  void Add(const QString& why) { texts << argument + QStringLiteral(": ") + why; }
};

// An entry applies when its name follows the leading "-" directly, ignoring case. The apply
// function receives whatever follows the name and one separator character.
struct Option {
  const char* name;
  std::function<void(ConversionSettings&, const GhostscriptInstallations&, const QString&,
                     Refusals& refused)>
      apply;
  // What the usage text shows after "=": nullptr for an option without a value,
  // "a|b" for a choice of words, "" for any other value.
  const char* values = "";
};

// Truth values are whole words; anything else is refused and changes nothing.
std::optional<bool> Truth(const QString& value, Refusals& refused) {
  if (const std::optional<bool> truth = TruthValue(value)) return truth;
  refused.Add(Translate("Main", "BadTruthValue",
                        QStringLiteral("kein Wahrheitswert (ja/nein, yes/no, an/aus, on/off, "
                                       "wahr/falsch, true/false, 1/0)")));
  // Returning nothing instead of a default lets each option choose its own fallback through
  // value_or.
  return std::nullopt;
}

void SetTruth(bool& field, const QString& value, Refusals& refused) {
  // When the value is refused, the field keeps its earlier value.
  if (const std::optional<bool> truth = Truth(value, refused)) field = *truth;
}

// A number outside its range is refused, never wrapped; text that is no number
// gives the default.
template <class T>
void SetNumber(T& field, const QString& value, int def, int min, int max, Refusals& refused) {
  // The default can lie outside the range. For jobs and keepoffice the default is -1, so text that
  // is no number is refused. For graphicx the default is 72, so "-graphicx=abc" quietly sets 72.
  const int v = IntegerValue(value, def);
  if (v < min || v > max) {
    refused.Add(FillPlaceholders(
        Translate("Main", "BadNumber", QStringLiteral("Zahl außerhalb von %d bis %d")),
        QStringLiteral("%d"), {QString::number(min), QString::number(max)}));
    return;
  }
  field = static_cast<T>(v);
}

// An explicit width or height also sets the unit and clears the paper name, so the size given wins
// over a named paper. The table maps cm to 1, in to 0 and px to 2.
void SetPaper(ConversionSettings& s, double* field, double value, uint8_t measure) {
  *field = value;
  s.paperUnit = measure;
  s.paperName.clear();
}

// The table is built once and returned by reference. For each argument, ParseArguments tries every
// entry in table order. "-papercmw=21" also contains "paper" at position 1, so the six size
// options must stay ahead of "paper" for the paperSizeMatched check to skip it.
const std::vector<Option>& Options() {
  using S = ConversionSettings;
  using P = GhostscriptInstallations;
  static const std::vector<Option> table = {
      {"permanent", [](S& s, const P&, const QString&, Refusals&) { s.saveSettings = true; },
       nullptr},
      {"papercmw",
       [](S& s, const P&, const QString& v, Refusals&) { SetPaper(s, &s.paperWidth, FloatValue(v), 1); }},
      {"papercmh",
       [](S& s, const P&, const QString& v, Refusals&) { SetPaper(s, &s.paperHeight, FloatValue(v), 1); }},
      {"paperinw",
       [](S& s, const P&, const QString& v, Refusals&) { SetPaper(s, &s.paperWidth, FloatValue(v), 0); }},
      {"paperinh",
       [](S& s, const P&, const QString& v, Refusals&) { SetPaper(s, &s.paperHeight, FloatValue(v), 0); }},
      {"paperpxw",
       [](S& s, const P&, const QString& v, Refusals&) { SetPaper(s, &s.paperWidth, FloatValue(v), 2); }},
      {"paperpxh",
       [](S& s, const P&, const QString& v, Refusals&) { SetPaper(s, &s.paperHeight, FloatValue(v), 2); }},
      {"paper", [](S& s, const P&, const QString& v, Refusals&) { s.paperName = v; }},
      {"printer",
       [](S& s, const P&, const QString& v, Refusals&) {
         const QString name = RemoveQuotes(v);
         // A different queue name drops the remembered printer index, so a stale index cannot
         // point at another printer. Giving the same name again keeps the index.
         if (name != s.printer) s.printerIndex = -1;
         s.printer = name;
       }},
      {"gs",
       [](S& s, const P& pool, const QString& v, Refusals&) {
         s.ghostscript = pool.FindByPath(RemoveQuotes(v));
       }},
      {"psdir", [](S& s, const P&, const QString& v, Refusals&) { s.postScriptFolder = RemoveQuotes(v); }},
      {"format",
       [](S& s, const P&, const QString& v, Refusals&) {
         // For example, "jpg" and "jpeg" both end up as fmtJpeg (positions 8 and 4), "tif" and
         // "tiff" both start at 17, and "p" starts at 1, which selects PDF.
         ChooseWord(
             s.outputFormat, v, "PDFJPEGJPGBMPPCXTIFF",
             {{1, fmtPdf}, {4, fmtJpeg}, {8, fmtJpeg}, {11, fmtBmp}, {14, fmtPcx}, {17, fmtTiff}});
       },
       "pdf|jpeg|jpg|bmp|pcx|tiff|tif"},
      {"outdir", [](S& s, const P&, const QString& v, Refusals&) { s.outputFolder = RemoveQuotes(v); }},
      {"pdftitlepre",
       [](S& s, const P&, const QString& v, Refusals&) {
         // A prefix or a suffix each switch to mode 1 on their own. The part not given keeps
         // whatever value was loaded from the settings.
         s.titleMode = 1;
         s.titlePrefix = RemoveQuotes(v);
       }},
      {"pdftitlesuf",
       [](S& s, const P&, const QString& v, Refusals&) {
         s.titleMode = 1;
         s.titleSuffix = RemoveQuotes(v);
       }},
      {"pdftitlefix",
       [](S& s, const P&, const QString& v, Refusals&) {
         // Mode 2 uses the fixed text. "-pdftitledoc" sets mode 0, the document's name.
         s.titleMode = 2;
         s.fixedTitle = RemoveQuotes(v);
       }},
      {"appendformatstr",
       [](S& s, const P&, const QString& v, Refusals&) { s.appendDateFormat = RemoveQuotes(v); }},
      {"pdftitledoc", [](S& s, const P&, const QString&, Refusals&) { s.titleMode = 0; }, nullptr},
      {"combine",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         // This option can only switch combining on. "nein" leaves the loaded value as it is, and
         // a refused word is treated as "no change".
         if (Truth(v, refused).value_or(false)) s.combine = true;
       }},
      {"tryopen",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         // This is the mirror of combine: it can only switch the check off, and a refused word
         // leaves it on.
         if (!Truth(v, refused).value_or(true)) s.tryOpen = false;
       }},
      {"deleteps", [](S& s, const P&, const QString& v, Refusals& refused) { SetTruth(s.deletePostScript, v, refused); }},
      {"renameps",
       [](S& s, const P&, const QString& v, Refusals& refused) { SetTruth(s.renamePostScriptInputs, v, refused); }},
      {"openreadonly", [](S& s, const P&, const QString& v, Refusals& refused) { SetTruth(s.openReadOnly, v, refused); }},
      {"renamedoc", [](S& s, const P&, const QString& v, Refusals& refused) { SetTruth(s.renameDocuments, v, refused); }},
      {"usepsdir", [](S& s, const P&, const QString& v, Refusals& refused) { SetTruth(s.usePostScriptFolder, v, refused); }},
      {"graphicx",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         SetNumber(s.rasterDpiX, v, 72, 1, 65535, refused);
       }},
      {"graphicy",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         SetNumber(s.rasterDpiY, v, 72, 1, 65535, refused);
       }},
      {"bitmapcolour",
       [](S& s, const P&, const QString& v, Refusals&) {
         // The positions in "SWGRAYC16C256RGB" are SW=1, GRAY=3, C16=7, C256=10 and RGB=14, so
         // "c256" selects 3. "G" alone also starts at 3 and selects GRAY.
         ChooseWord(s.bitmapColors, v, "SWGRAYC16C256RGB",
                    {{1, 0}, {3, 1}, {7, 2}, {10, 3}, {14, 4}});
       },
       "SW|GRAY|C16|C256|RGB"},
      {"jpegcolour",
       [](S& s, const P&, const QString& v, Refusals&) {
         // GRAY gives false and RGB gives true. "R" alone first occurs at position 2, inside
         // "GRAY", so it matches nothing and changes nothing.
         ChooseWord(s.jpegColor, v, "GRAYRGB", {{1, false}, {5, true}});
       },
       "GRAY|RGB"},
      {"jpegquality",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         SetNumber(s.jpegQuality, v, 75, 0, 100, refused);
       }},
      {"tifcolour",
       [](S& s, const P&, const QString& v, Refusals&) {
         // The key text holds spaces between the words, and the listed positions are the starts of
         // those words. For example, "G3ELO" starts at 16 and selects 3, while "G3" starts at 13
         // and selects 2.
         ChooseWord(s.tiffCompression, v, "RGB12 RGB24 G3 G3ELO 2DG3 G4 LZW PACKBIT",
                    {{1, 0}, {7, 1}, {13, 2}, {16, 3}, {22, 4}, {27, 5}, {30, 6}, {34, 7}});
       },
       "RGB12|RGB24|G3|G3ELO|2DG3|G4|LZW|PACKBIT"},
      {"tifdpi",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         SetNumber(s.tiffDpi, v, 300, 1, 65535, refused);
       }},
      {"jobs",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         // By the usage text, 0 means one Ghostscript call per processor core. Text that is no
         // number is refused because the default -1 lies below 0.
         SetNumber(s.jobs, v, -1, 0, 64, refused);
       }},
      {"keepoffice",
       [](S& s, const P&, const QString& v, Refusals& refused) {
         // The upper bound of 86400 seconds is one day. As with jobs, text that is no number is
         // refused.
         SetNumber(s.keepOffice, v, -1, 0, 86400, refused);
       }},
  };
  return table;
}

// Relative names need the working folder; when its path is too long to be read
// (beyond PATH_MAX) they would silently resolve against "/". Such names are refused.
QStringList UnresolvableRelativePaths(const ConversionSettings& s, const RunRequest& request) {
  char buffer[PATH_MAX + 1];
  // Any failure of getcwd, not only a path that is too long, leads to the checks below. When
  // getcwd succeeds, nothing is refused.
  if (::getcwd(buffer, sizeof buffer) != nullptr) return {};
  QStringList relative;
  for (const RunInput& input : request.inputs)
    if (QDir::isRelativePath(input.path)) relative << input.path;
  // An empty output folder names no path and is skipped. The PostScript folder is checked only
  // when it will be used.
  if (!s.outputFolder.isEmpty() && QDir::isRelativePath(s.outputFolder)) relative << s.outputFolder;
  if (s.usePostScriptFolder && QDir::isRelativePath(s.postScriptFolder))
    relative << s.postScriptFolder;
  QStringList refused;
  for (const QString& path : relative)
    refused << path + QStringLiteral(": ") +
                   Translate("Main", "WorkingFolderUnreadable",
                             QStringLiteral("der Arbeitsordner ist zu tief verschachtelt, um "
                                            "relative Namen aufzulösen; bitte den vollen Pfad "
                                            "angeben"));
  // One message per relative name, so each is reported on its own line.
  return refused;
}

// One line on standard error, the way command-line tools report.
void PrintLine(const QString& text) {
  std::fputs((QStringLiteral("quillmark: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(),
             stderr);
  std::fflush(stderr);
}

// The failures of a run, one line each: the file, when known, and why.
void ReportOnStderr(const ConversionSettings& s) {
  if (s.exitCode == 0) return;
  for (const ConversionSettings::Failure& f : s.failures) {
    // Newlines are flattened so that each failure takes exactly one line on standard error.
    const QString why = QString(f.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    PrintLine(f.file.isEmpty() ? why : f.file + QStringLiteral(": ") + why);
  }
  // A failed run without itemised failures still prints its summary text.
  if (s.failures.empty())
    PrintLine(QString(s.exitText).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

bool IsPaperSizeOption(const char* name) {
  // This matches exactly the eight-letter size options such as "papercmw". The plain "paper" has
  // five letters and does not match.
  return qstrncmp(name, "paper", 5) == 0 && qstrlen(name) == 8;
}

bool HasWildcard(const QString& s) {
  return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

// "*" and "?" only, as the classic file search knows them; everything else literal.
QRegularExpression WildcardRegex(const QString& pattern) {
  // For example, "*.ps" becomes ".*" followed by an escaped ".ps", anchored at both ends. There is
  // no case-insensitive option, so matching respects case. DotMatchesEverything lets "*" and "?"
  // match newlines in names too.
  QString rx;
  for (const QChar c : pattern) {
    if (c == QLatin1Char('*'))
      rx += QStringLiteral(".*");
    else if (c == QLatin1Char('?'))
      rx += QLatin1Char('.');
    else
      rx += QRegularExpression::escape(QString(c));
  }
  return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                            QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

QString UsageText() {
  // One line in the language file: its lines are separated by "<br>".
  const QString text = PlainText(Translate(
      "Main", "CmdUsage",
      QStringLiteral(
          "Aufruf: quillmark [Optionen] Dateien...<br>"
          "<br>"
          "Wandelt ohne Fenster in PDF, JPEG, BMP, PCX oder TIFF um:<br>"
          "  - PostScript- und Druckdateien (.ps, .prn), umgewandelt von Ghostscript (gs);<br>"
          "  - Word-, Excel- und PowerPoint-Dokumente (.doc, .docx, .rtf, .xls, .xlsx,<br>"
          "    .ppt, .pptx, .pps, ...), gedruckt von LibreOffice (Writer, Calc, Impress);<br>"
          "  - Bilder (.bmp, .gif, .jpg, .jpeg, .png), gedruckt vom Bilddrucker.<br>"
          "Andere Dateien werden übersprungen. Dateimasken mit * und ? sind erlaubt;<br>"
          "@datei liest weitere Argumente zeilenweise aus einer Antwortdatei.<br>"
          "<br>"
          "Optionen (-name=wert, Groß-/Kleinschreibung egal; unbekannte werden übergangen;<br>"
          "Wahrheitswerte: ja/nein, yes/no, an/aus, on/off, wahr/falsch, true/false, 1/0):<br>"
          "  -format=pdf|jpeg|jpg|bmp|pcx|tiff|tif<br>"
          "                              Ausgabeformat<br>"
          "  -outdir=ORDNER              Ausgabeordner (sonst die gespeicherte Wahl)<br>"
          "  -combine=ja                 alle Ausgaben des Laufs in ein Dokument<br>"
          "  -appendformatstr=MUSTER     Datum und Zeit an die Ausgabenamen anhängen (yyyy<br>"
          "                              Jahr, mm Monat, dd Tag, hh Stunde, nn Minute, ss<br>"
          "                              Sekunde)<br>"
          "  -deleteps=ja|nein           Zwischendateien (PostScript) danach löschen<br>"
          "  -renameps=ja|nein           PostScript-Eingaben danach in .bak umbenennen<br>"
          "  -usepsdir=ja|nein           Zwischendateien im Ordner von -psdir behalten<br>"
          "  -psdir=ORDNER               Ordner der Zwischendateien<br>"
          "  -paper=NAME                 Papiergröße, Ghostscript-Name (a4, letter, ...)<br>"
          "  -papercmw=ZAHL, -papercmh=ZAHL<br>"
          "                              Seitenbreite, Seitenhöhe in Zentimetern<br>"
          "  -paperinw=ZAHL, -paperinh=ZAHL<br>"
          "                              Seitenbreite, Seitenhöhe in Zoll<br>"
          "  -paperpxw=ZAHL, -paperpxh=ZAHL<br>"
          "                              Seitenbreite, Seitenhöhe in Punkten<br>"
          "  -pdftitledoc                PDF-Titel: der Dateiname (Standard)<br>"
          "  -pdftitlepre=TEXT, -pdftitlesuf=TEXT<br>"
          "                              PDF-Titel: Vorsatz + Dateiname + Nachsatz<br>"
          "  -pdftitlefix=TEXT           PDF-Titel: dieser feste Text<br>"
          "  -graphicx=DPI, -graphicy=DPI<br>"
          "                              Auflösung von JPEG, BMP und PCX (Standard 72)<br>"
          "  -bitmapcolour=SW|GRAY|C16|C256|RGB<br>"
          "                              Farbtiefe von BMP und PCX: Schwarzweiß, Grau,<br>"
          "                              16 Farben, 256 Farben, 24 Bit Farbe<br>"
          "  -jpegcolour=GRAY|RGB        JPEG in Graustufen oder in Farbe<br>"
          "  -jpegquality=0..100         JPEG-Qualität (Standard 75)<br>"
          "  -tifcolour=RGB12|RGB24|G3|G3ELO|2DG3|G4|LZW|PACKBIT<br>"
          "                              TIFF-Farbe und -Kompression<br>"
          "  -tifdpi=DPI                 TIFF-Auflösung (Standard 300)<br>"
          "  -jobs=0..64                 Ghostscript-Aufrufe gleichzeitig (0: einer je<br>"
          "                              Prozessorkern, Standard)<br>"
          "  -keepoffice=SEKUNDEN        LibreOffice so lange für den nächsten Lauf<br>"
          "                              behalten (0: endet mit dem Lauf, Standard)<br>"
          "  -gs=PFAD                    das Ghostscript-Programm (gs), das umwandelt<br>"
          "  -printer=NAME               PostScript-Drucker (CUPS-Warteschlange) für<br>"
          "                              Dokumente und Bilder<br>"
          "  -tryopen=nein               Eingaben nicht vorab auf Lesen/Schreiben prüfen<br>"
          "  -openreadonly=ja|nein       LibreOffice öffnet die Dokumente schreibgeschützt<br>"
          "  -renamedoc=ja|nein          Eingabedokumente am Ende in .bak umbenennen<br>"
          "  -permanent                  geänderte Einstellungen dauerhaft speichern<br>"
          "  --                          Ende der Optionen: danach nur Dateinamen<br>"
          "  --help, --version           diese Hilfe, die Versionsnummer<br>"
          "<br>"
          "Der Rückgabewert (Exit-Status) ist der Ergebniscode des Laufs:<br>"
          "  0           fehlerfrei<br>"
          "  2, 3, 4     Word-Dokumente (LibreOffice Writer): nicht erreichbar, Drucker<br>"
          "              nicht angenommen, ein Dokument fehlgeschlagen<br>"
          "  5           abgebrochen<br>"
          "  6           anderer Fehler bei den Word-Dokumenten<br>"
          "  7, 8, 9     PowerPoint (Impress): nicht erreichbar, eine Präsentation<br>"
          "              fehlgeschlagen, anderer Fehler<br>"
          "  10, 11, 12  Excel (Calc): nicht erreichbar, eine Arbeitsmappe fehlgeschlagen,<br>"
          "              anderer Fehler<br>"
          "  13          Fehler beim Umwandeln (PostScript, Ghostscript), eine fehlende<br>"
          "              oder nicht lesbare Eingabe, eine abgelehnte Option<br>"
          "  1           Fehler außerhalb des Laufs, oder Ergebnis nicht speicherbar<br>"
          "Ohne Argumente öffnet quillmark sein Fenster, wo ein Bildschirm da ist; sonst<br>"
          "zeigt es diese Hilfe und endet mit 2.<br>"
          "Jeder Fehler steht in einer Zeile auf der Standardfehlerausgabe. Code und Texte<br>"
          "stehen außerdem im Abschnitt [Error] von<br>"
          "  %s<br>")));
  // With no settings file configured, the help names the default file in the data folder.
  const QString settingsFile =
      SettingsFile().isEmpty() ? DataFolder() + QStringLiteral("settings.ini") : SettingsFile();
  return FillPlaceholders(text, QStringLiteral("%s"), {settingsFile});
}

// Derived from the same table that ParseArguments uses, so these forms always match what is
// parsed. "permanent" and "pdftitledoc" take no value. For example, "format" gets seven choices,
// and "jobs" takes a value with no fixed choices.
std::vector<OptionForm> CommandLineOptions() {
  std::vector<OptionForm> forms;
  for (const Option& opt : Options()) {
    OptionForm form{QString::fromLatin1(opt.name), opt.values != nullptr, {}};
    if (opt.values && *opt.values)
      form.choices = QString::fromLatin1(opt.values).split(u'|');
    forms.push_back(form);
  }
  return forms;
}

// 16 << 20 is 16,777,216 bytes.
constexpr qint64 kMaxResponseFileBytes = 16 << 20;

// Expansion goes only one level deep: lines taken from a response file are appended as they are
// and never expanded again. They are not trimmed or unquoted, apart from a trailing carriage
// return.
QStringList ExpandArguments(const QStringList& args) {
  QStringList out;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == kEndOfOptions) {  // what follows are file names, "@" included
      // The "--" itself is kept, so ParseArguments sees it and stops taking options too.
      out << args.mid(i);
      break;
    }
    if (!arg.startsWith(QLatin1Char('@'))) {
      out << arg;
      continue;
    }
    // A missing response file is dropped, and so is anything but a regular file of a
    // sane size: "@/dev/zero" or a FIFO would never end.
    const QString name = RemoveQuotes(arg.mid(1));
    const QFileInfo info(name);
    // A missing file, a folder, a FIFO or a file over the bound is dropped without any refusal or
    // message.
    if (!info.isFile() || info.size() > kMaxResponseFileBytes) continue;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) continue;
    // Only what the file holds: a read of the bound would reserve all of it.
    const QByteArray data = f.read(std::min(info.size(), kMaxResponseFileBytes));
    QString text = QString::fromUtf8(data);
    // A leading byte-order mark would otherwise become part of the first argument.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final newline would otherwise add an empty argument. An empty line inside the file stays
    // and later matches no file.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines) {
      // Removing this carriage return lets files with Windows line ends give the same arguments as
      // files with plain newlines.
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      out << line;
    }
  }
  return out;
}

QString RemoveQuotes(const QString& value) {
  if (value == QLatin1String("\"\"")) return QString();
  // Only a leading quote starts unquoting. Quotes anywhere else are kept as they are.
  if (!value.startsWith(QLatin1Char('"'))) return value;
  QString out;
  for (qsizetype i = 1; i < value.size(); ++i) {
    // Inside quotes, a doubled quote stands for one quote, and the first single quote ends the
    // value, dropping the rest. For example, "a""b"c gives a"b. A missing closing quote keeps
    // everything up to the end.
    if (value[i] == QLatin1Char('"')) {
      if (i + 1 < value.size() && value[i + 1] == QLatin1Char('"')) {
        out += QLatin1Char('"');
        ++i;
      } else {
        break;
      }
    } else {
      out += value[i];
    }
  }
  return out;
}

std::optional<bool> TruthValue(const QString& value) {
  static const QStringList yes = {"ja", "yes", "an", "on", "wahr", "true", "1"};
  static const QStringList no = {"nein", "no", "aus", "off", "falsch", "false", "0"};
  // Quotes and spaces are removed and case is ignored, so " \"YES\" " counts as true. Empty text
  // gives no value.
  const QString word = RemoveQuotes(value).trimmed();
  if (yes.contains(word, Qt::CaseInsensitive)) return true;
  if (no.contains(word, Qt::CaseInsensitive)) return false;
  return std::nullopt;
}

QStringList MatchMask(const QString& mask) {
  const QString folder = FolderPart(mask);
  const QString pattern = FileNamePart(mask);
  // A mask with no name part yields no files.
  if (pattern.isEmpty()) return {};
  if (!HasWildcard(pattern)) {
    const QFileInfo info(mask);
    // Without wildcards, the mask is returned exactly as written, but only for an existing
    // non-folder.
    return info.exists() && !info.isDir() ? QStringList{mask} : QStringList{};
  }
  // Without a folder part, the search runs in the working folder.
  QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  const QRegularExpression rx = WildcardRegex(pattern);
  QStringList found;
  // Hidden and system files are included, folders are not, and the result is sorted by name.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names)
    if (rx.match(name).hasMatch()) found << folder + name;
  return found;
}

QStringList ParseArguments(const QStringList& args, ConversionSettings& s, RunRequest& request,
                           const GhostscriptInstallations& pool) {
  // Saving stays off unless "-permanent" appears in this run's arguments.
  s.saveSettings = false;
  QStringList refusedTexts;
  bool options = true;
  for (const QString& entry : args) {
    // Only the first "--" ends the options; any later "--" is taken as a file name.
    if (options && entry == kEndOfOptions) {
      options = false;
      continue;
    }
    // Any entry starting with "-" is an option. One that matches no table entry is silently
    // ignored.
    if (options && entry.startsWith(QLatin1Char('-'))) {
      Refusals refused{refusedTexts, entry};
      bool paperSizeMatched = false;
      for (const Option& opt : Options()) {
        const QString name = QString::fromLatin1(opt.name);
        // The name must start right after the dash, ignoring case. Several table names can match
        // one entry, so the loop does not stop at the first match.
        if (entry.indexOf(name, 0, Qt::CaseInsensitive) != 1) continue;
        if (name == QLatin1String("paper") && paperSizeMatched) continue;
        if (IsPaperSizeOption(opt.name)) paperSizeMatched = true;
        // For example, "-jobs=4" gives "4", and "-permanent" gives an empty value.
        opt.apply(s, pool, entry.mid(1 + name.size() + 1), refused);
      }
      continue;
    }
    const QString mask = RemoveQuotes(entry);
    QStringList found = MatchMask(mask);
    // A file named without wildcards that does not exist, or is not a file, is kept
    // so that the run can tell the caller about it instead of reporting success.
    if (found.isEmpty() && !HasWildcard(FileNamePart(mask)) && !mask.isEmpty()) found << mask;
    // Options and files may be mixed freely. Each option changes the settings that are in effect
    // from that point on, and all files are collected into one request.
    for (const QString& file : found) request.Add(file);
  }
  // The options that were accepted have already changed the settings even when others were
  // refused. The caller decides whether to run and whether to save.
  return refusedTexts;
}

bool WriteResultSection(int code, const QString& text) {
  LoggingIniFile ini(SettingsFile());
  // Erasing the section first removes the extra ExitText lines that a longer earlier result would
  // otherwise leave behind.
  ini.EraseSection(QStringLiteral("Error"));
  ini.WriteString(QStringLiteral("Error"), QStringLiteral("Zeit"),
                  QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
  ini.WriteInteger(QStringLiteral("Error"), QStringLiteral("ExitCode"), code);
  // For example, "a\nb\n" is written as ExitTextCount=2, ExitText0=a and ExitText1=b.
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  ini.WriteInteger(QStringLiteral("Error"), QStringLiteral("ExitTextCount"),
                   static_cast<int>(lines.size()));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    ini.WriteString(QStringLiteral("Error"), QStringLiteral("ExitText%1").arg(i), line);
  }
  // Only writing the file can fail here. The failure is logged and reported through the return
  // value instead of being thrown.
  try {
    ini.UpdateFile();
    return true;
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("Fehler bei Error: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

int RunCommandLine(Converter& converter, const QStringList& args, const QString& commandLine) {
  WriteLog(QStringLiteral("ParameterRun Start: ##") + commandLine + QStringLiteral("##"));
  ConversionSettings& s = converter.settings;
  // Marking the run non-interactive tells the converter that no one is at the window to answer
  // questions during this run.
  s.interactive = false;
  RunRequest request(InputOrigin::CommandLine);
  QStringList refused =
      ParseArguments(ExpandArguments(args), s, request, converter.installations());
  // Paths that cannot be resolved count like refused options, so they also stop the run and the
  // saving.
  refused << UnresolvableRelativePaths(s, request);
  if (refused.isEmpty()) {
    converter.Run(request);
  } else {
    // A misread option could turn a run into something else: nothing is converted.
    s.failures.clear();
    for (const QString& text : refused) {
      WriteLog(QStringLiteral("Option abgelehnt: ") + text);
      RecordResult(s, rcPostScript, text);
    }
  }
  // The code is copied so that a failure to write the result can change the returned value without
  // touching the settings.
  int exitCode = s.exitCode;
  ReportOnStderr(s);
  if (!WriteResultSection(s.exitCode, s.exitText)) {
    PrintLine(FillPlaceholders(
        Translate("Main", "ResultNotWritten",
                  QStringLiteral("Das Ergebnis konnte nicht in %s geschrieben werden.")),
        QStringLiteral("%s"), {SettingsFile()}));
    // A run that succeeded but whose result could not be stored returns 1. A run that already
    // failed keeps its own code.
    if (exitCode == 0) exitCode = 1;
  }
  // Settings changed by a rejected command line are never stored.
  if (refused.isEmpty()) {
    SaveConversionSettings(s, SettingsFile());
    SaveFormMain(s, SettingsFile());
  }
  WriteLog(QStringLiteral("ParameterRun End: ##") + commandLine + QStringLiteral("##"));
  return exitCode;
}

}  // namespace qm
