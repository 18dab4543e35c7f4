// The pixel arithmetic of TARGB8888 drawing: the exact per-pixel formulas, and the row loops built
// on them in a scalar form and vector forms. Only the drawing code and the tests include this.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/ARGB8888Lib.h"

namespace zuv::argb {

// The neutral tint word: opacity 255, white tint. Only this exact word leaves pixels unchanged.
constexpr uint32_t kNeutralTint = 0xFFFFFFFFu;

// Tint word (opacity << 24) | tint and add word (alpha byte 0) of a draw.
inline uint32_t TintWord(uint32_t tint, uint32_t opacity) {
    return (opacity << 24) | (tint & 0xFFFFFFu);
}
inline uint32_t AddWord(uint32_t addColor) { return addColor & 0xFFFFFFu; }

// Mode byte to the mode that runs: only 7 bits count; 0 and 10-127 are the skipping copy.
inline uint32_t ModeOf(uint8_t mode) {
    const uint32_t m = mode & 0x7Fu;
    return (m >= 2 && m <= 9) ? m : (m == 1 ? 1u : 0u);
}

inline int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Truncation toward zero that saturates at the 32-bit range (NaN gives 0), for coordinates that
// come from scripts and saved records.
inline int32_t TruncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// Whether drawing may write destination row y under the interlace state.
inline bool RowWritten(int64_t y) { return !InterlaceMode() || int32_t(y & 1) == InterlaceParity(); }

// Colour transform of one source pixel by the tint and add words.
uint32_t TransformPixel(uint32_t s, uint32_t tintWord, uint32_t addWord);
// One transformed source pixel over one destination pixel in a mode (0-9, as ModeOf gives).
uint32_t BlendPixel(uint32_t mode, uint32_t s, uint32_t d);
// The mix of two pixels of a cross-fade at fade 1-254.
uint32_t CrossFadePixel(uint32_t a, uint32_t b, uint32_t fade);
// The screen transition's mix at fade 0-255: each channel of `from` moved toward `to` by
// ((255 - fade) >> 1) / 128, alpha included, with no rule for transparent pixels.
uint32_t FadePixel(uint32_t from, uint32_t to, uint32_t fade);

// Row loops. Every table entry must give exactly the pixels of the scalar one.
struct TPixelKernels {
    // d[i] = BlendPixel(mode, TransformPixel(s[i]), d[i]) wherever s[i] has alpha other than 0.
    void (*blendRow)(uint32_t* d, const uint32_t* s, size_t n, uint32_t tintWord,
                     uint32_t addWord, uint32_t mode);
    // d[i] = BlendPixel(mode, colour, d[i]) for every pixel; mode 1 (and the copy 0) store.
    void (*fillRow)(uint32_t* d, size_t n, uint32_t colour, uint32_t mode);
    // out[i] = CrossFadePixel(a[i], b[i], fade).
    void (*crossFadeRow)(uint32_t* out, const uint32_t* a, const uint32_t* b, size_t n,
                         uint32_t fade);
    // out[i] = FadePixel(from[i], to[i], fade).
    void (*fadeRow)(uint32_t* out, const uint32_t* from, const uint32_t* to, size_t n, uint32_t fade);
    // out[i] = the pixel at column max(0, U + i dU) >> 12, row max(0, V + i dV) >> 12 of an image
    // whose rows are `stride` words apart. The caller keeps every position below the image's
    // size x 4096 and the sums within 32 bits.
    void (*sampleRow)(uint32_t* out, const uint32_t* src, size_t stride, int32_t u, int32_t du,
                      int32_t v, int32_t dv, size_t n);
};

const TPixelKernels& ScalarKernels();
const TPixelKernels& Sse2Kernels();
// Only to be used where the processor has AVX2.
const TPixelKernels& Avx2Kernels();
bool CpuHasAvx2();

// The table selected by SetPixelPath.
const TPixelKernels& Kernels();

}  // namespace zuv::argb
