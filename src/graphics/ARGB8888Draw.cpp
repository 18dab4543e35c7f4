// Rectangle drawing of TARGB8888: unscaled and scaled draws, the rule wipe, fills, copies and the
// alpha operations. Clipping is done in 64-bit integers so that coordinates from scripts near the
// 32-bit limits cannot overflow; the pixel loops come from the kernel table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "graphics/ARGB8888Lib.h"
#include "graphics/ARGB8888Clip.h"
#include "graphics/ARGB8888Pixels.h"

namespace zuv {

using argb::Kernels;
using argb::RowWritten;

namespace {

int32_t ClampOpacity(int32_t opacity) { return opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity); }

// The rows r of a rectangle at y that lie in the clip band.
bool BandRows(int64_t y, int64_t height, int64_t clipTop, int64_t clipBottom, int64_t& first,
              int64_t& end) {
    // Rows count from the rectangle's own top. With y = 50, height 30 and the band 60..120, first
    // is 10 and end is 30, so destination rows 60 to 79 are drawn.
    first = std::max<int64_t>(0, clipTop - y);
    end = std::min<int64_t>(height, clipBottom - y);
    return first < end;
}

// A fill rectangle ordered and clamped to a w x h image.
bool ClipFill(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, int64_t w, int64_t h) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return false;
    if (x1 > w || y1 > h || x2 < 0 || y2 < 0) return false;
    x1 = std::clamp<int64_t>(x1, 0, w);
    x2 = std::clamp<int64_t>(x2, 0, w);
    y1 = std::clamp<int64_t>(y1, 0, h);
    y2 = std::clamp<int64_t>(y2, 0, h);
    // A rectangle that merely touches the image passes the tests above and collapses in the clamp:
    // 100..120 in a width of 100 becomes 100..100.
    return x2 - x1 >= 1 && y2 - y1 >= 1;
}

// Common body of Draw and CopyTo. ClipPlaced fits the rectangle into both images and BandRows cuts
// its rows to the band, so the row loop below needs no bounds checks of its own.
void DrawInts(const TARGB8888& src, TARGB8888& dest, int64_t x, int64_t y, int64_t sx1,
              int64_t sy1, int64_t sx2, int64_t sy2, uint32_t tint, int32_t opacity,
              uint32_t addColor, uint8_t modeByte, int64_t clipTop, int64_t clipBottom) {
    TPlacedRect r;
    if (!ClipPlaced(x, y, sx1, sy1, sx2, sy2, src.Width(), src.Height(), dest.Width(),
                    dest.Height(), r))
        return;
    int64_t row0, rowEnd;
    if (!BandRows(r.y, r.height, clipTop, clipBottom, row0, rowEnd)) return;
    uint32_t mode = argb::ModeOf(modeByte);
    // Without transparency and at full opacity an alpha blend just replaces the destination, so
    // the copy mode gives the same picture and opens the way to the plain row move below.
    if (mode == bmAlpha && !src.HasTransparency() && opacity == 255) mode = bmCopy;
    const uint32_t tintWord = argb::TintWord(tint, uint32_t(opacity));
    const uint32_t addWord = argb::AddWord(addColor);
    // Rows may be moved as they are only when tint, opacity and added colour all leave the pixels
    // alone; tintWord carries the opacity as well. A copy with a tint still has to go through
    // blendRow.
    const bool neutralCopy = addWord == 0 && tintWord == argb::kNeutralTint && mode == bmCopy;
    const auto& k = Kernels();
    for (int64_t ry = row0; ry < rowEnd; ++ry) {
        const int64_t dy = r.y + ry;
        // A skipped row keeps its old pixels. Both row numbers derive from ry, so skipping one
        // does not shift the rows after it.
        if (!RowWritten(dy)) continue;
        uint32_t* d = dest.Row(int32_t(dy)) + r.x;
        const uint32_t* s = src.Row(int32_t(r.sy1 + ry)) + r.sx1;
        if (neutralCopy)
            std::memmove(d, s, size_t(r.width) * sizeof(uint32_t));
        else
            k.blendRow(d, s, size_t(r.width), tintWord, addWord, mode);
    }
}

}  // namespace

