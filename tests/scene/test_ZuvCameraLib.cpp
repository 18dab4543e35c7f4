// The camera: its curves at chosen times, moves of offset, zoom and rotation, the shaking curve
// and the random numbers it draws, its record, and the `cam` commands through the headless harness
// with objects below and above the screen-fixed depth.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/uMotionTables.h"
#include "scene/ZuvCameraLib.h"
#include "headless/ZuvTestGraphic.h"
#include "headless/ZuvTestGame.h"
#include "script/uZuvObjectManager.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

// Fills the random table with one value, so every NextRandom(-40) gives value mod 40 - 20.
void UniformRandomTable(uint32_t value) {
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(value >> (8 * (i % 4)));
    LoadRandomTable(bytes.data(), bytes.size());
}

TEST(CameraCurve, ValuesAtChosenProgress) {
    struct Case {
        uint8_t type;
        int32_t a, b, e, want;
    } cases[] = {
        {0, 0, 1000, 1023, 0},      {0, 0, 1000, 1024, 1000},   // jump holds the start until the end
        {1, 0, 1000, 512, 500},     {2, 0, 1000, 256, 250},     {5, 0, 1000, 256, 250},  // linear
        {9, 0, 1000, 768, 750},     {1, 0, -1000, 1, 0},        // division toward zero, not down
        // g = round(512^2.4 / 16384) = round(194.01) = 194.
        {3, 0, 1000, 512, 810},     {4, 0, 1000, 512, 189},
        {3, 0, 1000, 0, 0},         {3, 0, 1000, 1024, 1000},   {4, 7, 9, 0, 7},
        // Sums past 32 bits.
        {1, -2000000000, 2000000000, 512, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CameraCurve(c.a, c.b, c.type, c.e), c.want) << int(c.type) << " e=" << c.e;
}

TEST(Camera, MovesZoomsAndTurns) {
    TCamera cam;
    EXPECT_EQ(cam.CurrentValues(), (TCamera::TValues{0, 0, 1000, 1000, 0}));
    EXPECT_EQ(cam.CurveType(), 1);
    // Zoom 200 % over a second from 100 %: 150 % at half time, linear.
    cam.MoveCamera(1000, 0.25f, 2.0f, 2.0f, -40, 80);
    cam.UpdateCamera(500);
    EXPECT_EQ(cam.CurrentValues(), (TCamera::TValues{40, -20, 1500, 1500, 125}));
    const TCameraTransform t = cam.Current();
    EXPECT_DOUBLE_EQ(t.sx, 1.5);
    EXPECT_DOUBLE_EQ(t.angle, 0.125);
    EXPECT_DOUBLE_EQ(t.x, 40);
    cam.UpdateCamera(5000);  // past the end: held at the target
    EXPECT_EQ(cam.CurrentValues(), (TCamera::TValues{80, -40, 2000, 2000, 250}));
    EXPECT_EQ(cam.Elapsed(), 1000);

    // A zoom of 0 is one thousandth; rounding goes half to even.
    cam.MoveCamera(0, 0, 0.0f, 0.0005f, 2.5f, 3.5f);
    EXPECT_EQ(cam.CurrentValues(), (TCamera::TValues{4, 2, 1, 1, 0}));
    cam.ResetCamera();
    EXPECT_EQ(cam.CurrentValues(), (TCamera::TValues{0, 0, 1000, 1000, 0}));
    EXPECT_EQ(cam.TargetValues(), cam.CurrentValues());
}

TEST(Camera, ShakeTremblesOffsetsOnlyAndSettles) {
    TCamera cam;
    cam.SetCurveType(6);
    cam.MoveCamera(1000, 0, 2, 2, 0, 100);
    UniformRandomTable(45);  // every draw gives 45 mod 40 - 20 = -15
    const uint32_t before = RandomTableIndex();
    cam.UpdateCamera(100);
    const int32_t e = 100 * 1024 / 1000;
    EXPECT_EQ(cam.CurrentValues().offsetX, CameraCurve(0, 100, 3, e) + (-15 * (1024 - e)) / 1024);
    EXPECT_EQ(cam.CurrentValues().offsetY, (-15 * (1024 - e)) / 1024);
    EXPECT_EQ(cam.CurrentValues().zoomX, CameraCurve(1000, 2000, 1, e));  // zoom moves linearly
    EXPECT_EQ(RandomTableIndex(), (before + 2) & 1023);                      // one draw for x, one for y
    cam.UpdateCamera(900);
    EXPECT_EQ(cam.CurrentValues(), (TCamera::TValues{100, 0, 2000, 2000, 0}));
    // Finished moves still draw, so replays see the same sequence as the engine always made.
    cam.UpdateCamera(10);
    EXPECT_EQ(RandomTableIndex(), (before + 6) & 1023);
    EXPECT_EQ(cam.CurrentValues().offsetX, 100);
}

TEST(Camera, RecordRoundTripAndOldZooms) {
    TCamera cam;
    cam.SetCurveType(4);
    cam.MoveCamera(800, 0.5f, 1.5f, 3.0f, 10, -20);
    cam.UpdateCamera(200);
    TMemoryStream s;
    ASSERT_TRUE(cam.SaveState(s));
    ASSERT_EQ(s.Size(), TCamera::kRecordSize);
    EXPECT_EQ(s.Bytes()[32], 4);  // the curve byte sits between the times and the zooms

    TCamera copy;
    s.Seek(0);
    ASSERT_TRUE(copy.LoadState(s));
    EXPECT_EQ(s.Position(), TCamera::kRecordSize);
    EXPECT_EQ(copy.CurrentValues(), cam.CurrentValues());
    // The move goes on after loading.
    copy.UpdateCamera(600);
    cam.UpdateCamera(600);
    EXPECT_EQ(copy.CurrentValues(), cam.CurrentValues());
    EXPECT_EQ(copy.CurrentValues(), (TCamera::TValues{-20, 10, 3000, 1500, 500}));

    // Records of older versions carry zooms of 0: they read as 100 %.
    TMemoryStream old;
    old.Write(std::string(TCamera::kRecordSize, '\0'));
    old.Seek(0);
    ASSERT_TRUE(copy.LoadState(old));
    EXPECT_EQ(copy.CurrentValues(), (TCamera::TValues{0, 0, 1000, 1000, 0}));
    EXPECT_EQ(copy.TargetValues().zoomY, 1000);

    // A short record refuses the load and changes nothing.
    TMemoryStream shortRecord;
    shortRecord.Write(std::string(TCamera::kRecordSize - 1, '\0'));
    shortRecord.Seek(0);
    TCamera untouched;
    untouched.MoveCamera(0, 0, 1, 1, 5, 5);
    EXPECT_THROW(untouched.LoadState(shortRecord), EZuvError);
    EXPECT_EQ(untouched.CurrentValues().offsetX, 5);
}

// An object that records the transform it was drawn with.
class TDrawProbe : public TZuvObjectDataCustom {
public:
    TDrawProbe(const std::string& name, int32_t priority) : TZuvObjectDataCustom(name, 6, 1), priority_(priority) {}
    int32_t Priority() const override { return priority_; }
    void Draw(TARGB8888CellDraw&, int32_t) override { drawnWith = Transform(); }
    TCameraTransform drawnWith;

private:
    int32_t priority_;
};

class CameraCommands : public ::testing::Test {
protected:
    CameraCommands() {
        RegisterCameraObjectKind(TZuvObjectKindTable::Instance());
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        EXPECT_TRUE(game.Build()) << game.BuildError();
        thread = std::make_unique<TTestThread>(game);
        auto g = std::make_unique<test::TTestGraphic>(800, 600);
        graphic = g.get();
        (*thread)->SetGraphic(std::move(g));
        (*thread)->SetCamera(std::make_unique<TCamera>());
        thread->Go();
        thread->Run("\\gvar,cam,c\\scp,c");
    }
    TCamera& Cam() { return dynamic_cast<TCamera&>((*thread)->Camera()); }
    std::vector<int32_t> Results(int n) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; ++i) v.push_back(thread->ResultInt(i));
        return v;
    }

    TTestGame game;
    std::unique_ptr<TTestThread> thread;
    test::TTestGraphic* graphic = nullptr;
};

