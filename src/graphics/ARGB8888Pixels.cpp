// The exact pixel formulas and the scalar row loops: the reference every vector loop is checked
// against. Products of two bytes and shifts by 7 and 8 only, as the 16-bit lanes of the vector
// forms do them; ">> 7" of a negative difference rounds toward minus infinity.
#include "graphics/ARGB8888Pixels.h"

namespace zuv::argb {

namespace {

// Channels count from the low byte up: 0 to 2 are colour, 3 is alpha.
inline int32_t Ch(uint32_t p, int i) { return int32_t((p >> (8 * i)) & 0xFFu); }

inline uint32_t Clamp255(int32_t v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Each channel is clamped before it is shifted into place. Without that, a subtract result below 0
// or an add result above 255 would spill into the neighbouring channels.
inline uint32_t Pack(const int32_t c[4]) {
    return Clamp255(c[0]) | (Clamp255(c[1]) << 8) | (Clamp255(c[2]) << 16) |
           (Clamp255(c[3]) << 24);
}

// X moved toward D by k/128.
inline int32_t Toward(int32_t x, int32_t d, int32_t k) { return x + (((d - x) * k) >> 7); }

// The skip looks at the alpha before the transform. A pixel that the opacity scales down to alpha
// 0, such as alpha 1 at opacity 128 (128 >> 8 = 0), is still blended, and in the copy modes it is
// stored.
void ScalarBlendRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t tintWord, uint32_t addWord,
                    uint32_t mode) {
    for (size_t i = 0; i < n; ++i) {
        if ((s[i] >> 24) == 0) continue;
        d[i] = BlendPixel(mode, TransformPixel(s[i], tintWord, addWord), d[i]);
    }
}

// Unlike the blend row there is no skip for alpha 0, so in modes 0 and 1 a transparent colour
// overwrites the row.
void ScalarFillRow(uint32_t* d, size_t n, uint32_t colour, uint32_t mode) {
    if (mode <= 1) {
        for (size_t i = 0; i < n; ++i) d[i] = colour;
        return;
    }
    for (size_t i = 0; i < n; ++i) d[i] = BlendPixel(mode, colour, d[i]);
}

void ScalarCrossFadeRow(uint32_t* out, const uint32_t* a, const uint32_t* b, size_t n,
                        uint32_t fade) {
    for (size_t i = 0; i < n; ++i) out[i] = CrossFadePixel(a[i], b[i], fade);
}

void ScalarFadeRow(uint32_t* out, const uint32_t* from, const uint32_t* to, size_t n, uint32_t fade) {
    for (size_t i = 0; i < n; ++i) out[i] = FadePixel(from[i], to[i], fade);
}

void ScalarSampleRow(uint32_t* out, const uint32_t* src, size_t stride, int32_t u, int32_t du,
                     int32_t v, int32_t dv, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Only the copies are clamped. u and v keep their true value, so a position that starts
        // below 0 enters the picture at the right pixel.
        const int32_t cu = u < 0 ? 0 : u, cv = v < 0 ? 0 : v;
        out[i] = src[size_t(cv >> 12) * stride + size_t(cu >> 12)];
        u += du;
        v += dv;
    }
}

const TPixelKernels kScalar = {ScalarBlendRow, ScalarFillRow, ScalarCrossFadeRow, ScalarFadeRow,
                               ScalarSampleRow};

const TPixelKernels* PathKernels(TPixelPath path) {
    switch (path) {
    case TPixelPath::Avx2: return &Avx2Kernels();
    case TPixelPath::Sse2: return &Sse2Kernels();
    case TPixelPath::Scalar: break;
    }
    return &kScalar;
}

// Chosen on first use rather than during static initialisation (the CPU query is not a constant).
TPixelPath gPath = TPixelPath::Scalar;
// Null means that no path has been chosen yet; the Scalar value in gPath is no choice until this
// is set.
const TPixelKernels* gKernels = nullptr;

void ChooseBestPath() { SetPixelPath(BestPixelPath()); }

}  // namespace

uint32_t TransformPixel(uint32_t s, uint32_t tintWord, uint32_t addWord) {
    // The neutral word needs this shortcut: multiplying by 255 and shifting by 8 would turn 255
    // into 254.
    if (tintWord == kNeutralTint && addWord == 0) return s;
    int32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = Ch(s, i);
    // Once one tint byte differs, all four channels are multiplied, so a byte of 255 also costs a
    // little: 255 * 255 >> 8 = 254.
    if (tintWord != kNeutralTint)
        for (int i = 0; i < 4; ++i) c[i] = (c[i] * Ch(tintWord, i)) >> 8;
    // Stops at channel 2, so the add colour never changes alpha.
    if (addWord != 0)
        for (int i = 0; i < 3; ++i) c[i] = c[i] + Ch(addWord, i) > 255 ? 255 : c[i] + Ch(addWord, i);
    return Pack(c);
}

