#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ghostscript/convert_ps.h"
#include "job/run_request.h"
#include "job/stage.h"
#include "support/log.h"

namespace qm {

class Converter;

// One run over one request, from the first check to the closing message. It is the
// document stages' context: they print, it converts, counts and cleans up.
class ConversionRun : public StageContext {
 public:
  ConversionRun(Converter& converter, const RunRequest& request);
  ~ConversionRun() override;

  void Execute();

  QString PreparePS(const QString& documentPath, QString& outputBase) override;
  bool FinishDocument(const RunEntry& entry, const QString& psInput, const QString& outputBase,
                      bool logPsToPdf, bool picture, const SlideFit& fit) override;
  void ReportStageError(OfficeApp app, const QString& report, const QString& file = {}) override;
  void ShowError(const QString& report) override;
  void Settle() override;
  bool OfficeStageFollows() const override;

 private:
  bool CanStart();
  void Begin();
  void CollectInputs();
  void DropUnusable();
  void LogListsAndSetProgress();
  void AskPermissionsPassword();
  void StartProgress();
  void CreateOutputFolder();
  void RunDocumentStages();
  void RunPostScriptStage();
  void CombinePostScript();
  QStringList LeaveOutRejected(const QStringList& inputs);
  QString SourceOf(const QString& psPath) const;
  void ConvertEachPostScript();
  void ConvertEachPostScriptInOrder();
  bool FinishPostScript(const QString& path, bool failed, const QString& error);
  // A printed document's conversion, on the run's thread or, with several jobs, on a
  // worker while the stage prints the next document.
  struct DocumentJob;
  class DocumentPool;
  void ConvertDocument(DocumentJob& job, RunHost& callHost, std::unique_ptr<GsSession>& session);
  void StartConverters(int documents);
  bool ReportDocument(DocumentJob& job);
  void ReportFinishedDocuments(bool wait);
  QString UniqueOutputBase(const QString& base);
  void Finish();

  QString PrivateFolder();
  void RunStage(DocumentStage* stage, std::vector<RunEntry>& list, OfficeApp app, bool office);
  void ReportError(const QString& text, const QString& file = {});
  // A Ghostscript request with the run's password and owner text.
  ConvertRequest Request(const QStringList& inputs, const QString& outputBase, bool setTags) const;
  int DocumentCount() const;

  Converter& converter_;
  const RunRequest& request_;
  QStringList orderedFiles_;
  std::vector<RunEntry> word_, picture_, excel_, powerpoint_;
  std::vector<RunEntry> postScript_;  // input PostScript files and, when combining, produced ones
  int progressMax_ = 0;
  int converted_ = 0;
  QString promptedPassword_;
  std::unique_ptr<QTemporaryDir> privateFolder_;
  QHash<QString, QString> printedFrom_;   // produced PostScript file → its document
  QHash<QString, SlideFit> slideFits_;    // presentations' print jobs → where their slides lie
  QSet<QString> outputs_;                 // output files this run writes
  QStringList rejected_;                  // inputs left out of a combined output
  OfficeApp stageApp_ = OfficeApp::Word;  // the document stage running now
  bool officeStage_ = false;
  std::unique_ptr<DocumentPool> pool_;         // workers of the stage running now
  std::unique_ptr<GsSession> session_;         // the run thread's, when it converts alone
  std::deque<std::shared_ptr<DocumentJob>> queued_;  // handed to them, not yet reported
  std::optional<LogCapture> stageLog_;         // the run thread's lines meanwhile
};

}  // namespace qm
