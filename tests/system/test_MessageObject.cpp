// The `msg` kind in a running game: typing at the configured message speed, the commands and
// queries, the message wait with its clicks, bad arguments, and a saved game taken in the middle
// of a page that loads to the same composed frames.
#include <gtest/gtest.h>

#include "animation/AnimationBmpWriter.h"
#include "graphics/uImageFile.h"
#include "audio/uSoundLib.h"
#include "common/OggFixtures.h"
#include "common/PatternBitmapFont.h"
#include "headless/ZuvTestGame.h"
#include "headless/ZuvTestGraphic.h"
#include "support/ComposedFrames.h"
#include "scene/MessageLibObjects.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSoundService.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

class MessageObject : public ::testing::Test {
protected:
    void SetUp() override {
        SystemData().Reset();
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        font = std::make_unique<test::TPatternFontSlots>("あいうえおかきくけこ漢字じんです「」、。");
        t = std::make_unique<TTestThread>(game);
        auto g = std::make_unique<test::TTestGraphic>(320, 160);
        graphic = g.get();
        (*t)->SetGraphic(std::move(g));
        (*t)->Config().messageSpeed = 10;
        (*t)->Config().loadTimeInvalidity = false;
        t->Go();
    }
    void TearDown() override { SystemData().Reset(); }
    TMessageLib& Window(const std::string& name = "m") {
        t->Run("\\gvar,msg," + name + "\\scp," + name);
        auto* o = dynamic_cast<TZuvObjectDataMessage*>((*t)->Objects().Find(t->Str(name)));
        if (!o) throw std::runtime_error("no message window " + name);
        return o->Message();
    }
    int32_t Query(const std::string& command, int i = 0) {
        t->Run(command);
        return t->ResultInt(i);
    }
    std::vector<std::string> NextFrames(int n) { return test::NextComposedFrames(*t, *graphic, n, 10); }

    TTestGame game;
    std::unique_ptr<test::TPatternFontSlots> font;
    std::unique_ptr<TTestThread> t;
    test::TTestGraphic* graphic = nullptr;
};

