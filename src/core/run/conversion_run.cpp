#include "run/conversion_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ghostscript/encryption_check.h"
#include "job/locations.h"
#include "job/results.h"
#include "run/converter.h"
#include "stages/office/office_session.h"
#include "support/error.h"
#include "support/files.h"
#include "support/format.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/gs_process.h"

namespace qm {

namespace {

const QString kHashLine = QString(46, QLatin1Char('#'));

QString JoinPaths(const std::vector<RunEntry>& list) {
  QStringList paths;
  for (const RunEntry& e : list) paths << e.path;
  return paths.join(QLatin1Char('\n')).trimmed();
}

// The output file a base gives, as it is named on disk.
QString OutputFile(const ConversionSettings& s, const QString& base) {
  QString name = OutputFileName(s, base);
  return QFileInfo(name.replace(QStringLiteral("%%"), QStringLiteral("%"))).absoluteFilePath();
}

// The base itself when `taken` does not claim its output, else the first free
// numbered one ("name-1", "name-2", ...).
QString FreeOutputBase(const ConversionSettings& s, const QString& base,
                       const std::function<bool(const QString& output)>& taken) {
  if (!taken(OutputFile(s, base))) return base;
  const QString stem = ChangeExt(base, QString());
  const QString ext = base.mid(stem.size());
  for (int n = 1;; ++n) {
    const QString candidate = stem + QStringLiteral("-%1").arg(n) + ext;
    if (!taken(OutputFile(s, candidate))) return candidate;
  }
}

}  // namespace

ConversionRun::ConversionRun(Converter& converter, const RunRequest& request)
    : StageContext(converter.settings, converter.host(),
                   request.origin == InputOrigin::CommandLine),
      converter_(converter),
      request_(request),
      orderedFiles_(request.orderedFiles) {
  settings.failures.clear();
}

void ConversionRun::Execute() {
  if (!CanStart()) return;
  Begin();
  CollectInputs();
  DropUnusable();
  LogListsAndSetProgress();
  AskPermissionsPassword();
  StartProgress();
  CreateOutputFolder();
  RunDocumentStages();
  RunPostScriptStage();
  Finish();
}

// The window needs a selection; every run needs Ghostscript.
bool ConversionRun::CanStart() {
  ConversionSettings& s = settings;
  if (!commandLine && request_.inputs.empty()) {
    HtmlMessageDlg(host, s, QString(),
                   Translate("Main", "NoDocs",
                             QStringLiteral("Es waren keine Dokumente für die Konvertierung "
                                            "ausgewählt.")),
                   0, mbOK, DlgKind::Error);
    return false;
  }
  if (s.ghostscript == nullptr) {
    const QString text =
        ReplaceFirst(Translate("Main", "NoGsWin32c",
                               QStringLiteral("Ghostscript (%s) wurde nicht gefunden. Bitte "
                                              "überprüfen Sie, ob Ghostscript installiert ist und "
                                              "ob Ghostscript in den Einstellungen korrekt "
                                              "eingetragen ist.")),
                     QStringLiteral("%s"), QStringLiteral("gs"));
    // The caller of an unattended run reads only the result: files it named that
    // cannot be converted must not come back as success.
    if (commandLine && !request_.inputs.empty()) RecordResult(s, rcPostScript, text);
    HtmlMessageDlg(host, s, QString(), text, 0, mbOK, DlgKind::Error);
    return false;
  }
  return true;
}

void ConversionRun::Begin() {
  settings.cancelled = false;
  host.SetRunning(true);
  WriteLog(kHashLine);
  WriteLog(QStringLiteral("Start"));
  WriteLog(kHashLine);
}

// Each input goes to the list of its kind; the window warns about the files it
// cannot convert.
void ConversionRun::CollectInputs() {
  qsizetype skipped = 0;
  for (const RunInput& input : request_.inputs) {
    const RunEntry entry{input.path, static_cast<int>(orderedFiles_.indexOf(input.path))};
    switch (input.kind) {
      case InputKind::Word:
        word_.push_back(entry);
        break;
      case InputKind::Excel:
        excel_.push_back(entry);
        break;
      case InputKind::PowerPoint:
        powerpoint_.push_back(entry);
        break;
      case InputKind::Picture:
        picture_.push_back(entry);
        break;
      case InputKind::PostScript:
        postScript_.push_back(entry);
        break;
      case InputKind::None:
        ++skipped;
        break;
    }
  }
  if (skipped == 0) return;
  const QString headline =
      skipped == 1 ? Translate("Main", "GraphicError1",
                               QStringLiteral("Eine ausgewählte Datei wird nicht konvertiert."))
                   : ReplaceFirst(Translate("Main", "GraphicErrorMore",
                                            QStringLiteral("%d ausgewählte Dateien werden nicht "
                                                           "konvertiert.")),
                                  QStringLiteral("%d"), QString::number(skipped));
  HtmlMessageDlg(
      host, settings, headline,
      Translate("Main", "GraphicErrorEnd",
                QStringLiteral("Entweder haben Sie PDF-Dateien oder Grafikdateien (TIFF/PCX) "
                               "gewählt, diese Dateien können aber nicht direkt in ein anderes "
                               "Format konvertiert werden! Um Grafiken zu konvertieren, fügen "
                               "Sie diese bitte in ein Worddokument ein und konvertieren Sie "
                               "dieses dann.")),
      0, mbOK, DlgKind::Warning);
}

// Unattended, the caller learns through the result that a file it named is missing
// or locked: that is not a success. Anything but a regular file is refused before it
// is opened: a FIFO would block the run, a link could lead to any file the user can
// read, a folder has nothing to convert.
void ConversionRun::DropUnusable() {
  ConversionSettings& s = settings;
  std::vector<std::pair<QString, QString>> unusable;  // file, why
  auto drop = [&](std::vector<RunEntry>& list, bool wordList) {
    for (auto it = list.size(); it-- > 0;) {
      const QString& path = list[it].path;
      const FileType type = TypeOf(path);
      bool keep = type == FileType::Regular;
      if (type == FileType::Missing && commandLine) {
        WriteLog(QStringLiteral("Datei nicht gefunden: ") + path);
        unusable.emplace_back(
            path, ReplaceFirst(Translate("Main", "FileNotFound",
                                         QStringLiteral("Die Datei %s wurde nicht gefunden.")),
                               QStringLiteral("%s"), path));
      } else if (type == FileType::Other) {
        WriteLog(QStringLiteral("Keine gewöhnliche Datei: ") + path);
        unusable.emplace_back(
            path, ReplaceFirst(
                      Translate("Main", "NotRegularFile",
                                QStringLiteral("Die Datei %s wird nicht konvertiert: sie ist ein "
                                               "Ordner, eine Verknüpfung oder eine Gerätedatei.")),
                      QStringLiteral("%s"), path));
      }
      if (keep && commandLine && s.tryOpen && !TryOpen(path)) {
        keep = false;
        unusable.emplace_back(
            path,
            ReplaceFirst(Translate("Main", "FileNotOpened",
                                   QStringLiteral("Die Datei %s kann nicht geöffnet werden.")),
                         QStringLiteral("%s"), path));
      }
      // The office's lock files of open documents.
      if (keep && commandLine && wordList &&
          FileNamePart(path).startsWith(QLatin1String("~$"), Qt::CaseInsensitive))
        keep = false;
      if (!keep) {
        orderedFiles_.removeOne(path);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(it));
      }
    }
  };
  drop(word_, true);
  drop(picture_, false);
  drop(excel_, false);
  drop(powerpoint_, false);
  drop(postScript_, false);
  std::reverse(unusable.begin(), unusable.end());
  for (const auto& [path, why] : unusable) RecordResult(s, rcPostScript, why, {}, path);
}

