// The SDL display in a real window on a private X server: what is presented is read back from
// the X server and compared pixel by pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/SdlDisplay.h"
#include "platform/SdlInput.h"
#include "common/XServerForSdl.h"


namespace zuv::platform {
namespace {

uint32_t Picture(int x, int y) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t((x + y) * 2); }

class SdlDisplayTest : public ::testing::Test {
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
        display_.SetInitialSize(64, 48);
        ASSERT_TRUE(display_.Initialise(err)) << err;
        input_ = std::make_unique<TSdlInput>(display_);
    }
    // Presents a few times with pauses, so that the X server has mapped and drawn the window.
    void Show() {
        for (int i = 0; i < 4; ++i) {
            input_->PumpEvents();
            display_.Present();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }
    std::vector<uint32_t> Capture(int w, int h) {
        std::vector<uint32_t> px;
        std::string err;
        EXPECT_TRUE(CaptureXWindow(server_->Name(), display_.NativeWindowId(), w, h, px, err)) << err;
        return px;
    }
    void Fill32(uint32_t (*colour)(int, int), int top, int bottom) {
        TSurfaceDesc s;
        ASSERT_TRUE(display_.LockBackBuffer(s));
        ASSERT_EQ(s.bitsPerPixel, 32);
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint32_t v = colour(x, y);
                std::memcpy(s.bits + size_t(y) * s.pitch + size_t(x) * 4, &v, 4);
            }
        display_.UnlockBackBuffer();
    }

    static TVirtualXServer* server_;
    TSdlDisplay display_;
    std::unique_ptr<TSdlInput> input_;
};

TVirtualXServer* SdlDisplayTest::server_ = nullptr;

TEST_F(SdlDisplayTest, PresentsTheBackBufferAndOnlyChangedRowsLater) {
    EXPECT_EQ(display_.VideoDriver(), "x11");
    // With no graphics device, GL would only be rasterised on the processor: SDL's own software
    // renderer draws instead.
    if (!std::filesystem::exists("/dev/dri")) {
        EXPECT_EQ(display_.RendererName(), "software");
    }
    ASSERT_TRUE(display_.SetWindowMode(64, 48));
    Fill32(Picture, 0, 48);
    display_.MarkRowsChanged(0, 48);
    Show();
    std::vector<uint32_t> px = Capture(64, 48);
    ASSERT_EQ(px.size(), 64u * 48u);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(px[size_t(y) * 64 + size_t(x)], Picture(x, y)) << "at " << x << "," << y;

    // Rows 20-29 change and are marked; rows 0-5 change in the buffer but are not marked, so the
    // window keeps showing their old content.
    Fill32([](int, int) { return 0xFF10E020u; }, 20, 30);
    Fill32([](int, int) { return 0xFFFFFFFFu; }, 0, 6);
    display_.MarkRowsChanged(20, 30);
    Show();
    px = Capture(64, 48);
    ASSERT_EQ(px.size(), 64u * 48u);
    for (int y = 0; y < 48; ++y) {
        const uint32_t want = (y >= 20 && y < 30) ? 0xFF10E020u : Picture(5, y);
        ASSERT_EQ(px[size_t(y) * 64 + 5], want) << "row " << y;
    }
}

TEST_F(SdlDisplayTest, TwiceTheSizeWithSharpPixels) {
    ASSERT_TRUE(display_.SetWindowMode(64, 48));
    display_.SetScaling({TWindowScale::Two, false});
    Fill32(Picture, 0, 48);
    display_.MarkRowsChanged(0, 48);
    Show();
    const TPresentGeometry g = display_.Geometry();
    EXPECT_EQ(g.window, (TSize{128, 96}));
    const std::vector<uint32_t> px = Capture(128, 96);
    ASSERT_EQ(px.size(), 128u * 96u);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(px[size_t(y) * 128 + size_t(x)], Picture(x / 2, y / 2)) << "at " << x << "," << y;
}

// Full screen is a desktop-sized window with a 16-bit back buffer here. Without a window manager
// the X server leaves the window's real size alone, so only what the display reports is checked;
// the letterboxed picture itself is checked on the in-memory display, which shares the geometry.
TEST_F(SdlDisplayTest, FullScreenOffersConvertedDepthsOfTheDesktopSize) {
    const TSize desk = display_.DesktopSize();
    ASSERT_EQ(desk, (TSize{1024, 768}));
    for (int bpp : {32, 24, 16, 15}) EXPECT_TRUE(display_.ModeAvailable(1024, 768, 0, bpp)) << bpp;
    EXPECT_FALSE(display_.ModeAvailable(1024, 768, 0, 8));
    EXPECT_FALSE(display_.SetFullScreenMode(1024, 768, 8));
    ASSERT_TRUE(display_.SetFullScreenMode(1024, 768, 16));
    TSurfaceDesc s;
    ASSERT_TRUE(display_.LockBackBuffer(s));
    EXPECT_EQ(s.bitsPerPixel, 16);
    EXPECT_EQ(s.greenMask, 0x7E0u);
    EXPECT_GE(s.pitch, 2048);
    EXPECT_FALSE(display_.LockBackBuffer(s));  // one lock at a time
    display_.UnlockBackBuffer();
    display_.MarkRowsChanged(0, 768);
    Show();
    EXPECT_TRUE(display_.FullScreen());
    const TPresentGeometry g = display_.Geometry();
    EXPECT_EQ(g.window, desk);
    EXPECT_EQ(g.viewport, (TRect{0, 0, 1024, 768}));
    ASSERT_TRUE(display_.SetWindowMode(64, 48));
    EXPECT_FALSE(display_.FullScreen());
    ASSERT_TRUE(display_.LockBackBuffer(s));
    EXPECT_EQ(s.bitsPerPixel, 32);
    display_.UnlockBackBuffer();
}

}  // namespace
}  // namespace zuv::platform
