// The image object through its commands in the headless harness: moves and easing at chosen
// times, alignment and edges, show/enable/disable motions, the pointer sequence, hit and hover
// rectangles, masks, drawing through the camera (the queued placement and the composed pixels),
// the saved record with its memory pictures and filter texts, damaged records, and the cursor
// kinds. The animation is a recording stand-in (support/FakeImageAnimation.h), so every value
// checked here is the image object's own.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "foundation/uDataLookup.h"
#include "graphics/uMotionTables.h"
#include "scene/ImageLib.h"
#include "scene/ImageLibCommands.h"
#include "scene/ImageLibObjects.h"
#include "scene/ZuvCameraLib.h"
#include "support/FakeImageAnimation.h"
#include "headless/ZuvTestGraphic.h"
#include "headless/ZuvTestGame.h"

namespace zuv {
namespace {

using test::TFakeImageAnimation;
using test::TTestGame;
using test::TTestThread;

std::unique_ptr<IImageAnimation> MakeFake() { return std::make_unique<TFakeImageAnimation>(); }

class ImageObjects : public ::testing::Test {
protected:
    ImageObjects() {
        RegisterImageObjectKinds(TZuvObjectKindTable::Instance());
        RegisterCameraObjectKind(TZuvObjectKindTable::Instance());
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        game.AddText("wide.fake", "200,100");
        game.AddText("btn.fake", "100,50,*OnMouse,*OnMouseDown,*OffMouse,*Enable,*Disable");
        game.AddText("plain.fake", "100,50,*Enable");
        game.AddText("extra.fake", "10,10");
    }
    ~ImageObjects() override {
        SetDataHooks(nullptr, nullptr);
        SetImageAnimationFactory(nullptr);
    }
    void Start() {
        ASSERT_TRUE(game.Build()) << game.BuildError();
        SetImageAnimationFactory(&MakeFake);  // after the assembly installed the engine's player
        t = std::make_unique<TTestThread>(game);
        auto g = std::make_unique<test::TTestGraphic>(800, 600);
        graphic = g.get();
        (*t)->SetGraphic(std::move(g));
        (*t)->SetCamera(std::make_unique<TCamera>());
        (*t)->SetCursorImages(std::make_unique<TCursorImage>(), std::make_unique<TCursorImage>());
        (*t)->Config().loadTimeInvalidity = false;
        t->Go();
    }
    // Declares an image variable and aims the commands at it; returns its image object.
    TImageLib& Image(const std::string& name = "a") {
        t->Run("\\gvar,img," + name + "\\scp," + name);
        TZuvObjectDataCustom* o = (*t)->Objects().Find(t->Str(name));
        EXPECT_NE(o, nullptr) << game.ErrorLog();
        return static_cast<TZuvObjectDataImage*>(o)->Image();
    }
    TFakeImageAnimation& Anim(TImageLib& im) { return static_cast<TFakeImageAnimation&>(*im.Animation()); }
    std::vector<int32_t> Results(int n) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; ++i) v.push_back(t->ResultInt(i));
        return v;
    }
    void Draw() {
        (*t)->ThreadDraw(false, false, nullptr, 100000);
    }
    uint32_t Pixel(int x, int y) { return graphic->Cells().Screen().Row(y)[x]; }

    TTestGame game;
    std::unique_ptr<TTestThread> t;
    test::TTestGraphic* graphic = nullptr;
};