void TARGB8888::Draw(TARGB8888* dest, float x, float y, float sx1, float sy1, float sx2,
                     float sy2, uint32_t tint, int32_t opacity, uint32_t addColor, uint8_t mode,
                     int32_t clipTop, int32_t clipBottom) const {
    // Clamping comes before the zero test, so a negative opacity draws nothing, and the later cast
    // to unsigned sees 0 to 255.
    opacity = ClampOpacity(opacity);
    if (Empty() || !dest || dest->Empty() || opacity == 0) return;
    // The edges are rounded one by one and the size follows from the rounded source edges:
    // 0.4..10.4 becomes 0..10, ten columns.
    DrawInts(*this, *dest, RoundCoord(x), RoundCoord(y), RoundCoord(sx1), RoundCoord(sy1),
             RoundCoord(sx2), RoundCoord(sy2), tint, opacity, addColor, mode, clipTop,
             clipBottom);
}

void TARGB8888::CopyTo(TARGB8888* dest, int32_t x, int32_t y, int32_t sx1, int32_t sy1,
                       int32_t sx2, int32_t sy2) const {
    if (Empty() || !dest || dest->Empty()) return;
    // White tint, full opacity and no added colour make this the neutral copy, which replaces
    // alpha along with the colours. The clip band given here covers destination rows 0 to 1023.
    DrawInts(*this, *dest, x, y, sx1, sy1, sx2, sy2, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
}

void TARGB8888::DrawStretched(TARGB8888* dest, float dx1, float dy1, float dx2, float dy2,
                              float sx1, float sy1, float sx2, float sy2, uint32_t tint,
                              int32_t opacity, uint32_t addColor, uint8_t modeByte,
                              int32_t clipTop, int32_t clipBottom) const {
    opacity = ClampOpacity(opacity);
    if (Empty() || !dest || dest->Empty() || opacity == 0) return;
    // The same size after rounding is an unscaled draw, pixel for pixel.
    if (RoundCoord(float((double(dx2) - dx1) - (double(sx2) - sx1))) == 0 &&
        RoundCoord(float((double(dy2) - dy1) - (double(sy2) - sy1))) == 0) {
        Draw(dest, dx1, dy1, sx1, sy1, sx2, sy2, tint, opacity, addColor, modeByte, clipTop,
             clipBottom);
        return;
    }
    const double ws = Width(), hs = Height(), wd = dest->Width(), hd = dest->Height();
    // Ordering both boxes means that reversed edges do not mirror the picture.
    if (dx2 < dx1) std::swap(dx1, dx2);
    if (dy2 < dy1) std::swap(dy1, dy2);
    if (sx2 < sx1) std::swap(sx1, sx2);
    if (sy2 < sy1) std::swap(sy1, sy2);
    auto sizesOk = [&] {
        // The source may be a fraction of a pixel, as a strong enlargement needs, but both spans
        // must stay clear of zero because clampEdges divides by them. The test is repeated after
        // the destination is clamped, since a box outside the image collapses there.
        return double(sx2) - sx1 >= 0.1 && double(sy2) - sy1 >= 0.1 && double(dx2) - dx1 >= 1 &&
               double(dy2) - dy1 >= 1;
    };
    if (!sizesOk()) return;
    // Edge a1..a2 clamped to [0, limit]; edge b1..b2 of the other rectangle moves in proportion.
    auto clampEdges = [](float& a1, float& a2, float& b1, float& b2, double limit) {
        // Destination -10..90 with limit 50 and source 0..200: n1 = 0 and n2 = 50, so the source
        // becomes 10 * 200 / 100 = 20 and 60 * 200 / 100 = 120. Both new edges are computed before
        // a1 and a2 are overwritten, since each needs the old values.
        const double n1 = std::clamp<double>(a1, 0, limit), n2 = std::clamp<double>(a2, 0, limit);
        const double span = double(a2) - a1;
        const float nb1 = float(((n1 - a1) * b2 + (a2 - n1) * b1) / span);
        const float nb2 = float(((n2 - a1) * b2 + (a2 - n2) * b1) / span);
        a1 = float(n1);
        a2 = float(n2);
        b1 = nb1;
        b2 = nb2;
    };
    clampEdges(dx1, dx2, sx1, sx2, wd);
    clampEdges(dy1, dy2, sy1, sy2, hd);
    if (!sizesOk()) return;
    if (sx1 > ws || sy1 > hs || sx2 < 0 || sy2 < 0) return;
    // Now the source is cut and the destination edges move. They may shrink below a pixel, which
    // the test of w and h after rounding catches.
    clampEdges(sx1, sx2, dx1, dx2, ws);
    clampEdges(sy1, sy2, dy1, dy2, hs);
    // Sampling positions stay inside the source even after the fixed-point steps add up.
    auto adjust = [](float& c, double size) {
        // For a size of 100, position 0 becomes 0.2 and 100 becomes 99.3, which still falls in
        // column 99. A size of 1 allows at most 0.3, so column 0 is used.
        double v = double(c) + 0.2;
        if (v < 0) v = 0;
        if (v > size - 0.7) v = size - 0.7;
        c = float(v);
    };
    adjust(sx1, ws);
    adjust(sx2, ws);
    adjust(sy1, hs);
    adjust(sy2, hs);

    const int64_t left = RoundCoord(dx1), top = RoundCoord(dy1);
    int64_t w = int64_t(RoundCoord(dx2)) - left;
    int64_t h = int64_t(RoundCoord(dy2)) - top;
    if (w <= 0 || h <= 0) return;
    // Source positions are fixed point with 12 fraction bits, so 4096 is one source pixel.
    int64_t u0 = argb::TruncToInt(double(sx1) * 4096);
    int64_t v0 = argb::TruncToInt(double(sy1) * 4096);
    // The last column should land on sx2, hence w - 1 steps; a single column has no step and would
    // divide by zero. From 0.2 to 99.3 over 200 columns, du is 2039 and the last position is 819 +
    // 199 * 2039 = 406580, in column 99.
    const int64_t du = w == 1 ? 0 : argb::TruncToInt((double(sx2) - sx1) / double(w - 1) * 4096);
    const int64_t dv = h == 1 ? 0 : argb::TruncToInt((double(sy2) - sy1) / double(h - 1) * 4096);
    int64_t firstRow = top;
    const int64_t stopRow =
        std::min<int64_t>({int64_t(RoundCoord(dy2)), int64_t(clipBottom), int64_t(dest->Height())});
    if (firstRow < clipTop) {
        // Moving v0 along with the first row makes a picture drawn band by band sample the same
        // source rows as one drawn whole. Otherwise each band would start again at the picture's
        // top.
        v0 += dv * (clipTop - firstRow);
        firstRow = clipTop;
    }
    // From here h is the number of rows left in the band, no longer the picture's height, so dv
    // must already be computed. It can be negative; the test after the trimming loops returns
    // then.
    h = stopRow - firstRow;
    // The limits use the same fixed point. The two loops drop columns and rows at the far end
    // whose sample would lie past the source.
    const int64_t ulimit = int64_t(Width()) * 4096, vlimit = int64_t(Height()) * 4096;
    while (w > 0 && u0 + du * (w - 1) >= ulimit) --w;
    while (h > 0 && v0 + dv * (h - 1) >= vlimit) --h;
    if (w <= 0 || h <= 0 || u0 >= ulimit || v0 >= vlimit) return;
    // Columns and rows are inside the destination by the clamping above; the guard only keeps
    // rounding at the far edge from reaching past it.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t xEnd = std::min<int64_t>(left + w, dest->Width());
    if (x0 >= xEnd || firstRow < 0) return;
    if (u0 < 0) u0 = 0;

    uint32_t mode = argb::ModeOf(modeByte);
    if (mode == bmAlpha && !HasTransparency() && opacity == 255) mode = bmCopy;
    const uint32_t tintWord = argb::TintWord(tint, uint32_t(opacity));
    const uint32_t addWord = argb::AddWord(addColor);
    const auto& k = Kernels();
    // Sampled pixels pass through a stack buffer in pieces, so a row of whatever width needs no
    // allocation.
    constexpr size_t kChunk = 512;
    uint32_t buffer[kChunk];
    for (int64_t j = 0; j < h; ++j) {
        const int64_t dy = firstRow + j;
        if (!RowWritten(dy)) continue;
        const int64_t v = std::max<int64_t>(0, v0 + j * dv);
        // Dropping the fraction picks one source row for the whole destination row, so vertical
        // scaling repeats or skips rows.
        const uint32_t* srcRow = Row(int32_t(v >> 12));
        uint32_t* d = dest->Row(int32_t(dy));
        for (int64_t x = x0; x < xEnd; x += kChunk) {
            const size_t n = size_t(std::min<int64_t>(kChunk, xEnd - x));
            // The position is computed afresh from the picture's left edge for each piece, so
            // pieces join without a seam: one starting 512 columns in begins at u0 + 512 * du.
            const int64_t u = u0 + (x - left) * du;
            k.sampleRow(buffer, srcRow, 0, int32_t(u), int32_t(du), 0, 0, n);
            k.blendRow(d + x, buffer, n, tintWord, addWord, mode);
        }
    }
}

void TARGB8888::DrawRuleWipe(TARGB8888* dest, int32_t x, int32_t y, int32_t sx1, int32_t sy1,
                             int32_t sx2, int32_t sy2, int32_t progress, int32_t softness,
                             int32_t clipTop, int32_t clipBottom) const {
    progress = std::clamp(progress, 0, 255);
    if (Empty() || !dest || dest->Empty() || progress == 0) return;
    TPlacedRect r;
    if (!ClipPlaced(x, y, sx1, sy1, sx2, sy2, Width(), Height(), dest->Width(), dest->Height(), r))
        return;
    int64_t row0, rowEnd;
    if (!BandRows(r.y, r.height, clipTop, clipBottom, row0, rowEnd)) return;
    // 2^softness past 16 would overflow the products below (and past 31 is no number at all).
    const int32_t m = 1 << ClampRuleSoftness(softness);
    // c is the width of the soft edge in rule values and h its lower end. With m = 4 and progress
    // 128, c = 64 and h = 128 * 319 / 255 - 64 = 96, so the edge spans 96 to 160. At progress 255,
    // h is 255 and the source shows everywhere.
    const int32_t c = 256 / m;
    const int32_t h = (progress * (c + 255)) / 255 - c;
    for (int64_t ry = row0; ry < rowEnd; ++ry) {
        const int64_t dy = r.y + ry;
        if (!RowWritten(dy)) continue;
        uint32_t* d = dest->Row(int32_t(dy)) + r.x;
        const uint32_t* s = Row(int32_t(r.sy1 + ry)) + r.sx1;
        for (int64_t i = 0; i < r.width; ++i) {
            const uint32_t sp = s[i], dp = d[i];
            // The source's own alpha is the rule value: up to h it gives q = 0, the pure source,
            // and higher values lean towards the destination. With h = 96 and m = 4, alpha 128
            // gives 128 >> 1 = 64, an even mix after the shift by 7.
            const int64_t q = std::clamp<int64_t>((int64_t(sp >> 24) - h) * m, 0, 255) >> 1;
            uint32_t out = 0;
            // Alpha is blended like the colours, so the rule value also enters the destination's
            // alpha.
            for (int ch = 0; ch < 4; ++ch) {
                const int32_t S = int32_t((sp >> (8 * ch)) & 0xFF);
                const int32_t D = int32_t((dp >> (8 * ch)) & 0xFF);
                out |= uint32_t(argb::ClampByte(S + (((D - S) * int32_t(q)) >> 7))) << (8 * ch);
            }
            d[i] = out;
        }
    }
}

void TARGB8888::AverageTo(TARGB8888* dest, int32_t x, int32_t y, int32_t sx1, int32_t sy1,
                          int32_t sx2, int32_t sy2) const {
    if (Empty() || !dest || dest->Empty()) return;
    TPlacedRect r;
    if (!ClipPlaced(x, y, sx1, sy1, sx2, sy2, Width(), Height(), dest->Width(), dest->Height(), r))
        return;
    for (int64_t ry = 0; ry < r.height; ++ry) {
        const int64_t dy = r.y + ry;
        if (!RowWritten(dy)) continue;
        uint32_t* d = dest->Row(int32_t(dy)) + r.x;
        const uint32_t* s = Row(int32_t(r.sy1 + ry)) + r.sx1;
        // Halving before adding keeps each byte from carrying into the next, and the mask clears
        // the bit shifted in from the neighbouring channel. Two bytes of 255 give 127 + 127 = 254.
        for (int64_t i = 0; i < r.width; ++i)
            d[i] = ((s[i] >> 1) & 0x7F7F7F7Fu) + ((d[i] >> 1) & 0x7F7F7F7Fu);
    }
}

void TARGB8888::FillRect(uint32_t colour, uint8_t modeByte, float fx1, float fy1, float fx2,
                         float fy2, int32_t clipTop, int32_t clipBottom) {
    uint32_t mode = argb::ModeOf(modeByte);
    // Copy mode must go on with a colour of alpha 0, since that is how FillSolid clears to
    // transparent; in the other modes such a colour draws nothing.
    if (Empty() || (mode != bmCopy && (colour >> 24) == 0)) return;
    int64_t x1 = RoundCoord(fx1), y1 = RoundCoord(fy1), x2 = RoundCoord(fx2), y2 = RoundCoord(fy2);
    if (!ClipFill(x1, y1, x2, y2, Width(), Height())) return;
    int64_t row0, rowEnd;
    if (!BandRows(y1, y2 - y1, clipTop, clipBottom, row0, rowEnd)) return;
    // An opaque alpha fill simply overwrites, so the copy mode gives the same result.
    if (mode == bmAlpha && (colour >> 24) == 255) mode = bmCopy;
    const auto& k = Kernels();
    for (int64_t ry = row0; ry < rowEnd; ++ry) {
        const int64_t y = y1 + ry;
        if (!RowWritten(y)) continue;
        k.fillRow(Row(int32_t(y)) + x1, size_t(x2 - x1), colour, mode);
    }
}

void TARGB8888::FillSolid(float x1, float y1, float x2, float y2, uint32_t colour) {
    FillRect(colour, bmCopy, x1, y1, x2, y2, 0, 1024);
}

void TARGB8888::SetAlpha(int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2, int32_t alpha) {
    // Values out of range count as opaque rather than being clamped to the nearer end: -1 gives
    // 255, not 0.
    if (alpha < 0 || alpha > 255) alpha = 255;
    if (Empty()) return;
    int64_t x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    if (!ClipFill(x1, y1, x2, y2, Width(), Height())) return;
    const uint32_t a = uint32_t(alpha) << 24;
    for (int64_t y = y1; y < y2; ++y) {
        if (!RowWritten(y)) continue;
        uint32_t* d = Row(int32_t(y));
        for (int64_t x = x1; x < x2; ++x) d[x] = (d[x] & 0xFFFFFFu) | a;
    }
    // One alpha below 255 is enough to raise the flag, but only an opaque write over the whole
    // image may lower it, because pixels outside the rectangle can still be transparent.
    if (alpha != 255)
        hasTransparency_ = true;
    else if (x1 == 0 && y1 == 0 && x2 == Width() && y2 == Height())
        hasTransparency_ = false;
}

void TARGB8888::CopyAlphaFrom(const TARGB8888* mask) {
    if (!mask || Empty() || mask->Empty()) return;
    // The images are laid over each other at their top-left corners without scaling; pixels beyond
    // the overlap keep their alpha.
    const int32_t w = std::min(Width(), mask->Width()), h = std::min(Height(), mask->Height());
    for (int32_t y = 0; y < h; ++y) {
        if (!RowWritten(y)) continue;
        uint32_t* d = Row(y);
        const uint32_t* m = mask->Row(y);
        // The shift leaves only the mask's lowest byte, a colour channel, as the new alpha; the
        // mask's own alpha is pushed out.
        for (int32_t x = 0; x < w; ++x) d[x] = (d[x] & 0xFFFFFFu) | (m[x] << 24);
    }
}

void TARGB8888::ShiftContents(int32_t dx, int32_t dy, uint32_t fill) {
    if (Empty()) return;
    TARGB8888 copy;
    // The old pixels must be saved before the fill wipes them. Copying from the picture onto
    // itself would, with a positive dy, read rows that were already overwritten.
    copy.Assign(this);
    FillSolid(0, 0, float(Width()), float(Height()), fill);
    copy.CopyTo(this, dx, dy, 0, 0, Width(), Height());
}

}  // namespace zuv
