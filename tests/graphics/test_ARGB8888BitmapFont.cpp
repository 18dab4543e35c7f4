// Bitmap ".of" fonts, exactly: both draw paths, both tint modes, palette index 0, the last column
// of a scaled box, the measure formulas, and damaged files.
#include <gtest/gtest.h>

#include "graphics/ARGB8888BitmapFont.h"
#include "graphics/ARGB8888Lib.h"

namespace zuv {
namespace {

constexpr int kCell = 4;

// A set with 4 × 4 cells on 64 × 64 pages. 'A' is glyph 1 (page 0, column 1, row 0): its left two
// columns hold palette index 2, its right two index 3, except index 0 at its top-left pixel.
// 'B' is glyph 256, on a page the file lacks.
TBitmapFontSet TestSet(uint8_t tintMode) {
    TBitmapFontSet set;
    set.glyphNumber.assign(kBitmapFontCodes, 0);
    set.widthFactor.assign(kBitmapFontCodes, 0);
    set.heightFactor.assign(kBitmapFontCodes, 0);
    set.glyphNumber['A'] = 1;
    set.widthFactor['A'] = 96;   // advance 3 of 4
    set.heightFactor['A'] = 128;
    set.glyphNumber['B'] = 256;
    set.widthFactor['B'] = set.heightFactor['B'] = 128;
    set.glyphNumber[size_t(MappedCode(0x82A0))] = 17;
    set.widthFactor[size_t(MappedCode(0x82A0))] = 255;
    set.heightFactor[size_t(MappedCode(0x82A0))] = 64;
    set.palette[0] = 0xFFFF0000;
    set.palette[2] = 0xFF204060;
    set.palette[3] = 0x80A0C0E0;
    set.cellWidth = set.cellHeight = kCell;
    set.pageCount = 1;
    set.pageWidth = set.pageHeight = 64;
    set.tintMode = tintMode;
    set.pages.assign(64 * 64, 0);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) set.pages[size_t(y * 64 + kCell + x)] = x < 2 ? 2 : 3;
    set.pages[size_t(kCell)] = 0;
    return set;
}

TBitmapFontSet RoundTrip(const TBitmapFontSet& in) {
    TMemoryStream s;
    WriteBitmapFontSet(s, in);
    EXPECT_EQ(s.Size(), kBitmapFontHeaderSize + in.pages.size());
    TBitmapFontSet out;
    bool shortPages = true;
    ReadBitmapFontSet(s, "t.of", out, shortPages);
    EXPECT_FALSE(shortPages);
    return out;
}

uint32_t Ch(uint32_t c, int n) { return (c >> (8 * n)) & 0xFF; }
uint32_t Pack(const int v[4]) {
    return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
}

// The glyph pixel rule written out from its definition.
uint32_t Rule(uint32_t p, uint32_t d, uint32_t t, uint8_t tintMode) {
    int s[4];
    for (int n = 0; n < 4; ++n) {
        const int add = tintMode && n < 3 ? int(Ch(t, n)) : 0;
        const int mul = tintMode ? (n < 3 ? 255 : int(Ch(t, 3))) : int(Ch(t, n));
        s[n] = (std::min(255, int(Ch(p, n)) + add) * mul) >> 8;
    }
    if ((d >> 24) == 0) return Pack(s);
    const int k = s[3] >> 1;
    int o[4];
    for (int n = 0; n < 3; ++n) o[n] = std::clamp(int(Ch(d, n)) + (((s[n] - int(Ch(d, n))) * k) >> 7), 0, 255);
    o[3] = std::clamp(int(Ch(d, 3)) + (((255 - int(Ch(d, 3))) * k) >> 7), 0, 255);
    return Pack(o);
}

TEST(BitmapFont, UnscaledPathSkipsIndexZeroInBothTintModes) {
    for (uint8_t mode : {0, 1}) {
        const TBitmapFontSet set = RoundTrip(TestSet(mode));
        for (uint32_t background : {0x00000000u, 0x7F102030u}) {
            const uint32_t text = 0xC0408020;
            TARGB8888 img;
            img.SetSize(8, 8);
            std::fill(img.Pixels(), img.Pixels() + 64, background);
            DrawBitmapGlyph(img, set, 1, 2, text, kCell, kCell, 'A');
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const int gx = x - 1, gy = y - 2;
                    uint32_t want = background;
                    if (gx >= 0 && gx < kCell && gy >= 0 && gy < kCell && !(gx == 0 && gy == 0))
                        want = Rule(set.palette[gx < 2 ? 2 : 3], background, text, mode);
                    EXPECT_EQ(img.Row(y)[x], want) << int(mode) << " " << x << "," << y;
                }
        }
    }
}

