#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "conversion/run_host.h"
#include "settings/conversion_settings.h"

namespace qm {

class TGhostscriptPool;

// The input lists of an unattended run; their existence marks the run as unattended.
struct JobLists {
  QStringList WordFiles, ExcelFiles, PowerPointFiles, PSFiles, GraphicFiles, AllFiles;
};

// An entry of a run list: a path and its position in OrderedFiles.
struct RunEntry {
  QString path;
  int position = -1;
};

// Shared state of one run, handed to the stages.
struct RunContext;

// A document stage (Word, pictures, PowerPoint, Excel): prints each entry of its
// list into a PostScript file and hands it on.
class DocumentStage {
 public:
  virtual ~DocumentStage() = default;
  virtual void Run(RunContext& ctx, std::vector<RunEntry>& list) = 0;
};

// What the main window owns for the whole process: the settings, the Ghostscript
// pool, the selection order and the run itself.
class TConverter {
 public:
  TConverter(RunHost& host, std::shared_ptr<TGhostscriptPool> pool);
  ~TConverter();

  ConversionSettings settings;
  QStringList OrderedFiles;
  JobLists* jobLists = nullptr;  // set by the unattended run
  QString OwnerName, OwnerCompany;

  RunHost& host() { return host_; }
  TGhostscriptPool& pool() { return *pool_; }

  // Stages that are not the built-in ones can be plugged in (office, pictures).
  void SetWordStage(std::unique_ptr<DocumentStage> st);
  void SetPictureStage(std::unique_ptr<DocumentStage> st);
  void SetPowerPointStage(std::unique_ptr<DocumentStage> st);
  void SetExcelStage(std::unique_ptr<DocumentStage> st);

  // The run of the start button.
  void ButtonStartClick();
  void ButtonCancelClick();

 private:
  RunHost& host_;
  std::shared_ptr<TGhostscriptPool> pool_;
  std::unique_ptr<DocumentStage> word_, picture_, powerpoint_, excel_;
};

}  // namespace qm
