#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "conversion/results.h"
#include "conversion/run.h"
#include "ghostscript/convert_ps.h"

namespace qm {

// The state of one run, shared with the document stages.
struct RunContext {
  explicit RunContext(TConverter& c);

  TConverter& conv;
  ConversionSettings& s;
  RunHost& host;
  const bool commandLine;

  std::vector<RunEntry> psList;  // input PostScript files and, when combining, produced ones
  QStringList deletion;          // produced PostScript files deleted at the end
  QStringList rename;            // files that get ".bak" appended at the end
  int converted = 0;
  QString promptedPassword;

  // A Ghostscript request with the run's password and owner text.
  ConvertRequest Request(const QStringList& inputs, const QString& outputBase, bool setTags) const;

  // Per-document steps 2-3: creates the document's PostScript file and returns it;
  // `outputBase` receives the output base. Raises when the file cannot be created.
  QString PreparePS(const QString& documentPath, QString& outputBase);

  // Per-document steps 5-9 after the document was printed into `psInput`. Returns
  // false when the run was cancelled (the stage then leaves its loop).
  bool FinishDocument(const RunEntry& entry, const QString& psInput, const QString& outputBase,
                      bool logPsToPdf, bool picture);

  // A stage's own error handler: records 6, 9 or 12 (when nothing else is recorded)
  // and shows the "ConvertError" box.
  void ReportStageError(OfficeApp app, const QString& report);
};

}  // namespace qm
