#include "job/stage.h"

#include "settings/conversion_settings.h"

namespace qm {

bool StageContext::KeepsPostScript() const {
  return !(settings.deletePostScript || (commandLine && !settings.usePostScriptFolder));
}

}  // namespace qm
