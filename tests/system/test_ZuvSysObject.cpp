// The `sys` object: every action request with its code and text, the settings-block fields at
// their offsets (defaults of empty elements, clamps, cuts), the skip mode, the texts beside the
// block, the frame event, frame time and call positions, and which thread each command reaches
// while the system thread addresses the game thread.
#include <gtest/gtest.h>

#include "headless/ZuvTestGame.h"
#include "script/ZuvEngineSettings.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSystemObjects.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;
using S = TZuvEngineSettings;

// The thread is declared after the game and so is destroyed before it, which matters because it is
// built on that game. Commands given to Run() go straight to the thread; the game's own script
// does not move until a test calls Go().
struct SysObject : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        // The script waits inside a subroutine, so the call-position test has two routines to look
        // at.
        game.AddText("StartUp.s", "@@top\n\\sub,@@inner\n\\clk\n@@inner\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        // Makes sys the current object, which is why the commands in the tests name no object.
        t->Run("\\scp,sys");
    }
    // A 32-bit field read straight from the block's bytes.
    static int32_t Field(const TZuvScript& s, size_t offset) {
        // The cast is needed because Settings() is called on a const script here; the bytes are
        // only read.
        const auto& b = const_cast<TZuvScript&>(s).Settings().Bytes();
        // Lowest byte first: 1E 00 00 00 gives 30. Each byte is widened to uint32_t before the
        // shift, since a top byte of 0x80 or more would otherwise be shifted into the sign bit of
        // an int.
        return static_cast<int32_t>(uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
                                    uint32_t(b[offset + 3]) << 24);
    }
    // A text field is one length byte followed by the text, so "Chapter1" lies as 08 and eight
    // bytes. Bytes left behind by an older, longer text are not seen, because the length decides
    // where reading stops.
    static std::string TextField(TZuvScript& s, size_t offset) {
        const auto& b = s.Settings().Bytes();
        return std::string(reinterpret_cast<const char*>(&b[offset + 1]), b[offset]);
    }
};

