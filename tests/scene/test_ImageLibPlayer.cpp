// Image objects with the engine's animation player, as a game has them: pictures from the game
// data composed at their place, their filter texts applied to what is drawn, the camera moving
// them and not the screen-fixed ones.
#include <gtest/gtest.h>


#include "animation/AnimationBmpWriter.h"
#include "graphics/uImageFile.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/image_fixtures.h"
#include "headless/ZuvTestGame.h"
#include "headless/ZuvTestGraphic.h"
#include "scene/ImageLibObjects.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

class ImagePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        game.AddBytes("rgb.png", test::ReadFixture("rgb.png"));
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        auto g = std::make_unique<test::TTestGraphic>(200, 120);
        graphic = g.get();
        (*t)->SetGraphic(std::move(g));
        (*t)->Config().loadTimeInvalidity = false;
        t->Go();
        picture.LoadFromStream(*std::make_unique<TMemoryStream>(test::ReadFixture("rgb.png")), "rgb.png");
        ASSERT_EQ(picture.Width(), 5);
    }
    uint32_t Screen(int x, int y) { return graphic->Cells().Screen().Row(y)[x]; }
    uint32_t Source(int x, int y) { return picture.Row(y)[x]; }
    void FrameAndDraw() {
        t->Frame();
        (*t)->ThreadDraw(false, false, nullptr, 100000);
    }

    TTestGame game;
    std::unique_ptr<TTestThread> t;
    test::TTestGraphic* graphic = nullptr;
    TARGB8888 picture;
};

TEST_F(ImagePlayer, PicturesFiltersAndTheCamera) {
    t->Run("\\gvar,img,a\\scp,a\\l,\"rgb.png\"\\e,1\\p,10,20,0,0\\?wh");
    EXPECT_EQ(t->ResultInt(0), 5);
    EXPECT_EQ(t->ResultInt(1), 3);
    FrameAndDraw();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Screen(10 + x, 20 + y), Source(x, y)) << x << "," << y;
    EXPECT_EQ(Screen(15, 20), 0xFF000000u);
    EXPECT_EQ(Screen(9, 20), 0xFF000000u);

    // What reaches the renderer's queue: the picture's quad at its place, scaled, at the object's
    // opacity, with neutral colours.
    t->Run("\\p2,10,20,7,200,100,0\\a,128,0");
    FrameAndDraw();
    const TARGB8888CellDraw& cells = graphic->Cells();
    const TCellCommand* quad = nullptr;
    for (int i = 0; i < cells.BandCommandCount(0); ++i)
        if (cells.BandCommand(0, i).image) quad = &cells.BandCommand(0, i);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->opacity, 128);
    EXPECT_EQ(quad->tint, 0xFFFFFFu);
    EXPECT_EQ(quad->addColor, 0u);
    EXPECT_FLOAT_EQ(quad->quad.x[0], 10);
    EXPECT_FLOAT_EQ(quad->quad.x[1], 20);  // 5 pixels at 200 %
    EXPECT_FLOAT_EQ(quad->quad.y[2], 23);
    t->Run("\\p2,10,20,0,100,100,0\\a,255,0");

    // The filter text reaches what is drawn: mirrored left to right.
    t->Run("\\flt,0,\"mirror,1\"");
    FrameAndDraw();
    EXPECT_EQ(Screen(10, 20), Source(4, 0));
    EXPECT_EQ(Screen(14, 22), Source(0, 2));
    // A reload keeps the filter.
    t->Run("\\l,\"rgb.png\"");
    FrameAndDraw();
    EXPECT_EQ(Screen(10, 20), Source(4, 0));
    t->Run("\\flt,0,\"\"");

    // The camera moves the scene by 100 pixels; a screen-fixed copy stays.
    t->Run("\\gvar,img,b\\scp,b\\l,\"rgb.png\"\\e,1\\p,10,60,1000,0");
    t->Run("\\gvar,cam,c\\scp,c\\p,100,0,0");
    FrameAndDraw();
    EXPECT_EQ(Screen(110, 20), Source(0, 0));
    EXPECT_EQ(Screen(10, 20), 0xFF000000u);
    EXPECT_EQ(Screen(10, 60), Source(0, 0));
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// A two-layer motion: the picture, and the same picture as an image hit area.
TABMPMotion10 PictureWithHitArea(const std::string& name) {
    TABMPMotion10 m;
    m.name = name;
    for (uint8_t kind : {uint8_t(akImage), uint8_t(akHitImage)}) {
        TABMPLayer10 layer;
        layer.name = "L";
        TABMPKey key;
        key.kind = kind;
        layer.keys = {key};
        m.layers.push_back(layer);
    }
    return m;
}

