// Picture effects and their option texts: each effect on small pictures against values worked out
// by hand from its formulas, the blur against a brute-force window mean, and the option parser
// with bad, missing and out-of-range arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/ARGB8888Clip.h"
#include "graphics/ARGB8888Effects.h"
#include "graphics/ARGB8888Lib.h"

using namespace zuv;

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint32_t Grey(uint32_t c) { return Argb(255, c, c, c); }

void Fill(TARGB8888& img, int w, int h, const std::function<uint32_t(int, int)>& f) {
    img.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Row(y)[x] = f(x, y);
    img.RecomputeTransparency();
}

uint32_t At(const TARGB8888& img, int x, int y) { return img.Row(y)[x]; }

std::vector<uint32_t> PixelsOf(const TARGB8888& img) {
    return std::vector<uint32_t>(img.Pixels(), img.Pixels() + size_t(img.Width()) * size_t(img.Height()));
}

// A picture where every channel of every pixel differs.
uint32_t Pattern(int x, int y) {
    return Argb(uint32_t(200 + x + y) & 255, uint32_t(x * 7 + y) & 255, uint32_t(x + y * 11) & 255,
                uint32_t(x * 3 + y * 5) & 255);
}

std::unique_ptr<TARGB8888> Filtered(const TARGB8888& src, const std::string& options) {
    auto out = ApplyImageOptions(&src, options);
    EXPECT_NE(out, nullptr) << options;
    return out;
}

// Every colour channel of every pixel through f; alpha kept.
void ExpectToneMapped(const TARGB8888& src, const TARGB8888& out, const std::function<uint32_t(int, uint32_t)>& f,
                      const std::string& what) {
    ASSERT_EQ(out.Width(), src.Width());
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const uint32_t s = At(src, x, y);
            const uint32_t expected = (s & 0xFF000000u) | f(2, (s >> 16) & 255) << 16 | f(1, (s >> 8) & 255) << 8 |
                                      f(0, s & 255);
            ASSERT_EQ(At(out, x, y), expected) << what << " at " << x << "," << y;
        }
}

// One box pass the slow way: every window position read with edge clamping (summed along the
// rows first, then down the columns, which is the same sum).
std::vector<uint32_t> BruteBoxPass(const std::vector<uint32_t>& p, int w, int h, int rx, int ry) {
    std::vector<uint64_t> across(p.size() * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = -rx; i <= rx; ++i) {
                const uint32_t v = p[size_t(y * w + std::clamp(x + i, 0, w - 1))];
                for (int n = 0; n < 4; ++n) across[size_t(y * w + x) * 4 + size_t(n)] += (v >> (8 * n)) & 255;
            }
    std::vector<uint32_t> out(p.size());
    const uint64_t f = uint64_t(2 * rx + 1) * uint64_t(2 * ry + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int j = -ry; j <= ry; ++j)
                for (int n = 0; n < 4; ++n) sum[n] += across[size_t(std::clamp(y + j, 0, h - 1) * w + x) * 4 + size_t(n)];
            uint32_t v = 0;
            for (int n = 0; n < 4; ++n) v |= uint32_t(sum[n] / f) << (8 * n);
            out[size_t(y * w + x)] = v;
        }
    return out;
}

TEST(Resample, WeightsOfHandWorkedRow) {
    // A black and a white pixel stretched to four: steps of half a pixel, weights out of 127.
    TARGB8888 src, dest;
    src.SetSize(2, 1);
    src.Row(0)[0] = Grey(0);
    src.Row(0)[1] = Grey(255);
    dest.SetSize(4, 1);
    ResampleInto(src, dest, 0, 0, 4, 1, 0, 0, 2, 1);
    // k=1: fx=64, top=(255*64)>>7=127, then 127*127>>7=126; the right column repeats the last one.
    EXPECT_EQ(PixelsOf(dest), (std::vector<uint32_t>{0xFB000000u, 0xFB7E7E7Eu, 0xFBFBFBFBu, 0xFBFBFBFBu}));
}

