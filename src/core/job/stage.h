#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "job/results.h"
#include "job/slide_fit.h"

namespace qm {

struct ConversionSettings;
class RunHost;

// An entry of a run list: a path and its position in the run's ordered inputs.
struct RunEntry {
  QString path;
  int position = -1;
};

// What a document stage may use of the run it belongs to. The run implements the
// steps shared by every document; a stage only prints its documents.
class StageContext {
 public:
  StageContext(ConversionSettings& settings, RunHost& host, bool commandLine)
      : settings(settings), host(host), commandLine(commandLine) {}
  virtual ~StageContext() = default;

  ConversionSettings& settings;
  RunHost& host;
  const bool commandLine;
  QStringList deletion;  // produced PostScript files deleted at the end
  QStringList rename;    // files that get ".bak" appended at the end

  // Whether a document's PostScript file stays after the run (an unattended run keeps
  // only those in the PostScript folder).
  bool KeepsPostScript() const;

  // Creates the document's PostScript file (for an office stage: its PDF print job,
  // "<document>.pdf") and returns it; `outputBase` receives the output base. Raises
  // when the file cannot be created.
  virtual QString PreparePS(const QString& documentPath, QString& outputBase) = 0;

  // Converts (or, when combining, lists) the document printed into `psInput`; `fit`
  // tells where a presentation's print job holds its slides. Returns false when the
  // run was cancelled (the stage then leaves its loop).
  virtual bool FinishDocument(const RunEntry& entry, const QString& psInput,
                              const QString& outputBase, bool logPsToPdf, bool picture,
                              const SlideFit& fit) = 0;

  // A stage's own error handler: records 6, 9 or 12 (when nothing else is recorded)
  // and shows the "ConvertError" box.
  virtual void ReportStageError(OfficeApp app, const QString& report, const QString& file = {}) = 0;

  // Logs an error already recorded and shows it in the "ConvertError" box.
  virtual void ShowError(const QString& report) = 0;

  // Reports the documents whose conversion still runs while the stage prints the next
  // one. A stage calls it before it records a failure or a cancel of its own, so that
  // results come in the order of a run that did one thing at a time.
  virtual void Settle() {}

  // Whether an office stage of this run comes after the one running now, so that the
  // office it started can serve that one too.
  virtual bool OfficeStageFollows() const { return false; }
};

// A document stage (Word, pictures, PowerPoint, Excel): prints each entry of its
// list into a PostScript file and hands it on.
class DocumentStage {
 public:
  virtual ~DocumentStage() = default;
  virtual void Run(StageContext& ctx, std::vector<RunEntry>& list) = 0;
};

}  // namespace qm