int ConversionRun::DocumentCount() const {
  return static_cast<int>(word_.size() + picture_.size() + excel_.size() + powerpoint_.size());
}

void ConversionRun::LogListsAndSetProgress() {
  WriteLog(QStringLiteral("PS: ") + JoinPaths(postScript_));
  WriteLog(QStringLiteral("XLS: ") + JoinPaths(excel_));
  WriteLog(QStringLiteral("PPS: ") + JoinPaths(powerpoint_));
  WriteLog(QStringLiteral("Doc: ") + JoinPaths(word_));
  WriteLog(QStringLiteral("Grafik: ") + JoinPaths(picture_));
  progressMax_ = 2 * DocumentCount() + static_cast<int>(postScript_.size()) + 3;
  host.SetProgressMax(progressMax_);
}

// Protected PDF output needs the password that lifts the protection; when none is
// stored, the user is asked once for the whole run.
void ConversionRun::AskPermissionsPassword() {
  ConversionSettings& s = settings;
  const int total = DocumentCount() + static_cast<int>(postScript_.size());
  if (s.outputFormat == 0 && s.encryption != 0 && total > 0) {
    if (s.permissionsPassword.isEmpty()) {
      promptedPassword_.clear();
      bool save = false;
      QString typed;
      if (host.AskPassword(
              Translate("Main", "InputPswProt",
                        QStringLiteral("Bitte geben Sie das Passwort zum Abschalten vom "
                                       "Dokumentenschutz ein.")),
              save, typed)) {
        promptedPassword_ = typed;
        if (save) s.permissionsPassword = typed;
      }
      host.ProcessEvents();
    }
    if (!s.permissionsPassword.isEmpty() || !promptedPassword_.isEmpty())
      CheckEncryptionVersion(host, s, s.encryption == 1 ? 815 : 814);
  }
}

