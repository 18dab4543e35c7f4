// The `clip` object over the in-memory clipboard of the headless platform: text in and out
// (code page 932 in the engine, UTF-8 on the clipboard), list lines, what the clipboard holds,
// and pictures.
#include <gtest/gtest.h>

#include "graphics/image_fixtures.h"
#include "headless/ZuvTestGame.h"
#include "platform/Clipboard.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

struct ClipObject : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    platform::TMemoryClipboard* clip = nullptr;
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n");
        game.AddBytes("pic.bmp", test::ReadFixture("24.bmp"));
        ASSERT_TRUE(game.Build()) << game.BuildError();
        // Borrowed from the game's platform, so it is valid only while game lives.
        clip = game.System().Platform().memoryClipboard;
        ASSERT_NE(clip, nullptr);
        t = std::make_unique<TTestThread>(game);
        // L is declared first, then clip becomes the current object, so the tests can send it bare
        // commands such as \gt.
        t->Run("\\var,list,L\\scp,clip");
    }
};

TEST_F(ClipObject, TextAndListLinesTravelThroughTheClipboard) {
    t->Run("\\gt");
    EXPECT_EQ(t->ResultInt(), 0) << "empty";
    t->Run("\\pt");
    EXPECT_EQ(t->ResultStr(), "");
    t->Script().ExecuteCommand(test::Sjis("\\ct,\"日本\""));
    EXPECT_EQ(clip->Text(), "日本");
    t->Run("\\gt");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Run("\\pt");
    EXPECT_EQ(t->ResultStr(), "日本");

    clip->SetText("one\r\ntwo\nthree");
    // CRLF and a lone LF both end a line, so the text gives three entries. The count is asked of
    // L, hence the switch of current object.
    t->Run("\\pl,L\\scp,L\\?c");
    EXPECT_EQ(t->ResultInt(), 3);
    // The line is added to L before the switch back to clip. The text written out uses CRLF
    // throughout, after the last line too.
    t->Run("\\a,\"four\"\\scp,clip\\cl,L");
    EXPECT_EQ(clip->Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
    clip->SetText("x");
    t->Run("\\cl,math\\pl,math\\ci");
    EXPECT_EQ(clip->Text(), "x") << "objects that are no lists are left alone";
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ClipObject, PicturesGoOnTheClipboard) {
    t->Run("\\cb,\"pic.bmp\"");
    ASSERT_TRUE(clip->HasPicture()) << game.ErrorLog();
    EXPECT_GT(clip->PictureWidth(), 0);
    EXPECT_EQ(clip->PicturePixels().size(), size_t(clip->PictureWidth()) * size_t(clip->PictureHeight()));
    // Setting text leaves the picture in place, so both are held when \gt is asked.
    clip->SetText("also text");
    t->Run("\\gt");
    EXPECT_EQ(t->ResultInt(), 2) << "a picture counts first";
    // A file that is not there raises no action request and keeps the earlier picture.
    t->Run("\\cb,\"none.bmp\"");
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::None);
    EXPECT_TRUE(clip->HasPicture());
}

}  // namespace
}  // namespace zuv
