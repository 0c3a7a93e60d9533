// The command line: arguments (one per line), response files and masks. The part
// after the first NUL is the response file "r"; the scratch folder holds nothing
// else, so masks match only there.
#include "cli/command_line.h"
#include "fuzz_support.h"
#include "job/run_request.h"
#include "settings/conversion_settings.h"
#include "system/ghostscript_installations.h"

QM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm;
  const auto [argText, response] = fuzz::SplitAtNul(data, size);
  fuzz::WriteInput(reinterpret_cast<const uint8_t*>(response.constData()),
                   static_cast<size_t>(response.size()), QStringLiteral("r"));
  QStringList args = QString::fromUtf8(argText).split(QLatin1Char('\n'));
  // Only the response file made here: any other path could be a device.
  for (QString& arg : args)
    if (arg.startsWith(QLatin1Char('@'))) arg = QStringLiteral("@r");
  static const GhostscriptInstallations pool{
      std::vector<std::unique_ptr<GhostscriptInstallation>>{}};
  ConversionSettings s;
  RunRequest request{InputOrigin::CommandLine};
  (void)ParseArguments(ExpandArguments(args), s, request, pool);
  for (const QString& arg : args) {
    (void)RemoveQuotes(arg);
    (void)TruthValue(arg);
  }
  return 0;
}
