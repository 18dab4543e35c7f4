// The vector row loops against the scalar ones: exhaustive over source, destination and alpha (or
// tint and add channels) where that is 2^24 cases, large random sets elsewhere, and whole drawing
// operations on random scenes under every pixel path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/ARGB8888Lib.h"
#include "graphics/ARGB8888Pixels.h"

using namespace zuv;

namespace {

// Feeds equal pixels to the scalar row loops and to each vector set the CPU can run, and demands
// bit-equal rows back. The row tests take their kernels from FastPaths and call them directly, so
// they leave the selected path alone. The scene tests select a path for the whole process with
// SetPixelPath, replay one seeded scene under it through TARGB8888 and compare the finished
// pictures with the scalar result. Because that selection outlives a test, both scene tests leave
// the best path selected when they pass.
struct TNamedPath {
    const char* name;
    TPixelPath path;
    const argb::TPixelKernels* kernels;
};

std::vector<TNamedPath> FastPaths() {
    // SSE2 comes first and AVX2, if present, last. Two places depend on this order: back() is
    // taken as the widest path, and the scene test labels result 1 as sse2 and result 2 as avx2.
    std::vector<TNamedPath> paths = {{"sse2", TPixelPath::Sse2, &argb::Sse2Kernels()}};
    // Without this check a CPU that lacks AVX2 would be sent into instructions it cannot execute.
    if (argb::CpuHasAvx2()) paths.push_back({"avx2", TPixelPath::Avx2, &argb::Avx2Kernels()});
    return paths;
}

// A pixel whose channels all derive from one byte but differ from each other, so a lane mix-up
// shows. Value 0 has alpha 0 with non-zero colour.
uint32_t Spread(uint32_t alpha, uint32_t v) {
    // v has to stay within 0 to 255, or the shifted terms spill into neighbouring channels. Each
    // colour term is a one-to-one map of the byte, so running v over 256 values gives each colour
    // channel all 256 values. Example: Spread(0x80, 1) has red 0xA4, green 0xFE and blue 0x07,
    // giving 0x80A4FE07.
    return (alpha << 24) | ((v ^ 0xA5u) << 16) | ((255 - v) << 8) | ((v * 7u) & 255);
}

::testing::AssertionResult SameRows(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                    const char* what) {
    // The length of a sets the range, so b must be at least as long. The search stops at the first
    // difference, and the message treats a as the scalar row, which fixes the argument order for
    // callers.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure()
                   << what << ": pixel " << i << " is " << std::hex << b[i] << ", scalar gives " << a[i];
    return ::testing::AssertionSuccess();
}

TEST(SimdRows, BlendExhaustiveOverSourceDestinationAndAlpha) {
    const auto& scalar = argb::ScalarKernels();
    // 65536 pixels hold each pair of a source byte and a destination byte once; with the 256
    // source alphas of the loop below that makes the 2^24 cases.
    std::vector<uint32_t> src(65536), d0(65536), ref, out;
    for (const TNamedPath& p : FastPaths()) {
        for (uint32_t mode : {uint32_t(bmAlpha), uint32_t(bmCopy), uint32_t(bmCopySkip)}) {
            for (uint32_t sa = 0; sa < 256; ++sa) {
                for (uint32_t i = 0; i < 65536; ++i) {
                    // The high byte of i picks the source colour and the low byte the destination:
                    // i = 0x1234 pairs source value 0x12 with destination value 0x34, which also
                    // has alpha 0x34.
                    src[i] = Spread(sa, i >> 8);
                    d0[i] = Spread(i & 255, i & 255);
                }
                // blendRow reads and writes its first row, so both copies are renewed from d0
                // before each pair of calls; otherwise errors and blends would pile up from one
                // alpha to the next.
                ref = d0;
                out = d0;
                scalar.blendRow(ref.data(), src.data(), src.size(), argb::kNeutralTint, 0, mode);
                p.kernels->blendRow(out.data(), src.data(), src.size(), argb::kNeutralTint, 0, mode);
                ASSERT_TRUE(SameRows(ref, out, p.name)) << "mode " << mode << " alpha " << sa;
            }
        }
    }
}

TEST(SimdRows, BlendExhaustiveOverTintAndAddChannels) {
    const auto& scalar = argb::ScalarKernels();
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    std::vector<uint32_t> src(65536), d0(65536), ref, out;
    for (uint32_t i = 0; i < 65536; ++i) {
        // Here the source row pairs each alpha with each colour byte, while the destination is
        // random, since the loops below spend their range on the tint and add words.
        src[i] = Spread(i >> 8, i & 255);
        d0[i] = rng();
    }
    for (const TNamedPath& p : FastPaths()) {
        for (uint32_t mode : {uint32_t(bmAlpha), uint32_t(bmCopy)}) {
            for (uint32_t c = 0; c < 256; ++c) {
                // Every tint channel with every source byte, then every add channel.
                const uint32_t words[2][2] = {{argb::TintWord(c * 0x010101u, 255 - c), 0},
                                              {argb::kNeutralTint, argb::AddWord(c * 0x010101u)}};
                // c * 0x010101 copies c into three channels, for example 0x40 into 0x404040, while
                // the second tint argument runs the opposite way, from 255 down to 0. The first
                // pair varies the tint with nothing added, the second varies the addition under a
                // neutral tint, so a failure points at one of the two stages.
                for (const auto& w : words) {
                    ref = d0;
                    out = d0;
                    scalar.blendRow(ref.data(), src.data(), src.size(), w[0], w[1], mode);
                    p.kernels->blendRow(out.data(), src.data(), src.size(), w[0], w[1], mode);
                    ASSERT_TRUE(SameRows(ref, out, p.name)) << "mode " << mode << " channel " << c;
                }
            }
            // Both at once, random words, and short unaligned rows for the tails.
            for (int k = 0; k < 2000; ++k) {
                // off moves the destination by 0 to 8 pixels and k moves the source separately, so
                // the two rows are often misaligned to each other as well. n runs from 0 to 39: an
                // empty row, rows shorter than one vector, and rows with a remainder are covered.
                const size_t off = rng() % 9, n = rng() % 40;
                // The tint is a full random 32-bit word; the add word keeps its top byte zero.
                const uint32_t t = rng(), a = rng() & 0xFFFFFF;
                ref = d0;
                out = d0;
                scalar.blendRow(ref.data() + off, src.data() + k, n, t, a, mode);
                p.kernels->blendRow(out.data() + off, src.data() + k, n, t, a, mode);
                // The whole 65536-pixel buffers are compared, not just the n pixels drawn, so a
                // write before off or past off + n fails too.
                ASSERT_TRUE(SameRows(ref, out, p.name)) << "random words " << std::hex << t << " " << a;
            }
        }
    }
}

TEST(SimdRows, FillExhaustiveOverColourAndDestination) {
    const auto& scalar = argb::ScalarKernels();
    std::vector<uint32_t> d0(256 * 256), ref, out;
    for (uint32_t i = 0; i < d0.size(); ++i) d0[i] = Spread(i & 255, (i >> 8) ^ 0x3C);
    for (const TNamedPath& p : FastPaths()) {
        for (uint32_t mode : {uint32_t(bmAlpha), uint32_t(bmCopy), uint32_t(bmCopySkip)}) {
            // The high byte of the counter becomes the fill's alpha and the low byte its colour
            // value: 0x8001 gives Spread(0x80, 1).
            for (uint32_t colour = 0; colour < 65536; colour += 1) {
                const uint32_t c = Spread(colour >> 8, colour & 255);
                // The first 256 pixels run through the destination alphas 0 to 255. The 0 to 6
                // extra ones vary the remainder left after the last full vector: colour 10 gives
                // 10 % 7 = 3, a row of 259.
                const size_t n = 256 + (colour % 7);
                ref.assign(d0.begin(), d0.begin() + n);
                out = ref;
                scalar.fillRow(ref.data(), n, c, mode);
                p.kernels->fillRow(out.data(), n, c, mode);
                ASSERT_TRUE(SameRows(ref, out, p.name)) << "mode " << mode << std::hex << " colour " << c;
            }
        }
    }
}

TEST(SimdRows, CrossFadeExhaustiveOverFadeAndBothPixels) {
    const auto& scalar = argb::ScalarKernels();
    std::vector<uint32_t> a(65536), b(65536), ref(65536), out(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        a[i] = Spread(i >> 8, i >> 8);
        // Multiplying by 13, an odd number, permutes the 256 byte values, so the second picture's
        // colours do not move in step with its alpha.
        b[i] = Spread(i & 255, (i * 13) & 255);
    }
    for (const TNamedPath& p : FastPaths()) {
        // The end values 0 and 255 are left out here; the fadeRow test below does include them.
        for (uint32_t fade = 1; fade < 255; ++fade) {
            scalar.crossFadeRow(ref.data(), a.data(), b.data(), a.size(), fade);
            p.kernels->crossFadeRow(out.data(), a.data(), b.data(), a.size(), fade);
            ASSERT_TRUE(SameRows(ref, out, p.name)) << "fade " << fade;
        }
        // In place over the first picture, as the quad loop uses it, with odd lengths.
        std::vector<uint32_t> inRef(a.begin(), a.begin() + 1001), inOut = inRef;
        // Output and first input are the same row, so a loop that stored a pixel before loading it
        // would fade its own result. 1001 leaves one pixel over after groups of 4 and of 8. inOut
        // was copied beforehand, so the scalar call does not disturb it.
        scalar.crossFadeRow(inRef.data(), inRef.data(), b.data(), inRef.size(), 77);
        p.kernels->crossFadeRow(inOut.data(), inOut.data(), b.data(), inOut.size(), 77);
        ASSERT_TRUE(SameRows(inRef, inOut, p.name));
    }
}

// The screen transition's fade: every pair of channel values at every fade, and odd lengths in place.
TEST(SimdRows, FadeExhaustiveOverFadeAndBothPixels) {
    const auto& scalar = argb::ScalarKernels();
    std::vector<uint32_t> a(65536), b(65536), ref(65536), out(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        a[i] = Spread(i >> 8, i >> 8);
        b[i] = Spread(i & 255, (i * 13) & 255);
    }
    // Worked through: alpha goes from 0 to 255, 255 * 127 / 128 = 253 (0xFD); blue goes from 16 to
    // 144, (16 + 144 * 127) / 128 = 143 (0x8F). Fade 0 therefore stops just short of the second
    // pixel, whereas 255 returns the first one exactly.
    EXPECT_EQ(argb::FadePixel(0x00FF0010u, 0xFF00FF90u, 0), 0xFD01FD8Fu);  // 127/128 of the way, floored
    EXPECT_EQ(argb::FadePixel(0x00FF0010u, 0xFF00FF90u, 255), 0x00FF0010u);
    for (const TNamedPath& p : FastPaths()) {
        for (uint32_t fade = 0; fade < 256; ++fade) {
            scalar.fadeRow(ref.data(), a.data(), b.data(), a.size(), fade);
            p.kernels->fadeRow(out.data(), a.data(), b.data(), a.size(), fade);
            ASSERT_TRUE(SameRows(ref, out, p.name)) << "fade " << fade;
        }
        // This time the second picture is the one overwritten, the opposite of the cross-fade
        // test. 1003 pixels leave three over after groups of 4 and of 8.
        std::vector<uint32_t> inRef(b.begin(), b.begin() + 1003), inOut = inRef;
        scalar.fadeRow(inRef.data(), a.data(), inRef.data(), inRef.size(), 40);
        p.kernels->fadeRow(inOut.data(), a.data(), inOut.data(), inOut.size(), 40);
        ASSERT_TRUE(SameRows(inRef, inOut, p.name));
    }
}

TEST(SimdRows, SamplingIncludingPositionsThatDriftBelowZero) {
    const int w = 37, h = 23;
    std::vector<uint32_t> pic(size_t(w) * h);
    // Multiplying by an odd constant modulo 2^32 gives each pixel its own value, so reading from a
    // wrong place cannot pass by coincidence.
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = uint32_t(i) * 2654435761u;
    std::mt19937 rng(3);
    for (const TNamedPath& p : FastPaths()) {
        for (int k = 0; k < 20000; ++k) {
            const size_t n = 1 + rng() % 60;
            // Start anywhere inside, step so that the far end stays inside but may dip a little
            // below 0, as float steps do at the end of a span.
            const int32_t u = int32_t(rng() % uint32_t(w * 4096)), v = int32_t(rng() % uint32_t(h * 4096));
            // Positions count 4096 to a pixel. Taking off up to 299 can put the end below zero by
            // less than a tenth of a pixel.
            const int32_t ue = int32_t(rng() % uint32_t(w * 4096)) - int32_t(rng() % 300);
            const int32_t ve = int32_t(rng() % uint32_t(h * 4096)) - int32_t(rng() % 300);
            // Division truncates towards zero, so the last position never goes beyond the intended
            // end: from 100 to -200 in 8 pixels the step is -300 / 7 = -42 and the last position
            // is -194. A single pixel has no step, and the test on n avoids dividing by zero.
            const int32_t du = n > 1 ? (ue - u) / int32_t(n - 1) : 0, dv = n > 1 ? (ve - v) / int32_t(n - 1) : 0;
            std::vector<uint32_t> ref(n), out(n);
            argb::ScalarKernels().sampleRow(ref.data(), pic.data(), size_t(w), u, du, v, dv, n);
            p.kernels->sampleRow(out.data(), pic.data(), size_t(w), u, du, v, dv, n);
            ASSERT_TRUE(SameRows(ref, out, p.name)) << u << " " << du << " " << v << " " << dv;
        }
    }
    // A position below 0 reads column (and row) 0, never the word before the picture.
    uint32_t out[3];
    for (const auto* k : {&argb::ScalarKernels(), FastPaths().back().kernels}) {
        // The base is moved one row into the picture, so a read at column or row -1 would hit a
        // real but different pixel and fail the comparison. The columns asked for are 1, 0 and -1,
        // and v = -5 lies just above row 0.
        k->sampleRow(out, pic.data() + w, size_t(w), 4096, -4096, -5, 0, 3);
        EXPECT_EQ(out[0], pic[size_t(w) + 1]);
        EXPECT_EQ(out[1], pic[size_t(w)]);
        EXPECT_EQ(out[2], pic[size_t(w)]);
    }
}

// --- whole operations on random scenes ---------------------------------------------------------

struct TScene {
    // a is the picture being drawn, b the second picture handed to the cross-fade, reveal and mask
    // cases, and dest receives the result. The two fill cases use dest alone, apart from taking
    // the quad's size from a.
    TARGB8888 a, b, dest;
};

void RandomPicture(TARGB8888& img, int w, int h, std::mt19937& rng) {
    img.SetSize(w, h);
    // One picture in three is opaque throughout. In the others about a quarter of the pixels are
    // opaque, a quarter transparent with their colour kept, and the rest have random alpha.
    const uint32_t kind = rng() % 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = rng();
            // Plenty of fully transparent and fully opaque pixels, as real pictures have.
            const uint32_t r = rng() % 4;
            if (kind == 0 || r == 0) p |= 0xFF000000u;
            else if (r == 1) p &= 0x00FFFFFFu;
            img.Row(y)[x] = p;
        }
    if (kind == 0) img.RecomputeTransparency();
}

