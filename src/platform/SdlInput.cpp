/*
 * PumpEvents drains SDL's queue: keys and buttons go into a key table, wheel motion goes to the
 * handler, and window events are returned to the caller. KeyboardState and KeyDownNow read only
 * that table, so they show nothing newer than the last PumpEvents or SendKeyEvent. Pointer
 * positions are asked of SDL directly and mapped through the display's geometry. The Push
 * functions enter at the far end and take effect at the next pump, while SendKeyEvent and
 * SendWheel act at once.
 */
#include "platform/SdlInput.h"

#include <cmath>

#include "platform/SdlDisplayImpl.h"
#include "platform/VirtualKeys.h"

namespace zuv::platform {

namespace {

// A button that is not listed gives 0, and PumpEvents passes that on to the key table without a
// test.
int ButtonKey(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return vk::LButton;
    case SDL_BUTTON_RIGHT: return vk::RButton;
    case SDL_BUTTON_MIDDLE: return vk::MButton;
    case SDL_BUTTON_X1: return vk::XButton1;
    case SDL_BUTTON_X2: return vk::XButton2;
    default: return 0;
    }
}

// PumpEvents checks a scancode against SDL_NUM_SCANCODES only and then indexes downAs_ with it, so
// the array must be at least that long.
static_assert(SDL_NUM_SCANCODES <= 512, "scancode table of TSdlInput too small");

}  // namespace

TSdlInput::TSdlInput(TSdlDisplay& display) : display_(display) {}

TSdlInput::~TSdlInput() = default;

std::vector<TWindowEvent> TSdlInput::PumpEvents() {
    std::vector<TWindowEvent> out;
    SDL_Window* window = display_.Internals().window;
    const Uint32 id = window ? SDL_GetWindowID(window) : 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: out.push_back({TWindowEventKind::Quit}); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int sc = e.key.keysym.scancode;
            // Scancode 0 is SDL's "unknown"; unrelated keys would share one downAs_ entry under
            // it.
            if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
            if (e.type == SDL_KEYDOWN) {
                if (e.key.repeat) break;  // the state is already down; repeats are timed by the engine
                const int key = VirtualKeyFromSdl(e.key.keysym.sym, sc, (e.key.keysym.mod & KMOD_NUM) != 0);
                // A 0 stored here reads as "nothing recorded" at the release, which then
                // translates the key afresh.
                downAs_[size_t(sc)] = key;
                keys_.Set(key, true);
            } else {
                // No press is on record when the key went down before the window had focus, or
                // when a focus loss emptied the table; the current number lock state then decides.
                int key = downAs_[size_t(sc)];
                if (!key) key = VirtualKeyFromSdl(e.key.keysym.sym, sc, (e.key.keysym.mod & KMOD_NUM) != 0);
                downAs_[size_t(sc)] = 0;
                keys_.Set(key, false);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            keys_.Set(ButtonKey(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: {
            double y = e.wheel.preciseY;
            // SDL reports a flipped wheel with its sign reversed; undoing that keeps a positive
            // delta meaning away from the user.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            // Whole notches give exactly 120; fine-grained wheels give proportional deltas whose
            // remainders carry over to the next event.
            const double v = y * vk::WheelDelta + wheelRest_;
            // Truncation is towards zero, so the rest keeps its sign and stays below one unit. At
            // 0.004 notches an event, v runs 0.48, 0.96, 1.44: the third event sends 1 and keeps
            // 0.44.
            const int delta = int(std::trunc(v));
            wheelRest_ = v - delta;
            // The handler runs inside the pump, before the caller sees the events gathered in the
            // same call. Without a handler the whole units are dropped.
            if (delta != 0 && wheel_) wheel_(delta);
            break;
        }
        case SDL_WINDOWEVENT:
            // Only window events are matched by id; key, button and wheel events are taken
            // whatever their windowID.
            if (e.window.windowID != id) break;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: out.push_back({TWindowEventKind::CloseRequested}); break;
            case SDL_WINDOWEVENT_EXPOSED: out.push_back({TWindowEventKind::Exposed}); break;
            // SDL sends SIZE_CHANGED for resizes made by the program as well as by the user,
            // whereas its RESIZED event covers only outside changes.
            case SDL_WINDOWEVENT_SIZE_CHANGED: out.push_back({TWindowEventKind::Resized}); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back({TWindowEventKind::FocusGained}); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Keys released in another window never come back as releases here.
                keys_.Clear();
                // Forgotten together with the key table, so that a later release does not use a
                // number from before the focus loss.
                downAs_.fill(0);
                out.push_back({TWindowEventKind::FocusLost});
                break;
            default: break;
            }
            break;
        default: break;
        }
    }
    return out;
}

