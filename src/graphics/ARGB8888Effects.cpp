// The picture effects of TARGB8888: resampling zooms and stretches, the box blur, tone tables
// (brightness and contrast, gamma, level range, tone line, colour blends), saturation and mirroring.
// Every effect works on straight pixels with the integer arithmetic it is defined by; floats
// appear only where a scale or slope is given as one, kept as 32-bit values and evaluated in double.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/ARGB8888Clip.h"
#include "graphics/ARGB8888Effects.h"

namespace zuv {

namespace {

using TToneTable = std::array<uint8_t, 256>;

inline uint32_t Channel(uint32_t p, int n) { return (p >> (8 * n)) & 0xFFu; }

inline uint8_t ClampToByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// RoundCoord of a value formed in double, the way a float-typed formula hands it on.
inline int32_t RoundOf(double v) { return RoundCoord(static_cast<float>(v)); }

TToneTable ToneLineTable(int64_t in1, int64_t out1, int64_t in2, int64_t out2) {
    TToneTable t;
    if (out1 == out2) {
        t.fill(ClampToByte(out1));
    } else if (in1 == in2) {
        for (int i = 0; i < 256; ++i) t[size_t(i)] = i < in1 ? 0 : 255;
    } else {
        const float slope = static_cast<float>(double(out2 - out1) / double(in2 - in1));
        const float intercept = static_cast<float>(double(out1) - double(in1) * double(slope));
        for (int i = 0; i < 256; ++i) t[size_t(i)] = ClampToByte(RoundOf(double(i) * slope + intercept));
    }
    return t;
}

// Division of window sums by the window size f as a multiply and a shift: for numerators below
// 2^bits, m = ceil(2^(bits + l) / f) with 2^l >= f gives the exact quotient (m f exceeds
// 2^(bits + l) by less than f <= 2^l). Sums are at most 255 f < 2^(8 + l), so bits = 8 + l; the
// product stays within 64 bits while l <= 23. Larger windows divide plainly.
struct TWindowDivider {
    uint64_t f, m = 0;
    int shift = 0;
    explicit TWindowDivider(uint64_t size) : f(size) {
        int l = 0;
        while ((uint64_t(1) << l) < f) ++l;
        if (l <= 23) {
            shift = 8 + 2 * l;
            m = ((uint64_t(1) << shift) + f - 1) / f;
        }
    }
    uint32_t operator()(uint64_t sum) const { return uint32_t(m ? (sum * m) >> shift : sum / f); }
};

// One box pass with edge clamping: every channel of dst is the window sum of src divided by the
// window size. Column sums over the window's rows run down the picture; along each row a sum of
// those column sums runs across it, so the cost does not depend on the radii. `Sum` holds
// 255 x the window size (32 bits for every window up to 4111 x 4111... pixels of sums below 2^32).
template <class Sum>
void BoxPass(const uint32_t* src, uint32_t* dst, int32_t w, int32_t h, int32_t rx, int32_t ry) {
    const Sum f = Sum(2 * int64_t(rx) + 1) * Sum(2 * int64_t(ry) + 1);
    auto row = [&](int64_t y) { return src + size_t(std::clamp<int64_t>(y, 0, h - 1)) * size_t(w); };
    auto clampX = [&](int64_t x) { return size_t(std::clamp<int64_t>(x, 0, w - 1)); };

    const TWindowDivider mean{uint64_t(f)};
    std::vector<Sum> cols(size_t(w) * 4, 0);
    auto addRow = [&](const uint32_t* r, Sum times) {
        for (size_t x = 0; x < size_t(w); ++x)
            for (int n = 0; n < 4; ++n) cols[x * 4 + size_t(n)] += Sum(Channel(r[x], n)) * times;
    };
    // The window of row 0: rows -ry..ry, those above the picture repeating row 0 and those below
    // it repeating the last row.
    const int64_t inside = std::min<int64_t>(ry, h - 1);
    addRow(row(0), Sum(ry) + 1);
    for (int64_t y = 1; y <= inside; ++y) addRow(row(y), 1);
    if (ry > inside) addRow(row(h - 1), Sum(ry - inside));

    const int64_t insideX = std::min<int64_t>(rx, w - 1);
    for (int32_t y = 0; y < h; ++y) {
        Sum sum[4];
        for (int n = 0; n < 4; ++n) {
            Sum s = cols[size_t(n)] * (Sum(rx) + 1);
            for (int64_t x = 1; x <= insideX; ++x) s += cols[size_t(x) * 4 + size_t(n)];
            if (rx > insideX) s += cols[size_t(w - 1) * 4 + size_t(n)] * Sum(rx - insideX);
            sum[n] = s;
        }
        uint32_t* out = dst + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            out[x] = mean(sum[0]) | mean(sum[1]) << 8 | mean(sum[2]) << 16 | mean(sum[3]) << 24;
            const size_t in = clampX(int64_t(x) + rx + 1) * 4, outCol = clampX(int64_t(x) - rx) * 4;
            for (int n = 0; n < 4; ++n) sum[n] += cols[in + size_t(n)] - cols[outCol + size_t(n)];
        }
        if (y + 1 < h) {
            // The row entering the window below and the one leaving it above, in one sweep.
            const uint32_t* enter = row(int64_t(y) + ry + 1);
            const uint32_t* leave = row(int64_t(y) - ry);
            for (size_t x = 0; x < size_t(w); ++x)
                for (int n = 0; n < 4; ++n)
                    cols[x * 4 + size_t(n)] += Sum(Channel(enter[x], n)) - Sum(Channel(leave[x], n));
        }
    }
}

// A pass with sums of the narrowest type that holds them.
void BoxPass(const uint32_t* src, uint32_t* dst, int32_t w, int32_t h, int32_t rx, int32_t ry) {
    const uint64_t f = uint64_t(2 * int64_t(rx) + 1) * uint64_t(2 * int64_t(ry) + 1);
    if (f * 255 <= UINT32_MAX)
        BoxPass<uint32_t>(src, dst, w, h, rx, ry);
    else
        BoxPass<uint64_t>(src, dst, w, h, rx, ry);
}

}  // namespace

