// The `eff` commands through the headless harness: each thread's graphic object is the engine's,
// driven by scripts, saved with the game and giving its thumbnail.
#include <gtest/gtest.h>

#include "animation/AnimationBmpWriter.h"
#include "graphics/uImageFile.h"
#include "headless/ZuvTestGame.h"
#include "script/ZuvScriptLib.h"
#include "system/ZuvGraphicService.h"
#include "system/ZuvSaveGame.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

// The constructor packs a rule image, an animation and a start script into the game before Build,
// then starts a thread whose current object is the effect e, so the tests can send it bare
// commands.
class EffectCommands : public ::testing::Test {
protected:
    EffectCommands() {
        TPixelBuffer rule;
        rule.Allocate(800, 600);
        // Each row is the same ramp from black at the left to full blue at the right: x = 400
        // gives 400 * 255 / 799 = 127, so a rule fade reaches the columns at different times.
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) rule.Row(y)[x] = 0xFF000000u | uint32_t(x * 255 / 799);
        TMemoryStream bmp;
        EncodeBmp(bmp, rule.Data(), 800, 600, 800);
        game.AddBytes("rule.bmp", bmp.Bytes());
        // A ".b" transition: one layer showing image 0 from 0 to 500 ms.
        TABMPFile anim;
        anim.data = std::make_shared<TABMPData10>();
        anim.data->width = 16;
        anim.data->height = 16;
        anim.data->length = 500;
        TABMPMotion10 motion;
        TABMPLayer10 layer;
        // Two image keys, at 0 and at 500 ms, span the whole length of the animation.
        for (int32_t t : {0, 500}) {
            TABMPKey k;
            k.time = t;
            k.kind = akImage;
            layer.keys.push_back(k);
        }
        motion.layers.push_back(layer);
        anim.data->motions.push_back(motion);
        TMemoryStream png;
        // Only the top left 16 x 16 pixels are encoded; 800 stays the row stride of the source
        // buffer.
        EncodePng(png, rule.Data(), 16, 16, 800, false);
        anim.images.push_back(TABMPMediaRecord{"ImgDat0", aiPng, png.Bytes()});
        game.AddBytes("wipe.b", WriteAnimationFile(anim));
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        EXPECT_TRUE(game.Build()) << game.BuildError();
        thread = std::make_unique<TTestThread>(game);
        thread->Go();
        thread->Run("\\gvar,eff,e\\scp,e");
    }
    // The thread draw of a frame (the harness's frames run the update and the commands).
    void Draw() { thread->Script().ThreadDraw(false, false, nullptr, 65535); }
    // Looked up afresh on each call instead of being kept. The EXPECT does not stop the test, so a
    // null result would still be dereferenced by the return.
    TZuvGraphic& G() {
        TZuvGraphic* g = GraphicOf(thread->Script());
        EXPECT_NE(g, nullptr);
        return *g;
    }

    // Declared before thread, which is built on it, so that it is destroyed after it.
    TTestGame game;
    std::unique_ptr<TTestThread> thread;
};

TEST_F(EffectCommands, CaptureFadesAndQueries) {
    thread->Run("\\c\\?c");
    EXPECT_EQ(thread->ResultInt(), 1);
    thread->Run("\\fdi,0,1000");
    EXPECT_EQ(G().State(), TTransitionState::kFadeIn);
    EXPECT_EQ(G().Record().duration, 1000);
    // About a second (the fade commands freeze the scene's time briefly: OldLoadTimeInvalidity).
    thread->Frames(9, 100);
    EXPECT_EQ(G().State(), TTransitionState::kFadeIn);
    // The total is now 1200 ms of frames against a fade of 1000 ms, which leaves room for the
    // frozen time; the check at 900 ms came before the end.
    thread->Frames(3, 100);
    EXPECT_EQ(G().State(), TTransitionState::kNone);
    thread->Run("\\i\\fdo,0,500");
    thread->Frames(8, 100);
    EXPECT_EQ(G().State(), TTransitionState::kCaptured) << "faded to black and kept";
    thread->Run("\\i\\fdo,2,1000,$FF000000,0");
    // 1400 ms is well past the 1000 ms fade, yet the state stays a colour fade: this one holds its
    // colour instead of ending.
    thread->Frames(14, 100);
    EXPECT_EQ(G().State(), TTransitionState::kColorFade);
    thread->Run("\\fdi,2,1000,$FFFFFFFF,0,500");
    EXPECT_EQ(G().Record().depth, 500);
    EXPECT_EQ(G().Record().startColour, 0xFFFFFFFFu);
    // The end colour has the RGB of the start colour with alpha 0, so the white thins out without
    // changing hue.
    EXPECT_EQ(G().Record().colour, 0x00FFFFFFu);

    thread->Run("\\dc,3\\?dc");
    EXPECT_EQ(thread->ResultInt(), 3);
    thread->Run("\\sc,5\\?sc");
    EXPECT_EQ(thread->ResultInt(), 5);
    thread->Run("\\mb,1\\?mb");
    EXPECT_EQ(thread->ResultInt(), 1);
    thread->Run("\\bg,$336699\\?bg");
    // The colour was given without alpha and reads back opaque.
    EXPECT_EQ(uint32_t(thread->ResultInt()), 0xFF336699u);
    thread->Run("\\cc,1+2");
    EXPECT_FALSE(thread->Error());
    thread->Run("\\sc,16");
    EXPECT_TRUE(thread->Error());
    EXPECT_NE(game.ErrorLog().find("\\sc:範囲外のチャンネルを指定しました"), std::string::npos) << game.ErrorLog();
    // The log is emptied so that the next search can only find what the next command reports.
    game.ClearErrors();
    thread->Run("\\dc,15");
    EXPECT_NE(game.ErrorLog().find("\\dc:範囲外のチャンネルを指定しました"), std::string::npos);
    game.ClearErrors();
    thread->Run("\\?dc");
    EXPECT_EQ(thread->ResultInt(), 3) << "a refused channel changes nothing";
}