// An animation whose picture is hit by its alpha: a 20 x 10 picture, transparent on its left half,
// drawn and registered as an image hit area; a second motion "*OnMouse".
TEST(ImagePlayerHits, AlphaHitsAtThePictureEdgesAndTheMotionsTheyPlay) {
    std::vector<uint32_t> pixels(200);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) pixels[size_t(y * 20 + x)] = x < 10 ? 0x00FF0000u : 0xFF00FF00u;
    TMemoryStream png;
    EncodePng(png, pixels.data(), 20, 10, 20, true);
    TABMPFile file;
    file.data = std::make_shared<TABMPData10>();
    file.data->width = 20;
    file.data->height = 10;
    file.data->motions = {PictureWithHitArea("M0"), PictureWithHitArea("*OnMouse")};
    TABMPMediaRecord record;
    record.name = "half";
    record.kind = aiPng;
    record.bytes = png.Bytes();
    file.images = {record};
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\clk\n");
    game.AddBytes("half.b", WriteAnimationFile(file));
    ASSERT_TRUE(game.Build()) << game.BuildError();
    TTestThread t(game);
    t->Config().loadTimeInvalidity = false;
    t.Go();
    t.Run("\\gvar,img,a\\scp,a\\l,\"half.b\"\\e,1\\p,50,40,0,0");
    t.Frame();
    struct TCase {
        int x, y, hit;
    } cases[] = {
        {59, 45, 0}, {60, 45, 1}, {69, 40, 1}, {70, 49, 1},  // the last texel column and row count
        {71, 45, 0}, {65, 39, 0}, {65, 51, 0}, {49, 45, 0},
    };
    for (const TCase& c : cases) {
        t.Run("\\?hit," + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(t.ResultInt(), c.hit) << c.x << "," << c.y;
    }
    auto& image = dynamic_cast<TZuvObjectDataImage*>(t->Objects().Find(t.Str("a")))->Image();
    t->Objects().MouseMove(55, 45, 0, 2, 255);  // over the transparent half: no change
    EXPECT_EQ(image.Animation()->CurrentMotion(), 0);
    t->Objects().MouseMove(65, 45, 0, 2, 255);
    EXPECT_EQ(image.Animation()->MotionName(image.Animation()->CurrentMotion()), "*OnMouse");
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
}

// A damaged animation is refused with the player's reason in the log, naming the file, before
// the command's own line; the script goes on.
TEST(ImagePlayerLoad, ADamagedAnimationLogsWhatWasWrong) {
    TABMPFile file;
    file.data = std::make_shared<TABMPData10>();
    file.data->width = 8;
    file.data->height = 8;
    file.data->motions = {PictureWithHitArea("M0")};
    std::string bytes = WriteAnimationFile(file);
    bytes.resize(bytes.size() / 2);
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\clk\n");
    game.AddBytes("cut.b", bytes);
    ASSERT_TRUE(game.Build()) << game.BuildError();
    TTestThread t(game);
    t->Config().loadTimeInvalidity = false;
    t.Go();
    t.Run("\\gvar,img,a\\scp,a\\l,\"cut.b\"");
    const std::string log = game.ErrorLog();
    const size_t reason = log.find("cut.b");
    const size_t command = log.find("\\l");
    ASSERT_NE(reason, std::string::npos) << log;
    ASSERT_NE(command, std::string::npos) << log;
    EXPECT_LT(reason, command) << log;
}

}  // namespace
}  // namespace zuv
