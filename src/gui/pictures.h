#pragma once
#include <QIcon>

namespace qm {

// The window's own pictures, drawn in code so that they scale to any screen: the
// key for encryption on and off, the joined pages for combining on and off, and the
// program's icon.
QIcon KeyPicture(bool encrypted);
QIcon CombinePicture(bool combined);
QIcon ProgramIcon();

}  // namespace qm
