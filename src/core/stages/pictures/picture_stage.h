#pragma once
#include "job/stage.h"

namespace qm {

// The run's picture stage: prints each picture on a page of the chosen printer
// into its PostScript file (PicturePrinter) and hands that file on to Ghostscript.
class PictureStage : public DocumentStage {
 public:
  void Run(StageContext& ctx, std::vector<RunEntry>& list) override;
};

}  // namespace qm
