// Picture effects driven by option texts: a list of image options separated by "\", each a
// name and comma-separated integer arguments (decimal, or hexadecimal after "$"), applied in order
// to a working copy of a picture. The effects themselves are operations of TARGB8888.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/ARGB8888Lib.h"

namespace zuv {

// A new image that starts as a copy of `unfiltered` and has received every option of `options`
// in order; null when the text is empty or there is no picture. Option names not known are
// skipped; unreadable or missing arguments take their defaults. The copy's transparency flag is
// worked out from its pixels afterwards, since zooms open transparent gaps and resampling lowers
// alpha, so an opaque source may give a transparent result.
std::unique_ptr<TARGB8888> ApplyImageOptions(const TARGB8888* unfiltered, std::string_view options);

// The same applied to `image` itself (the form the animation's working copies take).
void ApplyImageOptionsTo(TARGB8888& image, const std::string& options);

// Bilinear resampling of the source box of `src` into the destination box of `dest` (boxes
// clipped together against both images; nothing happens when that rejects them). Where the
// destination box leaves a gap at a side, the whole destination is cleared to 0 first. The
// weights sum to 127 of 128, so each pass lowers every channel slightly (255 becomes 251).
void ResampleInto(const TARGB8888& src, TARGB8888& dest, int64_t dx1, int64_t dy1, int64_t dx2, int64_t dy2,
                  int64_t sx1, int64_t sy1, int64_t sx2, int64_t sy2);

// The largest blur radius used: a wider window only adds more of the edge pixels, and the bound
// keeps the window sums within 64 bits.
inline constexpr int32_t kMaxBlurRadius = 1 << 20;

}  // namespace zuv