uint32_t BlendPixel(uint32_t mode, uint32_t s, uint32_t d) {
    if (mode <= 1) return s;
    const int32_t sa = Ch(s, 3);
    // Halving keeps k within 0-127, so 255 * 127 = 32385 fits a signed 16-bit lane. Alpha 254 and
    // 255 both give 0, the pure source. With alpha 128, S = 200 and D = 100, k is 63 and the
    // result is 200 + (-6300 >> 7) = 150.
    const int32_t k = (255 - sa) >> 1;
    int32_t r[4];
    for (int i = 0; i < 4; ++i) {
        const int32_t S = Ch(s, i), D = Ch(d, i);
        switch (mode) {
        case bmAlpha: r[i] = Toward(S, D, k); break;
        case bmScreen: {
            const int32_t p = (S * sa) >> 8;
            r[i] = p + D - ((p * D) >> 8);
            break;
        }
        case bmMultiply: r[i] = Toward((S * D) >> 8, D, k); break;
        case bmDifference: {
            // Alpha is treated as if the destination's were 0, so equal alphas do not cancel out
            // to a transparent pixel.
            const int32_t d0 = i == 3 ? 0 : D;
            const int32_t x = S > d0 ? S - d0 : d0 - S;
            r[i] = Toward(x, d0, k);
            break;
        }
        case bmLighten: r[i] = Toward(S > D ? S : D, D, k); break;
        case bmDarken: r[i] = Toward(S < D ? S : D, D, k); break;
        case bmAdd: r[i] = ((S * sa) >> 8) + D; break;
        case bmSubtract: r[i] = D - ((S * sa) >> 8); break;
        default: r[i] = S; break;
        }
    }
    return Pack(r);
}

uint32_t CrossFadePixel(uint32_t a, uint32_t b, uint32_t fade) {
    // A transparent side has no colour of its own: it takes the other side's, so the mix only
    // fades the alpha there.
    if ((a >> 24) == 0) a = (b & 0xFFFFFFu);
    // Runs after a was replaced, so two transparent pixels both end up with b's colour and alpha
    // 0.
    if ((b >> 24) == 0) b = (a & 0xFFFFFFu);
    const int32_t k = int32_t((255 - fade) >> 1);
    int32_t c[4];
    // Starts at b and moves back toward a: fade 1 gives k = 127, nearly all a, and fade 254 gives
    // k = 0, exactly b.
    for (int i = 0; i < 4; ++i) c[i] = Toward(Ch(b, i), Ch(a, i), k);
    return Pack(c);
}

uint32_t FadePixel(uint32_t from, uint32_t to, uint32_t fade) {
    const int32_t k = int32_t((255 - (fade & 0xFFu)) >> 1);
    int32_t c[4];
    // Fade 255 leaves from unchanged. Fade 0 stops just short of to: a channel going from 0 to 255
    // reaches 32385 >> 7 = 253.
    for (int i = 0; i < 4; ++i) c[i] = Toward(Ch(from, i), Ch(to, i), k);
    return Pack(c);
}

const TPixelKernels& ScalarKernels() { return kScalar; }

const TPixelKernels& Kernels() {
    if (!gKernels) ChooseBestPath();
    return *gKernels;
}

}  // namespace zuv::argb

namespace zuv {

TPixelPath BestPixelPath() {
    return argb::CpuHasAvx2() ? TPixelPath::Avx2 : TPixelPath::Sse2;
}

TPixelPath SetPixelPath(TPixelPath path) {
    // A request for AVX2 on a processor without it is lowered to SSE2. The return value tells the
    // caller which path is really in force.
    if (path == TPixelPath::Avx2 && !argb::CpuHasAvx2()) path = TPixelPath::Sse2;
    argb::gPath = path;
    argb::gKernels = argb::PathKernels(path);
    return path;
}

TPixelPath CurrentPixelPath() {
    // Makes the choice first, so that the answer is the path drawing will use and not the initial
    // value of gPath.
    if (!argb::gKernels) argb::ChooseBestPath();
    return argb::gPath;
}

}  // namespace zuv