// Each document list adds a step of its own.
void ConversionRun::StartProgress() {
  for (const auto* list : {&excel_, &powerpoint_, &word_, &picture_})
    if (!list->empty()) ++progressMax_;
  host.SetProgressMax(progressMax_);
  host.SetProgressPos(0);
  converted_ = 0;
}

// An output folder named on the command line may not exist yet.
void ConversionRun::CreateOutputFolder() {
  const QString& folder = settings.outputFolder;
  const int total = DocumentCount() + static_cast<int>(postScript_.size());
  if (!folder.isEmpty() && total > 0 && !QFileInfo::exists(folder)) {
    if (QDir().mkpath(folder)) WriteLog(QStringLiteral("Ausgabeordner angelegt: ") + folder);
  }
}

void ConversionRun::ReportError(const QString& text, const QString& file) {
  RecordResult(settings, rcPostScript, text, {}, file);
  ShowError(text);
}

// An error that escapes a stage still ends the run in order.
void ConversionRun::RunStage(DocumentStage* stage, std::vector<RunEntry>& list, OfficeApp app,
                             bool office) {
  // A cancelled run starts no further stage.
  if (list.empty() || stage == nullptr || settings.cancelled) return;
  stageApp_ = app;
  officeStage_ = office;
  try {
    if (office) StartConverters(static_cast<int>(list.size()));
    stage->Run(*this, list);
    Settle();
  } catch (const std::exception& e) {
    Settle();
    const QString text = ExceptionText(e);
    if (office)
      ReportStageError(app, text);
    else
      ReportError(text);
  }
}

bool ConversionRun::OfficeStageFollows() const {
  // The office stages run Word, PowerPoint, Excel, in this order.
  const bool powerpoint = !powerpoint_.empty() && converter_.powerpoint_;
  const bool excel = !excel_.empty() && converter_.excel_;
  if (!officeStage_ || settings.cancelled) return false;
  switch (stageApp_) {
    case OfficeApp::Word:
      return powerpoint || excel;
    case OfficeApp::PowerPoint:
      return excel;
    default:
      return false;
  }
}

void ConversionRun::RunDocumentStages() {
  RunStage(converter_.word_.get(), word_, OfficeApp::Word, true);
  RunStage(converter_.picture_.get(), picture_, OfficeApp::Word, false);
  RunStage(converter_.powerpoint_.get(), powerpoint_, OfficeApp::PowerPoint, true);
  RunStage(converter_.excel_.get(), excel_, OfficeApp::Excel, true);
  // An office left for a stage that a cancel skipped does not outlive the run.
  if (!word_.empty() || !powerpoint_.empty()) OfficeSession::EndLeftOffice(OfficeTimeoutSeconds());
}

