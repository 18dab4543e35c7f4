// TARGB8888: pixel formulas, clipping, scaled and quad draws, fills, alpha operations, storage.
// These run on the scalar loops; test_ARGB8888Simd checks the vector loops against them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "graphics/ARGB8888Lib.h"
#include "graphics/ARGB8888Pixels.h"
#include "platform/TextCodec.h"

using namespace zuv;

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
uint32_t Grey(uint32_t a, uint32_t c) { return Argb(a, c, c, c); }

void Fill(TARGB8888& img, int w, int h, const std::function<uint32_t(int, int)>& f) {
    img.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Row(y)[x] = f(x, y);
}

uint32_t At(const TARGB8888& img, int x, int y) { return img.Row(y)[x]; }

// A distinct opaque colour per position.
uint32_t Pattern(int x, int y) { return Argb(255, uint32_t(x), uint32_t(y), uint32_t(x * 3 + y * 5) & 255); }

class ScalarPath : public ::testing::Test {
protected:
    void SetUp() override {
        SetPixelPath(TPixelPath::Scalar);
        SetInterlaceMode(false);
    }
    void TearDown() override {
        SetPixelPath(BestPixelPath());
        SetInterlaceMode(false);
    }
};

using PixelFormulas = ScalarPath;
using DrawOps = ScalarPath;
using FillOps = ScalarPath;
using ImageStorage = ScalarPath;