TEST(Resample, RejectedBoxKeepsDestination) {
    TARGB8888 src, dest;
    Fill(src, 4, 4, Pattern);
    Fill(dest, 4, 4, [](int, int) { return 0x12345678u; });
    ResampleInto(src, dest, 10, 10, 20, 20, 0, 0, 4, 4);  // entirely outside
    ResampleInto(src, dest, 0, 0, 4, 4, 0, 0, 0, 4);       // no source width
    for (uint32_t p : PixelsOf(dest)) EXPECT_EQ(p, 0x12345678u);
}

TEST(ClipMappedBoxes, MovesEdgesInProportion) {
    // A 20-wide box at -10 over a source of 10: the left half is cut, so the source starts at 5.
    TMappedBoxes b{-10, 0, 10, 4, 0, 0, 10, 4};
    ASSERT_TRUE(ClipMapped(b, 100, 100, 10, 4));
    EXPECT_EQ(b.x1, 0);
    EXPECT_EQ(b.x2, 10);
    EXPECT_EQ(b.sx1, 5);
    EXPECT_EQ(b.sx2, 10);
    // Products far beyond 32 bits stay exact: a box 2e9 wide whose middle 2000 pixels show.
    TMappedBoxes huge{-1000000000, 0, 1000000000, 1, 0, 0, 2000000, 1};
    ASSERT_TRUE(ClipMapped(huge, 2000, 1, 2000000, 1));
    EXPECT_EQ(huge.x2, 2000);
    EXPECT_EQ(huge.sx1, 1000000);
    EXPECT_EQ(huge.sx2, 1000002);
    // Less than a source pixel left: rejected.
    TMappedBoxes thin{-1000000000, 0, 1000000000, 1, 0, 0, 100, 1};
    EXPECT_FALSE(ClipMapped(thin, 100, 1, 100, 1));
    TMappedBoxes reversed{10, 4, 0, 0, 4, 2, 0, 0};
    ASSERT_TRUE(ClipMapped(reversed, 20, 20, 20, 20));
    EXPECT_EQ(reversed.x1, 0);
    EXPECT_EQ(reversed.sx2, 4);
}

TEST(ZoomEffects, GeometryAndGaps) {
    TARGB8888 white;
    Fill(white, 80, 60, [](int, int) { return 0xFFFFFFFFu; });
    // 100 % about the centre: geometry kept, every channel lowered to 251 by the weights.
    auto same = Filtered(white, "zoom,40,30,100");
    for (uint32_t p : PixelsOf(*same)) ASSERT_EQ(p, 0xFBFBFBFBu);
    EXPECT_TRUE(same->HasTransparency());  // alpha 251 is transparency: the flag follows the pixels

    // 50 %: the picture covers (20, 15)-(60, 45) and the rest is cleared.
    auto half = Filtered(white, "zoom,40,30,50");
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool inside = x >= 20 && x < 60 && y >= 15 && y < 45;
            ASSERT_EQ(At(*half, x, y), inside ? 0xFBFBFBFBu : 0u) << x << "," << y;
        }

    // zoom,0,0,100 moves the picture up and left by half its size: the pattern's (40, 30) lands
    // on (0, 0), with both steps exactly one pixel (weights 127 and 0).
    TARGB8888 pat;
    Fill(pat, 80, 60, Pattern);
    auto moved = Filtered(pat, "zoom,0,0,100");
    auto lower = [](uint32_t p) {
        uint32_t r = 0;
        for (int n = 0; n < 4; ++n) r |= (((((p >> (8 * n)) & 255) * 127) >> 7) * 127 >> 7) << (8 * n);
        return r;
    };
    EXPECT_EQ(At(*moved, 0, 0), lower(Pattern(40, 30)));
    EXPECT_EQ(At(*moved, 39, 29), lower(Pattern(79, 59)));
    EXPECT_EQ(At(*moved, 41, 29), 0u);

    // zoom2 brings the source point to the centre: zoom2,0,0,100 puts (0, 0) at (40, 30).
    auto around = Filtered(pat, "zoom2,0,0,100");
    EXPECT_EQ(At(*around, 40, 30), lower(Pattern(0, 0)));
    EXPECT_EQ(At(*around, 39, 29), 0u);
}

