// The FreeType rasteriser over the installed IPA faces: checked by properties, since the exact
// outlines belong to the face files.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/SystemFonts.h"
#include "platform/TextCodec.h"

namespace zuv::platform {
namespace {

const std::string kGothic = Utf8ToCp932("ＭＳ ゴシック");
const std::string kPGothic = Utf8ToCp932("ＭＳ Ｐゴシック");
constexpr uint32_t kAiueo = 0x82A0;  // あ
constexpr uint32_t kKanji = 0x88A2;  // 唖 (first level-1 kanji)

struct TMask {
    int32_t w, h;
    std::vector<uint8_t> bits;
    int Count() const { return int(std::count_if(bits.begin(), bits.end(), [](uint8_t b) { return b != 0; })); }
    // Rows [top, bottom) and columns [left, right) that hold a set pixel.
    void Bounds(int& left, int& top, int& right, int& bottom) const {
        left = w; top = h; right = 0; bottom = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bits[size_t(y * w + x)]) {
                    left = std::min(left, x); right = std::max(right, x + 1);
                    top = std::min(top, y); bottom = std::max(bottom, y + 1);
                }
    }
};

TMask Render(IFontRasterizer& r, const std::string& face, uint32_t code, int32_t w, int32_t h,
             int32_t weight = 400) {
    TMask m{w, h, std::vector<uint8_t>(size_t(w * h), 0)};
    r.RenderGlyph({face, h, w / 2, weight}, code, m.bits.data(), w, h);
    return m;
}

class SystemFonts : public ::testing::Test {
protected:
    std::unique_ptr<IFontRasterizer> r = MakeSystemFontRasterizer();
};

TEST_F(SystemFonts, WindowsFaceNamesStandForTheIpaFaces) {
    EXPECT_TRUE(r->HasFace(kGothic));
    EXPECT_TRUE(r->HasFace(kPGothic));
    EXPECT_TRUE(r->HasFace(Utf8ToCp932("ＭＳ 明朝")));
    EXPECT_TRUE(r->HasFace("MS PMincho"));
    EXPECT_TRUE(r->HasFace("ipagothic"));
    EXPECT_TRUE(r->HasFace("@" + kGothic));
    EXPECT_FALSE(r->HasFace("No Such Face 12345"));
    const auto fixed = r->ListFaces(IFontRasterizer::TPitch::Fixed);
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), "IPAGothic"), fixed.end());
    const auto prop = r->ListFaces(IFontRasterizer::TPitch::Proportional);
    EXPECT_NE(std::find(prop.begin(), prop.end(), "IPAPGothic"), prop.end());
    EXPECT_EQ(std::find(prop.begin(), prop.end(), "IPAGothic"), prop.end());
}

TEST_F(SystemFonts, MeasuresFullAndHalfWidthCharactersAtTheCellHeight) {
    const TTextExtent full = r->MeasureGlyph(kGothic, 64, kAiueo);
    const TTextExtent half = r->MeasureGlyph(kGothic, 64, 'A');
    EXPECT_EQ(full.height, 64);
    // The em is the cell less the face's extra leading: a little under 64 for the IPA faces.
    EXPECT_GE(full.width, 56);
    EXPECT_LE(full.width, 64);
    EXPECT_NEAR(half.width, full.width / 2, 1);
    // The proportional face gives a narrow letter a narrow advance.
    EXPECT_LT(r->MeasureGlyph(kPGothic, 64, 'i').width, r->MeasureGlyph(kPGothic, 64, 'W').width);
}

TEST_F(SystemFonts, JapaneseCharacterLightsPixelsInsideItsCell) {
    for (uint32_t code : {kAiueo, kKanji}) {
        const TMask m = Render(*r, kGothic, code, 48, 48);
        EXPECT_GT(m.Count(), 48 * 48 / 20) << std::hex << code;
        int l, t, rt, b;
        m.Bounds(l, t, rt, b);
        EXPECT_GE(l, 0);
        EXPECT_LE(rt, 48);
        EXPECT_GT(b - t, 24) << "glyph spans most of the cell height";
    }
}

TEST_F(SystemFonts, BaselineLiesAtTheAscentAndWidthFollowsTheRequest) {
    // 'A' stands on the baseline and 'g' descends below it.
    const TMask a = Render(*r, kGothic, 'A', 32, 64);
    const TMask g = Render(*r, kGothic, 'g', 32, 64);
    int l, t, ra, ba, bg;
    a.Bounds(l, t, ra, ba);
    g.Bounds(l, t, ra, bg);
    EXPECT_GT(ba, 40);
    EXPECT_LT(ba, 60);
    EXPECT_GT(bg, ba);
    // Half the width condenses the glyph to about half as wide, same height.
    const TMask wide = Render(*r, kGothic, kAiueo, 64, 64);
    const TMask narrow = Render(*r, kGothic, kAiueo, 32, 64);
    int wl, wt, wr, wb, nl, nt, nr, nb;
    wide.Bounds(wl, wt, wr, wb);
    narrow.Bounds(nl, nt, nr, nb);
    EXPECT_NEAR(double(nr - nl), (wr - wl) / 2.0, 3.0);
    EXPECT_NEAR(nb - nt, wb - wt, 1);
}

TEST_F(SystemFonts, BoldCoversMoreAndMissingCharactersDrawABox) {
    EXPECT_GT(Render(*r, kGothic, kAiueo, 40, 40, 700).Count(), Render(*r, kGothic, kAiueo, 40, 40).Count());
    // 0x81 0x20 is no character: the face's missing-glyph box is drawn, never nothing.
    EXPECT_GT(Render(*r, kGothic, 0x8120, 40, 40).Count(), 0);
}

TEST(SystemFontFile, DrawsEveryNameWithTheFilesFace) {
    std::string error;
    EXPECT_EQ(MakeFontFileRasterizer("/nonexistent.ttf", error), nullptr);
    EXPECT_NE(error.find("/nonexistent.ttf"), std::string::npos);
    auto r = MakeFontFileRasterizer("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", error);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->HasFace("anything"));
    EXPECT_GT(Render(*r, "anything", kAiueo, 32, 32).Count(), 0);
    EXPECT_EQ(r->ListFaces(IFontRasterizer::TPitch::Any), std::vector<std::string>{"IPAGothic"});
}

TEST(PatternFonts, DrawTheirStatedShape) {
    auto r = MakePatternFontRasterizer();
    EXPECT_FALSE(r->HasFace("missing face"));
    const TMask m = Render(*r, "x", 0x41, 8, 6);
    const TPatternBox box = PatternGlyphBox({"x", 6, 4, 400}, 8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= box.x1 && x < box.x2 && y >= box.y1 && y < box.y2 && PatternCovers(0x41, x, y);
            EXPECT_EQ(m.bits[size_t(y * 8 + x)] != 0, in) << x << "," << y;
        }
}

}  // namespace
}  // namespace zuv::platform
