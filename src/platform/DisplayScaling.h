// Where the back buffer lands in a window, and how window positions map back to back-buffer
// ("client") positions. Shared by the SDL display and its in-memory twin, so that both scale and
// map the pointer the same way.
#pragma once
#include <cstdint>

namespace zuv::platform {

struct TSize {
    int width = 0;
    int height = 0;
    bool operator==(const TSize&) const = default;
};

struct TRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const TRect&) const = default;
};

// How a window shows the game picture. Full screen always fits the picture to the monitor.
enum class TWindowScale : uint8_t {
    One,  // window of the game's size
    Two,  // window of twice the game's size
    Fit,  // resizable window, picture scaled to fit it
    Three,  // window of three times the game's size
};

struct TScalingChoice {
    TWindowScale scale = TWindowScale::One;
    // false: whole scale factors where they fit, nearest-neighbour pixels (sharp);
    // true: any factor, filtered.
    bool smooth = false;
    bool operator==(const TScalingChoice&) const = default;
};

// The window size, in window units (points), that a scaling choice asks for a back buffer of
// `buffer`; for Fit, the size the window opens with.
TSize WindowSizeFor(TSize buffer, TScalingChoice choice);

// The rectangle, in output pixels, in which a buffer of `buffer` is shown on an output of
// `output` pixels: as large as fits with its aspect kept, centred (bars on the other sides).
// Sharp scaling keeps whole factors when at least 1 fits.
TRect FitViewport(TSize buffer, TSize output, bool smooth);

// The complete picture of one presentation: the sizes involved and where the buffer goes.
struct TPresentGeometry {
    TSize buffer;    // back buffer, in client pixels
    TSize window;    // window, in the units of pointer positions
    TSize output;    // drawable, in pixels (larger than `window` on high-density displays)
    TRect viewport;  // where the buffer is drawn, in output pixels
    bool smooth = false;

    // A window position to client coordinates (may lie outside the buffer; the caller clamps).
    // False when the geometry is empty.
    bool WindowToClient(double wx, double wy, int& cx, int& cy) const;
    // A window position that maps to the client pixel (for warping the pointer there).
    void ClientToWindow(int cx, int cy, int& wx, int& wy) const;
};

TPresentGeometry MakeGeometry(TSize buffer, TSize window, TSize output, bool smooth);

}  // namespace zuv::platform