TEST_F(PixelFormulas, BlendModesPerChannel) {
    struct Case {
        const char* what;
        uint32_t mode, s, d, expected;
    } cases[] = {
        {"alpha of 128 over 0 moves by 63/128", bmAlpha, Grey(128, 128), 0, Grey(65, 65)},
        {"alpha of an opaque source is the source", bmAlpha, Argb(255, 1, 2, 3), Argb(9, 99, 98, 97),
         Argb(255, 1, 2, 3)},
        // (0 - 100) * 63 = -6300, >> 7 is -50 (toward minus infinity), not -49.
        {"negative steps round down", bmAlpha, Argb(128, 100, 100, 100), Argb(128, 0, 0, 0),
         Argb(128, 50, 50, 50)},
        {"screen", bmScreen, Argb(255, 100, 100, 100), Argb(255, 50, 50, 50), Argb(255, 130, 130, 130)},
        {"multiply", bmMultiply, Argb(255, 128, 128, 128), Argb(255, 200, 200, 200),
         Argb(254, 100, 100, 100)},
        {"difference ignores the destination alpha", bmDifference, Argb(255, 50, 250, 0),
         Argb(77, 200, 200, 200), Argb(255, 150, 50, 200)},
        {"difference at half alpha", bmDifference, Argb(128, 50, 50, 50), Argb(77, 200, 200, 200),
         Argb(65, 174, 174, 174)},
        {"lighten", bmLighten, Argb(255, 10, 200, 30), Argb(255, 20, 100, 30), Argb(255, 20, 200, 30)},
        {"darken", bmDarken, Argb(255, 10, 200, 30), Argb(255, 20, 100, 30), Argb(255, 10, 100, 30)},
        {"add saturates", bmAdd, Grey(255, 200), Grey(200, 200), Grey(255, 255)},
        {"subtract", bmSubtract, Grey(255, 200), Grey(200, 200), Argb(0, 1, 1, 1)},
        {"copy", bmCopy, Argb(3, 4, 5, 6), Argb(255, 9, 9, 9), Argb(3, 4, 5, 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(argb::BlendPixel(c.mode, c.s, c.d), c.expected) << c.what;
}

TEST_F(PixelFormulas, ColourTransform) {
    using argb::AddWord;
    using argb::TintWord;
    using argb::TransformPixel;
    // Tint 254 at opacity 255: 200 -> 198, alpha 255 -> 254.
    EXPECT_EQ(TransformPixel(Grey(255, 200), TintWord(0xFEFEFE, 255), 0), Grey(254, 198));
    // Opacity below 255 is a multiply too: 255 is not neutral in any channel.
    EXPECT_EQ(TransformPixel(Grey(255, 200), TintWord(0xFFFFFF, 254), 0), Argb(253, 199, 199, 199));
    // Only the exact neutral word leaves the pixel alone.
    EXPECT_EQ(TransformPixel(Grey(255, 200), TintWord(0xFFFFFF, 255), 0), Grey(255, 200));
    // Add only: saturating on colour, alpha untouched.
    EXPECT_EQ(TransformPixel(Argb(7, 230, 10, 0), argb::kNeutralTint, AddWord(0xFF404040)),
              Argb(7, 255, 74, 64));
    // Multiply, then add.
    EXPECT_EQ(TransformPixel(Grey(255, 200), TintWord(0x808080, 128), AddWord(0x010203)),
              Argb(127, 101, 102, 103));
}

TEST_F(DrawOps, NeutralCopyKeepsTransparentPixelsOnlyInModeOne) {
    TARGB8888 src, dst;
    Fill(src, 2, 1, [](int x, int) { return x == 0 ? Argb(0, 1, 2, 3) : Argb(255, 4, 5, 6); });
    for (uint8_t mode : {uint8_t(bmCopy), uint8_t(bmCopySkip), uint8_t(12)}) {
        Fill(dst, 2, 1, [](int, int) { return Grey(255, 99); });
        src.Draw(&dst, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 255, 0, mode, 0, 1024);
        EXPECT_EQ(At(dst, 0, 0), mode == bmCopy ? Argb(0, 1, 2, 3) : Grey(255, 99)) << int(mode);
        EXPECT_EQ(At(dst, 1, 0), Argb(255, 4, 5, 6));
    }
    // A tinted copy is no longer neutral: transparent pixels are skipped.
    Fill(dst, 2, 1, [](int, int) { return Grey(255, 99); });
    src.Draw(&dst, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 254, 0, bmCopy, 0, 1024);
    EXPECT_EQ(At(dst, 0, 0), Grey(255, 99));
}

TEST_F(DrawOps, ClippingOfSourceDestinationAndBand) {
    TARGB8888 src, dst;
    Fill(src, 20, 200, Pattern);
    // A source rectangle starting at (-5, -5) draws its visible part 5 pixels right and down.
    Fill(dst, 30, 30, [](int, int) { return 0u; });
    src.Draw(&dst, 0, 0, -5, -5, 10, 10, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(At(dst, x, y), inside ? Pattern(x - 5, y - 5) : 0u) << x << "," << y;
        }
    // Destination off the top-left: the source moves in instead.
    Fill(dst, 30, 30, [](int, int) { return 0u; });
    src.Draw(&dst, -3, -4, 0, 0, 10, 10, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    EXPECT_EQ(At(dst, 0, 0), Pattern(3, 4));
    EXPECT_EQ(At(dst, 6, 5), Pattern(9, 9));
    EXPECT_EQ(At(dst, 7, 0), 0u);
    // The band: rows 60 to 119 only.
    Fill(dst, 20, 200, [](int, int) { return 0u; });
    src.Draw(&dst, 0, 0, 0, 0, 20, 200, 0xFFFFFF, 255, 0, bmAlpha, 60, 120);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(At(dst, 3, y), (y >= 60 && y < 120) ? Pattern(3, y) : 0u) << y;
    // Rejected rectangles draw nothing at all.
    Fill(dst, 20, 20, [](int, int) { return 7u; });
    src.Draw(&dst, 0, 0, 5, 5, 5, 9, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);      // empty
    src.Draw(&dst, 21, 0, 0, 0, 5, 5, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);     // right of dest
    src.Draw(&dst, 0, 0, 0, 0, 5, 5, 0xFFFFFF, 0, 0, bmAlpha, 0, 1024);       // opacity 0
    src.Draw(&dst, 2e9f, 2e9f, -3e9f, 0, 3e9f, 5, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(At(dst, x, y), 7u);
}

TEST_F(DrawOps, AlphaModeOfAnOpaqueFlaggedSourceIsACopy) {
    // The flag is cached: after CopyAlphaFrom lowers an alpha it still says opaque, and mode 2 at
    // opacity 255 then copies the pixel instead of blending it.
    TARGB8888 src, mask, dst;
    const uint32_t px = Grey(255, 200);
    src.AssignBitmap(&px, 1, 1, 1, false);
    ASSERT_FALSE(src.HasTransparency());
    Fill(mask, 1, 1, [](int, int) { return Argb(0, 0, 0, 128); });
    src.CopyAlphaFrom(&mask);
    EXPECT_FALSE(src.HasTransparency());
    Fill(dst, 1, 1, [](int, int) { return Grey(255, 0); });
    src.Draw(&dst, 0, 0, 0, 0, 1, 1, 0xFFFFFF, 255, 0, bmAlpha, 0, 1024);
    EXPECT_EQ(At(dst, 0, 0), Grey(128, 200));
    // Below full opacity the blend runs: 200 * 254 >> 8 = 198 at alpha 127, k = 64.
    Fill(dst, 1, 1, [](int, int) { return Grey(255, 0); });
    src.Draw(&dst, 0, 0, 0, 0, 1, 1, 0xFFFFFF, 254, 0, bmAlpha, 0, 1024);
    EXPECT_EQ(At(dst, 0, 0), argb::BlendPixel(bmAlpha, Argb(127, 199, 199, 199), Grey(255, 0)));
    // Only the low 7 bits of the mode count.
    Fill(dst, 1, 1, [](int, int) { return Grey(255, 0); });
    src.Draw(&dst, 0, 0, 0, 0, 1, 1, 0xFFFFFF, 254, 0, uint8_t(0x80 | bmAlpha), 0, 1024);
    EXPECT_EQ(At(dst, 0, 0), argb::BlendPixel(bmAlpha, Argb(127, 199, 199, 199), Grey(255, 0)));
}

TEST_F(DrawOps, StretchedDraw) {
    TARGB8888 src, a, b;
    Fill(src, 8, 8, [](int x, int y) { return Argb(x == y ? 0 : 200, uint32_t(x * 30), uint32_t(y * 30), 5); });
    // The same size after rounding is exactly Draw.
    Fill(a, 12, 12, [](int, int) { return Grey(255, 40); });
    Fill(b, 12, 12, [](int, int) { return Grey(255, 40); });
    src.DrawStretched(&a, 2.3f, 1.8f, 10.2f, 9.9f, 0, 0, 8, 8, 0x80FF80, 200, 0x101010, bmAlpha, 0, 1024);
    src.Draw(&b, 2.3f, 1.8f, 0, 0, 8, 8, 0x80FF80, 200, 0x101010, bmAlpha, 0, 1024);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(At(a, x, y), At(b, x, y)) << x << "," << y;

    // 2 x 2 to 4 x 4: source positions 0.2 to 1.3 in steps of 1501/4096 pick 0, 0, 0, 1.
    TARGB8888 small, big;
    Fill(small, 2, 2, Pattern);
    Fill(big, 6, 6, [](int, int) { return 0u; });
    small.DrawStretched(&big, 1, 1, 5, 5, 0, 0, 2, 2, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    const int pick[4] = {0, 0, 0, 1};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            ASSERT_EQ(At(big, x, y), inside ? Pattern(pick[x - 1], pick[y - 1]) : 0u) << x << "," << y;
        }
    // Halving a picture that hangs off the destination; the band cuts rows.
    TARGB8888 wide, out;
    Fill(wide, 40, 40, Pattern);
    Fill(out, 16, 16, [](int, int) { return 0u; });
    wide.DrawStretched(&out, -4, -4, 16, 16, 0, 0, 40, 40, 0xFFFFFF, 255, 0, bmCopy, 2, 1024);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(At(out, x, 0), 0u);
        EXPECT_EQ(At(out, x, 1), 0u);
    }
    for (int y = 2; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = At(out, x, y);
            ASSERT_NE(p, 0u) << x << "," << y;
            // Every pixel is a source pixel near twice the position, shifted by the hidden part.
            const int sx = int((p >> 16) & 0xFF), sy = int((p >> 8) & 0xFF);
            EXPECT_NEAR(sx, 2 * x + 8, 1);
            EXPECT_NEAR(sy, 2 * y + 8, 1);
        }
}

TEST_F(DrawOps, QuadDraws) {
    TARGB8888 src, a, b;
    Fill(src, 16, 16, Pattern);
    // Axis aligned at the source's size: exactly Draw.
    Fill(a, 24, 24, [](int, int) { return 0u; });
    Fill(b, 24, 24, [](int, int) { return 0u; });
    TQuad q{{3, 19, 19, 3}, {4, 4, 20, 20}, {0, 16, 16, 0}, {0, 0, 16, 16}, {}, {}};
    src.DrawQuad(&a, q, 0xFFFFFF, 255, 0, bmAlpha, 0, 1024);
    src.Draw(&b, 3, 4, 0, 0, 16, 16, 0xFFFFFF, 255, 0, bmAlpha, 0, 1024);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(At(a, x, y), At(b, x, y)) << x << "," << y;

    // A mirrored quad takes the general path and reads every row back to front.
    Fill(a, 16, 16, [](int, int) { return 0u; });
    TQuad m{{0, 16, 16, 0}, {0, 0, 16, 16}, {16, 0, 0, 16}, {0, 0, 16, 16}, {}, {}};
    src.DrawQuad(&a, m, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(At(a, x, y), Pattern(15 - x, y)) << x << "," << y;
    // The same through a band of rows 5 to 8 leaves everything else alone.
    Fill(a, 16, 16, [](int, int) { return 0u; });
    src.DrawQuad(&a, m, 0xFFFFFF, 255, 0, bmCopy, 5, 9);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(At(a, x, y), (y >= 5 && y < 9) ? Pattern(15 - x, y) : 0u) << x << "," << y;

    // A quarter turn with corner 0 at the top right. Corners 1 to 3 are pulled toward it, so the
    // spans run from column 1 to 15 while v runs 15.2 down to 0.2: column x reads source row
    // trunc(16.2 - x), and column 0 stays untouched.
    Fill(a, 16, 16, [](int, int) { return 0u; });
    TQuad r{{16, 16, 0, 0}, {0, 16, 16, 0}, {0, 16, 16, 0}, {0, 0, 16, 16}, {}, {}};
    src.DrawQuad(&a, r, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    EXPECT_EQ(At(a, 15, 0), Pattern(0, 1));
    EXPECT_EQ(At(a, 15, 14), Pattern(14, 1));
    EXPECT_EQ(At(a, 2, 0), Pattern(0, 14));
    EXPECT_EQ(At(a, 0, 5), 0u);

    // Corners far outside, NaN and huge coordinates: nothing breaks, nothing outside is read.
    const float nan = std::nanf("");
    TQuad wild[] = {
        {{-1e9f, 1e9f, 3e9f, -2e9f}, {-5e8f, -1e9f, 1e9f, 2e9f}, {0, 16, 16, 0}, {0, 0, 16, 16}, {}, {}},
        {{nan, 10, 12, nan}, {0, nan, 9, 14}, {nan, 3, 5, 0}, {0, 1, nan, 16}, {}, {}},
        {{0, 15, 15, 0}, {0, 1, 15, 14}, {-1e30f, 1e30f, 16, 0}, {0, 0, 1e30f, -1e30f}, {}, {}},
    };
    for (const TQuad& w : wild) src.DrawQuad(&a, w, 0xFFFFFF, 255, 0, bmAlpha, 0, 1024);
}

TEST_F(DrawOps, TwoImageQuads) {
    TARGB8888 a, b, dst;
    Fill(a, 8, 8, [](int x, int) { return x == 2 ? Argb(0, 9, 9, 9) : Grey(255, 200); });
    Fill(b, 8, 8, [](int x, int) { return x == 5 ? Argb(0, 1, 1, 1) : Argb(255, 100, 100, 100); });
    // Upright quads still take the span path here; the interior shows the mix.
    const TQuad q{{0, 8, 8, 0}, {0, 0, 8, 8}, {0, 8, 8, 0}, {0, 0, 8, 8}, {0, 8, 8, 0}, {0, 0, 8, 8}};
    Fill(dst, 8, 8, [](int, int) { return 0u; });
    a.DrawQuadCrossFade(&dst, &b, q, 0xFFFFFF, 255, 0, 128, bmCopy, 0, 1024);
    // k = 63: 100 + ((200 - 100) * 63 >> 7) = 149.
    EXPECT_EQ(At(dst, 0, 3), Grey(255, 149));
    // A transparent side takes the other's colour, so only alpha fades: 255 - 126.
    EXPECT_EQ(At(dst, 2, 3), Argb(129, 100, 100, 100));
    EXPECT_EQ(At(dst, 5, 3), Argb(uint32_t(0 + ((255 - 0) * 63 >> 7)), 200, 200, 200));

    // Fade 0 and 255 are plain quad draws of either picture.
    TARGB8888 ref;
    for (int fade : {0, 255}) {
        Fill(dst, 8, 8, [](int, int) { return 0u; });
        Fill(ref, 8, 8, [](int, int) { return 0u; });
        a.DrawQuadCrossFade(&dst, &b, q, 0xFFFFFF, 255, 0, fade, bmAlpha, 0, 1024);
        (fade == 0 ? a : b).DrawQuad(&ref, q, 0xFFFFFF, 255, 0, bmAlpha, 0, 1024);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(At(dst, x, y), At(ref, x, y)) << fade;
    }

    // Rule reveal at softness 0, progress 128: h = -2, a rule of 100 gives q = 51 and alpha 101.
    TARGB8888 rule;
    Fill(rule, 8, 8, [](int, int) { return Argb(255, 0, 0, 100); });
    Fill(dst, 8, 8, [](int, int) { return 0u; });
    a.DrawQuadRuleReveal(&dst, &rule, q, 0xFFFFFF, 255, 0, 128, 0, bmCopy, 0, 1024);
    EXPECT_EQ(At(dst, 0, 3), Grey(101, 200));
    // Progress 0 draws nothing.
    Fill(dst, 8, 8, [](int, int) { return 0u; });
    a.DrawQuadRuleReveal(&dst, &rule, q, 0xFFFFFF, 255, 0, 0, 0, bmCopy, 0, 1024);
    EXPECT_EQ(At(dst, 0, 3), 0u);
    // From softness 8 on m is 16 (c = 16, h = 118 at progress 128): a rule of 125 gives q = 56
    // and alpha 111. Softness 7 has m = 128 and h = 125: q = 0, and the pixel is skipped.
    Fill(rule, 8, 8, [](int, int) { return Argb(255, 0, 0, 125); });
    for (int softness : {8, 30, 7}) {
        Fill(dst, 8, 8, [](int, int) { return 0u; });
        a.DrawQuadRuleReveal(&dst, &rule, q, 0xFFFFFF, 255, 0, 128, softness, bmCopy, 0, 1024);
        EXPECT_EQ(At(dst, 0, 3), softness == 7 ? 0u : Grey(111, 200)) << softness;
    }

    // Mask: M = 255 * 128 >> 8 = 127; amount 255 keeps M, amount 128 moves 63/128 back.
    TARGB8888 mask;
    Fill(mask, 8, 8, [](int, int) { return Argb(255, 0, 0, 128); });
    Fill(dst, 8, 8, [](int, int) { return 0u; });
    a.DrawQuadMasked(&dst, &mask, q, 0xFFFFFF, 255, 0, 255, bmCopy, 0, 1024);
    EXPECT_EQ(At(dst, 0, 3), Grey(127, 200));
    a.DrawQuadMasked(&dst, &mask, q, 0xFFFFFF, 255, 0, 128, bmCopy, 0, 1024);
    EXPECT_EQ(At(dst, 0, 3), Grey(190, 200));

    // An absent second picture draws nothing.
    Fill(dst, 8, 8, [](int, int) { return 0u; });
    a.DrawQuadCrossFade(&dst, nullptr, q, 0xFFFFFF, 255, 0, 128, bmCopy, 0, 1024);
    a.DrawQuadMasked(&dst, nullptr, q, 0xFFFFFF, 255, 0, 128, bmCopy, 0, 1024);
    EXPECT_EQ(At(dst, 0, 3), 0u);
}

TEST_F(DrawOps, RuleWipe) {
    TARGB8888 src, dst;
    Fill(src, 4, 1, [](int x, int) { return Argb(uint32_t(x * 85), 10, 20, 30); });
    Fill(dst, 4, 1, [](int, int) { return Argb(255, 200, 200, 200); });
    src.DrawRuleWipe(&dst, 0, 0, 0, 0, 4, 1, 255, 3, 0, 1024);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(dst, x, 0), At(src, x, 0));
    // Softness 0, progress 128: h = 0, so alpha 0 is fully replaced and 255 keeps about D.
    Fill(src, 2, 1, [](int x, int) { return Argb(x ? 255 : 0, 10, 20, 30); });
    Fill(dst, 2, 1, [](int, int) { return Argb(255, 200, 200, 200); });
    src.DrawRuleWipe(&dst, 0, 0, 0, 0, 2, 1, 128, 0, 0, 1024);
    EXPECT_EQ(At(dst, 0, 0), Argb(0, 10, 20, 30));
    EXPECT_EQ(At(dst, 1, 0), Argb(255, 198, 198, 198));
    // Softness from a damaged record: bounded, the same pixels as 16, no undefined shift.
    EXPECT_EQ(ClampRuleSoftness(-3), 0);
    EXPECT_EQ(ClampRuleSoftness(40), 16);
    TARGB8888 big, ref;
    Fill(big, 64, 1, [](int x, int) { return Argb(uint32_t(x * 4), 1, 2, 3); });
    Fill(dst, 64, 1, [](int, int) { return Grey(255, 77); });
    Fill(ref, 64, 1, [](int, int) { return Grey(255, 77); });
    big.DrawRuleWipe(&dst, 0, 0, 0, 0, 64, 1, 100, 1000000, 0, 1024);
    big.DrawRuleWipe(&ref, 0, 0, 0, 0, 64, 1, 100, 16, 0, 1024);
    for (int x = 0; x < 64; ++x) ASSERT_EQ(At(dst, x, 0), At(ref, x, 0));
    // Low alpha first: at progress 100 and a sharp edge, alpha below ~100 shows the source.
    EXPECT_EQ(At(dst, 10, 0), At(big, 10, 0));
    EXPECT_EQ(At(dst, 40, 0), Argb(254, 76, 76, 76));
}

TEST_F(FillOps, Rectangles) {
    TARGB8888 img;
    Fill(img, 4, 4, [](int, int) { return Grey(255, 50); });
    img.FillRect(Argb(0, 255, 0, 0), bmCopySkip, 0, 0, 4, 4, 0, 1024);
    EXPECT_EQ(At(img, 1, 1), Grey(255, 50));
    img.FillRect(Argb(0, 255, 0, 0), bmCopy, 0, 0, 4, 4, 0, 1024);
    EXPECT_EQ(At(img, 1, 1), Argb(0, 255, 0, 0));
    img.FillRect(Grey(128, 128), bmAlpha, 1.4f, 0.6f, 2.6f, 9, 0, 1024);
    EXPECT_EQ(At(img, 0, 1), Argb(0, 255, 0, 0));
    EXPECT_EQ(At(img, 1, 0), Argb(0, 255, 0, 0));
    EXPECT_EQ(At(img, 1, 1), argb::BlendPixel(bmAlpha, Grey(128, 128), Argb(0, 255, 0, 0)));
    EXPECT_EQ(At(img, 2, 3), At(img, 1, 1));
    EXPECT_EQ(At(img, 3, 1), Argb(0, 255, 0, 0));
    img.FillRect(Grey(255, 9), bmAdd, -100, -100, 100, 100, 0, 1024);
    EXPECT_EQ(At(img, 0, 0), argb::BlendPixel(bmAdd, Grey(255, 9), Argb(0, 255, 0, 0)));

    // FillSolid and CopyTo stop at row 1024.
    TARGB8888 tall, other;
    Fill(tall, 2, 1200, [](int, int) { return 1u; });
    tall.FillSolid(0, 0, 2, 1200, 5u);
    EXPECT_EQ(At(tall, 1, 1023), 5u);
    EXPECT_EQ(At(tall, 1, 1024), 1u);
    Fill(other, 2, 1200, [](int, int) { return 9u; });
    other.CopyTo(&tall, 0, 0, 0, 0, 2, 1200);
    EXPECT_EQ(At(tall, 0, 1023), 9u);
    EXPECT_EQ(At(tall, 0, 1199), 1u);
}

TEST_F(FillOps, InterlaceWritesOneParity) {
    TARGB8888 img, src;
    Fill(img, 3, 6, [](int, int) { return 0u; });
    Fill(src, 3, 6, [](int, int) { return 3u; });
    SetInterlaceMode(true);
    if (InterlaceParity() == 0) FlipInterlaceParity();
    img.FillRect(Grey(255, 1), bmCopy, 0, 0, 3, 6, 0, 1024);
    for (int y = 0; y < 6; ++y) EXPECT_EQ(At(img, 1, y), y % 2 ? Grey(255, 1) : 0u) << y;
    FlipInterlaceParity();
    src.CopyTo(&img, 0, 0, 0, 0, 3, 6);
    for (int y = 0; y < 6; ++y) EXPECT_EQ(At(img, 2, y), y % 2 ? Grey(255, 1) : 3u) << y;
    SetInterlaceMode(false);
    EXPECT_EQ(img.GetPixel(0, 1), Grey(255, 1));
}

TEST_F(FillOps, Quads) {
    TARGB8888 img, ref;
    // Upright: FillRect of the record's corners.
    const TQuad rect{{1.2f, 6.7f, 6.7f, 1.2f}, {2, 2, 5, 5}, {}, {}, {}, {}};
    Fill(img, 8, 8, [](int, int) { return Grey(255, 10); });
    Fill(ref, 8, 8, [](int, int) { return Grey(255, 10); });
    img.FillQuad(rect, 0x102030, 0x0F0F0F, 128, bmAlpha, 0, 1024);
    ref.FillRect(Argb(128, 0x1F, 0x2F, 0x3F), bmAlpha, 1.2f, 2, 6.7f, 5, 0, 1024);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(At(img, x, y), At(ref, x, y));
    // Tint plus add saturates per channel.
    img.FillQuad(rect, 0xF0F0F0, 0x202020, 255, bmCopy, 0, 1024);
    EXPECT_EQ(At(img, 3, 3), Grey(255, 255));

    // A diamond: row 4 spans columns 4 to 11, row 8 the whole width, row 0 nothing.
    const TQuad diamond{{8, 16, 8, 0}, {0, 8, 16, 8}, {}, {}, {}, {}};
    Fill(img, 16, 16, [](int, int) { return 0u; });
    img.FillQuad(diamond, 0xFFFFFF, 0, 255, bmCopy, 0, 1024);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(At(img, x, 4), (x >= 4 && x < 12) ? 0xFFFFFFFFu : 0u) << x;
        EXPECT_EQ(At(img, x, 8), 0xFFFFFFFFu) << x;
        EXPECT_EQ(At(img, x, 0), 0u) << x;
    }
    // A rotated square that covers all four corner pixels fills the whole image.
    const TQuad cover{{8, 40, 8, -24}, {-24, 8, 40, 8}, {}, {}, {}, {}};
    Fill(img, 16, 16, [](int, int) { return 0u; });
    img.FillQuad(cover, 0x123456, 0, 255, bmCopy, 0, 1024);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(At(img, x, y), 0xFF123456u);
}

TEST_F(ImageStorage, AlphaOperations) {
    TARGB8888 img;
    Fill(img, 4, 4, [](int, int) { return Grey(255, 1); });
    img.SetAlpha(0, 0, 4, 4, 255);
    EXPECT_FALSE(img.HasTransparency());  // was 1 from SetSize, whole image at 255
    img.SetAlpha(3, 3, 1, 1, 300);        // ordered; 300 means 255
    EXPECT_EQ(At(img, 1, 1), Grey(255, 1));
    img.SetAlpha(1, 1, 3, 3, 7);
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_EQ(At(img, 2, 2), Argb(7, 1, 1, 1));
    EXPECT_EQ(At(img, 3, 3), Grey(255, 1));
    img.SetAlpha(0, 0, 2, 2, 255);  // not the whole image: the flag stays
    EXPECT_TRUE(img.HasTransparency());

    // The mask's blue byte becomes alpha over the common area only.
    TARGB8888 mask;
    Fill(mask, 2, 6, [](int x, int y) { return Argb(9, 9, 9, uint32_t(x * 10 + y)); });
    img.CopyAlphaFrom(&mask);
    EXPECT_EQ(At(img, 1, 3), Argb(13, 1, 1, 1));
    EXPECT_EQ(At(img, 2, 3), Grey(255, 1));

    // AverageTo halves both sides per channel.
    TARGB8888 dst;
    Fill(dst, 4, 4, [](int, int) { return Argb(255, 255, 3, 0); });
    img.AverageTo(&dst, 1, 0, 0, 0, 1, 1);
    EXPECT_EQ(At(dst, 1, 0), Argb(0 + 127, 0 + 127, 0 + 1, 0));  // from Argb(0, 1, 1, 1)
    EXPECT_EQ(At(dst, 0, 0), Argb(255, 255, 3, 0));

    // ShiftContents moves the picture and fills what it uncovers.
    Fill(img, 5, 4, Pattern);
    img.ShiftContents(2, -1, 0x11223344u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(At(img, x, y), (x >= 2 && y < 3) ? Pattern(x - 2, y + 1) : 0x11223344u);
}

TEST_F(ImageStorage, SizesFlagsHooksAndSerials) {
    TARGB8888 img;
    EXPECT_EQ(img.Width(), 0);
    EXPECT_TRUE(img.HasTransparency());
    img.SetSize(3, 2);
    EXPECT_EQ(img.Width(), 3);
    EXPECT_EQ(img.Height(), 2);
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_EQ(At(img, 2, 1), 0u);

    // GetPixel rounds: -0.4 is column 0, -0.6 is outside.
    img.Row(0)[0] = 0xAABBCCDDu;
    EXPECT_EQ(img.GetPixel(-0.4f, 0), 0xAABBCCDDu);
    EXPECT_EQ(img.GetPixel(-0.6f, 0), 0u);
    EXPECT_EQ(img.GetPixel(0, 2.5f), 0u);

    // Opaque 24-bit bitmaps get alpha 255 and the flag 0; Assign copies the answer.
    const uint32_t bits[4] = {0x00010203u, 0x00040506u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    img.AssignBitmap(bits, 2, 1, 2, false);
    EXPECT_EQ(At(img, 0, 0), 0xFF010203u);
    EXPECT_FALSE(img.HasTransparency());
    img.AssignBitmap(bits, 2, 1, 2, true);
    EXPECT_TRUE(img.HasTransparency());
    TARGB8888 copy;
    copy.Assign(&img);
    EXPECT_EQ(At(copy, 1, 0), 0x00040506u);
    EXPECT_TRUE(copy.HasTransparency());
    copy.Assign(&copy);  // assigning to itself keeps the pixels
    EXPECT_EQ(At(copy, 1, 0), 0x00040506u);

    // The transparency hook answers instead of the flag; Clear removes it.
    static bool answer = false;
    img.SetTransparencyQuery([](void*) { return answer; }, nullptr);
    EXPECT_FALSE(img.HasTransparency());
    answer = true;
    EXPECT_TRUE(img.HasTransparency());

    // A borrowed block is used for size and pixels until returned; serial unchanged.
    uint32_t outside[6] = {1, 2, 3, 4, 5, 6};
    const uint32_t serial = img.Serial();
    img.BorrowPixels(outside, 3, 2);
    EXPECT_EQ(img.Width(), 3);
    EXPECT_EQ(img.GetPixel(2, 1), 6u);
    EXPECT_EQ(img.Serial(), serial);
    img.BorrowPixels(nullptr);
    EXPECT_EQ(img.Width(), 2);

    // Serials: every clear and touch takes the next value of one counter, 24 bits wide.
    TARGB8888 s1;
    const uint32_t first = s1.Serial();
    s1.Touch();
    EXPECT_EQ(s1.Serial(), (first + 1) & 0xFFFFFF);
    s1.SetSerial(0x12345678u);
    EXPECT_EQ(s1.Serial(), 0x345678u);

    // An empty image neither draws nor is drawn into.
    img.Clear();
    EXPECT_EQ(img.Width(), 0);
    EXPECT_EQ(img.Height(), 0);
    EXPECT_TRUE(img.HasTransparency());
    TARGB8888 dst;
    Fill(dst, 2, 2, [](int, int) { return 4u; });
    img.Draw(&dst, 0, 0, 0, 0, 2, 2, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    dst.Draw(&img, 0, 0, 0, 0, 2, 2, 0xFFFFFF, 255, 0, bmCopy, 0, 1024);
    img.FillRect(1u, bmCopy, 0, 0, 2, 2, 0, 1024);
    EXPECT_EQ(At(dst, 1, 1), 4u);
    EXPECT_EQ(img.Width(), 0);
}

TEST(RoundCoord, BiasKeptAsFloatAndHalfFormedInDouble) {
    struct Case {
        float c;
        int32_t expected;
    } cases[] = {{0.0f, 0}, {0.5f, 1}, {-0.5f, 0}, {-0.50002f, -1}, {2.49998f, 2}, {2.49999f, 3}, {-0.6f, -1},
                 // 8388609 + 0.5 rounds to 8388610 in float arithmetic.
                 {8388609.0f, 8388609}, {3e9f, 2147483647}, {-3e9f, -2147483647 - 1}};
    for (const Case& k : cases) EXPECT_EQ(RoundCoord(k.c), k.expected) << k.c;
    EXPECT_EQ(RoundCoord(std::nanf("")), 0);
    // The float just below 0.5 after the bias: 0.99999997 in double truncates to 0 (a float sum
    // would have rounded it up to 1).
    float c = 0.49998f;
    while (float(double(c) + 0.00001) < std::nextafter(0.5f, 0.0f)) c = std::nextafter(c, 1.0f);
    ASSERT_EQ(float(double(c) + 0.00001), std::nextafter(0.5f, 0.0f));
    EXPECT_EQ(RoundCoord(c), 0);
}

TEST_F(ImageStorage, LoadAndSave) {
    TARGB8888 img;
    Fill(img, 3, 2, [](int x, int y) { return Argb(255, uint32_t(x * 40), uint32_t(y * 90), 7); });
    TMemoryStream bmp;
    ASSERT_TRUE(img.SaveBmp(&bmp));
    EXPECT_FALSE(img.SaveBmp(nullptr));
    TARGB8888 back;
    bmp.Seek(0);
    back.LoadFromStream(bmp, "Pic.BMP");
    ASSERT_EQ(back.Width(), 3);
    EXPECT_EQ(At(back, 2, 1), At(img, 2, 1));
    EXPECT_FALSE(back.HasTransparency());

    TMemoryStream jpg;
    EXPECT_FALSE(img.SaveJpeg(&jpg, 90));  // its answer carries nothing
    EXPECT_GT(jpg.Size(), 0u);

    // An unknown extension leaves the image empty without an error.
    bmp.Seek(0);
    back.LoadFromStream(bmp, "pic.gif");
    EXPECT_EQ(back.Width(), 0);

    // A damaged picture: empty image and the engine's message with the name.
    TMemoryStream bad(std::string("BM\x10\0\0\0garbage", 13));
    try {
        back.LoadFromStream(bad, "broken.bmp");
        FAIL() << "no error";
    } catch (const EZuvError& e) {
        EXPECT_EQ(std::string(e.what()), "broken.bmp" + Cp932(u8"の読み込みに失敗しました"));
    }
    EXPECT_EQ(back.Width(), 0);
}

}  // namespace
