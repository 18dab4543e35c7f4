// System-font compositing checked exactly over the pattern rasteriser (whose masks the tests can
// work out), the glyph cache, the slots and their settings, DrawText and MeasureText.
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uMemoryDataSource.h"
#include "graphics/ARGB8888Font.h"
#include "graphics/ARGB8888Lib.h"
#include "platform/SystemFonts.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

using platform::PatternCovers;
using platform::PatternGlyphBox;

// The coverage the pattern rasteriser gives, worked out from its stated shape.
uint8_t ExpectedCoverage(uint32_t code, int32_t w, int32_t h, int32_t q, int32_t weight, int32_t x, int32_t y) {
    // The box is asked for at the enlarged size, a cell of q * w by q * h samples, with the weight
    // given as an amount on top of 400. All tests below therefore pass weight 0 for a regular
    // face.
    const platform::TPatternBox box = PatternGlyphBox({"", q * h, q * w / 2, 400 + weight}, q * w, q * h);
    int sum = 0;
    for (int j = 0; j < q; ++j)
        for (int i = 0; i < q; ++i) {
            // Box and mask are both tested in sample coordinates, not output pixels: with q = 4,
            // output column 2 and i = 3 give px = 11.
            const int px = x * q + i, py = y * q + j;
            if (px >= box.x1 && px < box.x2 && py >= box.y1 && py < box.y2 && PatternCovers(code, px, py)) sum += 255;
        }
    // The sum is divided by q * q with a truncating shift. At q = 2, three covered samples out of
    // four give 765 >> 2 = 191; all four give 1020 >> 2 = 255, so full coverage stays 255.
    return uint8_t(q == 1 ? sum : q == 2 ? sum >> 2 : sum >> 4);
}

// Byte n counted from the low end of the ARGB word: 0 is blue, 1 green, 2 red, 3 alpha.
uint32_t Channel(uint32_t c, int n) { return (c >> (8 * n)) & 0xFF; }

// One layer's pixel rule, written out from the definition.
uint32_t LayerPixel(uint32_t d, uint32_t l, int v) {
    // Uncovered pixels must leave early: over a clear destination the next branch would otherwise
    // store the layer's colour bytes with alpha 0.
    if (v == 0) return d;
    uint32_t out = 0;
    // A clear destination has no colour worth mixing, so the layer's colour is stored whatever the
    // coverage and only alpha is scaled by it. The >> 8 makes 255 come out as 254.
    if ((d >> 24) == 0) {
        for (int n = 0; n < 3; ++n) out |= ((Channel(l, n) * 255) >> 8) << (8 * n);
        return out | (((Channel(l, 3) * uint32_t(v)) >> 8) << 24);
    }
    // Halving the coverage gives a factor of 0 to 127 over 128, so even full coverage never quite
    // reaches the layer colour: 255 over 0 gives 255 * 127 >> 7 = 253. Negative differences are
    // shifted too and round toward minus infinity.
    const int k = v >> 1;
    for (int n = 0; n < 4; ++n) {
        const int dn = int(Channel(d, n));
        const int o = std::clamp(dn + (((int(Channel(l, n)) - dn) * k) >> 7), 0, 255);
        out |= uint32_t(o) << (8 * n);
    }
    return out;
}

// Fixture that swaps the process-wide rasteriser, data source and font slots for predictable ones,
// and puts the rasteriser back afterwards. The globals hold raw pointers to its members, so
// TearDown has to detach them before the members are destroyed.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        // The call hands back the rasteriser it replaces, which TearDown needs. The swap comes
        // first so that the slots below are set up under the pattern rasteriser.
        previous_ = SetFontRasterizer(pattern_.get());
        SetDataSource(&data_);
        ResetErrorLog();
        SetErrorLogFileName("");
        // Quality 1 takes one sample per pixel, so masks drawn through these slots hold just 0 or
        // 255. Tests that need partial coverage set their own slot.
        for (int i = 0; i < kFontSlots; ++i) FontSlot(i).SetSystemFont("pattern", DefaultGlyphStyle(), 1);
    }
    void TearDown() override {
        SetDataSource(nullptr);
        // Done while the pattern rasteriser is still installed. It also removes bitmap fonts and
        // styles a test left in a slot, so they don't reach the next test.
        for (int i = 0; i < kFontSlots; ++i) FontSlot(i).SetSystemFont("pattern", DefaultGlyphStyle(), 2);
        SetFontRasterizer(previous_);
    }
    std::unique_ptr<platform::IFontRasterizer> pattern_ = platform::MakePatternFontRasterizer();
    platform::IFontRasterizer* previous_ = nullptr;
    TMemoryDataSource data_;
};