TEST(ZoomEffects, DegenerateScalesNeverFault) {
    TARGB8888 pat;
    Fill(pat, 80, 60, Pattern);
    // Percent 0 leaves no box: rejected, the picture stays as it was.
    EXPECT_EQ(PixelsOf(*Filtered(pat, "zoom,40,30,0")), PixelsOf(pat));
    EXPECT_EQ(PixelsOf(*Filtered(pat, "zoom2,40,30,100,0")), PixelsOf(pat));
    // An enormous zoom about the centre fills the picture with the centre's colour (a 32-bit
    // clip would overflow its products and sample elsewhere).
    TARGB8888 spot;
    Fill(spot, 80, 60, [](int x, int y) {
        return (x >= 37 && x <= 42 && y >= 27 && y <= 32) ? 0xFFFF0000u : 0xFF0000FFu;
    });
    auto huge = Filtered(spot, "zoom,40,30,2147483647");
    for (uint32_t p : PixelsOf(*huge)) ASSERT_EQ(p, 0xFBFB0000u);
    // Negative percentages give a box with reversed corners, ordered by the clip.
    auto neg = Filtered(spot, "zoom,40,30,-100");
    EXPECT_EQ(At(*neg, 40, 30), 0xFBFB0000u);
}

TEST(StretchEffect, SourceRectangleOverWholePicture) {
    TARGB8888 pat;
    Fill(pat, 80, 60, Pattern);
    EXPECT_EQ(PixelsOf(*Filtered(pat, "stretch,10,10,10,20")), PixelsOf(pat));  // x1 not below x2
    // The quarter (0, 0)-(40, 30) doubled: destination (2k, 2r) samples source (k, r) exactly.
    auto quarter = Filtered(pat, "stretch,0,0,40,30");
    auto lower = [](uint32_t p) {
        uint32_t r = 0;
        for (int n = 0; n < 4; ++n) r |= (((((p >> (8 * n)) & 255) * 127) >> 7) * 127 >> 7) << (8 * n);
        return r;
    };
    EXPECT_EQ(At(*quarter, 10, 6), lower(Pattern(5, 3)));
    EXPECT_EQ(At(*quarter, 78, 58), lower(Pattern(39, 29)));
    // A source box reaching far past the right edge clips to no destination column: the gap
    // clears the picture and nothing divides by the empty width.
    auto past = Filtered(pat, "stretch,79,0,10000,60");
    for (uint32_t p : PixelsOf(*past)) ASSERT_EQ(p, 0u);
}

