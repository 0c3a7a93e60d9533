/*
 * Carries out one conversion run. TConverter::ButtonStartClick takes its inputs either from the
 * window's selection, sorted by extension, or from the JobLists of an unattended run. It drops
 * inputs that cannot be used, asks for a permissions password when needed, runs the Word, picture,
 * PowerPoint and Excel stages, and then converts the PostScript list with Ghostscript. A
 * RunContext holds the state that the stages share with the run. The stages call PreparePS and
 * FinishDocument for each document. FinishDocument either converts the PostScript file at once or,
 * when combining, adds it to psList for one joint conversion. Files listed for deletion or
 * renaming are handled only after every conversion step has ended, whether it failed or not.
 */
#include "conversion/run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "conversion/locations.h"
#include "conversion/results.h"
#include "conversion/run_context.h"
#include "ghostscript/convert_ps.h"
#include "ghostscript/ghostscript.h"
#include "printing/picture_stage.h"
#include "office/office_stages.h"
#include "support/format.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "support/unicode_exception.h"

namespace qm {

namespace {

// Frames the "Start" entry in the log.
const QString kHashLine = QString(46, QLatin1Char('#'));

enum class Kind { None, Word, Excel, PowerPoint, Picture, PostScript };

// The window run sorts by the extension's first four characters, so .docx counts
// as Word, .xlsx as Excel and so on.
Kind KindOfWindowFile(const QString& path) {
  const QString name = FileNamePart(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return Kind::None;
  // The extension keeps its dot and is upper-cased: "a.DocX" gives ".DOCX", whose first four
  // characters ".DOC" make it Word. ".PS" and ".PRN" are four characters or fewer, so they pass
  // left(4) unchanged, while ".PSD" stays ".PSD" and matches nothing.
  const QString ext = name.mid(dot).toUpper();
  // Compared whole because its first four characters, ".JPE", match no entry below.
  if (ext == QLatin1String(".JPEG")) return Kind::Picture;
  const QString e4 = ext.left(4);
  if (e4 == QLatin1String(".XLS")) return Kind::Excel;
  if (e4 == QLatin1String(".PPT") || e4 == QLatin1String(".PPS")) return Kind::PowerPoint;
  if (e4 == QLatin1String(".DOC") || e4 == QLatin1String(".DOT") || e4 == QLatin1String(".RTF"))
    return Kind::Word;
  if (e4 == QLatin1String(".BMP") || e4 == QLatin1String(".JPG") || e4 == QLatin1String(".PNG") ||
      e4 == QLatin1String(".GIF"))
    return Kind::Picture;
  if (e4 == QLatin1String(".PS") || e4 == QLatin1String(".PRN")) return Kind::PostScript;
  return Kind::None;
}

QString JoinPaths(const std::vector<RunEntry>& list) {
  QStringList paths;
  for (const RunEntry& e : list) paths << e.path;
  // One path per line for the log; an empty list gives an empty string.
  return paths.join(QLatin1Char('\n')).trimmed();
}

}  // namespace

// ---------------------------------------------------------------------------
// RunContext

RunContext::RunContext(TConverter& c)
    : conv(c), s(c.settings), host(c.host()), commandLine(c.jobLists != nullptr) {}

// Owner text: company "C" and name "N" give "C (N)"; when only one of them is set, that one is
// used; when both are empty, the text is empty.
ConvertRequest RunContext::Request(const QStringList& inputs, const QString& outputBase,
                                   bool setTags) const {
  ConvertRequest r;
  r.setTags = setTags;
  r.psInputs = inputs;
  r.outputBase = outputBase;
  r.promptedPassword = promptedPassword;
  const QString& name = conv.OwnerName;
  const QString& company = conv.OwnerCompany;
  if (!name.isEmpty() && !company.isEmpty())
    r.ownerText = company + QStringLiteral(" (") + name + QLatin1Char(')');
  else if (!company.isEmpty())
    r.ownerText = company;
  else
    r.ownerText = name;
  return r;
}

// Both results start from the document's path with its extension changed to ".ps". The PostScript
// path goes through CheckPSPath, and the output base keeps that file name but takes its folder
// from CheckOutPath.
QString RunContext::PreparePS(const QString& documentPath, QString& outputBase) {
  const QString psName = ChangeExt(documentPath, QStringLiteral(".ps"));
  const QString psInput = ShortPath(CheckPSPath(s, psName));
  outputBase = ShortPath(FolderPart(CheckOutPath(s, psName))) + FileNamePart(psName);
  WriteLog(QStringLiteral("Dokument2: ") + outputBase);
  return psInput;
}

bool RunContext::FinishDocument(const RunEntry& entry, const QString& psInput,
                                const QString& outputBase, bool logPsToPdf, bool picture) {
  const QFileInfo info(psInput);
  // Logs the size of the PostScript file, or -1 when it does not exist.
  WriteLog(psInput + QStringLiteral(": ") + QString::number(info.exists() ? info.size() : -1));
  // Listed before the conversion, so that a file Ghostscript rejects goes too.
  if (s.DelPS || (commandLine && !s.UsePSDir)) deletion << psInput;
  // When combining, the file is only queued with the document's position, so that the PostScript
  // stage can convert it together with the others in selection order.
  if (s.combine) {
    psList.push_back({psInput, entry.position});
  } else {
    if (logPsToPdf) WriteLog(QStringLiteral("vor Ps To PDF"));
    try {
      // An error is passed on to the stage after the document leaves the rename list.
      ConvertPS(s, Request({psInput}, outputBase, true), host);
    } catch (...) {
      rename.removeAll(entry.path);  // only a converted document is renamed
      throw;
    }
    if (logPsToPdf) WriteLog(QStringLiteral("nach Ps To PDF"));
    host.ProgressStep();
  }
  // Combined documents are counted here, before Ghostscript has run on them.
  ++converted;
  WriteLog(picture ? QStringLiteral("nächste Grafik") : QStringLiteral("nächstes Doc"));
  host.ProcessEvents();
  // Cancellation is seen only between documents; it is recorded as rcCancelled with no text.
  if (s.Cancelled) {
    RecordResult(s, rcCancelled, QString());
    return false;
  }
  return true;
}

void RunContext::ReportStageError(OfficeApp app, const QString& report) {
  // Any application other than Word and PowerPoint is treated as Excel.
  const int code = app == OfficeApp::Word         ? rcWordStage
                   : app == OfficeApp::PowerPoint ? rcPptStage
                                                  : rcExcelStage;
  RecordResult(s, code, report);
  WriteLog(QStringLiteral("Fehler: ") + report);
  HtmlMessageDlg(host, s, QString(), ConvertErrorText(report), 0, mbOK, DlgKind::Error);
}

// ---------------------------------------------------------------------------
// TConverter

TConverter::TConverter(RunHost& host, std::shared_ptr<TGhostscriptPool> pool)
    : host_(host), pool_(std::move(pool)) {
  // Built-in stages are created here; the Set*Stage methods replace them, and the run skips a list
  // whose stage is null.
  word_ = MakeWordStage();
  powerpoint_ = MakePowerPointStage();
  excel_ = MakeExcelStage();
  picture_ = std::make_unique<PictureStage>();
}

TConverter::~TConverter() = default;

void TConverter::SetWordStage(std::unique_ptr<DocumentStage> st) { word_ = std::move(st); }
void TConverter::SetPictureStage(std::unique_ptr<DocumentStage> st) { picture_ = std::move(st); }
void TConverter::SetPowerPointStage(std::unique_ptr<DocumentStage> st) {
  powerpoint_ = std::move(st);
}
void TConverter::SetExcelStage(std::unique_ptr<DocumentStage> st) { excel_ = std::move(st); }

// Only sets the flag; the run notices it after the current document or PostScript file.
void TConverter::ButtonCancelClick() { settings.Cancelled = true; }

namespace {

// The output of a combined run must never land on one of the run's inputs.
QString AvoidInputCollision(const ConversionSettings& s, const QString& base,
                            const QStringList& inputs) {
  // "%%" is collapsed to "%" so that the name can be compared with real file paths.
  auto outputFile = [&](const QString& b) {
    QString name = OutputFileName(s, b);
    return name.replace(QStringLiteral("%%"), QStringLiteral("%"));
  };
  auto collides = [&](const QString& b) {
    const QString out = QFileInfo(outputFile(b)).absoluteFilePath();
    for (const QString& in : inputs)
      if (QFileInfo(in).absoluteFilePath() == out) return true;
    return false;
  };
  // Suffixes are tried in order: a base "out/x.ps" becomes "out/x-1.ps", then "out/x-2.ps", and so
  // on, until no input has the same absolute path as the output.
  if (!collides(base)) return base;
  const QString stem = ChangeExt(base, QString());
  const QString ext = base.mid(stem.size());
  for (int n = 1;; ++n) {
    const QString candidate = stem + QStringLiteral("-%1").arg(n) + ext;
    if (!collides(candidate)) {
      WriteLog(QStringLiteral("Ausgabe umbenannt, da sie eine Eingabedatei überschreiben würde: ") +
               outputFile(candidate));
      return candidate;
    }
  }
}

}  // namespace

void TConverter::ButtonStartClick() {
  ConversionSettings& s = settings;
  // Whether a run is unattended depends only on whether jobLists is set.
  const bool commandLine = jobLists != nullptr;

  // 1. Nothing selected.
  QStringList selected;
  if (!commandLine) {
    selected = host_.SelectedFiles();
    if (selected.isEmpty()) {
      HtmlMessageDlg(host_, s, QString(),
                     Translate("Main", "NoDocs",
                               QStringLiteral("Es waren keine Dokumente für die Konvertierung "
                                              "ausgewählt.")),
                     0, mbOK, DlgKind::Error);
      return;
    }
  }
  // 2. No Ghostscript.
  if (s.GS == nullptr) {
    // The message's "%s" is filled with "gs".
    const QString text =
        ReplaceFirst(Translate("Main", "NoGsWin32c",
                               QStringLiteral("Ghostscript (%s) wurde nicht gefunden. Bitte "
                                              "überprüfen Sie, ob Ghostscript installiert ist und "
                                              "ob Ghostscript in den Einstellungen korrekt "
                                              "eingetragen ist.")),
                     QStringLiteral("%s"), QStringLiteral("gs"));
    // The caller of an unattended run reads only the result: files it named that
    // cannot be converted must not come back as success.
    if (commandLine && !jobLists->AllFiles.isEmpty()) RecordResult(s, rcPostScript, text);
    HtmlMessageDlg(host_, s, QString(), text, 0, mbOK, DlgKind::Error);
    return;
  }

  // 3.-4.
  s.Cancelled = false;
  // Steps 1 and 2 return before this point, so each return that follows passes SetRunning(false)
  // at the end.
  host_.SetRunning(true);
  RunContext ctx(*this);
  std::vector<RunEntry> wordList, pictureList, excelList, pptList;
  std::vector<RunEntry>& psList = ctx.psList;
  WriteLog(kHashLine);
  WriteLog(QStringLiteral("Start"));
  WriteLog(kHashLine);

  // 5. Fill the run lists.
  auto position = [&](const QString& path) { return static_cast<int>(OrderedFiles.indexOf(path)); };
  // An unattended run replaces OrderedFiles with AllFiles. position gives -1 for a path that
  // OrderedFiles does not contain.
  if (commandLine) {
    OrderedFiles = jobLists->AllFiles;
    auto copy = [&](const QStringList& from, std::vector<RunEntry>& to) {
      for (const QString& p : from) to.push_back({p, position(p)});
    };
    copy(jobLists->WordFiles, wordList);
    copy(jobLists->GraphicFiles, pictureList);
    copy(jobLists->PSFiles, psList);
    copy(jobLists->ExcelFiles, excelList);
    copy(jobLists->PowerPointFiles, pptList);
  } else {
    for (const QString& p : selected) {
      switch (KindOfWindowFile(p)) {
        case Kind::Excel: excelList.push_back({p, position(p)}); break;
        case Kind::PowerPoint: pptList.push_back({p, position(p)}); break;
        case Kind::Word: wordList.push_back({p, position(p)}); break;
        case Kind::Picture: pictureList.push_back({p, position(p)}); break;
        case Kind::PostScript: psList.push_back({p, position(p)}); break;
        case Kind::None: break;
      }
    }
    const qsizetype listed =
        wordList.size() + pictureList.size() + excelList.size() + pptList.size() + psList.size();
    // Files of unknown kind only trigger a warning: with five selected files, two of them ".pdf",
    // n is 2 and the run goes on with three.
    const qsizetype n = selected.size() - listed;
    if (n > 0) {
      const QString headline =
          n == 1 ? Translate("Main", "GraphicError1",
                             QStringLiteral("Eine ausgewählte Datei wird nicht konvertiert."))
                 : ReplaceFirst(Translate("Main", "GraphicErrorMore",
                                          QStringLiteral("%d ausgewählte Dateien werden nicht "
                                                         "konvertiert.")),
                                QStringLiteral("%d"), QString::number(n));
      HtmlMessageDlg(
          host_, s, headline,
          Translate("Main", "GraphicErrorEnd",
                    QStringLiteral("Entweder haben Sie PDF-Dateien oder Grafikdateien (TIFF/PCX) "
                                   "gewählt, diese Dateien können aber nicht direkt in ein anderes "
                                   "Format konvertiert werden! Um Grafiken zu konvertieren, fügen "
                                   "Sie diese bitte in ein Worddokument ein und konvertieren Sie "
                                   "dieses dann.")),
          0, mbOK, DlgKind::Warning);
    }
  }

  // 6. Drop what cannot be used. Unattended, the caller learns about it through the
  // result: a named file that is missing or locked is not a success.
  QStringList unusable;
  // Walks backwards so that erasing an entry does not shift entries not yet visited. In a window
  // run, missing files are dropped without a message. Word entries whose name starts with "~$" are
  // dropped silently.
  auto drop = [&](std::vector<RunEntry>& list, bool wordList) {
    for (auto it = list.size(); it-- > 0;) {
      const QString& path = list[it].path;
      const QFileInfo info(path);
      bool keep = info.exists() && !info.isDir();
      if (!keep && commandLine) {
        WriteLog(QStringLiteral("Datei nicht gefunden: ") + path);
        unusable << ReplaceFirst(Translate("Main", "FileNotFound",
                                           QStringLiteral("Die Datei %s wurde nicht gefunden.")),
                                 QStringLiteral("%s"), path);
      }
      // The test open runs only for unattended runs with tryopen set.
      if (keep && commandLine && s.tryopen && !TryOpen(path)) {
        keep = false;
        unusable << ReplaceFirst(
            Translate("Main", "FileNotOpened",
                      QStringLiteral("Die Datei %s kann nicht geöffnet werden.")),
            QStringLiteral("%s"), path);
      }
      if (keep && commandLine && wordList &&
          FileNamePart(path).startsWith(QLatin1String("~$"), Qt::CaseInsensitive))
        keep = false;
      if (!keep) {
        OrderedFiles.removeOne(path);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(it));
      }
    }
  };
  drop(wordList, true);
  drop(pictureList, false);
  drop(excelList, false);
  drop(pptList, false);
  drop(psList, false);
  if (!unusable.isEmpty()) {
    // The backward walks collected the messages in reverse. After reversing, each list's messages
    // keep that list's order, and the lists run from PostScript back to Word. The run still goes
    // on with the usable files.
    std::reverse(unusable.begin(), unusable.end());
    RecordResult(s, rcPostScript, unusable.join(QLatin1Char('\n')));
  }