TEST_F(Fonts, CoverageIsTheBoxAverageOfTheMaskAtEachQuality) {
    for (int q : {1, 2, 4}) {
        const auto glyph = RasterizeGlyph(*pattern_, "f", 0x82A0, 7, 5, q, 0);
        ASSERT_EQ(glyph.size(), 35u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint8_t v = glyph[size_t(y * 7 + x)];
                EXPECT_EQ(v, ExpectedCoverage(0x82A0, 7, 5, q, 0, x, y)) << q << " " << x << "," << y;
                // Four samples of 255 can sum to 0, 255, 510, 765 or 1020; shifted right by 2
                // these are the five values allowed here.
                if (q == 2) { EXPECT_TRUE(v == 0 || v == 63 || v == 127 || v == 191 || v == 255) << int(v); }
                if (q == 1) { EXPECT_TRUE(v == 0 || v == 255); }
            }
    }
    // A cell with a zero or negative side yields an empty buffer, so callers must not index it
    // without checking.
    EXPECT_TRUE(RasterizeGlyph(*pattern_, "f", 'A', 0, 5, 2, 0).empty());
    EXPECT_TRUE(RasterizeGlyph(*pattern_, "f", 'A', 5, -1, 2, 0).empty());
}

TEST_F(Fonts, OpaqueWhiteOnClearGivesFEFEFEFEWhereCovered) {
    TARGB8888 img;
    img.SetSize(10, 8);
    img.DrawText(1, 1, false, 0, 0xFFFFFFFF, 6, 6, "A");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const int gx = x - 1, gy = y - 1;
            const bool covered = gx >= 0 && gx < 6 && gy >= 0 && gy < 6 && ExpectedCoverage('A', 6, 6, 1, 0, gx, gy);
            EXPECT_EQ(img.Row(y)[x], covered ? 0xFEFEFEFEu : 0u) << x << "," << y;
        }
}