TEST_F(ImageObjects, MovesAndFadesAtChosenTimes) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"wide.fake\"\\e,1\\p,100,50,0,0");
    EXPECT_EQ(im.X(), 100);
    EXPECT_EQ(im.Y(), 50);
    t->Run("\\p,0,0,0,0\\p,100,50,0,500");
    t->Frames(25, 10);
    EXPECT_EQ(im.X(), 50);
    EXPECT_EQ(im.Y(), 25);
    t->Frames(30, 10);
    EXPECT_EQ(im.X(), 100);

    // Quantised line: a shape of 50 moves 0 -> 100 in steps of 50.
    t->Run("\\p,0,0,0,0\\mm,1,50\\p,100,0,0,1000\\?mm");
    EXPECT_EQ(Results(2), (std::vector<int32_t>{1, 50}));
    for (int i = 0; i < 10; ++i) {
        t->Frames(10, 10);
        EXPECT_TRUE(im.X() == 0 || im.X() == 50 || im.X() == 100) << im.X();
    }
    EXPECT_EQ(im.X(), 100);
    t->Run("\\mm,2,900\\?mm");  // the shape is clamped to 0-200
    EXPECT_EQ(Results(2), (std::vector<int32_t>{2, 200}));

    // Scales and depth of \p2, the queries in units of 2000 = 100 %.
    t->Run("\\mm,1\\p2,10,20,30,200,50,0\\?p2,0,0");
    EXPECT_EQ(Results(5), (std::vector<int32_t>{10, 20, 30, 4000, 1000}));

    // A fade to 0 hides the drawing but not the object.
    t->Run("\\a,128,100");
    t->Frames(5, 10);
    EXPECT_EQ(im.Alpha(), Ease(255, 128, 512, 1, 100, false));
    t->Run("\\a,0,0\\?a");
    EXPECT_EQ(t->ResultInt(), 0);
    Draw();
    EXPECT_EQ(Anim(im).draws, 0);
    t->Run("\\?e");
    EXPECT_EQ(t->ResultInt(), 1);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ImageObjects, AlignmentAndEdges) {
    Start();
    Image();
    t->Run("\\l,\"wide.fake\"\\alg,1,2\\p,300,200,0,0");
    t->Run("\\gx,0");
    EXPECT_EQ(t->ResultInt(), 200);
    t->Run("\\gx,2");
    EXPECT_EQ(t->ResultInt(), 400);
    t->Run("\\?p,1,0");
    EXPECT_EQ(Results(3), (std::vector<int32_t>{300, 100, 0}));
    t->Run("\\?alg");
    EXPECT_EQ(Results(2), (std::vector<int32_t>{1, 2}));
    // Edges use the target scale: half size gives a 100-pixel width around x.
    t->Run("\\p2,300,200,0,50,50,1000\\gx,0");
    EXPECT_EQ(t->ResultInt(), 250);
    t->Run("\\gy,1");
    EXPECT_EQ(t->ResultInt(), 175);
}

TEST_F(ImageObjects, ShowEnableDisableAndTheirMotions) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"btn.fake\"");
    EXPECT_FALSE(im.Visible());
    t->Run("\\e,0");  // enable: plays *Enable
    EXPECT_EQ(Anim(im).MotionName(Anim(im).current), "*Enable");
    const int starts = Anim(im).motionStarts;
    t->Run("\\e,0");  // already enabled: not restarted
    EXPECT_EQ(Anim(im).motionStarts, starts);
    t->Run("\\d,0");  // has *Disable: shown but disabled
    EXPECT_TRUE(im.Visible());
    EXPECT_FALSE(im.Enabled());
    EXPECT_EQ(Anim(im).MotionName(Anim(im).current), "*Disable");
    t->Run("\\e,0");  // from disabled: *Enable restarts
    EXPECT_EQ(Anim(im).motionStarts, starts + 2);
    t->Run("\\ge");
    EXPECT_EQ(t->ResultStr(), "Enable");

    TImageLib& other = Image("b");
    t->Run("\\l,\"plain.fake\"\\e,1\\d,0");  // no *Disable: hidden
    EXPECT_FALSE(other.Visible());
    t->Run("\\e,1\\d,1\\?e");
    EXPECT_EQ(t->ResultInt(), 0);
    // A motion played while disabled hides the object first.
    t->Run("\\e,1\\d,0\\m,0");
    EXPECT_FALSE(other.Visible());
    t->Run("\\m,\"*enable\"\\?m");
    EXPECT_EQ(t->ResultInt(), 1);
    EXPECT_EQ(t->ResultStr(), "*Enable");
}