void ConversionRun::RunPostScriptStage() {
  try {
    if (settings.combine && !postScript_.empty())
      CombinePostScript();
    else
      ConvertEachPostScript();
  } catch (const std::exception& e) {
    ReportError(ExceptionText(e));
  }
}

// All PostScript files, given and produced, into one output in the order the user
// chose the inputs; it is named after the first of them. A file Ghostscript rejects
// is left out, and the result says which one is missing.
void ConversionRun::CombinePostScript() {
  ConversionSettings& s = settings;
  std::stable_sort(postScript_.begin(), postScript_.end(),
                   [](const RunEntry& a, const RunEntry& b) { return a.position < b.position; });
  const QString first = orderedFiles_.isEmpty() ? postScript_.front().path : orderedFiles_.front();
  QStringList inputs;
  for (const RunEntry& e : postScript_) inputs << e.path;
  QString outputBase = OutputPathFor(s, first);
  // The output must never land on one of the run's inputs.
  const QStringList runFiles = orderedFiles_ + inputs;
  outputBase = FreeOutputBase(s, outputBase, [&](const QString& output) {
    for (const QString& in : runFiles)
      if (QFileInfo(in).absoluteFilePath() == output) return true;
    return false;
  });
  if (outputBase != OutputPathFor(s, first))
    WriteLog(QStringLiteral("Ausgabe umbenannt, da sie eine Eingabedatei überschreiben würde: ") +
             OutputFile(s, outputBase));
  WriteLog(QStringLiteral("PS Dokumente ") + outputBase);
  // Tags go into the first file, which must be one this run produced: an input
  // PostScript file is never changed.
  const bool setTags =
      QFileInfo(first).suffix().compare(QLatin1String("ps"), Qt::CaseInsensitive) != 0 &&
      !orderedFiles_.contains(postScript_.front().path);
  try {
    ConvertPS(s, Request(inputs, outputBase, setTags), host);
  } catch (const std::exception& e) {
    const QStringList good = LeaveOutRejected(inputs);
    if (good.isEmpty() || good.size() == inputs.size()) {
      // Nothing to leave out, or nothing left: the whole combination failed.
      for (const RunEntry& entry : postScript_) rename.removeAll(SourceOf(entry.path));
      throw;
    }
    ConvertPS(s, Request(good, outputBase, setTags && good.front() == inputs.front()), host);
  }
  for (const RunEntry& e : postScript_) {
    if (!orderedFiles_.contains(e.path) || rejected_.contains(e.path)) continue;
    if (s.renamePostScriptInputs) rename << e.path;
    ++converted_;
  }
  host.ProgressStep();
  host.ProcessEvents();
}

// Converts each input alone into the private folder to find those Ghostscript
// rejects; reports them and returns the others.
QStringList ConversionRun::LeaveOutRejected(const QStringList& inputs) {
  QStringList good;
  int n = 0;
  for (const QString& input : inputs) {
    const QString probe = PrivateFolder() + QStringLiteral("/probe-%1.ps").arg(++n);
    try {
      ConvertPS(settings, Request({input}, probe, false), host);
      good << input;
    } catch (const std::exception& e) {
      const QString file = SourceOf(input);
      rejected_ << input;
      rename.removeAll(file);
      if (!orderedFiles_.contains(input)) --converted_;  // a document counted when printed
      WriteLog(QStringLiteral("Nicht zusammengefasst: ") + file);
      ReportError(
          FillPlaceholders(Translate("Main", "NotCombined",
                                     QStringLiteral("Die Datei %s fehlt im zusammengefassten "
                                                    "Dokument: %s")),
                           QStringLiteral("%s"), {file, ExceptionText(e)}),
          file);
    }
  }
  return good;
}

// The document a produced PostScript file was printed from; an input is its own.
QString ConversionRun::SourceOf(const QString& psPath) const {
  return printedFrom_.value(psPath, psPath);
}