TEST_F(Fonts, LayersComposeInOrderWithTheirColoursOffsetsAndFlags) {
    // Style 6 combines 2, the shadow in layer 0, with 4, an outline in layers 2 to 5. Layer 15 is
    // the main text; being last, it is drawn over the others.
    const TGlyphStyle s = BuildGlyphStyle(6, 0x102030);
    EXPECT_EQ(s.colour[0], 0x66102030u);
    EXPECT_EQ(s.dx[0], 2);
    EXPECT_EQ(s.dy[0], 2);
    EXPECT_EQ(s.flags[0], 1);
    // Outline offsets in layer order: left, right, down, up. The order matters because the layers
    // overlap and are blended one after the other.
    const int16_t odx[] = {-1, 1, 0, 0}, ody[] = {0, 0, 1, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.colour[size_t(2 + i)], 0xFF102030u);
        EXPECT_EQ(s.dx[size_t(2 + i)], odx[i]);
        EXPECT_EQ(s.dy[size_t(2 + i)], ody[i]);
    }
    EXPECT_EQ(s.colour[15], 0xFFFFFFFFu);
    EXPECT_EQ(s.colour[1], 0u);
    const TGlyphStyle thick = BuildGlyphStyle(1 | 8, 0);
    // Layer weights are in hundreds, so 3 means 300 above the regular 400; the expected image
    // below multiplies by 100 for the same reason.
    EXPECT_EQ(thick.weight[15], 3);
    EXPECT_EQ(thick.weight[9], 3);
    EXPECT_EQ(thick.dx[3], 2);
    EXPECT_EQ(thick.dy[9], 1);
    EXPECT_EQ(thick.colour[9], 0xFF000000u);

    // Drawn over a half-opaque background with a half-transparent text colour: every pixel is the
    // layers applied one after the other in index order.
    const uint32_t text = 0x80C08040, background = 0x40112233;
    FontSlot(1).SetSystemFont("pattern", s, 2);
    TARGB8888 img;
    img.SetSize(16, 14);
    // Every third diagonal is clear and the rest half-transparent, so both branches of LayerPixel
    // are exercised.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 16; ++x) img.Row(y)[x] = (x + y) % 3 ? background : 0;
    TARGB8888 expected;
    expected.Assign(&img);
    img.DrawText(3, 3, false, 1, text, 8, 8, "\x82\xa0");
    for (int i = 0; i < kGlyphLayers; ++i) {
        uint32_t l = 0;
        // The text colour tints each layer channel by channel. The shadow's alpha 0x66 under text
        // alpha 0x80 becomes 102 * 128 / 255 = 51.
        for (int n = 0; n < 4; ++n) l |= (Channel(s.colour[size_t(i)], n) * Channel(text, n) / 255) << (8 * n);
        // Flag 1 keeps the style's own colour and takes just the alpha from the product, so this
        // shadow ends up as 0x33102030 whatever the text's hue.
        if (s.flags[size_t(i)] & 1) l = (s.colour[size_t(i)] & 0xFFFFFF) | (l & 0xFF000000);
        // Layers that end up with alpha 0 must be skipped, not blended: LayerPixel would pull
        // existing pixels toward their zero channels.
        if ((l >> 24) == 0) continue;
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                // No clipping is needed: offsets run from -1 to 2, so x and y stay within 2 to 12,
                // inside the 16 by 14 image.
                const int x = 3 + s.dx[size_t(i)] + gx, y = 3 + s.dy[size_t(i)] + gy;
                const int v = ExpectedCoverage(0x82A0, 8, 8, 2, s.weight[size_t(i)] * 100, gx, gy);
                expected.Row(y)[x] = LayerPixel(expected.Row(y)[x], l, v);
            }
    }
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(img.Row(y)[x], expected.Row(y)[x]) << x << "," << y;
}

// The shadow's alpha is 0x66 = 102, and over a clear pixel 102 * 255 >> 8 = 101, or 0x65. Pixels
// under the main text are left out because there the two layers mix.
TEST_F(Fonts, FullyCoveredShadowOverClearGetsAlpha101) {
    FontSlot(0).SetSystemFont("pattern", BuildGlyphStyle(2, 0x000000), 1);
    TARGB8888 img;
    img.SetSize(12, 12);
    img.DrawText(0, 0, false, 0, 0xFFFFFFFF, 6, 6, "A");
    // A pixel the shadow covers (offset 2, 2) and the main text does not.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool main = x < 6 && y < 6 && ExpectedCoverage('A', 6, 6, 1, 0, x, y);
            const bool shadow = x >= 2 && y >= 2 && x < 8 && y < 8 && ExpectedCoverage('A', 6, 6, 1, 0, x - 2, y - 2);
            if (shadow && !main) { EXPECT_EQ(img.Row(y)[x], 0x65000000u) << x << "," << y; }
            if (!shadow && !main) { EXPECT_EQ(img.Row(y)[x], 0u); }
        }
}

