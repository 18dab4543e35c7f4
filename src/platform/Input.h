// The input device of the main window: keyboard and mouse state in the engine's key numbers
// (VirtualKeys.h), the pointer in client coordinates, the wheel, the cursor, synthetic key strokes
// and the window events the main loop reacts to. Two implementations: SDL events (SdlInput.h)
// and the in-memory twin that plays scripted sequences (MemoryInput.h).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/DisplayScaling.h"

namespace zuv::platform {

enum class TWindowEventKind : uint8_t {
    Quit,            // the session asks the program to end
    CloseRequested,  // the user closed the window
    Exposed,         // the window must be painted again
    Resized,
    FocusGained,
    FocusLost,
};

struct TWindowEvent {
    TWindowEventKind kind;
    bool operator==(const TWindowEvent&) const = default;
};

// Receives each wheel event: the delta, +120 per notch turned away from the user.
using TWheelHandler = std::function<void(int delta)>;

class IInputDevice {
public:
    virtual ~IInputDevice() = default;

    // Takes the pending events of the window system: keys, buttons and the wheel update this
    // device (the wheel through the handler); the window events are returned to the caller.
    virtual std::vector<TWindowEvent> PumpEvents() = 0;

    // The main window has the keyboard focus.
    virtual bool WindowActive() const = 0;
    // Millisecond clock (wraps at 2^32).
    virtual uint32_t MilliClock() const = 0;
    // Size of the client area: the back buffer whose pixels the pointer positions count.
    virtual TSize ClientSize() const = 0;
    // The pointer in client coordinates; it may lie outside the client area. False if unknown.
    virtual bool PointerPosition(int& x, int& y) const = 0;
    // Entry i has bit 0x80 set while key i is down; buttons are keys 1, 2, 4, 5 and 6.
    virtual void KeyboardState(std::array<uint8_t, 256>& state) const = 0;
    // Whether a key is down now, also between polls of the state.
    virtual bool KeyDownNow(int vkey) const = 0;

    // Installs the wheel handler and returns the one it replaces.
    virtual TWheelHandler SetWheelHandler(TWheelHandler handler) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    // Moves the system pointer to a client position.
    virtual void WarpPointer(int clientX, int clientY) = 0;
    // Synthetic input, as if the user had done it.
    virtual void SendKeyEvent(int vkey, bool down) = 0;
    virtual void SendWheel(int delta) = 0;
};

// Key-down table shared by the devices. A generic Shift, Ctrl or Alt stands for its left key;
// the generic entry reads as down while either side is.
class TKeyStates {
public:
    void Set(int vkey, bool down);
    bool Down(int vkey) const;
    void Fill(std::array<uint8_t, 256>& state) const;
    void Clear() { down_.fill(0); }

private:
    std::array<uint8_t, 256> down_{};
};

}  // namespace zuv::platform
