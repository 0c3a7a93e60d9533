#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "job/host.h"
#include "job/run_request.h"
#include "job/stage.h"
#include "settings/conversion_settings.h"

namespace qm {

class GhostscriptInstallations;

// What the program owns for the whole process: the settings, the Ghostscript
// installations, the stages, and the run that both front ends start.
class Converter {
 public:
  Converter(RunHost& host, std::shared_ptr<GhostscriptInstallations> installations);
  ~Converter();

  ConversionSettings settings;
  QString ownerName, ownerCompany;

  RunHost& host() { return host_; }
  GhostscriptInstallations& installations() { return *installations_; }

  // Stages that are not the built-in ones can be plugged in (office, pictures).
  void SetWordStage(std::unique_ptr<DocumentStage> stage);
  void SetPictureStage(std::unique_ptr<DocumentStage> stage);
  void SetPowerPointStage(std::unique_ptr<DocumentStage> stage);
  void SetExcelStage(std::unique_ptr<DocumentStage> stage);

  // Converts what the request names; the outcome is in settings.exitCode/exitText.
  void Run(const RunRequest& request);
  void Cancel();

 private:
  friend class ConversionRun;
  RunHost& host_;
  std::shared_ptr<GhostscriptInstallations> installations_;
  std::unique_ptr<DocumentStage> word_, picture_, powerpoint_, excel_;
};

}  // namespace qm