TEST_F(Fonts, CacheHitsCostNoRasterisingAndMissesReplaceEntriesInTurn) {
    TSystemFontCache cache;
    const uint8_t* a = cache.Lookup("face", 'A', 8, 8, 2, 0);
    EXPECT_EQ(cache.Misses(), 1u);
    // A hit returns the same buffer, so pointer equality shows that the entry was reused.
    EXPECT_EQ(cache.Lookup("face", 'A', 8, 8, 2, 0), a);
    // Every key field counts; the face only by its first 30 bytes.
    cache.Lookup("face", 'A', 8, 8, 2, 300);
    cache.Lookup("face", 'A', 8, 8, 4, 0);
    cache.Lookup("face", 'A', 9, 8, 2, 0);
    cache.Lookup("face", 'B', 8, 8, 2, 0);
    EXPECT_EQ(cache.Misses(), 5u);
    const std::string long1 = std::string(30, 'x') + "1", long2 = std::string(30, 'x') + "2";
    cache.Lookup(long1, 'A', 8, 8, 2, 0);
    // Differs from the previous name only in byte 31, beyond the compared part, so it is a hit and
    // the count stays at 6.
    cache.Lookup(long2, 'A', 8, 8, 2, 0);
    EXPECT_EQ(cache.Misses(), 6u);
    // Found by the full scan after the recent list has moved on.
    for (uint32_t c = 0x8240; c < 0x8248; ++c) cache.Lookup("face", c, 8, 8, 2, 0);
    EXPECT_EQ(cache.Lookup("face", 'A', 8, 8, 2, 0), a);
    EXPECT_EQ(cache.Misses(), 14u);
    // Hits don't move the replacement position: 14 misses have filled entries 0 to 13, and 14 is
    // next.
    EXPECT_EQ(cache.NextVictim(), 14);
    // 256 distinct new codes take the position once round the cache and back to 14, overwriting
    // the entry that held 'A' on the way. The pointer a must not be relied on after this.
    for (uint32_t c = 0x8840; c < 0x8840 + 256; ++c) cache.Lookup("face", c, 8, 8, 2, 0);
    EXPECT_EQ(cache.NextVictim(), 14);
    cache.Lookup("face", 'A', 8, 8, 2, 0);
    EXPECT_EQ(cache.Misses(), 14u + 256u + 1u) << "the first entry was replaced";
}

