// Decoding stored passwords: two hex values and the key text, split at NULs.
#include "fuzz_support.h"
#include "settings/conversion_settings.h"

QM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm;
  const auto [open, rest] = fuzz::SplitAtNul(data, size);
  const auto [prot, key] =
      fuzz::SplitAtNul(reinterpret_cast<const uint8_t*>(rest.constData()), rest.size());
  const QString keyText = key.isEmpty() ? DefaultPasswordKeyText() : QString::fromUtf8(key);
  (void)DecipherPasswords(QString::fromLatin1(open), QString::fromLatin1(prot), keyText);
  // What is stored must read back as it was.
  const QString a = QString::fromUtf8(open), b = QString::fromUtf8(prot);
  const auto stored = EncipherPasswords(a, b, keyText);
  const auto back = DecipherPasswords(stored.first, stored.second, keyText);
  if (back.first != a || back.second != b) __builtin_trap();
  return 0;
}