TEST_F(EffectCommands, RuleFadeSurvivesASaveAndLoad) {
    thread->Run("\\c\\fdi,0,1000,\"rule.bmp\",65535,2");
    EXPECT_EQ(G().State(), TTransitionState::kRuleFadeIn);
    EXPECT_EQ(G().Record().softness, 2);
    thread->Frames(3, 100);
    const int32_t elapsed = G().Record().elapsed;
    // The alpha of one captured pixel near the middle of the ramp shows how far the rule fade has
    // come there; it is compared again after the save and after the load.
    const uint32_t alpha = G().Capture().Row(10)[400] >> 24;
    EXPECT_GT(alpha, 100u);
    ASSERT_TRUE(SaveGame(thread->Script(), "slot1", true));
    EXPECT_EQ(G().Capture().Row(10)[400] >> 24, alpha);
    thread->Run("\\i");
    ASSERT_TRUE(LoadGame(thread->Script(), "slot1"));
    EXPECT_EQ(G().State(), TTransitionState::kRuleFadeIn);
    EXPECT_EQ(G().Record().elapsed, elapsed);
    EXPECT_EQ(G().Capture().Row(10)[400] >> 24, alpha) << "the rule is applied again";
    TPixelBuffer thumb;
    // The reference cast throws if the graphic object does not offer thumbnails, which fails the
    // test. 128 x 96 has the same 4:3 shape as the 800 x 600 screen.
    EXPECT_TRUE(dynamic_cast<IZuvThumbnailSource&>(thread->Script().Graphic()).CaptureThumbnail(128, 96, thumb));
    EXPECT_EQ(thumb.PictureWidth(), 128);
}

TEST_F(EffectCommands, AnimationTransitionCarriesTheCaptureForItsDuration) {
    thread->Run("\\bg,$336699");
    // The background has to be drawn before the capture, which takes its colour from the screen.
    // It turns black only afterwards, so the two can be told apart below.
    Draw();
    thread->Run("\\c\\bg,$000000\\fdi,0,1000,\"wipe.b\"");
    EXPECT_EQ(G().State(), TTransitionState::kAnimation);
    thread->Frames(3, 100);
    // The animation's first image is the capture, drawn over the whole (now black) screen.
    Draw();
    EXPECT_EQ(G().Renderer().Screen().Row(300)[400], 0xFF336699u);
    // 800 ms have now passed, more than the 500 ms of the animation file but less than the 1000 ms
    // given to \fdi, so the command's duration is the one that counts.
    thread->Frames(5, 100);
    EXPECT_EQ(G().State(), TTransitionState::kAnimation) << "it lasts its duration";
    thread->Frames(6, 100);
    EXPECT_EQ(G().State(), TTransitionState::kNone);
    // With the transition over, the capture no longer covers the screen and the black background
    // shows.
    Draw();
    EXPECT_EQ(G().Renderer().Screen().Row(300)[400], 0xFF000000u);
    // \fdo with a ".b" file starts nothing.
    thread->Run("\\fdo,0,1000,\"wipe.b\"");
    EXPECT_EQ(G().State(), TTransitionState::kNone);
}

}  // namespace
}  // namespace zuv
