#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "stages/pictures/picture.h"

namespace qm {

// Where a picture lands on the printer page, in device pixels from the imageable
// area's top-left corner.
struct PictureRect {
  int L = 0, T = 0, R = 0, B = 0;
  bool operator==(const PictureRect&) const = default;
};

// Fits a w × h picture into a W × H page (dx, dy pixels per inch) within margins
// in millimetres (left, top, right, bottom), keeping its proportions, and places
// it: posX 1 centred, 2 right, else left; posY 1 centred, 2 bottom, else top.
// Rounds halves to even.
PictureRect PlacePicture(int64_t w, int64_t h, int W, int H, int dx, int dy,
                         const std::array<int32_t, 4>& borders, uint8_t posX, uint8_t posY);

// Landscape for orientation 0 when the picture is wider than high, for 2; portrait
// for 0 otherwise and for 1; any other value keeps `current`.
bool LandscapeFor(uint8_t orientation, int64_t w, int64_t h, bool current);

// Prints one picture file on a page of the selected printer.
class PicturePrinter {
 public:
  explicit PicturePrinter(const QString& fileName);

  void SetOrientation(uint8_t value) { Orientation = value; }
  // PosX in the low byte, PosY in the high byte.
  void SetPosition(uint16_t value) {
    PosX = static_cast<uint8_t>(value & 0xFF);
    PosY = static_cast<uint8_t>(value >> 8);
  }
  void SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Borders = {left, top, right, bottom};
  }

  // Prints the picture through the selected printer into the file f.
  void PrintToFile(const QString& f);

  // The picture's page `index` (only 0 exists), or none. Raises for a file of
  // another kind than BMP, JPEG, PNG or GIF.
  static std::unique_ptr<PictureSource> LoadPicture(const QString& name, int index);

  QString FileName;
  uint8_t Orientation = 0;
  uint8_t PosX = 1;
  uint8_t PosY = 1;
  std::array<int32_t, 4> Borders = {10, 10, 10, 10};
};

}  // namespace qm
