// The integer clipping of a source rectangle placed in a destination, shared by the picture's
// draws and the copy to the display surface so that both agree on every edge.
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

// A destination box and the source box mapped onto it, clipped against a destination of Wd x Hd
// and a source of Ws x Hs so that the mapping between them is kept (edges move in proportion,
// divisions truncate toward zero). False when the boxes miss the images; the caller checks the
// extent that remains. The products are formed in 128 bits, so coordinates anywhere within
// +-2^40 (far beyond what 32-bit scripts and scales produce) cannot overflow.
struct TMappedBoxes {
    int64_t x1, y1, x2, y2;
    int64_t sx1, sy1, sx2, sy2;
};

// The edge that moves with `edge`: (far * (edge - from) + (to - edge) * near) div (to - from),
// where near-far is the other box's side and from-to the side `edge` cuts.
inline int64_t MovedEdge(int64_t near, int64_t far, int64_t edge, int64_t from, int64_t to) {
    const __int128 n = static_cast<__int128>(far) * (edge - from) + static_cast<__int128>(to - edge) * near;
    return static_cast<int64_t>(n / (to - from));
}

inline bool ClipMapped(TMappedBoxes& b, int64_t wd, int64_t hd, int64_t ws, int64_t hs) {
    if (b.x2 < b.x1) std::swap(b.x1, b.x2);
    if (b.y2 < b.y1) std::swap(b.y1, b.y2);
    if (b.sx2 < b.sx1) std::swap(b.sx1, b.sx2);
    if (b.sy2 < b.sy1) std::swap(b.sy1, b.sy2);
    auto extentsOk = [&] { return b.x2 - b.x1 > 0 && b.y2 - b.y1 > 0 && b.sx2 - b.sx1 > 0 && b.sy2 - b.sy1 > 0; };
    if (!extentsOk()) return false;
    // The destination against its image; the source edges follow.
    const int64_t nx1 = std::max<int64_t>(b.x1, 0), ny1 = std::max<int64_t>(b.y1, 0);
    const int64_t nx2 = std::min(b.x2, wd), ny2 = std::min(b.y2, hd);
    const int64_t sx1 = MovedEdge(b.sx1, b.sx2, nx1, b.x1, b.x2);
    const int64_t sx2 = MovedEdge(b.sx1, b.sx2, nx2, b.x1, b.x2);
    const int64_t sy1 = MovedEdge(b.sy1, b.sy2, ny1, b.y1, b.y2);
    const int64_t sy2 = MovedEdge(b.sy1, b.sy2, ny2, b.y1, b.y2);
    b = {nx1, ny1, nx2, ny2, sx1, sy1, sx2, sy2};
    if (b.x1 > wd || b.y1 > hd || b.x2 < 0 || b.y2 < 0 || !extentsOk()) return false;
    // The source against its image; the destination edges follow.
    const int64_t tx1 = std::max<int64_t>(b.sx1, 0), ty1 = std::max<int64_t>(b.sy1, 0);
    const int64_t tx2 = std::min(b.sx2, ws), ty2 = std::min(b.sy2, hs);
    const int64_t x1 = MovedEdge(b.x1, b.x2, tx1, b.sx1, b.sx2);
    const int64_t x2 = MovedEdge(b.x1, b.x2, tx2, b.sx1, b.sx2);
    const int64_t y1 = MovedEdge(b.y1, b.y2, ty1, b.sy1, b.sy2);
    const int64_t y2 = MovedEdge(b.y1, b.y2, ty2, b.sy1, b.sy2);
    b = {x1, y1, x2, y2, tx1, ty1, tx2, ty2};
    return tx1 <= ws && ty1 <= hs && tx2 >= 0 && ty2 >= 0;
}

}  // namespace zuv
