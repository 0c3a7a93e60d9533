#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "ghostscript/convert_ps.h"
#include "job/run_request.h"
#include "job/stage.h"

namespace qm {

class Converter;

// One run over one request, from the first check to the closing message. It is the
// document stages' context: they print, it converts, counts and cleans up.
class ConversionRun : public StageContext {
 public:
  ConversionRun(Converter& converter, const RunRequest& request);

  void Execute();

  QString PreparePS(const QString& documentPath, QString& outputBase) override;
  bool FinishDocument(const RunEntry& entry, const QString& psInput, const QString& outputBase,
                      bool logPsToPdf, bool picture) override;
  void ReportStageError(OfficeApp app, const QString& report) override;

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
  void ConvertEachPostScript();
  void Finish();

  QString PrivateFolder();
  void RunStage(DocumentStage* stage, std::vector<RunEntry>& list, OfficeApp app, bool office);
  void ReportError(const QString& text);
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
};

}  // namespace qm
