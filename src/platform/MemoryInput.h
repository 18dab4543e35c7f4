// The in-memory input device: a settable clock, keys, buttons, pointer, wheel and focus, changed
// directly or by a timed sequence of events played as the clock passes them. Pointer positions
// given in window units go through the display's scaling, as real pointer positions do.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Display.h"
#include "platform/Input.h"

namespace zuv::platform {

struct TInputEvent {
    enum Kind : uint8_t {
        KeyDown,   // a = key number (buttons are keys 1, 2, 4, 5, 6)
        KeyUp,     // a = key number
        MoveTo,    // a, b = window position
        Wheel,     // a = delta (120 a notch away from the user)
        Focus,     // a = 1 gained, 0 lost
        Close,     // the user closes the window
    };
    uint32_t atMs = 0;  // played by the first PumpEvents whose clock is at or past this
    Kind kind = KeyDown;
    int a = 0, b = 0;
};

class TMemoryInput : public IInputDevice {
public:
    // With a display, the client area is its back buffer and window positions map through its
    // scaling; without one, window and client coordinates are the same and the client area is
    // `clientSize`.
    explicit TMemoryInput(const IDisplay* display = nullptr, TSize clientSize = {800, 600});

    // --- direct control ---
    void SetClock(uint32_t ms) { clock_ = ms; }
    void Advance(uint32_t ms) { clock_ += ms; }
    void SetActive(bool active);
    void Press(int vkey) { keys_.Set(vkey, true); }
    void Release(int vkey) { keys_.Set(vkey, false); }
    void MoveTo(int windowX, int windowY);
    // A wheel event now, as from the window system.
    void Wheel(int delta);
    void SetClientSize(TSize size) { clientSize_ = size; }

    // --- sequences ---
    void Schedule(const TInputEvent& e);
    void Schedule(const std::vector<TInputEvent>& events);
    size_t PendingEvents() const { return pending_.size(); }

    // --- observation ---
    bool CursorVisible() const { return cursorVisible_; }
    int CursorChanges() const { return cursorChanges_; }
    // The last warp, in window units; -1 before any.
    int WarpedX() const { return warpX_; }
    int WarpedY() const { return warpY_; }
    struct TSentKey {
        int vkey;
        bool down;
        bool operator==(const TSentKey&) const = default;
    };
    const std::vector<TSentKey>& SentKeys() const { return sentKeys_; }
    const std::vector<int>& SentWheel() const { return sentWheel_; }

    // --- IInputDevice ---
    std::vector<TWindowEvent> PumpEvents() override;
    bool WindowActive() const override { return active_; }
    uint32_t MilliClock() const override { return clock_; }
    TSize ClientSize() const override;
    bool PointerPosition(int& x, int& y) const override;
    void KeyboardState(std::array<uint8_t, 256>& state) const override { keys_.Fill(state); }
    bool KeyDownNow(int vkey) const override { return keys_.Down(vkey); }
    TWheelHandler SetWheelHandler(TWheelHandler handler) override;
    void SetCursorVisible(bool visible) override;
    void WarpPointer(int clientX, int clientY) override;
    void SendKeyEvent(int vkey, bool down) override;
    void SendWheel(int delta) override;

private:
    void Apply(const TInputEvent& e, std::vector<TWindowEvent>& out);

    const IDisplay* display_;
    TSize clientSize_;
    uint32_t clock_ = 0;
    bool active_ = true;
    TKeyStates keys_;
    int windowX_ = 0, windowY_ = 0;
    TWheelHandler wheel_;
    std::deque<TInputEvent> pending_;
    std::vector<TWindowEvent> raised_;
    bool cursorVisible_ = true;
    int cursorChanges_ = 0;
    int warpX_ = -1, warpY_ = -1;
    std::vector<TSentKey> sentKeys_;
    std::vector<int> sentWheel_;
};

}  // namespace zuv::platform
