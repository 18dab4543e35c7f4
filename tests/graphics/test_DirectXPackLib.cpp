// Display presentation: pixel conversion into back buffers, the full-screen size choice on mode
// lists, mode changes and their fallbacks, and frames presented through the in-memory display.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/DirectXPackLib.h"
#include "platform/MemoryDisplay.h"

namespace zuv {
namespace {

using platform::TDisplayMode;
using platform::TMemoryDisplay;
using platform::TSize;
using platform::TSurfaceDesc;

// A back buffer in memory of a given format.
struct TBuffer {
    TBuffer(int w, int h, int bpp, uint32_t greenMask) {
        // The byte count rounds up from the bits: 24 bits take 3 bytes, and both 15 and 16 bits
        // take 2.
        const int bytes = bpp == 15 ? 2 : (bpp + 7) / 8;
        // The 0xAB filling marks bytes nobody has written; an untouched 32-bit pixel reads
        // 0xABABABAB. The 64 extra bytes keep a store that runs slightly past the last row inside
        // the vector.
        data.assign(size_t(w) * size_t(h) * size_t(bytes) + 64, 0xAB);
        // desc points into data, so a copied TBuffer would still describe the original's memory.
        // The rows follow each other without padding.
        desc = {data.data(), w * bytes, w, h, bpp, greenMask};
    }
    uint32_t Word(int x, int y) const {
        const int bytes = desc.bitsPerPixel == 15 ? 2 : (desc.bitsPerPixel + 7) / 8;
        // Starting from zero leaves the unused high bytes clear, so on a little-endian machine a
        // 2- or 3-byte pixel can be compared directly with a plain number.
        uint32_t v = 0;
        std::memcpy(&v, data.data() + size_t(y) * desc.pitch + size_t(x) * bytes, size_t(bytes));
        return v;
    }
    std::vector<uint8_t> data;
    TSurfaceDesc desc;
};

TEST(CopyToSurface, ConvertsEachFormatByTruncation) {
    // At 16 bits the green mask separates 5-6-5 (0x7E0) from 5-5-5 (0x3E0). Grey 128 becomes 16,
    // 32, 16 in the first: 16 * 2048 + 32 * 32 + 16 = 33808. In the second it becomes 16 three
    // times: 16 * 1024 + 16 * 32 + 16 = 16912.
    struct Case { uint32_t pixel; int bpp; uint32_t greenMask; uint32_t want; };
    const Case cases[] = {
        {0xFF808080, 16, 0x7E0, 33808},  // 10000 100000 10000
        {0xFFFFFFFF, 16, 0x7E0, 0xFFFF},
        {0xFFFF0000, 16, 0x7E0, 0xF800},
        {0xFF00FF00, 16, 0x7E0, 0x07E0},
        {0xFF0000FF, 16, 0x7E0, 0x001F},
        {0x00070307, 16, 0x7E0, 0x0000},  // below one step in each channel; alpha plays no part
        {0xFF808080, 16, 0x3E0, 16912},   // 5-5-5: 10000 10000 10000
        {0xFF808080, 15, 0x3E0, 16912},
        {0xFFFFFFFF, 16, 0x3E0, 0x7FFF},
        {0xFF00FF00, 16, 0x3E0, 0x03E0},
        {0xFF123456, 24, 0xFF00, 0x123456},  // bytes 56 34 12
        {0x80123456, 32, 0xFF00, 0x80123456},  // unchanged, alpha included
    };
    for (const Case& c : cases) {
        TBuffer buf(4, 2, c.bpp, c.greenMask);
        const uint32_t src[2] = {c.pixel, c.pixel};
        const TPixelView view{src, 2, 1, 2};
        const auto rows = CopyPixelsToSurface(view, buf.desc, 1, 1, 0, 0, 2, 1, false, 0);
        // The result is the half-open range of destination rows written: {1, 2} means row 1 alone.
        EXPECT_EQ(rows, (std::pair<int, int>{1, 2}));
        EXPECT_EQ(buf.Word(1, 1), c.want) << std::hex << c.pixel << " at " << std::dec << c.bpp;
        EXPECT_EQ(buf.Word(2, 1), c.want);
        if (c.bpp == 24) {
            // Rows are 12 bytes long here, so pixel 1 of row 1 starts 3 bytes after the pitch. Its
            // lowest byte, blue, comes first and red comes last.
            EXPECT_EQ(buf.data[size_t(buf.desc.pitch) + 3], 0x56);
            EXPECT_EQ(buf.data[size_t(buf.desc.pitch) + 5], 0x12);
        }
        // Nothing outside the destination rectangle is touched.
        EXPECT_NE(buf.Word(0, 1), c.want);
        EXPECT_NE(buf.Word(3, 1), c.want);
        EXPECT_NE(buf.Word(1, 0), c.want);
    }
    // 8 bits per pixel is not a format the copy handles: it reports the empty range {0, 0} and
    // leaves the buffer as it was.
    TBuffer eight(4, 2, 8, 0);
    const uint32_t src = 0xFFFFFFFF;
    EXPECT_EQ(CopyPixelsToSurface({&src, 1, 1, 1}, eight.desc, 0, 0, 0, 0, 1, 1, false, 0), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(eight.data[0], 0xAB);
}

TEST(CopyToSurface, ClipsToBothPicturesAndFollowsInterlace) {
    std::vector<uint32_t> src(size_t(10) * 10);
    // Each value carries its own position, row in the high hex digit and column in the low one:
    // row 3, column 4 is 0x34. A misplaced pixel therefore tells where it came from.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) src[size_t(y) * 10 + size_t(x)] = uint32_t(y * 16 + x);
    const TPixelView view{src.data(), 10, 10, 10};

    TBuffer a(8, 8, 32, 0xFF00);
    // Source starting at (-2, -3): the visible part lands 2 right and 3 down; the right and
    // bottom edges are cut by the 8 × 8 buffer.
    EXPECT_EQ(CopyPixelsToSurface(view, a.desc, 1, 1, -2, -3, 10, 10, false, 0), (std::pair<int, int>{4, 8}));
    // Destination (1, 1) plus the hidden 2 columns and 3 rows puts source pixel (0, 0) at (3, 4).
    // By the same offset (7, 7) shows source column 4, row 3, and column 2 stays unwritten.
    EXPECT_EQ(a.Word(3, 4), 0u);
    EXPECT_EQ(a.Word(7, 7), uint32_t(3 * 16 + 4));
    EXPECT_EQ(a.Word(2, 4), 0xABABABABu);

    TBuffer b(8, 8, 32, 0xFF00);
    // A negative destination cuts the source instead: its first 5 rows and columns fall away, so
    // source (5, 5) lands at (0, 0) and rows 0 to 4 are written.
    EXPECT_EQ(CopyPixelsToSurface(view, b.desc, -5, -5, 0, 0, 10, 10, false, 0), (std::pair<int, int>{0, 5}));
    EXPECT_EQ(b.Word(0, 0), uint32_t(5 * 16 + 5));
    EXPECT_EQ(CopyPixelsToSurface(view, b.desc, 9, 0, 0, 0, 10, 10, false, 0), (std::pair<int, int>{0, 0}));
    // The last two coordinates are the right and bottom edges, not a size. Here left and right are
    // both 4, so nothing is copied; the call before it starts at column 9 of an 8-pixel buffer.
    EXPECT_EQ(CopyPixelsToSurface(view, b.desc, 0, 0, 4, 4, 4, 8, false, 0), (std::pair<int, int>{0, 0}));

    // Interlace keeps the rows of the other parity, counted in destination rows.
    TBuffer c(4, 6, 32, 0xFF00);
    // Five source rows go to destination rows 1 to 5, but with parity 0 just rows 2 and 4 are
    // written. Parity follows the destination: row 2 is even although its source row, 1, is odd.
    CopyPixelsToSurface(view, c.desc, 0, 1, 0, 0, 4, 5, true, 0);
    for (int y = 1; y < 6; ++y) EXPECT_EQ(c.Word(0, y) == 0xABABABABu, (y & 1) == 1) << y;
    EXPECT_EQ(c.Word(0, 2), uint32_t(1 * 16));
}

TEST(FullScreenChoice, SmallestModeOfTheAspectThatHoldsTheGame) {
    // The order of this list runs from small to large. The last entry has height 0, from which no
    // usable ratio can be formed, so the choice must pass over it.
    const std::vector<TDisplayMode> modes = {
        {640, 480, 60, 32},  {800, 600, 60, 32},   {1024, 768, 60, 32}, {1280, 960, 60, 32},
        {1280, 1024, 60, 32}, {1280, 1024, 75, 32}, {1600, 1200, 60, 32}, {1920, 1080, 60, 32},
        {1000, 0, 60, 32},
    };
    // The key is the ratio in hundredths as a whole number: 1280 / 1024 = 1.25 gives 125, and 800
    // / 600 = 1.333 gives 133. Sizes with equal keys count as the same aspect.
    EXPECT_EQ(AspectKey(1280.0 / 1024.0), 125);
    EXPECT_EQ(AspectKey(800.0 / 600.0), 133);
    // A 1280 × 1024 desktop without the 4:3 setting: ratio 125.
    EXPECT_EQ(ChooseFullScreenSize(modes, 1280.0 / 1024.0, 800, 600), (TSize{1280, 1024}));
    EXPECT_EQ(ChooseFullScreenSize(modes, 800.0 / 600.0, 800, 600), (TSize{800, 600}));
    // One pixel more than 800 rules out 800 × 600, and the next 4:3 mode is taken. A width of 1700
    // exceeds even 1600 × 1200, so there is no answer, and an empty list gives none either.
    EXPECT_EQ(ChooseFullScreenSize(modes, 800.0 / 600.0, 801, 600), (TSize{1024, 768}));
    EXPECT_EQ(ChooseFullScreenSize(modes, 1920.0 / 1080.0, 800, 600), (TSize{1920, 1080}));
    EXPECT_EQ(ChooseFullScreenSize(modes, 800.0 / 600.0, 1700, 1200), std::nullopt);
    EXPECT_EQ(ChooseFullScreenSize({}, 800.0 / 600.0, 640, 480), std::nullopt);
}

class PackTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so display and settings have to stay above
    // pack, which is constructed from them. Tests change settings afterwards and the pack sees the
    // change; it also writes back to them.
    PackTest() : pack(display, settings) {
        std::string err;
        display.Initialise(err);
        // Notices are collected as text and button joined by a bar, so a test can check them
        // without a dialog appearing.
        pack.SetNotice([this](const std::string& text, const std::string& button) { notices.push_back(text + "|" + button); });
        // The wording of a notice comes from this table, which is why the fallback test expects
        // "no mode|Close".
        TMemoryStream table(std::string("FullScreenError=no mode\r\nOK=Close\r\n"));
        LoadMessageTable(&table);
    }
    void Modes(std::vector<TDisplayMode> modes) { display.SetModes(std::move(modes)); }

    TMemoryDisplay display;
    TDisplaySettings settings;
    TDirectXPack pack;
    std::vector<std::string> notices;
};

TEST_F(PackTest, WindowModeOfTheGameSize) {
    pack.SetGameSize(640, 480);
    pack.ApplyDisplayMode();
    EXPECT_TRUE(pack.Ready());
    EXPECT_FALSE(display.FullScreen());
    EXPECT_EQ(display.CurrentSize(), (TSize{640, 480}));
    EXPECT_EQ(display.BitsPerPixel(), 32);

    // A side that is out of range is replaced on its own while the other is kept: {0, 480} opens
    // 800 × 480 and {640, -1} opens 640 × 600.
    for (const auto& [w, h] : {std::pair{0, 480}, {5000, 480}, {640, -1}}) {
        pack.SetGameSize(w, h);
        pack.ApplyDisplayMode();
        EXPECT_EQ(display.CurrentSize(), (TSize{w == 640 ? 640 : 800, h == 480 ? 480 : 600})) << w << "x" << h;
    }
}

TEST_F(PackTest, FullScreenSizeAndDepthFromTheSettings) {
    struct Case {
        const char* what;
        int force43, colorMode;
        std::vector<TDisplayMode> modes;
        TSize desktop;
        TSize wantSize;
        int wantBpp;
    };
    // The depths are spread unevenly on purpose of the cases below: 800 × 600 comes in 32 and 16
    // bits, 1280 × 1024 in 32 and 15. Nothing in the list matches a 1920 × 1080 desktop, so that
    // case has to end at 4:3.
    const std::vector<TDisplayMode> mixed = {{800, 600, 60, 32}, {800, 600, 60, 16}, {1280, 1024, 60, 32},
                                             {1280, 1024, 60, 15}, {1024, 768, 60, 32}};
    const Case cases[] = {
        {"4:3 chooses 800 x 600", 1, 1, mixed, {1280, 1024}, {800, 600}, 32},
        {"desktop aspect 125", 0, 1, mixed, {1280, 1024}, {1280, 1024}, 32},
        {"desktop aspect unknown, 4:3 instead", 0, 1, mixed, {1920, 1080}, {800, 600}, 32},
        {"high colour prefers 16 bits", 1, 0, mixed, {1280, 1024}, {800, 600}, 16},
        {"high colour falls back to 15 bits", 0, 0, mixed, {1280, 1024}, {1280, 1024}, 15},
        {"full colour on a 24-bit-only device", 1, 1, {{800, 600, 60, 24}, {800, 600, 60, 16}}, {800, 600}, {800, 600}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own display, settings and pack instead of the fixture's, so no mode
        // or size carries over from the case before.
        TMemoryDisplay d;
        std::string err;
        ASSERT_TRUE(d.Initialise(err));
        d.SetModes(c.modes);
        d.SetDesktopSize(c.desktop);
        TDisplaySettings s;
        s.FullScreen = 1;
        s.Force43AspectMode = c.force43;
        // Value 1 asks for 32 bits and then 24, value 0 for 16 bits and then 15, as the expected
        // depths show.
        s.ColorMode = c.colorMode;
        TDirectXPack p(d, s);
        p.SetGameSize(800, 600);
        ASSERT_TRUE(p.InitialiseDisplay());
        p.ApplyDisplayMode();
        EXPECT_TRUE(d.FullScreen());
        EXPECT_EQ(d.CurrentSize(), c.wantSize);
        EXPECT_EQ(d.BitsPerPixel(), c.wantBpp);
    }
}

TEST_F(PackTest, NoSuitableModeFallsBackToAWindow) {
    Modes({{1024, 768, 60, 16}});
    settings.FullScreen = 1;
    settings.ColorMode = 1;  // 32 or 24 bits: none
    int before = 0, after = 0;
    // The hooks enclose the change: the pack is not ready in the first and ready again in the
    // second. Falling back to the window belongs to the same change, so each hook runs once, not
    // once per attempt.
    pack.SetModeChangeHooks([&] { ++before; EXPECT_FALSE(pack.Ready()); }, [&] { ++after; EXPECT_TRUE(pack.Ready()); });
    pack.ApplyDisplayMode();
    EXPECT_EQ(notices, std::vector<std::string>{"no mode|Close"});
    // The failure is written back into the settings, so the next apply starts from window mode.
    // That is why full screen is switched on again before the second attempt below.
    EXPECT_EQ(settings.FullScreen, 0);
    EXPECT_FALSE(display.FullScreen());
    EXPECT_EQ(display.CurrentSize(), (TSize{800, 600}));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);

    Modes({{640, 480, 60, 32}});  // too small for the game
    settings.FullScreen = 1;
    pack.ApplyDisplayMode();
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(settings.FullScreen, 0);
}

TEST_F(PackTest, SettingsDecideWhenTheModeChanges) {
    EXPECT_TRUE(pack.SettingsNeedModeChange());  // never applied
    pack.ApplySettings();
    EXPECT_FALSE(pack.SettingsNeedModeChange());
    // Colour depth and aspect count only in full screen. The same change of ColorMode further
    // down, made in full screen, does call for a mode change.
    settings.ColorMode = 0;  // irrelevant in a window
    settings.Force43AspectMode = 0;
    EXPECT_FALSE(pack.SettingsNeedModeChange());
    settings.FullScreen = 5;  // any non-zero value is full screen
    EXPECT_TRUE(pack.SettingsNeedModeChange());
    pack.ApplySettings();
    EXPECT_TRUE(display.FullScreen());
    EXPECT_FALSE(pack.SettingsNeedModeChange());
    settings.ColorMode = 1;
    EXPECT_TRUE(pack.SettingsNeedModeChange());
    pack.ApplySettings();
    // The toggle changes the setting and applies it at once; no ApplySettings call is needed after
    // it.
    pack.ToggleFullScreen();
    EXPECT_EQ(settings.FullScreen, 0);
    EXPECT_FALSE(display.FullScreen());

    settings.WindowScaling = {platform::TWindowScale::Two, true};
    pack.ApplySettings();  // no mode change, but the window takes the new scaling
    EXPECT_EQ(display.Scaling(), settings.WindowScaling);
}

TEST_F(PackTest, PreferredFullScreenSizeLimits) {
    EXPECT_FALSE(pack.SetPreferredFullScreenSize(319, 240));
    EXPECT_FALSE(pack.SetPreferredFullScreenSize(320, 239));
    // The sides have minimums of 320 and 240, but this pair fails on its shape: 2000 / 999 is just
    // over 2, while 2000 / 1000 is exactly 2 and accepted.
    EXPECT_FALSE(pack.SetPreferredFullScreenSize(2000, 999));
    EXPECT_TRUE(pack.SetPreferredFullScreenSize(2000, 1000));
    EXPECT_EQ(pack.PreferredFullScreenSize(), (TSize{2000, 1000}));
}

// Frames through the in-memory display. The band renderer supplies the screen image.
class PresentTest : public PackTest {
protected:
    void Setup(int gameW, int gameH) {
        // Both sides need the same size: the pack places the frame by its game size, and the
        // renderer supplies the picture that fills it.
        pack.SetGameSize(gameW, gameH);
        renderer.SetScreenSize(gameW, gameH);
    }
    TARGB8888CellDraw renderer;
};

TEST_F(PresentTest, GameCentredInALargerFullScreenArea) {
    Modes({{800, 600, 60, 32}});
    settings.FullScreen = 1;
    settings.Force43AspectMode = 1;
    Setup(640, 480);
    pack.ApplyDisplayMode();
    ASSERT_EQ(display.CurrentSize(), (TSize{800, 600}));
    // The pixels are written straight into the screen image at two opposite corners, so a wrong
    // offset or a cut edge shows without rendering anything.
    renderer.Screen().Row(0)[0] = 0xFF112233;
    renderer.Screen().Row(479)[639] = 0xFF445566;
    pack.PresentFrame(true, {&renderer});
    // The margins are half the difference: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60. The
    // pixel just left of the game must be opaque black.
    EXPECT_EQ(display.ShownPixel(80, 60), 0xFF112233u);
    EXPECT_EQ(display.ShownPixel(80 + 639, 60 + 479), 0xFF445566u);
    EXPECT_EQ(display.ShownPixel(79, 60), 0xFF000000u);
}

TEST_F(PresentTest, SixteenBitFullScreenShowsTheConvertedWord) {
    Modes({{800, 600, 60, 16}});
    settings.FullScreen = 1;
    settings.ColorMode = 0;
    Setup(800, 600);
    pack.ApplyDisplayMode();
    ASSERT_EQ(display.BitsPerPixel(), 16);
    renderer.Screen().Row(10)[10] = 0xFF808080;
    pack.PresentFrame(true, {&renderer});
    uint16_t word = 0;
    // Row 10, then 20 bytes for ten 2-byte pixels. The raw bytes are read because this test is
    // about the stored 16-bit word.
    std::memcpy(&word, display.ShownBytes().data() + 10 * display.ShownPitch() + 20, 2);
    EXPECT_EQ(word, 33808);
}

TEST_F(PresentTest, OnlyRedrawnBandsTravelAndTheLastBandIsShort) {
    Setup(200, 150);  // bands 0-59, 60-119 and the short 120-149
    pack.ApplyDisplayMode();
    // The same empty scene is rendered five times, without a full repaint, so that the bands stop
    // counting as changed.
    for (int f = 0; f < 5; ++f) {
        renderer.Render(0x000000, false, 1000);
        pack.PresentFrame(false, {&renderer});
    }
    EXPECT_TRUE(display.LastUploadedRows().empty());  // unchanged for more than three frames
    const int presents = display.PresentCount();

    // Rows 125 to 139 lie inside the third band, 125 / 60 = 2. The whole band is uploaded, not
    // just the filled rows, and its end is cut from 180 to the screen height of 150.
    renderer.QueueFill(0xFFFF0000, bmAlpha, {0, 125, 200, 140}, 0);
    renderer.Render(0x000000, false, 1000);
    pack.PresentFrame(false, {&renderer});
    EXPECT_EQ(display.LastUploadedRows(), (std::vector<platform::TRowSpan>{{120, 150}}));
    EXPECT_EQ(display.ShownPixel(100, 130), 0xFFFF0000u);
    EXPECT_EQ(display.ShownPixel(100, 141), 0xFF000000u);
    EXPECT_EQ(display.PresentCount(), presents + 1);

    display.SetFailLock(true);  // a buffer that cannot be locked: the frame is not presented
    renderer.QueueFill(0xFF00FF00, bmAlpha, {0, 0, 200, 10}, 0);
    renderer.Render(0x000000, false, 1000);
    pack.PresentFrame(false, {&renderer});
    // The count is the same as after the previous frame, so the frame with the failed lock added
    // nothing.
    EXPECT_EQ(display.PresentCount(), presents + 1);
}

TEST_F(PresentTest, TransitionImageReplacesTheScreen) {
    Setup(64, 64);
    pack.ApplyDisplayMode();
    TARGB8888 own;
    own.SetSize(64, 64);
    own.Row(5)[7] = 0xFF0000FF;
    // The second field, when set, supplies the picture in place of the renderer's screen. It has
    // the game size here, so pixel (7, 5) keeps its place.
    pack.PresentFrame(false, {&renderer, &own});
    EXPECT_EQ(display.ShownPixel(7, 5), 0xFF0000FFu);
}

TEST_F(PresentTest, InterlacedPresentationWritesOneParity) {
    settings.Interlace = 1;
    Setup(8, 8);
    pack.ApplyDisplayMode();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) renderer.Screen().Row(y)[x] = 0xFFFFFFFF;
    pack.PresentFrame(false, {&renderer, nullptr, true});
    // The rows just written are those whose number has this parity. The others must not be white,
    // although the source picture is white throughout.
    const int parity = InterlaceParity();
    for (int y = 0; y < 8; ++y) EXPECT_EQ(display.ShownPixel(3, y) == 0xFFFFFFFFu, (y & 1) == parity) << y;
    pack.PresentFrame(true, {&renderer});  // a full repaint is never interlaced
    for (int y = 0; y < 8; ++y) EXPECT_EQ(display.ShownPixel(3, y), 0xFFFFFFFFu);
}

TEST_F(PresentTest, NothingBeforeTheModeIsApplied) {
    Setup(32, 32);
    // Two separate conditions are checked: a valid picture before a mode exists, and later a ready
    // display with no picture. Neither frame may reach the display.
    pack.PresentFrame(true, {&renderer});
    EXPECT_EQ(display.PresentCount(), 0);
    pack.ApplyDisplayMode();
    pack.PresentFrame(true, {nullptr});
    EXPECT_EQ(display.PresentCount(), 0);
}

}  // namespace
}  // namespace zuv
