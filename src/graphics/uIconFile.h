// The game's window icon ("icon.ico"): the icon directory and its entries, either device-
// independent bitmaps (1, 4, 8, 24 or 32 bits, with the transparency mask) or embedded PNG.
#pragma once
#include <string>
#include <string_view>

#include "graphics/uImageFile.h"

namespace zuv {

// The largest entry (then the deepest) that decodes, as top-down ARGB words. False with the reason
// (naming the entry) for a damaged or unsupported file; the result is then empty.
bool DecodeIcon(std::string_view bytes, TPixelBuffer& out, std::string* why = nullptr);

}  // namespace zuv
