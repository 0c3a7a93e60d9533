// The header tags rewrite of a PostScript file, and the pdfmark built from tag values.
#include "fuzz_support.h"
#include "job/ps_tags.h"

QM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm;
  const auto [head, rest] = fuzz::SplitAtNul(data, size);
  const QString value = QString::fromUtf8(head.left(512));
  const QString path = fuzz::WriteInput(data, size, QStringLiteral("job.ps"));
  (void)IsPdfFile(path);
  SetPSFileTags(path, value, value);
  const QString mark = DocInfoPdfmark(value, value, value);
  // Only hex strings: no value may close the string and add code of its own.
  if (mark.count(QLatin1Char('(')) != 0 || mark.count(QLatin1Char(')')) != 0) __builtin_trap();
  return 0;
}
