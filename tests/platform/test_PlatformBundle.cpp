// The platform bundles: the headless one keeps its input on the virtual clock and moves only when
// told; the real one holds the SDL parts and the monotonic clock (nothing opens before Initialise).
#include <gtest/gtest.h>

#include "platform/MemoryDisplay.h"
#include "platform/MemoryInput.h"
#include "platform/PlatformBundle.h"

namespace zuv::platform {
namespace {

TEST(PlatformBundle, HeadlessPartsShareTheVirtualClock) {
    TPlatformBundle b = MakeHeadlessPlatform({640, 480});
    ASSERT_TRUE(b.headless);
    ASSERT_NE(b.display, nullptr);
    ASSERT_NE(b.memoryInput, nullptr);
    ASSERT_NE(b.virtualClock, nullptr);
    EXPECT_EQ(static_cast<IInputDevice*>(b.memoryInput), b.input.get());
    EXPECT_EQ(static_cast<IClock*>(b.virtualClock), b.clock.get());
    EXPECT_EQ(b.input->ClientSize(), (TSize{640, 480}));

    EXPECT_EQ(b.clock->NowMs(), 0u);
    b.virtualClock->Advance(16);
    b.clock->SleepMs(4);  // a headless wait passes at once, on the virtual clock
    EXPECT_EQ(b.clock->NowMs(), 20u);
    EXPECT_EQ(b.input->MilliClock(), 20u);
    b.clock->SleepUntilMs(45);  // to the deadline exactly
    EXPECT_EQ(b.clock->NowMs(), 45u);
    EXPECT_EQ(b.input->MilliClock(), 45u);
    b.clock->SleepUntilMs(30);  // already passed: no move
    EXPECT_EQ(b.clock->NowMs(), 45u);
}

TEST(PlatformBundle, RealBundleHoldsTheSdlPartsAndTheMonotonicClock) {
    TPlatformBundle b = MakeSdlPlatform();
    EXPECT_FALSE(b.headless);
    EXPECT_NE(b.display, nullptr);
    EXPECT_NE(b.input, nullptr);
    EXPECT_NE(b.audio, nullptr);
    EXPECT_EQ(b.memoryInput, nullptr);
    EXPECT_EQ(b.virtualClock, nullptr);
    ASSERT_NE(b.clock, nullptr);
    const uint32_t before = b.clock->NowMs();
    b.clock->SleepMs(5);
    EXPECT_GE(uint32_t(b.clock->NowMs() - before), 5u);
    const uint32_t deadline = b.clock->NowMs() + 7;
    b.clock->SleepUntilMs(deadline);
    EXPECT_GE(int32_t(b.clock->NowMs() - deadline), 0);
    b.clock->SleepUntilMs(deadline - 100);  // a passed deadline returns at once
    EXPECT_GE(int32_t(b.clock->NowMs() - deadline), 0);
}

}  // namespace
}  // namespace zuv::platform
