#pragma once
#include "conversion/run.h"

namespace qm {

// The run's picture stage: prints each picture on a page of the chosen printer
// into its PostScript file (TGrafikPrint) and hands that file on to Ghostscript.
class PictureStage : public DocumentStage {
 public:
  void Run(RunContext& ctx, std::vector<RunEntry>& list) override;
};

}  // namespace qm