float Coord(std::mt19937& rng, float lo, float hi) {
    return lo + (hi - lo) * float(rng() % 100000) / 100000.0f;
}

TQuad RandomQuad(std::mt19937& rng, float dw, float dh, float sw, float sh) {
    TQuad q{};
    // The centre may lie up to a fifth of the destination's size outside it, so many quads are cut
    // by an edge. The angle range is slightly more than a full turn.
    const float cx = Coord(rng, -0.2f * dw, 1.2f * dw), cy = Coord(rng, -0.2f * dh, 1.2f * dh);
    const float angle = Coord(rng, -3.2f, 3.2f), scale = Coord(rng, 0.3f, 2.5f);
    const float hw = sw * scale / 2, hh = sh * scale / 2;
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float ox[4] = {-hw, hw, hw, -hw}, oy[4] = {-hh, -hh, hh, hh};
    const float tu[4] = {0, sw, sw, 0}, tv[4] = {0, 0, sh, sh};
    for (int i = 0; i < 4; ++i) {
        // Rotates the corner offset and then moves it to the centre. At angle 0 and scale 1 a 13 ×
        // 9 picture puts corner 0 at (cx - 6.5, cy - 4.5), where u and v are 0.
        q.x[i] = cx + ox[i] * cs - oy[i] * sn;
        q.y[i] = cy + ox[i] * sn + oy[i] * cs;
        q.u[i] = tu[i];
        q.v[i] = tv[i];
        // The second picture gets coordinates unlike u and v, so mixing up the two sets shows. t
        // can also run past its lower edge: 48 * 1.1 = 52.8, while b has 48 to 52 rows.
        q.s[i] = tu[i] * 0.7f;
        q.t[i] = tv[i] * 1.1f;
    }
    return q;
}