TEST(BlurEffect, MatchesBruteForceWindows) {
    std::mt19937 rng(7);
    TARGB8888 src;
    Fill(src, 9, 7, [&](int, int) { return uint32_t(rng()); });
    struct Case {
        const char* option;
        int rx, ry;
    } cases[] = {
        {"blur,2", 1, 1},    {"blur,3", 1, 1},      {"blur", 2, 2},       {"blur,2,6", 1, 3},
        {"blur,0,4", 1, 2},  {"blur,40", 20, 20},   {"blur,17,1", 8, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> expected =
            BruteBoxPass(BruteBoxPass(PixelsOf(src), 9, 7, c.rx, c.ry), 9, 7, c.rx, c.ry);
        EXPECT_EQ(PixelsOf(*Filtered(src, c.option)), expected) << c.option;
    }
    // Windows of every size class the division takes (up to 2^23 pixels and past it), on a
    // picture wide enough for the running sums to enter and leave the window.
    TARGB8888 broad;
    Fill(broad, 61, 23, [&](int, int) { return uint32_t(rng()); });
    for (const Case& c : {Case{"blur,101,3", 50, 1}, Case{"blur,200,60", 100, 30}, Case{"blur,5000,4000", 2500, 2000}}) {
        std::vector<uint32_t> expected =
            BruteBoxPass(BruteBoxPass(PixelsOf(broad), 61, 23, c.rx, c.ry), 61, 23, c.rx, c.ry);
        EXPECT_EQ(PixelsOf(*Filtered(broad, c.option)), expected) << c.option;
    }
    EXPECT_EQ(PixelsOf(*Filtered(src, "blur,1")), PixelsOf(src));  // both radii 0
    EXPECT_EQ(PixelsOf(*Filtered(src, "blur,-4")), PixelsOf(src));
    // Radii far beyond the picture are bounded, not looped over.
    auto wide = Filtered(src, "blur,2147483647");
    EXPECT_EQ(wide->Width(), 9);
}

TEST(ToneEffects, TablesFromTheirFormulas) {
    TARGB8888 ramp;
    Fill(ramp, 16, 16, [](int x, int y) { return Argb(uint32_t(x * 16 + y), uint32_t(x * 16 + y), uint32_t(255 - x * 16 - y), uint32_t((x * 16 + y) * 7 & 255)); });
    struct Case {
        const char* option;
        std::function<uint32_t(int, uint32_t)> f;
    } cases[] = {
        {"range,100,100", [](int, uint32_t i) { return i < 100 ? 0u : 255u; }},
        {"toneline,0,128,255,128", [](int, uint32_t) { return 128u; }},
        {"toneline,0,300,255,300", [](int, uint32_t) { return 255u; }},
        {"toneline,64,0,64,99", [](int, uint32_t i) { return i < 64 ? 0u : 255u; }},
        {"bright,10", [](int, uint32_t i) { return std::min(i + 10, 255u); }},
        {"bright,-300", [](int, uint32_t) { return 0u; }},
        // Contrast 50 %: the line through (64, 0) and (192, 255); 128 lands on 127.5, rounded up.
        {"bright,0,50",
         [](int, uint32_t i) { return uint32_t(std::clamp(RoundCoord(float(i * 1.9921875 - 127.5)), 0, 255)); }},
        {"gamma,100", [](int, uint32_t i) { return i; }},
        {"gamma,200", [](int, uint32_t i) {
             return uint32_t(std::clamp(RoundCoord(float(255 * std::sqrt(i / 255.0))), 0, 255));
         }},
        {"gamma,0", [](int, uint32_t i) { return i; }},     // no power for 0 or below: unchanged
        {"gamma,-50", [](int, uint32_t i) { return i; }},
        // Mix with alpha 128: (i * 127 + 128 * C) >> 8.
        {"color,$80FF0000,0", [](int n, uint32_t i) { return (i * 127 + 128 * (n == 2 ? 255u : 0u)) >> 8; }},
        {"color,$00FF0000,5", [](int, uint32_t) { return 0u; }},
        // Screen with k = 255 * 255 div 255 for red and 0 for the others.
        {"color,$FFFF0000,1", [](int n, uint32_t i) { return n == 2 ? 255u : i; }},
        // Multiply mixes from white: k = (255 * 127 + 0 * 128) div 255 = 127 for green and blue.
        {"color,$80FF0000,2", [](int n, uint32_t i) { return (i * (n == 2 ? 255u : 127u)) >> 8; }},
        {"color,$FF808080,3", [](int, uint32_t i) { return uint32_t(std::abs(int(i) - 128)); }},
        {"color,$FF808080,4", [](int, uint32_t i) { return std::max(i, 128u); }},
        {"color,$FF808080,6", [](int, uint32_t i) { return i; }},  // not a mode
    };
    for (const Case& c : cases) ExpectToneMapped(ramp, *Filtered(ramp, c.option), c.f, c.option);

    // Points of the lines above worked by hand: 127.5 rounds up, the ends land on 0 and 255.
    TARGB8888 points;
    points.SetSize(4, 1);
    const uint32_t in[] = {64, 128, 192, 125};
    for (int i = 0; i < 4; ++i) points.Row(0)[i] = Grey(in[i]);
    auto contrast = Filtered(points, "bright,0,50");
    EXPECT_EQ(PixelsOf(*contrast), (std::vector<uint32_t>{Grey(0), Grey(128), Grey(255), Grey(122)}));
    auto level = Filtered(points, "range,200,50");  // crossed ends are ordered: (50, 0)-(200, 255)
    EXPECT_EQ(PixelsOf(*level), (std::vector<uint32_t>{Grey(24), Grey(133), Grey(241), Grey(128)}));
}

TEST(ChromaEffect, SaturationPerPixel) {
    TARGB8888 img;
    img.SetSize(3, 1);
    img.Row(0)[0] = 0xFFFF0000u;
    img.Row(0)[1] = Argb(7, 30, 60, 90);
    img.Row(0)[2] = Grey(255);
    auto more = Filtered(img, "chroma,100");
    EXPECT_EQ(At(*more, 0, 0), 0xFFFF0000u);  // (255*425)>>8 caps at 255; -85*255 gives 0
    // a = -85, d = 425: R = (12750 - 12750) >> 8 = 0, G = 15300 >> 8 = 59, B = 30600 >> 8 = 119.
    EXPECT_EQ(At(*more, 1, 0), Argb(7, 0, (60 * 425 - 85 * 120) >> 8, (90 * 425 - 85 * 90) >> 8));
    auto grey = Filtered(img, "chroma,-100");
    EXPECT_EQ(At(*grey, 1, 0), Argb(7, 180 * 85 >> 8, 180 * 85 >> 8, 180 * 85 >> 8));
    auto same = Filtered(img, "chroma");
    EXPECT_EQ(At(*same, 2, 0), Grey(255 * 255 >> 8));  // 0 % still shifts by 8
}

TEST(MirrorEffect, AxesAndHalfTurn) {
    TARGB8888 pat;
    Fill(pat, 5, 3, Pattern);
    auto both = Filtered(pat, "mirror,1,1");
    auto h = Filtered(pat, "mirror,1");
    auto v = Filtered(pat, "mirror,0,1");
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(At(*both, x, y), Pattern(4 - x, 2 - y));
            EXPECT_EQ(At(*h, x, y), Pattern(4 - x, y));
            EXPECT_EQ(At(*v, x, y), Pattern(x, 2 - y));
        }
    EXPECT_EQ(PixelsOf(*Filtered(pat, "mirror,2,2")), PixelsOf(pat));  // only 1 mirrors
}

