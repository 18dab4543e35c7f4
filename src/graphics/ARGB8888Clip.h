// The integer clipping of rectangles: a source rectangle placed unscaled in a destination (shared
// by the picture's draws and the copy to the display surface so that both agree on every edge),
// and a source box mapped onto a destination box of another size (text and scaled copies).
#pragma once
#include <algorithm>
#include <cstdint>

namespace zuv {

// A source rectangle placed in a destination, after clipping to both images.
struct TPlacedRect {
    int64_t x, y, sx1, sy1, width, height;
};

inline bool ClipPlaced(int64_t x, int64_t y, int64_t sx1, int64_t sy1, int64_t sx2, int64_t sy2,
                       int64_t ws, int64_t hs, int64_t wd, int64_t hd, TPlacedRect& out) {
    if (sx2 < sx1) std::swap(sx1, sx2);
    if (sy2 < sy1) std::swap(sy1, sy2);
    if (sx2 - sx1 <= 0 || sy2 - sy1 <= 0 || sx1 > ws || sy1 > hs || sx2 < 0 || sy2 < 0)
        return false;
    if (sx1 < 0) { x -= sx1; sx1 = 0; }
    if (sy1 < 0) { y -= sy1; sy1 = 0; }
    sx2 = std::min(sx2, ws);
    sy2 = std::min(sy2, hs);
    if (x > wd || y > hd || x + (sx2 - sx1) < 0 || y + (sy2 - sy1) < 0) return false;
    if (x < 0) { sx1 -= x; x = 0; }
    if (y < 0) { sy1 -= y; y = 0; }
    if (x + (sx2 - sx1) > wd) sx2 = sx1 + wd - x;
    if (y + (sy2 - sy1) > hd) sy2 = sy1 + hd - y;
    out = {x, y, sx1, sy1, sx2 - sx1, sy2 - sy1};
    return out.width > 0 && out.height > 0;
}

// A destination box and the source box mapped onto it. ClipMapped works in 64 bits, so that huge
// zooms cannot overflow its products.
struct TMappedBox {
    int64_t x1, y1, x2, y2;
    int64_t sx1, sy1, sx2, sy2;
};

// Clips the box against a destination of wd × hd and a source of ws × hs, moving the edges of the
// other box in proportion ("div" truncating towards zero). False when nothing is left; after true
// the caller still checks the extents that remain (they may be 0).
bool ClipMapped(TMappedBox& b, int64_t wd, int64_t hd, int64_t ws, int64_t hs);

}  // namespace zuv