TEST_F(CameraCommands, ScreenPointsAndQueries) {
    thread->Run("\\p2,400,300,100,100,0\\?p2");
    EXPECT_EQ(Results(5), (std::vector<int32_t>{400, 300, 100, 100, 0}));
    EXPECT_EQ(Cam().CurrentValues(), (TCamera::TValues{0, 0, 1000, 1000, 0}));  // picture unchanged
    thread->Run("\\p3,500,250,50,200,90,0\\?p3");
    EXPECT_EQ(Results(5), (std::vector<int32_t>{500, 250, 50, 200, 90}));
    EXPECT_EQ(Cam().CurrentValues(), (TCamera::TValues{100, -50, 500, 2000, 250}));
    thread->Run("\\?p");
    EXPECT_EQ(Results(2), (std::vector<int32_t>{100, -50}));
    thread->Run("\\p,-30,20,0\\?p2");
    EXPECT_EQ(Results(5), (std::vector<int32_t>{370, 320, 100, 100, 0}));
    thread->Run("\\mm,262\\?mm");  // the low byte
    EXPECT_EQ(thread->ResultInt(0), 6);
    thread->Run("\\i\\?mm");
    EXPECT_EQ(thread->ResultInt(0), 1);
    EXPECT_EQ(Cam().CurrentValues(), (TCamera::TValues{0, 0, 1000, 1000, 0}));
    EXPECT_FALSE(thread->Error()) << game.ErrorLog();
}

TEST_F(CameraCommands, MovesReachObjectsBelowTheScreenFixedDepthOnly) {
    auto* scene = new TDrawProbe("scene", 0);
    auto* menu = new TDrawProbe("menu", 1000);
    (*thread)->Objects().Add(std::unique_ptr<TZuvObjectDataCustom>(scene));
    (*thread)->Objects().Add(std::unique_ptr<TZuvObjectDataCustom>(menu));
    thread->Run("\\p,100,0,0");
    thread->Frame(10);
    (*thread)->ThreadDraw(false, false, nullptr, 100000);
    EXPECT_DOUBLE_EQ(scene->drawnWith.x, 100);
    EXPECT_EQ(menu->drawnWith, TCameraTransform{});

    // A timed zoom: 150 % half way through a second.
    thread->Run("\\p2,400,300,200,200,1000");
    thread->Frames(50, 10);
    (*thread)->ThreadDraw(false, false, nullptr, 100000);
    EXPECT_DOUBLE_EQ(scene->drawnWith.sx, 1.5);
    EXPECT_DOUBLE_EQ(scene->drawnWith.x, 50);  // from 100 back to no offset
    EXPECT_EQ(menu->drawnWith, TCameraTransform{});
}

}  // namespace
}  // namespace zuv