TEST_F(ImageObjects, PointerSequenceHitsAndMasks) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"btn.fake\"\\e,1\\p,100,100,0,0");
    t->Frame();  // the step places the picture (and its hit area) at (100, 100)
    auto move = [&](int x, int y, int buttons) {
        (*t)->Objects().MouseMove(x, y, buttons, 2, 255);
        return Anim(im).MotionName(Anim(im).current);
    };
    EXPECT_EQ(move(150, 120, 0), "*OnMouse");
    EXPECT_EQ(move(150, 120, 8), "*OnMouseDown");
    EXPECT_EQ(move(150, 120, 0), "*OnMouse");
    EXPECT_EQ(move(199, 149, 0), "*OnMouse");   // last pixel inside
    EXPECT_EQ(move(200, 149, 0), "*OffMouse");  // first pixel outside
    EXPECT_EQ(move(300, 300, 0), "*OffMouse");

    // Input mask: layers outside it take no pointer.
    t->Run("\\in,256\\?in");
    EXPECT_EQ(t->ResultInt(), 256);
    EXPECT_EQ(move(150, 120, 0), "*OffMouse");
    t->Run("\\in");
    EXPECT_EQ(move(150, 120, 0), "*OnMouse");

    // An extra hit rectangle registered each frame; \?hit finds the object there.
    t->Run("\\ss,400,400,420,410");
    t->Frame();
    t->Run("\\?hit,410,405");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Run("\\?hit,420,405");
    EXPECT_EQ(t->ResultInt(), 0);
    t->input.x = 150;
    t->input.y = 120;
    t->Run("\\?hit");
    EXPECT_EQ(t->ResultInt(), 1);

    // Pointer blocking keeps objects below from the point.
    TImageLib& below = Image("low");
    t->Run("\\l,\"btn.fake\"\\e,1\\p,100,100,-5,0");
    t->Frame();
    t->Run("\\scp,a\\mi,1\\?mi");
    EXPECT_EQ(t->ResultInt(), 1);
    (*t)->Objects().MouseMove(150, 120, 0, 2, 255);
    EXPECT_EQ(below.PointerX(), 65536);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ImageObjects, HoverRectangleAndOutputMask) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"wide.fake\"\\e,1\\p,100,100,0,0\\ds,0,0,50,50");
    t->Frame();
    auto drawnAt = [&](int px, int py) {
        (*t)->Objects().MouseMove(px, py, 0, 2, 255);
        const int before = Anim(im).draws;
        Draw();
        return Anim(im).draws > before;
    };
    EXPECT_TRUE(drawnAt(100, 100));
    EXPECT_TRUE(drawnAt(149, 149));
    EXPECT_FALSE(drawnAt(150, 120));
    EXPECT_FALSE(drawnAt(99, 120));
    t->Run("\\ds,0,0,0,0\\out,2");  // the thread draws layer mask 255: 2 is in it
    EXPECT_TRUE(drawnAt(500, 500));
    t->Run("\\out,0");
    EXPECT_FALSE(drawnAt(500, 500));
}

