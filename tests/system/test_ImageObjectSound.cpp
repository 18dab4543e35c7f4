// Key sounds of image objects' animations, played on the assembly's sound system.
#include <gtest/gtest.h>

#include "animation/AnimationBmpWriter.h"
#include "audio/uSoundLib.h"
#include "common/OggFixtures.h"
#include "headless/ZuvTestGame.h"
#include "system/ZuvSoundService.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

// A key sound of an image object's animation plays on the game's sound system in the category
// the object was given (\vtn).
TEST(ImagePlayerSound, KeySoundsPlayInTheObjectsCategory) {
    TABMPKey sound;
    sound.action = aaPlaySound, sound.arg1 = 0, sound.arg2 = 100, sound.arg3 = 0, sound.arg4 = 0;
    TABMPKey end;
    end.time = 500;
    TABMPLayer10 layer;
    layer.name = "L";
    layer.keys = {sound, end};
    TABMPMotion10 motion;
    motion.name = "M0";
    motion.layers = {layer};
    TABMPFile file;
    file.data = std::make_shared<TABMPData10>();
    file.data->width = 8;
    file.data->height = 8;
    file.data->motions = {motion};
    file.sounds = {{"se", asWav, test::MakeWave(test::Tone(44100, 2, 0.2, 440), 44100, 2)}};
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\clk\n");
    game.AddBytes("chime.b", WriteAnimationFile(file));
    ASSERT_TRUE(game.Build()) << game.BuildError();
    TTestThread t(game);
    t->Config().loadTimeInvalidity = false;
    t.Go();
    auto categoryOfKeySound = [&]() {
        const TDSound& buffers = game.System().Sound()->SoundSystem()->Buffers();
        for (int ch = 0; ch < kBufferChannelCount; ++ch)
            if (buffers.Record(ch).name == "chime.bse") return int(buffers.Record(ch).category);
        return -1;
    };
    t.Run("\\gvar,img,a\\scp,a\\vtn,7\\l,\"chime.b\"\\e,1");
    t.Frame();
    EXPECT_EQ(categoryOfKeySound(), 7);
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
