#include "platform/DisplayScaling.h"

#include <algorithm>
#include <cmath>

namespace zuv::platform {

namespace {
constexpr double kEdgeBias = 1e-7;
}

TSize WindowSizeFor(TSize buffer, TScalingChoice choice) {
    const int k = choice.scale == TWindowScale::Two ? 2 : choice.scale == TWindowScale::Three ? 3 : 1;
    return {buffer.width * k, buffer.height * k};
}

TRect FitViewport(TSize buffer, TSize output, bool smooth) {
    if (buffer.width <= 0 || buffer.height <= 0 || output.width <= 0 || output.height <= 0) return {};
    int64_t w, h;
    const int whole = std::min(output.width / buffer.width, output.height / buffer.height);
    if (!smooth && whole >= 1) {
        w = int64_t(buffer.width) * whole;
        h = int64_t(buffer.height) * whole;
    } else if (int64_t(output.width) * buffer.height <= int64_t(output.height) * buffer.width) {
        w = output.width;  // width limits: bars above and below
        h = std::max<int64_t>(1, int64_t(output.width) * buffer.height / buffer.width);
    } else {
        h = output.height;  // height limits: bars left and right
        w = std::max<int64_t>(1, int64_t(output.height) * buffer.width / buffer.height);
    }
    return {int((output.width - w) / 2), int((output.height - h) / 2), int(w), int(h)};
}

TPresentGeometry MakeGeometry(TSize buffer, TSize window, TSize output, bool smooth) {
    TPresentGeometry g;
    g.buffer = buffer;
    g.window = window;
    g.output = output;
    g.smooth = smooth;
    g.viewport = FitViewport(buffer, output, smooth);
    return g;
}

bool TPresentGeometry::WindowToClient(double wx, double wy, int& cx, int& cy) const {
    if (window.width <= 0 || window.height <= 0 || viewport.w <= 0 || viewport.h <= 0) return false;
    const double px = wx * output.width / window.width;
    const double py = wy * output.height / window.height;
    // The small bias keeps a position that lies exactly on a pixel's left or top edge in that
    // pixel despite rounding in the divisions.
    cx = int(std::floor((px - viewport.x) * buffer.width / viewport.w + kEdgeBias));
    cy = int(std::floor((py - viewport.y) * buffer.height / viewport.h + kEdgeBias));
    return true;
}

void TPresentGeometry::ClientToWindow(int cx, int cy, int& wx, int& wy) const {
    if (buffer.width <= 0 || buffer.height <= 0 || output.width <= 0 || output.height <= 0) {
        wx = cx;
        wy = cy;
        return;
    }
    // The first window position inside the pixel, so that WindowToClient gives the pixel back
    // whenever a window unit is no larger than a shown pixel.
    const double px = viewport.x + double(cx) * viewport.w / buffer.width;
    const double py = viewport.y + double(cy) * viewport.h / buffer.height;
    wx = int(std::ceil(px * window.width / output.width - kEdgeBias));
    wy = int(std::ceil(py * window.height / output.height - kEdgeBias));
}

}  // namespace zuv::platform
