// SPDX-License-Identifier: GPL-3.0-or-later
// Builds whose Qt lacks its Svg module (Qt for MinGW here) save no SVG picture.
#include "view/picture_format.h"

namespace ionlog {

std::vector<PictureFormat> OptionalPictureFormats() { return {}; }

}  // namespace ionlog