bool TSdlInput::WindowActive() const {
    SDL_Window* window = display_.Internals().window;
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Milliseconds since SDL started. The 32-bit count wraps after about 49 days, so compare times by
// unsigned difference.
uint32_t TSdlInput::MilliClock() const { return SDL_GetTicks(); }

TSize TSdlInput::ClientSize() const { return display_.CurrentSize(); }

bool TSdlInput::PointerPosition(int& x, int& y) const {
    SDL_Window* window = display_.Internals().window;
    if (!window) return false;
    // The desktop position, so that a pointer outside the window still counts (it is clamped to
    // the edge of the picture by the input object).
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window, &wx, &wy);
    // With the window at 400,200 a pointer at 350,300 becomes -50,100: negative values are normal
    // left of or above the window.
    return display_.Geometry().WindowToClient(gx - wx, gy - wy, x, y);
}

void TSdlInput::KeyboardState(std::array<uint8_t, 256>& state) const { keys_.Fill(state); }

bool TSdlInput::KeyDownNow(int vkey) const { return keys_.Down(vkey); }

// The old handler is handed back so that a caller can put it back later; an empty one switches
// wheel reports off.
TWheelHandler TSdlInput::SetWheelHandler(TWheelHandler handler) {
    TWheelHandler old = std::move(wheel_);
    wheel_ = std::move(handler);
    return old;
}

void TSdlInput::SetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

// The reverse mapping of PointerPosition, but ending in window coordinates, since SDL adds the
// window's position itself.
void TSdlInput::WarpPointer(int clientX, int clientY) {
    SDL_Window* window = display_.Internals().window;
    if (!window) return;
    int wx = 0, wy = 0;
    display_.Geometry().ClientToWindow(clientX, clientY, wx, wy);
    SDL_WarpMouseInWindow(window, wx, wy);
}

// There is no scancode here, so downAs_ is not touched.
void TSdlInput::SendKeyEvent(int vkey, bool down) { keys_.Set(vkey, down); }

// The delta is already in wheel units and leaves wheelRest_ alone.
void TSdlInput::SendWheel(int delta) {
    if (wheel_) wheel_(delta);
}

}  // namespace zuv::platform

namespace zuv::platform {

void PushSdlKeyEvent(TSdlDisplay& display, int scancode, int32_t keycode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = display.Internals().window ? SDL_GetWindowID(display.Internals().window) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    e.key.keysym.sym = keycode;
    // PumpEvents takes number lock from the event's own modifiers, so the live state has to be
    // copied in. The zeroed repeat field keeps the press from being skipped as a repeat.
    e.key.keysym.mod = Uint16(SDL_GetModState());
    SDL_PushEvent(&e);
}

void PushSdlButtonEvent(TSdlDisplay& display, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = display.Internals().window ? SDL_GetWindowID(display.Internals().window) : 0;
    e.button.button = Uint8(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

void PushSdlWheelEvent(TSdlDisplay& display, float notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = display.Internals().window ? SDL_GetWindowID(display.Internals().window) : 0;
    e.wheel.preciseY = notches;
    // Truncated, so half a notch gives 0 here; PumpEvents reads preciseY and still sends 60.
    e.wheel.y = int(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

}  // namespace zuv::platform
