/*
 * Clips a source box mapped onto a destination box while keeping the mapping between them.
 * ClipMapped orders the edges, cuts the destination first and lets the source follow, then cuts
 * the source and lets the destination follow. Extents runs before both rounds because its positive
 * sides are the divisors in MapEdges.
 */
#include "graphics/ARGB8888Clip.h"

namespace zuv {

namespace {

// The edges of [a1, a2] where [b1, b2] is cut to [n1, n2], in proportion.
void MapEdges(int64_t a1, int64_t a2, int64_t b1, int64_t b2, int64_t n1, int64_t n2,
              int64_t& out1, int64_t& out2) {
    // The inputs come by value, so the outputs may be the same variables. Side 0..100 on 0..50 cut
    // to 10..50 gives 1000 / 50 = 20 and 100.
    const int64_t span = b2 - b1;
    out1 = (a2 * (n1 - b1) + (b2 - n1) * a1) / span;
    out2 = (a2 * (n2 - b1) + (b2 - n2) * a1) / span;
}

bool Extents(const TMappedBox& b) {
    return b.x2 - b.x1 > 0 && b.y2 - b.y1 > 0 && b.sx2 - b.sx1 > 0 && b.sy2 - b.sy1 > 0;
}

}  // namespace

bool ClipMapped(TMappedBox& b, int64_t wd, int64_t hd, int64_t ws, int64_t hs) {
    if (b.x2 < b.x1) std::swap(b.x1, b.x2);
    if (b.y2 < b.y1) std::swap(b.y1, b.y2);
    if (b.sx2 < b.sx1) std::swap(b.sx1, b.sx2);
    if (b.sy2 < b.sy1) std::swap(b.sy1, b.sy2);
    if (!Extents(b)) return false;

    const int64_t nx1 = std::max<int64_t>(b.x1, 0), ny1 = std::max<int64_t>(b.y1, 0);
    const int64_t nx2 = std::min(b.x2, wd), ny2 = std::min(b.y2, hd);
    MapEdges(b.sx1, b.sx2, b.x1, b.x2, nx1, nx2, b.sx1, b.sx2);
    MapEdges(b.sy1, b.sy2, b.y1, b.y2, ny1, ny2, b.sy1, b.sy2);
    b.x1 = nx1; b.y1 = ny1; b.x2 = nx2; b.y2 = ny2;
    if (b.x1 > wd || b.y1 > hd || b.x2 < 0 || b.y2 < 0 || !Extents(b)) return false;

    const int64_t tx1 = std::max<int64_t>(b.sx1, 0), ty1 = std::max<int64_t>(b.sy1, 0);
    const int64_t tx2 = std::min(b.sx2, ws), ty2 = std::min(b.sy2, hs);
    MapEdges(b.x1, b.x2, b.sx1, b.sx2, tx1, tx2, b.x1, b.x2);
    MapEdges(b.y1, b.y2, b.sy1, b.sy2, ty1, ty2, b.y1, b.y2);
    b.sx1 = tx1; b.sy1 = ty1; b.sx2 = tx2; b.sy2 = ty2;
    // A source starting exactly at ws passes with zero width.
    return tx1 <= ws && ty1 <= hs && tx2 >= 0 && ty2 >= 0;
}

}  // namespace zuv