  // 7.
  WriteLog(QStringLiteral("PS: ") + JoinPaths(psList));
  WriteLog(QStringLiteral("XLS: ") + JoinPaths(excelList));
  WriteLog(QStringLiteral("PPS: ") + JoinPaths(pptList));
  WriteLog(QStringLiteral("Doc: ") + JoinPaths(wordList));
  WriteLog(QStringLiteral("Grafik: ") + JoinPaths(pictureList));

  // 8.
  const int documents =
      static_cast<int>(wordList.size() + pictureList.size() + excelList.size() + pptList.size());
  // Three documents and two PostScript files give 2*3+2+3 = 11; step 10 adds one for each
  // non-empty document list.
  const int total = documents + static_cast<int>(psList.size());
  int progressMax = 2 * documents + static_cast<int>(psList.size()) + 3;
  host_.SetProgressMax(progressMax);

  // 9. Permissions password.
  if (s.OutputFormat == 0 && s.Bit != 0 && total > 0) {
    // Asked only when no ProtP is stored. A typed password serves this run through
    // promptedPassword and goes into the settings only when the host sets save.
    if (s.ProtP.isEmpty()) {
      ctx.promptedPassword.clear();
      bool save = false;
      QString typed;
      if (host_.AskPassword(
              Translate("Main", "InputPswProt",
                        QStringLiteral("Bitte geben Sie das Passwort zum Abschalten vom "
                                       "Dokumentenschutz ein.")),
              save, typed)) {
        ctx.promptedPassword = typed;
        if (save) s.ProtP = typed;
      }
      host_.ProcessEvents();
    }
    if (!s.ProtP.isEmpty() || !ctx.promptedPassword.isEmpty())
      CheckEncryptionVersion(host_, s, s.Bit == 1 ? 815 : 814);
  }

