#include "ghostscript/convert_ps.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ghostscript/date_format.h"
#include "ghostscript/gs_messages.h"
#include "ghostscript/staged_output.h"
#include "job/host.h"
#include "job/ps_tags.h"
#include "job/results.h"
#include "settings/conversion_settings.h"
#include "support/error.h"
#include "support/format.h"
#include "support/log.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/gs_process.h"

namespace qm {

namespace {

// Ghostscript reports "Command too long" from 2047 bytes of one argument on and cuts
// longer "-c" arguments into pieces; stay below that.
constexpr qsizetype kMaxToken = 2000;
// Ghostscript grows by about 0.2 MB with each document it converts; a session is
// replaced after this many, which costs one start of Ghostscript.
constexpr int kSessionDocuments = 50;
// A conversion that runs longer than this is taken as hung.
constexpr int kTimeLimitMs = 15 * 60 * 1000;
// Bounds on what of Ghostscript's own messages goes into the log.
constexpr int kMaxLoggedLines = 50;
constexpr qsizetype kMaxLoggedLineLength = 500;

enum OutputFormatCode : uint8_t { fmtPDF = 0, fmtBMP = 1, fmtJPEG = 2, fmtPCX = 3, fmtTIFF = 4 };

// The paper names Ghostscript knows (its statusdict), in its own spelling; names are
// case-sensitive there and an unknown one silently gives the default page.
const QStringList& PaperNames() {
  static const QStringList names = {
      // the options dialog's list
      "11x17", "ledger", "legal", "letter", "lettersmall", "archE", "archD", "archC", "archB",
      "archA", "a0", "a1", "a2", "a3", "a4", "a4small", "a5", "a6", "a7", "a8", "a9", "a10",
      "isob0", "isob1", "isob2", "isob3", "isob4", "isob5", "c0", "c1", "c2", "c3", "c4", "c5",
      "c6", "flsa", "halfletter",
      // further names of Ghostscript 10
      "note", "isob6", "b0", "b1", "b2", "b3", "b4", "b5", "b6", "jisb0", "jisb1", "jisb2", "jisb3",
      "jisb4", "jisb5", "jisb6", "flse", "pa4", "hagaki", "tabloid", "ANSI_A", "ANSI_B", "ANSI_C",
      "ANSI_D", "ANSI_E", "ANSI_F"};
  return names;
}

[[noreturn]] void Reject(const QString& role) {
  throw UserError(ReplaceFirst(
      Translate(QStringLiteral("Main"), QStringLiteral("GsBadArgument"),
                QStringLiteral("Der Wert für %s enthält Zeichen, die nicht sicher an Ghostscript "
                               "übergeben werden können, oder ist zu lang.")),
      QStringLiteral("%s"), role));
}

// One argument as a whole quoted token. Ghostscript strips the quotes and splits at
// nothing inside them; a quote, a control character, a trailing backslash or an
// over-long value could still end the token early, so these are refused. `role`
// names the value in the error (never the value itself: it may be a password).
QString Token(const QString& arg, const QString& role) {
  for (qsizetype i = 0; i < arg.size(); ++i) {
    const QChar c = arg[i];
    if (c.isHighSurrogate()) {
      if (i + 1 >= arg.size() || !arg[i + 1].isLowSurrogate()) Reject(role);
      ++i;
      continue;
    }
    if (c.isLowSurrogate() || c == u'"' || c.category() == QChar::Other_Control) Reject(role);
  }
  if (arg.endsWith(u'\\') || arg.toUtf8().size() > kMaxToken) Reject(role);
  return u'"' + arg + u'"';
}

QString Switch(const QString& name, const QString& value) {
  return Token(name + u'=' + value, name);
}

QString PaperName(const QString& name) {
  for (const QString& known : PaperNames())
    if (known.compare(name, Qt::CaseInsensitive) == 0) return known;
  throw UserError(
      ReplaceFirst(Translate(QStringLiteral("Main"), QStringLiteral("GsUnknownPaper"),
                             QStringLiteral("Ghostscript kennt das Papierformat \"%s\" nicht.")),
                   QStringLiteral("%s"), Printable(name)));
}

QString Number(double v) {
  if (!std::isfinite(v)) Reject(QStringLiteral("-dDEVICEWIDTHPOINTS/-dDEVICEHEIGHTPOINTS"));
  return QString::number(v, 'g', 15);  // QString::number never uses the locale
}

// Moves each page of a presentation's print job so that its slide fills the page,
// centred. The office fitted the slide into the printable area of the sheet at its
// top-left corner; on a page of another size than that sheet the page stays as drawn.
QString SlideFitHook(const SlideFit& f) {
  return QStringLiteral(
             "<< /BeginPage { pop 16 dict begin "
             "/W %1 def /H %2 def /pw %3 def /ph %4 def /mx %5 def /my %6 def "
             "currentpagedevice /PageSize get aload pop /Ph exch def /Pw exch def "
             "/land Pw Ph gt def "
             "/long Pw Ph 2 copy lt { exch } if pop def /short Pw Ph 2 copy gt { exch } if pop def "
             "long ph sub abs 3 le short pw sub abs 3 le and { "
             "/iw Pw land { my } { mx } ifelse sub def /ih Ph land { mx } { my } ifelse sub def "
             "/s iw W div ih H div 2 copy gt { exch } if pop def "
             "/sw W s mul def /sh H s mul def "
             "/k Pw sw div Ph sh div 2 copy gt { exch } if pop def "
             "Pw k sw mul sub 2 div Ph k sh mul sub 2 div translate k k scale "
             "0 sh Ph sub translate } if end } bind >> setpagedevice")
      .arg(Number(f.width), Number(f.height), Number(f.paperWidth), Number(f.paperHeight),
           Number(f.marginsX), Number(f.marginsY));
}

QString DeviceName(const ConversionSettings& s) {
  static const char* const depth[] = {"mono", "gray", "16", "256"};
  static const char* const tiff[] = {"12nc", "24nc", "crle", "g3", "g32d", "g4", "lzw", "pack"};
  switch (s.outputFormat) {
    case fmtPDF:
      return QStringLiteral("pdfwrite");
    case fmtBMP:
      return QStringLiteral("bmp") + (s.bitmapColors < 4 ? depth[s.bitmapColors] : "16m");
    case fmtJPEG:
      return s.jpegColor ? QStringLiteral("jpeg") : QStringLiteral("jpeggray");
    case fmtPCX:
      return QStringLiteral("pcx") + (s.bitmapColors < 4 ? depth[s.bitmapColors] : "24b");
    case fmtTIFF:
      return QStringLiteral("tiff") + (s.tiffCompression < 8 ? tiff[s.tiffCompression] : "24nc");
    default:
      throw UserError(QStringLiteral("OutputFormat %1").arg(s.outputFormat));
  }
}

// The level the PDF is written at; empty leaves Ghostscript's own. Encryption needs
// at least the level of its algorithm.
QString CompatibilityLevel(const ConversionSettings& s) {
  static const char* const levels[3][3] = {
      {"1.2", "1.3", "1.4"}, {"1.3", "1.3", "1.4"}, {"1.4", "1.4", "1.4"}};
  if (s.pdfCompatibility > 2) return QString();
  const int algorithm = s.encryption == 0 ? 0 : s.encryption == 1 ? 1 : 2;
  return QString::fromLatin1(levels[algorithm][s.pdfCompatibility]);
}

QString OwnerPassword(const ConversionSettings& s, const ConvertRequest& r) {
  return s.permissionsPassword.isEmpty() ? r.promptedPassword : s.permissionsPassword;
}

QString DocTitleText(const ConversionSettings& s, const QString& outputBase) {
  const QString name = QFileInfo(outputBase).completeBaseName();
  switch (s.titleMode) {
    case 0:
      return name;
    case 1:
      return s.titlePrefix + name + s.titleSuffix;
    case 2:
      return s.fixedTitle;
    default:
      return QString();
  }
}

void LogGsOutput(const QStringList& shown) {
  int logged = 0;
  for (const QString& line : shown) {
    if (++logged > kMaxLoggedLines) {
      WriteLog(QStringLiteral("Ghostscript: ..."));
      break;
    }
    WriteLog(QStringLiteral("Ghostscript: ") + line.left(kMaxLoggedLineLength));
  }
}

[[noreturn]] void GsFailure(const QString& text) {
  WriteLog(QStringLiteral("Ghostscript failed: ") + text);
  throw UserError(GsWin32ErrorReport(text));
}

QByteArray ArgumentFileText(const QStringList& lines) {
  return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Why the call failed, empty when Ghostscript ended with 0.
QString ErrorText(const GsRun& run, const QStringList& shown) {
  switch (run.end) {
    case GsRun::End::NotStarted:
      return run.error;
    case GsRun::End::TimedOut:
      return Translate(QStringLiteral("Main"), QStringLiteral("GsTimeout"),
                       QStringLiteral("Ghostscript wurde nach 15 Minuten abgebrochen"));
    case GsRun::End::Crashed:
      return Translate(QStringLiteral("Main"), QStringLiteral("GsCrashed"),
                       QStringLiteral("Ghostscript ist abgestürzt"));
    case GsRun::End::Finished:
      break;
  }
  if (run.exitCode == 0) return QString();
  QString text = ReplaceFirst(Translate(QStringLiteral("Main"), QStringLiteral("GsExitCode"),
                                        QStringLiteral("Ghostscript endete mit Code %d")),
                              QStringLiteral("%d"), QString::number(run.exitCode));
  const QString line = ErrorLine(shown);
  if (!line.isEmpty()) text += QStringLiteral(": ") + line.left(kMaxLoggedLineLength);
  return text;
}

// pdfwrite puts out a page even when the document showed none. That page counts only
// when something was drawn on it, as an EPS file draws without showing its page; the
// bounding box device on the output tells. Unknown counts as drawn, as before.
bool DrawnOn(const QString& exe, const QString& pdf, const QString& password, RunHost& host) {
  QStringList lines;
  try {
    lines << Token(QStringLiteral("-q"), QStringLiteral("-q"))
          << Token(QStringLiteral("-dNOPAUSE"), QStringLiteral("-dNOPAUSE"))
          << Token(QStringLiteral("-dBATCH"), QStringLiteral("-dBATCH"))
          << Switch(QStringLiteral("-sDEVICE"), QStringLiteral("bbox"));
    if (!password.isEmpty()) lines << Switch(QStringLiteral("-sPDFPassword"), password);
    lines << QStringLiteral("-f") << Token(pdf, Printable(pdf));
  } catch (const UserError&) {
    return true;
  }
  ArgumentPipe args;
  const GsRun run = RunContainedGs(exe, args, ArgumentFileText(lines), kTimeLimitMs,
                                   [&host] { host.ProcessEvents(); });
  for (const QByteArray& line : run.lines)
    if (line.startsWith("%%BoundingBox:")) return line.simplified() != "%%BoundingBox: 0 0 0 0";
  return true;
}

}  // namespace

QString OutputFileName(const ConversionSettings& s, const QString& outputBase,
                       const QDateTime& now) {
  QString name = outputBase;
  const qsizetype slash = name.lastIndexOf(u'/');
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot > slash) name.truncate(dot);

