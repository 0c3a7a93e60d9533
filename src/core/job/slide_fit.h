#pragma once

namespace qm {

// An office print job of a presentation: each slide fitted into the printable area
// of the sheet and placed at its top-left corner. The conversion enlarges every
// slide to fill its page and centres it, as printing a presentation on paper does.
struct SlideFit {
  double width = 0, height = 0;            // the slide, in points
  double paperWidth = 0, paperHeight = 0;  // the sheet, portrait, in points
  double marginsX = 0, marginsY = 0;       // unprintable: left + right, bottom + top

  bool valid() const { return width > 0 && height > 0 && paperWidth > 0 && paperHeight > 0; }
};

}  // namespace qm
