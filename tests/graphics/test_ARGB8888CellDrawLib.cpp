// The band renderer: which bands are redrawn and when, the command caps, the drawing order by
// depth, the depth limit, occlusion, the smooth change, and presentation of the redrawn bands.
#include <gtest/gtest.h>

#include "graphics/ARGB8888CellDrawLib.h"
#include "platform/MemoryDisplay.h"

namespace zuv {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

class CellDrawTest : public ::testing::Test {
protected:
    CellDrawTest() { r.SetScreenSize(200, 150); }  // bands 0-59, 60-119 and the short 120-149
    uint32_t Pixel(int x, int y) const { return r.Screen().Row(y)[x]; }
    std::vector<int> Redrawn() const {
        std::vector<int> out;
        for (int b = 0; b < r.BandCount(); ++b)
            if (r.RedrawCounter(b) > 0) out.push_back(b);
        return out;
    }
    void Fill(uint32_t colour, float depth, float x1, float y1, float x2, float y2) {
        r.QueueFill(colour, bmAlpha, {x1, y1, x2, y2}, depth);
    }
    TARGB8888CellDraw r;
};

TEST_F(CellDrawTest, UnchangedSceneStopsRedrawingAfterTheThirdFrame) {
    for (int f = 1; f <= 6; ++f) {
        Fill(kRed, 10, 20, 20, 80, 100);
        r.Render(0x000000, false, 1000);
        EXPECT_EQ(Redrawn(), (f <= 3 ? std::vector<int>{0, 1, 2} : std::vector<int>{})) << "frame " << f;
    }
    EXPECT_EQ(Pixel(30, 30), kRed);
    // Not redrawn: a pixel changed behind the renderer's back stays as it is.
    r.Screen().Row(30)[30] = kBlue;
    Fill(kRed, 10, 20, 20, 80, 100);
    r.Render(0x000000, false, 1000);
    EXPECT_EQ(Pixel(30, 30), kBlue);
}

TEST_F(CellDrawTest, ChangedPictureRedrawsItsBandsOnThreeFrames) {
    auto scene = [&](uint32_t colour) {
        Fill(kGreen, 5, 0, 0, 200, 150);
        Fill(colour, 10, 50, 100, 150, 131);  // rows 100-130: bands 1 and 2
    };
    for (int f = 0; f < 4; ++f) {
        scene(kRed);
        r.Render(0, false, 1000);
    }
    ASSERT_TRUE(Redrawn().empty());
    for (int f = 1; f <= 4; ++f) {
        scene(kBlue);
        r.Render(0, false, 1000);
        EXPECT_EQ(Redrawn(), (f <= 3 ? std::vector<int>{1, 2} : std::vector<int>{})) << "frame " << f;
    }
    EXPECT_EQ(Pixel(100, 100), kBlue);
    EXPECT_EQ(Pixel(100, 130), kBlue);
    EXPECT_EQ(Pixel(100, 131), kGreen);
}

TEST_F(CellDrawTest, SixtyFourCommandsPerBand) {
    // The background fill is the first command of every band; 63 more fit.
    for (int i = 0; i < 64; ++i) Fill(0xFF000000u | uint32_t(i + 1), float(i), float(i * 3), 10, float(i * 3 + 2), 20);
    r.Render(0xFFFFFF, false, 1000);
    EXPECT_EQ(r.BandCommandCount(0), 64);
    EXPECT_EQ(Pixel(62 * 3, 15), 0xFF000000u | 63);     // the 64th command placed in the band
    EXPECT_EQ(Pixel(63 * 3, 15), 0xFFFFFFFFu);          // the 65th: not drawn
}

TEST_F(CellDrawTest, TwoHundredFiftySixCommandsPerFrame) {
    r.Render(0xFF0000, false, 1000);
    ASSERT_EQ(Pixel(100, 100), kRed);
    // 255 invisible commands, one visible; the background fill is then the 257th and dropped.
    for (int i = 0; i < 255; ++i) Fill(0x00FFFFFF, float(i), 0, 0, 200, 150);
    Fill(kGreen, 300, 10, 10, 20, 20);
    EXPECT_EQ(r.QueuedCount(), 256);
    Fill(kBlue, 301, 30, 30, 40, 40);  // dropped
    EXPECT_EQ(r.QueuedCount(), 256);
    r.Render(0x0000FF, false, 1000);
    EXPECT_EQ(Pixel(15, 15), kGreen);
    EXPECT_EQ(Pixel(35, 35), kRed);    // the blue fill never made it
    EXPECT_EQ(Pixel(100, 100), kRed);  // no background of the new colour: the band kept its pixels
    EXPECT_EQ(Redrawn(), (std::vector<int>{0, 1, 2}));
}

TEST_F(CellDrawTest, DrawingOrderByRoundedDepthThenQueueOrder) {
    struct Case { float depthA; float depthB; uint32_t top; };
    const Case cases[] = {
        {5, 5, kGreen},          // equal depths: queue order, B (green) last
        {5.4f, 4.6f, kGreen},    // both round to 5
        {6, 5, kRed},            // A deeper: drawn over B
        {-3, -2, kGreen},
        {8388608, 100, kRed},    // 2^23: a 32-bit key would wrap and draw A first
        {-8388609, -100, kGreen},
        {1e9f, 2e8f, kRed},      // keys far beyond 32 bits
    };
    for (const Case& c : cases) {
        TARGB8888CellDraw d;
        d.SetScreenSize(40, 40);
        d.QueueFill(kRed, bmAlpha, {0, 0, 40, 40}, c.depthA);
        d.QueueFill(kGreen, bmAlpha, {0, 0, 40, 40}, c.depthB);
        d.Render(0, false, INT32_MAX);
        EXPECT_EQ(d.Screen().Row(20)[20], c.top) << c.depthA << " / " << c.depthB;
    }
}

TEST_F(CellDrawTest, DepthLimit) {
    Fill(kRed, 999, 0, 0, 50, 50);
    Fill(kBlue, 1000, 100, 0, 150, 50);
    r.Render(0x000000, false, 1000);
    EXPECT_EQ(Pixel(25, 25), kRed);
    EXPECT_EQ(Pixel(125, 25), kBlack);
    Fill(kRed, 999, 0, 0, 50, 50);
    Fill(kBlue, 1000, 100, 0, 150, 50);
    r.Render(0x000000, false, 1001);
    EXPECT_EQ(Pixel(125, 25), kBlue);
}

TEST_F(CellDrawTest, OpaqueFullWidthCommandHidesWhatLiesBelow) {
    for (int f = 0; f < 4; ++f) {
        Fill(kRed, 1, 10, 10, 20, 20);    // hidden in band 0
        Fill(kGreen, 2, 0, 0, 200, 60);   // covers band 0 entirely
        r.Render(0, false, 1000);
    }
    EXPECT_EQ(r.BandCommandCount(0), 1);
    EXPECT_EQ(r.BandCommandCount(1), 2);  // the cover's bottom edge at y 60 touches band 1
    // A change below the cover changes nothing in the band's list, so nothing is redrawn.
    Fill(kBlue, 1, 10, 10, 20, 20);
    Fill(kGreen, 2, 0, 0, 200, 60);
    r.Render(0, false, 1000);
    EXPECT_TRUE(Redrawn().empty());
    // A translucent cover hides nothing.
    Fill(kBlue, 1, 10, 10, 20, 20);
    Fill(0x8000FF00, 2, 0, 0, 200, 60);
    r.Render(0, false, 1000);
    EXPECT_EQ(r.BandCommandCount(0), 3);
}

TEST_F(CellDrawTest, OpaqueImageHidesOnlyWhenItCoversTheBand) {
    TARGB8888 opaque;
    opaque.SetSize(200, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) opaque.Row(y)[x] = kBlue;
    opaque.RecomputeTransparency();
    ASSERT_FALSE(opaque.HasTransparency());
    Fill(kRed, 1, 10, 10, 20, 20);
    r.QueueRect(&opaque, {0, 0, 200, 60, 0, 0}, {}, 5);
    r.Render(0, false, 1000);
    EXPECT_EQ(r.BandCommandCount(0), 1);
    EXPECT_EQ(Pixel(15, 15), kBlue);
    // Half transparent through the opacity: everything stays in the list.
    Fill(kRed, 1, 10, 10, 20, 20);
    r.QueueRect(&opaque, {0, 0, 200, 60, 0, 0}, {.opacity = 128}, 5);
    r.Render(0, false, 1000);
    EXPECT_EQ(r.BandCommandCount(0), 3);
    // Texture coordinates outside the picture: not known to cover.
    r.QueueRect(&opaque, {-1, 0, 199, 60, 0, 0}, {}, 5);
    r.Render(0, false, 1000);
    EXPECT_EQ(r.BandCommandCount(0), 2);
}

TEST_F(CellDrawTest, ZeroOpacityCommandChangesNothing) {
    for (int f = 0; f < 4; ++f) {
        Fill(kRed, 10, 20, 20, 80, 100);
        r.Render(0, false, 1000);
    }
    Fill(kRed, 10, 20, 20, 80, 100);
    TQuad q{};
    const float xs[4] = {0, 200, 200, 0}, ys[4] = {0, 0, 150, 150};
    for (int i = 0; i < 4; ++i) { q.x[i] = xs[i]; q.y[i] = ys[i]; }
    r.QueueQuad(q, nullptr, {.tint = 0x0000FF, .opacity = 0}, 20);
    r.Render(0, false, 1000);
    EXPECT_TRUE(Redrawn().empty());
    EXPECT_EQ(r.BandCommandCount(0), 2);
}

TEST_F(CellDrawTest, DegenerateAndOffScreenCommandsAreSkipped) {
    Fill(kRed, 1, 10, 10, 10, 50);    // no width
    Fill(kRed, 2, 10, 10, 50, 10.3f);  // rounds to no height
    Fill(kRed, 3, 200, 0, 260, 50);   // right of the screen
    Fill(kRed, 4, -50, -50, -1, -1);  // above and left
    r.Render(0, false, 1000);
    for (int b = 0; b < r.BandCount(); ++b) EXPECT_EQ(r.BandCommandCount(b), 1) << b;
}

TEST_F(CellDrawTest, MarkDirtyAndResetForceRedraws) {
    for (int f = 0; f < 4; ++f) r.Render(0, false, 1000);
    r.MarkDirty(0, 70, 10, 80);
    r.Render(0, false, 1000);
    EXPECT_EQ(Redrawn(), (std::vector<int>{1}));
    r.MarkDirty(0, 180, 10, 1e9f);  // bands that do not exist are ignored
    r.MarkDirty(0, -100, 10, -61);
    for (int f = 0; f < 3; ++f) r.Render(0, false, 1000);
    EXPECT_TRUE(Redrawn().empty());
    r.ResetAll();
    r.Render(0, false, 1000);
    EXPECT_EQ(Redrawn(), (std::vector<int>{0, 1, 2}));
}

TEST_F(CellDrawTest, SmoothChangeFadesChangedBandsOverSixteenFrames) {
    auto scene = [&](uint32_t top) {
        Fill(top, 10, 0, 0, 200, 59);        // band 0 only
        Fill(kGreen, 10, 0, 60, 200, 150);   // bands 1 and 2, never changing
    };
    for (int f = 0; f < 4; ++f) {
        scene(kRed);
        r.Render(0, false, 1000);
    }
    const uint32_t steady = Pixel(100, 100);
    r.Screen().Row(100)[100] = kBlue;  // marks whether bands 1-2 are redrawn
    // Expected pixel of band 0: each averaged frame takes half the new and half the old value.
    uint32_t want = kRed;
    auto average = [](uint32_t s, uint32_t d) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((s >> shift) & 255) >> 1) + (((d >> shift) & 255) >> 1)) << shift;
        return out;
    };
    r.RequestSmoothChange();
    for (int f = 1; f <= 17; ++f) {
        scene(kBlue);
        r.Render(0, false, 1000);
        want = f <= 16 ? average(kBlue, want) : kBlue;
        ASSERT_EQ(Pixel(50, 30), want) << "frame " << f;
        EXPECT_EQ(r.SmoothCounter(0), 17 - f) << "frame " << f;
        EXPECT_EQ(r.SmoothCounter(1), 0);
    }
    EXPECT_EQ(Pixel(100, 100), kBlue);  // bands 1-2 were never redrawn
    EXPECT_NE(steady, kBlue);
}

