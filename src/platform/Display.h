// The display device: a window (or a full-screen picture area) with a CPU back buffer that the
// engine locks, fills with its composed picture and presents. Two implementations: the SDL window
// (SdlDisplay.h) and the in-memory twin for tests and headless runs (MemoryDisplay.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DisplayScaling.h"

namespace zuv::platform {

struct TDisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;  // Hz, 0 when unknown
    int bitsPerPixel = 0;
    bool operator==(const TDisplayMode&) const = default;
};

// A locked back buffer. Rows lie at bits + y * pitch.
struct TSurfaceDesc {
    uint8_t* bits = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    uint32_t greenMask = 0;  // tells the two 16-bit layouts apart: 0x7E0 is 5-6-5, 0x3E0 is 5-5-5
};

// Green masks of the back-buffer formats.
uint32_t GreenMaskFor(int bitsPerPixel);

class IDisplay {
public:
    virtual ~IDisplay() = default;

    // Before Initialise: the size of the first window-mode back buffer, and whether surfaces are
    // to be kept in system memory (a CPU buffer always is; the choice is kept for the settings).
    virtual void SetInitialSize(int width, int height) = 0;
    virtual void SetSystemMemorySurfaces(bool systemMemory) = 0;
    // Creates the device in window mode. False with a reason when that is impossible.
    virtual bool Initialise(std::string& error) = 0;
    virtual bool Initialised() const = 0;

    // The desktop of the monitor the window is on.
    virtual TSize DesktopSize() const = 0;
    // The full-screen modes on offer, at most `limit` of them.
    virtual std::vector<TDisplayMode> EnumerateModes(size_t limit = 511) const = 0;
    // True if the enumerated list has such a mode (refresh 0 = any).
    bool ModeAvailable(int width, int height, int refreshRate, int bitsPerPixel) const;

    // Full screen with a back buffer of that size and depth; false if no such mode is offered.
    virtual bool SetFullScreenMode(int width, int height, int bitsPerPixel) = 0;
    // A window whose picture is a back buffer of that size (shown at the window scaling choice).
    virtual bool SetWindowMode(int width, int height) = 0;
    virtual bool FullScreen() const = 0;
    // Size of the present back buffer.
    virtual TSize CurrentSize() const = 0;

    // Access to the back buffer; false if it cannot be had now (then nothing may be written).
    virtual bool LockBackBuffer(TSurfaceDesc& out) = 0;
    virtual void UnlockBackBuffer() = 0;
    // Rows top … bottom - 1 of the back buffer were written since the last Present. Only such rows
    // travel to the screen; the rest of the picture stays as it was.
    virtual void MarkRowsChanged(int top, int bottom) = 0;
    // Shows the back buffer in the window.
    virtual void Present() = 0;

    // How a window-mode picture is scaled (ignored for the size of a full-screen picture area,
    // whose filtering it still chooses).
    virtual void SetScaling(TScalingChoice choice) = 0;
    virtual TScalingChoice Scaling() const = 0;
    // Where the back buffer is shown now: for mapping pointer positions to client coordinates.
    virtual TPresentGeometry Geometry() const = 0;

    // Window title, UTF-8.
    virtual void SetTitle(const std::string& utf8) = 0;
    // Window icon, top-down ARGB words; the in-memory display has no icon to show.
    virtual void SetIcon(int32_t width, int32_t height, const uint32_t* argb) {
        (void)width;
        (void)height;
        (void)argb;
    }
    // Minimises (iconifies) the window, and whether it is so now.
    virtual void Minimise() = 0;
    virtual bool Minimised() const = 0;
};

}  // namespace zuv::platform
