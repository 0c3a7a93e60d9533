#pragma once

namespace qm {

class RunHost;
struct ConversionSettings;

// Warns once (through the run's message box) when the selected installation is older
// than the encryption needs; `required` is major * 100 + minor. Never raises.
void CheckEncryptionVersion(RunHost& host, const ConversionSettings& s, int required);

}  // namespace qm
