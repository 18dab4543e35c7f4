// The `snd` and `dsnd` script objects over the real sound system on the manual-clock device:
// commands and queries, the interpreter's sound waits, load failures in the error log, and the
// sound part of a saved game.
#include <gtest/gtest.h>

#include "audio/OggDataLib.h"
#include "common/OggFixtures.h"
#include "platform/ManualAudioDevice.h"
#include "headless/ZuvTestGame.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSoundObjects.h"
#include "system/ZuvSoundService.h"

namespace zuv {
namespace {

using test::EncodeOgg;
using test::TTestGame;
using test::TTestThread;
using test::Tone;

constexpr int32_t kRing = 16384;  // halves of 2048 frames

class SoundObjects : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSoundObjectKinds(TZuvObjectKindTable::Instance());
        SystemData().Reset();
        game.AddText("StartUp.s", "@@top\n");
        game.AddText("Wait.s",
                     "@@half\n\\gvar,int,n\n\\scp,snd[0]\n\\l,\"bgm\\half.ogg\"\n\\p,0\n\\wav,0\n\\cal,n=1\n\\clk\n"
                     "@@loop\n\\gvar,int,n\n\\scp,snd[0]\n\\l,\"bgm\\loop.ogg\"\n\\p,1\n\\sndt,0,300\n\\cal,n=2\n\\clk\n");
        game.AddBytes("bgm\\Half.ogg", EncodeOgg(Tone(44100, 2, 0.5, 440, 9000), 44100, 2));
        game.AddBytes("bgm\\loop.ogg",
                      EncodeOgg(Tone(44100, 2, 2.0, 330, 9000), 44100, 2, {"COMMENT=*looptime,0,0.5,1.5,-1"}));
        game.AddBytes("se\\beep.ogg", EncodeOgg(Tone(44100, 2, 0.2, 880, 9000), 44100, 2));
        game.AddBytes("bgm\\Broken.ogg", "OggS\0\0 broken");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        std::string error;
        device.Open(error);
        sound = std::make_unique<TSound>(device, kRing);
        sound->SetOutputEnabled(true);
        service = std::make_unique<TZuvSoundService>(*sound);
        t = std::make_unique<TTestThread>(game, "GameThread", nullptr, service.get());
    }
    void TearDown() override {
        SetSettingsChangedHook(nullptr);
        SystemData().Reset();
    }
    // One 10 ms frame of sound, then of script.
    void Frame() {
        device.Advance(441);
        t->Frame();
    }

    TTestGame game;
    platform::TManualAudioDevice device;
    std::unique_ptr<TSound> sound;
    std::unique_ptr<TZuvSoundService> service;
    std::unique_ptr<TTestThread> t;
};

