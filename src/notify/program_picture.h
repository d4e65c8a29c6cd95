// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

namespace tovalin {

// The program's picture: a disk with a pulse line, painted at any size (33 x 33 in pop-ups).
QPixmap ProgramPicture(int size);

} // namespace tovalin
