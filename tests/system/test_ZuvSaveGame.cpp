// Saving and loading games on running threads: every part the engine has so far comes back, the
// parts of later subsystems keep their places, a failed load leaves the running game alone, an
// interrupted save leaves the old slot, and names cannot leave the save folder. Also the system
// data file with its backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/uMisc.h"
#include "platform/GameFiles.h"
#include "script/ZuvReaderLib.h"
#include "script/uZuvPath.h"
#include "script/uZuvSystemKey.h"
#include "headless/ZuvTestGame.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSaveParts.h"

namespace zuv {
namespace {

using test::Sjis;
using test::TTestGame;
using test::TTestThread;

// A camera with a saved record of its own: a number and a text.
class TRecordingCamera : public IZuvCamera, public IZuvSavedState {
public:
    void Reset() override {}
    void UpdateCamera(int32_t) override {}
    TCameraTransform Current() const override { return {}; }
    // The number goes out before the text, and LoadState must read them in the same order. The
    // record has no length or version of its own.
    bool SaveState(TMemoryStream& s) override {
        TStreamWriter(s).I32(zoom);
        WriteWordString(s, name);
        return true;
    }
    bool LoadState(TMemoryStream& s) override {
        zoom = TStreamReader(s, "camera").I32();
        name = ReadWordString(s);
        ++loads;
        return true;
    }
    int32_t zoom = 100;
    std::string name;
    int loads = 0;
};

// A screen that hands out a thumbnail.
class TThumbnailGraphic : public IZuvGraphic, public IZuvThumbnailSource {
public:
    void Reset() override {}
    void UpdateTransition(int32_t) override {}
    int ScreenWidth() const override { return 800; }
    int ScreenHeight() const override { return 600; }
    void ComposeFrame(bool, int) override {}
    void Redraw() override { ++redraws; }
    // Fills the picture with one colour whose low three bits per channel are zero, so the 5-bit
    // storage of the thumbnail gives it back unchanged.
    bool CaptureThumbnail(int32_t w, int32_t h, TPixelBuffer& picture) override {
        picture.Allocate(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) picture.Row(y)[x] = 0xFFF80000u;
        return true;
    }
    int redraws = 0;
};

// Its record is 4 bytes, the frame number. The load counter lets tests tell a record that was
// skipped from one that was read with the same value.
class TFakeFlash : public IZuvFlashPlayer, public IZuvSavedState {
public:
    bool SaveState(TMemoryStream& s) override {
        TStreamWriter(s).I32(frame);
        return true;
    }
    bool LoadState(TMemoryStream& s) override {
        frame = TStreamReader(s, "flash").I32();
        ++loads;
        return true;
    }
    int32_t frame = 0;
    int loads = 0;
};

// Holds one text that serves twice: as the saved record of this part and as the source of the
// excerpt in the save header.
class TFakeBacklog : public IZuvBacklogData, public IZuvSavedState, public IZuvBacklogExcerpt {
public:
    bool SaveState(TMemoryStream& s) override {
        WriteWordString(s, newest);
        return true;
    }
    bool LoadState(TMemoryStream& s) override {
        newest = ReadWordString(s);
        return true;
    }
    std::string NewestText() const override { return newest; }
    std::string newest;
};

// The script stops first in @@inner with n=1 and loc=7. One click gives n=1+7=8, returns, and
// multiplies to 8000 before the next stop. A further click would set n to -1, so n alone tells
// where the script stands.
const char* kScript = R"(@@top
\gvar,int,n
\cal,n=1
\sub,@@inner
\cal,n=n*1000
\clk
\cal,n=-1
@@inner
\var,int,loc
\cal,loc=7
\clk
\cal,n=n+loc
\ret
)";

std::filesystem::path SaveDir(TTestGame& g) { return g.Root() / "SaveData"; }

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps line ends as
// they are on disk.
std::string ReadDisk(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes directly through the standard library, not through the engine's save calls. The temporary
// stream closes at the end of the statement, so the bytes are on disk when the function returns.
void WriteDisk(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The decoded state of a save file.
std::string StateOf(const std::string& name) {
    // Opens the file with the current CodeKey, so a test must call this before it changes the key.
    // A failed load is reported and gives an empty string.
    TZuvSaveData d(SystemData().CodeKey);
    EXPECT_TRUE(d.LoadFromFile("SaveData\\" + name, true, false)) << d.LastError();
    return d.State() ? d.State()->Bytes() : std::string();
}

// Writes a save file around a given state.
void WriteSave(const std::string& name, const std::string& state, TGameStateLayout layout = kCurrentStateLayout) {
    TZuvSaveData d(SystemData().CodeKey);
    d.Prepare("", "", "", "", "");
    d.SetStateLayout(layout);
    d.SetState(TMemoryStream(state));
    ASSERT_TRUE(d.SaveToFile("SaveData\\" + name, true, true));
}

// Gives each test a running game that waits at a click inside a subroutine, so a save has two
// routines and a local variable to keep. Tests save here, click on to n=8000 with one routine, and
// then see which of the two positions they are in.
class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SystemData is shared by the whole process; without a reset here and in TearDown, a
        // changed CodeKey or thumbnail size would reach the next test.
        SystemData().Reset();
        game.AddText("StartUp.s", kScript);
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Go();
        t->Frame();  // now waiting in @@inner's \clk, n = 1, loc = 7
    }
    void TearDown() override {
        // A test that stops at an assertion may leave simulated failures pending, and these would
        // break the writes of the next test.
        platform::SimulateWriteFailures(0);
        SystemData().Reset();
    }
    std::string Log() { return game.ErrorLog(); }
    // The click ends the wait and the frame then runs the script to its next \clk. From the start
    // position this takes n from 1 to 8000 and the routines from 2 to 1.
    void ClickOn() {
        t->Click();
        t->Frame();
    }

    // Declared before the thread because members are destroyed in reverse order: the thread, built
    // on this game, must go first.
    TTestGame game;
    std::unique_ptr<TTestThread> t;
};

TEST_F(SaveGameTest, EveryFilledPartComesBack) {
    TZuvScript& s = t->Script();
    ASSERT_EQ(t->Routines(), 2);
    ASSERT_EQ(t->Int("loc"), 7);
    s.Path().AddEntry("bg");
    s.SystemKey().AddKey(13, "click", "@@label", "5");
    s.Reader().AddReplace("foo", "bar", 0);
    s.Settings().SetText(TZuvEngineSettings::kSaveText1, 64, "Chapter 1");
    s.Settings().SetInt(TZuvEngineSettings::kCommandsPerFrame, 77);
    auto camera = std::make_unique<TRecordingCamera>();
    // The script takes ownership at SetCamera; this pointer stays usable as long as the script
    // keeps that camera.
    TRecordingCamera* cam = camera.get();
    cam->zoom = 250;
    cam->name = "close-up";
    s.SetCamera(std::move(camera));
    // Copied after the last setting and before the save, so that the whole block can be compared
    // once the game is loaded again.
    const auto blockBefore = s.Settings().Bytes();

    ASSERT_TRUE(SaveGame(s, "slot1.svd", true)) << Log();

    // Move on and change every part.
    ClickOn();
    ASSERT_EQ(t->Int("n"), 8000);
    ASSERT_EQ(t->Routines(), 1);
    s.Path().AddEntry("fg");
    s.SystemKey().ClearKeys();
    s.Reader().ClearReplace();
    s.Settings().SetInt(TZuvEngineSettings::kCommandsPerFrame, 5);
    cam->zoom = 1;
    cam->name.clear();

    ASSERT_TRUE(LoadGame(s, "slot1.svd")) << Log();
    EXPECT_EQ(t->Routines(), 2);
    EXPECT_EQ(t->State(), TRoutineState::Click);
    EXPECT_EQ(t->Int("n"), 1);
    EXPECT_EQ(t->Int("loc"), 7);
    // The path keeps entries with a closing backslash, so "bg" is expected as "bg\". "fg" was
    // added after the save and must be gone: a load replaces the list and does not add to it.
    EXPECT_EQ(s.Path().Entries(), std::vector<std::string>{"bg\\"});
    ASSERT_EQ(s.SystemKey().Keys().size(), 1u);
    EXPECT_EQ(s.SystemKey().Keys()[0].actionText, "@@label");
    ASSERT_EQ(s.Reader().ReplaceTable().size(), 1u);
    EXPECT_EQ(s.Reader().ReplaceTable()[0].replacement, "bar");
    EXPECT_EQ(cam->zoom, 250);
    EXPECT_EQ(cam->name, "close-up");
    // The two marker bytes are 1 after the load, whatever they held before. They are set back to
    // their earlier values so that the other bytes can be compared exactly.
    auto blockAfter = s.Settings().Bytes();
    EXPECT_EQ(blockAfter[TZuvEngineSettings::kMarkerText], 1);
    EXPECT_EQ(blockAfter[TZuvEngineSettings::kMarkerFlash], 1);
    blockAfter[TZuvEngineSettings::kMarkerText] = blockBefore[TZuvEngineSettings::kMarkerText];
    blockAfter[TZuvEngineSettings::kMarkerFlash] = blockBefore[TZuvEngineSettings::kMarkerFlash];
    EXPECT_EQ(blockAfter, blockBefore);

    // The script goes on from where it was saved.
    ClickOn();
    // Reaching 8000 again needs both the saved local value 7 and the saved return place in @@top;
    // a load that lost either could not get there.
    EXPECT_EQ(t->Int("n"), 8000);
    EXPECT_FALSE(t->Error()) << Log();

    TZuvSaveData header(SystemData().CodeKey);
    ASSERT_TRUE(header.LoadFromFile("SaveData\\slot1.svd", false, false));
    EXPECT_EQ(header.SaveText(0), "Chapter 1");
    EXPECT_EQ(header.Header()[16], 1) << "saves are always scrambled";
}

TEST_F(SaveGameTest, ThumbnailComesFromTheScreen) {
    t->Script().SetGraphic(std::make_unique<TThumbnailGraphic>());
    // The thumbnail size is taken from these two fields when saving, not from the 800 by 600
    // screen.
    SystemData().ThumWidth = 40;
    SystemData().ThumHeight = 30;
    ASSERT_TRUE(SaveGame(t->Script(), "thumb.svd", false));
    TZuvSaveData d(SystemData().CodeKey);
    ASSERT_TRUE(d.LoadFromFile("SaveData\\thumb.svd", false, true));
    ASSERT_NE(d.Thumbnail(), nullptr);
    EXPECT_EQ(d.Thumbnail()->PictureWidth(), 40);
    EXPECT_EQ(d.Thumbnail()->PictureHeight(), 30);
    // This is the last pixel of a 40 by 30 picture, so the colour has to reach the far corner.
    EXPECT_EQ(d.Thumbnail()->At(39, 29) & 0xF8F8F8u, 0xF80000u);
    EXPECT_EQ(d.Header()[17], 0);
}

TEST_F(SaveGameTest, ASaveOfAnotherGameIsRefusedAndTheGameGoesOn) {
    ASSERT_TRUE(SaveGame(t->Script(), "slot.svd", true));
    ClickOn();
    // The key changes after the save was written, so the file now carries the signature of a
    // different key.
    SystemData().CodeKey ^= 0x10;
    EXPECT_FALSE(LoadGame(t->Script(), "slot.svd"));
    EXPECT_EQ(t->window.notices.size(), 1u) << "the notice ReadSaveFileError is shown";
    // The running game had moved on to 8000 and one routine; the values from the save, 1 and 2,
    // must not appear.
    EXPECT_EQ(t->Int("n"), 8000);
    EXPECT_EQ(t->Routines(), 1);
    EXPECT_NE(Log().find("signature"), std::string::npos) << Log();
    EXPECT_FALSE(t->Error()) << "a refused save does not stop the game";

    EXPECT_FALSE(LoadGame(t->Script(), "missing.svd"));
    // The count still includes the notice from the refused file above, so 1 means that no new one
    // was shown.
    EXPECT_EQ(t->window.notices.size(), 1u) << "a missing file shows no notice";
}

TEST_F(SaveGameTest, AStateThatCannotBeRestoredWholeLeavesTheRunningGame) {
    TZuvScript& s = t->Script();
    auto camera = std::make_unique<TRecordingCamera>();
    TRecordingCamera* cam = camera.get();
    s.SetCamera(std::move(camera));
    cam->zoom = 3;
    ASSERT_TRUE(SaveGame(s, "good.svd", true));
    // This good state is the base for the damaged ones, which are sealed afresh; the checksum
    // passes and the load fails only while it reads the parts.
    const std::string state = StateOf("good.svd");

    ClickOn();  // the running game: n = 8000, one routine, camera zoom 9
    cam->zoom = 9;
    // Set after the save was made, so a failed load that replaced or cleared it would be noticed.
    s.SetExtraFrameEventLabel("@@tick");
    // Cut inside the variable stores: the thread record, reader, path, keys and camera load,
    // then the stores fail.
    const size_t cut = state.size() - TZuvEngineSettings::kSize - 2 - kInterpreterStateBytes - 20;
    // The cases are a cut inside the stores, three bytes, nothing at all, and one byte short. The
    // last is the hardest, because almost everything has been read before the load fails and all
    // of it must be undone.
    const std::string damaged[] = {state.substr(0, cut), state.substr(0, 3), std::string(),
                                   state.substr(0, state.size() - 1)};
    for (const std::string& bad : damaged) {
        WriteSave("bad.svd", bad);
        // Notices add up over the loop, so each round compares with the count just before its own
        // load.
        const size_t notices = t->window.notices.size();
        EXPECT_FALSE(LoadGame(s, "bad.svd")) << bad.size();
        EXPECT_EQ(t->window.notices.size(), notices + 1);
        EXPECT_EQ(t->Int("n"), 8000);
        EXPECT_EQ(t->Routines(), 1);
        EXPECT_EQ(cam->zoom, 9) << "parts of later subsystems are put back as well";
        EXPECT_EQ(s.ExtraFrameEventLabel(), "@@tick");
    }
    EXPECT_FALSE(t->Error()) << Log();
    // A frame without a click must not move the script on; the wait itself has to survive the
    // failed loads.
    t->Frame();
    EXPECT_EQ(t->Int("n"), 8000) << "the running game still waits where it was";
    EXPECT_EQ(t->State(), TRoutineState::Click);
}

TEST_F(SaveGameTest, AnInterruptedSaveLeavesTheOldSlotReadable) {
    TZuvScript& s = t->Script();
    ASSERT_TRUE(SaveGame(s, "slot.svd", true));
    // Both files are kept byte for byte, because saving a game writes the system data as well as
    // the slot.
    const std::string before = ReadDisk(SaveDir(game) / "slot.svd");
    const std::string systemBefore = ReadDisk(SaveDir(game) / "SystemData.dat");
    ClickOn();
    // Fail the two system data writes and the save file itself after their data went out.
    platform::SimulateWriteFailures(3);
    // With all three writes failing, the save must report failure and leave the earlier contents
    // of both files in place.
    EXPECT_FALSE(SaveGame(s, "slot.svd", true));
    platform::SimulateWriteFailures(0);
    EXPECT_EQ(ReadDisk(SaveDir(game) / "slot.svd"), before);
    EXPECT_EQ(ReadDisk(SaveDir(game) / "SystemData.dat"), systemBefore);
    // New data goes to a temporary file first; a failed write must not leave one behind in the
    // save folder.
    for (const auto& e : std::filesystem::directory_iterator(SaveDir(game)))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    ASSERT_TRUE(LoadGame(s, "slot.svd"));
    // The value comes from the first save. 8000 would mean that the interrupted save had reached
    // the slot after all.
    EXPECT_EQ(t->Int("n"), 1);
}

// The same list of names goes through saving, loading, deleting, copying and system data, since
// each of these builds a path from a name. The name with a zero byte is given with its length of
// 6, as a plain literal would end at the zero.
TEST_F(SaveGameTest, NamesStayInsideTheSaveFolder) {
    TZuvScript& s = t->Script();
    // A lead byte before "/" or at the end makes no character: "/" is still a separator on disk,
    // and a name that is no valid code page 932 is refused.
    const std::string bad[] = {"", "..", "..\\x.svd", "../x.svd", "\\x.svd", "/tmp/x.svd", "sub\\x.svd", "c:x.svd",
                               "a..b", "x\n", "\x81/x.svd", "x.svd\x81", std::string("x\0.svd", 6), "\xA0x.svd"};
    // These folders make an escape possible: if "/" after the lead byte were taken as a separator,
    // the write would find an existing folder and succeed. Without them it would fail anyway and
    // prove nothing.
    std::filesystem::create_directories(SaveDir(game) / "\xEF\xBF\xBD");  // what the lead byte alone becomes
    std::filesystem::create_directories(SaveDir(game) / "\x81");
    for (const std::string& name : bad) {
        // Errors are cleared for each name, otherwise the first refusal would satisfy the error
        // check for all later names.
        game.ClearErrors();
        EXPECT_FALSE(SaveGame(s, name, true)) << name;
        EXPECT_TRUE(t->Error()) << "refused with an error in the log: " << name;
        EXPECT_FALSE(LoadGame(s, name)) << name;
        EXPECT_FALSE(DeleteSave(name)) << name;
        EXPECT_FALSE(CopySave("x.svd", name)) << name;
        EXPECT_FALSE(SaveSystemData(s, name)) << name;
    }
    game.ClearErrors();
    // This is where "../x.svd" would end up, one level above the save folder.
    EXPECT_FALSE(std::filesystem::exists(game.Root() / "x.svd"));
    EXPECT_TRUE(std::filesystem::is_empty(SaveDir(game) / "\xEF\xBF\xBD"));
    EXPECT_TRUE(std::filesystem::is_empty(SaveDir(game) / "\x81"));

    // A double-byte character whose trail byte is 0x5C is no separator.
    const std::string table = Sjis("表.svd");
    // Checks the premise of this case: in code page 932 the character is 0x95 0x5C, and its second
    // byte equals a backslash. A check by single bytes would refuse this good name.
    ASSERT_EQ(table[1], '\\');
    EXPECT_TRUE(SaveGame(s, table, true)) << Log();
    EXPECT_TRUE(SaveExists(table));
    EXPECT_TRUE(LoadGame(s, table)) << Log();
}

TEST_F(SaveGameTest, CopyAndDelete) {
    ASSERT_TRUE(SaveGame(t->Script(), "a.svd", true));
    EXPECT_TRUE(CopySave("a.svd", "b.svd"));
    EXPECT_EQ(ReadDisk(SaveDir(game) / "b.svd"), ReadDisk(SaveDir(game) / "a.svd"));
    EXPECT_FALSE(CopySave("none.svd", "c.svd"));
    // A copy from a missing source must not create an empty target.
    EXPECT_FALSE(SaveExists("c.svd"));

    // The target has contents before the failing copy, so the test can tell an untouched file from
    // one emptied or half written.
    WriteDisk(SaveDir(game) / "c.svd", "old");
    platform::SimulateWriteFailures(1);
    EXPECT_FALSE(CopySave("a.svd", "c.svd"));
    platform::SimulateWriteFailures(0);
    EXPECT_EQ(ReadDisk(SaveDir(game) / "c.svd"), "old") << "a failed copy leaves the target whole";

    EXPECT_TRUE(DeleteSave("b.svd"));
    EXPECT_FALSE(SaveExists("b.svd"));
    // Deleting a file that is already gone returns false, so the result tells whether something
    // was removed.
    EXPECT_FALSE(DeleteSave("b.svd"));

    // Replaces the four texts of an existing save. The state is loaded again at the end, since the
    // rewrite has to carry it over along with the compressed flag.
    ASSERT_TRUE(RewriteSaveTexts("a.svd", {"new 1", "", "", Sjis("四")}));
    TZuvSaveData d(SystemData().CodeKey);
    ASSERT_TRUE(d.LoadFromFile("SaveData\\a.svd", true, false));
    EXPECT_EQ(d.SaveText(0), "new 1");
    EXPECT_EQ(d.SaveText(3), Sjis("四"));
    EXPECT_EQ(d.Header()[17], 1);
    ASSERT_TRUE(LoadGame(t->Script(), "a.svd")) << "the state survives rewriting the texts";
}

TEST_F(SaveGameTest, SystemDataRoundTripAndFallBack) {
    TZuvScript& s = t->Script();
    t->Run("\\svar,int,sv\\cal,sv=5");
    game.readLog.SetNumber("startup.s@@top", 3, false);
    game.pathLog.SetNumber("bg.png", 2, false);
    // The main file and the backup are both written while sv is 5, so either can restore that
    // value later.
    ASSERT_TRUE(SaveSystemData(s, kSystemDataFile));
    ASSERT_TRUE(SaveSystemData(s, kSystemDataBackup));

    // The variable is changed and the read log emptied before the load, so 5 and 3 can come only
    // from the file.
    t->Run("\\cal,sv=9");
    game.readLog.Clear();
    ASSERT_TRUE(LoadSystemData(s, kSystemDataFile));
    EXPECT_EQ(t->Int("sv"), 5);
    EXPECT_EQ(game.readLog.GetNumber("startup.s@@top"), 3);
    EXPECT_EQ(game.pathLog.GetNumber("bg.png"), 2);

    // A damaged file changes nothing; the start falls back to the backup.
    t->Run("\\cal,sv=9");
    std::string bytes = ReadDisk(SaveDir(game) / "SystemData.dat");
    // One flipped bit is enough to make the main file unreadable; the backup stays whole.
    bytes[12 + 100] = static_cast<char>(bytes[12 + 100] ^ 1);
    WriteDisk(SaveDir(game) / "SystemData.dat", bytes);
    EXPECT_FALSE(LoadSystemData(s, kSystemDataFile));
    // The 9 shows that the damaged file was refused before it changed the variable.
    // LoadSystemDataAtStart then brings back 5 from the backup.
    EXPECT_EQ(t->Int("sv"), 9);
    EXPECT_TRUE(LoadSystemDataAtStart(s));
    EXPECT_EQ(t->Int("sv"), 5);

    // Another game's key is refused.
    SystemData().CodeKey ^= 1;
    // Both files carry the signature of the old key, so the backup cannot help this time and sv
    // must stay 9.
    t->Run("\\cal,sv=9");
    EXPECT_FALSE(LoadSystemDataAtStart(s));
    EXPECT_EQ(t->Int("sv"), 9);
    // A missing usable system data file must not put the thread into its error state, or a start
    // without one would stop the game.
    EXPECT_FALSE(t->Error()) << Log();
}

// The two cases differ in their result: the system thread gets false, while a thread that was
// never initialised gets true. Neither writes a file, so true does not prove that one exists.
TEST_F(SaveGameTest, SystemDataOfTheSystemThreadAndBeforeInitialisation) {
    TTestThread system(game, "SystemThread", t.get());
    EXPECT_FALSE(SaveSystemData(system.Script(), "sys.dat"));
    EXPECT_FALSE(std::filesystem::exists(SaveDir(game) / "sys.dat"));
    TZuvScript fresh("GameThread");
    EXPECT_TRUE(SaveSystemData(fresh, "fresh.dat"));
    EXPECT_FALSE(std::filesystem::exists(SaveDir(game) / "fresh.dat"));
}

TEST_F(SaveGameTest, SystemDataLoadsAtThreadInitialisation) {
    t->Run("\\svar,int,sv\\cal,sv=42");
    ASSERT_TRUE(SaveSystemData(t->Script(), kSystemDataFile));
    TZuvScript next("GameThread");
    // The hooks must be installed before Initialise, because the system data is loaded during that
    // call.
    InstallSaveDataHooks(next);
    TZuvScriptParts parts;
    ASSERT_TRUE(next.Initialise(parts));
    // The new thread never declares sv, so the variable and its value both come from the file.
    EXPECT_EQ(next.Evaluate("sv").number, 42);
}

// A thread with the Flash player and backlog data of later subsystems, to see their records in
// their places and the two markers of the settings block at work.
class MarkerTest : public ::testing::Test {
protected:
    // Sets the thread up by hand, since the parts must be given to Initialise. The script then
    // runs to the first \clk, where n is 1.
    void SetUp() override {
        SystemData().Reset();
        game.AddText("StartUp.s", kScript);
        ASSERT_TRUE(game.Build()) << game.BuildError();
        TZuvScriptParts parts;
        parts.mainWindow = &window;
        parts.flash = &flash;
        parts.backlog = &backlog;
        parts.readLog = &game.readLog;
        parts.pathLog = &game.pathLog;
        ASSERT_TRUE(s.Initialise(parts));
        s.ExecuteLine("\\go,\"@@top\",\"StartUp.s\"");
        s.Step(10, true, true);
    }

