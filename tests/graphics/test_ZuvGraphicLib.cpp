// The screen transitions on a small screen: exact mixes at chosen times, the end of each state,
// the copies at its end, queued transitions at a depth, the saved record and pictures (also during
// a rule fade, and damaged), and the thumbnail.
#include <gtest/gtest.h>

#include "foundation/uDataSource.h"
#include "foundation/uMemoryDataSource.h"
#include "foundation/uMiscCodec.h"
#include "graphics/ARGB8888Pixels.h"
#include "graphics/ZuvGraphicLib.h"
#include "graphics/uImageFile.h"

namespace zuv {
namespace {

// Drives the graphic object through its transitions on an 8 × 4 screen and compares single pixels
// with mixes worked out by hand. Each test draws a scene, usually captures it, changes the scene
// colour and starts a transition. After that, the test adds elapsed milliseconds and draws again
// before it reads a pixel, because the mix appears only when a frame is composed. A transition at
// depth 65535 is mixed into the separate output image, while one at a lower depth is queued among
// the scene's own commands. The thumbnail tests check the integer arithmetic of the box average.
constexpr int W = 8, H = 4;
constexpr uint32_t kSceneA = 0xFF204080, kSceneB = 0xFFC0A060;

uint32_t Ch(uint32_t c, int n) { return (c >> (8 * n)) & 0xFF; }

// out = S + ((B − S) × ((255 − f) >> 1)) >> 7 per channel.
uint32_t FadeMix(uint32_t s, uint32_t b, int f) {
    uint32_t out = 0;
    for (int n = 0; n < 4; ++n) {
        const int sv = int(Ch(s, n)), bv = int(Ch(b, n));
        // The weight runs from 0 at f = 255 (all S) to 127 of 128 at f = 0 or 1, so B is only
        // nearly reached. A negative product rounds downwards: blue from 128 to 96 at f = 128
        // gives (−32 × 63) >> 7 = −16, hence 112.
        out |= uint32_t(std::clamp(sv + (((bv - sv) * ((255 - f) >> 1)) >> 7), 0, 255)) << (8 * n);
    }
    return out;
}

// A graphic whose scene is a solid fill at depth 100 (and, optionally, a second one at 300 over
// the left half), redrawn like a thread draw.
class Transitions : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataSource(&data_);
        // Captures and thumbnails get their picture by calling this hook, so it must compose a
        // frame itself and pass the depth limit on. A hook that ignored the limit would put the
        // front fill into a capture taken at 200.
        g.SetRedrawHook([this](int32_t limit) { DrawScene(false, limit); });
    }
    // The data source is registered globally but belongs to this fixture, so the pointer must be
    // withdrawn before the member is destroyed.
    void TearDown() override { SetDataSource(nullptr); }
    void DrawScene(bool interlace, int32_t limit) {
        g.Renderer().QueueFill(scene, bmCopy, TFloatRect{0, 0, W, H}, 100);
        // The front colour also serves as the switch: 0 means that no second fill is queued. With
        // W = 8 it covers columns 0 to 3, so x = 0 tests the front object and x = 6 the bare
        // scene.
        if (front) g.Renderer().QueueFill(front, bmCopy, TFloatRect{0, 0, W / 2, H}, 300);
        g.ComposeFrame(interlace, limit);
    }
    // Reads whichever image would go to the window, either the mixed output or the plain screen.
    // ScreenAt reads the renderer's screen, which does not contain a mix made in the output image.
    uint32_t Presented(int x, int y) const { return g.PresentedImage().Row(y)[x]; }
    uint32_t ScreenAt(int x, int y) { return g.Renderer().Screen().Row(y)[x]; }

    TMemoryDataSource data_;
    TZuvGraphic g{W, H};
    uint32_t scene = kSceneA, front = 0;
};

