// Draw commands as scripts can give them (any floats, NaN and infinities included, any depths,
// opacities and parameters) queued into the band renderer, rendered and presented.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/ARGB8888CellDrawLib.h"
#include "platform/MemoryDisplay.h"

using namespace zuv;

namespace {

struct TInput {
    // The cursor and the count of bytes left move together, and no read goes past the end: once n
    // is 0 each further byte is 0, so a truncated input still yields defined values.
    const uint8_t* p;
    size_t n;
    bool Empty() const { return n == 0; }
    uint8_t U8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        // Lowest byte first, whatever the host's byte order: bytes 01 02 00 00 give 0x201, or 513.
        for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    // Mostly small coordinates, sometimes raw bit patterns (NaN, infinities, huge values).
    float F() {
        const uint8_t mode = U8();
        // Mode bytes 0 to 199 give quarter steps between -256 and 254.75; an exhausted input has
        // mode 0 and so gives 0.
        if (mode < 200) return float(int8_t(U8())) * 2.0f + float(U8() & 3) * 0.25f;
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    TQuad Quad() {
        TQuad q{};
        for (float* g : {q.x, q.y, q.u, q.v, q.s, q.t})
            for (int i = 0; i < 4; ++i) g[i] = F();
        return q;
    }
};

// Without the opaque flag the alpha varies by position and wraps at 256: with seed 2, pixel (0,0)
// has alpha 2 and pixel (7,0) has 261 & 255 = 5.
std::unique_ptr<TARGB8888> Picture(int w, int h, uint32_t seed, bool opaque) {
    auto img = std::make_unique<TARGB8888>();
    img->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->Row(y)[x] = (opaque ? 0xFF000000u : uint32_t((x * 37 + y * 11 + seed) & 255) << 24) |
                             ((x * 7 + seed) & 255) << 16 | ((y * 13) & 255) << 8 | ((x ^ y) & 255);
    // Must follow the loop, since the pixels are written straight through Row.
    img->RecomputeTransparency();
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput in{data, size};
    // Built once and shared by all inputs, so the pictures outlive every renderer that is given
    // their addresses.
    static const auto opaque = Picture(16, 12, 1, true);
    static const auto clear = Picture(9, 20, 2, false);
    static const TARGB8888 empty;
    // Four entries match the & 3 masks below; the last two bring in a picture with no size set and
    // a null pointer.
    const TARGB8888* images[4] = {opaque.get(), clear.get(), &empty, nullptr};

    TARGB8888CellDraw r;
    // The added 1 keeps both sides above zero: a byte of 160 gives width 1, and 159 gives 160.
    r.SetScreenSize(1 + in.U8() % 160, 1 + in.U8() % 200);
    platform::TMemoryDisplay display;
    std::string err;
    display.Initialise(err);
    display.SetWindowMode(r.Width(), r.Height());

    // Each step consumes at least one byte, so the loop ends; a step begun on the last byte
    // completes with zeros. The cap bounds the time spent on long inputs.
    for (int steps = 0; !in.Empty() && steps < 4000; ++steps) {
        const uint8_t op = in.U8();
        const TARGB8888* a = images[in.U8() & 3];
        const TARGB8888* b = images[in.U8() & 3];
        const uint8_t mode = in.U8();
        // Braced lists take their values in order.
        auto style = [&] { return TDrawStyle{mode, in.U32(), in.U32(), in.I32()}; };
        auto rect = [&] { return TImageRect{in.F(), in.F(), in.F(), in.F(), in.F(), in.F()}; };
        switch (op % 12) {
        case 0: r.QueueQuad(in.Quad(), {a, in.U32()}, style(), in.F()); break;
        case 1: r.QueueCrossFade(in.Quad(), {a, in.U32()}, b, in.I32(), style(), in.F()); break;
        case 2: r.QueueRuleReveal(in.Quad(), {a, in.U32()}, b, in.I32(), in.I32(), style(), in.F()); break;
        case 3: r.QueueMasked(in.Quad(), {a, in.U32()}, b, in.I32(), style(), in.F()); break;
        case 4: r.QueueRect({a, in.U32()}, rect(), style(), in.F()); break;
        case 5: r.QueueFill(in.U32(), mode, TFloatRect{in.F(), in.F(), in.F(), in.F()}, in.F()); break;
        case 6: r.QueueRuleWipe(a, in.I32(), in.I32(), rect(), style(), in.F()); break;
        case 7: r.Render(in.U32(), (mode & 1) != 0, in.I32()); break;
        case 8: r.RequestSmoothChange(); break;
        case 9: r.MarkDirty(in.F(), in.F(), in.F(), in.F()); break;
        case 10: r.PresentToWindow(display, int8_t(in.U8()), int8_t(in.U8()), (mode & 1) != 0); break;
        case 11:
            // Resets only on a zero mode byte, so queued commands and earlier state usually
            // survive this operation.
            if (mode == 0) r.ResetAll();
            break;
        }
    }
    // Commands queued after the last render operation are still drawn, even if the input never
    // chose one.
    for (int i = 0; i < 3; ++i) r.Render(0, false, 1 << 20);
    r.PresentToWindow(display, 0, 0, true);
    return 0;
}
