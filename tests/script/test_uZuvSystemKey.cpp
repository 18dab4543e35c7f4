// System keys: bindings, the first binding that fires, the disabled flag, the saved form, the
// action names, and the frame's key handling that turns them into clicks and requests.
#include <gtest/gtest.h>

#include "script/uZuvSystemKey.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Checks key bindings first alone, with a fake input that lists the active codes, and then inside
// a running thread. FindFiredKey goes through the bindings in the order they were added and
// returns the first whose code is active; ActionCode turns its action name into a number. In the
// KeyFrames tests a frame carries that result on into a click, a request or the end of a mode, so
// the input and the lock mask must be set before Frame is called.
TEST(SystemKey, FirstBindingPerCodeAndFirstFiringBindingWins) {
    TFakeInput input;
    TZuvSystemKey keys(&input);
    keys.AddKey(13, "click", "", "0");
    keys.AddKey(13, "menu", "", "0");  // same code: the first binding stays
    keys.AddKey(27, "nonsense", "", "0");
    keys.AddKey(65538, "menu", "@@m", "3");
    ASSERT_EQ(keys.Keys().size(), 3u);
    EXPECT_EQ(keys.Keys()[0].actionName, "click");
    EXPECT_EQ(keys.FindFiredKey(), nullptr);
    // Code 65538 is listed first here, yet 27 wins below because its binding was added earlier;
    // the order of the input does not count.
    input.active = {65538, 27};
    // The unknown action still stops the search: the menu key is not seen this frame.
    ASSERT_NE(keys.FindFiredKey(), nullptr);
    EXPECT_EQ(keys.FindFiredKey()->actionName, "nonsense");
    EXPECT_EQ(ActionCode("nonsense"), TKeyAction::None);
    keys.DeleteKey(27);
    EXPECT_EQ(keys.FindFiredKey()->actionText, "@@m");
    keys.SetDisabled(true);
    EXPECT_EQ(keys.FindFiredKey(), nullptr);
    // Clearing the keys also lifts the disabled flag.
    keys.ClearKeys();
    EXPECT_FALSE(keys.Disabled());
    EXPECT_TRUE(keys.Keys().empty());
}

TEST(SystemKey, ActionNames) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"click", 1},         {"KeyClick", 2},        {"skipclick", 3},        {"scenereturn", 24},
                 {"selectleft", 25},   {"selecttab100prev", 32}, {"custom", 33},        {"quickload", 20},
                 {"", 0},              {"clicks", 0}};
    // Names match without regard to case but only as a whole: "KeyClick" gives 2, while "clicks"
    // gives 0 like any unknown name. The numbers are pinned, so reordering the actions fails here.
    for (const Case& c : cases) EXPECT_EQ(static_cast<int>(ActionCode(c.name)), c.code) << c.name;
}

TEST(SystemKey, SavedFormRoundTripsAndRefusesDamage) {
    TZuvSystemKey keys;
    keys.AddKey(13, "click", "", "0");
    keys.AddKey(65538, "menu", "@@m", "3");
    keys.SetDisabled(true);
    TMemoryStream s;
    keys.SaveToStream(s);
    // 5 bytes of flag and count, 2 x 12 fixed bytes for the keys, then 6 and 8 bytes of text make
    // 43.
    EXPECT_EQ(s.Size(), 1u + 4 + 2 * (4 + 4 * 2) + 5 + 1 + 4 + 3 + 1);  // flag, count, codes, texts
    TZuvSystemKey loaded;
    s.Seek(0);
    loaded.LoadFromStream(s);
    ASSERT_EQ(loaded.Keys().size(), 2u);
    EXPECT_EQ(loaded.Keys()[1].actionText, "@@m");
    EXPECT_EQ(loaded.Keys()[1].numberText, "3");
    EXPECT_TRUE(loaded.Disabled());
    // The cuts leave an empty stream, a count that lacks its last byte, and a record short of just
    // its final byte.
    for (size_t cut : {size_t(0), size_t(4), s.Size() - 1}) {
        TMemoryStream part(s.Bytes().substr(0, cut));
        TZuvSystemKey k;
        EXPECT_THROW(k.LoadFromStream(part), EZuvError) << cut;
    }
    TMemoryStream huge(std::string("\0\xFF\xFF\xFF\x7F", 5));
    // The stream ends right after the count, so no key data backs the number it claims and loading
    // must throw.
    EXPECT_THROW(loaded.LoadFromStream(huge), EZuvError);
}

struct KeyFrames : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        // The assignment sits between two click waits, so n becomes 1 only once a click has passed
        // the first wait.
        game.AddText("StartUp.s", "@@top\n\\gvar,int,n\n\\clk\n\\cal,n=1\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Go();
        t->Frame();
    }
    void TearDown() override { t.reset(); }
};

TEST_F(KeyFrames, BoundKeysClickAndRequestThroughTheFrame) {
    t->Run("\\scp,skey\\a,13,\"keyclick\",\"\",0\\a,27,\"save\",\"@@mysave\",0\\a,8,\"menu\",\"\",0");
    t->input.active = {13};
    t->Frame();
    EXPECT_EQ(t->Int("n"), 1);
    // Locked after the reset: the save key does nothing.
    t->input.active = {27};
    t->Frame();
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::None);
    // With the mask cleared, the key that is still held fires on the next frame.
    t->Script().Settings().SetInt(TZuvEngineSettings::kLockMask, 0);
    t->Frame();
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::Save);
    EXPECT_EQ(t->Script().ActionText(), "@@mysave");
    // Disabled keys deliver nothing.
    t->Run("\\lk,1\\?lk");
    EXPECT_EQ(t->ResultInt(), 1);
    t->input.active = {8};
    t->Frame();
    // Besides the ignored menu key, this shows that the earlier save request is gone by now.
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::None);
}

TEST_F(KeyFrames, KeysEndViewModeAndSkipModeClicksEveryFrame) {
    t->Run("\\scp,skey\\a,13,\"keyclick\",\"\",0");
    t->Script().SetSkipMode(TSkipMode::View);
    t->input.active = {13};
    t->Frame();
    EXPECT_EQ(t->Script().SkipMode(), TSkipMode::Normal);
    EXPECT_EQ(t->Int("n"), 0);  // the key that ended the mode is consumed
    // With no key held, only the skip mode itself can move the script on.
    t->input.active.clear();
    // The mask must be open before the mode is set, since a locked skip mode falls back to normal,
    // as the end of this test shows.
    t->Script().Settings().SetInt(TZuvEngineSettings::kLockMask, 0);
    t->Script().SetSkipMode(TSkipMode::Skip);
    t->Frame();
    EXPECT_EQ(t->Int("n"), 1);
    EXPECT_TRUE(t->Script().Shared().skipFlag);
    // A locked mode ends by itself.
    t->Script().Settings().SetInt(TZuvEngineSettings::kLockMask, 1 << 7);
    // The mask is looked at again while the mode runs, so setting bit 7 (128) is enough to end it
    // on the next frame.
    t->Frame();
    EXPECT_EQ(t->Script().SkipMode(), TSkipMode::Normal);
}

}  // namespace
