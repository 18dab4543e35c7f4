/*
 * Holds the display helpers that need no device state: the green mask per depth and a mode lookup
 * over EnumerateModes.
 */
#include "platform/Display.h"

namespace zuv::platform {

uint32_t GreenMaskFor(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 15: return 0x3E0;
    case 16: return 0x7E0;
    case 24:
    case 32: return 0xFF00;
    default: return 0;
    }
}

// Searches the list at its default limit, so a mode cut off there counts as unavailable.
bool IDisplay::ModeAvailable(int width, int height, int refreshRate, int bitsPerPixel) const {
    for (const TDisplayMode& m : EnumerateModes()) {
        if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel &&
            (refreshRate == 0 || m.refreshRate == refreshRate))
            return true;
    }
    return false;
}

}  // namespace zuv::platform
