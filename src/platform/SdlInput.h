// The input device of an SDL display's window: SDL events turned into the engine's key numbers,
// wheel deltas of 120 a notch, pointer positions mapped back through the window's scaling.
#pragma once
#include <memory>

#include "platform/Input.h"
#include "platform/SdlDisplay.h"

namespace zuv::platform {

class TSdlInput : public IInputDevice {
public:
    // The display must be initialised and outlive this object.
    explicit TSdlInput(TSdlDisplay& display);
    ~TSdlInput() override;
    TSdlInput(const TSdlInput&) = delete;
    TSdlInput& operator=(const TSdlInput&) = delete;

    std::vector<TWindowEvent> PumpEvents() override;
    bool WindowActive() const override;
    uint32_t MilliClock() const override;
    TSize ClientSize() const override;
    bool PointerPosition(int& x, int& y) const override;
    void KeyboardState(std::array<uint8_t, 256>& state) const override;
    bool KeyDownNow(int vkey) const override;
    TWheelHandler SetWheelHandler(TWheelHandler handler) override;
    void SetCursorVisible(bool visible) override;
    void WarpPointer(int clientX, int clientY) override;
    void SendKeyEvent(int vkey, bool down) override;
    void SendWheel(int delta) override;

private:
    TSdlDisplay& display_;
    TKeyStates keys_;
    TWheelHandler wheel_;
    double wheelRest_ = 0;  // fractions of a wheel unit left over by fine-grained wheels
    // The key number each scancode went down as, so that its release clears the same entry even
    // if number lock or the layout changed while it was held.
    std::array<int, 512> downAs_{};
};

}  // namespace zuv::platform

namespace zuv::platform {

// Puts a synthetic event into SDL's queue, where PumpEvents takes it exactly like one from the
// window system (for automation and tests of the translation). `scancode` and `keycode` are
// SDL's numbers (the scancode is the USB usage number of the key).
void PushSdlKeyEvent(TSdlDisplay& display, int scancode, int32_t keycode, bool down);
// `button`: 1 left, 2 middle, 3 right, 4 and 5 the side buttons (SDL's numbering).
void PushSdlButtonEvent(TSdlDisplay& display, int button, bool down);
// `notches` > 0 away from the user; fractions for fine-grained wheels.
void PushSdlWheelEvent(TSdlDisplay& display, float notches);

}  // namespace zuv::platform
