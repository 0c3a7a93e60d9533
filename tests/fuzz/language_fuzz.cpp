// Language files in UTF-16 LE with a byte-order mark, UTF-8 and Windows-1252.
#include "fuzz_support.h"
#include "support/translate.h"

QM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm;
  // Each input becomes the same scratch file fuzz.lng, truncated first, so every call below reads
  // exactly this run's bytes.
  const QString path = fuzz::WriteInput(data, size, QStringLiteral("fuzz.lng"));
  (void)IsUnicodeFile(path);
  (void)ReadLanguageName(path);
  // The Translate calls after the load pass three fallback texts: a dash, an empty string and a %s
  // placeholder.
  LoadLanguageFile(path);
  (void)Translate(QStringLiteral("Main"), QStringLiteral("CmdUsage"), QStringLiteral("-"));
  (void)Translate(QStringLiteral("LangOptions"), QStringLiteral("LanguageName"), QString());
  (void)Translate(QStringLiteral("Main"), QStringLiteral("NoConnect"), QStringLiteral("%s"));
  return 0;
}
