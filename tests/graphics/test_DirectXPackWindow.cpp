// Queued drawing composed band by band and presented in a real SDL window on a private X
// server; the window is read back from the X server and compared with the composed screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/DirectXPackLib.h"
#include "platform/SdlDisplay.h"
#include "platform/SdlInput.h"
#include "common/XServerForSdl.h"


namespace zuv {
namespace {

TEST(DirectXPackWindow, ComposedFramesAppearInTheWindow) {
    if (!platform::TVirtualXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    std::string err;
    auto server = testsupport::StartXServerForSdl(640, 480, err);
    ASSERT_NE(server, nullptr) << err;

    constexpr int W = 160, H = 130;  // three bands, the last one 10 rows high
    platform::TSdlDisplay display;
    TDisplaySettings settings;
    TDirectXPack pack(display, settings);
    pack.SetGameSize(W, H);
    ASSERT_TRUE(pack.InitialiseDisplay());
    pack.ApplyDisplayMode();
    ASSERT_TRUE(pack.Ready());
    platform::TSdlInput events(display);

    TARGB8888 picture;
    picture.SetSize(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) picture.Row(y)[x] = uint32_t((x * 6) << 16 | (y * 8) << 8 | 0x40) | (x < 20 ? 0xFF000000u : 0x80000000u);
    picture.RecomputeTransparency();

    TARGB8888CellDraw renderer;
    renderer.SetScreenSize(W, H);
    auto frame = [&](uint32_t barColour) {
        renderer.QueueFill(0xFF204060, bmAlpha, {10, 10, 150, 120}, 0);
        renderer.QueueRect(&picture, {0, 0, 40, 30, 30, 45}, {}, 5);
        renderer.QueueFill(barColour, bmAlpha, {0, 122, 160, 130}, 10);  // the short last band only
        renderer.Render(0x101010, false, 1000);
        pack.PresentFrame(false, {&renderer});
        events.PumpEvents();
    };
    auto expectShown = [&](const char* what) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        std::vector<uint32_t> shown;
        ASSERT_TRUE(platform::CaptureXWindow(server->Name(), display.NativeWindowId(), W, H, shown, err)) << err;
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (shown[size_t(y) * W + size_t(x)] != (renderer.Screen().Row(y)[x] | 0xFF000000u)) ++wrong;
        EXPECT_EQ(wrong, 0) << what;
    };

    for (int i = 0; i < 3; ++i) frame(0xFFC0C000);
    expectShown("first frames");
    EXPECT_EQ(renderer.Screen().Row(125)[5], 0xFFC0C000u);
    EXPECT_EQ(renderer.Screen().Row(50)[35], picture.Row(5)[5]);  // opaque part of the picture

    for (int i = 0; i < 4; ++i) frame(0xFF00C0C0);  // only band 2 changes
    expectShown("after the last band changed");
    EXPECT_EQ(renderer.Screen().Row(125)[5], 0xFF00C0C0u);
}

}  // namespace
}  // namespace zuv