TEST_F(Transitions, CaptureThenFadeInCrossFadesToTheNewScene) {
    DrawScene(false, 65535);
    g.CaptureScreen(65535);
    EXPECT_EQ(g.State(), TTransitionState::kCaptured);
    EXPECT_EQ(g.Capture().Row(0)[0], kSceneA);
    scene = kSceneB;
    g.StartFade(true, 1000, 65535);
    EXPECT_EQ(g.Record().duration, 1000) << "a fade keeps its duration";
    // The times are increments, not positions: they add up to 0, 250, 500 and 999 of 1000 ms.
    // Progress is elapsed × 255 / 1000 rounded down, which gives 0, 63, 127 and 254, and a fade in
    // uses 255 minus that as f.
    struct Step { int32_t ms; int f; } steps[] = {{0, 255}, {250, 255 - 63}, {250, 255 - 127}, {499, 1}};
    for (const Step& s : steps) {
        g.UpdateTransition(s.ms);
        DrawScene(false, 65535);
        EXPECT_EQ(&g.PresentedImage(), &g.Output());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(Presented(x, y), FadeMix(kSceneA, kSceneB, s.f)) << s.ms;
    }
    // The last millisecond completes the 1000. The state must clear in the update itself, before
    // another frame is drawn, and the next frame then comes straight from the screen without a
    // mix.
    g.UpdateTransition(1);
    EXPECT_EQ(g.State(), TTransitionState::kNone);
    EXPECT_TRUE(g.FullPresent());
    DrawScene(false, 65535);
    EXPECT_EQ(&g.PresentedImage(), &g.Renderer().Screen());
    EXPECT_EQ(Presented(3, 2), kSceneB);
}

TEST_F(Transitions, FadeOutKeepsTheCaptureUntilTheEnd) {
    DrawScene(false, 65535);
    // Ending with no transition running still leaves the capture opaque black. The fade out below
    // takes no capture of its own, so this black is what it fades to.
    g.EndTransition();
    g.StartFade(false, 500, 65535);
    scene = kSceneB;
    // For a fade out f is the progress itself: 250 × 255 / 500 = 127, a weight of 64 out of 128.
    // Over black that halves each colour of the scene, for example red from 192 to 96.
    g.UpdateTransition(250);
    DrawScene(false, 65535);
    EXPECT_EQ(Presented(0, 0), FadeMix(0xFF000000, kSceneB, 127)) << "the capture was cleared to black";
    g.UpdateTransition(250);
    EXPECT_EQ(g.State(), TTransitionState::kCaptured) << "a finished fade out stays";
    DrawScene(false, 65535);
    EXPECT_EQ(Presented(1, 1), 0xFF000000u);
    // Ending a capture copies it into the screen; the capture becomes black.
    g.EndTransition();
    EXPECT_EQ(ScreenAt(1, 1), 0xFF000000u);
    EXPECT_EQ(g.State(), TTransitionState::kNone);
}

TEST_F(Transitions, EndingAFadeOutCopiesTheOutputIntoTheScreen) {
    DrawScene(false, 65535);
    g.CaptureScreen(65535);
    scene = kSceneB;
    g.StartFade(false, 100, 65535);
    g.UpdateTransition(50);
    DrawScene(false, 65535);
    const uint32_t mixed = Presented(2, 2);
    // Here the fade is stopped half way, so the mixed output is what has to reach the screen;
    // copying the capture instead would make the picture jump. Both helper images are black
    // afterwards, which keeps old content out of the next transition.
    g.EndTransition();
    EXPECT_EQ(ScreenAt(2, 2), mixed);
    EXPECT_EQ(g.Capture().Row(0)[0], 0xFF000000u);
    EXPECT_EQ(g.Output().Row(0)[0], 0xFF000000u);
    EXPECT_EQ(g.Record().depth, 65535);
}

