// The `msg` kind in a running game: its commands and queries, typing at the configured message
// speed, the message wait and its click, and bad arguments.
#include <gtest/gtest.h>

#include "common/PatternBitmapFont.h"
#include "headless/ZuvTestGame.h"
#include "scene/MessageLibObjects.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

class MessageObject : public ::testing::Test {
protected:
    void Start() {
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        font = std::make_unique<test::TPatternFontSlots>("あいうえお漢字かんじ");
        t = std::make_unique<TTestThread>(game);
        (*t)->Config().messageSpeed = 10;
        (*t)->Config().loadTimeInvalidity = false;
        t->Go();
    }
    TMessageLib& Window(const std::string& name = "m") {
        t->Run("\\gvar,msg," + name + "\\scp," + name);
        auto* o = dynamic_cast<TZuvObjectDataMessage*>((*t)->Objects().Find(t->Str(name)));
        if (!o) throw std::runtime_error("no message window " + name);
        return o->Message();
    }
    TTestGame game;
    std::unique_ptr<test::TPatternFontSlots> font;
    std::unique_ptr<TTestThread> t;
};

TEST_F(MessageObject, TypesAtTheConfiguredSpeed) {
    Start();
    Window();
    t->Run("\\ts,0,0,320,64\\e,1\\t,あいう");
    struct Step {
        int frames;
        int32_t state, x;
    } steps[] = {{0, 1, 0}, {1, 1, 32}, {1, 1, 64}, {1, 1, 96}, {1, 0, 96}};
    for (const Step& s : steps) {
        t->Frames(s.frames);
        t->Run("\\?mc");
        EXPECT_EQ(t->ResultInt(), s.state);
        t->Run("\\?tp");
        EXPECT_EQ(t->ResultInt(0), s.x);
        EXPECT_EQ(t->ResultInt(1), 0);
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
