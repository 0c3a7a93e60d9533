#include "cli/command_line.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <functional>

#include "job/locations.h"
#include "job/run_request.h"
#include "run/converter.h"
#include "settings/conversion_settings.h"
#include "support/ini_file.h"
#include "support/log.h"
#include "support/paths.h"
#include "system/ghostscript_installations.h"

namespace qm {

namespace {

// Position (from 1) of the first occurrence of `piece` in `text`; 0 when absent or
// empty, like the classic Pos.
int Pos(const QString& piece, const QString& text) {
  if (piece.isEmpty()) return 0;
  return static_cast<int>(text.indexOf(piece)) + 1;
}

int IntegerValue(const QString& value, int def) {
  bool ok = false;
  const int v = RemoveQuotes(value).trimmed().toInt(&ok, 10);
  return ok ? v : def;
}

double FloatValue(const QString& value) {
  bool ok = false;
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
  const int position = Pos(RemoveQuotes(value).toUpper(), QString::fromLatin1(keyText));
  for (const WordChoice& c : choices)
    if (c.position == position) field = static_cast<T>(c.value);
}

struct Option {
  const char* name;
  std::function<void(ConversionSettings&, const GhostscriptInstallations&, const QString&)> apply;
};

void SetPaper(ConversionSettings& s, double* field, double value, uint8_t measure) {
  *field = value;
  s.paperUnit = measure;
  s.paperName.clear();
}

const std::vector<Option>& Options() {
  using S = ConversionSettings;
  using P = GhostscriptInstallations;
  static const std::vector<Option> table = {
      {"permanent", [](S& s, const P&, const QString&) { s.saveSettings = true; }},
      {"papercmw",
       [](S& s, const P&, const QString& v) { SetPaper(s, &s.paperWidth, FloatValue(v), 1); }},
      {"papercmh",
       [](S& s, const P&, const QString& v) { SetPaper(s, &s.paperHeight, FloatValue(v), 1); }},
      {"paperinw",
       [](S& s, const P&, const QString& v) { SetPaper(s, &s.paperWidth, FloatValue(v), 0); }},
      {"paperinh",
       [](S& s, const P&, const QString& v) { SetPaper(s, &s.paperHeight, FloatValue(v), 0); }},
      {"paperpxw",
       [](S& s, const P&, const QString& v) { SetPaper(s, &s.paperWidth, FloatValue(v), 2); }},
      {"paperpxh",
       [](S& s, const P&, const QString& v) { SetPaper(s, &s.paperHeight, FloatValue(v), 2); }},
      {"paper", [](S& s, const P&, const QString& v) { s.paperName = v; }},
      {"printer",
       [](S& s, const P&, const QString& v) {
         const QString name = RemoveQuotes(v);
         if (name != s.printer) s.printerIndex = -1;
         s.printer = name;
       }},
      {"gs", [](S& s, const P& pool,
                const QString& v) { s.ghostscript = pool.FindByPath(RemoveQuotes(v)); }},
      {"psdir", [](S& s, const P&, const QString& v) { s.postScriptFolder = RemoveQuotes(v); }},
      {"format",
       [](S& s, const P&, const QString& v) {
         ChooseWord(
             s.outputFormat, v, "PDFJPEGJPGBMPPCXTIFF",
             {{1, fmtPdf}, {4, fmtJpeg}, {8, fmtJpeg}, {11, fmtBmp}, {14, fmtPcx}, {17, fmtTiff}});
       }},
      {"outdir", [](S& s, const P&, const QString& v) { s.outputFolder = RemoveQuotes(v); }},
      {"pdftitlepre",
       [](S& s, const P&, const QString& v) {
         s.titleMode = 1;
         s.titlePrefix = RemoveQuotes(v);
       }},
      {"pdftitlesuf",
       [](S& s, const P&, const QString& v) {
         s.titleMode = 1;
         s.titleSuffix = RemoveQuotes(v);
       }},
      {"pdftitlefix",
       [](S& s, const P&, const QString& v) {
         s.titleMode = 2;
         s.fixedTitle = RemoveQuotes(v);
       }},
      {"appendformatstr",
       [](S& s, const P&, const QString& v) { s.appendDateFormat = RemoveQuotes(v); }},
      {"pdftitledoc", [](S& s, const P&, const QString&) { s.titleMode = 0; }},
      {"combine",
       [](S& s, const P&, const QString& v) {
         if (TruthValue(v)) s.combine = true;
       }},
      {"tryopen",
       [](S& s, const P&, const QString& v) {
         if (!TruthValue(v)) s.tryOpen = false;
       }},
      {"deleteps", [](S& s, const P&, const QString& v) { s.deletePostScript = TruthValue(v); }},
      {"renameps",
       [](S& s, const P&, const QString& v) { s.renamePostScriptInputs = TruthValue(v); }},
      {"openreadonly", [](S& s, const P&, const QString& v) { s.openReadOnly = TruthValue(v); }},
      {"renamedoc", [](S& s, const P&, const QString& v) { s.renameDocuments = TruthValue(v); }},
      {"usepsdir", [](S& s, const P&, const QString& v) { s.usePostScriptFolder = TruthValue(v); }},
      {"graphicx",
       [](S& s, const P&, const QString& v) {
         s.rasterDpiX = static_cast<uint16_t>(IntegerValue(v, 72));
       }},
      {"graphicy",
       [](S& s, const P&, const QString& v) {
         s.rasterDpiY = static_cast<uint16_t>(IntegerValue(v, 72));
       }},
      {"bitmapcolour",
       [](S& s, const P&, const QString& v) {
         ChooseWord(s.bitmapColors, v, "SWGRAYC16C256RGB",
                    {{1, 0}, {3, 1}, {7, 2}, {10, 3}, {14, 4}});
       }},
      {"jpegcolour",
       [](S& s, const P&, const QString& v) {
         ChooseWord(s.jpegColor, v, "GRAYRGB", {{1, false}, {5, true}});
       }},
      {"jpegquality",
       [](S& s, const P&, const QString& v) {
         s.jpegQuality = static_cast<uint8_t>(IntegerValue(v, 75));
       }},
      {"tifcolour",
       [](S& s, const P&, const QString& v) {
         ChooseWord(s.tiffCompression, v, "RGB12 RGB24 G3 G3ELO 2DG3 G4 LZW PACKBIT",
                    {{1, 0}, {7, 1}, {13, 2}, {16, 3}, {22, 4}, {27, 5}, {30, 6}, {34, 7}});
       }},
      {"tifdpi", [](S& s, const P&,
                    const QString& v) { s.tiffDpi = static_cast<uint16_t>(IntegerValue(v, 300)); }},
  };
  return table;
}

bool IsPaperSizeOption(const char* name) {
  return qstrncmp(name, "paper", 5) == 0 && qstrlen(name) == 8;
}

bool HasWildcard(const QString& s) {
  return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

// "*" and "?" only, as the classic file search knows them; everything else literal.
QRegularExpression WildcardRegex(const QString& pattern) {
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

QStringList ExpandArguments(const QStringList& args) {
  QStringList out;
  for (const QString& arg : args) {
    if (!arg.startsWith(QLatin1Char('@'))) {
      out << arg;
      continue;
    }
    QFile f(RemoveQuotes(arg.mid(1)));
    if (!f.open(QIODevice::ReadOnly)) continue;  // a missing response file is dropped
    const QByteArray data = f.readAll();
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines) {
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      out << line;
    }
  }
  return out;
}

QString RemoveQuotes(const QString& value) {
  if (value == QLatin1String("\"\"")) return QString();
  if (!value.startsWith(QLatin1Char('"'))) return value;
  QString out;
  for (qsizetype i = 1; i < value.size(); ++i) {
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

bool TruthValue(const QString& value) {
  return Pos(RemoveQuotes(value).toUpper(), QStringLiteral("ON AN JA YES TRUE WAHR")) > 0;
}

QStringList MatchMask(const QString& mask) {
  const QString folder = FolderPart(mask);
  const QString pattern = FileNamePart(mask);
  if (pattern.isEmpty()) return {};
  if (!HasWildcard(pattern)) {
    const QFileInfo info(mask);
    return info.exists() && !info.isDir() ? QStringList{mask} : QStringList{};
  }
  QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  const QRegularExpression rx = WildcardRegex(pattern);
  QStringList found;
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names)
    if (rx.match(name).hasMatch()) found << folder + name;
  return found;
}

void ParseArguments(const QStringList& args, ConversionSettings& s, RunRequest& request,
                    const GhostscriptInstallations& pool) {
  s.saveSettings = false;
  for (const QString& entry : args) {
    if (entry.startsWith(QLatin1Char('-'))) {
      bool paperSizeMatched = false;
      for (const Option& opt : Options()) {
        const QString name = QString::fromLatin1(opt.name);
        if (entry.indexOf(name, 0, Qt::CaseInsensitive) != 1) continue;
        if (name == QLatin1String("paper") && paperSizeMatched) continue;
        if (IsPaperSizeOption(opt.name)) paperSizeMatched = true;
        opt.apply(s, pool, entry.mid(1 + name.size() + 1));
      }
      continue;
    }
    const QString mask = RemoveQuotes(entry);
    QStringList found = MatchMask(mask);
    // A file named without wildcards that does not exist, or is not a file, is kept
    // so that the run can tell the caller about it instead of reporting success.
    if (found.isEmpty() && !HasWildcard(FileNamePart(mask)) && !mask.isEmpty()) found << mask;
    for (const QString& file : found) request.Add(file);
  }
}

void WriteResultSection(int code, const QString& text) {
  LoggingIniFile ini(SettingsFile());
  ini.EraseSection(QStringLiteral("Error"));
  ini.WriteString(QStringLiteral("Error"), QStringLiteral("Zeit"),
                  QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
  ini.WriteInteger(QStringLiteral("Error"), QStringLiteral("ExitCode"), code);
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  ini.WriteInteger(QStringLiteral("Error"), QStringLiteral("ExitTextCount"),
                   static_cast<int>(lines.size()));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    ini.WriteString(QStringLiteral("Error"), QStringLiteral("ExitText%1").arg(i), line);
  }
  try {
    ini.UpdateFile();
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("Fehler bei Error: ") + QString::fromUtf8(e.what()));
  }
}

int RunCommandLine(Converter& converter, const QStringList& args, const QString& commandLine) {
  WriteLog(QStringLiteral("ParameterRun Start: ##") + commandLine + QStringLiteral("##"));
  ConversionSettings& s = converter.settings;
  s.interactive = false;
  RunRequest request(InputOrigin::CommandLine);
  ParseArguments(ExpandArguments(args), s, request, converter.installations());
  converter.Run(request);
  WriteResultSection(s.exitCode, s.exitText);
  SaveConversionSettings(s, SettingsFile());
  SaveFormMain(s, SettingsFile());
  WriteLog(QStringLiteral("ParameterRun End: ##") + commandLine + QStringLiteral("##"));
  return s.exitCode;
}

}  // namespace qm