TEST_F(Transitions, ColourFadesFromAndToAColour) {
    DrawScene(false, 65535);
    // \fdi 2: from opaque white to transparent.
    g.StartColorFade(0, 65535, 0, 0xFFFFFFFF);
    // A colour fade starts from the colour that is current, so the call before it, with duration
    // 0, sets the starting point. Without that pair of calls the first frame would not be pure
    // white.
    g.StartColorFade(1000, 65535, 0, 0x00FFFFFF);
    DrawScene(false, 65535);
    EXPECT_EQ(Presented(0, 0), 0xFFFFFFFFu) << "opaque colour in mode 2 is stored";
    g.UpdateTransition(600);
    DrawScene(false, 65535);
    const uint32_t c = BlendColor(0xFFFFFFFF, 0x00FFFFFF, 600 * 255 / 1000);
    EXPECT_EQ(Presented(5, 3), argb::BlendPixel(bmAlpha, c, kSceneA));
    g.UpdateTransition(400);
    EXPECT_EQ(g.State(), TTransitionState::kNone);

    // \fdo 2 to opaque black ends covered and stays.
    g.StartColorFade(1000, 65535, 0, 0x00000000);
    g.StartColorFade(1000, 65535, 0, 0xFF000000);
    g.UpdateTransition(1000);
    // The end state depends on the final colour: the fade to a transparent colour above cleared
    // itself, while this one must keep covering the scene after its time is over.
    EXPECT_EQ(g.State(), TTransitionState::kColorFade);
    DrawScene(false, 65535);
    EXPECT_EQ(Presented(4, 1), 0xFF000000u);
    // A transparent colour still combines (mode 8, add, by the colour's channels).
    g.StartColorFade(0, 65535, 6, 0x00102030);
    DrawScene(false, 65535);
    EXPECT_EQ(Presented(0, 0), argb::BlendPixel(bmAdd, 0x00102030, kSceneA));
}

TEST_F(Transitions, RuleFadeRevealsByTheRulesBlueChannel) {
    // Rule: blue 0 on the left half, 255 on the right.
    TPixelBuffer rule;
    rule.Allocate(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) rule.Row(y)[x] = x < W / 2 ? 0xFF000000 : 0xFF0000FF;
    TMemoryStream bmp;
    EncodeBmp(bmp, rule.Data(), W, H, W);
    // The rule is looked up by name in the data source when the fade starts, so it has to be added
    // before StartRuleFade.
    data_.add("rule.bmp", bmp.Bytes());
    DrawScene(false, 65535);
    g.CaptureScreen(65535);
    scene = kSceneB;
    g.StartRuleFade(true, 1000, 65535, 9, "rule.bmp");
    EXPECT_EQ(g.Record().softness, 3) << "softness outside 0-7";
    g.StartRuleFade(true, 1000, 65535, 0, "rule.bmp");
    EXPECT_EQ(g.Capture().Row(0)[0] >> 24, 0u);
    EXPECT_EQ(g.Capture().Row(0)[7] >> 24, 255u);
    DrawScene(false, 65535);
    // p = 255 at the start: every pixel is the capture.
    EXPECT_EQ(Presented(0, 0), (kSceneA & 0xFFFFFF));
    // Half way (p = 128, softness 0): h = 128 × 511 / 255 − 256 = 0, so q is the rule alpha: the
    // left half (alpha 0) keeps S, the right shows almost all of B.
    g.UpdateTransition(499);
    DrawScene(false, 65535);
    EXPECT_EQ(g.Progress(), 127);
    // At the start p = 255 gives h = 511 − 256 = 255, so even alpha 255 clamps to q = 0. Now h = 0
    // and the right half has q = 255, a weight of 127: red goes from 32 to 32 + ((160 × 127) >> 7)
    // = 190, just short of 192.
    const int p = 255 - 127, h = p * 511 / 255 - 256;
    auto wipe = [&](uint32_t s, uint32_t b) {
        const int q = std::clamp(int(Ch(s, 3)) - h, 0, 255);
        uint32_t out = 0;
        for (int n = 0; n < 4; ++n) {
            const int sv = int(Ch(s, n)), bv = int(Ch(b, n));
            out |= uint32_t(sv + (((bv - sv) * (q >> 1)) >> 7)) << (8 * n);
        }
        return out;
    };
    EXPECT_EQ(Presented(1, 1), wipe(kSceneA & 0xFFFFFF, kSceneB));
    EXPECT_EQ(Presented(6, 1), wipe(kSceneA, kSceneB));
    g.UpdateTransition(501);
    EXPECT_EQ(g.State(), TTransitionState::kNone);
    // A missing rule leaves the alpha as it is.
    g.CaptureScreen(65535);
    g.StartRuleFade(false, 100, 65535, 2, "none.bmp");
    EXPECT_EQ(g.Capture().Row(0)[0] >> 24, 255u);
    EXPECT_EQ(g.Record().file, "none.bmp");
}