  // 10.
  for (const auto* list : {&excelList, &pptList, &wordList, &pictureList})
    if (!list->empty()) ++progressMax;
  // Set again because the maximum may have grown.
  host_.SetProgressMax(progressMax);
  host_.SetProgressPos(0);
  ctx.converted = 0;

  // An output folder named on the command line may not exist yet.
  if (!s.outdir.isEmpty() && total > 0 && !QFileInfo::exists(s.outdir)) {
    // When the folder cannot be created, nothing is reported here.
    if (QDir().mkpath(s.outdir))
      WriteLog(QStringLiteral("Ausgabeordner angelegt: ") + s.outdir);
  }

  // 11. Document stages. An error that escapes a stage still ends the run in order.
  auto runStage = [&](DocumentStage* stage, std::vector<RunEntry>& list, OfficeApp app,
                      bool office) {
    // An error ends only its own stage, and later stages still run. Picture errors are recorded as
    // rcPostScript rather than with a stage code.
    if (list.empty() || stage == nullptr) return;
    try {
      stage->Run(ctx, list);
    } catch (const std::exception& e) {
      const QString text = ExceptionText(e);
      if (office) {
        ctx.ReportStageError(app, text);
      } else {
        RecordResult(s, rcPostScript, text);
        WriteLog(QStringLiteral("Fehler: ") + text);
        HtmlMessageDlg(host_, s, QString(), ConvertErrorText(text), 0, mbOK, DlgKind::Error);
      }
    }
  };
  runStage(word_.get(), wordList, OfficeApp::Word, true);
  runStage(picture_.get(), pictureList, OfficeApp::Word, false);
  runStage(powerpoint_.get(), pptList, OfficeApp::PowerPoint, true);
  runStage(excel_.get(), excelList, OfficeApp::Excel, true);