TEST(BitmapFont, ScaledPathMixesNeighboursAndLeavesTheLastColumn) {
    const TBitmapFontSet set = TestSet(0);
    TARGB8888 img;
    img.SetSize(12, 12);
    const uint32_t text = 0xFFFFFFFF;
    DrawBitmapGlyph(img, set, 0, 0, text, 8, 8, 'A');
    // Twice the cell: xs = ys = 512. Row 2 (Y = 1024) lies on glyph row 1, fy = 127, the row below
    // (row 2) holds the same colours, so only the horizontal mix shows.
    auto mix = [](uint32_t a, uint32_t b, int f) {
        int o[4];
        for (int n = 0; n < 4; ++n) o[n] = std::clamp(int(Ch(b, n)) + (((int(Ch(a, n)) - int(Ch(b, n))) * f) >> 7), 0, 255);
        return Pack(o);
    };
    const uint32_t c2 = set.palette[2], c3 = set.palette[3];
    struct Case { int k; uint32_t p; } cases[] = {
        {0, mix(c2, c2, 127)},  // column 0 and 1 of the glyph, both index 2
        {2, mix(c2, c3, 127)},  // X = 1024: column 1 against column 2
        {3, mix(c2, c3, 63)},   // X = 1536: half way
        {5, mix(c3, c3, 63)},
        {6, mix(c3, c3, 127)},  // column 3 against the next glyph's column 0 (index 0, red)
    };
    for (const Case& c : cases) {
        uint32_t p = c.p;
        if (c.k == 6) p = mix(c3, set.palette[0], 127);
        const uint32_t v = mix(p, p, 127);
        EXPECT_EQ(img.Row(2)[c.k], Rule(v, 0, text, 0)) << c.k;
    }
    for (int y = 0; y < 8; ++y) EXPECT_EQ(img.Row(y)[7], 0u) << "the last column is not drawn";
    // The additive tint over an opaque pixel, on the scaled path.
    const TBitmapFontSet added = TestSet(1);
    TARGB8888 over;
    over.SetSize(12, 12);
    std::fill(over.Pixels(), over.Pixels() + 144, 0xFF102030u);
    DrawBitmapGlyph(over, added, 0, 0, 0x80204060, 8, 8, 'A');
    const uint32_t p0 = mix(mix(c2, c2, 127), mix(c2, c2, 127), 127);
    EXPECT_EQ(over.Row(2)[0], Rule(p0, 0xFF102030u, 0x80204060, 1));
    EXPECT_EQ(over.Row(2)[7], 0xFF102030u);
    EXPECT_EQ(img.Row(8)[0], 0u);
    // A single column draws nothing.
    TARGB8888 one;
    one.SetSize(4, 4);
    DrawBitmapGlyph(one, set, 0, 0, text, 1, 3, 'A');
    EXPECT_TRUE(std::all_of(one.Pixels(), one.Pixels() + 16, [](uint32_t p) { return p == 0; }));
}