  if (!s.appendDateFormat.isEmpty()) {
    try {
      name += u' ' + OutputDateText(s.appendDateFormat, now, QLocale::system());
    } catch (const std::exception& e) {
      WriteLog(QStringLiteral("Error AppendFormatString: ") + ExceptionText(e) +
               QStringLiteral(" \"") + s.appendDateFormat + u'"');
    }
  }
  // Ghostscript reads "%" as the start of a page template.
  name.replace(u'%', QStringLiteral("%%"));

  switch (s.outputFormat) {
    case fmtBMP:
      return name + QStringLiteral("%d.bmp");
    case fmtJPEG:
      return name + QStringLiteral("%d.jpg");
    case fmtPCX:
      return name + QStringLiteral("%d.pcx");
    case fmtTIFF:
      return name + (s.tiffLongExtension ? QStringLiteral(".tiff") : QStringLiteral(".tif"));
    default:
      return name + QStringLiteral(".pdf");
  }
}

int32_t PermissionValue(const ConversionSettings& s) {
  const uint8_t set = s.PermissionSet();
  const bool forty = s.encryption == 1;
  int32_t p = -4;
  if (set & permPrint) p -= forty ? 4 : 0x804;
  if (set & permChange) p -= forty ? 8 : 0x508;
  if (set & permCopy) p -= forty ? 16 : 0x210;
  if (set & permAnnotate) p -= 32;
  return p;
}

namespace {

// The switches up to the output file: all that a call's inputs do not change, but
// for whether one of them is a PDF file.
QStringList DeviceLines(const ConversionSettings& s, const ConvertRequest& r, bool pdfInput,
                        const QString& outputName) {
  QStringList lines;
  const bool pdf = s.outputFormat == fmtPDF;
  const QString device = DeviceName(s);
  const QString level = pdf ? CompatibilityLevel(s) : QString();

  if (pdf) {
    if (!level.isEmpty()) lines << Switch(QStringLiteral("-dCompatibilityLevel"), level);

    if (s.imageDownsampling == 0) {
      for (const char* kind : {"Color", "Gray", "Mono"})
        lines << Switch(QStringLiteral("-dDownsample%1Images").arg(QLatin1String(kind)),
                        QStringLiteral("false"));
    } else if (s.imageDownsampling <= 4) {
      static const char* const dpi[] = {"96", "120", "300", "600"};
      const QString res = QString::fromLatin1(dpi[s.imageDownsampling - 1]);
      lines << Switch(QStringLiteral("-dColorImageResolution"), res)
            << Switch(QStringLiteral("-dDownsampleColorImages"), QStringLiteral("true"))
            << Switch(QStringLiteral("-dDownsampleGrayImages"), QStringLiteral("true"))
            << Switch(QStringLiteral("-dGrayImageResolution"), res)
            << Switch(QStringLiteral("-dDownsampleMonoImages"), QStringLiteral("true"))
            << Switch(QStringLiteral("-dMonoImageResolution"), res);
    }

    const QString owner = OwnerPassword(s, r);
    if (s.encryption != 0 && !owner.isEmpty()) {
      if (!s.openPassword.isEmpty())
        lines << Switch(QStringLiteral("-sUserPassword"), s.openPassword);
      lines << Switch(QStringLiteral("-sOwnerPassword"), owner);
      if (s.encryption == 1) {
        lines << Switch(QStringLiteral("-dEncryptionR"), QStringLiteral("2"))
              << Switch(QStringLiteral("-dKeyLength"), QStringLiteral("40"));
      } else {
        lines << Switch(QStringLiteral("-dEncryptionR"), QStringLiteral("3"))
              << Switch(QStringLiteral("-dKeyLength"), QStringLiteral("128"));
      }
      lines << Switch(QStringLiteral("-dPermissions"), QString::number(PermissionValue(s)));
    }
  }

  if (s.outputFormat == fmtBMP || s.outputFormat == fmtJPEG || s.outputFormat == fmtPCX)
    lines << Token(QStringLiteral("-r%1x%2").arg(s.rasterDpiX).arg(s.rasterDpiY),
                   QStringLiteral("-r"));
  if (s.outputFormat == fmtTIFF)
    lines << Token(QStringLiteral("-r%1").arg(s.tiffDpi), QStringLiteral("-r"));

  if (!s.paperName.isEmpty()) {
    lines << Switch(QStringLiteral("-sPAPERSIZE"), PaperName(s.paperName));
  } else if ((s.paperWidth != 0 || s.paperHeight != 0) && s.paperUnit <= 2) {
    // Points per unit: inch, centimetre (1 / 0.03528), point. An unknown unit (only from
    // an edited settings file) leaves Ghostscript's default page.
    static const double factor[] = {72.0, 28.34467120181406, 1.0};
    lines << Switch(QStringLiteral("-dDEVICEWIDTHPOINTS"),
                    Number(s.paperWidth * factor[s.paperUnit]))
          << Switch(QStringLiteral("-dDEVICEHEIGHTPOINTS"),
                    Number(s.paperHeight * factor[s.paperUnit]));
  }

  lines << Token(QStringLiteral("-q"), QStringLiteral("-q"))
        << Token(QStringLiteral("-dNOPAUSE"), QStringLiteral("-dNOPAUSE"))
        << Token(QStringLiteral("-dBATCH"), QStringLiteral("-dBATCH"));
  // Ghostscript 10.0's new PDF reader loses the text of ligatures ("fi", "ff") and of
  // Indic vowel signs in the office's PDF print jobs; the output is then no longer
  // searchable for them.
  if (pdfInput) {
    lines << Switch(QStringLiteral("-dNEWPDF"), QStringLiteral("false"));
    // Below PDF 1.4 Ghostscript would turn every page holding transparency (the
    // office's print jobs often do) into one picture: no text, and forty times the
    // time. Drawn opaque instead, the text stays text.
    if (level == QLatin1String("1.2") || level == QLatin1String("1.3"))
      lines << Token(QStringLiteral("-dNOTRANSPARENCY"), QStringLiteral("-dNOTRANSPARENCY"));
  }
  if (s.outputFormat == fmtJPEG)
    lines << Switch(QStringLiteral("-dJPEGQ"), QString::number(s.jpegQuality));
  lines << Switch(QStringLiteral("-sDEVICE"), device);

  // An absolute path cannot be read as "|command" or "%pipe%".
  if (!QDir::isAbsolutePath(outputName)) Reject(Printable(outputName));
  lines << Token(QStringLiteral("-sOutputFile=") + outputName, Printable(outputName));
  // Raster pages stand as the PDF's pages do.
  if (!pdf) lines << QStringLiteral("-c ") + Token(RasterOrientationHook(), QStringLiteral("-c"));
  return lines;
}

}  // namespace

QStringList BuildArgumentLines(const ConversionSettings& s, const ConvertRequest& r,
                               const QString& outputName, const QString& title) {
  const bool pdfInput = std::any_of(r.psInputs.begin(), r.psInputs.end(), IsPdfFile);
  QStringList lines = DeviceLines(s, r, pdfInput, outputName);
  const bool pdf = s.outputFormat == fmtPDF;
  lines << QStringLiteral("-c save pop") << QStringLiteral("-f");

  if (r.psInputs.isEmpty()) Reject(QStringLiteral("-f"));
  // Plain inputs in a row share one line; around a presentation's print job stands
  // the page move that lets its slides fill their pages.
  QStringList row;
  auto endRow = [&] {
    if (!row.isEmpty()) lines << row.join(u' ');
    row.clear();
  };
  for (qsizetype i = 0; i < r.psInputs.size(); ++i) {
    const QString& input = r.psInputs[i];
    // Absolute, so that no input can be taken for a switch, "@file" or a device.
    const QString path = QDir::cleanPath(QFileInfo(input).absoluteFilePath());
    const QString token = Token(path, Printable(path));
    const auto fit = r.slideFits.constFind(input);
    if (fit != r.slideFits.constEnd() && fit->valid()) {
      endRow();
      lines << QStringLiteral("-c ") + Token(SlideFitHook(*fit), QStringLiteral("-c"))
            << QStringLiteral("-f") << token
            << QStringLiteral("-c \"<< /BeginPage { pop } >> setpagedevice\"")
            << QStringLiteral("-f");
    } else {
      row << token;
    }
    // A combined PDF is named and credited by its first input.
    if (pdf && r.psInputs.size() > 1 && i == 0) {
      endRow();
      lines << QStringLiteral("-c ") + Token(KeepDocInfoOut(), QStringLiteral("-c"))
            << QStringLiteral("-f");
    }
  }
  endRow();
  if (pdf && r.psInputs.size() > 1)
    lines << QStringLiteral("-c ") + Token(LetDocInfoIn(), QStringLiteral("-c"));

  // Title, creator and owner as a pdfmark after the input: a PDF input has no DSC
  // header, and a DSC comment reaches the PDF only as 8-bit text.
  if (r.setTags && pdf) {
    const QString creator = CreatorText().mid(QStringLiteral("%%Creator:").size()).trimmed();
    lines << QStringLiteral("-c ") +
                 Token(DocInfoPdfmark(title, creator, r.ownerText), QStringLiteral("DOCINFO"));
  }
  return lines;
}

namespace {

// Any text as a PostScript string: in hex, no character can end it early.
QByteArray PsString(const QString& text) {
  return '<' + text.toUtf8().toHex() + '>';
}

// A session takes the office's print jobs one by one into PDF: the inputs that come
// many at a time and cost less to convert than to start Ghostscript for.
bool SuitsSession(const ConversionSettings& s, const ConvertRequest& r) {
  return s.outputFormat == fmtPDF && r.psInputs.size() == 1 && IsPdfFile(r.psInputs.first());
}

// Where a session's output stands between documents, so that the document's own is
// closed and whole.
QString IdleFile(const GsSession& session) {
  return session.folder() + QStringLiteral("/idle.pdf");
}

// The lines a session starts with, for print jobs in `folder`.
QByteArray SessionLines(const ConversionSettings& s, const ConvertRequest& r,
                        const QString& folder, const GsSession& session) {
  // Under SAFER Ghostscript reads only the files it was named at its start, and the
  // folder given here: the one the print jobs are written into. A list separator or
  // a wildcard in its path would permit more; such a folder gets no session.
  for (const QChar c : {u':', u'*', u'?', u'\\'})
    if (folder.contains(c)) Reject(QStringLiteral("--permit-file-read"));
  QStringList lines = DeviceLines(s, r, true, IdleFile(session));
  lines << Token(QStringLiteral("--permit-file-read=") + folder + u'/',
                 QStringLiteral("--permit-file-read"));
  // Standard input as an executable file is read as it comes; "-" would wait for
  // a full buffer.
  lines << QStringLiteral("-c ") +
               Token(QStringLiteral("(%stdin) (r) file cvx exec"), QStringLiteral("-c"));
  return ArgumentFileText(lines);
}

}  // namespace

std::unique_ptr<GsSession> StartSession(const ConversionSettings& s,
                                        const QString& promptedPassword, const QString& folder) {
  if (s.outputFormat != fmtPDF || !s.ghostscript) return nullptr;
  ConvertRequest r;
  r.promptedPassword = promptedPassword;
  auto session = std::make_unique<GsSession>(s.ghostscript->ExePath());
  try {
    if (!session->Start(SessionLines(s, r, QDir::cleanPath(folder), *session))) return nullptr;
  } catch (const UserError&) {
    return nullptr;
  }
  return session;
}

namespace {

// The session for a call that suits one: the slot's own when it runs with the same
// switches, else a new one. Null when none can run; the call then starts its own.
GsSession* SessionFor(std::unique_ptr<GsSession>* slot, const QString& exe,
                      const ConversionSettings& s, const ConvertRequest& r) {
  if (!slot || !SuitsSession(s, r)) return nullptr;
  std::unique_ptr<GsSession>& session = *slot;
  const QString folder = QDir::cleanPath(QFileInfo(r.psInputs.first()).absolutePath());
  try {
    if (session && session->isValid() && session->exe() == exe &&
        session->documents() < kSessionDocuments &&
        SessionLines(s, r, folder, *session) == session->lines())
      return session.get();
  } catch (const UserError&) {
    return nullptr;
  }
  session = StartSession(s, r.promptedPassword, folder);
  return session.get();
}

// What the call's argument lines do after the output file, for one document of a
// session: its output is `output`, closed at the end by moving on to the idle file.
// The page count is the document's own, and its VM is given back.
QByteArray SessionProgram(const ConvertRequest& r, const QString& output, const QString& idle,
                          const QString& title, bool pdf) {
  const QString& job = r.psInputs.first();
  const QString input = QDir::cleanPath(QFileInfo(job).absoluteFilePath());
  QByteArray program = "<< /OutputFile " + PsString(output) +
                       " >> setpagedevice userdict /QuillmarkPages currentpagedevice "
                       "/PageCount get put save\n";
  const auto fit = r.slideFits.constFind(job);
  const bool fitted = fit != r.slideFits.constEnd() && fit->valid();
  if (fitted) program += SlideFitHook(*fit).toUtf8() + '\n';
  program += PsString(input) + " run\n";
  if (fitted) program += "<< /BeginPage { pop } >> setpagedevice\n";
  if (r.setTags && pdf) {
    const QString creator = CreatorText().mid(QStringLiteral("%%Creator:").size()).trimmed();
    program += DocInfoPdfmark(title, creator, r.ownerText).toUtf8() + '\n';
  }
  program += "restore " + PageCountProbe(QStringLiteral("userdict /QuillmarkPages get")).toUtf8() +
             "\n<< /OutputFile " + PsString(idle) + " >> setpagedevice";
  return program;
}

// Moves a file the session wrote to where the call's output is staged.
bool MoveFile(const QString& from, const QString& to) {
  if (to.isEmpty()) return false;
  const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
  if (::rename(a.constData(), b.constData()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: the copy is written into the staging folder, then renamed.
  if (!QFile::copy(from, to)) return false;
  QFile::remove(from);
  return true;
}

}  // namespace

void ConvertPS(const ConversionSettings& s, const ConvertRequest& r, RunHost& host,
               std::unique_ptr<GsSession>* session) {
  WriteLog(QStringLiteral("Start PS to PDF"));
  if (!s.ghostscript)
    GsFailure(Translate(QStringLiteral("Main"), QStringLiteral("GsNotSelected"),
                        QStringLiteral("keine Ghostscript-Installation ausgewählt")));
  const QString exe = s.ghostscript->ExePath();

  const QString title = DocTitleText(s, r.outputBase);
  const bool pdf = s.outputFormat == fmtPDF;
  if (r.setTags && pdf && !r.psInputs.isEmpty() && !IsPdfFile(r.psInputs.first()))
    SetPSFileTags(r.psInputs.first(), r.ownerText, title);

  GsSession* live = SessionFor(session, exe, s, r);
  ArgumentPipe args;
  if (!args.isValid()) {
    WriteLog(QStringLiteral("Fehler beim Öffnen von ParamFile: ") + args.errorString());
    throw UserError(args.errorString());
  }
  const QString paramPath = live ? live->argumentPath() : args.path();
  WriteLog(QStringLiteral("Param: ") + paramPath + QStringLiteral(" (pipe)"));
  const QString outputName = OutputFileName(s, r.outputBase);
  WriteLog(QStringLiteral("Create Outfile to: ") + outputName);
  QStringList lines;
  try {
    lines = BuildArgumentLines(s, r, outputName, title);  // refuses values for the real name
  } catch (const UserError& e) {
    GsFailure(e.text());
  }
  StagedOutput staged(outputName);
  if (!staged.isValid()) GsFailure(staged.errorString());
  try {
    lines = BuildArgumentLines(s, r, staged.gsName(), title);
  } catch (const UserError& e) {
    GsFailure(e.text());
  }
  lines << QStringLiteral("-c ") + Token(PageCountProbe(), QStringLiteral("-c"));
  WriteLog(QStringLiteral("Create PDF from ") + r.psInputs.join(u' '));

  WriteLog(exe);
  WriteLog(QStringLiteral("paramfile: ") + paramPath);
  const auto waiting = [&host] { host.ProcessEvents(); };
  GsRun run;
  bool settled = false;  // by the session
  if (live) {
    const QString written = live->folder() + QStringLiteral("/out.pdf");
    run = live->Run(SessionProgram(r, written, IdleFile(*live), title, pdf), kTimeLimitMs, waiting);
    settled = run.end == GsRun::End::Finished && run.exitCode == 0 &&
              MoveFile(written, staged.SingleFile());
    // A document that failed there gets a call of its own, which tells why in its
    // own words; one that ran out of time has had its time.
    if (run.end == GsRun::End::TimedOut) settled = true;
  }
  if (!settled)
    run = RunContainedGs(exe, args, ArgumentFileText(lines), kTimeLimitMs, waiting);
  const QStringList shown = ShownMessages(run.lines);
  LogGsOutput(shown);

  QString error = ErrorText(run, shown);
  if (error.isEmpty()) {
    const QStringList written = staged.Files();
    bool produced = false;
    for (const QString& f : written) produced = produced || QFileInfo(f).size() > 0;
    // An input without pages is no document, though pdfwrite puts out a blank page.
    if (produced && pdf && ReportedPageCount(run.lines) == 0) {
      const QString owner = s.encryption != 0 ? OwnerPassword(s, r) : QString();
      produced = DrawnOn(exe, written.first(), owner, host);
    }
    if (!produced)
      error = Translate(QStringLiteral("Main"), QStringLiteral("GsNoOutput"),
                        QStringLiteral("Ghostscript hat keine Ausgabedatei erzeugt"));
  }
  if (error.isEmpty()) error = staged.Commit();
  if (!error.isEmpty()) {
    // A failed conversion must not look like a converted document.
    staged.Discard();
    GsFailure(error);
  }
  WriteLog(QStringLiteral("Ghost OK"));
}

}  // namespace qm
