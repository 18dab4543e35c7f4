// TInput: keyboard and mouse as per-frame states queried with 32-bit input codes, the pointer in
// game coordinates, the wheel, the system cursor's visibility and synthetic key strokes. One
// object serves the whole engine; it reads the main window's input device.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Input.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

// Parts of an input code.
namespace input {
constexpr int32_t KeyMask = 0xFFF;
constexpr int32_t CtrlBit = 4096, AltBit = 8192, ShiftBit = 16384;
constexpr int32_t ModifierMask = 0xF000;  // bits 12-15: a code matches only the exact set held
constexpr int32_t KindMask = 0xF0000;
constexpr int32_t Pressed = 0, Released = 65536, PressedOrRepeating = 131072, Repeating = 196608,
                  Held = 262144;
constexpr int KeyCount = 272;  // 0-255 keys and buttons, 240/241 the wheel
}  // namespace input

class TInput : public IZuvInput {
public:
    // Takes over the device's wheel handler (the previous one is called first, and given back
    // on destruction), then resets.
    explicit TInput(platform::IInputDevice& device);
    ~TInput() override;
    TInput(const TInput&) = delete;
    TInput& operator=(const TInput&) = delete;

    // Forgets every key and starts a quiet time of 250 ms in which all keys read as up, so that
    // the click that brings the window back or closes a dialog does not reach the game.
    void Reset() override;
    // Takes this frame's snapshot of keys, buttons, pointer and wheel. Once per frame.
    void Poll();
    bool Query(int32_t code) override;
    bool Test(int32_t code) const;
    // The codes of `kind` true now for plain key numbers, with the held modifiers added; only the
    // held modifier keys (16 Shift, 18 Alt, 17 Ctrl) when nothing else is.
    std::vector<int32_t> KeyList(int32_t kind) const override;
    void SendKey(int32_t code) override;
    // Moves the system pointer to a game position (the stored pointer follows at the next poll).
    void SetPointerPosition(int x, int y) override;
    // Client-to-game mapping: game = client ÷ scale + offset.
    void SetMapping(int offsetX, int offsetY, float scale);
    // Pointer clip rectangle in client coordinates; ignored while right = left or bottom = top.
    void SetClip(int left, int top, int right, int bottom);
    void SetCursorShown(bool shown) override;
    void SetCursorHideTime(int32_t ms) override;

    int PointerX() const override { return pointerX_; }
    int PointerY() const override { return pointerY_; }
    int FrameWheel() const override { return frameWheel_; }
    // 1 Shift, 2 Alt, 4 Ctrl, 8 left, 16 right, 32 middle button, as seen by the last poll.
    int ButtonFlags() const override { return flags_; }
    int PressX() const { return pressX_; }
    int PressY() const { return pressY_; }

    int ClickTolerance() const { return clickTolerance_; }
    void SetClickTolerance(int pixels) { clickTolerance_ = pixels; }
    int RepeatDelay() const { return repeatDelay_; }
    void SetRepeatDelay(int ms) { repeatDelay_ = ms; }
    int32_t CursorHideTime() const { return hideTime_; }
    bool CursorShown() const { return cursorShown_; }

private:
    uint32_t Clock() const { return device_.MilliClock() & 0x7FFFFFFFu; }
    void ReadPointer();
    void RefreshCursor();
    bool ModifiersMatch(int32_t code, int key) const;
    bool HeldTest(int32_t code, int key) const;
    bool PressedTest(int32_t code, int key) const;
    bool RepeatingTest(int32_t code, int key) const;
    int32_t HeldModifiers() const;

    platform::IInputDevice& device_;
    platform::TWheelHandler chained_;
    int pointerX_ = 0, pointerY_ = 0;
    int wheelValue_ = 0, frameWheel_ = 0;
    int clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;
    std::array<uint8_t, input::KeyCount> cur_{}, prev_{};
    std::array<int32_t, input::KeyCount> holdStart_{};
    int flags_ = 0;
    int32_t lastPollTime_ = 0, pollTime_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
    float scale_ = 1.0f;
    int32_t quietTime_ = 0;
    bool windowWasActive_ = false;
    int32_t hideTime_ = 10000;
    int32_t idleTime_ = 0;
    bool cursorShown_ = true;
    bool platformCursorShown_ = true;
    int pressX_ = 0, pressY_ = 0;
    int clickTolerance_ = 16;
    int repeatDelay_ = 500;
};

}  // namespace zuv

namespace zuv {

class TZuvObjectKindTable;

// Gives the script object kind `inp` its commands (\k, \kl, \sk, \mp, \mw, \smp, \bs, \bsv,
// \?bsv, \mh, \ms) over the thread's input. Called once at the engine's set-up.
void RegisterInputObjectKind(TZuvObjectKindTable& table);

}  // namespace zuv