TEST_F(ImageObjects, DrawingThroughTheCamera) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"wide.fake\"\\e,1\\p,100,100,0,0");
    t->Frame();
    Draw();
    EXPECT_FLOAT_EQ(Anim(im).drawn.x, 100);
    EXPECT_FLOAT_EQ(Anim(im).drawn.y, 100);
    EXPECT_NE(Pixel(150, 150), 0xFF000000u);  // composed: the quad covers (100,100)-(300,200)
    EXPECT_EQ(Pixel(99, 150), 0xFF000000u);
    EXPECT_EQ(Pixel(300, 150), 0xFF000000u);

    // Camera zoom 200 % about the screen centre (400, 300): (100, 100) lands on (-200, -100).
    t->Run("\\gvar,cam,c\\scp,c\\p2,400,300,200,200,0\\scp,a");
    t->Frame();
    Draw();
    EXPECT_FLOAT_EQ(Anim(im).drawn.x, -200);
    EXPECT_FLOAT_EQ(Anim(im).drawn.y, -100);
    EXPECT_FLOAT_EQ(Anim(im).drawn.scaleX, 2);

    // A quarter turn: (u, v) = (-300, -200) turns to (200, -300).
    t->Run("\\scp,c\\p3,400,300,100,100,90,0\\scp,a");
    t->Frame();
    Draw();
    EXPECT_NEAR(Anim(im).drawn.x, 600, 1e-3);
    EXPECT_NEAR(Anim(im).drawn.y, 0, 1e-3);
    EXPECT_FLOAT_EQ(Anim(im).drawn.rotation, 0.25f);

    // At depth 1000 the camera does not apply.
    t->Run("\\p,100,100,1000,0");
    t->Frame();
    Draw();
    EXPECT_FLOAT_EQ(Anim(im).drawn.x, 100);
    EXPECT_FLOAT_EQ(Anim(im).drawn.rotation, 0);
    EXPECT_FLOAT_EQ(Anim(im).drawn.depth, 1000);
}

TEST_F(ImageObjects, CommandsOfSoundPlaybackAndUserValues) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"wide.fake\"\\?sc");
    EXPECT_EQ(t->ResultInt(), 14);  // 16 stream channels - 2
    t->Run("\\?dc");
    EXPECT_EQ(t->ResultInt(), 13);
    // The animation is told the object's channels before any \sc or \dc, and again on a reset.
    EXPECT_EQ(std::pair(Anim(im).streamChannel, Anim(im).bufferChannel), std::pair(14, 13));
    t->Run("\\sc,3\\dc,14\\?sc");
    EXPECT_EQ(t->ResultInt(), 3);
    EXPECT_EQ(Anim(im).bufferChannel, 14);
    t->Run("\\i");
    EXPECT_EQ(std::pair(Anim(im).streamChannel, Anim(im).bufferChannel), std::pair(14, 13));
    t->Run("\\l,\"wide.fake\"\\sc,3\\dc,14");
    t->Run("\\ps,20000\\?ps");
    EXPECT_EQ(t->ResultInt(), 10000);
    t->Run("\\ps,-50\\?ps");  // no backwards playback
    EXPECT_EQ(t->ResultInt(), 0);
    t->Run("\\wim,-5\\?wim");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_FLOAT_EQ(Anim(im).levelGain, 1);
    t->Run("\\wim,150");
    EXPECT_FLOAT_EQ(Anim(im).levelGain, 1.5f);
    t->Run("\\v,99\\vtn,5\\?v");
    EXPECT_EQ(t->ResultInt(), 99);
    EXPECT_EQ(Anim(im).volume, 99);
    EXPECT_EQ(Anim(im).category, 5);
    t->Run("\\lsk,300,1234\\?lsk,300");  // outside 0-255: every layer; the query reads layer 255
    EXPECT_EQ(t->ResultInt(), 1234);
    t->Run("\\lst,4,77\\?lst,4");
    EXPECT_EQ(t->ResultInt(), 77);
    t->Run("\\ui,1,2\\ui,,,3\\?ui");
    EXPECT_EQ(Results(4), (std::vector<int32_t>{1, 2, 3, 0}));
    t->Run("\\us,\"" + std::string(70, 'x') + "\",\"b\"\\?us");
    EXPECT_EQ(t->ResultStr(0), std::string(63, 'x'));
    EXPECT_EQ(t->ResultStr(1), "b");
    t->Run("\\flt,2,\"blur,3\"\\?flt,2");
    EXPECT_EQ(t->ResultStr(), "blur,3");
    EXPECT_EQ(Anim(im).options[2], "blur,3");
    t->Run("\\sp,5,6\\tab,9\\?sp");
    EXPECT_EQ(Results(2), (std::vector<int32_t>{5, 6}));
    t->Run("\\?wh");
    EXPECT_EQ(Results(2), (std::vector<int32_t>{200, 100}));
    t->Run("\\?tt");
    EXPECT_EQ(t->ResultInt(), 7);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();

    t->Run("\\sc,16");  // refused, logged, the channel stays
    EXPECT_TRUE(t->Error());
    EXPECT_NE(game.ErrorLog().find("範囲外のチャンネル"), std::string::npos);
    EXPECT_EQ(im.StreamChannel(), 3);
    game.ClearErrors();
    t->Run("\\mem,a");
    EXPECT_NE(game.ErrorLog().find("list型"), std::string::npos);
    game.ClearErrors();
    t->Run("\\gvar,list,memo\\mem,memo");  // the memo goes to the list, a line each
    const std::string memo = t->ResultStr();
    EXPECT_NE(memo.find("memo of "), std::string::npos);
    t->Run("\\scp,memo\\?c");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Run("\\?s,0");
    EXPECT_EQ(t->ResultStr(), memo);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ImageObjects, LoadingSkipsSameNamesAndReportsFailures) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"wide.fake\",\"extra.fake\"");
    EXPECT_EQ(Anim(im).extra.size(), 1u);
    EXPECT_EQ(Anim(im).extra[0].substr(0, 2), "0:");
    const TFakeImageAnimation* first = &Anim(im);
    t->Run("\\l,\"wide.fake\",\"extra.fake\"");  // the same names: nothing loaded again
    EXPECT_EQ(Anim(im).extra.size(), 1u);
    EXPECT_EQ(&Anim(im), first);
    t->Run("\\?l");
    EXPECT_EQ(t->ResultStr(0), "wide.fake");
    EXPECT_EQ(t->ResultStr(1), "extra.fake");

    t->Run("\\l,\"missing.fake\",\"other\"");  // logged, the script goes on, the object is empty
    EXPECT_NE(game.ErrorLog().find("画像のロードに失敗：missing.fake:other"), std::string::npos);
    EXPECT_FALSE(t->Error());
    t->Run("\\gf");
    EXPECT_EQ(t->ResultInt(), 0);

    (*t)->Config().loadTimeInvalidity = true;  // a load freezes the scene's time for the next frames
    t->Run("\\l,\"wide.fake\"");
    EXPECT_EQ((*t)->TimeFreezeFrames(), 2);

    t->Run("\\fr,1,2,30,40,$80FF0000\\gf");
    EXPECT_EQ(t->ResultStr(), "rect,1,2,30,40,$80ff0000");
    EXPECT_EQ(Anim(im).rect, (std::array<int32_t, 5>{1, 2, 30, 40, int32_t(0x80FF0000u)}));
}

