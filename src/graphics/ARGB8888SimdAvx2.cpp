// AVX2 row loops, eight pixels at a time; the same lane arithmetic as the SSE2 loops. Every
// function here carries the target attribute, so the file builds without -mavx2 and the table is
// only handed out after the processor was found to have AVX2.
#include <immintrin.h>

#include "graphics/ARGB8888Pixels.h"

#define ZUV_AVX2 __attribute__((target("avx2")))

namespace zuv::argb {

namespace {

// The unaligned forms are needed, since a row may start at any pixel and so at any multiple of 4
// bytes.
ZUV_AVX2 inline __m256i Load(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
ZUV_AVX2 inline void Store(uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Spreads the four bytes of a word over four 16-bit lanes, low byte first, and repeats them for
// each pixel of the vector. 0x80FF4020 becomes the lanes 0x20, 0x40, 0xFF, 0x80.
ZUV_AVX2 inline __m256i Word16(uint32_t w) {
    const uint64_t c = uint64_t(w & 0xFF) | (uint64_t((w >> 8) & 0xFF) << 16) |
                       (uint64_t((w >> 16) & 0xFF) << 32) | (uint64_t(w >> 24) << 48);
    return _mm256_set1_epi64x(int64_t(c));
}

// Each group of four lanes is one pixel with alpha in lane 3. The selector 0xFF copies that lane
// over the whole group, in the low and the high half alike.
ZUV_AVX2 inline __m256i AlphaLanes(__m256i p16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p16, 0xFF), 0xFF);
}

// Gives all ones in each pixel whose alpha is 0, ready for use as a mask in Select.
ZUV_AVX2 inline __m256i TransparentMask(__m256i s) {
    return _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), _mm256_setzero_si256());
}

// The intrinsic takes the value for clear mask bits first, so the arguments are swapped here.
ZUV_AVX2 inline __m256i Select(__m256i mask, __m256i ifSet, __m256i ifClear) {
    return _mm256_blendv_epi8(ifClear, ifSet, mask);
}

// X + ((Y - X) * k >> 7) on 16-bit lanes.
ZUV_AVX2 inline __m256i Toward16(__m256i x16, __m256i y16, __m256i k) {
    // k must be at most 128: 255 * 128 = 32640 still fits a signed lane, 255 * 129 does not. The
    // shift has to be the arithmetic one, so that negative differences round down as in the scalar
    // Toward.
    return _mm256_add_epi16(
        x16, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(y16, x16), k), 7));
}

ZUV_AVX2 inline __m256i Transform(__m256i s, bool multiply, bool add, __m256i tint16,
                                  __m256i add8) {
    if (multiply) {
        const __m256i z = _mm256_setzero_si256();
        // Products reach 255 * 255 = 65025, which fits only an unsigned lane, hence the logical
        // shift. Unpack and pack both work within 128-bit halves, so the pack puts the pixels back
        // in their original order.
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, z), tint16), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, z), tint16), 8);
        s = _mm256_packus_epi16(lo, hi);
    }
    // The saturating add stands for the scalar test against 255. Alpha stays unchanged because its
    // byte in the add word is 0.
    if (add) s = _mm256_adds_epu8(s, add8);
    return s;
}

ZUV_AVX2 inline __m256i AlphaBlend(__m256i s, __m256i d) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i slo = _mm256_unpacklo_epi8(s, z), shi = _mm256_unpackhi_epi8(s, z);
    // Every pixel has its own k, taken from its transformed alpha and spread over all four
    // channels, so alpha is blended in the same way as colour.
    const __m256i klo = _mm256_srli_epi16(_mm256_sub_epi16(c255, AlphaLanes(slo)), 1);
    const __m256i khi = _mm256_srli_epi16(_mm256_sub_epi16(c255, AlphaLanes(shi)), 1);
    return _mm256_packus_epi16(Toward16(slo, _mm256_unpacklo_epi8(d, z), klo),
                               Toward16(shi, _mm256_unpackhi_epi8(d, z), khi));
}

ZUV_AVX2 void Avx2BlendRow(uint32_t* d, const uint32_t* s, size_t n, uint32_t tintWord,
                           uint32_t addWord, uint32_t mode) {
    // Only the two copy modes and mode 2 have a vector form here; the others run the scalar row
    // for its exact pixels.
    if (mode > 2) {
        ScalarKernels().blendRow(d, s, n, tintWord, addWord, mode);
        return;
    }
    const bool multiply = tintWord != kNeutralTint, add = addWord != 0;
    const __m256i tint16 = Word16(tintWord);
    const __m256i add8 = _mm256_set1_epi32(int32_t(addWord));
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i src = Load(s + i);
        // The mask comes from the source before the transform, as in ScalarBlendRow. Taken
        // afterwards, it would also skip pixels that only the opacity brought down to alpha 0.
        const __m256i skip = TransparentMask(src);
        const int skipBits = _mm256_movemask_epi8(skip);
        if (skipBits == -1) continue;
        const __m256i x = Transform(src, multiply, add, tint16, add8);
        __m256i r = x;
        if (mode == bmAlpha) {
            // If all eight pixels are opaque after the transform, k is 0 for each and the result
            // is x itself, so the destination need not be read.
            const __m256i full = _mm256_cmpeq_epi32(_mm256_and_si256(x, opaque), opaque);
            if (_mm256_movemask_epi8(full) != -1) r = AlphaBlend(x, Load(d + i));
        }
        // Puts the old destination back where the source was transparent, since the store below
        // writes all eight pixels.
        if (skipBits != 0) r = Select(skip, Load(d + i), r);
        Store(d + i, r);
    }
    // The up to seven pixels left over go to the SSE2 row, which must give the same pixels.
    if (i < n) Sse2Kernels().blendRow(d + i, s + i, n - i, tintWord, addWord, mode);
}