TEST_F(MessageObject, TypesAtTheConfiguredSpeed) {
    Window();
    t->Run("\\ts,0,0,320,64\\e,1\\t,あいう");
    struct Step {
        int frames;
        int32_t state, x;
    } steps[] = {{0, 1, 0}, {1, 1, 32}, {1, 1, 64}, {1, 1, 96}, {1, 0, 96}};
    for (const Step& s : steps) {
        t->Frames(s.frames);
        EXPECT_EQ(Query("\\?mc"), s.state);
        EXPECT_EQ(Query("\\?tp", 0), s.x);
        EXPECT_EQ(t->ResultInt(1), 0);
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(MessageObject, CommandsAppendTheirTagsAndQueriesReadTheFields) {
    TMessageLib& m = Window();
    t->Run("\\ts,0,0,320,128\\e,1");
    struct Case {
        const char* command;
        std::string appended;  // to the text to type, as UTF-8
    } appends[] = {
        {"\\t,{あ,い}", "あ,い"},
        {"\\o,12", "12"},
        {"\\o,\"う\"", "う"},
        {"\\n,40", "[n,40]"},
        {"\\w,300", "[w,300]"},
        {"\\tp,5,6", "[p,5,6]"},
        {"\\oc,$ff00ff", "[c,$ff00ff]"},
        {"\\orc,255", "[rc,$ff]"},
        {"\\opc,\"えお\"", "[pc,えお]"},
        {"\\opr,\"か\"", "[pr,か]"},
        {"\\orb,\"漢字\",\"かんじ\"", "[rb,漢字,かんじ]"},
    };
    for (const Case& c : appends) {
        const size_t before = m.Layout().TextToType().size();
        t->Run(c.command);
        EXPECT_EQ(test::Utf8(m.Layout().TextToType().substr(before)), c.appended) << c.command;
    }
    struct IntCase {
        const char* set;
        const char* query;
        int32_t want;
    } ints[] = {
        {"\\ns,12", "\\?ns", 12}, {"\\as,1", "\\?as", 1}, {"\\as,2", "\\?as", 0},
        {"\\ap,1", "\\?ap", 1},   {"\\kwd,1", "\\?kwd", 1}, {"\\kwd,0", "\\?kwd", 0},
    };
    for (const IntCase& q : ints) {
        t->Run(q.set);
        EXPECT_EQ(Query(q.query), q.want) << q.set;
    }
    t->Run("\\nsw,\"「\"\\kwb,\"、\"\\kwe,\"（\"");
    t->Run("\\?nsw");
    EXPECT_EQ(t->ResultStr(), "「");
    t->Run("\\?kwb");
    EXPECT_EQ(t->ResultStr(), "、");
    t->Run("\\?kwe");
    EXPECT_EQ(t->ResultStr(), "（");
    t->Run("\\ac,\"actor\"\\wv,300\\sv,5\\sk,700\\agc,3\\bg");
    EXPECT_EQ(m.Layout().actor, "actor");
    EXPECT_EQ(m.Layout().voiceVolume, 255);
    EXPECT_EQ(m.Layout().voiceSilence, 5);
    EXPECT_EQ(m.Layout().voiceStart, 700);
    EXPECT_EQ(m.Layout().voiceGain, 3);
    EXPECT_EQ(Query("\\?gt"), 1);
    t->Run("\\lg");
    EXPECT_EQ(Query("\\?gt"), 0) << "the backlog text went with the message";
    t->Run("\\mc");
    EXPECT_TRUE(m.Layout().HasDrawnText());
    t->Run("\\ls,256");  // the low byte: horizontal
    EXPECT_FALSE(m.Layout().vertical);
    EXPECT_FALSE(m.Layout().HasDrawnText()) << "a change of direction clears the page";
    t->Run("\\ls,1");
    EXPECT_TRUE(m.Layout().vertical);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(MessageObject, AValueOfAnotherKindIsReported) {
    Window();
    t->Run("\\gvar,img,pic\\scp,m\\o,pic");
    EXPECT_NE(game.ErrorLog().find("\\o：不正な値が入力されました：pic"), std::string::npos) << game.ErrorLog();
}

TEST_F(MessageObject, TheMessageWaitEndsWithTheTextAndClicksAdvanceIt) {
    TMessageLib& m = Window();
    // Slow typing: the click shows the rest at once (scrolling as it goes) and the wait ends.
    (*t)->Config().messageSpeed = 1000;
    t->Run("\\ts,0,0,128,64\\e,1\\t,あいうえおか\\msg");
    t->Frame();
    EXPECT_EQ(t->State(), TRoutineState::Message);
    t->Click();
    EXPECT_EQ(m.State(), TMessageState::kIdle);
    t->Frame();
    EXPECT_EQ(t->State(), TRoutineState::Click) << "on to the \\clk after the wait";

    // Fast typing into two lines of two: the full page waits for a click that scrolls a line.
    (*t)->Config().messageSpeed = 1;
    t->Run("\\cc\\t,あいうえおか\\msg");
    struct Step {
        bool click;
        TMessageState window;
        TRoutineState routine;
    } steps[] = {
        {false, TMessageState::kPageFull, TRoutineState::MessagePage},
        {true, TMessageState::kIdle, TRoutineState::Running},  // おか on the scrolled line
    };
    for (const Step& s : steps) {
        if (s.click) t->Click();
        t->Frame();
        EXPECT_EQ(m.State(), s.window);
        EXPECT_EQ(t->State(), s.routine);
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// Auto-play accounting adds to the auto-mode counter the interpreter counts down: the configured
// time for each character (the longer of the message speed and the auto-play wait).
TEST_F(MessageObject, AutoPlayAccountingAddsToTheAutoModeCounter) {
    Window();
    (*t)->Config().autoPlayWaitTime = 100;
    (*t)->Shared().autoModeDelay = 0;
    t->Run("\\ts,0,0,320,64\\e,1\\t,あい\\mc");
    EXPECT_EQ((*t)->Shared().autoModeDelay, 0) << "accounting is off";
    t->Run("\\ap,1\\t,うえお\\mc");
    EXPECT_EQ((*t)->Shared().autoModeDelay, 300);
    (*t)->Config().messageSpeed = 150;
    t->Run("\\t,か\\mc");
    EXPECT_EQ((*t)->Shared().autoModeDelay, 450);
}

// The settings reach the windows of every thread, and follow when they change.
TEST_F(MessageObject, WindowsFollowTheMessageSettings) {
    TMessageLib& m = Window();
    SystemData().MessageSpeed = 40;
    SystemData().AutoPlayWaitTime = 70;
    SystemData().MessageAlpha = 128;
    SystemData().ActorVolume[2] = 99;
    SystemData().ActorMute[5] = 1;
    game.System().ApplySettings();
    EXPECT_EQ(m.CharDelay(), 40);
    const TZuvScriptConfig& c = (*t)->Config();
    EXPECT_EQ(c.autoPlayWaitTime, 70);
    EXPECT_EQ(c.messageAlpha, 128);
    EXPECT_EQ(c.actorVolume[2], 99);
    EXPECT_EQ(c.actorMute[5], 1);
    EXPECT_EQ(c.actorMute[2], 0);
    t->Run("\\t,[spd,5]あ\\mc");
    EXPECT_EQ(m.CharDelay(), 5) << "a spd tag outranks the setting";
}

// A game with one voice file, whose threads play sound on the game's sound system.
class MessageVoice : public ::testing::Test {
protected:
    void SetUp() override {
        SystemData().Reset();
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        game.AddBytes("voice\\v.ogg", test::EncodeOgg(test::Tone(44100, 2, 1.0, 440), 44100, 2));
        ASSERT_TRUE(game.Build()) << game.BuildError();
        ASSERT_NE(game.System().Sound(), nullptr);
    }
    void TearDown() override { SystemData().Reset(); }
    std::unique_ptr<TTestThread> Thread() {
        auto t = std::make_unique<TTestThread>(game, "GameThread", nullptr, game.System().Sound());
        (*t)->Config().loadTimeInvalidity = false;
        t->Go();
        return t;
    }
    TSSound& Streams() { return game.System().Sound()->SoundSystem()->Streams(); }

    TTestGame game;
};

// A voice named by the script plays once in the window's stream channel of the game's sound
// system, at the actor's configured volume times the window's; a muted actor's voice is only
// remembered.
TEST_F(MessageVoice, PlaysInTheWindowsChannelAtTheActorsVolume) {
    auto owned = Thread();
    TTestThread& t = *owned;
    const TSSound& streams = Streams();
    t->Config().actorVolume[0] = 100;
    t.Run("\\gvar,msg,m\\scp,m\\sc,4\\wv,153\\wf,\"voice\\v.ogg\"");
    EXPECT_EQ(streams.Status(4), 2);
    EXPECT_EQ(streams.Record(4).category, 1);
    EXPECT_EQ(streams.Record(4).volume, 100 * 153 / 255);
    EXPECT_TRUE(game.System().Sound()->VoicePlaying());
    t.Run("\\wf,\"voice\\v.ogg\",0");
    EXPECT_NE(streams.Status(4), 2) << "not to play: the channel is stopped";
    t->Config().actorMute[0] = 1;
    t.Run("\\wf,\"voice\\v.ogg\"");
    EXPECT_NE(streams.Status(4), 2);
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
}

// A window deleted by the script or by a reset of its thread fades out its actor's voice, as a
// new page does; a thread being destroyed leaves the sound system alone.
TEST_F(MessageVoice, AWindowGoingAwayFadesItsVoiceButNotAtTeardown) {
    const TSSound& streams = Streams();
    struct Case {
        const char* how;
        bool fades;
    };
    for (Case c : {Case{"del", true}, Case{"reset", true}, Case{"teardown", false}}) {
        auto t = Thread();
        t->Run("\\gvar,msg,m\\scp,m\\sc,4\\wf,\"voice\\v.ogg\"");
        ASSERT_EQ(streams.Status(4), 2) << c.how;
        ASSERT_EQ(streams.Record(4).volume, 255) << c.how;
        if (std::string(c.how) == "del") t->Run("\\del,m");
        if (std::string(c.how) == "reset") (*t)->Reset();
        EXPECT_FALSE(t->Error()) << c.how << game.ErrorLog();
        t.reset();
        EXPECT_EQ(streams.Record(4).volume, c.fades ? 0 : 255) << c.how;
        EXPECT_EQ(streams.Record(4).fadeTime, c.fades ? 500 : 0) << c.how;
        Streams().Stop(4);
    }
}

// Swapped windows exchange their pages; freeing one leaves the other whole and typing.
TEST_F(MessageObject, SwappedWindowsOutliveEachOther) {
    TMessageLib& first = Window("a");
    t->Run("\\ts,0,0,200,64\\e,1\\t,あい\\mc");
    Window("b");
    t->Run("\\ts,0,0,100,64\\e,1\\swap,a,b");
    EXPECT_EQ(Window("b").Layout().AreaWidth(), 200);
    EXPECT_EQ(&Window("b"), &first);
    t->Run("\\del,a\\scp,b\\t,う\\ac,\"x\"\\wf,\"none.ogg\"\\lg\\cc\\t,え");
    t->Frames(3);
    EXPECT_EQ(Query("\\?mc"), 0);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// An animation of one motion whose one layer, named `layer`, shows a 64 x 32 picture whose pixel
// (x, y) has green x * 8 and blue y.
std::string PictureAnimation(const std::string& layer) {
    std::vector<uint32_t> pixels(64 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) pixels[y * 64 + x] = 0xFF000000u | x * 8 << 8 | y;
    TMemoryStream png;
    EncodePng(png, pixels.data(), 64, 32, 64, true);
    TABMPKey key;
    key.kind = akImage;
    TABMPLayer10 l;
    l.name = layer;
    l.keys = {key};
    TABMPMotion10 motion;
    motion.name = "M0";
    motion.layers = {l};
    TABMPFile file;
    file.data = std::make_shared<TABMPData10>();
    file.data->width = 64;
    file.data->height = 32;
    file.data->motions = {motion};
    file.images = {{"frame", aiPng, png.Bytes()}};
    return WriteAnimationFile(file);
}

// A window with a picture shows its page through its animation: the layers named as message
// surfaces draw the canvas in place of their picture, and the window draws no quad of its own.
TEST(MessagePicture, TheMessageSurfaceLayerShowsThePage) {
    for (const char* layer : {"*messurface", "plain"}) {
        SystemData().Reset();
        TTestGame game;
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        game.AddBytes("win.b", PictureAnimation(layer));
        ASSERT_TRUE(game.Build()) << game.BuildError();
        test::TPatternFontSlots font("あ");
        TTestThread t(game);
        auto g = std::make_unique<test::TTestGraphic>(160, 120);
        test::TTestGraphic* graphic = g.get();
        t->SetGraphic(std::move(g));
        t->Config().loadTimeInvalidity = false;
        t.Go();
        t.Run("\\gvar,msg,m\\scp,m\\l,\"win.b\"\\e,1\\ts,0,0,64,32\\t,あ\\mc");
        t.Frame();
        auto* o = dynamic_cast<TZuvObjectDataMessage*>(t->Objects().Find(t.Str("m")));
        ASSERT_NE(o, nullptr);
        const TARGB8888& canvas = o->Message().Canvas();
        EXPECT_FALSE(o->Message().DrawsTextLayer(255));
        size_t lit = 0;
        for (size_t i = 0; i < size_t(64 * 32); ++i)
            if (canvas.Pixels()[i] >> 24 > canvas.Pixels()[lit] >> 24) lit = i;
        ASSERT_GT(canvas.Pixels()[lit] >> 24, 0x80u) << "the font drew nothing";
        graphic->Cells().MarkAllDirty();
        t->ThreadDraw(false, true, nullptr, 100000);
        const uint32_t shown = graphic->Cells().Screen().Pixels()[(lit / 64) * 160 + lit % 64] & 0xFFFFFF;
        const uint32_t picture = uint32_t(lit % 64 * 8) << 8 | uint32_t(lit / 64);
        if (std::string(layer) == "plain") {
            EXPECT_EQ(shown, picture) << "a layer of another name shows its picture";
        } else {
            EXPECT_NE(shown, picture);
            EXPECT_GT(shown >> 8 & 0xFF, 0x80u) << "the glyph";
        }
        EXPECT_FALSE(t.Error()) << game.ErrorLog();
    }
    SystemData().Reset();
}

TEST_F(MessageObject, ASavedPageLoadsToTheSameComposedFrames) {
    Window();
    (*t)->Config().messageSpeed = 30;
    t->Run("\\ts,16,8,272,104\\p,10,20,0,0\\e,1");
    t->Run("\\t,あい[w,60]う[c,$ffff8000]え[rb,漢字,かんじ]お[n][pc,かき]くけこ「あいうえお」です。");
    t->Frames(7);
    TZuvScript& s = t->Script();
    ASSERT_TRUE(SaveGame(s, "page.svd", true)) << game.ErrorLog();
    const std::vector<std::string> expected = NextFrames(40);
    ASSERT_NE(expected.front(), expected.back()) << "typing went on, or the comparison proves nothing";

    t->Run("\\scp,m\\cc\\t,ちがう\\ts,0,0,64,64");
    t->Frames(3);
    ASSERT_TRUE(LoadGame(s, "page.svd")) << game.ErrorLog();
    const std::vector<std::string> loaded = NextFrames(40);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(loaded[i] == expected[i]) << "frame " << i;
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// A text area no picture could hold is refused, logged, and the window keeps its own.
TEST_F(MessageObject, AHugeTextAreaIsRefused) {
    TMessageLib& m = Window();
    t->Run("\\ts,0,0,320,64\\ts,0,0,2000000000,2000000000");
    EXPECT_EQ(m.Layout().AreaWidth(), 320);
    EXPECT_EQ(m.Layout().AreaHeight(), 64);
    EXPECT_NE(game.ErrorLog().find("is larger than a picture may be"), std::string::npos) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