void ResampleInto(const TARGB8888& src, TARGB8888& dest, int64_t dx1, int64_t dy1, int64_t dx2, int64_t dy2,
                  int64_t sx1, int64_t sy1, int64_t sx2, int64_t sy2) {
    if (src.Empty() || dest.Empty()) return;
    const int64_t ws = src.Width(), hs = src.Height();
    TMappedBoxes b{dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2};
    if (!ClipMapped(b, dest.Width(), dest.Height(), ws, hs)) return;
    // The gap test measures against the source's size (the same image size for every effect).
    if (b.x1 > 1 || b.y1 > 1 || b.x2 < ws - 2 || b.y2 < hs - 2)
        std::fill(dest.Pixels(), dest.Pixels() + size_t(dest.Width()) * size_t(dest.Height()), 0u);
    const int64_t w = b.x2 - b.x1, h = b.y2 - b.y1;
    // A box clipped to no column would divide by zero below.
    if (h < 1 || w < 1) return;
    const int64_t xs = ((b.sx2 - b.sx1) * 1024) / w, ys = ((b.sy2 - b.sy1) * 1024) / h;
    const uint32_t* sp = src.Pixels();
    for (int64_t r = 0; r < h; ++r) {
        const int64_t y = r * ys + b.sy1 * 1024;
        const int64_t r0 = std::min(y >> 10, hs - 1), r1 = r0 < hs - 1 ? r0 + 1 : r0;
        const uint32_t fy = uint32_t((y & 1023) >> 3);
        const uint32_t* top = sp + size_t(r0) * size_t(ws);
        const uint32_t* bottom = sp + size_t(r1) * size_t(ws);
        uint32_t* out = dest.Row(int32_t(b.y1 + r)) + b.x1;
        for (int64_t k = 0; k < w; ++k) {
            const int64_t x = b.sx1 * 1024 + k * xs;
            const int64_t i = std::min(x >> 10, ws - 1);
            const uint32_t fx = uint32_t((x & 1023) >> 3);
            uint32_t a, bb, c, d;
            if (i < ws - 1) {
                a = top[i], bb = top[i + 1], c = bottom[i], d = bottom[i + 1];
            } else {
                a = bb = top[ws - 1];
                c = d = bottom[ws - 1];
            }
            uint32_t result = 0;
            for (int n = 0; n < 4; ++n) {
                const uint32_t t = (Channel(a, n) * (127 - fx) + Channel(bb, n) * fx) >> 7;
                const uint32_t u = (Channel(c, n) * (127 - fx) + Channel(d, n) * fx) >> 7;
                result |= ((t * (127 - fy) + u * fy) >> 7) << (8 * n);
            }
            out[k] = result;
        }
    }
}