void RunOperation(int op, TScene& s, std::mt19937& rng) {
    const float dw = float(s.dest.Width()), dh = float(s.dest.Height());
    const float sw = float(s.a.Width()), sh = float(s.a.Height());
    // White tint, opacity 255 and a zero addition get a large share of their own, since random
    // draws would rarely produce them and a loop may treat them separately.
    const uint32_t tint = (rng() % 3 == 0) ? 0xFFFFFF : (rng() & 0xFFFFFF);
    const int32_t opacity = (rng() % 3 == 0) ? 255 : int32_t(rng() % 256);
    const uint32_t add = (rng() % 2 == 0) ? 0 : (rng() & 0xFFFFFF);
    // A quarter of the calls take any byte as the mode, the rest a value from 0 to 9.
    const uint8_t mode = uint8_t(rng() % 4 == 0 ? rng() % 256 : rng() % 10);
    // The row limits fall on both sides of the picture's edges: top from -2 to 5, bottom from dh -
    // 5 to dh + 2.
    const int32_t top = int32_t(rng() % 8) - 2, bottom = int32_t(dh) - int32_t(rng() % 8) + 2;
    switch (op) {
    case 0:
        // C++ leaves the evaluation order of arguments open, so a seed may give another scene with
        // another compiler. Within one build each path still gets the same arguments.
        s.a.Draw(&s.dest, Coord(rng, -sw, dw), Coord(rng, -sh, dh), Coord(rng, -4, sw), Coord(rng, -4, sh),
                 Coord(rng, 0, sw + 4), Coord(rng, 0, sh + 4), tint, opacity, add, mode, top, bottom);
        break;
    case 1:
        s.a.DrawStretched(&s.dest, Coord(rng, -sw, dw), Coord(rng, -sh, dh), Coord(rng, 0, 2 * dw),
                          Coord(rng, 0, 2 * dh), Coord(rng, -2, sw), Coord(rng, -2, sh), Coord(rng, 0, sw + 2),
                          Coord(rng, 0, sh + 2), tint, opacity, add, mode, top, bottom);
        break;
    case 2:
        s.a.DrawQuad(&s.dest, RandomQuad(rng, dw, dh, sw, sh), tint, opacity, add, mode, top, bottom);
        break;
    case 3:
        s.a.DrawQuadCrossFade(&s.dest, &s.b, RandomQuad(rng, dw, dh, sw, sh), tint, opacity, add,
                              int32_t(rng() % 256), mode, top, bottom);
        break;
    case 4:
        s.a.DrawQuadRuleReveal(&s.dest, &s.b, RandomQuad(rng, dw, dh, sw, sh), tint, opacity, add,
                               int32_t(rng() % 256), int32_t(rng() % 10), mode, top, bottom);
        break;
    case 5:
        s.a.DrawQuadMasked(&s.dest, &s.b, RandomQuad(rng, dw, dh, sw, sh), tint, opacity, add,
                           int32_t(rng() % 256), mode, top, bottom);
        break;
    case 6:
        // The edges are drawn independently, so the second x or y can be smaller than the first
        // and the rectangle empty or reversed.
        s.dest.FillRect(rng(), mode, Coord(rng, -10, dw), Coord(rng, -10, dh), Coord(rng, 0, dw + 10),
                        Coord(rng, 0, dh + 10), top, bottom);
        break;
    case 7:
        s.dest.FillQuad(RandomQuad(rng, dw, dh, sw, sh), rng(), add, opacity, mode, top, bottom);
        break;
    default:
        // Reached for operation 8, the last value of n % 9. Here a acts as the rule picture and is
        // passed with its whole extent.
        s.a.DrawRuleWipe(&s.dest, int32_t(rng() % 40) - 10, int32_t(rng() % 40) - 10, 0, 0, int32_t(sw),
                         int32_t(sh), int32_t(rng() % 256), int32_t(rng() % 20), top, bottom);
        break;
    }
}