TEST_F(Transitions, QueuedAtADepthObjectsInFrontStay) {
    front = 0xFF00FF00;
    DrawScene(false, 65535);
    // A capture below 200 holds only the scene, while the live screen keeps everything.
    g.CaptureScreen(200);
    EXPECT_EQ(g.Capture().Row(0)[0], kSceneA);
    EXPECT_EQ(ScreenAt(0, 0), 0xFF00FF00u);
    // Depth 500 lies above both fills, so the capture is drawn last and covers them. Being a
    // queued command, it is blended by the renderer, and the presented image stays the screen.
    g.StartFade(true, 1000, 500);
    g.UpdateTransition(250);
    DrawScene(false, 65535);
    EXPECT_EQ(&g.PresentedImage(), &g.Renderer().Screen());
    // The band holds the scene (100), the front fill (300) and the capture at 500 with opacity r.
    ASSERT_EQ(g.Renderer().BandCommandCount(0), 3);
    const TCellCommand& last = g.Renderer().BandCommand(0, 2);
    EXPECT_EQ(last.image, &g.Capture());
    EXPECT_EQ(last.mode, uint32_t(bmAlpha));
    // A quarter of the time has passed: 250 × 255 / 1000 = 63, so the capture still has opacity
    // 192 and fades away as time goes on.
    EXPECT_EQ(last.opacity, 255 - 63);
    // A capture shown (state 1) lies at its depth (at most 60000): taken at 250, it covers the
    // scene and stays below the front fill.
    g.EndTransition();
    g.CaptureScreen(250);
    DrawScene(false, 65535);
    ASSERT_EQ(g.Renderer().BandCommandCount(0), 3);
    EXPECT_EQ(g.Renderer().BandCommand(0, 1).image, &g.Capture());
    EXPECT_EQ(ScreenAt(0, 0), 0xFF00FF00u);
    EXPECT_EQ(ScreenAt(6, 0), g.Capture().Row(0)[6]);
}

TEST_F(Transitions, LongFadesAndEmptyAnimationsEndCorrectly) {
    g.StartFade(true, 2147483647, 65535);
    // One millisecond before the end the quotient is just below 255 and rounds down to 254. The
    // next update would carry elapsed past the 32-bit maximum, so it has to stop at the duration.
    g.UpdateTransition(2147483646);
    EXPECT_EQ(g.Progress(), 254) << "elapsed × 255 in 64 bits";
    g.UpdateTransition(100);
    EXPECT_EQ(g.Record().elapsed, 2147483647);
    EXPECT_EQ(g.State(), TTransitionState::kNone);
    g.StartAnimationTransition(1000, 65535, "anim.B");
    EXPECT_EQ(g.State(), TTransitionState::kAnimation);
    g.UpdateTransition(10);
    EXPECT_EQ(g.State(), TTransitionState::kNone) << "an empty animation has finished";
    // A name with this extension starts no transition at all, unlike the name above, which starts
    // one that ends at its first update.
    g.StartAnimationTransition(1000, 65535, "rule.png");
    EXPECT_EQ(g.State(), TTransitionState::kNone);
    EXPECT_FALSE(g.SetStreamChannel(16));
    EXPECT_FALSE(g.SetBufferChannel(-1));
    EXPECT_TRUE(g.SetBufferChannel(3));
    EXPECT_EQ(g.TransitionAnimation().BufferChannel(), 3);
    // The refused value 16 has left the stream channel as it was, and setting the buffer channel
    // does not touch it.
    EXPECT_EQ(g.TransitionAnimation().StreamChannel(), 14);
}

