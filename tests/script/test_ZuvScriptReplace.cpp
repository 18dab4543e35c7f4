// The `rep` object (the reader's replacement rules and line prefixes) and the script-replacement
// library seen from a running script.
#include <gtest/gtest.h>

#include <filesystem>

#include "extensions/uScriptReplaceDLL.h"
#include "script/ZuvReaderLib.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Drives the reader's replacement rules through the script's rep object, and a replacement library
// loaded from the game folder, then checks the rule table, the prefixes and the effect on running
// lines. On request Start copies that library into the game's DLL folder and loads it before the
// game is built. The library is loaded through free functions and not held by the game, so
// TearDown has to unload it separately.
struct Rep : ::testing::Test {
    std::unique_ptr<TTestGame> game;
    std::unique_ptr<TTestThread> t;
    void Start(const std::string& top, bool withLibrary = false) {
        game = std::make_unique<TTestGame>();
        game->AddText("StartUp.s", "@@top\n" + top + "\n");
        if (withLibrary) {
            std::filesystem::create_directories(game->Root() / "DLL");
            std::filesystem::copy_file(ZUV_TEST_SCRREP, game->Root() / "DLL" / "SCRREP.so");
            ASSERT_TRUE(LoadScriptReplace(kScriptReplaceLibraryName));
        }
        ASSERT_TRUE(game->Build()) << game->BuildError();
        t = std::make_unique<TTestThread>(*game);
        t->Go();
        t->Frame();
    }
    void TearDown() override {
        FreeScriptReplace();
        t.reset();
        game.reset();
    }
};

TEST_F(Rep, CommandsEditTheReaderTableAndPrefixes) {
    Start("\\clk");
    // Rules are kept longest pattern first, and a pattern that differs only in case replaces the
    // earlier one: the four \a commands leave abcd, the abc entry now giving W, and ab.
    t->Run("\\scp,rep\\a,{abc},{X},0\\a,{ab},{Y},0\\a,{abcd},{Z},0\\a,{ABC},{W},0");
    // The reference stays bound to the reader's table, so the later edits show through it.
    const auto& table = t->Script().Reader().ReplaceTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].pattern, "abcd");
    EXPECT_EQ(table[1].replacement, "W");
    t->Run("\\d,{ab}\\et,{\\msg,\"}\\nt,{}");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(t->Script().Reader().TextLinePrefix(), "\\msg,\"");
    EXPECT_EQ(t->Script().Reader().EmptyLinePrefix(), "");
    // \?lk gives the enabled state, the reverse of what \lk sets: \lk,1 leads to 0.
    t->Run("\\lk,1\\?lk");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_EQ(t->Script().Reader().ReplaceEnabled(), 0);
    t->Run("\\lk,0\\?lk");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Run("\\i");
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(t->Script().Reader().TextLinePrefix(), "");
    // Pattern arguments outside braces are values.
    t->Run("\\gvar,str,p\\cal,p=\"q\"\\a,p,{r},0");
    EXPECT_EQ(table.at(0).pattern, "q");
    EXPECT_FALSE(t->Error()) << game->ErrorLog();
}

// The pattern is matched without regard to case, so \cal,setx reaches the calculator as \cal,x=7.
TEST_F(Rep, ReplacementRulesRewriteTheLinesThatFollow) {
    Start("\\gvar,int,x\n\\scp,rep\n\\a,{SETX},{x=7},0\n\\cal,setx\n\\clk");
    EXPECT_EQ(t->Int("x"), 7);
    EXPECT_FALSE(t->Error()) << game->ErrorLog();
}

TEST_F(Rep, TheLibraryRewritesLinesUntilReplacementIsLocked) {
    // The first frame ends with x at 42. After the click, \lk,1 turns replacement off, x=x+1 gives
    // 43, and the second SWAPME leaves x alone.
    Start("\\gvar,int,x\n\\cal,SWAPME\n\\clk\n\\scp,rep\n\\lk,1\n\\cal,x=x+1\n\\cal,SWAPME\n\\clk", true);
    EXPECT_EQ(t->Int("x"), 42);
    t->Click();
    t->Frame();
    EXPECT_EQ(t->Int("x"), 43);
    // With replacement off the last line reaches the calculator as written.
    EXPECT_NE(game->ErrorLog().find("SWAPME"), std::string::npos) << game->ErrorLog();
}

}  // namespace
