// One picture reader per target (QM_PICTURE_OPEN names it), through the program's own
// entry point with its size limits; rows are read for pictures of a fuzzing size.
#include <vector>

#include "fuzz_support.h"
#include "stages/pictures/picture.h"
#include "support/error.h"

QM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm;
  const QString path = fuzz::WriteInput(data, size, QStringLiteral("picture"));
  try {
    std::unique_ptr<PictureSource> picture = QM_PICTURE_OPEN(path);
    if (!picture) return 0;
    const int64_t pixels = int64_t{picture->width()} * picture->height();
    if (picture->width() <= 0 || picture->height() <= 0) __builtin_trap();
    if (picture->orientation() < 1 || picture->orientation() > 8) __builtin_trap();
    if (pixels > (1 << 22)) return 0;
    std::vector<uint8_t> row(static_cast<size_t>(picture->width()) * picture->components());
    for (int y = 0; y < picture->height(); ++y) picture->ReadRow(row.data());
  } catch (const UserError&) {
    // A damaged picture is refused: the normal outcome for most inputs.
  }
  return 0;
}
