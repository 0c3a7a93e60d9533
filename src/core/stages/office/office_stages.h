#pragma once
#include <memory>

#include "job/stage.h"

namespace qm {

// The office stages of the run: Word documents, Excel workbooks and PowerPoint
// presentations printed by LibreOffice.
std::unique_ptr<DocumentStage> MakeWordStage();
std::unique_ptr<DocumentStage> MakeExcelStage();
std::unique_ptr<DocumentStage> MakePowerPointStage();

}  // namespace qm
