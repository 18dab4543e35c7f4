// Placement of the picture in the window and the pointer mapping between window and client.
#include <gtest/gtest.h>

#include "platform/DisplayScaling.h"

namespace zuv::platform {
namespace {

TEST(FitViewport, KeepsAspectAndCentres) {
    struct Case { TSize buffer, output; bool smooth; TRect want; };
    const Case cases[] = {
        {{800, 600}, {800, 600}, false, {0, 0, 800, 600}},
        {{800, 600}, {1920, 1080}, true, {240, 0, 1440, 1080}},    // bars left and right
        {{800, 600}, {1920, 1080}, false, {560, 240, 800, 600}},   // whole factor 1
        {{640, 480}, {1920, 1080}, false, {320, 60, 1280, 960}},   // whole factor 2
        {{800, 600}, {1000, 1000}, true, {0, 125, 1000, 750}},     // bars above and below
        {{800, 600}, {400, 300}, false, {0, 0, 400, 300}},         // smaller than 1: any factor
        {{800, 600}, {0, 300}, true, {0, 0, 0, 0}},
        {{0, 600}, {800, 600}, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TRect r = FitViewport(c.buffer, c.output, c.smooth);
        EXPECT_EQ(r, c.want) << c.buffer.width << "x" << c.buffer.height << " in " << c.output.width << "x"
                             << c.output.height << (c.smooth ? " smooth" : " sharp") << ": got " << r.x << ","
                             << r.y << " " << r.w << "x" << r.h;
    }
}

// Warping to a client pixel and reading the pointer back gives the same pixel, at every scale
// where a window unit is no larger than a shown pixel.
TEST(PresentGeometry, ClientToWindowRoundTrips) {
    struct Case { TSize buffer, window, output; bool smooth; };
    const Case cases[] = {
        {{800, 600}, {800, 600}, {800, 600}, false},
        {{800, 600}, {1600, 1200}, {1600, 1200}, false},
        {{800, 600}, {800, 600}, {1600, 1200}, false},   // high density
        {{800, 600}, {1000, 700}, {1000, 700}, true},    // fit, fractional factor
        {{1024, 768}, {1920, 1080}, {1920, 1080}, true}, // full screen letterbox
        {{1024, 768}, {1920, 1080}, {3840, 2160}, true}, // density 2, fractional factor
    };
    for (const Case& c : cases) {
        const TPresentGeometry g = MakeGeometry(c.buffer, c.window, c.output, c.smooth);
        for (int y = 0; y < c.buffer.height; y += 7) {
            for (int x = 0; x < c.buffer.width; ++x) {
                int wx, wy, bx, by;
                g.ClientToWindow(x, y, wx, wy);
                ASSERT_TRUE(g.WindowToClient(wx, wy, bx, by));
                ASSERT_EQ(bx, x) << "window " << c.window.width << " y " << y;
                ASSERT_EQ(by, y) << "window " << c.window.width << " x " << x;
            }
        }
    }
}

TEST(PresentGeometry, BarsMapOutsideTheClient) {
    const TPresentGeometry g = MakeGeometry({1024, 768}, {1920, 1080}, {1920, 1080}, true);
    int x, y;
    ASSERT_TRUE(g.WindowToClient(100, 540, x, y));
    EXPECT_LT(x, 0);
    ASSERT_TRUE(g.WindowToClient(1800, 540, x, y));
    EXPECT_GE(x, 1024);
    ASSERT_TRUE(g.WindowToClient(240, 0, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(MakeGeometry({800, 600}, {0, 0}, {0, 0}, false).WindowToClient(1, 1, x, y));
}

TEST(WindowSizeFor, FollowsTheScalingChoice) {
    EXPECT_EQ(WindowSizeFor({800, 600}, {TWindowScale::One, false}), (TSize{800, 600}));
    EXPECT_EQ(WindowSizeFor({800, 600}, {TWindowScale::Two, true}), (TSize{1600, 1200}));
    EXPECT_EQ(WindowSizeFor({320, 240}, {TWindowScale::Three, false}), (TSize{960, 720}));
    EXPECT_EQ(WindowSizeFor({800, 600}, {TWindowScale::Fit, true}), (TSize{800, 600}));
}

}  // namespace
}  // namespace zuv::platform
