// Frame pacing on the virtual clock when part of a frame has already gone on work: the frame
// starts one frame length after the last start, never later, and a frame that overran starts
// at once with its whole length counted.
#include <gtest/gtest.h>

#include "platform/PlatformBundle.h"
#include "system/support/FrameLoopGame.h"

namespace zuv {
namespace {

class FramePacingTest : public test::FrameLoopGame {};

TEST_F(FramePacingTest, FramesStartOneFrameLengthApartWhateverTheWorkBetweenThemTook) {
    Start("@@top\n\\clk\n");
    SystemData().FPSLimit = 40;  // 25 ms frames
    game.Step();
    struct Case {
        uint32_t work;     // time gone between two frames
        uint32_t waited;   // how far the frame's own wait moves the clock
        int32_t elapsed;   // the frame time the thread sees
    };
    for (Case c : {Case{0, 25, 25}, Case{10, 15, 25}, Case{24, 1, 25}, Case{25, 0, 25}, Case{40, 0, 40}}) {
        sys().Platform().virtualClock->Advance(c.work);
        const uint32_t before = game.Now();
        game.Step();
        EXPECT_EQ(game.Now() - before, c.waited) << "work " << c.work;
        EXPECT_EQ(game.GameThread().FrameTime(), c.elapsed) << "work " << c.work;
    }
}

}  // namespace
}  // namespace zuv