// ---- memory pictures and the record ------------------------------------------------------------

class ImageRecord : public ImageObjects {
protected:
    // "$$$" pictures served by a hook in place of the engine's own (installed by Start).
    void ServeMemoryPictures() {
        SetDataHooks([this](const std::string& n) { return served.count(n) != 0; },
                     [this](const std::string& n) -> TMemoryStreamPtr {
                         auto it = served.find(n);
                         return it == served.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
                     });
    }
    std::map<std::string, std::string> served;
};

TEST_F(ImageRecord, LayoutEncodingsAndRoundTrip) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"btn.fake\",\"extra.fake\"\\e,0\\alg,1,0\\p2,10,20,30,150,0,0\\p,40,50,60,1000\\mm,3,0\\a,100,400");
    t->Run("\\ui,7\\us,,\"two\"\\in,3\\out,5\\sp,1,2\\tab,8\\mi,1\\tmp,1\\ost,1,100,2000\\wim,80\\ps,0\\vtn,4");
    t->Run("\\ss,1,2,3,4\\ds,5,6,7,8\\flt,0,\"mirror,1\"\\flt,15,\"gamma,50\"");
    t->Frames(3, 10);
    Anim(im).SetLayerTime(3, 250.6f);
    TMemoryStream s;
    ASSERT_TRUE(im.SaveState(s));
    const std::string& b = s.Bytes();
    ASSERT_EQ(b.size(), TImageLib::kRecordSize + 2 * 16 + 8 + 8);  // filter texts as word strings
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    EXPECT_EQ(b[0], 1);                                    // visible
    EXPECT_EQ(i32(10 + 3 * 4), 251);                       // layer clock 3, rounded
    EXPECT_EQ(i32(2058), im.X());
    EXPECT_EQ(uint8_t(b[2082]), 8);                        // file name 1: length byte, bytes
    EXPECT_EQ(b.substr(2083, 8), "btn.fake");
    EXPECT_EQ(b.substr(2211, 10), "extra.fake");
    EXPECT_EQ(i32(2338 + 8), 3);                           // hit rectangle x2
    EXPECT_EQ(i32(2390), 40);                              // motion target x
    EXPECT_EQ(uint8_t(b[2426]), 3);                        // curve type
    EXPECT_EQ(i32(2427), 7);                               // user integer 0
    EXPECT_EQ(b.substr(2443 + 64, 4), std::string("\x03two", 4));
    EXPECT_EQ(i32(2699), 1);                               // horizontal alignment
    EXPECT_EQ(i32(2707), 3);                               // input mask
    EXPECT_EQ(b[2727], 1);                                 // hold
    EXPECT_EQ(i32(3120), -1);                              // speed 0 is stored as -1
    EXPECT_EQ(b[3124], 1);                                 // sound sync
    EXPECT_EQ(i32(3125), 2000);                            // loop length, then start
    EXPECT_EQ(i32(3129), 100);
    EXPECT_EQ(i32(3133), 80);
    EXPECT_EQ(i32(3142), 5);                               // category + 1
    EXPECT_EQ(i32(3146), -1);                              // curve parameter 0 as -1
    EXPECT_EQ(i32(3150 + 4), 3000);                        // scale x start (the \p2 target)
    EXPECT_EQ(i32(3162 + 4), -1);                          // scale y start 0 as -1
    EXPECT_EQ(b.substr(3570, 1206), std::string(1206, '\0'));

    // Read into another object: the same fields, the animation handed the saved values.
    TImageLib& copy = Image("b");
    s.Seek(0);
    ASSERT_TRUE(copy.LoadState(s));
    EXPECT_EQ(s.Position(), s.Size());
    TMemoryStream again;
    ASSERT_TRUE(copy.SaveState(again));
    EXPECT_EQ(again.Bytes(), s.Bytes());
    EXPECT_TRUE(copy.Visible());
    EXPECT_EQ(Anim(copy).loaded, "btn.fake");
    EXPECT_FLOAT_EQ(Anim(copy).clocks[3], 251);
    EXPECT_EQ(Anim(copy).options[15], "gamma,50");
    EXPECT_EQ(Anim(copy).refreshes, 1);

    // The move goes on where it was.
    t->Frames(5, 10);
    EXPECT_EQ(copy.X(), im.X());
    EXPECT_EQ(copy.Alpha(), im.Alpha());
}

