/*
 * Builds the built-in Word, PowerPoint, Excel and picture stages on construction, lets callers
 * swap any of them, and hands each request to a short-lived ConversionRun. Cancel only raises a
 * flag in the shared settings.
 */
#include "run/converter.h"

#include "run/conversion_run.h"
#include "stages/office/office_stages.h"
#include "stages/pictures/picture_stage.h"

namespace qm {

Converter::Converter(RunHost& host, std::shared_ptr<GhostscriptInstallations> installations)
    : host_(host), installations_(std::move(installations)) {
  word_ = MakeWordStage();
  powerpoint_ = MakePowerPointStage();
  excel_ = MakeExcelStage();
  picture_ = std::make_unique<PictureStage>();
}

Converter::~Converter() = default;

void Converter::SetWordStage(std::unique_ptr<DocumentStage> stage) {
  word_ = std::move(stage);
}
void Converter::SetPictureStage(std::unique_ptr<DocumentStage> stage) {
  picture_ = std::move(stage);
}
void Converter::SetPowerPointStage(std::unique_ptr<DocumentStage> stage) {
  powerpoint_ = std::move(stage);
}
void Converter::SetExcelStage(std::unique_ptr<DocumentStage> stage) {
  excel_ = std::move(stage);
}

void Converter::Run(const RunRequest& request) {
  // The run exists only for this call and keeps a reference to the request, which is valid until
  // Execute returns.
  ConversionRun(*this, request).Execute();
}

void Converter::Cancel() {
  // Stops nothing by itself; the run has to check this flag.
  settings.cancelled = true;
}

}  // namespace qm
