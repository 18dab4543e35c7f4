// A saved game of a scene in motion: image objects moving and fading, a filter text, a memory
// picture with alpha whose source file is gone by the time the game is loaded, the camera on its
// way and the cursor image. After the load the game goes on to the same composed frames as the
// game that was saved; a damaged image record refuses the load and leaves the running game.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/image_fixtures.h"
#include "headless/ZuvTestGame.h"
#include "headless/ZuvTestGraphic.h"
#include "support/ComposedFrames.h"
#include "scene/ImageLibObjects.h"
#include "scene/ZuvCameraLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

class SavedScene : public ::testing::Test {
protected:
    void SetUp() override {
        SystemData().Reset();
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        game.AddBytes("rgb.png", test::ReadFixture("rgb.png"));
        game.AddDiskFile("imports/alpha.png", test::ReadFixture("rgba.png"));
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        auto g = std::make_unique<test::TTestGraphic>(160, 120);
        graphic = g.get();
        (*t)->SetGraphic(std::move(g));
        (*t)->Config().loadTimeInvalidity = false;
        t->Go();
    }
    void TearDown() override { SystemData().Reset(); }

    // The scene: two pictures on their way, one filtered, one only in memory; the camera moving.
    void BuildScene() {
        t->Run("\\gvar,img,a\\scp,a\\l,\"rgb.png\"\\e,1\\p2,0,0,0,300,300,0\\mm,3,50\\p2,100,80,0,600,200,900");
        t->Run("\\flt,0,\"mirror,1,1\\\\chroma,-100\"");
        t->Run("\\gvar,img,b\\scp,b\\l,\"$$$fileimport,imports/alpha.png\"\\e,1\\p,20,10,5,0\\p,60,90,5,1200\\a,40,800");
        t->Run("\\gvar,cam,c\\scp,c\\mm,4\\p2,90,70,120,150,1000");
        t->Run("\\gvar,csr,k\\scp,k\\l,\"rgb.png\"\\e,1\\p,150,110,0,0");
        t->Frames(20, 10);
    }
    std::vector<std::string> NextFrames(int n) { return test::NextComposedFrames(*t, *graphic, n, 25); }

    TTestGame game;
    std::unique_ptr<TTestThread> t;
    test::TTestGraphic* graphic = nullptr;
};

TEST_F(SavedScene, LoadingLandsOnTheSameComposedFrames) {
    BuildScene();
    TZuvScript& s = t->Script();
    ASSERT_TRUE(SaveGame(s, "scene.svd", true)) << game.ErrorLog();
    const std::vector<std::string> expected = NextFrames(40);
    // Something moved and something was drawn, or the comparison below would prove nothing.
    ASSERT_NE(expected.front(), expected.back());

    // The memory picture's source goes away; the scene changes before the load.
    std::filesystem::remove(game.Root() / "imports" / "alpha.png");
    t->Run("\\scp,a\\i\\scp,c\\i");
    ASSERT_TRUE(LoadGame(s, "scene.svd")) << game.ErrorLog();
    const std::vector<std::string> again = NextFrames(40);
    ASSERT_EQ(again.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(again[i] == expected[i]) << "frame " << i;
    EXPECT_FALSE(t->Error()) << game.ErrorLog();

    auto& camera = dynamic_cast<TCamera&>(s.Camera());
    EXPECT_EQ(camera.TargetValues().zoomY, 1500);
    auto* b = dynamic_cast<TZuvObjectDataImage*>(s.Objects().Find(t->Str("b")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Image().MemoryImageName(0), "$$$fileimport,imports\\alpha.png");
}

TEST_F(SavedScene, ADamagedImageRecordRefusesTheLoad) {
    BuildScene();
    TZuvScript& s = t->Script();
    ASSERT_TRUE(SaveGame(s, "scene.svd", true));
    TZuvSaveData data(SystemData().CodeKey);
    ASSERT_TRUE(data.LoadFromFile("SaveData\\scene.svd", true, false));
    std::string state = data.State()->Bytes();
    // The first file name of an image record: a length byte no short string can have.
    const size_t at = state.find("rgb.png");
    ASSERT_NE(at, std::string::npos);
    state[at - 1] = char(200);
    data.SetState(TMemoryStream(state));
    ASSERT_TRUE(data.SaveToFile("SaveData\\bad.svd", true, true));

    t->Run("\\scp,a\\p,33,44,0,0");
    EXPECT_FALSE(LoadGame(s, "bad.svd"));
    // The running game is as it was.
    auto* a = dynamic_cast<TZuvObjectDataImage*>(s.Objects().Find(t->Str("a")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Image().X(), 33);
    EXPECT_EQ(a->Image().FileName(0), "rgb.png");
}

}  // namespace
}  // namespace zuv