TEST_F(ImageRecord, OlderRecordsAreCompleted) {
    Start();
    TImageLib& im = Image();
    std::string record(TImageLib::kRecordSize, '\0');
    const int32_t bufferChannel = 2;
    std::memcpy(&record[2078], &bufferChannel, 4);
    record += std::string(32, '\0');
    TMemoryStream s(record);
    ASSERT_TRUE(im.LoadState(s));
    EXPECT_FLOAT_EQ(im.Speed(), 1);
    EXPECT_EQ(im.curveParameter, 100);
    EXPECT_EQ(im.ScaleX(), 2000);
    EXPECT_EQ(im.TargetScaleY(), 2000);
    EXPECT_EQ(im.SoundCategory(), 2);  // stored 0 reads as 3, less 1
}

TEST_F(ImageRecord, DamagedRecordsAreRefused) {
    Start();
    TImageLib& im = Image();
    t->Run("\\l,\"wide.fake\"\\e,1");
    TMemoryStream good;
    ASSERT_TRUE(im.SaveState(good));
    struct Case {
        const char* what;
        size_t at;
        uint8_t byte;
        size_t cut;
    } cases[] = {
        {"file name longer than its field", 2082, 200, 0},
        {"user string longer than 63", 2443, 64, 0},
        {"stream channel outside", 2074, 99, 0},
        {"short record", 0, 0, 100},
        {"cut in the filter texts", 0, 0, 4},
    };
    TImageLib& target = Image("v");
    for (const Case& c : cases) {
        std::string bytes = good.Bytes();
        if (c.cut) bytes.resize(c.cut == 4 ? TImageLib::kRecordSize + 4 : c.cut);
        else bytes[c.at] = char(c.byte);
        TMemoryStream s(bytes);
        EXPECT_THROW(target.LoadState(s), EZuvError) << c.what;
        EXPECT_TRUE(target.FileName(0).empty()) << c.what;  // reset, not half restored
    }
}

