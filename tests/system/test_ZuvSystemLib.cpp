// The engine's assembly: games assembled one after another share nothing, the settings reach what
// they govern (and again after a script changes them), and the headless harness behaves as the
// frame loop will (no stepping in the error state, reading values without logging).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "foundation/uLowerCase.h"
#include "graphics/ARGB8888Font.h"
#include "graphics/uARGB8888Manager.h"
#include "headless/ZuvTestGame.h"
#include "platform/GameFiles.h"
#include "script/uZuvObjectManager.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "common/OggFixtures.h"
#include "platform/ManualAudioDevice.h"
#include "system/ZuvSoundService.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

using test::Sjis;
using test::TTestGame;
using test::TTestThread;

std::string ReadDisk(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TGameSpec {
    std::string title, message, variable, config;
    bool mbcs;
};

// One game: a title, a message text, a global variable of its own and an error it logs.
void MakeGame(TTestGame& game, const TGameSpec& g) {
    game.AddText("System\\etc\\Game.dat", "GameTitle=" + g.title + "\r\nOldFilePackMBCSMode=" + (g.mbcs ? "TRUE" : "FALSE") +
                                              "\r\nOldFileErrorLevel=FALSE\r\n");
    game.AddText("System\\etc\\Message.txt", "OK=" + g.message + "\r\n");
    game.AddText("StartUp.s", "@@top\n\\gvar,int," + g.variable + "\n\\cal," + g.variable + "=7\n\\clk\n\\cal,nosuch=1\n");
    game.AddDiskFile("GameData/System/config.txt", g.config);
}

TEST(Assembly, GamesAssembledOneAfterAnotherShareNothing) {
    const TGameSpec specs[] = {
        {"First", "first-ok", "alpha", "CacheSize=4000000\r\nCRCCheck=1\r\nAutoPlayClickTime=1234\r\n", false},
        {"Second", "second-ok", "beta", "CacheSize=0\r\nCRCCheck=0\r\n", true},
    };
    std::filesystem::path firstRoot;
    for (const TGameSpec& g : specs) {
        SCOPED_TRACE(g.title);
        {
            TTestGame game;
            MakeGame(game, g);
            ASSERT_TRUE(game.Build()) << game.BuildError();
            EXPECT_EQ(platform::GameRoot(), game.Root());
            EXPECT_EQ(ApplicationTitle(), g.title);
            EXPECT_EQ(MessageText("OK"), g.message);
            EXPECT_TRUE(ErrorLogLines().empty()) << game.ErrorLog();
            EXPECT_EQ(AsciiNameMode, !g.mbcs);
            EXPECT_TRUE(HasDataPack(0));
            // The first game takes the cfg commands away; the second has them again.
            TZuvObjectKindTable& kinds = TZuvObjectKindTable::Instance();
            ASSERT_NE(kinds.ByName("cfg"), nullptr);
            EXPECT_NE(kinds.ByName("cfg")->handler, &RejectAllCommands);
            if (&g == &specs[0]) {
                TZuvObjectKind cfg = *kinds.ByName("cfg");
                cfg.handler = &RejectAllCommands;
                kinds.Register(cfg);
            }
            // A face that is not installed is reported once per game, not once per process.
            FontSlot(1).SetSystemFont("NoSuchFaceAnywhere", TGlyphStyle{}, 2);
            EXPECT_NE(game.ErrorLog().find("NoSuchFaceAnywhere"), std::string::npos) << game.ErrorLog();
            game.ClearErrors();

            TTestThread t(game);
            t.Go();
            t.Frame();
            EXPECT_EQ(t.Int(g.variable), 7);
            // Nothing of the first game is declared in the second.
            if (&g == &specs[1]) {
                EXPECT_THROW(t.Int("alpha"), std::runtime_error);
            }
            EXPECT_FALSE(t.Error());
            t.Click();
            t.Frame();  // logs the undeclared variable
            EXPECT_TRUE(t.Error());
            if (firstRoot.empty()) firstRoot = game.Root();
            const std::string log = ReadDisk(game.Root() / "ERRORLOG.txt");
            EXPECT_NE(log.find("nosuch"), std::string::npos) << log;
            const std::string lines = game.ErrorLog();
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::count(lines.begin(), lines.end(), '\n'));
        }
        // Torn down: the switches are back at rest and nothing refers to the game.
        EXPECT_FALSE(HasDataPack(0));
        EXPECT_EQ(CurrentDataSource(), nullptr);
        EXPECT_FALSE(FilePackChecksumCheck());
        EXPECT_TRUE(AsciiNameMode);
        EXPECT_NE(platform::GameRoot(), firstRoot);
    }
}

TEST(Assembly, SettingsReachWhatTheyGovernAndFollowChanges) {
    TTestGame game;
    MakeGame(game, {"Game", "ok", "v", "CacheSize=4000000\r\nCRCCheck=1\r\nAutoPlayClickTime=1234\r\n", true});
    ASSERT_TRUE(game.Build()) << game.BuildError();
    TTestThread t(game);
    EXPECT_EQ(ImageCache().Capacity(), 4000000);
    ASSERT_NE(StreamCache(), nullptr);
    EXPECT_EQ(StreamCache()->Capacity(), 4000000 / 4 + 0x800000);
    EXPECT_TRUE(FilePackChecksumCheck());
    EXPECT_FALSE(t->Config().fileErrorQuiet);
    EXPECT_TRUE(t->Config().loadTimeInvalidity);
    EXPECT_EQ(t->Config().autoModeWait, 1234);

    // A script changes the live settings through the cfg object; the hook applies them.
    t.Run("\\gvar,cfg,c\\scp,c\\cs,8000000\\crc,0");
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
    EXPECT_EQ(SystemData().CacheSize, 8000000);
    EXPECT_EQ(ImageCache().Capacity(), 8000000);
    EXPECT_EQ(StreamCache()->Capacity(), 8000000 / 4 + 0x800000);
    EXPECT_FALSE(FilePackChecksumCheck());
    SystemData().AutoPlayClickTime = 99;
    SystemData().OldLoadTimeInvalidity = false;
    NotifySettingsChanged();
    EXPECT_EQ(t->Config().autoModeWait, 99);
    EXPECT_FALSE(t->Config().loadTimeInvalidity);
}