// Each PostScript file on its own; one that fails is reported and the others go on.
namespace {

// The host of a Ghostscript call on a worker thread: the window is the run's thread's
// alone, and that thread keeps it responsive while it waits.
class WorkerHost : public RunHost {
 public:
  int ShowMessage(const QString&, const QString&, int, uint16_t, DlgKind) override { return 0; }
  bool AskPassword(const QString&, bool&, QString&) override { return false; }
};

int JobCount(const ConversionSettings& s) {
  if (s.jobs > 0) return s.jobs;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

// Each PostScript file into its own output, up to JobCount at once. Outputs, log lines,
// reports and counts follow the run's order, as if the files went one after another.
void ConversionRun::ConvertEachPostScript() {
  ConvertEachPostScriptInOrder();
  if (settings.cancelled) RecordResult(settings, rcCancelled, QString());
}

void ConversionRun::ConvertEachPostScriptInOrder() {
  ConversionSettings& s = settings;
  struct Job {
    RunEntry entry;
    QByteArray head;  // log lines before the call
    QByteArray log;   // the call's log lines
    QString error;
    bool failed = false;
    bool done = false;  // under the workers' mutex
  };
  std::vector<std::unique_ptr<Job>> jobs;
  for (const RunEntry& e : postScript_) {
    auto job = std::make_unique<Job>();
    job->entry = e;
    jobs.push_back(std::move(job));
  }
  std::vector<QString> outputBases(jobs.size());
  {
    // Names are decided in order, so that numbered names fall as in a sequential run.
    LogCapture capture;
    for (size_t i = 0; i < jobs.size(); ++i) {
      outputBases[i] = UniqueOutputBase(OutputPathFor(s, jobs[i]->entry.path));
      WriteLog(QStringLiteral("PS Dokumente ") + outputBases[i]);
      jobs[i]->head = capture.Take();
    }
  }

  // One file's call; a failure is kept for the report in order.
  auto convert = [&](size_t i, RunHost& callHost) {
    Job& job = *jobs[i];
    try {
      ConvertPS(s, Request({job.entry.path}, outputBases[i], false), callHost);
    } catch (const std::exception& ex) {
      job.failed = true;
      job.error = ExceptionText(ex);
    }
  };
  const int workers = std::min<int>(JobCount(s), static_cast<int>(jobs.size()));
  if (workers <= 1) {
    // One at a time on the run's own thread, which keeps the window responsive.
    for (size_t i = 0; i < jobs.size(); ++i) {
      Job& job = *jobs[i];
      WriteLogEntries(job.head);
      convert(i, host);
      if (!FinishPostScript(job.entry.path, job.failed, job.error)) break;
    }
    return;
  }

  // Workers take the files in order; a cancelled run starts no more of them.
  std::mutex mutex;
  std::condition_variable finished;
  size_t next = 0;
  bool stop = false;
  auto work = [&] {
    WorkerHost quiet;
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop || next >= jobs.size()) return;
        i = next++;
      }
      Job& job = *jobs[i];
      LogCapture capture;
      convert(i, quiet);
      job.log = capture.Take();
      {
        std::lock_guard<std::mutex> lock(mutex);
        job.done = true;
      }
      finished.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) threads.emplace_back(work);

  // Results in the run's order; those started before a cancel are still reported.
  for (size_t i = 0; i < jobs.size(); ++i) {
    Job& job = *jobs[i];
    bool started = true;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (!job.done) {
        if (stop && next <= i) {
          started = false;
          break;
        }
        finished.wait_for(lock, std::chrono::milliseconds(50));
        lock.unlock();
        host.ProcessEvents();
        lock.lock();
        if (s.cancelled) stop = true;
      }
    }
    if (!started) break;
    WriteLogEntries(job.head);
    WriteLogEntries(job.log);
    if (!FinishPostScript(job.entry.path, job.failed, job.error)) {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
  }
  for (std::thread& t : threads) t.join();
}

// Reports one PostScript file's conversion; false once the run is cancelled.
bool ConversionRun::FinishPostScript(const QString& path, bool failed, const QString& error) {
  if (failed) {
    ReportError(error, path);
  } else {
    if (settings.renamePostScriptInputs) rename << path;
    ++converted_;
  }
  host.ProgressStep();
  host.ProcessEvents();
  return !settings.cancelled;
}