ZUV_AVX2 void Avx2FillRow(uint32_t* d, size_t n, uint32_t colour, uint32_t mode) {
    if (mode > 2) {
        ScalarKernels().fillRow(d, n, colour, mode);
        return;
    }
    size_t i = 0;
    // An opaque colour in mode 2 blends to itself, so it shares the plain store with the copy
    // modes.
    if (mode <= 1 || (colour >> 24) == 255) {
        const __m256i c = _mm256_set1_epi32(int32_t(colour));
        for (; i + 8 <= n; i += 8) Store(d + i, c);
    } else {
        const __m256i z = _mm256_setzero_si256();
        const __m256i s16 = Word16(colour);
        // The colour is the same for the whole row, so one k serves every pixel.
        const __m256i k = _mm256_set1_epi16(int16_t((255 - (colour >> 24)) >> 1));
        for (; i + 8 <= n; i += 8) {
            const __m256i dv = Load(d + i);
            Store(d + i, _mm256_packus_epi16(Toward16(s16, _mm256_unpacklo_epi8(dv, z), k),
                                             Toward16(s16, _mm256_unpackhi_epi8(dv, z), k)));
        }
    }
    if (i < n) Sse2Kernels().fillRow(d + i, n - i, colour, mode);
}

ZUV_AVX2 void Avx2CrossFadeRow(uint32_t* out, const uint32_t* a, const uint32_t* b, size_t n,
                               uint32_t fade) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i k = _mm256_set1_epi16(int16_t((255 - fade) >> 1));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i av = Load(a + i), bv = Load(b + i);
        // The order counts, as in CrossFadePixel: bv takes its colour from the av already
        // replaced, so two transparent pixels both end with b's colour. Both inputs are loaded
        // before the store, so out may be the same row as a.
        av = Select(TransparentMask(av), _mm256_and_si256(bv, rgb), av);
        bv = Select(TransparentMask(bv), _mm256_and_si256(av, rgb), bv);
        Store(out + i,
              _mm256_packus_epi16(
                  Toward16(_mm256_unpacklo_epi8(bv, z), _mm256_unpacklo_epi8(av, z), k),
                  Toward16(_mm256_unpackhi_epi8(bv, z), _mm256_unpackhi_epi8(av, z), k)));
    }
    if (i < n) Sse2Kernels().crossFadeRow(out + i, a + i, b + i, n - i, fade);
}

ZUV_AVX2 void Avx2SampleRow(uint32_t* out, const uint32_t* src, size_t stride, int32_t u,
                            int32_t du, int32_t v, int32_t dv, size_t n) {
    // Gathers index with signed 32-bit offsets; spans reaching beyond them take the scalar loop.
    const int64_t lastV = int64_t(v) + int64_t(dv) * int64_t(n == 0 ? 0 : n - 1);
    // The row position changes linearly, so the larger of the first and last is the highest one
    // reached; with a negative dv that is the first.
    const int64_t maxRow = (lastV > v ? lastV : int64_t(v)) >> 12;
    // The largest index lies below (maxRow + 1) * stride, so this bound keeps row * stride +
    // column within a signed 32-bit lane.
    if (stride > 0x7FFFFFFFu || (maxRow + 1) * int64_t(stride) > 0x7FFFFFFF) {
        ScalarKernels().sampleRow(out, src, stride, u, du, v, dv, n);
        return;
    }
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i z = _mm256_setzero_si256();
    const __m256i vstride = _mm256_set1_epi32(int32_t(stride));
    // Lane i starts at u + i * du, and each pass then moves all lanes on by eight steps.
    __m256i vu = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
    __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv)));
    // Multiplied as unsigned, so that a large step wraps instead of overflowing a signed value.
    const __m256i stepU = _mm256_set1_epi32(int32_t(uint32_t(du) * 8u));
    const __m256i stepV = _mm256_set1_epi32(int32_t(uint32_t(dv) * 8u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Clamped before the shift and only in the copy, as in the scalar loop; the running
        // position may stay below 0.
        const __m256i col = _mm256_srai_epi32(_mm256_max_epi32(vu, z), 12);
        const __m256i row = _mm256_srai_epi32(_mm256_max_epi32(vv, z), 12);
        const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(row, vstride), col);
        // The scale of 4 turns the pixel index into a byte offset.
        Store(out + i, _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), idx, 4));
        vu = _mm256_add_epi32(vu, stepU);
        vv = _mm256_add_epi32(vv, stepV);
    }
    if (i < n) {
        // Works out the position after the i pixels already written from the original start, with
        // the same wrapping arithmetic as the lanes, so the scalar tail goes on exactly where they
        // stopped.
        const int32_t ru = int32_t(uint32_t(u) + uint32_t(du) * uint32_t(i));
        const int32_t rv = int32_t(uint32_t(v) + uint32_t(dv) * uint32_t(i));
        ScalarKernels().sampleRow(out + i, src, stride, ru, du, rv, dv, n - i);
    }
}

}  // namespace

bool CpuHasAvx2() {
    // Makes the query below valid even when it is reached before static constructors have run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The table is a local static because it takes an entry from the SSE2 table: that one is fetched
// on the first call and does not depend on the order in which files are initialised.
const TPixelKernels& Avx2Kernels() {
    // The fade is bound by memory: the SSE2 row is as fast.
    static const TPixelKernels table = {Avx2BlendRow, Avx2FillRow, Avx2CrossFadeRow, Sse2Kernels().fadeRow,
                                        Avx2SampleRow};
    return table;
}

}  // namespace zuv::argb