// The headless game sounds on the manual-clock device, which plays as far as the virtual clock
// moves; the settings' volumes reach the channels.
TEST(Assembly, HeadlessSoundFollowsTheVirtualClockAndTheSettings) {
    TTestGame game;
    MakeGame(game, {"Game", "ok", "v", "BGMVolume=128\r\nStreamLength=16384\r\n", true});
    game.AddBytes("bgm\\Song.ogg", test::EncodeOgg(test::Tone(44100, 2, 1.0, 440, 9000), 44100, 2));
    ASSERT_TRUE(game.Build()) << game.BuildError();
    TZuvSoundService* sound = game.System().Sound();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Sound().Streams().CategoryVolume(0), 128 * 256 / 256);
    EXPECT_NE(TZuvObjectKindTable::Instance().ByName("snd"), nullptr);
    TTestThread t(game, "GameThread", nullptr, sound);
    t.Run("\\scp,snd[0]\\l,\"bgm\\song.ogg\"\\p,0");
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
    platform::TPlatformBundle& bundle = game.System().Platform();
    ASSERT_NE(bundle.manualAudio, nullptr);
    bundle.manualAudio->SetRecording(true);
    bundle.virtualClock->Advance(300);
    EXPECT_EQ(bundle.manualAudio->FramesPlayed(), 300u * 44100 / 1000);
    EXPECT_GT(sound->StreamChannelPositionMs(0), 0);
    bool heard = false;
    for (int16_t v : bundle.manualAudio->Recorded()) heard |= v != 0;
    EXPECT_TRUE(heard);
    bundle.virtualClock->Advance(1200);
    EXPECT_EQ(sound->StreamChannelState(0), 1);
}

TEST(Assembly, AGameWithoutPacksDoesNotStart) {
    const auto root = std::filesystem::temp_directory_path() / "zuv-assembly-empty";
    std::filesystem::create_directories(root);
    {
        TZuvSystem system(platform::MakeHeadlessPlatform(), root);
        std::string why;
        EXPECT_FALSE(system.Start(&why));
        EXPECT_NE(why.find("data0.pack"), std::string::npos) << why;
        EXPECT_FALSE(system.Started());
    }
    std::filesystem::remove_all(root);
}

// Once started, loose files are reached only through "$$$fileimport,"; "$$$saveimage,<file>.bmp"
// is the thumbnail of a save as a bitmap.
TEST(Assembly, VirtualFilesServeLooseFilesAndSaveThumbnails) {
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n");
    game.AddDiskFile("notes.txt", "loose");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    EXPECT_EQ(OpenData("notes.txt"), nullptr);
    TMemoryStreamPtr imported = OpenData("$$$fileimport,notes.txt");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->Bytes(), "loose");
    EXPECT_EQ(OpenData("$$$fileimport,missing.txt"), nullptr);

    TTestThread t(game);  // makes the save folder
    TZuvSaveData save(SystemData().CodeKey);
    save.Prepare("", "", "", "", "");
    save.SetState(TMemoryStream(std::string("state")));
    TPixelBuffer thumbnail;
    thumbnail.Allocate(8, 6);
    save.SetThumbnail(thumbnail);
    ASSERT_TRUE(save.SaveToFile("SaveData\\slot1.svd", true, false));
    TMemoryStreamPtr bitmap = OpenData("$$$SaveImage,slot1.svd.bmp");
    ASSERT_NE(bitmap, nullptr);
    TMemoryStream expected;
    EncodeBmp15(expected, thumbnail);
    EXPECT_EQ(bitmap->Bytes(), expected.Bytes());
    EXPECT_EQ(OpenData("$$$saveimage,slot2.svd.bmp"), nullptr);
    EXPECT_EQ(OpenData("$$$saveimage,slot1.svd"), nullptr);
    EXPECT_TRUE(ErrorLogLines().empty()) << game.ErrorLog();
}

TEST(Harness, AThreadInTheErrorStateIsNotSteppedAndReadsDoNotLog) {
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\gvar,int,n\n\\cal,missing=1\n\\cal,n=n+1\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    TTestThread t(game);
    t.Go();
    t.Frame();
    ASSERT_TRUE(t.Error());
    const size_t lines = ErrorLogLines().size();
    // The error stops the frame's command loop; further frames do not run the next command.
    const int32_t n = t.Int("n");
    t.Frames(3);
    EXPECT_EQ(t.Int("n"), n);
    // A missing name reaches the test, not the log.
    try {
        t.Int("nosuchname");
        ADD_FAILURE() << "no report";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nosuchname"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ErrorLogLines().size(), lines);
    // Cleared, the thread goes on.
    game.ClearErrors();
    t.Frame();
    EXPECT_EQ(t.Int("n"), n + 1);
}

}  // namespace
}  // namespace zuv