  // 12. PostScript stage.
  try {
    // The stable sort puts the files in OrderedFiles order; entries at position -1 come first and
    // keep their order among themselves.
    if (s.combine && !psList.empty()) {
      std::stable_sort(psList.begin(), psList.end(),
                       [](const RunEntry& a, const RunEntry& b) { return a.position < b.position; });
      // The first ordered file names the combined output, and its base is then moved off any input
      // path.
      const QString first = OrderedFiles.isEmpty() ? psList.front().path : OrderedFiles.front();
      QStringList inputs;
      for (const RunEntry& e : psList) inputs << ShortPath(e.path);
      QString outputBase = CheckOutPath(s, first);
      outputBase = AvoidInputCollision(s, outputBase, OrderedFiles + inputs);
      WriteLog(QStringLiteral("PS Dokumente ") + outputBase);
      // Tags go into the first file, which must be one this run produced: an input
      // PostScript file is never changed.
      const bool setTags =
          QFileInfo(first).suffix().compare(QLatin1String("ps"), Qt::CaseInsensitive) != 0 &&
          !OrderedFiles.contains(psList.front().path);
      try {
        ConvertPS(s, ctx.Request(inputs, outputBase, setTags), host_);
      } catch (...) {
        // So far only documents are listed for renaming, and none was converted.
        ctx.rename.clear();
        throw;
      }
      // Only the run's own inputs are counted and renamed here; PostScript files produced by the
      // stages were counted in FinishDocument.
      for (const RunEntry& e : psList) {
        if (!OrderedFiles.contains(e.path)) continue;
        if (s.RenamePS) ctx.rename << e.path;
        ++ctx.converted;
      }
      host_.ProgressStep();
      host_.ProcessEvents();
    } else {
      // Separate mode converts each file on its own without tags. An error stops the files that
      // remain, and cancellation is checked after each file.
      for (const RunEntry& e : psList) {
        const QString outputBase = CheckOutPath(s, e.path);
        WriteLog(QStringLiteral("PS Dokumente ") + outputBase);
        ConvertPS(s, ctx.Request({ShortPath(e.path)}, outputBase, false), host_);
        if (s.RenamePS) ctx.rename << e.path;
        host_.ProgressStep();
        ++ctx.converted;
        host_.ProcessEvents();
        if (s.Cancelled) break;
      }
    }
  } catch (const std::exception& e) {
    const QString text = ExceptionText(e);
    RecordResult(s, rcPostScript, text);
    WriteLog(QStringLiteral("Fehler: ") + text);
    HtmlMessageDlg(host_, s, QString(), ConvertErrorText(text), 0, mbOK, DlgKind::Error);
  }