// Two inputs of one run never write the same output: "a.ps" and "a.prn" both make
// "a.pdf", so the second becomes "a-1.pdf".
QString ConversionRun::UniqueOutputBase(const QString& base) {
  const QString unique = FreeOutputBase(
      settings, base, [&](const QString& output) { return outputs_.contains(output); });
  const QString output = OutputFile(settings, unique);
  if (unique != base)
    WriteLog(QStringLiteral("Ausgabe umbenannt, da ein anderes Dokument dieses Laufs sie "
                            "schreibt: ") +
             output);
  outputs_.insert(output);
  return unique;
}

// Produced PostScript files go, converted inputs get ".bak", and the user hears
// how many documents were converted.
void ConversionRun::Finish() {
  if (!commandLine) host.Beep();
  host.SetRunning(false);
  for (const QString& path : deletion) {
    QFile::remove(path);
    WriteLog(QStringLiteral("Löschen: ") + path);
  }
  privateFolder_.reset();
  for (const QString& path : rename) {
    // An older backup is kept: the new one gets a number.
    QString bak = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(bak) || QFileInfo(bak).isSymLink(); ++n)
      bak = path + QStringLiteral(".%1.bak").arg(n);
    if (bak != path + QStringLiteral(".bak"))
      WriteLog(QStringLiteral("Sicherung vorhanden, neue Sicherung: ") + bak);
    const bool ok = QFile::rename(path, bak);
    WriteLog(QStringLiteral("Rename to bak: ") + path + QStringLiteral(" - ") +
             (ok ? QStringLiteral("True") : QStringLiteral("False")));
  }
  host.SetProgressPos(0);
  host.RefreshFileList();
  if (converted_ > 0)
    HtmlMessageDlg(host, settings, QString(),
                   ReplaceFirst(Translate("Main", "ConvertSuccess",
                                          QStringLiteral("Es wurde(n) %d Dokument(e) erfolgreich "
                                                         "konvertiert.")),
                                QStringLiteral("%d"), QString::number(converted_)),
                   0, mbOK, DlgKind::Information);
}

ConvertRequest ConversionRun::Request(const QStringList& inputs, const QString& outputBase,
                                      bool setTags) const {
  ConvertRequest r;
  r.setTags = setTags;
  r.psInputs = inputs;
  for (const QString& input : inputs)
    if (const auto fit = slideFits_.constFind(input); fit != slideFits_.constEnd())
      r.slideFits.insert(input, *fit);
  r.outputBase = outputBase;
  r.promptedPassword = promptedPassword_;
  const QString& name = converter_.ownerName;
  const QString& company = converter_.ownerCompany;
  if (!name.isEmpty() && !company.isEmpty())
    r.ownerText = company + QStringLiteral(" (") + name + QLatin1Char(')');
  else if (!company.isEmpty())
    r.ownerText = company;
  else
    r.ownerText = name;
  return r;
}