void TARGB8888::Zoom(int32_t x, int32_t y, float sx, float sy) {
    if (Empty()) return;
    const int64_t w = Width(), h = Height();
    // "-W / 2" is a float half, as in ZoomAround, so odd sizes keep their half pixel.
    const int64_t x1 = int64_t(x) + RoundOf(-(double(w) / 2) * double(sx));
    const int64_t x2 = x1 + RoundOf(double(w) * double(sx));
    const int64_t y1 = int64_t(y) + RoundOf(-(double(h) / 2) * double(sy));
    const int64_t y2 = y1 + RoundOf(double(h) * double(sy));
    TARGB8888 copy;
    copy.Assign(this);
    ResampleInto(copy, *this, x1, y1, x2, y2, 0, 0, w, h);
    Touch();
}

void TARGB8888::ZoomAround(int32_t x, int32_t y, float sx, float sy) {
    if (Empty()) return;
    const int64_t w = Width(), h = Height();
    const double hw = static_cast<float>(w) / 2.0f, hh = static_cast<float>(h) / 2.0f;
    const int64_t x1 = RoundOf(hw - double(x) * double(sx));
    const int64_t x2 = RoundOf(hw + double(sx) * double(w - x));
    const int64_t y1 = RoundOf(hh - double(y) * double(sy));
    const int64_t y2 = RoundOf(hh + double(sy) * double(h - y));
    TARGB8888 copy;
    copy.Assign(this);
    ResampleInto(copy, *this, x1, y1, x2, y2, 0, 0, w, h);
    Touch();
}

void TARGB8888::StretchRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (Empty() || !(x1 < x2 && y1 < y2)) return;
    TARGB8888 copy;
    copy.Assign(this);
    ResampleInto(copy, *this, 0, 0, Width(), Height(), x1, y1, x2, y2);
    Touch();
}

void TARGB8888::BoxBlur(int32_t width, int32_t height) {
    if (Empty()) return;
    int32_t rx = width / 2, ry = height / 2;
    if (rx < 1 && ry < 1) return;
    rx = std::clamp(rx, 1, kMaxBlurRadius);
    ry = std::clamp(ry, 1, kMaxBlurRadius);
    const int32_t w = Width(), h = Height();
    std::vector<uint32_t> temp(size_t(w) * size_t(h));
    BoxPass(Pixels(), temp.data(), w, h, rx, ry);
    BoxPass(temp.data(), Pixels(), w, h, rx, ry);
    Touch();
}

void TARGB8888::ApplyToneTable(const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    if (Empty()) return;
    uint32_t* p = Pixels();
    const size_t n = size_t(Width()) * size_t(Height());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = p[i];
        p[i] = (v & 0xFF000000u) | uint32_t(red[(v >> 16) & 0xFF]) << 16 | uint32_t(green[(v >> 8) & 0xFF]) << 8 |
               blue[v & 0xFF];
    }
    Touch();
}