TEST(ImageOptionText, ParsingAndAccumulation) {
    TARGB8888 pat;
    Fill(pat, 12, 8, Pattern);
    auto same = [&](const std::string& a, const std::string& b) {
        EXPECT_EQ(PixelsOf(*Filtered(pat, a)), PixelsOf(*Filtered(pat, b))) << a << " vs " << b;
    };
    same("blur,x", "blur,4");                           // unreadable: default
    same("toneline,,128", "toneline,0,128,255,255");    // missing: default
    same("range,$64,$64", "range,100,100");             // hexadecimal
    same("RANGE , 100,100 // note", "range,100,100");   // case, blanks, comment
    same("zoom,6,4,50", "zoom,6,4,50,50");              // percent y follows percent x
    same("blur,6", "blur,6,6");
    // A 32-bit argument with the top bit set is out of range (default 0), so this is the identity
    // line; only the colour is read as 64 bits and cut.
    same("toneline,0,$80000000,255,255", "toneline,0,0,255,255");
    same("toneline,0,99999999999", "toneline,0,0");
    same("color,$1FF808080,4", "color,$FF808080,4");
    same("color,-8355712,4", "color,$FF808080,4");      // signed decimal of the same word
    same("mirror,1\\mirror,1", "mirror,0");              // effects accumulate
    same("sparkle,3\\mirror,1", "mirror,1");             // unknown names are skipped
    same("\\\\mirror,1\\", "mirror,1");
    EXPECT_EQ(PixelsOf(*Filtered(pat, "toneline,0,0,255,255")), PixelsOf(pat));

    EXPECT_EQ(ApplyImageOptions(&pat, ""), nullptr);
    EXPECT_EQ(ApplyImageOptions(nullptr, "mirror,1"), nullptr);
    TARGB8888 empty;
    auto nothing = ApplyImageOptions(&empty, "zoom,1,1,50\\blur\\mirror,1,1\\chroma,50");
    ASSERT_NE(nothing, nullptr);
    EXPECT_TRUE(nothing->Empty());
}

TEST(ImageOptionText, TransparencyFollowsResult) {
    TARGB8888 opaque;
    Fill(opaque, 20, 20, [](int x, int y) { return Grey(uint32_t(x * 10 + y)); });
    ASSERT_FALSE(opaque.HasTransparency());
    EXPECT_TRUE(Filtered(opaque, "zoom,10,10,50")->HasTransparency());
    EXPECT_FALSE(Filtered(opaque, "bright,20\\chroma,-100\\mirror,1")->HasTransparency());
    // The source itself is never changed.
    EXPECT_EQ(At(opaque, 3, 4), Grey(34));
}

}  // namespace
