// The `dat` and `sdat` objects on real files: save, load (also from inside an object dispatch
// whose scope the load replaces), header queries, rewriting the texts (a failed write keeps the
// old save), copy and delete with their errors, and the shared system data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "headless/ZuvTestGame.h"
#include "platform/GameFiles.h"
#include "system/SystemConfigLib.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

// SetUp runs one frame of the script, so n is declared and holds 1 before a test body starts. A
// save made there carries n = 1, and the load checks rely on that number.
struct SaveObjects : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        SystemData().Reset();
        game.AddText("StartUp.s", "@@top\n\\var,int,n\n\\cal,n=1\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Go();
        t->Frame();
    }
    // The failure count and SystemData() are reached through free functions, not through the game
    // object, so whatever a test leaves in them would carry over into the next test's saves.
    void TearDown() override {
        platform::SimulateWriteFailures(0);
        SystemData().Reset();
    }
    std::filesystem::path SaveFile(const char* name) { return game.Root() / "SaveData" / name; }
    // The command goes to the scope left by the last \scp, so a test selects dat before it calls
    // this.
    int32_t Result(const std::string& command) {
        t->Command(command);
        return t->ResultInt();
    }
};

TEST_F(SaveObjects, SaveAndLoadRoundTrip) {
    t->Run("\\scp,sys\\n,\"first\",\"second\"\\scp,dat");
    EXPECT_EQ(Result("\\s,\"g1.svd\""), 1);
    EXPECT_TRUE(std::filesystem::exists(SaveFile("g1.svd")));
    // n must differ from the saved 1 here, or the check after the load would pass even if the load
    // restored nothing.
    t->Run("\\cal,n=5");
    EXPECT_EQ(Result("\\l,\"g1.svd\""), 1) << "set in the restored variables";
    EXPECT_EQ(t->Int("n"), 1);
    EXPECT_EQ(Result("\\l,\"missing.svd\""), 0);
    EXPECT_EQ(Result("\\s,\"..\\out.svd\""), 0) << "names stay inside the save folder";
    EXPECT_TRUE(t->Error()) << "the refused name is logged";
}