    // The script is the last member and so is destroyed first; the log, window, Flash and backlog
    // objects that it was given pointers to outlive it.
    TTestGame game;
    test::TFakeMainWindow window;
    TFakeFlash flash;
    TFakeBacklog backlog;
    TZuvScript s{"GameThread"};
};

TEST_F(MarkerTest, TheMarkersAt943And944DecideTheOptionalParts) {
    flash.frame = 12;
    backlog.newest = Sjis("最新のテキスト");
    ASSERT_TRUE(SaveGame(s, "m.svd", true));
    TZuvSaveData header(SystemData().CodeKey);
    ASSERT_TRUE(header.LoadFromFile("SaveData\\m.svd", false, false));
    EXPECT_EQ(header.Excerpt(), Sjis("最新のテキスト"));

    const std::string state = StateOf("m.svd");
    // The end of the state: settings block, the current text (2 bytes), 1026 bytes, Flash (its
    // length and 4 bytes).
    const size_t flashSize = 8;
    // The start of the settings block is found by counting back from the end, because the parts
    // before it vary in length. The two assertions below stop the test if the count is wrong.
    const size_t block = state.size() - flashSize - kInterpreterStateBytes - 2 - TZuvEngineSettings::kSize;
    ASSERT_EQ(uint8_t(state[block + 943]), 1);
    ASSERT_EQ(uint8_t(state[block + 944]), 1);
    const std::string head = state.substr(0, block);
    const std::string settings = state.substr(block, TZuvEngineSettings::kSize);
    const std::string text = state.substr(block + TZuvEngineSettings::kSize, 2);
    // Zeros take the place of the saved bytes, and such states still load; their length matters
    // here and not their contents.
    const std::string interpreter(kInterpreterStateBytes, '\0');
    const std::string flashRecord = state.substr(state.size() - flashSize);
    // Works on a copy of the settings, so one case cannot affect another. The result ends with the
    // block; the caller appends the parts that should follow it.
    auto withMarkers = [&](uint8_t a, uint8_t b) {
        std::string k = settings;
        k[943] = static_cast<char>(a);
        k[944] = static_cast<char>(b);
        return head + k;
    };

    // Markers and contents must agree. With the text marked but missing, the first 2 of the 1026
    // bytes are taken as the text, and 1024 remain where 1026 are needed, so the load must fail.
    const struct {
        const char* what;
        std::string state;
        bool loads;
        int flashLoads;
    } cases[] = {
        {"both parts", withMarkers(1, 1) + text + interpreter + flashRecord, true, 1},
        {"an older file without either part", withMarkers(0, 0) + interpreter, true, 0},
        {"text only", withMarkers(1, 0) + text + interpreter, true, 0},
        {"Flash only", withMarkers(0, 1) + interpreter + flashRecord, true, 1},
        {"marker 1 set but the text missing", withMarkers(1, 0) + interpreter, false, 0},
        {"marker 2 set but the Flash record missing", withMarkers(0, 1) + interpreter, false, 0},
    };
    for (const auto& c : cases) {
        WriteSave("v.svd", c.state);
        // The frame is cleared so that 12 can come only from the record, and 0 shows that an
        // unmarked record was not read.
        flash.frame = 0;
        flash.loads = 0;
        EXPECT_EQ(LoadGame(s, "v.svd"), c.loads) << c.what;
        // The Flash counts are compared for successful loads only, because a failed load puts the
        // running game back and may read the Flash record in doing so.
        if (c.loads) {
            EXPECT_EQ(flash.loads, c.flashLoads) << c.what;
            EXPECT_EQ(flash.frame, c.flashLoads ? 12 : 0) << c.what;
            EXPECT_EQ(backlog.newest, Sjis("最新のテキスト")) << c.what;
        }
    }
}

// Saves made while a subsystem had no saved state of its own (an empty record) load after it
// has one, and the other way round; files of the plain layout written before records carried
// their length still load; damaged lengths and records that do not read whole are refused.
TEST_F(MarkerTest, EmptyAndFilledPartsLoadWhicheverBuildWroteThem) {
    TTestThread inert(game);  // every part an inert stand-in
    inert.Go();
    inert.Frame();
    ASSERT_EQ(inert.Int("n"), 1);
    // Writes the state straight to memory in the chosen layout, with no header or seal; WriteSave
    // adds these when a case is tried.
    auto stateOf = [](TZuvScript& t, TGameStateLayout layout) {
        TMemoryStream m;
        EXPECT_TRUE(WriteGameState(t, m, layout));
        return m.Bytes();
    };
    const std::string emptyParts = stateOf(inert.Script(), TGameStateLayout::FramedParts);
    flash.frame = 12;
    backlog.newest = "kept";
    const std::string filledParts = stateOf(s, TGameStateLayout::FramedParts);
    // The framed Flash record at the end: its length, then the frame number.
    ASSERT_EQ(filledParts.substr(filledParts.size() - 8, 4), std::string("\x04\0\0\0", 4));

    struct Case {
        const char* what;
        TZuvScript* into;
        std::string state;
        TGameStateLayout layout;
        bool loads;
        int flashLoads;  // a failed load puts the running game back, which reads the Flash record too
    };
    std::string shortRecord = filledParts;
    shortRecord.replace(shortRecord.size() - 8, 4, std::string("\x09\0\0\0", 4));  // 9 bytes where 4 remain
    // Four more bytes at the end move the length field to 12 before the end: 4 bytes of length, 4
    // of frame number and 4 extra. A length of 8 then fits the state, but the part reads only half
    // of it.
    std::string unreadTail = filledParts + std::string(4, '\0');
    unreadTail.replace(unreadTail.size() - 12, 4, std::string("\x08\0\0\0", 4));  // the part reads 4 of 8
    // The counts of failed loads show when the refusal came. A record that is too long is refused
    // before its part reads it, so the one load is the putting back. The half-read record is read
    // once, refused, and then the game is put back, which makes two.
    const Case cases[] = {
        {"empty records into filled parts", &s, emptyParts, TGameStateLayout::FramedParts, true, 0},
        {"filled records into inert parts", &inert.Script(), filledParts, TGameStateLayout::FramedParts, true, 0},
        {"filled records into filled parts", &s, filledParts, TGameStateLayout::FramedParts, true, 1},
        {"a plain file of inert parts", &inert.Script(), stateOf(inert.Script(), TGameStateLayout::Plain),
         TGameStateLayout::Plain, true, 0},
        {"a plain file of filled parts", &s, stateOf(s, TGameStateLayout::Plain), TGameStateLayout::Plain, true, 1},
        {"a record longer than the state", &s, shortRecord, TGameStateLayout::FramedParts, false, 1},
        {"a record its part does not read whole", &s, unreadTail, TGameStateLayout::FramedParts, false, 2},
    };
    for (const Case& c : cases) {
        WriteSave("parts.svd", c.state, c.layout);
        flash.loads = 0;
        flash.frame = 0;
        // Differs from the saved "kept", so the test can tell a filled record from an empty one,
        // which must leave the part as it was.
        backlog.newest = "untouched";
        EXPECT_EQ(LoadGame(*c.into, "parts.svd"), c.loads) << c.what;
        EXPECT_EQ(flash.loads, c.flashLoads) << c.what;
        if (c.loads) {
            // Both threads were saved at the same place in the script, so n is 1 whichever of them
            // wrote the state.
            EXPECT_EQ(c.into->Evaluate("n").number, 1) << c.what;
            EXPECT_EQ(flash.frame, c.flashLoads ? 12 : 0) << c.what;
        }
        if (c.loads && c.into == &s) {
            EXPECT_EQ(backlog.newest, c.flashLoads ? "kept" : "untouched") << c.what;
        }
    }

    // A layout this engine does not know is refused before anything changes.
    TZuvSaveData d(SystemData().CodeKey);
    d.Prepare("", "", "", "", "");
    // The state itself is good and loaded in a case above, so the layout number alone must cause
    // the refusal.
    d.SetState(TMemoryStream(filledParts));
    d.SetStateLayout(static_cast<TGameStateLayout>(2));
    ASSERT_TRUE(d.SaveToFile("SaveData\\future.svd", true, true));
    EXPECT_FALSE(LoadGame(s, "future.svd"));
    // The message has to give the unknown number, so that the log tells this refusal from that of
    // a damaged file.
    EXPECT_NE(game.ErrorLog().find("layout 2"), std::string::npos) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