  // 13. End of the run.
  if (!commandLine) host_.Beep();
  host_.SetRunning(false);
  // Runs after a failure or a cancellation too; removal results are not checked.
  for (const QString& path : ctx.deletion) {
    QFile::remove(path);
    WriteLog(QStringLiteral("Löschen: ") + path);
  }
  for (const QString& path : ctx.rename) {
    const QString bak = path + QStringLiteral(".bak");
    // An older ".bak" is removed first because QFile::rename does not overwrite; a rename that
    // fails anyway is only logged.
    if (QFileInfo::exists(bak)) QFile::remove(bak);
    const bool ok = QFile::rename(path, bak);
    WriteLog(QStringLiteral("Rename to bak: ") + path + QStringLiteral(" - ") +
             (ok ? QStringLiteral("True") : QStringLiteral("False")));
  }
  host_.SetProgressPos(0);
  host_.RefreshFileList();
  // The success notice appears only when at least one document was counted as converted.
  if (ctx.converted > 0)
    HtmlMessageDlg(host_, s, QString(),
                   ReplaceFirst(Translate("Main", "ConvertSuccess",
                                          QStringLiteral("Es wurde(n) %d Dokument(e) erfolgreich "
                                                         "konvertiert.")),
                                QStringLiteral("%d"), QString::number(ctx.converted)),
                   0, mbOK, DlgKind::Information);
}

}  // namespace qm
