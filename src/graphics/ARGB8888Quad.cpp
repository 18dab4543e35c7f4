// Four-cornered drawing of TARGB8888: the edge walk into the destination's span table, the span
// fill with 12-bit fixed-point texture stepping, the two-image mixes and the quad fill.
//
// Float steps along a span may drift a little below 0 at its far end; positions are clamped at 0
// there, so no read ever falls before a picture's first pixel (a valid position is never changed).
#include <algorithm>
#include <cmath>

#include "graphics/ARGB8888Lib.h"
#include "graphics/ARGB8888Pixels.h"
#include "graphics/uMotionTables.h"

namespace zuv {

using argb::Kernels;
using argb::RowWritten;
using argb::TruncToInt;

namespace {

// Start values of an untouched row. The right end lies far left of the left end, so the width
// tests of both drawing loops drop the row, while a corner inside the picture replaces both
// values.
constexpr float kNoLeft = 16777215.0f;
constexpr float kNoRight = -1.0f;
// Pixels handled per pass. It bounds the two stack buffers of RunQuad at 2048 bytes each, whatever
// the span's width.
constexpr size_t kChunk = 512;

int32_t ClampByteArg(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// One end of an edge with its texture attributes.
struct TVertex {
    // (u, v) is the position in the first picture and (s, t) the one in the second. All five
    // values are stepped together along an edge.
    float x, u, v, s, t;
};

struct TBand {
    int64_t top;   // first band row, at least 0
    int64_t last;  // last band row, below the destination height
};

// Cuts the clip range, whose bottom is exclusive, to the image and turns it into inclusive rows. A
// clip of 10 to 50 on a height of 40 gives rows 10 to 39. False means that no row is left and the
// band must not be used.
bool MakeBand(int32_t clipTop, int32_t clipBottom, int32_t height, TBand& band) {
    band.top = std::max<int64_t>(clipTop, 0);
    band.last = std::min<int64_t>(clipBottom, height) - 1;
    return band.top <= band.last;
}

// The table lives on between draws and is resized only when its size differs from the height. Only
// band rows are reset, and only their x ends: other rows keep old values, so the drawing loops
// must stay inside the band. Texture values are stale until TakeLeft or TakeRight writes them.
void ResetSpans(std::vector<TSpanRecord>& spans, int32_t height, const TBand& band) {
    if (spans.size() != size_t(height)) spans.resize(size_t(height));
    for (int64_t y = band.top; y <= band.last; ++y) {
        spans[size_t(y)].leftX = kNoLeft;
        spans[size_t(y)].rightX = kNoRight;
    }
}

// The texture values are copied together with x, so a span end always carries the attributes of
// the edge point that set it.
inline void TakeLeft(TSpanRecord& r, const TVertex& p) {
    r.leftX = p.x;
    r.uLeft = p.u;
    r.vLeft = p.v;
    r.sLeft = p.s;
    r.tLeft = p.t;
}

inline void TakeRight(TSpanRecord& r, const TVertex& p) {
    r.rightX = p.x;
    r.uRight = p.u;
    r.vRight = p.v;
    r.sRight = p.s;
    r.tRight = p.t;
}

// Walks the four edges of corners p[0..3] at rows yRow[0..3] into the span rows of the band.
// Returns the first and last row the quad touches, clamped to the image.
void WalkEdges(std::vector<TSpanRecord>& spans, const TVertex p[4], const float y[4],
               const int64_t yRow[4], int32_t height, const TBand& band, int64_t& first,
               int64_t& last) {
    first = INT64_MAX;
    last = INT64_MIN;
    for (int i = 0; i < 4; ++i) {
        const int a = i, b = (i + 1) & 3;
        // An edge within one row has no slope to step along; its two ends compete directly for the
        // ends of that row. This also keeps the row difference n below from being 0.
        if (yRow[a] == yRow[b]) {
            const int64_t ty = yRow[a];
            first = std::min(first, ty);
            last = std::max(last, ty);
            // Tested against the image height, not the band, since this only guards the table
            // index. A row written outside the band is not drawn and is reset before a later draw
            // uses it.
            if (ty < 0 || ty >= height) continue;
            const TVertex& lo = p[a].x <= p[b].x ? p[a] : p[b];
            const TVertex& hi = p[a].x <= p[b].x ? p[b] : p[a];
            TSpanRecord& r = spans[size_t(ty)];
            if (lo.x < r.leftX) TakeLeft(r, lo);
            if (hi.x > r.rightX) TakeRight(r, hi);
            continue;
        }
        // Walks downward from the upper corner whichever way round the quad is given, so the row
        // count n is positive.
        const int s = y[a] < y[b] ? a : b, e = s == a ? b : a;
        const int64_t ts = yRow[s], te = yRow[e];
        first = std::min(first, ts);
        last = std::max(last, te);
        const float n = float(te - ts);
        const TVertex& ps = p[s];
        const TVertex& pe = p[e];
        TVertex step{0, 0, 0, 0, 0};
        // An edge from one row to the next keeps a step of 0, so without the jump to the band
        // below, both its rows take the upper corner's values.
        if (te - ts >= 2) {
            step = {(pe.x - ps.x) / n, (pe.u - ps.u) / n, (pe.v - ps.v) / n, (pe.s - ps.s) / n,
                    (pe.t - ps.t) / n};
        }
        TVertex cur = ps;
        int64_t row = ts;
        // Jumps to the first band row instead of stepping through rows that are not drawn, which
        // also keeps the table index from going negative. For an edge from row -20 to 60 with the
        // band starting at 0, t is 20 / 80 = 0.25, so x from 100 to 180 starts at 120.
        if (row < band.top) {
            const float t = float(band.top - ts) / n;
            cur = {ps.x + (pe.x - ps.x) * t, ps.u + (pe.u - ps.u) * t, ps.v + (pe.v - ps.v) * t,
                   ps.s + (pe.s - ps.s) * t, ps.t + (pe.t - ps.t) * t};
            row = band.top;
        }
        // The end row is included, so edges that meet in a corner both reach its row. An edge
        // wholly above or below the band has its end before its start, and the loop does not run.
        const int64_t end = std::min(te, band.last);
        for (; row <= end; ++row) {
            TSpanRecord& r = spans[size_t(row)];
            // Each edge may widen the row on either side, so neither the order of the edges nor
            // the winding of the corners matters.
            if (r.leftX > cur.x) TakeLeft(r, cur);
            if (cur.x > r.rightX) TakeRight(r, cur);
            cur.x += step.x;
            cur.u += step.u;
            cur.v += step.v;
            cur.s += step.s;
            cur.t += step.t;
        }
    }
    // A quad wholly above or below the image ends with first greater than last, which leaves the
    // drawing loops without rows.
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, int64_t(height) - 1);
}

// Texture corners nudged inside a w x h picture.
void NudgeInside(float c[4], double size) {
    for (int i = 0; i < 4; ++i) {
        // The shift of 0.2 keeps a corner that sits on a pixel boundary from truncating into the
        // pixel before it, and the upper limit keeps the far corner in the last pixel. With size
        // 64, corner 0 becomes 0.2 and corner 64 becomes 63.2, so the truncated columns are 0 and
        // 63.
        double v = double(c[i]) + 0.2;
        if (v < 0) v = 0;
        if (v > size - 0.8) v = size - 0.8;
        c[i] = float(v);
    }
}

// Corners 1 and 3 move 1 pixel and corner 2 a diagonal pixel toward corner 0, so that the spans
// of neighbouring quads do not overlap.
void PullInCorners(float x[4], float y[4]) {
    static const float kDistance[4] = {0.0f, 1.0f, 1.4142135f, 1.0f};
    for (int i = 1; i < 4; ++i) {
        const float dx = x[0] - x[i], dy = y[0] - y[i];
        const float len = std::sqrt(dx * dx + dy * dy);
        // Corners closer than one pixel stay where they are, which also avoids dividing by a
        // length of 0. Written as a negation so that a NaN length is skipped too.
        if (!(len >= 1.0f)) continue;
        // For corner 0 at (0, 0), a corner 1 at (100, 0) moves to (99, 0) and a corner 2 at (100,
        // 100) moves to about (99, 99).
        x[i] += dx / len * kDistance[i];
        y[i] += dy / len * kDistance[i];
    }
}

// Fixed-point stepping along one span for one picture.
struct TSpanStep {
    // Positions and steps in 1/4096 of a picture pixel. They start out as 32-bit values but are
    // held in 64 bits, so a step times a column offset cannot overflow.
    int64_t u, du, v, dv;
};

// Start and step of attribute pair (a, b) along a span; `t` is the start parameter when the span
// began left of the image.
TSpanStep SpanStep(float aLeft, float aRight, float bLeft, float bRight, bool clipped, float t,
                   float f) {
    TSpanStep s;
    // A span cut at the left border starts at the value found at column 0, by linear interpolation
    // between the two ends.
    if (clipped) {
        s.u = TruncToInt(double((1 - t) * aLeft + t * aRight) * 4096);
        s.v = TruncToInt(double((1 - t) * bLeft + t * bRight) * 4096);
    } else {
        s.u = TruncToInt(double(aLeft) * 4096);
        s.v = TruncToInt(double(bLeft) * 4096);
    }
    // f is 1 over the span's width, so this is the change per destination pixel. From u = 10 to u
    // = 74 over 128 pixels the step is 64 / 128 * 4096 = 2048, half a picture pixel. The step
    // comes from the whole span, cut or not, so clipping does not change the scale.
    s.du = TruncToInt(double((aRight - aLeft) * f) * 4096);
    s.dv = TruncToInt(double((bRight - bLeft) * f) * 4096);
    return s;
}

// Moves xe left until the positions stay below the picture's size; false if the span starts
// outside it.
bool TrimSpan(const TSpanStep& s, int64_t w, int64_t h, int64_t x0, int64_t& xe) {
    // The limits are exclusive and in the same 1/4096 units. Since the start is inside them, the
    // loops that move xe back stop at x0 at the latest, and a span that had a pixel keeps at least
    // one. Positions below 0 are not trimmed here; the sampling clamps them.
    const int64_t ul = w * 4096, vl = h * 4096;
    if (s.u >= ul || s.v >= vl) return false;
    while (xe >= x0 && s.u + s.du * (xe - x0) >= ul) --xe;
    while (xe >= x0 && s.v + s.dv * (xe - x0) >= vl) --xe;
    return true;
}

// Fills `out` with n samples of a picture from column offset i of a span.
void Sample(const TARGB8888& pic, const TSpanStep& s, int64_t i, size_t n, uint32_t* out) {
    // The position is computed from the span's start for each piece and not carried over from the
    // last one, so cutting a span into pieces does not change its pixels.
    const int64_t u = s.u + s.du * i, v = s.v + s.dv * i;
    const int64_t ue = u + s.du * int64_t(n - 1), ve = v + s.dv * int64_t(n - 1);
    constexpr int64_t kLow = -(int64_t(1) << 30), kHigh = int64_t(1) << 30;
    // Positions change linearly, so testing the two ends covers all those between. Within these
    // limits they can be handed to the row loop as 32-bit values.
    if (std::min(u, ue) > kLow && std::min(v, ve) > kLow && std::max(u, ue) < kHigh &&
        std::max(v, ve) < kHigh) {
        Kernels().sampleRow(out, pic.Pixels(), size_t(pic.Width()), int32_t(u), int32_t(s.du),
                            int32_t(v), int32_t(s.dv), n);
        return;
    }
    // Steps far out of range (from non-finite corners): sample in 64 bits.
    for (size_t k = 0; k < n; ++k) {
        const int64_t cu = std::max<int64_t>(0, u + s.du * int64_t(k));
        const int64_t cv = std::max<int64_t>(0, v + s.dv * int64_t(k));
        out[k] = pic.Row(int32_t(cv >> 12))[cu >> 12];
    }
}

// Selects what RunQuad does with the second picture. With None there is no second picture and the
// samples of the first are blended directly.
enum class TMix { None, CrossFade, RuleReveal, Masked };

// All that RunQuad needs besides the quad and the clip rows. MakeJob fills the colour words and
// the mode; a two-picture draw then sets b, mix and amount, and a rule reveal also ruleM and
// ruleH. The pictures are borrowed and must outlive the call.
struct TQuadJob {
    const TARGB8888* a = nullptr;  // the object (u, v)
    const TARGB8888* b = nullptr;  // the second picture (s, t), or none
    TMix mix = TMix::None;
    uint32_t tintWord = 0, addWord = 0, mode = 0;
    int32_t amount = 0;  // fade, progress or mask amount
    int32_t ruleM = 1, ruleH = 0;
};

// The per-pixel mix of a rule reveal or a mask (scalar: neither is on a hot path).
void MixRow(const TQuadJob& job, uint32_t* a, const uint32_t* b, size_t n) {
    if (job.mix == TMix::RuleReveal) {
        for (size_t i = 0; i < n; ++i) {
            // Only the lowest byte of the rule pixel counts; its other channels and its alpha are
            // ignored.
            const int64_t r = b[i] & 0xFF;
            // The distance of the rule value above ruleH, scaled by ruleM, becomes a weight of 0
            // to 127. Since the weight is divided by 128, a fully revealed pixel of alpha 255 gets
            // 255 * 127 >> 7 = 253. Colour is kept and only alpha falls.
            const uint32_t q = uint32_t(std::clamp<int64_t>((r - job.ruleH) * job.ruleM, 0, 255) >> 1);
            a[i] = (a[i] & 0xFFFFFFu) | ((((a[i] >> 24) * q) >> 7) << 24);
        }
    } else {
        // The amount decides how far the masked alpha m is moved back toward the original: 255
        // gives k = 0, the full mask. With alpha 200, mask 128 and amount 127, m is 100, k is 64
        // and the result is 100 + (100 * 64 >> 7) = 150.
        const int32_t k = (255 - job.amount) >> 1;
        for (size_t i = 0; i < n; ++i) {
            const int32_t al = int32_t(a[i] >> 24);
            const int32_t m = (al * int32_t(b[i] & 0xFF)) >> 8;
            const int32_t x = m + (((al - m) * k) >> 7);
            a[i] = (a[i] & 0xFFFFFFu) | (uint32_t(argb::ClampByte(x)) << 24);
        }
    }
}

// Draws one quad in two passes: the edges are first walked into the destination's span table, then
// each band row is sampled, mixed and blended in pieces. Callers have already ruled out empty
// pictures and the fades that need no mix. The order matters: the corners are adjusted before the
// walk, and the table is reset before it, or ends from an earlier draw would widen the spans.
void RunQuad(const TQuadJob& job, TARGB8888& dest, const TQuad& record, int32_t clipTop,
             int32_t clipBottom) {
    const TARGB8888& a = *job.a;
    const bool two = job.b != nullptr;
    TQuad q = record;
    NudgeInside(q.u, a.Width());
    NudgeInside(q.v, a.Height());
    if (two) {
        NudgeInside(q.s, job.b->Width());
        NudgeInside(q.t, job.b->Height());
    }
    PullInCorners(q.x, q.y);

    const int32_t hd = dest.Height(), wd = dest.Width();
    TBand band;
    if (!MakeBand(clipTop, clipBottom, hd, band)) return;
    std::vector<TSpanRecord>& spans = dest.SpanTable();
    ResetSpans(spans, hd, band);
    TVertex p[4];
    int64_t rows[4];
    for (int i = 0; i < 4; ++i) {
        p[i] = {q.x[i], q.u[i], q.v[i], q.s[i], q.t[i]};
        // Rows are truncated here, whereas FillQuad rounds them, so the two can cover different
        // rows for the same corners.
        rows[i] = TruncToInt(q.y[i]);
    }
    int64_t first, last;
    WalkEdges(spans, p, q.y, rows, hd, band, first, last);

    const auto& k = Kernels();
    uint32_t bufA[kChunk], bufB[kChunk];
    for (int64_t y = std::max(first, band.top); y <= std::min(last, band.last); ++y) {
        // Rows of the other interlace field are left out only at this point; the edge walk has to
        // cover them all to keep its steps right.
        if (!RowWritten(y)) continue;
        const TSpanRecord& r = spans[size_t(y)];
        // Drops spans narrower than half a pixel, and with them the rows no edge has touched.
        if (r.rightX - r.leftX < 0.5f) continue;
        int64_t x0 = RoundCoord(r.leftX);
        const int64_t x1 = RoundCoord(r.rightX);
        if (x1 < 0 || x0 >= wd) continue;
        const int64_t n = x1 - x0;
        // Both ends may round to the same column. The step is then 0 and the single pixel shows
        // the left end's position.
        const float f = n > 0 ? float(1.0 / double(n)) : 0.0f;
        const bool clipped = x0 < 0;
        // The share of the span hidden left of the image; it has to be taken before x0 is set to
        // 0. A span from -30 to 70 has n = 100 and t = 0.3.
        const float t = clipped ? float(-x0) * f : 0.0f;
        if (clipped) x0 = 0;
        const TSpanStep sa = SpanStep(r.uLeft, r.uRight, r.vLeft, r.vRight, clipped, t, f);
        // The right column is drawn too, so xe is inclusive, unlike the right end in FillQuad.
        int64_t xe = std::min<int64_t>(wd - 1, x1);
        if (!TrimSpan(sa, a.Width(), a.Height(), x0, xe)) continue;
        TSpanStep sb{};
        if (two) {
            sb = SpanStep(r.sLeft, r.sRight, r.tLeft, r.tRight, clipped, t, f);
            // Trims the same xe again, so the columns that remain are valid in both pictures. A
            // row whose start lies outside either picture is skipped whole.
            if (!TrimSpan(sb, job.b->Width(), job.b->Height(), x0, xe)) continue;
        }
        uint32_t* d = dest.Row(int32_t(y));
        for (int64_t x = x0; x <= xe; x += int64_t(kChunk)) {
            // The last piece takes what remains: 1200 pixels are drawn as 512, 512 and 176.
            const size_t cn = size_t(std::min<int64_t>(int64_t(kChunk), xe - x + 1));
            Sample(a, sa, x - x0, cn, bufA);
            if (two) {
                Sample(*job.b, sb, x - x0, cn, bufB);
                // Both mixes write their result over bufA, so the blend below reads the same
                // buffer with or without a second picture.
                if (job.mix == TMix::CrossFade)
                    k.crossFadeRow(bufA, bufA, bufB, cn, uint32_t(job.amount));
                else
                    MixRow(job, bufA, bufB, cn);
            }
            k.blendRow(d + x, bufA, cn, job.tintWord, job.addWord, job.mode);
        }
    }
}

TQuadJob MakeJob(const TARGB8888& a, uint32_t tint, int32_t opacity, uint32_t addColor,
                 uint8_t mode, bool opaque) {
    TQuadJob job;
    job.a = &a;
    job.tintWord = argb::TintWord(tint, uint32_t(opacity));
    job.addWord = argb::AddWord(addColor);
    job.mode = argb::ModeOf(mode);
    // An opaque source at opacity 255 gives the same pixels in alpha mode as in copy mode, even
    // when a tint lowers its alpha to 254, since (255 - 254) >> 1 is 0. The copy avoids reading
    // the destination. The caller must vouch for opaque: a mix that lowers alpha has to pass
    // false.
    if (job.mode == bmAlpha && opaque && opacity == 255) job.mode = bmCopy;
    return job;
}

}  // namespace

// Sends upright rectangles to the rectangle draws and everything else to RunQuad. A quad whose
// texture runs backwards in u or v fails the tests below and so takes the general path, which can
// step in either direction.
void TARGB8888::DrawQuad(TARGB8888* dest, const TQuad& quad, uint32_t tint, int32_t opacity,
                         uint32_t addColor, uint8_t mode, int32_t clipTop,
                         int32_t clipBottom) const {
    opacity = ClampByteArg(opacity);
    if (!dest || dest->Empty() || Empty() || opacity == 0) return;
    int32_t X[4], Y[4];
    for (int i = 0; i < 4; ++i) {
        X[i] = TruncToInt(quad.x[i]);
        Y[i] = TruncToInt(quad.y[i]);
    }
    // An upright rectangle is a plain or a scaled rectangle draw.
    if (X[0] < X[2] && Y[0] < Y[2] && quad.u[0] < quad.u[2] && quad.v[0] < quad.v[2] &&
        Y[0] == Y[1] && Y[3] == Y[2] && X[0] == X[3] && X[1] == X[2]) {
        // Equal truncated sizes in picture and destination mean no scaling: u from 0 to 64 drawn
        // at x from 10 to 74 is a plain draw. Both axes have to match, otherwise the stretched
        // draw is used.
        if (int64_t(TruncToInt(double(quad.u[2]) - quad.u[0])) == int64_t(X[2]) - X[0] &&
            int64_t(TruncToInt(double(quad.v[2]) - quad.v[0])) == int64_t(Y[2]) - Y[0]) {
            Draw(dest, quad.x[0], quad.y[0], quad.u[0], quad.v[0], quad.u[2], quad.v[2], tint,
                 opacity, addColor, mode, clipTop, clipBottom);
        } else {
            DrawStretched(dest, quad.x[0], quad.y[0], quad.x[2], quad.y[2], quad.u[0], quad.v[0],
                          quad.u[2], quad.v[2], tint, opacity, addColor, mode, clipTop,
                          clipBottom);
        }
        return;
    }
    RunQuad(MakeJob(*this, tint, opacity, addColor, mode, !HasTransparency()), *dest, quad,
            clipTop, clipBottom);
}

// The ends of the fade need only one picture and are passed on to DrawQuad. What remains is fade 1
// to 254, the range CrossFadePixel expects.
void TARGB8888::DrawQuadCrossFade(TARGB8888* dest, const TARGB8888* second, const TQuad& quad,
                                  uint32_t tint, int32_t opacity, uint32_t addColor,
                                  int32_t fade, uint8_t mode, int32_t clipTop,
                                  int32_t clipBottom) const {
    opacity = ClampByteArg(opacity);
    fade = ClampByteArg(fade);
    if (!dest || dest->Empty() || Empty() || !second || opacity == 0) return;
    if (fade == 0) {
        DrawQuad(dest, quad, tint, opacity, addColor, mode, clipTop, clipBottom);
        return;
    }
    if (fade == 255) {
        TQuad q = quad;
        // The second picture is now drawn as the first, so its own corners (s, t) must take the
        // place of (u, v).
        std::copy(quad.s, quad.s + 4, q.u);
        std::copy(quad.t, quad.t + 4, q.v);
        second->DrawQuad(dest, q, tint, opacity, addColor, mode, clipTop, clipBottom);
        return;
    }
    // Tested only after the fade 0 case, so an empty second picture does not stop the first from
    // being drawn alone. A null one has already ended the call.
    if (second->Empty()) return;
    // The mix of two opaque pictures is opaque, so the copy shortcut of DrawQuad holds for it.
    TQuadJob job = MakeJob(*this, tint, opacity, addColor, mode,
                           !HasTransparency() && !second->HasTransparency());
    job.b = second;
    job.mix = TMix::CrossFade;
    job.amount = fade;
    RunQuad(job, *dest, quad, clipTop, clipBottom);
}

// Reveals the picture where the rule is bright first. The threshold falls as progress grows, and
// MixRow turns each rule value's distance above it into alpha. Progress 0 draws nothing and 255 is
// a plain DrawQuad, so the threshold is needed only for 1 to 254.
void TARGB8888::DrawQuadRuleReveal(TARGB8888* dest, const TARGB8888* rule, const TQuad& quad,
                                   uint32_t tint, int32_t opacity, uint32_t addColor,
                                   int32_t progress, int32_t softness, uint8_t mode,
                                   int32_t clipTop, int32_t clipBottom) const {
    opacity = ClampByteArg(opacity);
    progress = ClampByteArg(progress);
    if (!dest || dest->Empty() || Empty() || !rule || opacity == 0 || progress == 0) return;
    if (progress == 255) {
        DrawQuad(dest, quad, tint, opacity, addColor, mode, clipTop, clipBottom);
        return;
    }
    if (rule->Empty()) return;
    // The rule lowers alpha, so the mix is never known to be opaque.
    TQuadJob job = MakeJob(*this, tint, opacity, addColor, mode, false);
    job.b = rule;
    job.mix = TMix::RuleReveal;
    job.amount = progress;
    // The multiplier sets how steep the edge is: softness 0 to 7 gives 1 to 128, negative values
    // count as 0, and 8 or more gives 16.
    job.ruleM = softness < 8 ? (1 << std::max(softness, 0)) : 16;
    const int32_t c = 256 / job.ruleM;
    // c is the width of the soft edge in rule levels, and the threshold runs from 255 at progress
    // 0 down to -c at 255. For softness 3 and progress 127, ruleM is 8, c is 32 and ruleH is 128 *
    // 287 / 255 - 32 = 112. Rule values up to 112 are hidden, 128 is about half visible and 144 or
    // more is fully shown.
    job.ruleH = ((255 - progress) * (c + 255)) / 255 - c;
    RunQuad(job, *dest, quad, clipTop, clipBottom);
}

void TARGB8888::DrawQuadMasked(TARGB8888* dest, const TARGB8888* mask, const TQuad& quad,
                               uint32_t tint, int32_t opacity, uint32_t addColor, int32_t amount,
                               uint8_t mode, int32_t clipTop, int32_t clipBottom) const {
    opacity = ClampByteArg(opacity);
    amount = ClampByteArg(amount);
    if (!dest || dest->Empty() || Empty() || !mask || opacity == 0) return;
    // Amount 0 means that the mask has no effect. Taking the plain draw also keeps alpha exact, as
    // k = 127 in MixRow would stop just short of the original.
    if (amount == 0) {
        DrawQuad(dest, quad, tint, opacity, addColor, mode, clipTop, clipBottom);
        return;
    }
    if (mask->Empty()) return;
    TQuadJob job = MakeJob(*this, tint, opacity, addColor, mode, false);
    job.b = mask;
    job.mix = TMix::Masked;
    job.amount = amount;
    RunQuad(job, *dest, quad, clipTop, clipBottom);
}

void TARGB8888::FillQuad(const TQuad& quad, uint32_t tint, uint32_t addColor, int32_t opacity,
                         uint8_t modeByte, int32_t clipTop, int32_t clipBottom) {
    opacity = ClampByteArg(opacity);
    if (Empty()) return;
    // The fill colour is tint plus add colour, each channel held at 255, with the opacity as
    // alpha: 200 + 100 gives 255 and does not carry into the next channel.
    uint32_t colour = uint32_t(opacity) << 24;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t sum = ((tint >> (8 * ch)) & 0xFF) + ((addColor >> (8 * ch)) & 0xFF);
        colour |= std::min<uint32_t>(sum, 255) << (8 * ch);
    }
    uint32_t mode = argb::ModeOf(modeByte);
    // As for FillRect: a transparent colour changes nothing except in the storing mode.
    if (mode != bmCopy && opacity == 0) return;
    int32_t X[4], Y[4];
    for (int i = 0; i < 4; ++i) {
        X[i] = TruncToInt(quad.x[i]);
        Y[i] = TruncToInt(quad.y[i]);
    }
    // Corners that form an upright rectangle after truncation go to FillRect. It gets the raw mode
    // byte, not the reduced mode.
    if (Y[0] == Y[1] && Y[3] == Y[2] && X[0] == X[3] && X[1] == X[2]) {
        FillRect(colour, modeByte, quad.x[0], quad.y[0], quad.x[2], quad.y[2], clipTop,
                 clipBottom);
        return;
    }
    const int32_t w = Width(), h = Height();
    // If the picture's four corner pixels all lie in a convex quad, so does everything between
    // them, and the whole picture can be filled without walking edges.
    if (PointInQuad(quad.x, quad.y, 0, 0) && PointInQuad(quad.x, quad.y, float(w - 1), 0) &&
        PointInQuad(quad.x, quad.y, float(w - 1), float(h - 1)) &&
        PointInQuad(quad.x, quad.y, 0, float(h - 1))) {
        FillRect(colour, modeByte, 0, 0, float(w), float(h), clipTop, clipBottom);
        return;
    }
    TBand band;
    if (!MakeBand(clipTop, clipBottom, h, band)) return;
    ResetSpans(spans_, h, band);
    TVertex p[4];
    int64_t rows[4];
    for (int i = 0; i < 4; ++i) {
        // A fill has no texture, so the attributes are 0 and only the x ends of the spans are
        // used.
        p[i] = {quad.x[i], 0, 0, 0, 0};
        rows[i] = RoundCoord(quad.y[i]);
    }
    int64_t first, last;
    WalkEdges(spans_, p, quad.y, rows, h, band, first, last);
    // At opacity 255 the blend weight k is 0 and the result is the colour itself, so storing it
    // gives the same pixels.
    if (mode == bmAlpha && opacity == 255) mode = bmCopy;
    const auto& k = Kernels();
    for (int64_t y = std::max(first, band.top); y <= std::min(last, band.last); ++y) {
        if (!RowWritten(y)) continue;
        const TSpanRecord& r = spans_[size_t(y)];
        if (r.rightX < r.leftX) continue;
        const int64_t x0 = std::max<int64_t>(0, RoundCoord(r.leftX));
        // The right end is exclusive here: a span from 10 to 20 fills the ten columns 10 to 19,
        // and neighbouring fills that share an edge do not both write its column.
        const int64_t xEnd = std::min<int64_t>(w, RoundCoord(r.rightX));
        if (x0 >= w || xEnd < 0 || x0 >= xEnd) continue;
        k.fillRow(Row(int32_t(y)) + x0, size_t(xEnd - x0), colour, mode);
    }
}

}  // namespace zuv
