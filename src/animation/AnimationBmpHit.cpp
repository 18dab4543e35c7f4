#include "animation/AnimationBmpHit.h"

#include <algorithm>
#include <cmath>

#include "graphics/uMotionTables.h"

namespace zuv {
namespace {

bool InsideQuad(const TQuad& q, float x, float y) {
    if (PointInQuad(q.x, q.y, x, y)) return true;
    // A mirrored quad winds the other way.
    const float rx[4] = {q.x[3], q.x[2], q.x[1], q.x[0]};
    const float ry[4] = {q.y[3], q.y[2], q.y[1], q.y[0]};
    return PointInQuad(rx, ry, x, y);
}

// The alpha test: where the point's row crosses the quad's edges, the texel coordinates are
// interpolated along each edge, then across the row between the leftmost and rightmost crossing.
bool HitAlpha(const TCollusionEntry& e, float px, float py) {
    const TARGB8888* image = e.image;
    if (!image || image->Empty()) return false;
    const TQuad& q = e.quad;
    bool any = false;
    double lx = 0, lu = 0, lv = 0, rx = 0, ru = 0, rv = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        const double y0 = q.y[i], y1 = q.y[j];
        if (y0 == y1) continue;
        if (py < std::min(y0, y1) || py > std::max(y0, y1)) continue;
        const double t = (py - y0) / (y1 - y0);
        const double x = q.x[i] + (q.x[j] - q.x[i]) * t;
        const double u = q.u[i] + (q.u[j] - q.u[i]) * t;
        const double v = q.v[i] + (q.v[j] - q.v[i]) * t;
        if (!any || x < lx) lx = x, lu = u, lv = v;
        if (!any || x > rx) rx = x, ru = u, rv = v;
        any = true;
    }
    if (!any || px < lx || px > rx) return false;
    const double t = rx > lx ? (px - lx) / (rx - lx) : 0.0;
    const double u = lu + (ru - lu) * t, v = lv + (rv - lv) * t;
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    // Edges and rounding can land one texel outside the picture: hold to its border.
    const int32_t tx = std::clamp(int32_t(std::clamp(std::floor(u), -1.0, 1e9)), 0, image->Width() - 1);
    const int32_t ty = std::clamp(int32_t(std::clamp(std::floor(v), -1.0, 1e9)), 0, image->Height() - 1);
    return (image->Row(ty)[tx] >> 24) >= 128;
}

}  // namespace

void TCollusionStack::Push(const TCollusionEntry& entry) {
    if (count_ >= kCapacity) return;
    // Kept front to back by depth: higher depths are drawn later, so they lie in front.
    size_t at = count_;
    while (at > 0 && entries_[at - 1].depth < entry.depth) {
        entries_[at] = entries_[at - 1];
        --at;
    }
    entries_[at] = entry;
    ++count_;
}

bool HitEntry(const TCollusionEntry& entry, float x, float y) {
    return entry.image ? HitAlpha(entry, x, y) : InsideQuad(entry.quad, x, y);
}

bool TCollusionStack::HitTest(float x, float y) const {
    for (size_t i = 0; i < count_; ++i)
        if (HitEntry(entries_[i], x, y)) return true;
    return false;
}

}  // namespace zuv
