// The input object over the in-memory device and display: per-frame key states, clicks and drags,
// modifiers, repeats, the wheel, the quiet time, the cursor, and pointer mapping at several
// window scalings.
#include <gtest/gtest.h>

#include "platform/MemoryDisplay.h"
#include "platform/MemoryInput.h"
#include "platform/VirtualKeys.h"
#include "scene/uInputDevice.h"

namespace zuv {
namespace {

using platform::TInputEvent;
using platform::TScalingChoice;
using platform::TWindowScale;

constexpr int32_t kLeftClick = 65537, kLeftHeld = 262145;

class InputTest : public ::testing::Test {
protected:
    InputTest() {
        std::string err;
        display.Initialise(err);
        display.SetWindowMode(800, 600);
        device.SetClock(1000);
        input = std::make_unique<TInput>(device);
        Frame(300);  // past the quiet time of the reset at creation
    }
    // One engine frame: time passes, events are taken, the input is polled.
    void Frame(uint32_t ms = 16) {
        device.Advance(ms);
        device.PumpEvents();
        input->Poll();
    }
    platform::TMemoryDisplay display;
    platform::TMemoryInput device{&display};
    std::unique_ptr<TInput> input;
};

TEST_F(InputTest, ButtonHeldOverThreeFramesThenClickOrDrag) {
    struct Case { int moveX, moveY; bool click; };
    for (const Case c : {Case{0, 0, true}, Case{15, -15, true}, Case{16, 0, false}, Case{0, 20, false},
                         Case{-20, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "move " << c.moveX << "," << c.moveY);
        device.MoveTo(400, 300);
        Frame();
        device.Press(vk::LButton);
        for (int f = 0; f < 3; ++f) {
            Frame();
            EXPECT_EQ(input->Query(vk::LButton), f == 0);
            EXPECT_TRUE(input->Query(kLeftHeld));
            EXPECT_FALSE(input->Query(kLeftClick));
            EXPECT_EQ(input->ButtonFlags() & 8, 8);
        }
        device.MoveTo(400 + c.moveX, 300 + c.moveY);
        device.Release(vk::LButton);
        Frame();
        EXPECT_EQ(input->Query(kLeftClick), c.click);
        EXPECT_FALSE(input->Query(kLeftHeld));
        Frame();
        EXPECT_FALSE(input->Query(kLeftClick));  // a release is reported in one frame only
    }
}

TEST_F(InputTest, ModifiedClickIsMeasuredFromItsOwnPress) {
    // A plain click far away first, so that a stale press point would turn the Shift-click
    // below into a drag.
    device.MoveTo(100, 100);
    Frame();
    device.Press(vk::LButton);
    Frame();
    device.Release(vk::LButton);
    Frame();
    ASSERT_TRUE(input->Query(kLeftClick));

    device.MoveTo(600, 500);
    device.Press(vk::Shift);
    Frame();
    device.Press(vk::LButton);
    Frame();
    EXPECT_EQ(input->PressX(), 600);
    EXPECT_EQ(input->PressY(), 500);
    device.MoveTo(605, 503);
    device.Release(vk::LButton);
    Frame();
    EXPECT_TRUE(input->Query(input::ShiftBit + kLeftClick));
    EXPECT_FALSE(input->Query(kLeftClick));  // the plain code does not match while Shift is held
}

TEST_F(InputTest, ModifiersMustMatchExactlyExceptForModifierKeys) {
    device.Press(vk::Shift);
    device.Press(vk::KeyA);
    Frame();
    EXPECT_FALSE(input->Query(vk::KeyA));
    EXPECT_TRUE(input->Query(16449));  // Shift + A
    EXPECT_FALSE(input->Query(input::CtrlBit + input::ShiftBit + vk::KeyA));
    EXPECT_TRUE(input->Query(vk::Shift));
    EXPECT_TRUE(input->Query(vk::LShift));
    EXPECT_TRUE(input->Query(input::Held + vk::Shift));
    EXPECT_TRUE(input->Query(input::Held + input::ShiftBit + vk::Shift));
    EXPECT_FALSE(input->Query(0x8000 + input::ShiftBit + vk::KeyA));  // bit 15 is never held
    EXPECT_EQ(input->ButtonFlags(), 1);

    device.Press(vk::Control);
    Frame();
    EXPECT_EQ(input->ButtonFlags(), 5);
    EXPECT_TRUE(input->Query(input::Held + input::CtrlBit + input::ShiftBit + vk::KeyA));
    EXPECT_TRUE(input->Query(vk::Control));  // pressed in this frame, whatever else is held
}

TEST_F(InputTest, InvalidCodesAndUnreadKeysNeverMatch) {
    device.Press(vk::KeyA);
    device.Press(vk::Capital);  // 20: outside the keys taken from the keyboard
    device.Press(vk::Oem1);     // 186: likewise
    Frame();
    EXPECT_TRUE(input->Query(input::Held + vk::KeyA));
    EXPECT_FALSE(input->Query(input::Held + vk::Capital));
    EXPECT_FALSE(input->Query(input::Held + vk::Oem1));
    EXPECT_FALSE(input->Query(5 * 65536 + vk::KeyA));  // not a kind
    EXPECT_FALSE(input->Query(input::Held + 272));
    EXPECT_FALSE(input->Query(input::Held + 4095));
}

TEST_F(InputTest, PressedOrRepeatingAfterTheRepeatDelay) {
    const int32_t aRepeat = input::PressedOrRepeating + vk::KeyA;  // 131137
    device.Press(vk::KeyA);
    Frame();
    EXPECT_TRUE(input->Query(aRepeat));
    EXPECT_FALSE(input->Query(input::Repeating + vk::KeyA));
    int elapsed = 0;
    for (int f = 0; f < 40; ++f) {
        Frame(20);
        elapsed += 20;
        EXPECT_EQ(input->Query(aRepeat), elapsed >= 500) << "at " << elapsed << " ms";
        EXPECT_EQ(input->Query(input::Repeating + vk::KeyA), elapsed >= 500);
    }
    device.Release(vk::KeyA);
    Frame();
    EXPECT_FALSE(input->Query(aRepeat));
    EXPECT_TRUE(input->Query(input::Released + vk::KeyA));
}

TEST_F(InputTest, WheelNotchReportsForOneFrame) {
    device.Wheel(vk::WheelDelta);
    Frame();
    EXPECT_TRUE(input->Query(vk::WheelUp));
    EXPECT_FALSE(input->Query(vk::WheelDown));
    EXPECT_EQ(input->FrameWheel(), 120);
    Frame();
    EXPECT_FALSE(input->Query(vk::WheelUp));
    EXPECT_EQ(input->FrameWheel(), 0);

    device.Wheel(120);
    device.Wheel(-240);  // the latest event of a frame wins
    Frame();
    EXPECT_TRUE(input->Query(vk::WheelDown));
    EXPECT_EQ(input->FrameWheel(), -240);

    device.SetActive(false);
    Frame();
    device.Wheel(120);  // not the active window: ignored
    Frame();
    EXPECT_EQ(input->FrameWheel(), 0);
}

TEST_F(InputTest, QuietTimeAfterRegainingFocus) {
    device.SetActive(false);
    Frame();
    device.SetActive(true);
    device.Press(vk::LButton);
    Frame();
    EXPECT_FALSE(input->Query(kLeftHeld));
    device.Release(vk::LButton);
    Frame(100);
    EXPECT_FALSE(input->Query(kLeftClick));
    device.Press(vk::LButton);
    Frame(200);  // 300 ms since the focus came back
    EXPECT_TRUE(input->Query(vk::LButton));
}

TEST_F(InputTest, KeysAreReadOnlyWhileTheWindowIsActive) {
    device.Press('B');
    Frame();
    EXPECT_TRUE(input->Query(input::Held + 'B'));
    device.SetActive(false);
    Frame();
    EXPECT_FALSE(input->Query(input::Held + 'B'));
}

TEST_F(InputTest, CursorVisibility) {
    EXPECT_TRUE(device.CursorVisible());
    // Default hide time: hidden after 10 s without movement, shown at the first movement.
    for (int t = 0; t < 10000; t += 500) Frame(500);
    EXPECT_FALSE(device.CursorVisible());
    device.MoveTo(10, 10);
    Frame();
    EXPECT_TRUE(device.CursorVisible());

    input->SetCursorHideTime(0);  // never hidden, however long the pointer rests
    for (int t = 0; t < 20000; t += 1000) Frame(1000);
    EXPECT_TRUE(device.CursorVisible());

    input->SetCursorShown(false);
    EXPECT_FALSE(device.CursorVisible());
    device.SetActive(false);
    Frame();
    EXPECT_TRUE(device.CursorVisible());  // another window has the focus
    device.SetActive(true);
    Frame();
    EXPECT_FALSE(device.CursorVisible());
    input->SetCursorShown(true);
    EXPECT_TRUE(device.CursorVisible());
    // The platform cursor is switched only when its state changes.
    const int changes = device.CursorChanges();
    Frame();
    Frame();
    EXPECT_EQ(device.CursorChanges(), changes);
}

TEST_F(InputTest, ClipAndMappingForAPictureNarrowerThanTheClient) {
    // A client 100 pixels wider than the 800 × 600 game picture, as the engine sets it up.
    display.SetWindowMode(900, 600);
    input->SetMapping(-50, 0, 1.0f);
    input->SetClip(50, 0, 850, 600);
    struct Case { int clientX, clientY, gameX, gameY; };
    for (const Case c : {Case{50, 0, 0, 0}, Case{10, 300, 0, 300}, Case{449, 599, 399, 599},
                         Case{899, 700, 799, 599}, Case{-30, -30, 0, 0}}) {
        device.MoveTo(c.clientX, c.clientY);
        Frame();
        EXPECT_EQ(input->PointerX(), c.gameX) << c.clientX << "," << c.clientY;
        EXPECT_EQ(input->PointerY(), c.gameY) << c.clientX << "," << c.clientY;
    }
    input->SetPointerPosition(0, 0);
    EXPECT_EQ(device.WarpedX(), 51);
    EXPECT_EQ(device.WarpedY(), 1);
}

TEST_F(InputTest, KeyListReportsHeldKeysWithModifiers) {
    device.Press(vk::KeyA);
    device.Press('B');
    Frame();
    EXPECT_EQ(input->KeyList(input::Held), (std::vector<int32_t>{262209, 262210}));
    device.Release(vk::KeyA);
    device.Release('B');
    device.Press(vk::Shift);
    Frame();
    EXPECT_EQ(input->KeyList(5), (std::vector<int32_t>{16}));  // not a kind: only the held modifiers
    // Held modifiers are added to the code; only the sided key numbers match a plain code then.
    EXPECT_EQ(input->KeyList(input::Held), (std::vector<int32_t>{input::Held + input::ShiftBit + vk::LShift}));
}

TEST_F(InputTest, SendKeyStrokes) {
    input->SendKey(16449);  // Shift + A pressed: Shift goes down and stays, then A
    EXPECT_EQ(device.SentKeys(), (std::vector<platform::TMemoryInput::TSentKey>{{vk::Shift, true}, {vk::KeyA, true}}));
    Frame();
    EXPECT_TRUE(input->Query(16449));
    input->SendKey(input::Released + vk::Shift);
    input->SendKey(input::Released + vk::KeyA);
    Frame();
    EXPECT_TRUE(input->Query(input::Released + vk::KeyA));

    input->SendKey(input::Held + 'C');  // a stroke: down and up before the next poll
    EXPECT_EQ(device.SentKeys().back(), (platform::TMemoryInput::TSentKey{'C', false}));
    Frame();
    EXPECT_FALSE(input->Query(input::Held + 'C'));

    input->SendKey(input::Held + vk::WheelUp);  // whatever the kind: one wheel step
    Frame();
    EXPECT_TRUE(input->Query(vk::WheelUp));
    EXPECT_EQ(input->FrameWheel(), 1);

    const size_t sent = device.SentKeys().size();
    input->SendKey(300);
    input->SendKey(9 * 65536 + 'D');
    EXPECT_EQ(device.SentKeys().size(), sent);
}

TEST(InputWheelHandler, ChainsToThePreviousHandlerAndGivesItBack) {
    platform::TMemoryInput device;
    std::vector<int> seen;
    device.SetWheelHandler([&](int d) { seen.push_back(d); });
    {
        TInput input(device);
        device.Wheel(120);
        EXPECT_EQ(seen, std::vector<int>{120});
    }
    device.Wheel(-120);
    EXPECT_EQ(seen, (std::vector<int>{120, -120}));
}

// The same input sequence at different window scalings: the pointer, given in window units,
// reaches the game in game coordinates, and a warp lands where it reads back.
TEST(InputScaling, PointerMapsBackThroughTheWindowScaling) {
    struct Case {
        const char* name;
        TScalingChoice scaling;
        bool fullScreen;
        int density;
        platform::TSize window;  // user size of a Fit window
        int windowX, windowY;    // pointer position in window units
        int gameX, gameY;        // where the game sees it
    };
    const Case cases[] = {
        {"1x", {TWindowScale::One, false}, false, 1, {}, 123, 456, 123, 456},
        {"2x", {TWindowScale::Two, false}, false, 1, {}, 247, 913, 123, 456},
        {"1x on a 2x-density monitor", {TWindowScale::One, false}, false, 2, {}, 123, 456, 123, 456},
        // 1000 × 700 window: 933 × 700 picture at x 33.
        {"fit, smooth", {TWindowScale::Fit, true}, false, 1, {1000, 700}, 33 + 466, 350, 399, 300},
        // Sharp fit keeps the whole factor 1: 800 × 600 at (100, 50).
        {"fit, sharp", {TWindowScale::Fit, false}, false, 1, {1000, 700}, 100, 50, 0, 0},
        {"fit, sharp, left bar", {TWindowScale::Fit, false}, false, 1, {1000, 700}, 20, 300, 0, 250},
        // Full screen 1024 × 768 on a 1920 × 1080 desktop: 1440 × 1080 at x 240; the game
        // picture is centred in the 1024 × 768 area at (112, 84).
        {"full screen, smooth", {TWindowScale::One, true}, true, 1, {}, 240 + 720, 540, 400, 300},
        {"full screen, sharp", {TWindowScale::One, false}, true, 1, {}, 448 + 112, 156 + 84, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TMemoryDisplay display;
        std::string err;
        ASSERT_TRUE(display.Initialise(err));
        display.SetPixelDensity(c.density);
        display.SetScaling(c.scaling);
        display.ResizeWindow(c.window);
        if (c.fullScreen)
            ASSERT_TRUE(display.SetFullScreenMode(1024, 768, 32));
        else
            ASSERT_TRUE(display.SetWindowMode(800, 600));
        platform::TMemoryInput device(&display);
        TInput input(device);
        const platform::TSize client = display.CurrentSize();
        const int left = (client.width - 800) / 2, top = (client.height - 600) / 2;
        input.SetMapping(-left, -top, 1.0f);
        input.SetClip(left, top, left + 800, top + 600);
        device.MoveTo(c.windowX, c.windowY);
        device.Advance(300);
        input.Poll();
        EXPECT_EQ(input.PointerX(), c.gameX);
        EXPECT_EQ(input.PointerY(), c.gameY);

        input.SetPointerPosition(640, 480);
        device.Advance(16);
        input.Poll();
        EXPECT_EQ(input.PointerX(), 640);
        EXPECT_EQ(input.PointerY(), 480);
    }
}

}  // namespace
}  // namespace zuv