TEST(SimdOperations, RandomScenesGiveTheScalarPixels) {
    struct Size {
        int sw, sh, dw, dh, scenes;
    } sizes[] = {{13, 9, 40, 30, 3000}, {64, 48, 96, 80, 600}, {700, 20, 1100, 40, 40}};
    std::vector<TPixelPath> paths;
    for (const TNamedPath& p : FastPaths()) paths.push_back(p.path);
    for (const Size& z : sizes) {
        for (int n = 0; n < z.scenes; ++n) {
            const int op = n % 9;
            // Slot 0 holds the scalar picture and the next ones follow paths, which has at most
            // two entries.
            std::vector<uint32_t> results[3];
            for (size_t k = 0; k <= paths.size(); ++k) {
                SetPixelPath(k == 0 ? TPixelPath::Scalar : paths[k - 1]);
                // The same seed for each path rebuilds identical pictures and arguments. Adding
                // the destination width keeps the three sizes from sharing seeds.
                std::mt19937 rng(uint32_t(n * 31 + z.dw));
                TScene s;
                RandomPicture(s.a, z.sw, z.sh, rng);
                RandomPicture(s.b, z.sw + int(rng() % 5), z.sh + int(rng() % 5), rng);
                RandomPicture(s.dest, z.dw, z.dh, rng);
                // Three operations of one kind land on the same destination, so the later ones
                // blend over what the earlier ones produced.
                for (int r = 0; r < 3; ++r) RunOperation(op, s, rng);
                results[k].assign(s.dest.Pixels(), s.dest.Pixels() + size_t(z.dw) * size_t(z.dh));
            }
            // Has to come before the comparison: a failed ASSERT leaves the test at once, and
            // later tests would then run on whichever path was set last.
            SetPixelPath(BestPixelPath());
            for (size_t k = 1; k <= paths.size(); ++k)
                ASSERT_TRUE(SameRows(results[0], results[k], k == 1 ? "sse2" : "avx2"))
                    << "operation " << op << " scene " << n << " size " << z.dw;
        }
    }
}

TEST(SimdOperations, PathSelection) {
    EXPECT_EQ(SetPixelPath(TPixelPath::Scalar), TPixelPath::Scalar);
    EXPECT_EQ(CurrentPixelPath(), TPixelPath::Scalar);
    EXPECT_EQ(&argb::Kernels(), &argb::ScalarKernels());
    // The return value is the path really in force, not the one asked for: without AVX2 the
    // request ends at SSE2.
    const TPixelPath got = SetPixelPath(TPixelPath::Avx2);
    EXPECT_EQ(got, argb::CpuHasAvx2() ? TPixelPath::Avx2 : TPixelPath::Sse2);
    EXPECT_EQ(got, BestPixelPath());
}

}  // namespace