TEST_F(Transitions, SaveAndLoadDuringARuleFade) {
    TPixelBuffer rule;
    rule.Allocate(W, H);
    // Every pixel gets its own rule value, from 0 to 31 × 8 = 248, so a shifted or flipped rule
    // would show up after loading.
    for (int i = 0; i < W * H; ++i) rule.Data()[i] = 0xFF000000u | uint32_t(i * 8);
    TMemoryStream bmp;
    EncodeBmp(bmp, rule.Data(), W, H, W);
    data_.add("r.bmp", bmp.Bytes());
    DrawScene(false, 65535);
    g.CaptureScreen(65535);
    g.SetBufferChannel(4);
    g.SetBackground(0x123456);
    g.StartRuleFade(false, 800, 65535, 5, "r.bmp");
    g.UpdateTransition(300);
    TMemoryStream saved;
    // One byte in front makes the record start at offset 1, so saving and loading must work from
    // the current stream position and not from 0.
    saved.Write("x", 1);
    g.SaveTransitionState(saved);
    EXPECT_EQ(g.Capture().Row(0)[3] >> 24, 24u) << "saving leaves the running rule in the capture";
    saved.Write("tail", 4);

    TZuvGraphic loaded(W, H);
    saved.Seek(1);
    std::string why;
    ASSERT_TRUE(loaded.LoadTransitionState(saved, &why)) << why;
    TStreamReader rest(saved);
    EXPECT_EQ(rest.Bytes(4), "tail") << "the record consumes exactly what it wrote";
    EXPECT_EQ(loaded.State(), TTransitionState::kRuleFadeOut);
    EXPECT_EQ(loaded.Record().elapsed, 300);
    EXPECT_EQ(loaded.Record().duration, 800);
    EXPECT_EQ(loaded.Record().softness, 5);
    EXPECT_EQ(loaded.Background(), 0xFF123456u);
    EXPECT_EQ(loaded.TransitionAnimation().BufferChannel(), 4);
    for (int i = 0; i < W * H; ++i) {
        EXPECT_EQ(loaded.Capture().Pixels()[i] >> 24, uint32_t(i * 8)) << "the rule is applied again";
        // Colours may differ by up to 4 levels after the round trip, but the alpha must be exact,
        // because it comes from the rule file again. That file therefore has to be in the data
        // source when the record is loaded.
        for (int n = 0; n < 3; ++n) EXPECT_NEAR(int(Ch(loaded.Capture().Pixels()[i], n)), int(Ch(kSceneA, n)), 4);
    }
}