TEST(BitmapFont, NothingForSpacesClearColoursMissingGlyphsAndMissingPages) {
    const TBitmapFontSet set = TestSet(0);
    TARGB8888 img;
    img.SetSize(8, 8);
    DrawBitmapGlyph(img, set, 0, 0, 0x00FFFFFF, kCell, kCell, 'A');
    DrawBitmapGlyph(img, set, 0, 0, 0xFFFFFFFF, kCell, kCell, 'B');   // page 1 is missing
    DrawBitmapGlyph(img, set, 0, 0, 0xFFFFFFFF, kCell, kCell, 'C');   // no glyph
    DrawBitmapGlyph(img, set, 0, 0, 0xFFFFFFFF, kCell, kCell, 0x20);
    DrawBitmapGlyph(img, set, 0, 0, 0xFFFFFFFF, 0, kCell, 'A');
    DrawBitmapGlyph(img, set, -3, 0, 0xFFFFFFFF, kCell, kCell, 'A');  // one column left: too few
    EXPECT_TRUE(std::all_of(img.Pixels(), img.Pixels() + 64, [](uint32_t p) { return p == 0; }));
}

TEST(BitmapFont, MeasuresByTheAdvanceFactors) {
    const TBitmapFontSet set = TestSet(0);
    struct Case { uint32_t code; int32_t w, h, ew, eh; } cases[] = {
        {'A', 4, 4, 3, 4},       // aw = 4 × 96 >> 7 = 3
        {'A', 10, 7, 7, 7},      // 10 × 3 div 4
        {0x82A0, 4, 4, 7, 2},    // aw = 4 × 255 >> 7 = 7, ah = 2
        {0x82A0, 9, 9, 15, 4},
        {'C', 4, 4, 0, 0},
        {0x2040, 4, 4, 0, 0},    // maps to 0
        {'A', -4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        MeasureBitmapGlyph(set, c.code, c.w, c.h, w, h);
        EXPECT_EQ(w, c.ew) << std::hex << c.code << std::dec << " " << c.w;
        EXPECT_EQ(h, c.eh) << std::hex << c.code;
    }
    EXPECT_EQ(MappedCode(0xE040), 0x2040);
    EXPECT_EQ(MappedCode(0x9FFC), 0x1FFC);
    EXPECT_EQ(MappedCode(0xA0), 0xA0);
    EXPECT_EQ(MappedCode(0x4141), 0);
}

TEST(BitmapFont, DamagedFilesAreRefusedOrCutToWhatTheyHold) {
    TMemoryStream good;
    WriteBitmapFontSet(good, TestSet(0));
    TBitmapFontSet set;
    bool shortPages = false;

    TMemoryStream header(good.Bytes().substr(0, kBitmapFontHeaderSize - 1));
    try {
        ReadBitmapFontSet(header, "system\\font\\x.of", set, shortPages);
        FAIL() << "a short header must be refused";
    } catch (const EZuvError& e) {
        EXPECT_NE(std::string(e.what()).find("x.of"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(set.Present());

    for (size_t at : {size_t(66624), size_t(66626), size_t(66629), size_t(66631)}) {
        std::string bytes = good.Bytes();
        bytes[at] = bytes[at + 1] = 0;  // a side of 0
        TMemoryStream s(bytes);
        EXPECT_THROW(ReadBitmapFontSet(s, "z.of", set, shortPages), EZuvError) << at;
    }

    // 255 pages of 65535 × 65535 declared over a few bytes: nothing huge is allocated.
    std::string huge = good.Bytes().substr(0, kBitmapFontHeaderSize) + std::string(100, '\1');
    huge[66628] = char(255);
    huge[66629] = huge[66630] = huge[66631] = huge[66632] = char(0xFF);
    TMemoryStream hs(huge);
    ReadBitmapFontSet(hs, "h.of", set, shortPages);
    EXPECT_TRUE(shortPages);
    EXPECT_EQ(set.pageCount, 0);
    EXPECT_FALSE(set.Present());

    // Two pages declared, one and a half present: the whole one is kept.
    TBitmapFontSet two = TestSet(0);
    two.pageCount = 2;
    two.pages.resize(2 * 64 * 64, 0);
    TMemoryStream ts;
    WriteBitmapFontSet(ts, two);
    ts.SetSize(ts.Size() - 2000);
    ReadBitmapFontSet(ts, "t.of", set, shortPages);
    EXPECT_TRUE(shortPages);
    EXPECT_EQ(set.pageCount, 1);
    EXPECT_EQ(set.pages.size(), size_t(64 * 64));
}

}  // namespace
}  // namespace zuv
