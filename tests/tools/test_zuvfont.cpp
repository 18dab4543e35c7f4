// The bitmap-font tool, run in-process; its fonts are read back through the engine's reader.
#include "../../tools/zuvfont/FontTool.cpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "graphics/ARGB8888Lib.h"

using namespace zuv;
namespace fs = std::filesystem;

namespace {

// The build tests need this font installed at this exact path; without it they fail rather than
// skip.
const char kFace[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct TRun {
    int code;
    std::string out, err;
};

TRun Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = fonttool::RunZuvFont(args, out, err);
    return {code, out.str(), err.str()};
}

class ZuvFont : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes running at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("zuv_font_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string& n) const { return (dir_ / n).string(); }
    fs::path dir_;
};

TEST_F(ZuvFont, BuildsTheGivenCharactersAndShowsThem) {
    // The second A and the line feed must add no glyph, so the font ends up with three: A, あ and
    // 漢.
    ASSERT_TRUE(platform::WriteFileAtomic(P("chars.txt"), "Aあ漢A\n"));
    const TRun r = Tool({"build", kFace, P("f.of"), "--size", "20", "--chars", P("chars.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(P("f.of"), bytes));
    TMemoryStream s(bytes);
    TBitmapFontSet set;
    // Starts as true so that the check below proves the reader itself set it to false.
    bool shortPages = true;
    ReadBitmapFontSet(s, "f.of", set, shortPages);
    EXPECT_FALSE(shortPages);
    EXPECT_EQ(set.cellWidth, 20);
    EXPECT_EQ(set.pageCount, 1);
    // Glyphs are looked up by code page 932 value, not Unicode: あ is 0x82A0. Numbers start at 1
    // because 0 is the answer for a character the font lacks, as with B below.
    EXPECT_EQ(set.GlyphOf('A'), 1);
    EXPECT_EQ(set.GlyphOf(0x82A0), 2);
    EXPECT_EQ(set.GlyphOf(0x8ABF), 3);  // 漢
    EXPECT_EQ(set.GlyphOf('B'), 0);
    int32_t w = 0, h = 0;
    MeasureBitmapGlyph(set, 'A', 20, 20, w, h);
    EXPECT_NEAR(w, 9, 1);
    EXPECT_EQ(h, 20);
    MeasureBitmapGlyph(set, 0x82A0, 20, 20, w, h);
    EXPECT_NEAR(w, 19, 1);

    // The engine draws the glyph: white coverage inside the cell.
    TARGB8888 img;
    img.SetSize(20, 20);
    DrawBitmapGlyph(img, set, 0, 0, 0xFFFFFFFF, 20, 20, 0x82A0);
    int lit = 0;
    // The top byte of a pixel is its alpha. Of the 20 x 20 = 400 pixels, more than 20 must be over
    // half covered, which shows that strokes were drawn without fixing their exact shape.
    for (int i = 0; i < 400; ++i) lit += (img.Pixels()[i] >> 24) > 128;
    EXPECT_GT(lit, 20);

    const TRun show = Tool({"show", P("f.of"), P("page.png")});
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("3 glyphs"), std::string::npos) << show.out;
    std::string png;
    ASSERT_TRUE(platform::ReadFileBytes(P("page.png"), png));
    TMemoryStream ps(png);
    TPixelBuffer pic;
    DecodePng(ps, pic);
    // 320 is 16 cells of the 20-pixel size.
    EXPECT_EQ(pic.PictureWidth(), 320);
}

TEST_F(ZuvFont, DefaultsToTheWholeCodePage) {
    const auto all = fonttool::AllCodePageCharacters();
    EXPECT_GT(all.size(), 7000u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_NE(std::find(all.begin(), all.end(), 0x82A0u), all.end());
    // 0x20 is below 0x40, the lowest second byte code page 932 allows, so 0x8120 is no character.
    EXPECT_EQ(std::find(all.begin(), all.end(), 0x8120u), all.end());
    const TRun r = Tool({"build", kFace, P("all.of"), "--size", "8"});
    ASSERT_EQ(r.code, 0) << r.err;
    // With no --chars given, the build must report exactly as many characters as the list above
    // holds.
    EXPECT_NE(r.out.find(std::to_string(all.size()) + " characters"), std::string::npos) << r.out;
}

// Exit code 2 means the command line was wrong; 1 means a file could not be used, and then the
// message must name that file.
TEST_F(ZuvFont, RefusesBadArgumentsAndFiles) {
    EXPECT_EQ(Tool({}).code, 2);
    EXPECT_EQ(Tool({"build", kFace, P("x.of")}).code, 2) << "the size is required";
    EXPECT_EQ(Tool({"build", kFace, P("x.of"), "--size", "0"}).code, 2);
    const TRun notFont = Tool({"build", P("none.ttf"), P("x.of"), "--size", "8"});
    EXPECT_EQ(notFont.code, 1);
    EXPECT_NE(notFont.err.find("none.ttf"), std::string::npos);
    ASSERT_TRUE(platform::WriteFileAtomic(P("bad.of"), "short"));
    const TRun bad = Tool({"show", P("bad.of"), P("x.png")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("bad.of"), std::string::npos);
    EXPECT_EQ(Tool({"frobnicate"}).code, 2);
}

}  // namespace