TEST_F(Transitions, DamagedRecordsAreRefused) {
    DrawScene(false, 65535);
    g.CaptureScreen(65535);
    TMemoryStream good;
    g.SaveTransitionState(good);
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
    } cases[] = {
        {"name length", 5, std::string(1, char(200))},
        {"state", 133, std::string(1, char(6))},
        {"buffer channel", 151, std::string(1, char(15))},
        {"stream channel", 152, std::string(1, char(200))},
        {"softness", 161, std::string("\x08\0\0\0", 4)},
        {"picture flags", 157, std::string("\x01\x01\x01\0", 4)},
        {"picture length", 2209 + 2 + 11, std::string("\xff\xff\xff\x7f", 4)},
        {"picture name", 2209 + 2, std::string("X")},
    };
    for (const Case& c : cases) {
        std::string bytes = good.Bytes();
        // The replacement has the same length as what it overwrites, so each case damages one
        // field and the offsets of the others stay valid. Byte strings containing zeros need their
        // explicit length, or they would end at the first zero.
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        TMemoryStream s(bytes);
        TZuvGraphic other(W, H);
        // A capture puts the object into a transition first, so the check for kNone below shows
        // that a refused record resets the state.
        other.CaptureScreen(65535);
        std::string why;
        EXPECT_FALSE(other.LoadTransitionState(s, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(other.State(), TTransitionState::kNone) << c.what;
    }
    TMemoryStream shortRecord(good.Bytes().substr(0, 1000));
    EXPECT_FALSE(g.LoadTransitionState(shortRecord));
}

TEST(Thumbnail, BoxAveragesEverySize) {
    struct Case { int w, h, tw, th; uint32_t white; } cases[] = {
        {800, 600, 128, 96, 0xFDFDFDFD},    // k = 4096 / 36 = 113: white becomes 253
        {1920, 1080, 128, 96, 0xF6F6F6F6},  // 15 × 11 boxes, k = 24: (255 × 165 × 24) >> 12
        {1920, 1080, 8, 6, 0xFFFFFFFF},     // 240 × 180 boxes: divided exactly, not black
    };
    for (const Case& c : cases) {
        TARGB8888 src, thumb;
        src.SetSize(c.w, c.h);
        std::fill(src.Pixels(), src.Pixels() + size_t(c.w) * size_t(c.h), 0xFFFFFFFFu);
        DownscaleInto(src, c.tw, c.th, thumb);
        ASSERT_EQ(thumb.Width(), c.tw);
        EXPECT_EQ(thumb.Row(c.th - 1)[c.tw - 1], c.white) << c.w << " → " << c.tw;
    }
    // A box average of a pattern: 4 × 2 → 2 × 1 with boxes of 2 × 2, k = 1024.
    TARGB8888 src, thumb;
    src.SetSize(4, 2);
    const uint32_t px[] = {0x00000010, 0x00000020, 0x000000FF, 0x00000001, 0x00000030, 0x00000040, 0x00000000, 0x00000003};
    std::copy(px, px + 8, src.Pixels());
    DownscaleInto(src, 2, 1, thumb);
    EXPECT_EQ(thumb.Row(0)[0], uint32_t((0x10 + 0x20 + 0x30 + 0x40) * 1024 >> 12));
    // The sum here is 259, more than a byte holds, so the box must be added up in a wider type:
    // 259 × 1024 >> 12 = 64.
    EXPECT_EQ(thumb.Row(0)[1], uint32_t((0xFF + 1 + 0 + 3) * 1024 >> 12));
    // Larger than the picture: limited to it.
    DownscaleInto(src, 10, 10, thumb);
    EXPECT_EQ(thumb.Width(), 4);
    // With 4 × 2 as the limit each box is a single pixel and k = 4096, so values come through
    // unchanged, here the last one of the pattern.
    EXPECT_EQ(thumb.Row(1)[3], 3u);
}

TEST(Thumbnail, MakeThumbnailRedrawsTheScene) {
    TZuvGraphic g(800, 600);
    int redraws = 0;
    g.SetRedrawHook([&](int32_t limit) {
        ++redraws;
        EXPECT_EQ(limit, 65535);
        g.Renderer().QueueFill(0xFF808080, bmCopy, TFloatRect{0, 0, 800, 600}, 10);
        g.ComposeFrame(false, limit);
    });
    TARGB8888 thumb;
    // No frame has been drawn before this call, so the grey can only come from the redraw hook,
    // which must run exactly once and without a depth limit.
    g.MakeThumbnail(128, 96, thumb);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(thumb.Row(50)[60], 0xFD7F7F7Fu);  // (128 × 36 × 113) >> 12 = 127, (255 …) = 253
}

}  // namespace
}  // namespace zuv