TEST_F(Fonts, DrawTextAdvancesByMeasuresAndSkipsSpaces) {
    TARGB8888 img;
    img.SetSize(64, 64);
    // The pattern face measures two-byte characters as wide as the cell, one-byte ones half.
    int32_t w = 0, h = 0;
    TARGB8888::MeasureText("\x81\x40", 10, false, 0, 12, w, h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 12);
    TARGB8888::MeasureText("A", 10, false, 9, 12, w, h);
    EXPECT_EQ(w, 5) << "slot 9 measures with slot 0";
    // A cell with no width measures as 0 by 0; the height of 12 is not passed through.
    TARGB8888::MeasureText("A", 0, false, 0, 12, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, \x40B would be read as one escape.
    img.DrawText(0, 0, false, 0, 0xFFFFFFFF, 10, 10, std::string("A \x81\x40") + "B");
    TARGB8888 ref;
    ref.SetSize(64, 64);
    ref.DrawText(0, 0, false, 0, 0xFFFFFFFF, 10, 10, "A");
    // The pen position after 'A' (5), the one-byte space (5) and the two-byte space (10).
    // Comparing whole images also proves that the spaces left no pixels.
    ref.DrawText(5 + 5 + 10, 0, false, 0, 0xFFFFFFFF, 10, 10, "B");
    EXPECT_TRUE(std::equal(img.Pixels(), img.Pixels() + 64 * 64, ref.Pixels()));

    TARGB8888 vert, vref;
    vert.SetSize(64, 64);
    vref.SetSize(64, 64);
    vert.DrawText(0, 0, true, 0, 0xFFFFFFFF, 10, 10, "\x82\xa0\x82\xa2");
    vref.DrawText(0, 0, false, 0, 0xFFFFFFFF, 10, 10, "\x82\xa0");
    // Vertical text keeps x and moves down by the measured cell height, 10 here.
    vref.DrawText(0, 10, false, 0, 0xFFFFFFFF, 10, 10, "\x82\xa2");
    EXPECT_TRUE(std::equal(vert.Pixels(), vert.Pixels() + 64 * 64, vref.Pixels()));

    // No pixels for empty cells, and a lone lead byte at the end is a one-byte character.
    TARGB8888 none;
    none.SetSize(8, 8);
    none.DrawText(0, 0, false, 0, 0xFFFFFFFF, 0, -3, "A");
    // An oversized cell is refused like an empty one and draws nothing.
    none.DrawText(0, 0, false, 0, 0xFFFFFFFF, 5000, 5000, "A");
    EXPECT_TRUE(std::all_of(none.Pixels(), none.Pixels() + 64, [](uint32_t p) { return p == 0; }));
    // 0x80 counts as a lead byte and takes the next byte whatever it is, so 0x80 and 'x' (0x78)
    // join into 0x8078.
    EXPECT_EQ(SplitTextCodes("a\x80x\x82"), (std::vector<uint32_t>{'a', 0x8078, 0x82}));
}

TEST_F(Fonts, MissingFaceIsDrawnWithTheDefaultFaceAndReportedOnce) {
    // The default face has to be set before the fonts are constructed, and is cleared again so
    // that later tests don't inherit it.
    SetDefaultFontFace("pattern default");
    TSystemFont a("missing one", DefaultGlyphStyle(), 1);
    TSystemFont b("missing one", DefaultGlyphStyle(), 1);
    TSystemFont c("@pattern", DefaultGlyphStyle(), 1);
    SetDefaultFontFace("");
    // Face() keeps the requested name even when another face stands in for it; a leading '@' is
    // dropped from the name.
    EXPECT_EQ(a.Face(), "missing one");
    EXPECT_EQ(c.Face(), "pattern");
    int lines = 0;
    for (const auto& l : ErrorLogLines()) lines += l.find("missing one") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(ErrorRaised()) << "a missing face does not stop the game";
}

// A one-glyph ".of" set for 'A' (and nothing for 'B').
std::string OneGlyphFont() {
    TBitmapFontSet set;
    // Glyph number 0 means the font has no glyph for that code, so after this fill every character
    // is absent until given a number.
    set.glyphNumber.assign(kBitmapFontCodes, 0);
    set.widthFactor.assign(kBitmapFontCodes, 0);
    set.heightFactor.assign(kBitmapFontCodes, 0);
    set.glyphNumber['A'] = 1;
    // A factor of 128 stands for the full cell: the slot test below expects 'A' in a cell 4 wide
    // to advance by 4.
    set.widthFactor['A'] = 128;
    set.heightFactor['A'] = 128;
    set.palette[1] = 0xFF00FF00;
    set.cellWidth = set.cellHeight = 4;
    set.pageCount = 1;
    set.pageWidth = set.pageHeight = 64;
    // Every page pixel is palette index 1, opaque green, so the glyph is a solid block and its
    // colour is easy to predict.
    set.pages.assign(64 * 64, 1);
    TMemoryStream s;
    WriteBitmapFontSet(s, set);
    return s.Bytes();
}

TEST_F(Fonts, SettingsChooseTheNameAndTheKindOfFont) {
    data_.add("system\\font\\bmp.of", OneGlyphFont());
    // The two lists run in parallel: flag "1" marks a game font loaded from an .of file, "0" an
    // installed face.
    const std::vector<std::string> offered = {"bmp", "pattern"}, flags = {"1", "0"};
    const std::vector<std::string> installedFirst = {"pattern", "bmp"}, installedFlags = {"0", "1"};
    struct Case {
        std::string name;
        const std::vector<std::string>* offered;
        const std::vector<std::string>* flags;
        std::string chosen;
        bool bitmap;
    } cases[] = {
        {"  pattern ", &offered, &flags, "pattern", false},
        {"BMP", &offered, &flags, "BMP", true},
        {"unknown", &offered, &flags, "bmp", true},  // first offered is a game font
        {"unknown", &installedFirst, &installedFlags, "default", false},
        {"bmp", nullptr, nullptr, "default", false},  // nothing offered
    };
    for (const Case& c : cases) {
        // Start each case from a system font, so a bitmap font left by the previous case can't
        // make the check pass.
        FontSlot(2).SetSystemFont("x", DefaultGlyphStyle(), 1);
        TFontSlotSettings s{c.name, 5, 2, 0x123456, c.offered, c.flags};
        ApplyFontSlotSettings(2, s, "default");
        // The chosen name is written back into the settings: surrounding spaces are trimmed, while
        // a match that differs in case keeps the spelling it was given.
        EXPECT_EQ(s.Name, c.chosen) << c.name;
        EXPECT_EQ(FontSlot(2).Bitmap() != nullptr, c.bitmap) << c.name;
        if (!c.bitmap) {
            ASSERT_NE(FontSlot(2).System(), nullptr);
            EXPECT_EQ(FontSlot(2).System()->Style(), BuildGlyphStyle(5, 0x123456));
            // Setting 2 selects 4 samples per side. The setting is an index, not the factor
            // itself, and one out of range, such as 7, falls back to 2.
            EXPECT_EQ(FontSlot(2).System()->Quality(), 4);
        }
    }
    // The same name again: a bitmap font stays as it is, a system font takes the new style.
    TFontSlotSettings s{"bmp", 0, 0, 0, &offered, &flags};
    ApplyFontSlotSettings(3, s, "default");
    TBitmapFont* kept = FontSlot(3).Bitmap();
    ApplyFontSlotSettings(3, s, "default");
    // The same object shows that the bitmap font was not loaded again.
    EXPECT_EQ(FontSlot(3).Bitmap(), kept);
    TFontSlotSettings p{"pattern", 1, 0, 0, &offered, &flags};
    ApplyFontSlotSettings(3, p, "default");
    p.Style = 2;
    ApplyFontSlotSettings(3, p, "default");
    EXPECT_EQ(FontSlot(3).System()->Style(), BuildGlyphStyle(2, 0));
    EXPECT_EQ(SupersamplingFactor(0), 1);
    EXPECT_EQ(SupersamplingFactor(7), 2);

    // A bitmap slot without a glyph draws that character with slot 0, as slot 0 measures it.
    ApplyFontSlotSettings(3, s, "default");
    TARGB8888 img, ref;
    img.SetSize(32, 16);
    ref.SetSize(32, 16);
    img.DrawText(0, 0, false, 3, 0xFFFFFFFF, 4, 4, "AB");
    ref.DrawText(0, 0, false, 3, 0xFFFFFFFF, 4, 4, "A");
    // 'B' has glyph number 0 in the bitmap font, so it is expected from slot 0, placed after the 4
    // pixels that 'A' advances.
    ref.DrawText(4, 0, false, 0, 0xFFFFFFFF, 4, 4, "B");
    EXPECT_TRUE(std::equal(img.Pixels(), img.Pixels() + 32 * 16, ref.Pixels()));
    EXPECT_EQ(img.Row(0)[0], 0xFE00FE00u) << "(255 × 255) >> 8 per channel over a clear pixel";
}

// The FreeType path through the slots: a Japanese character lights pixels inside its cell.
TEST(SystemFontSlots, RealFaceDrawsJapaneseText) {
    // A plain TEST without the fixture, so it runs on the rasteriser that is installed outside
    // these tests. Names and text are converted because the font code takes CP932 bytes.
    FontSlot(4).SetSystemFont(platform::Utf8ToCp932("ＭＳ ゴシック"), BuildGlyphStyle(0, 0), 2);
    TARGB8888 img;
    img.SetSize(80, 40);
    img.DrawText(4, 4, false, 4, 0xFFFFFFFF, 24, 24, platform::Utf8ToCp932("あ漢"));
    // Two cells of 24 starting at (4, 4) end at column 52 and row 28; a pixel with non-zero alpha
    // beyond that counts as outside.
    int lit = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (img.Row(y)[x] >> 24) (x >= 4 && x < 52 && y >= 4 && y < 28 ? lit : outside)++;
    EXPECT_GT(lit, 60);
    EXPECT_EQ(outside, 0);
    int32_t w = 0, h = 0;
    TARGB8888::MeasureText(platform::Utf8ToCp932("あ"), 24, false, 4, 24, w, h);
    // The width comes from the real face's metrics and may vary by 2, whereas the height is the
    // requested cell height exactly.
    EXPECT_NEAR(w, 23, 2);
    EXPECT_EQ(h, 24);
}

}  // namespace
}  // namespace zuv
