// Drawing operations with arguments straight from the input (as records restored from saves and
// script values reach them): raw float corners and coordinates, including NaN, infinities and
// huge values. Each input is drawn on the scalar and on the vector path; the pixels must agree
// and nothing may be read or written outside the pictures.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/ARGB8888Lib.h"

using namespace zuv;

namespace {

struct TInput {
    const uint8_t* p;
    size_t n;
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(n ? *p : 0) << (8 * i);
            if (n) ++p, --n;
        }
        return v;
    }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    uint8_t U8() { return uint8_t(U32()); }
};

void Picture(TARGB8888& img, int w, int h, uint32_t seed) {
    img.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t kind = seed >> 30;
            img.Row(y)[x] = kind == 0 ? (seed & 0xFFFFFF) : (kind == 1 ? seed | 0xFF000000u : seed);
        }
}

std::vector<uint32_t> Run(const uint8_t* data, size_t size, TPixelPath path) {
    SetPixelPath(path);
    TInput in{data, size};
    const uint8_t op = in.U8();
    TARGB8888 a, b, dest;
    Picture(a, 17, 13, 1);
    Picture(b, 9, 21, 2);
    Picture(dest, 23, 19, 3);
    const uint32_t tint = in.U32(), add = in.U32();
    const int32_t opacity = int32_t(in.U32()), amount = int32_t(in.U32());
    const uint8_t mode = in.U8();
    const int32_t top = int32_t(in.U32() % 41) - 10, bottom = int32_t(in.U32() % 41) - 10;
    TQuad q;
    float* f = &q.x[0];
    for (int i = 0; i < 24; ++i) f[i] = in.F32();
    switch (op % 8) {
    case 0: a.Draw(&dest, f[0], f[1], f[2], f[3], f[4], f[5], tint, opacity, add, mode, top, bottom); break;
    case 1:
        a.DrawStretched(&dest, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], tint, opacity, add, mode, top,
                        bottom);
        break;
    case 2: a.DrawQuad(&dest, q, tint, opacity, add, mode, top, bottom); break;
    case 3: a.DrawQuadCrossFade(&dest, &b, q, tint, opacity, add, amount, mode, top, bottom); break;
    case 4:
        a.DrawQuadRuleReveal(&dest, &b, q, tint, opacity, add, amount, int32_t(tint >> 24) - 100, mode, top,
                             bottom);
        break;
    case 5: a.DrawQuadMasked(&dest, &b, q, tint, opacity, add, amount, mode, top, bottom); break;
    case 6: dest.FillQuad(q, tint, add, opacity, mode, top, bottom); break;
    default:
        dest.FillRect(tint, mode, f[0], f[1], f[2], f[3], top, bottom);
        // The wipe's position is an integer argument: the input's raw bits give it directly
        // (a float cast would be undefined for NaN and huge values).
        a.DrawRuleWipe(&dest, int32_t(add), opacity, int32_t(in.U32()), 0, 17, 13, amount, opacity, top, bottom);
        break;
    }
    return std::vector<uint32_t>(dest.Pixels(), dest.Pixels() + 23 * 19);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint32_t> scalar = Run(data, size, TPixelPath::Scalar);
    const std::vector<uint32_t> fast = Run(data, size, BestPixelPath());
    if (scalar != fast) __builtin_trap();
    return 0;
}