// Print jobs that go after the run are written into a folder only this user can
// read, removed at the end; a later start removes what a killed run left.
QString ConversionRun::PrivateFolder() {
  if (!privateFolder_) {
    privateFolder_ = std::make_unique<QTemporaryDir>(
        DataFolder() + QStringLiteral("run-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!privateFolder_->isValid())
      throw UserError(privateFolder_->path() + QStringLiteral(": ") +
                      privateFolder_->errorString());
  }
  return privateFolder_->path();
}

QString ConversionRun::PreparePS(const QString& documentPath, QString& outputBase) {
  const QString psName = ChangeExt(documentPath, QStringLiteral(".ps"));
  const bool toPrivate = !settings.usePostScriptFolder && !KeepsPostScript();
  // The office prints PDF jobs. A kept one is named for that, with the document's own
  // extension kept, so that it never takes the name of the PDF made from it.
  const QString jobName = officeStage_ ? documentPath + QStringLiteral(".pdf") : psName;
  const QString psInput =
      CreatePostScriptFile(settings, jobName, toPrivate ? PrivateFolder() : QString());
  outputBase = UniqueOutputBase(FolderPart(OutputPathFor(settings, psName)) + FileNamePart(psName));
  WriteLog(QStringLiteral("Dokument2: ") + outputBase);
  printedFrom_.insert(psInput, documentPath);
  return psInput;
}

struct ConversionRun::DocumentJob {
  RunEntry entry;
  QString psInput, outputBase;
  ConvertRequest request;
  bool logPsToPdf = false, picture = false, office = false;
  OfficeApp app = OfficeApp::Word;
  QByteArray head;  // the run thread's log lines before the conversion
  QByteArray log;   // the conversion's own
  QString error;
  bool failed = false;
  bool done = false;  // under the pool's mutex
};

// Worker threads that convert printed documents in the order they are handed over.
class ConversionRun::DocumentPool {
 public:
  using SessionStart = std::function<std::unique_ptr<GsSession>()>;
  // With `start`, each worker starts its Ghostscript session at once, before its
  // first document arrives.
  DocumentPool(ConversionRun& run, int workers, SessionStart start = {})
      : run_(run), start_(std::move(start)) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~DocumentPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void Add(std::shared_ptr<DocumentJob> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      todo_.push_back(std::move(job));
    }
    wake_.notify_one();
  }
  // Whether the job has ended; with `wait`, waits a moment for it first.
  bool Done(const DocumentJob& job, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!job.done && wait) finished_.wait_for(lock, std::chrono::milliseconds(50));
    return job.done;
  }

 private:
  void Work() {
    WorkerHost quiet;
    // This worker's, for the stage; started on this thread, which it dies with.
    std::unique_ptr<GsSession> session = start_ ? start_() : nullptr;
    for (;;) {
      std::shared_ptr<DocumentJob> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !todo_.empty(); });
        if (todo_.empty()) return;
        job = std::move(todo_.front());
        todo_.pop_front();
      }
      {
        LogCapture capture;
        run_.ConvertDocument(*job, quiet, session);
        job->log = capture.Take();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  ConversionRun& run_;
  SessionStart start_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<std::shared_ptr<DocumentJob>> todo_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Ghostscript starts while the office does: the office's print jobs are then
// converted without waiting for it. Only for print jobs into the run's own folder,
// each into a PDF of its own.
void ConversionRun::StartConverters(int documents) {
  const ConversionSettings& s = settings;
  if (s.combine || s.usePostScriptFolder || KeepsPostScript()) return;
  const QString folder = PrivateFolder();
  const QString password = promptedPassword_;
  auto start = [&s, folder, password] { return StartSession(s, password, folder); };
  // No more Ghostscripts than the stage has documents.
  const int jobs = JobCount(s);
  if (jobs <= 1)
    session_ = start();
  else if (!pool_)
    pool_ = std::make_unique<DocumentPool>(*this, std::min(jobs, documents), start);
}

ConversionRun::~ConversionRun() = default;

bool ConversionRun::FinishDocument(const RunEntry& entry, const QString& psInput,
                                   const QString& outputBase, bool logPsToPdf, bool picture,
                                   const SlideFit& fit) {
  ConversionSettings& s = settings;
  if (fit.valid()) slideFits_.insert(psInput, fit);
  const QFileInfo info(psInput);
  WriteLog(psInput + QStringLiteral(": ") + QString::number(info.exists() ? info.size() : -1));
  // Listed before the conversion, so that a file Ghostscript rejects goes too.
  if (!KeepsPostScript()) deletion << psInput;
  if (s.combine) {
    postScript_.push_back({psInput, entry.position});
    ++converted_;
    WriteLog(picture ? QStringLiteral("nächste Grafik") : QStringLiteral("nächstes Doc"));
    host.ProcessEvents();
    if (s.cancelled) {
      RecordResult(s, rcCancelled, QString());
      return false;
    }
    return true;
  }
  auto job = std::make_shared<DocumentJob>();
  job->entry = entry;
  job->psInput = psInput;
  job->outputBase = outputBase;
  job->request = Request({psInput}, outputBase, true);
  job->logPsToPdf = logPsToPdf;
  job->picture = picture;
  job->office = officeStage_;
  job->app = stageApp_;
  const int workers = JobCount(s);
  if (workers <= 1) {
    // One thing at a time, on the run's own thread.
    ConvertDocument(*job, host, session_);
    if (ReportDocument(*job)) return true;
    if (!job->failed) RecordResult(s, rcCancelled, QString());
    return false;
  }
  // Converted by a worker while the stage prints the next document. The run thread's
  // lines wait, so that the log reads as if the documents went one after another.
  if (!stageLog_) stageLog_.emplace();
  if (!pool_) pool_ = std::make_unique<DocumentPool>(*this, workers);
  job->head = stageLog_->Take();
  queued_.push_back(job);
  pool_->Add(job);
  ReportFinishedDocuments(false);
  // Never more printed documents waiting than workers to convert them.
  while (queued_.size() > static_cast<size_t>(workers)) ReportFinishedDocuments(true);
  host.ProcessEvents();
  if (s.cancelled) {
    Settle();
    RecordResult(s, rcCancelled, QString());
    return false;
  }
  return true;
}

void ConversionRun::ConvertDocument(DocumentJob& job, RunHost& callHost,
                                    std::unique_ptr<GsSession>& session) {
  if (job.logPsToPdf) WriteLog(QStringLiteral("vor Ps To PDF"));
  try {
    ConvertPS(settings, job.request, callHost, &session);
    if (job.logPsToPdf) WriteLog(QStringLiteral("nach Ps To PDF"));
  } catch (const std::exception& e) {
    job.failed = true;
    job.error = ExceptionText(e);
  }
}

// A converted document's outcome, on the run's thread in the run's order; false
// once the run is cancelled.
bool ConversionRun::ReportDocument(DocumentJob& job) {
  if (job.failed) {
    // This document failed; the stage goes on with the next one.
    rename.removeAll(job.entry.path);  // only a converted document is renamed
    if (job.office)
      ReportStageError(job.app, job.error, job.entry.path);
    else
      ReportError(job.error, job.entry.path);
    host.ProcessEvents();
    return !settings.cancelled;
  }
  host.ProgressStep();
  ++converted_;
  WriteLog(job.picture ? QStringLiteral("nächste Grafik") : QStringLiteral("nächstes Doc"));
  host.ProcessEvents();
  return !settings.cancelled;
}

// Reports the handed-over documents at the head of the line that have ended (with
// `wait`, at least the first of them), with their log lines in the run's order.
void ConversionRun::ReportFinishedDocuments(bool wait) {
  while (!queued_.empty()) {
    DocumentJob& job = *queued_.front();
    bool done = pool_->Done(job, wait);
    while (wait && !done) {
      host.ProcessEvents();
      done = pool_->Done(job, true);
    }
    if (!done) return;
    WriteLogEntries(job.head);
    WriteLogEntries(job.log);
    {
      // The report's own lines follow the conversion's, not the lines of the
      // documents printed meanwhile.
      LogCapture report;
      ReportDocument(job);
      WriteLogEntries(report.Take());
    }
    queued_.pop_front();
    wait = false;
  }
}

void ConversionRun::Settle() {
  session_.reset();
  if (!pool_) return;
  while (!queued_.empty()) ReportFinishedDocuments(true);
  pool_.reset();
  if (stageLog_) {
    const QByteArray rest = stageLog_->Take();
    stageLog_.reset();
    WriteLogEntries(rest);
  }
}

void ConversionRun::ReportStageError(OfficeApp app, const QString& report, const QString& file) {
  const int code = app == OfficeApp::Word         ? rcWordStage
                   : app == OfficeApp::PowerPoint ? rcPptStage
                                                  : rcExcelStage;
  RecordResult(settings, code, report, {}, file);
  ShowError(report);
}

void ConversionRun::ShowError(const QString& report) {
  WriteLog(QStringLiteral("Fehler: ") + report);
  HtmlMessageDlg(host, settings, QString(), ConvertErrorText(report), 0, mbOK, DlgKind::Error);
}

}  // namespace qm
