/*
 * Translates an SDL key to a Windows virtual-key number in up to three steps, the first match
 * winning. A keycode from a to z decides by itself; otherwise the scancode is tried against the
 * number pad's lock-dependent keys, then against a table of key positions. The functions keep no
 * state, so the caller supplies the number-lock setting with each call. Inside, -1 means "not such
 * a pad key, go on", while 0 is the final answer for a key without a number.
 */
#include "platform/VirtualKeys.h"

#include <SDL2/SDL.h>

namespace zuv::platform {

namespace {

// Keys whose number depends on the number-lock state, as the Windows keyboard driver gives them.
int NumberPadKey(int scancode, bool numLock) {
    // With the lock on, KP_7 gives 96 + 7 = 103; with it off, the same key gives Home, 36, just as
    // the separate Home key does.
    switch (scancode) {
    case SDL_SCANCODE_KP_0: return numLock ? vk::Numpad0 + 0 : vk::Insert;
    case SDL_SCANCODE_KP_1: return numLock ? vk::Numpad0 + 1 : vk::End;
    case SDL_SCANCODE_KP_2: return numLock ? vk::Numpad0 + 2 : vk::Down;
    case SDL_SCANCODE_KP_3: return numLock ? vk::Numpad0 + 3 : vk::Next;
    case SDL_SCANCODE_KP_4: return numLock ? vk::Numpad0 + 4 : vk::Left;
    case SDL_SCANCODE_KP_5: return numLock ? vk::Numpad0 + 5 : vk::Clear;
    case SDL_SCANCODE_KP_6: return numLock ? vk::Numpad0 + 6 : vk::Right;
    case SDL_SCANCODE_KP_7: return numLock ? vk::Numpad0 + 7 : vk::Home;
    case SDL_SCANCODE_KP_8: return numLock ? vk::Numpad0 + 8 : vk::Up;
    case SDL_SCANCODE_KP_9: return numLock ? vk::Numpad0 + 9 : vk::Prior;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? vk::Decimal : vk::Delete;
    // Pad keys that ignore the lock, such as Enter, plus and divide, also end here and get their
    // numbers from PositionKey.
    default: return -1;
    }
}

// The switch lists keys whose numbers follow no common order in the two numberings; the runs after
// it are computed by offset. The pad digits and the pad period are not listed, so they would give
// 0 if NumberPadKey were not asked first.
int PositionKey(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE: return vk::Back;
    case SDL_SCANCODE_TAB: return vk::Tab;
    case SDL_SCANCODE_CLEAR: return vk::Clear;
    // Three scancodes share Return (13), so the result cannot tell the pad's Enter from the main
    // one.
    case SDL_SCANCODE_RETURN: return vk::Return;
    case SDL_SCANCODE_RETURN2: return vk::Return;
    case SDL_SCANCODE_KP_ENTER: return vk::Return;
    case SDL_SCANCODE_PAUSE: return vk::Pause;
    case SDL_SCANCODE_CAPSLOCK: return vk::Capital;
    case SDL_SCANCODE_ESCAPE: return vk::Escape;
    case SDL_SCANCODE_SPACE: return vk::Space;
    case SDL_SCANCODE_PAGEUP: return vk::Prior;
    case SDL_SCANCODE_PAGEDOWN: return vk::Next;
    case SDL_SCANCODE_END: return vk::End;
    case SDL_SCANCODE_HOME: return vk::Home;
    case SDL_SCANCODE_LEFT: return vk::Left;
    case SDL_SCANCODE_UP: return vk::Up;
    case SDL_SCANCODE_RIGHT: return vk::Right;
    case SDL_SCANCODE_DOWN: return vk::Down;
    case SDL_SCANCODE_SELECT: return vk::Select;
    case SDL_SCANCODE_EXECUTE: return vk::Execute;
    case SDL_SCANCODE_PRINTSCREEN: return vk::Snapshot;
    case SDL_SCANCODE_INSERT: return vk::Insert;
    case SDL_SCANCODE_DELETE: return vk::Delete;
    case SDL_SCANCODE_HELP: return vk::Help;
    case SDL_SCANCODE_LGUI: return vk::LWin;
    case SDL_SCANCODE_RGUI: return vk::RWin;
    case SDL_SCANCODE_APPLICATION: return vk::Apps;
    case SDL_SCANCODE_SLEEP: return vk::Sleep;
    case SDL_SCANCODE_KP_MULTIPLY: return vk::Multiply;
    case SDL_SCANCODE_KP_PLUS: return vk::Add;
    case SDL_SCANCODE_SEPARATOR: return vk::Separator;
    case SDL_SCANCODE_KP_MINUS: return vk::Subtract;
    case SDL_SCANCODE_KP_DIVIDE: return vk::Divide;
    case SDL_SCANCODE_NUMLOCKCLEAR: return vk::NumLock;
    case SDL_SCANCODE_SCROLLLOCK: return vk::Scroll;
    // Modifiers come out sided, 160 to 165; the unsided Shift, Control and Menu (16 to 18) are
    // never returned here.
    case SDL_SCANCODE_LSHIFT: return vk::LShift;
    case SDL_SCANCODE_RSHIFT: return vk::RShift;
    case SDL_SCANCODE_LCTRL: return vk::LControl;
    case SDL_SCANCODE_RCTRL: return vk::RControl;
    case SDL_SCANCODE_LALT: return vk::LMenu;
    case SDL_SCANCODE_RALT: return vk::RMenu;
    case SDL_SCANCODE_AC_BACK: return vk::BrowserBack;
    case SDL_SCANCODE_AC_FORWARD: return vk::BrowserForward;
    case SDL_SCANCODE_AC_REFRESH: return vk::BrowserRefresh;
    case SDL_SCANCODE_AC_STOP: return vk::BrowserStop;
    case SDL_SCANCODE_AC_SEARCH: return vk::BrowserSearch;
    case SDL_SCANCODE_AC_BOOKMARKS: return vk::BrowserFavorites;
    case SDL_SCANCODE_AC_HOME: return vk::BrowserHome;
    case SDL_SCANCODE_AUDIOMUTE: return vk::VolumeMute;
    case SDL_SCANCODE_MUTE: return vk::VolumeMute;
    case SDL_SCANCODE_VOLUMEDOWN: return vk::VolumeDown;
    case SDL_SCANCODE_VOLUMEUP: return vk::VolumeUp;
    case SDL_SCANCODE_AUDIONEXT: return vk::MediaNextTrack;
    case SDL_SCANCODE_AUDIOPREV: return vk::MediaPrevTrack;
    case SDL_SCANCODE_AUDIOSTOP: return vk::MediaStop;
    case SDL_SCANCODE_AUDIOPLAY: return vk::MediaPlayPause;
    case SDL_SCANCODE_MAIL: return vk::LaunchMail;
    case SDL_SCANCODE_MEDIASELECT: return vk::LaunchMediaSelect;
    case SDL_SCANCODE_COMPUTER: return vk::LaunchApp1;
    case SDL_SCANCODE_CALCULATOR: return vk::LaunchApp2;
    // Punctuation in the positions of a US layout; the engine reads none of these numbers, but a
    // plug-in or a future screen may.
    case SDL_SCANCODE_SEMICOLON: return vk::Oem1;
    // The number names the key, not the character typed: this key gives OemPlus with or without
    // Shift.
    case SDL_SCANCODE_EQUALS: return vk::OemPlus;
    case SDL_SCANCODE_COMMA: return vk::OemComma;
    case SDL_SCANCODE_MINUS: return vk::OemMinus;
    case SDL_SCANCODE_PERIOD: return vk::OemPeriod;
    case SDL_SCANCODE_SLASH: return vk::Oem2;
    case SDL_SCANCODE_GRAVE: return vk::Oem3;
    case SDL_SCANCODE_LEFTBRACKET: return vk::Oem4;
    case SDL_SCANCODE_BACKSLASH: return vk::Oem5;
    case SDL_SCANCODE_RIGHTBRACKET: return vk::Oem6;
    case SDL_SCANCODE_APOSTROPHE: return vk::Oem7;
    // This key and INTERNATIONAL1 below both give 226, so they count as one key.
    case SDL_SCANCODE_NONUSBACKSLASH: return vk::Oem102;
    case SDL_SCANCODE_INTERNATIONAL1: return vk::Oem102;
    default: break;
    }
    // F5 lies 4 after F1, giving 112 + 4 = 116.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return vk::F1 + (scancode - SDL_SCANCODE_F1);
    // SDL numbers F13 to F24 in a block apart from F1 to F12, so this run needs its own base: F13
    // gives 112 + 12 = 124 and F24 gives 135.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return vk::F1 + 12 + (scancode - SDL_SCANCODE_F13);
    // The digit row keeps its digits on every layout (on some the unshifted keycodes are symbols).
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return vk::Key0 + 1 + (scancode - SDL_SCANCODE_1);
    // SDL places 0 after 9, while the virtual keys place it before 1, so it cannot join the run
    // above, where 7 gives 48 + 1 + 6 = 55.
    if (scancode == SDL_SCANCODE_0) return vk::Key0;
    // Reached for letter positions whose keycode is not a to z, as on a Cyrillic layout; the key
    // then counts as the US letter in that place.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return vk::KeyA + (scancode - SDL_SCANCODE_A);
    return 0;
}

}  // namespace

// The letter test must come first. On AZERTY the key in the US Q position has keycode a, which
// gives 65; its scancode alone would give 81.
int VirtualKeyFromSdl(int32_t keycode, int scancode, bool numLock) {
    // Letters follow the layout (an AZERTY "A" is the key a US keyboard calls "Q"), as on Windows.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return vk::KeyA + (keycode - SDLK_a);
    const int pad = NumberPadKey(scancode, numLock);
    // Real key numbers are positive, so a negative value can only be the "not found" mark.
    if (pad >= 0) return pad;
    return PositionKey(scancode);
}

}  // namespace zuv::platform