void TARGB8888::ToneLine(int64_t in1, int64_t out1, int64_t in2, int64_t out2) {
    if (Empty()) return;
    const TToneTable t = ToneLineTable(in1, out1, in2, out2);
    ApplyToneTable(t.data(), t.data(), t.data());
}

void TARGB8888::LevelRange(int32_t low, int32_t high) {
    ToneLine(std::min(low, high), 0, std::max(low, high), 255);
}

void TARGB8888::BrightContrast(float brightness, float contrast) {
    const int64_t l = RoundOf(double(brightness) * 100);
    const double c = contrast;
    if (c > 0)
        ToneLine(RoundOf(127 * c), l, RoundOf(255 - 127 * c), 255 + l);
    else if (c < 0)
        ToneLine(0, RoundOf(127 * c) + l, 255, RoundOf(255 + 127 * c) + l);
    else
        ToneLine(0, l, 255, 255 + l);
}

void TARGB8888::Gamma(float gamma) {
    // 1 / gamma has no meaning for 0 or below (and a NaN gamma is refused with them).
    if (Empty() || !(gamma > 0)) return;
    TToneTable t;
    const double power = 1.0 / double(gamma);
    for (int i = 0; i < 256; ++i) t[size_t(i)] = ClampToByte(RoundOf(255 * std::pow(i / 255.0, power)));
    ApplyToneTable(t.data(), t.data(), t.data());
}

void TARGB8888::ColorBlend(uint32_t colour, int32_t mode) {
    if (Empty() || mode < 0 || mode > 5) return;
    const uint32_t alpha = colour >> 24;
    TToneTable tables[3];  // blue, green, red (channel order of the pixel word)
    for (int n = 0; n < 3; ++n) {
        const int32_t cn = int32_t(Channel(colour, n));
        const int32_t base = mode == 2 ? 255 : 0;
        const int32_t k = (base * int32_t(255 - alpha) + cn * int32_t(alpha)) / 255;
        for (int32_t i = 0; i < 256; ++i) {
            int32_t v;
            switch (mode) {
            case 0: v = (i * int32_t(255 - alpha) + int32_t(alpha) * cn) >> 8; break;
            case 1: v = i + k - (i * k) / 255; break;
            case 2: v = (i * k) >> 8; break;
            case 3: v = std::abs(i - k); break;
            case 4: v = std::max(i, k); break;
            default: v = std::min(i, k); break;
            }
            tables[n][size_t(i)] = ClampToByte(v);
        }
    }
    ApplyToneTable(tables[2].data(), tables[1].data(), tables[0].data());
}

void TARGB8888::Chroma(float saturation) {
    if (Empty()) return;
    const int64_t a = RoundOf(-85 * double(saturation));
    const int64_t d = 255 - 2 * a;
    uint32_t* p = Pixels();
    const size_t count = size_t(Width()) * size_t(Height());
    for (size_t i = 0; i < count; ++i) {
        const int64_t r = Channel(p[i], 2), g = Channel(p[i], 1), b = Channel(p[i], 0);
        const uint32_t r2 = ClampToByte((r * d + a * (g + b)) >> 8);
        const uint32_t g2 = ClampToByte((g * d + a * (r + b)) >> 8);
        const uint32_t b2 = ClampToByte((b * d + a * (r + g)) >> 8);
        p[i] = (p[i] & 0xFF000000u) | r2 << 16 | g2 << 8 | b2;
    }
    Touch();
}

void TARGB8888::Mirror(bool horizontal, bool vertical) {
    if (Empty() || (!horizontal && !vertical)) return;
    const int32_t w = Width(), h = Height();
    std::vector<uint32_t> copy(Pixels(), Pixels() + size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* from = copy.data() + size_t(vertical ? h - 1 - y : y) * size_t(w);
        uint32_t* to = Row(y);
        if (horizontal)
            std::reverse_copy(from, from + w, to);
        else
            std::copy(from, from + w, to);
    }
    Touch();
}

}  // namespace zuv