// The load replaces the thread, the running `dat` object and the scope included: the handler
// finishes on the retired object and the dispatch does not go on to the next object of the old
// scope (which would report the unknown command).
TEST_F(SaveObjects, LoadDuringObjectDispatchStopsTheScopeWalk) {
    t->Run("\\scp,dat\\s,\"g1.svd\"");
    // Three objects are now in scope and n is 9, while the save holds dat alone and n = 1, so the
    // checks below can tell the restored state from the running one.
    t->Run("\\cal,n=9\\scp,dat,math,misc");
    t->Command("\\l,\"g1.svd\"");
    EXPECT_EQ(t->Int("n"), 1);
    EXPECT_EQ(t->ResultInt(), 1);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    // No \scp comes before this query: it is answered through the scope that the load put back.
    t->Command("\\?g,\"g1.svd\"");
    EXPECT_EQ(t->ResultInt(), 1) << "the restored scope is the saved one (dat alone)";
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(SaveObjects, HeadersAreReadWithoutTheState) {
    t->Run("\\scp,sys\\n,\"A[memo]\",\"B\",\"C\",\"D\"\\scp,dat\\s,\"h.svd\"");
    // A file that exists but is no save, and a name with no file at all, both have to answer 0
    // without an entry in the error log.
    std::ofstream(SaveFile("junk.svd"), std::ios::binary) << "not a save";
    EXPECT_EQ(Result("\\g,\"h.svd\""), 1);
    EXPECT_EQ(Result("\\?g,\"junk.svd\""), 0);
    EXPECT_EQ(Result("\\?g,\"none.svd\""), 0);
    t->Command("\\gd,\"h.svd\"");
    // Slots 0, 1 and 3 are checked as year, month and hour, by range only, because the values come
    // from the time of the run.
    EXPECT_GE(t->ResultInt(0), 2020);
    EXPECT_GE(t->ResultInt(1), 1);
    EXPECT_LE(t->ResultInt(1), 12);
    EXPECT_LE(t->ResultInt(3), 23);
    // The text was set as "A[memo]"; the header query returns it without the bracketed part.
    EXPECT_EQ(t->ResultStr(0), "A");
    EXPECT_EQ(t->ResultStr(3), "D");
    // The slots still hold the date and texts of h.svd, so a failed query has to overwrite them
    // with 0 and empty text.
    t->Command("\\?gd,\"junk.svd\"");
    EXPECT_EQ(t->ResultInt(0), 0);
    EXPECT_EQ(t->ResultStr(0), "");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(SaveObjects, RewritingTextsKeepsTheOldSaveWhenTheWriteFails) {
    t->Run("\\scp,sys\\n,\"old\"\\scp,dat\\s,\"r.svd\"");
    EXPECT_EQ(Result("\\c,\"r.svd\",\"new1\",\"new2\""), 1);
    t->Command("\\gd,\"r.svd\"");
    EXPECT_EQ(t->ResultStr(0), "new1");
    EXPECT_EQ(t->ResultStr(1), "new2");
    EXPECT_EQ(t->ResultStr(2), "");
    platform::SimulateWriteFailures(1);
    EXPECT_EQ(Result("\\c,\"r.svd\",\"lost\""), 0);
    platform::SimulateWriteFailures(0);
    t->Command("\\gd,\"r.svd\"");
    EXPECT_EQ(t->ResultStr(0), "new1") << "the old save stays whole";
    // The load has to bring n back from 3 to 1, which shows that the game state outlived both the
    // successful rewrite of the texts and the failed one.
    t->Run("\\cal,n=3");
    EXPECT_EQ(Result("\\l,\"r.svd\""), 1) << "and still loads";
    EXPECT_EQ(t->Int("n"), 1);
    EXPECT_EQ(Result("\\c,\"none.svd\",\"x\""), 0);
}

TEST_F(SaveObjects, CopyAndDelete) {
    t->Run("\\scp,dat\\s,\"a.svd\"");
    EXPECT_EQ(Result("\\cp,\"a.svd\",\"b.svd\""), 1);
    EXPECT_EQ(Result("\\g,\"b.svd\""), 1);
    EXPECT_EQ(Result("\\d,\"a.svd\""), 1);
    // Deleting a file that is already gone, like copying from a missing source below, gives 0 but
    // logs nothing.
    EXPECT_EQ(Result("\\d,\"a.svd\""), 0);
    EXPECT_FALSE(std::filesystem::exists(SaveFile("a.svd")));
    EXPECT_EQ(Result("\\cp,\"none.svd\",\"c.svd\""), 0);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    // An empty destination name, unlike a missing source file, is reported as an error.
    t->Command("\\cp,\"b.svd\",\"\"");
    EXPECT_TRUE(t->Error());
    EXPECT_NE(game.ErrorLog().find("コピー元、コピー先ファイルを指定してください。"), std::string::npos) << game.ErrorLog();
    game.ClearErrors();
    // Seen from the save folder this path leads to the game's own pack file, so the delete must
    // refuse it and leave the file in place.
    EXPECT_EQ(Result("\\d,\"..\\GameData\\data0.pack\""), 0);
    EXPECT_TRUE(std::filesystem::exists(game.Root() / "GameData" / "data0.pack"));
}

TEST_F(SaveObjects, SystemDataKeepsTheSharedStore) {
    t->Run("\\svar,int,shared\\cal,shared=42\\scp,sdat\\s,\"sys.dat\"");
    EXPECT_TRUE(std::filesystem::exists(SaveFile("sys.dat")));
    // sdat is still in scope, so \i clears the shared store; the load that follows has to restore
    // the declaration of shared as well as its value 42.
    t->Run("\\i");
    EXPECT_THROW(t->Int("shared"), std::runtime_error) << "every shared variable is removed";
    t->Run("\\l,\"sys.dat\"");
    EXPECT_EQ(t->Int("shared"), 42);
    t->Run("\\l,\"none.dat\"");
    EXPECT_EQ(t->Int("shared"), 42) << "a missing file changes nothing";
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
