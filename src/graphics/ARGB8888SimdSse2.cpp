// SSE2 row loops, four pixels at a time on 16-bit lanes: the same products and shifts as the
// scalar formulas, so every pixel comes out the same. Modes without a vector form here use the
// scalar loop.
#include <emmintrin.h>

#include "graphics/ARGB8888Pixels.h"

namespace zuv::argb {

namespace {

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The four channels of a word as 16-bit lanes, repeated for two pixels.
inline __m128i Word16(uint32_t w) {
    const __m128i x = _mm_cvtsi32_si128(int32_t(w));
    return _mm_unpacklo_epi64(_mm_unpacklo_epi8(x, _mm_setzero_si128()),
                              _mm_unpacklo_epi8(x, _mm_setzero_si128()));
}

// Each pixel's alpha lane copied into its four lanes.
inline __m128i AlphaLanes(__m128i p16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, 0xFF), 0xFF);
}

// Lanes whose source alpha is 0 (all ones there).
inline __m128i TransparentMask(__m128i s) {
    return _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128());
}

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// base + ((target - base) * k >> 7) in each 16-bit lane (k in 0..127): the fades' step.
inline __m128i Lerp16(__m128i base16, __m128i target16, __m128i k) {
    return _mm_add_epi16(base16, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(target16, base16), k), 7));
}

// The same over the bytes of four pixels.
inline __m128i LerpBytes(__m128i base, __m128i target, __m128i k) {
    const __m128i z = _mm_setzero_si128();
    return _mm_packus_epi16(Lerp16(_mm_unpacklo_epi8(base, z), _mm_unpacklo_epi8(target, z), k),
                            Lerp16(_mm_unpackhi_epi8(base, z), _mm_unpackhi_epi8(target, z), k));
}

struct TTransform {
    bool multiply;
    bool add;
    __m128i tint16;
    __m128i add8;

    TTransform(uint32_t tintWord, uint32_t addWord)
        : multiply(tintWord != kNeutralTint), add(addWord != 0), tint16(Word16(tintWord)), add8(_mm_set1_epi32(int32_t(addWord))) {}

    __m128i Apply(__m128i s) const {
        if (multiply) {
            const __m128i z = _mm_setzero_si128();
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, z), tint16), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, z), tint16), 8);
            s = _mm_packus_epi16(lo, hi);
        }
        if (add) s = _mm_adds_epu8(s, add8);
        return s;
    }
};

// S moved toward D by k = (255 - Sa) >> 1, on two pixels of 16-bit lanes.
inline __m128i AlphaBlend16(__m128i s16, __m128i d16) {
    const __m128i k = _mm_srli_epi16(_mm_sub_epi16(_mm_set1_epi16(255), AlphaLanes(s16)), 1);
    const __m128i t = _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(d16, s16), k), 7);
    return _mm_add_epi16(s16, t);
}

inline __m128i AlphaBlend(__m128i s, __m128i d) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = AlphaBlend16(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z));
    const __m128i hi = AlphaBlend16(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z));
    return _mm_packus_epi16(lo, hi);
}

void Sse2BlendRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t tintWord, uint32_t addWord,
                  uint32_t mode) {
    if (mode > 2) {
        ScalarKernels().blendRow(d, s, n, tintWord, addWord, mode);
        return;
    }
    const TTransform tr(tintWord, addWord);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i src = Load(s + i);
        const __m128i skip = TransparentMask(src);
        if (_mm_movemask_epi8(skip) == 0xFFFF) continue;
        const __m128i x = tr.Apply(src);
        __m128i r;
        if (mode == bmAlpha) {
            // An opaque source after the transform gives itself: k = 0.
            const __m128i full = _mm_cmpeq_epi32(_mm_and_si128(x, opaque), opaque);
            if (_mm_movemask_epi8(full) == 0xFFFF) {
                r = x;
            } else {
                r = AlphaBlend(x, Load(d + i));
            }
        } else {
            r = x;
        }
        if (_mm_movemask_epi8(skip) != 0) r = Select(skip, Load(d + i), r);
        Store(d + i, r);
    }
    if (i < n) ScalarKernels().blendRow(d + i, s + i, n - i, tintWord, addWord, mode);
}

void Sse2FillRow(uint32_t* d, size_t n, uint32_t colour, uint32_t mode) {
    if (mode > 2) {
        ScalarKernels().fillRow(d, n, colour, mode);
        return;
    }
    size_t i = 0;
    if (mode <= 1 || (colour >> 24) == 255) {
        const __m128i c = _mm_set1_epi32(int32_t(colour));
        for (; i + 4 <= n; i += 4) Store(d + i, c);
    } else {
        const __m128i z = _mm_setzero_si128();
        const __m128i s16 = Word16(colour);
        const __m128i k = _mm_set1_epi16(int16_t((255 - (colour >> 24)) >> 1));
        for (; i + 4 <= n; i += 4) {
            const __m128i dv = Load(d + i);
            Store(d + i, _mm_packus_epi16(Lerp16(s16, _mm_unpacklo_epi8(dv, z), k), Lerp16(s16, _mm_unpackhi_epi8(dv, z), k)));
        }
    }
    if (i < n) ScalarKernels().fillRow(d + i, n - i, colour, mode);
}

void Sse2CrossFadeRow(uint32_t* out, const uint32_t* a, const uint32_t* b, size_t n,
                      uint32_t fade) {
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i k = _mm_set1_epi16(int16_t((255 - fade) >> 1));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i av = Load(a + i), bv = Load(b + i);
        av = Select(TransparentMask(av), _mm_and_si128(bv, rgb), av);
        bv = Select(TransparentMask(bv), _mm_and_si128(av, rgb), bv);
        Store(out + i, LerpBytes(bv, av, k));
    }
    if (i < n) ScalarKernels().crossFadeRow(out + i, a + i, b + i, n - i, fade);
}

void Sse2FadeRow(uint32_t* out, const uint32_t* from, const uint32_t* to, size_t n, uint32_t fade) {
    const __m128i k = _mm_set1_epi16(int16_t((255 - (fade & 0xFFu)) >> 1));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Store(out + i, LerpBytes(Load(from + i), Load(to + i), k));
    }
    if (i < n) ScalarKernels().fadeRow(out + i, from + i, to + i, n - i, fade);
}

}  // namespace

const TPixelKernels& Sse2Kernels() {
    // Without a gather instruction the scalar sampler is as fast as any.
    static const TPixelKernels table = {Sse2BlendRow, Sse2FillRow, Sse2CrossFadeRow, Sse2FadeRow,
                                        ScalarKernels().sampleRow};
    return table;
}

}  // namespace zuv::argb