TEST_F(ImageRecord, MemoryPicturesSurviveTheirSource) {
    Start();
    ServeMemoryPictures();
    served["$$$saveimage,s1.bmp"] = "64,32";
    served["$$$fileimport,pic.png"] = "16,8,*OnMouse";
    TImageLib& im = Image();
    const uint32_t randomBefore = RandomTableIndex();
    t->Run("\\l,\"$$$saveimage,s1.bmp\",\"$$$fileimport,pic.png\"\\e,1");
    EXPECT_EQ(RandomTableIndex(), randomBefore);  // the unique prefix is no random draw
    const std::string firstName = Anim(im).loaded;
    EXPECT_NE(firstName.find("_$$$saveimage,s1.bmp"), std::string::npos);
    t->Run("\\l,\"$$$saveimage,s1.bmp\",\"$$$fileimport,pic.png\"");  // memory names always reload
    EXPECT_NE(Anim(im).loaded, firstName);
    ASSERT_TRUE(im.HasMemoryImage(0));
    ASSERT_TRUE(im.HasMemoryImage(1));

    TMemoryStream s;
    ASSERT_TRUE(im.SaveState(s));
    // The sources go away (the save file of the thumbnail is deleted, the file is gone).
    served.clear();
    TImageLib& copy = Image("b");
    s.Seek(0);
    ASSERT_TRUE(copy.LoadState(s));
    EXPECT_EQ(copy.FileName(0), "$$$saveimage,s1.bmp");
    EXPECT_EQ(Anim(copy).width, 64);
    // The companion keeps its own name and bytes (not a ".bmp" name, not JPEG).
    EXPECT_EQ(copy.MemoryImageName(1), "$$$fileimport,pic.png");
    ASSERT_EQ(Anim(copy).extra.size(), 1u);
    EXPECT_NE(Anim(copy).extra[0].find("=16,8,*OnMouse"), std::string::npos);
}

TEST_F(ImageObjects, CursorKindsReachTheThreadsCursorImages) {
    Start();
    t->Run("\\gvar,csr,k\\scp,k\\l,\"btn.fake\"\\e,1\\p,5,6,0,0");
    auto& cursor = dynamic_cast<TCursorImage&>((*t)->CursorImage()).Image();
    EXPECT_EQ(cursor.X(), 5);
    EXPECT_EQ(cursor.FileName(0), "btn.fake");
    t->Run("\\gvar,scsr,sk\\scp,sk\\l,\"wide.fake\"");
    auto& system = dynamic_cast<TCursorImage&>((*t)->SystemCursorImage()).Image();
    EXPECT_EQ(system.FileName(0), "wide.fake");
    EXPECT_TRUE((*t)->CursorImage().PlayMotion("*OnMouse", false));
    EXPECT_FALSE((*t)->CursorImage().PlayMotion("*Nothing", false));
    // Drawn without any camera, through the thread draw.
    t->Run("\\gvar,cam,c\\scp,c\\p,100,0,0");
    t->Frame();
    (*t)->ThreadDraw(false, true, nullptr, 100000);
    EXPECT_FLOAT_EQ(Anim(cursor).drawn.x, 5);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
