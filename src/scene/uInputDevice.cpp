/*
 * Turns the live keyboard, mouse and wheel into one snapshot per poll, which the queries then read
 * without going back to the device. Poll moves the last snapshot from cur_ to prev_ and builds a
 * new one; a press or release is the difference between the two, and a repeat is measured from
 * holdStart_. Reset clears both and starts a quiet time in which only the pointer is followed.
 * Wheel events arrive through a handler between polls and wait in wheelValue_. Pointer movement
 * also restarts the idle time that decides whether the cursor is hidden.
 */
#include "scene/uInputDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/VirtualKeys.h"

namespace zuv {

namespace {

constexpr int32_t kQuietTime = 250;

// The range takes in the separate left and right codes, which lie side by side from LShift to
// RMenu.
bool IsModifierKey(int key) {
    return key == vk::Shift || key == vk::Control || key == vk::Menu || (key >= vk::LShift && key <= vk::RMenu);
}

bool IsMouseButton(int key) { return key == vk::LButton || key == vk::RButton || key == vk::MButton; }

// Only these numbers are taken from the keyboard state; the rest of the table stays 0 (apart
// from the wheel keys).
bool IsReadKey(int key) { return (key >= 0 && key <= 19) || (key >= 27 && key <= 183); }

// Unlike std::clamp, this stays defined when hi is below lo, as it is for an empty client area.
int ClampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

TInput::TInput(platform::IInputDevice& device) : device_(device) {
    // The handler holds this, so the object must stay where it is until the destructor puts the
    // previous handler back. That earlier handler gets every event, even while the window is
    // inactive.
    chained_ = device_.SetWheelHandler([this](int delta) {
        if (chained_) chained_(delta);
        // The latest event of a frame wins; the wheel does not accumulate between polls.
        if (device_.WindowActive()) wheelValue_ = delta;
    });
    const platform::TSize client = device_.ClientSize();
    pointerX_ = client.width / 2;
    pointerY_ = client.height / 2;
    // Taken here so that the first poll does not see an already active window as newly activated
    // and reset again.
    windowWasActive_ = device_.WindowActive();
    Reset();
}

TInput::~TInput() { device_.SetWheelHandler(std::move(chained_)); }

void TInput::Reset() {
    // Both times are set alike, so the time before the reset is not counted as elapsed by the next
    // poll.
    pollTime_ = lastPollTime_ = int32_t(Clock());
    const platform::TSize client = device_.ClientSize();
    pointerX_ = client.width / 2;
    pointerY_ = client.height / 2;
    pressX_ = pointerX_;
    pressY_ = pointerY_;
    flags_ = 0;
    holdStart_.fill(pollTime_);
    cur_.fill(0);
    prev_.fill(0);
    // A wheel turn from before the reset must not be reported through the quiet time either.
    wheelValue_ = 0;
    frameWheel_ = 0;
    quietTime_ = kQuietTime;
}

void TInput::Poll() {
    const bool active = device_.WindowActive();
    // Coming back to the window drops whatever was recorded before and begins the quiet time.
    if (active && !windowWasActive_) Reset();
    windowWasActive_ = active;

    pollTime_ = int32_t(Clock());
    // The old snapshot has to be saved before cur_ is cleared, since presses and releases are
    // found by comparing the two.
    prev_ = cur_;
    cur_.fill(0);

    // The clock is 31 bits wide; across its wrap the difference is negative and counts as no time.
    const int32_t elapsed = std::max<int32_t>(0, pollTime_ - lastPollTime_);
    // Idle time stops at hideTime_, which is just enough for the test in RefreshCursor. The sum is
    // made in 64 bits so that it cannot overflow.
    idleTime_ = int32_t(std::min<int64_t>(int64_t(idleTime_) + elapsed, hideTime_));
    RefreshCursor();
    if (elapsed > 0) quietTime_ = std::max<int32_t>(0, quietTime_ - elapsed);

    // cur_ is already cleared here, so all keys read as up. With polls 16 ms apart after a reset,
    // fifteen of them return here and the sixteenth reads the keys.
    if (quietTime_ > 0) {
        ReadPointer();
        lastPollTime_ = pollTime_;
        return;
    }

    ReadPointer();
    // The wheel has no up event: its keys are set for this poll only, and the clearing of cur_ at
    // the next one releases them.
    if (wheelValue_ > 0) cur_[vk::WheelUp] = 1;
    if (wheelValue_ < 0) cur_[vk::WheelDown] = 1;
    frameWheel_ = wheelValue_;
    wheelValue_ = 0;

    // Without focus no key is read, so one held while the window goes inactive changes from down
    // to up in this poll. Only the top bit of a state byte means down.
    if (active) {
        std::array<uint8_t, 256> state{};
        device_.KeyboardState(state);
        for (int i = 0; i < 256; ++i)
            if (IsReadKey(i) && (state[size_t(i)] & 0x80)) cur_[size_t(i)] = 1;
    }
    // The start time moves along until a key is down in two polls running, and so stays at the
    // poll that first saw it down. RepeatingTest counts from there.
    for (int i = 0; i < input::KeyCount; ++i)
        if (!(cur_[size_t(i)] && prev_[size_t(i)])) holdStart_[size_t(i)] = pollTime_;

    // The modifier bits are asked of the device directly and the button bits come from the
    // snapshot. ModifiersMatch relies on these flags, so they must be renewed in each poll that
    // reads keys.
    flags_ = 0;
    if (device_.KeyDownNow(vk::Shift)) flags_ += 1;
    if (device_.KeyDownNow(vk::Control)) flags_ += 4;
    if (device_.KeyDownNow(vk::Menu)) flags_ += 2;
    if (cur_[vk::LButton]) flags_ += 8;
    if (cur_[vk::RButton]) flags_ += 16;
    if (cur_[vk::MButton]) flags_ += 32;

    // Every press sets the point a release is measured against, with or without modifiers, so
    // that a Shift- or Ctrl-click is not judged by an older press.
    for (int b : {vk::LButton, vk::RButton, vk::MButton}) {
        if (cur_[size_t(b)] && !prev_[size_t(b)]) {
            pressX_ = pointerX_;
            pressY_ = pointerY_;
        }
    }
    lastPollTime_ = pollTime_;
}

void TInput::ReadPointer() {
    if (!device_.WindowActive()) return;
    int cx = 0, cy = 0;
    if (!device_.PointerPosition(cx, cy)) return;
    const platform::TSize client = device_.ClientSize();
    cx = ClampTo(cx, 0, client.width - 1);
    cy = ClampTo(cy, 0, client.height - 1);
    // The clip is in client pixels and so is applied before the mapping. Its right and bottom
    // edges are exclusive.
    if (clipRight_ != clipLeft_ && clipBottom_ != clipTop_) {
        cx = ClampTo(cx, clipLeft_, clipRight_ - 1);
        cy = ClampTo(cy, clipTop_, clipBottom_ - 1);
    }
    // 1 ÷ scale is a 32-bit float; the position rounds to nearest, ties to even.
    const float inverse = 1.0f / scale_;
    // With a scale of 2 and an offset of 10, client 301 gives 160.5, which rounds to 160.
    const int gx = int(std::nearbyint(double(cx) * double(inverse) + offsetX_));
    const int gy = int(std::nearbyint(double(cy) * double(inverse) + offsetY_));
    // Movement is judged in game coordinates. It ends the idle time, and the refresh brings a
    // hidden cursor back at once.
    if (gx != pointerX_ || gy != pointerY_) {
        idleTime_ = 0;
        pointerX_ = gx;
        pointerY_ = gy;
        RefreshCursor();
    }
}

void TInput::RefreshCursor() {
    const bool active = device_.WindowActive();
    // An inactive window always shows the cursor. The device is told only when the answer differs
    // from the last one given to it.
    const bool show = !active || (cursorShown_ && !(hideTime_ > 0 && idleTime_ >= hideTime_));
    if (show != platformCursorShown_) {
        platformCursorShown_ = show;
        device_.SetCursorVisible(show);
    }
}

int32_t TInput::HeldModifiers() const {
    int32_t m = 0;
    if (flags_ & 1) m |= input::ShiftBit;
    if (flags_ & 2) m |= input::AltBit;
    if (flags_ & 4) m |= input::CtrlBit;
    return m;
}

bool TInput::ModifiersMatch(int32_t code, int key) const {
    const int32_t bits = code & input::ModifierMask;
    // A held Shift sets its own modifier bit, so a plain code for Shift would never match without
    // this exception.
    if (IsModifierKey(key) && bits == 0) return true;
    // The set must be exact: with Ctrl held, code 65 fails and 4096 + 65 matches.
    return HeldModifiers() == bits;
}

bool TInput::HeldTest(int32_t code, int key) const { return ModifiersMatch(code, key) && cur_[size_t(key)]; }

bool TInput::PressedTest(int32_t code, int key) const {
    return ModifiersMatch(code, key) && cur_[size_t(key)] && !prev_[size_t(key)];
}

bool TInput::RepeatingTest(int32_t code, int key) const {
    return HeldTest(code, key) && int64_t(pollTime_) >= int64_t(holdStart_[size_t(key)]) + repeatDelay_;
}

bool TInput::Query(int32_t code) { return Test(code); }

bool TInput::Test(int32_t code) const {
    const int key = code & input::KeyMask;
    // The mask leaves 0 to 4095, also for negative codes, while the arrays hold only KeyCount
    // entries.
    if (key >= input::KeyCount) return false;
    switch (code & input::KindMask) {
    case input::Pressed: return PressedTest(code, key);
    case input::Released:
        if (!ModifiersMatch(code, key) || cur_[size_t(key)] || !prev_[size_t(key)]) return false;
        // A button released too far from its press is a drag, not a click. At the default
        // tolerance of 16, a distance of 15 on each axis still counts and 16 does not.
        if (IsMouseButton(key))
            return std::abs(pointerX_ - pressX_) < clickTolerance_ && std::abs(pointerY_ - pressY_) < clickTolerance_;
        return true;
    case input::PressedOrRepeating: return PressedTest(code, key) || RepeatingTest(code, key);
    case input::Repeating: return RepeatingTest(code, key);
    case input::Held: return HeldTest(code, key);
    default: return false;
    }
}

std::vector<int32_t> TInput::KeyList(int32_t kind) const {
    std::vector<int32_t> out;
    // A plain modifier code ignores the other modifiers, so all three can be true together.
    const bool shift = Test(input::Held + vk::Shift);
    const bool alt = Test(input::Held + vk::Menu);
    const bool ctrl = Test(input::Held + vk::Control);
    const bool validKind = kind == input::Pressed || kind == input::Released || kind == input::PressedOrRepeating ||
                           kind == input::Repeating || kind == input::Held;
    if (validKind) {
        const int32_t m = (shift ? input::ShiftBit : 0) + (alt ? input::AltBit : 0) + (ctrl ? input::CtrlBit : 0);
        for (int i = 0; i < input::KeyCount; ++i) {
            if (i == vk::Shift || i == vk::Control || i == vk::Menu) continue;
            if (Test(kind + i)) out.push_back(kind + m + i);
        }
    }
    // These are bare key numbers without the kind added, and they are given for an unknown kind
    // too.
    if (out.empty()) {
        if (shift) out.push_back(vk::Shift);
        if (alt) out.push_back(vk::Menu);
        if (ctrl) out.push_back(vk::Control);
    }
    return out;
}

void TInput::SendKey(int32_t code) {
    // Modifiers go down first and stay down; a script releases them with their own released code.
    if (code & input::CtrlBit) device_.SendKeyEvent(vk::Control, true);
    if (code & input::AltBit) device_.SendKeyEvent(vk::Menu, true);
    if (code & input::ShiftBit) device_.SendKeyEvent(vk::Shift, true);
    const int key = code & input::KeyMask;
    // The wheel numbers lie below 256 and would otherwise go out as key strokes. The kind makes no
    // difference to them.
    if (key == vk::WheelUp) return device_.SendWheel(1);
    if (key == vk::WheelDown) return device_.SendWheel(-1);
    // Numbers that no keyboard key has are not sent (they would otherwise be cut to a byte and
    // strike some other key).
    if (key <= 0 || key > 255) return;
    // The last three kinds send a whole stroke. Code 4096 + 65 is a press: Ctrl goes down, then
    // key 65, and neither is let go.
    switch (code & input::KindMask) {
    case input::Pressed: device_.SendKeyEvent(key, true); break;
    case input::Released: device_.SendKeyEvent(key, false); break;
    case input::PressedOrRepeating:
    case input::Repeating:
    case input::Held:
        device_.SendKeyEvent(key, true);
        device_.SendKeyEvent(key, false);
        break;
    default: break;
    }
}

void TInput::SetPointerPosition(int x, int y) {
    int cx = int(std::nearbyint(double(x) * double(scale_) - offsetX_));
    int cy = int(std::nearbyint(double(y) * double(scale_) - offsetY_));
    // A clip from 100 to 200 allows 101 to 199 here, while ReadPointer also accepts 100.
    if (clipRight_ != clipLeft_ && clipBottom_ != clipTop_) {
        cx = ClampTo(cx, clipLeft_ + 1, clipRight_ - 1);
        cy = ClampTo(cy, clipTop_ + 1, clipBottom_ - 1);
    }
    device_.WarpPointer(cx, cy);
}

void TInput::SetMapping(int offsetX, int offsetY, float scale) {
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    // A zero scale would make every position infinite; the mapping stays usable instead.
    scale_ = (scale > 0.0f && std::isfinite(scale)) ? scale : 1.0f;
}

void TInput::SetClip(int left, int top, int right, int bottom) {
    clipLeft_ = left;
    clipTop_ = top;
    clipRight_ = right;
    clipBottom_ = bottom;
}

void TInput::SetCursorShown(bool shown) {
    if (shown == cursorShown_) return;
    cursorShown_ = shown;
    // Without this, a cursor whose idle time had already run out would stay hidden after being
    // switched on.
    if (shown) idleTime_ = 0;
    RefreshCursor();
}

void TInput::SetCursorHideTime(int32_t ms) {
    if (ms == hideTime_) return;
    hideTime_ = ms;
    // With 5000 ms idle, lowering the limit from 10000 to 2000 cuts the idle time to 2000 and
    // hides the cursor at once.
    idleTime_ = std::min(idleTime_, ms);
    RefreshCursor();
}

}  // namespace zuv
