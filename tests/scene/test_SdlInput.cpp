// The input object over the SDL input of a real window on a private X server: SDL key, button
// and wheel events arrive as the engine's key numbers, and the pointer, moved through the X
// server, arrives in game coordinates at each window scaling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/SdlDisplay.h"
#include "platform/SdlInput.h"
#include "platform/VirtualKeys.h"
#include "common/XServerForSdl.h"
#include "scene/uInputDevice.h"


namespace zuv {
namespace {

using namespace platform;

// SDL numbers: scancodes are USB usage numbers; keycodes of non-character keys are the
// scancode with bit 30 set.
constexpr int kScanA = 4, kScanLShift = 225, kScanKp4 = 92;
constexpr int32_t kKeyA = 'a', kKeyLShift = 0x400000E1, kKeyKp4 = 0x4000005C;

class SdlInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!TVirtualXServer::Available()) return;
        std::string err;
        server_ = zuv::testsupport::StartXServerForSdl(1024, 768, err).release();
        ASSERT_NE(server_, nullptr) << err;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!TVirtualXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_NE(server_, nullptr);
        std::string err;
        display_.SetInitialSize(200, 150);
        ASSERT_TRUE(display_.Initialise(err)) << err;
        ASSERT_TRUE(display_.SetWindowMode(200, 150));
        device_ = std::make_unique<TSdlInput>(display_);
        // Without a window manager the X server gives the focus to the window under the pointer.
        device_->WarpPointer(100, 75);
        for (int i = 0; i < 50 && !device_->WindowActive(); ++i) {
            device_->PumpEvents();
            display_.Present();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(device_->WindowActive());
        input_ = std::make_unique<TInput>(*device_);
        std::this_thread::sleep_for(std::chrono::milliseconds(260));  // the quiet time after the reset
        Frame();
    }
    void TearDown() override {
        input_.reset();
        device_.reset();
    }
    void Frame() {
        device_->PumpEvents();
        input_->Poll();
    }

    static TVirtualXServer* server_;
    TSdlDisplay display_;
    std::unique_ptr<TSdlInput> device_;
    std::unique_ptr<TInput> input_;
};

TVirtualXServer* SdlInputTest::server_ = nullptr;

TEST_F(SdlInputTest, KeysButtonsAndWheelArriveAsEngineCodes) {
    PushSdlKeyEvent(display_, kScanA, kKeyA, true);
    Frame();
    EXPECT_TRUE(input_->Query(vk::KeyA));
    PushSdlKeyEvent(display_, kScanLShift, kKeyLShift, true);
    Frame();
    EXPECT_TRUE(input_->Query(vk::Shift));
    EXPECT_TRUE(input_->Query(vk::LShift));
    EXPECT_TRUE(input_->Query(input::Held + input::ShiftBit + vk::KeyA));
    EXPECT_FALSE(input_->Query(input::Held + vk::KeyA));
    PushSdlKeyEvent(display_, kScanLShift, kKeyLShift, false);
    PushSdlKeyEvent(display_, kScanA, kKeyA, false);
    Frame();
    EXPECT_TRUE(input_->Query(input::Released + vk::KeyA));
    EXPECT_EQ(input_->ButtonFlags(), 0);

    // Number pad 4 is a digit or the left arrow, by the number lock at the time of the press.
    PushSdlKeyEvent(display_, kScanKp4, kKeyKp4, true);
    Frame();
    EXPECT_TRUE(input_->Query(vk::Numpad0 + 4) || input_->Query(vk::Left));
    PushSdlKeyEvent(display_, kScanKp4, kKeyKp4, false);
    Frame();
    EXPECT_FALSE(input_->Query(input::Held + vk::Numpad0 + 4));
    EXPECT_FALSE(input_->Query(input::Held + vk::Left));

    PushSdlButtonEvent(display_, 3, true);  // SDL's right button
    Frame();
    EXPECT_TRUE(input_->Query(vk::RButton));
    EXPECT_EQ(input_->ButtonFlags(), 16);
    PushSdlButtonEvent(display_, 3, false);
    Frame();
    EXPECT_TRUE(input_->Query(65538));  // right click

    PushSdlWheelEvent(display_, 1.0f);
    Frame();
    EXPECT_TRUE(input_->Query(vk::WheelUp));
    EXPECT_EQ(input_->FrameWheel(), 120);
    PushSdlWheelEvent(display_, -0.5f);  // a fine-grained wheel: half a notch toward the user
    Frame();
    EXPECT_TRUE(input_->Query(vk::WheelDown));
    EXPECT_EQ(input_->FrameWheel(), -60);
}

TEST_F(SdlInputTest, PointerInGameCoordinatesAtEachScale) {
    for (TWindowScale scale : {TWindowScale::One, TWindowScale::Two}) {
        SCOPED_TRACE(scale == TWindowScale::One ? "1x" : "2x");
        display_.SetScaling({scale, false});
        for (int i = 0; i < 5; ++i) {
            device_->PumpEvents();
            display_.Present();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const int k = scale == TWindowScale::Two ? 2 : 1;
        EXPECT_EQ(display_.Geometry().window, (TSize{200 * k, 150 * k}));
        // A 160 × 120 game picture centred in the 200 × 150 client area.
        input_->SetMapping(-20, -15, 1.0f);
        input_->SetClip(20, 15, 180, 135);
        for (const auto& [gx, gy] : {std::pair{0, 0}, {37, 91}, {159, 119}}) {
            input_->SetPointerPosition(gx, gy);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Frame();
            // The clip keeps a warp one pixel inside the picture's edges.
            EXPECT_EQ(input_->PointerX(), std::clamp(gx, 1, 159));
            EXPECT_EQ(input_->PointerY(), std::clamp(gy, 1, 119));
        }
        int cx = 0, cy = 0;
        ASSERT_TRUE(device_->PointerPosition(cx, cy));
        EXPECT_EQ(cx, 20 + 159);
        EXPECT_EQ(cy, 15 + 119);
    }
}

}  // namespace
}  // namespace zuv