TEST_F(CellDrawTest, BeforeDrawHookGetsTheQueuedValue) {
    TARGB8888 movie;
    movie.SetSize(10, 10);
    std::vector<uint32_t> seen;
    movie.SetBeforeDraw([](void* ctx, uint32_t v) { static_cast<std::vector<uint32_t>*>(ctx)->push_back(v); }, &seen);
    r.QueueRect({&movie, 4321}, {0, 0, 10, 10, 10, 55}, {}, 5);  // rows 55-64: bands 0 and 1
    r.Render(0, false, 1000);
    // Once when classified, then once for each band it is drawn in.
    EXPECT_EQ(seen, (std::vector<uint32_t>{4321, 4321, 4321}));
}

TEST_F(CellDrawTest, PresentToWindowCopiesRedrawnBands) {
    platform::TMemoryDisplay display;
    std::string err;
    ASSERT_TRUE(display.Initialise(err));
    ASSERT_TRUE(display.SetWindowMode(200, 150));
    for (int f = 0; f < 4; ++f) {
        r.Render(0, false, 1000);
        r.PresentToWindow(display, 0, 0, false);
    }
    const int presents = display.PresentCount();
    r.Render(0, false, 1000);
    r.PresentToWindow(display, 0, 0, false);
    EXPECT_EQ(display.PresentCount(), presents);  // nothing redrawn, nothing presented

    Fill(kRed, 10, 0, 130, 200, 140);
    r.Render(0, false, 1000);
    r.PresentToWindow(display, 0, 0, false);
    EXPECT_EQ(display.LastUploadedRows(), (std::vector<platform::TRowSpan>{{120, 150}}));
    EXPECT_EQ(display.ShownPixel(5, 135), kRed);

    r.PresentToWindow(display, 0, 0, true);
    EXPECT_EQ(display.LastUploadedRows(), (std::vector<platform::TRowSpan>{{0, 150}}));
}

TEST_F(CellDrawTest, SaveScreenIsOpaque) {
    r.Screen().Row(0)[0] = 0x12345678;
    TMemoryStream s;
    ASSERT_TRUE(r.SaveScreen(&s));
    EXPECT_EQ(r.Screen().Row(0)[0], 0xFF345678u);
    EXPECT_GT(s.Size(), size_t(200 * 150 * 4));
}

}  // namespace
}  // namespace zuv