// Commands without a label must leave an empty text rather than the one before. Quotes around an
// element are dropped, and a Go request with a file joins label and file with a comma, as in
// "@@start,a.s".
TEST_F(SysObject, ActionRequestsCarryTheirCodeAndText) {
    const struct {
        const char* command;
        TActionRequest request;
        const char* text;
    } cases[] = {
        {"\\c,@@cfg", TActionRequest::Config, "@@cfg"},  {"\\e", TActionRequest::Leave, ""},
        {"\\h,@@log", TActionRequest::Backlog, "@@log"}, {"\\l", TActionRequest::Load, ""},
        {"\\m,\"@@menu\"", TActionRequest::Menu, "@@menu"}, {"\\s,@@save", TActionRequest::Save, "@@save"},
        {"\\ee,@@bye", TActionRequest::Exit, "@@bye"},   {"\\rr", TActionRequest::Reset, ""},
        {"\\ql,@@q", TActionRequest::QuickLoad, "@@q"},  {"\\qs", TActionRequest::QuickSave, ""},
        {"\\rsr,@@back", TActionRequest::SceneReturn, "@@back"}, {"\\fm", TActionRequest::Minimize, ""},
        {"\\r,@@start,\"a.s\"", TActionRequest::Go, "@@start,a.s"},
    };
    for (const auto& k : cases) {
        t->Run(k.command);
        EXPECT_EQ(t->Script().ActionRequest(), k.request) << k.command;
        EXPECT_EQ(t->Script().ActionText(), k.text) << k.command;
        // Without this, a command that requested nothing would leave the previous case's request
        // standing.
        t->Script().ClearActionRequest();
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// A mask command without an element sets every bit its field uses: 268435455 is 0x0FFFFFFF, 28
// bits, and 16777215 is 0xFFFFFF, 24 bits. A command count of zero or less is replaced by 10000,
// so \run,0 and \run,-5 end alike.
TEST_F(SysObject, SettingsFieldsLieAtTheirOffsets) {
    const struct {
        const char* command;
        size_t offset;
        int32_t expected;
    } cases[] = {
        {"\\lk,5", S::kLockMask, 5},          {"\\lk", S::kLockMask, 268435455},
        {"\\lkc,7", S::kCustomLockMask, 7},   {"\\ckc,9", S::kCustomMarkMask, 9},
        {"\\in,3", S::kInputLayerMask, 3},    {"\\in", S::kInputLayerMask, 16777215},
        {"\\out,4", S::kDrawLayerMask, 4},    {"\\out", S::kDrawLayerMask, 16777215},
        {"\\run,30", S::kCommandsPerFrame, 30}, {"\\run,0", S::kCommandsPerFrame, 10000},
        {"\\run,-5", S::kCommandsPerFrame, 10000},
    };
    for (const auto& k : cases) {
        t->Run(k.command);
        // Read from the raw bytes and not through an accessor, so a field that moved within the
        // block is noticed even if setter and getter moved together.
        EXPECT_EQ(Field(t->Script(), k.offset), k.expected) << k.command;
    }
    // Set, then ask through the script's own query. \ss keeps a flag and not the number, so 5
    // reads back as 1.
    const struct {
        const char* set;
        const char* query;
        int32_t expected;
    } queries[] = {
        {"\\lk,11", "\\?lk", 11},  {"\\lkc,12", "\\?lkc", 12}, {"\\ckc,13", "\\?ckc", 13}, {"\\in,14", "\\?in", 14},
        {"\\out,15", "\\?out", 15}, {"\\run,16", "\\?run", 16}, {"\\ss,5", "\\?ss", 1},     {"\\ss,0", "\\?ss", 0},
        {"\\ap,250", "\\?ap", 250},
    };
    for (const auto& k : queries) {
        t->Run(k.set);
        t->Run(k.query);
        EXPECT_EQ(t->ResultInt(), k.expected) << k.set;
    }
    // The table ended with \ss,0, so the flag is set once more before its byte is checked. The
    // delay of 250 is still the one set by the last \ap case; it is kept in the shared state and
    // not in this thread's block.
    t->Run("\\ss,5");
    EXPECT_EQ(t->Script().Settings().Byte(S::kSceneSkip), 1);
    EXPECT_EQ(t->Script().Shared().autoModeDelay, 250);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(SysObject, SaveTextsLoseBracketsAndAreCutAtSixtyThreeBytes) {
    t->Run("\\n,\"Chapter[x]1\"");
    EXPECT_EQ(TextField(t->Script(), S::kSaveText1), "Chapter1");
    // The four save texts lie 64 bytes apart, one length byte and up to 63 bytes of text each. The
    // elements missing from the command leave the other three empty.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(TextField(t->Script(), S::kSaveText1 + 64 * size_t(i)), "") << i;
    // Brackets are counted and text is copied at depth 0. In "b[[c]d]e" the depth goes 1, 2, 1, 0,
    // so "be" remains. In "x]y[z]w" the first ] takes it to -1 and y is lost, [ returns it to 0
    // and z is kept, and the next ] drops w.
    t->Run("\\n,\"a\",\"b[[c]d]e\",\"x]y[z]w\",\"" + std::string(70, 'q') + "\"");
    t->Run("\\?n");
    EXPECT_EQ(t->ResultStr(0), "a");
    EXPECT_EQ(t->ResultStr(1), "be");
    EXPECT_EQ(t->ResultStr(2), "xz") << "after an unmatched ] nothing is copied until [ brings the depth back";
    EXPECT_EQ(t->ResultStr(3), std::string(63, 'q'));
    // The cut ignores double-byte characters: 32 two-byte characters are cut inside the last one.
    std::string wide;
    for (int i = 0; i < 32; ++i) wide += "\x82\xa0";
    EXPECT_EQ(RemoveBracketedParts("\x95\x5b[x]"), "\x95\x5b") << "a trail byte 0x5B is no bracket";
    // The size passed is that of the whole field, so 64 leaves 63 bytes for text after the length
    // byte. Here that keeps 31 whole characters and the first byte of the 32nd.
    t->Script().Settings().SetText(S::kSaveText1, 64, wide);
    EXPECT_EQ(TextField(t->Script(), S::kSaveText1).size(), 63u);
}

// \p sets the thread's own mode and \?p reads it, while \skp reports the flag in the shared state.
// The flag is set directly here to show that the two are separate until \p,0 clears both.
TEST_F(SysObject, SkipModeAndTheGlobalSkipFlag) {
    t->Run("\\p,3\\?p");
    EXPECT_EQ(t->ResultInt(), 3);
    t->Run("\\p,5\\?p");
    EXPECT_EQ(t->ResultInt(), 3) << "\\p,5 changes nothing";
    t->Script().Shared().skipFlag = true;
    t->Run("\\skp");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Run("\\p,0\\?p");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_FALSE(t->Script().Shared().skipFlag) << "\\p,0 clears the global flag at once";
}

// The version, the captions and the \sr label are read back through their queries. The layout
// names set in the same line are fields of the settings block and are checked there.
TEST_F(SysObject, TextsBesideTheBlock) {
    t->Run("\\v,\"1.2\"\\fc,\"%title%\"\\tc,\"Game\"\\sr,@@ret\\hf,\"log.txt\"\\lf,\"load\"\\mf,\"menu\"\\sf,\"save\"");
    t->Run("\\?v");
    EXPECT_EQ(t->ResultStr(), "1.2");
    t->Run("\\?fc");
    EXPECT_EQ(t->ResultStr(), "%title%");
    // The caption also reaches the system-wide settings, and it is stored as written: %title% is
    // not replaced at this point.
    EXPECT_EQ(SystemData().FormCaption, "%title%");
    t->Run("\\?tc");
    EXPECT_EQ(t->ResultStr(), "Game");
    t->Run("\\?sr");
    EXPECT_EQ(t->ResultStr(), "@@ret");
    EXPECT_EQ(TextField(t->Script(), S::kBacklogLayout), "log.txt");
    EXPECT_EQ(TextField(t->Script(), S::kLoadLayout), "load");
    EXPECT_EQ(TextField(t->Script(), S::kMenuLayout), "menu");
    EXPECT_EQ(TextField(t->Script(), S::kSaveLayout), "save");
    // This field holds 127 bytes after its length byte, so the last 73 of the 200 are cut.
    t->Run("\\sret,\"" + std::string(200, 'r') + "\"");
    EXPECT_EQ(TextField(t->Script(), S::kSceneReturnLabel), std::string(127, 'r'));
}

TEST_F(SysObject, FrameEventFrameTimeAndCallPositions) {
    // Event names are compared without regard to case: set as "OnFrame", found as "ONFRAME".
    t->Run("\\eve,\"OnFrame\",@@tick\\?eve,\"ONFRAME\"");
    EXPECT_EQ(t->ResultStr(), "@@tick");
    EXPECT_EQ(t->Script().ExtraFrameEventLabel(), "@@tick");
    // An empty label removes the event. The frames run further down therefore have no @@tick to
    // call, a label this script does not contain.
    t->Run("\\eve,\"onframe\",");
    EXPECT_EQ(t->Script().ExtraFrameEventLabel(), "");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    t->Run("\\eve,\"frame\",@@tick");
    EXPECT_TRUE(t->Error());
    EXPECT_NE(game.ErrorLog().find("指定されたイベントはありません"), std::string::npos) << game.ErrorLog();
    // A thread in the error state is not stepped, so without this the frames below would do
    // nothing.
    game.ClearErrors();

    t->Go();
    // One frame carries the script from @@top through the \sub to the click wait in @@inner. Its
    // 10 ms are what \?mt reports afterwards.
    t->Frame(10);
    ASSERT_EQ(t->Routines(), 2) << "waiting inside @@inner";
    t->Run("\\scp,sys\\?mt");
    EXPECT_EQ(t->ResultStr(), "10");
    // Position 0 is the running routine, 1 its caller and so on outwards. With two routines, 2 and
    // above lie past the end and give empty texts and 0.
    t->Run("\\?mrd,1");
    EXPECT_EQ(t->ResultStr(0), "StartUp.s");
    EXPECT_EQ(t->ResultStr(1), "@@top");
    EXPECT_GT(t->ResultInt(), 0) << "the offset of the \\sub in its label";
    t->Run("\\?mrd,2");
    EXPECT_EQ(t->ResultStr(0), "");
    EXPECT_EQ(t->ResultInt(), 0);
    // A value is planted in the result first, so an empty answer proves that the query clears old
    // results and does not just leave them alone.
    t->Run("\\cal,ResultStr[0]=\"x\"\\?mrd,3");
    EXPECT_EQ(t->ResultStr(0), "") << "results cleared";
    t->Run("\\?mrd,0");
    EXPECT_EQ(t->ResultStr(0), "StartUp.s");
    EXPECT_EQ(t->ResultStr(1), "@@inner");
    // The next frame is given 10 ms again but must report 0.
    t->Script().FreezeTime();
    t->Frame(10);
    t->Run("\\?mt");
    EXPECT_EQ(t->ResultStr(), "0") << "a frozen frame";
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// The system thread with its switch set reaches the game thread's settings and texts, while its
// requests and frame event stay its own.
TEST_F(SysObject, PartnerSwitchPicksTheThreadPerCommand) {
    // The third argument makes the game thread the partner, and \srct,1 turns the switch on. From
    // then on \lk, \n and \v act on the partner, while \e and \eve act on the thread that runs
    // them.
    TTestThread sys(game, "SystemThread", t.get());
    sys.Run("\\srct,1\\scp,sys\\lk,5\\n,\"game\"\\v,\"g\"\\e\\eve,\"onframe\",@@s");
    EXPECT_EQ(t->Script().Settings().LockMask(), 5);
    EXPECT_NE(sys.Script().Settings().LockMask(), 5);
    EXPECT_EQ(TextField(t->Script(), S::kSaveText1), "game");
    EXPECT_EQ(t->Script().VersionText(), "g");
    EXPECT_EQ(sys.Script().ActionRequest(), TActionRequest::Leave);
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::None);
    sys.Script().ClearActionRequest();
    // Given again in a run of its own after the request is cleared, so the check does not depend
    // on whether commands behind \e in the same line are still carried out.
    sys.Run("\\eve,\"onframe\",@@s");
    EXPECT_EQ(sys.Script().ExtraFrameEventLabel(), "@@s");
    EXPECT_EQ(t->Script().ExtraFrameEventLabel(), "");
    EXPECT_FALSE(sys.Error()) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