TEST_F(SoundObjects, CommandsAddressTheChannelOfTheirElement) {
    t->Run("\\scp,snd[3]\\l,\"bgm\\loop.ogg\"\\v,128,0\\t,5\\p,1");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    TSSound& s = sound->Streams();
    EXPECT_EQ(s.Status(3), 3);
    EXPECT_EQ(s.Record(3).volume, 128);
    EXPECT_EQ(s.Record(3).category, 5);
    EXPECT_EQ(s.Status(0), 0);
    EXPECT_EQ(SoundChannelOfName("0_snd,12"), 12);
    EXPECT_EQ(SoundChannelOfName("snd"), 0);

    struct Query {
        const char* command;
        int32_t number;
        const char* text;
    } queries[] = {
        {"\\gp", 3, "LoopPlay"}, {"\\?p", 2, ""},       {"\\?t", 5, ""},         {"\\?vtn", 5, ""},
        {"\\?v", 128, ""},       {"\\gv", 128, ""},     {"\\gt", 2000, ""},      {"\\?tt", 2000, ""},
        {"\\gf", 1, "bgm\\loop.ogg"}, {"\\?l", 0, "bgm\\loop.ogg"},
    };
    for (const Query& q : queries) {
        t->Run(q.command);
        EXPECT_EQ(t->ResultInt(), q.number) << q.command;
        EXPECT_EQ(t->ResultStr(), q.text) << q.command;
    }
    t->Run("\\agc,200\\?agc");
    EXPECT_EQ(t->ResultInt(0), 200);
    EXPECT_EQ(t->ResultInt(1), 255);
    EXPECT_EQ(t->ResultInt(2), 50);
    EXPECT_EQ(t->ResultInt(3), 7);
    t->Run("\\eq,255,0,0,255,0");  // four points
    EXPECT_FLOAT_EQ(s.Stream(3).BandGain(85), 0.0f);
    t->Run("\\eq,0,255,255,255,255,255,255,0,0");  // eight points
    EXPECT_FLOAT_EQ(s.Stream(3).BandGain(0), 0.0f);
    EXPECT_FLOAT_EQ(s.Stream(3).BandGain(128), 1.0f);
    t->Run("\\s,1");
    EXPECT_EQ(s.Status(3), 1);
    t->Run("\\sw,3,40");  // clamped to 15
    EXPECT_EQ(s.Record(15).name, "bgm\\loop.ogg");
    t->Run("\\t,300");  // outside the category table: refused
    EXPECT_EQ(s.Record(3).category, 0);
    t->Run("\\scp,snd[15]\\t,300\\?t");
    EXPECT_EQ(t->ResultInt(), 5);

    t->Run("\\scp,dsnd[2]\\l,\"se\\beep.ogg\"\\v,200\\p,0\\gp");
    EXPECT_EQ(t->ResultInt(), 2);
    EXPECT_EQ(t->ResultStr(), "Play");
    t->Run("\\\\?p");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Run("\\\\?l");
    EXPECT_EQ(t->ResultStr(), "se\\beep.ogg");
    t->Run("\\?t");
    EXPECT_EQ(t->ResultInt(), 2);
    EXPECT_EQ(sound->Buffers().Record(2).volume, 200);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(SoundObjects, DamagedOrMissingFilesAreLoggedAndLeaveTheChannelSilent) {
    t->Run("\\scp,snd[1]\\l,\"bgm\\broken.ogg\"\\p,0");
    EXPECT_TRUE(t->Error());
    EXPECT_NE(game.ErrorLog().find("\\l：サウンドデータのロードに失敗：bgm\\broken.ogg"), std::string::npos)
        << game.ErrorLog();
    EXPECT_EQ(sound->Streams().Status(1), 0);
    game.ClearErrors();
    t->Run("\\scp,dsnd[1]\\l,\"se\\none.ogg\"");
    EXPECT_NE(game.ErrorLog().find("\\l:サウンドデータのロードに失敗：se\\none.ogg"), std::string::npos)
        << game.ErrorLog();
    device.SetRecording(true);
    device.Advance(8192);
    for (int16_t v : device.Recorded()) ASSERT_EQ(v, 0);
}

// The wait for a channel ends on the first frame whose stream no longer plays: a 0.5 s file ends
// in the 11th fill (at 2048-frame halves); the 12th fill, 24576 frames in, reports it stopped.
TEST_F(SoundObjects, WaitsEndAtTheRightFrame) {
    t->Go("@@half", "Wait.s");
    int ended = 0;
    for (int i = 1; i <= 80 && !ended; ++i) {
        Frame();
        if (t->Int("n") == 1) ended = i;
    }
    EXPECT_EQ(ended, (24576 + 440) / 441);
}

// A wait for a sound position ends on the first frame at which the heard position reaches it.
TEST_F(SoundObjects, PositionWaitEndsWhenTheHeardPositionArrives) {
    t->Go("@@loop", "Wait.s");
    Frame();
    int32_t before = -1, at = -1;
    for (int i = 0; i < 200 && t->Int("n") != 2; ++i) {
        before = service->StreamChannelPositionMs(0);
        Frame();
        at = service->StreamChannelPositionMs(0);
    }
    EXPECT_EQ(t->Int("n"), 2);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    EXPECT_LT(before, 300);
    EXPECT_GE(at, 300);
}

TEST_F(SoundObjects, CategoryVolumesComeFromTheSettings) {
    TSystemData& c = SystemData();
    c.BGMVolume = 200;
    c.MulBGMVolume = 128;
    c.VOICEMute = 1;
    c.SEVolume = 255;
    c.ExVolume[0] = 77;
    c.ExMute[1] = 1;
    const auto v = CategoryVolumes(c);
    EXPECT_EQ(v[0], 100);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 255 * c.MulSEVolume / 256);
    EXPECT_EQ(v[3], 77);
    EXPECT_EQ(v[4], 0);
    EXPECT_EQ(v[16], 255);

    SetSettingsChangedHook([this] { service->ApplySettings(); });
    t->Run("\\scp,snd[0]\\l,\"bgm\\loop.ogg\"\\p,1");
    NotifySettingsChanged();
    EXPECT_EQ(sound->Streams().Stream(0).CategoryGain(), 100);
    c.BGMMute = 1;
    NotifySettingsChanged();
    EXPECT_EQ(sound->Streams().Stream(0).CategoryGain(), 0);
}

// A save while a loop plays; loading it into a new thread on a new device plays the loop again
// from where it was.
TEST_F(SoundObjects, SavedGameResumesAPlayingLoop) {
    t->Go();
    t->Run("\\scp,snd[2]\\l,\"bgm\\loop.ogg\"\\v,180,0\\p,1");
    for (int i = 0; i < 120; ++i) Frame();  // 1.2 s: past the loop's end once
    const double at = sound->Streams().Stream(2).Tell();
    TMemoryStream state;
    ASSERT_TRUE(WriteGameState(t->Script(), state));

    platform::TManualAudioDevice device2;
    std::string error;
    device2.Open(error);
    TSound sound2(device2, kRing);
    sound2.SetOutputEnabled(true);
    TZuvSoundService service2(sound2);
    TTestThread t2(game, "GameThread", nullptr, &service2);
    state.Seek(0);
    std::string why;
    ASSERT_TRUE(ReadGameState(t2.Script(), state, &why)) << why << game.ErrorLog();
    EXPECT_EQ(sound2.Streams().Status(2), 3);
    EXPECT_NEAR(sound2.Streams().Stream(2).Tell(), at, 0.05);
    EXPECT_NEAR(sound2.Streams().Stream(2).TargetVolume(), 180 / 255.0, 1e-6);
    device2.AdvanceMs(2500);
    EXPECT_EQ(sound2.Streams().Status(2), 3);
    EXPECT_NEAR(sound2.Streams().Stream(2).Volume(), 180 / 255.0, 1e-3);

    // A state cut inside the sound part fails the load instead of reading past it.
    TMemoryStream cut(state.Bytes().substr(0, 200));
    EXPECT_FALSE(ReadGameState(t2.Script(), cut, &why));
}

}  // namespace
}  // namespace zuv
