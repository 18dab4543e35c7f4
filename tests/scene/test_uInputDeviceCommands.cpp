// The script commands of the `inp` object over the input object and the in-memory device.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ErrorLogLib.h"
#include "platform/GameFiles.h"
#include "platform/MemoryInput.h"
#include "platform/VirtualKeys.h"
#include "scene/uInputDevice.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"

namespace zuv {
namespace {

// Runs script lines through a TZuvScript whose input part is a TInput over the in-memory device. A
// test changes the device, calls Frame so that the change is polled, then calls Run and reads the
// answer from ResultInt.
class InputCommandsTest : public ::testing::Test {
protected:
    InputCommandsTest() {
        // The test name is part of the path, so the tests of this fixture do not share a game
        // root.
        root_ = std::filesystem::temp_directory_path() / ("zuv-inp-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_);
        previous_ = platform::GameRoot();
        platform::SetGameRoot(root_);
        RegisterInputObjectKind(TZuvObjectKindTable::Instance());
        device.SetClock(1000);
        input = std::make_unique<TInput>(device);
        TZuvScriptParts parts;
        parts.input = input.get();
        script = std::make_unique<TZuvScript>("GameThread");
        script->Initialise(parts);
        // 300 ms get past the quiet time that follows creation of the input; presses made during
        // it would not be seen.
        Frame(300);
        Run("\\scp,inp");
    }
    ~InputCommandsTest() override {
        // The script goes first, while its game root and the input it points to still exist.
        script.reset();
        platform::SetGameRoot(previous_);
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Moves only the input on, not the script. Events must be pumped before Poll, because queries
    // see the state of the last poll.
    void Frame(uint32_t ms = 16) {
        device.Advance(ms);
        device.PumpEvents();
        input->Poll();
    }
    void Run(const std::string& line) { script->ExecuteLine(line); }
    int32_t Result(int i = 0) { return script->Evaluate("ResultInt[" + std::to_string(i) + "]").number; }

    std::filesystem::path root_, previous_;
    // Declared in order of dependence: members are destroyed in reverse, so the input never
    // outlives its device.
    platform::TMemoryInput device;
    std::unique_ptr<TInput> input;
    std::unique_ptr<TZuvScript> script;
};

TEST_F(InputCommandsTest, KeyQueries) {
    device.Press(vk::KeyA);
    Frame();
    struct Case { const char* line; int32_t want; };
    // One match in the list is enough, but the gap in 66,,65 keeps the pressed A from counting.
    // 16449 is 16384 + 65, Shift with A, and fails because Shift is up.
    for (const Case c : {Case{"\\k,65", 1}, Case{"\\k,66,65", 1}, Case{"\\k,66", 0}, Case{"\\k,66,,65", 0},
                         Case{"\\k,262144+65", 1}, Case{"\\k,16449", 0}}) {
        // The 7 proves that an expected 0 was written by the command and not left over.
        Run("\\cal,ResultInt[0]=7");
        Run(c.line);
        EXPECT_EQ(Result(), c.want) << c.line;
    }
    Frame();
    Run("\\k,65");
    EXPECT_EQ(Result(), 0);  // pressed in the previous frame only
}

TEST_F(InputCommandsTest, KeyListsUpToSixteenCodes) {
    device.Press(vk::KeyA);
    device.Press('B');
    Frame();
    Run("\\kl,262144");
    // 262209 is 262144 + 65, the held kind plus A; codes come in ascending key order.
    EXPECT_EQ(Result(0), 262209);
    EXPECT_EQ(Result(1), 262210);
    EXPECT_EQ(Result(2), 0);
    for (char k = 'C'; k <= 'T'; ++k) device.Press(k);
    Frame();
    Run("\\kl,262144,0");
    // A is at index 0, so index 15 holds 'A' + 15 = 'P'.
    EXPECT_EQ(Result(15), 262144 + 'P');  // the 16th of 20 held keys; the rest do not fit
    device.Release(vk::KeyA);
    for (char k = 'B'; k <= 'T'; ++k) device.Release(k);
    device.Press(vk::Shift);
    Frame();
    // 5 is not a kind, so only the held modifier is listed, as 16 for Shift.
    Run("\\kl,5");
    EXPECT_EQ(Result(0), 16);
}

TEST_F(InputCommandsTest, PointerWheelAndSyntheticKeys) {
    device.MoveTo(123, 45);
    device.Wheel(-120);
    Frame();
    Run("\\mp");
    EXPECT_EQ(Result(0), 123);
    EXPECT_EQ(Result(1), 45);
    Run("\\mw");
    EXPECT_EQ(Result(0), -120);
    Run("\\smp,10,20");
    EXPECT_EQ(device.WarpedX(), 10);
    EXPECT_EQ(device.WarpedY(), 20);
    Run("\\sk,16449");
    EXPECT_EQ(device.SentKeys(), (std::vector<platform::TMemoryInput::TSentKey>{{vk::Shift, true}, {vk::KeyA, true}}));
}

TEST_F(InputCommandsTest, CursorAndSelectionSettingsOfTheThread) {
    // These commands write to the thread's settings, so the checks read those and not the device.
    Run("\\mh,0\\ms,0\\bsv,3,4");
    EXPECT_EQ(script->Settings().Int(TZuvEngineSettings::kCursorHideTime), 0);
    EXPECT_EQ(script->Settings().Byte(TZuvEngineSettings::kCursorShown), 0);
    Run("\\ms,1");
    EXPECT_EQ(script->Settings().Byte(TZuvEngineSettings::kCursorShown), 1);
    Run("\\?bsv");
    EXPECT_EQ(Result(0), 3);
    EXPECT_EQ(Result(1), 4);
    // No object to select: the pointer stays where it is.
    Run("\\bs,\"up\"\\bs,\"TabNext\"\\bs,\"sideways\"");
    // -1 is what the device reports as long as nothing has warped the pointer.
    EXPECT_EQ(device.WarpedX(), -1);
}

TEST_F(InputCommandsTest, ClickCoolDownIsTakenOnce) {
    // The error flag is shared by the whole process, so it is cleared for the last check to speak
    // for this test alone.
    ClearErrorRaised();
    Run("\\cal,ResultInt[0]=7\\sc");
    EXPECT_EQ(Result(0), 0);  // no click: cleared, nothing found
    script->Click(-65536, -65536, false);  // no wait takes it: four frames of cool-down
    ASSERT_EQ(script->ClickCoolDown(), 4);
    // Taking the click reports 1 and cuts the remaining cool-down from 4 frames to 1.
    Run("\\sc");
    EXPECT_EQ(Result(0), 1);
    EXPECT_EQ(script->ClickCoolDown(), 1);
    EXPECT_FALSE(ErrorRaised());
}

}  // namespace
}  // namespace zuv
