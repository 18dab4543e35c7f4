#include "platform/DisplayScaling.h"

#include <algorithm>
#include <cmath>

namespace zuv::platform {

TSize WindowSizeFor(TSize buffer, TScalingChoice choice) {
    const int k = choice.scale == TWindowScale::Two ? 2 : 1;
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
    cx = int(std::floor((px - viewport.x) * buffer.width / viewport.w));
    cy = int(std::floor((py - viewport.y) * buffer.height / viewport.h));
    return true;
}

void TPresentGeometry::ClientToWindow(int cx, int cy, int& wx, int& wy) const {
    if (buffer.width <= 0 || buffer.height <= 0 || output.width <= 0 || output.height <= 0) {
        wx = cx;
        wy = cy;
        return;
    }
    const double px = viewport.x + (cx + 0.5) * viewport.w / buffer.width;
    const double py = viewport.y + (cy + 0.5) * viewport.h / buffer.height;
    wx = int(std::floor(px * window.width / output.width));
    wy = int(std::floor(py * window.height / output.height));
}

}  // namespace zuv::platform
