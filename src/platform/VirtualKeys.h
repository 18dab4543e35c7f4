// Key numbers of the engine's input codes. Scripts and saved games store these numbers, which are
// the Windows virtual-key codes, so every platform key is translated to exactly them.
#pragma once
#include <cstdint>

namespace zuv::vk {

constexpr int LButton = 1, RButton = 2, Cancel = 3, MButton = 4, XButton1 = 5, XButton2 = 6;
constexpr int Back = 8, Tab = 9, Clear = 12, Return = 13;
constexpr int Shift = 16, Control = 17, Menu = 18, Pause = 19, Capital = 20;
constexpr int Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36;
constexpr int Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int Select = 41, Print = 42, Execute = 43, Snapshot = 44, Insert = 45, Delete = 46, Help = 47;
constexpr int Key0 = 48;  // '0' … '9' are 48 … 57
constexpr int KeyA = 65;  // 'A' … 'Z' are 65 … 90
constexpr int LWin = 91, RWin = 92, Apps = 93, Sleep = 95;
constexpr int Numpad0 = 96;  // … Numpad9 = 105
constexpr int Multiply = 106, Add = 107, Separator = 108, Subtract = 109, Decimal = 110, Divide = 111;
constexpr int F1 = 112;  // … F24 = 135
constexpr int NumLock = 144, Scroll = 145;
constexpr int LShift = 160, RShift = 161, LControl = 162, RControl = 163, LMenu = 164, RMenu = 165;
constexpr int BrowserBack = 166, BrowserForward = 167, BrowserRefresh = 168, BrowserStop = 169;
constexpr int BrowserSearch = 170, BrowserFavorites = 171, BrowserHome = 172;
constexpr int VolumeMute = 173, VolumeDown = 174, VolumeUp = 175;
constexpr int MediaNextTrack = 176, MediaPrevTrack = 177, MediaStop = 178, MediaPlayPause = 179;
constexpr int LaunchMail = 180, LaunchMediaSelect = 181, LaunchApp1 = 182, LaunchApp2 = 183;
constexpr int Oem1 = 186, OemPlus = 187, OemComma = 188, OemMinus = 189, OemPeriod = 190;
constexpr int Oem2 = 191, Oem3 = 192, Oem4 = 219, Oem5 = 220, Oem6 = 221, Oem7 = 222, Oem102 = 226;
// Not keyboard keys: the wheel turned away from / toward the user, as the input object counts it.
constexpr int WheelUp = 240, WheelDown = 241;

// One wheel notch, in the units the input object reports (a finer wheel gives fractions of it).
constexpr int WheelDelta = 120;

}  // namespace zuv::vk

namespace zuv::platform {

// The virtual-key number of an SDL key, given as its SDL keycode and scancode (plain integers so
// that SDL's types stay inside this folder). Letters and digits follow the keyboard layout, as
// Windows does; other keys follow their position. `numLock` picks the number-pad meaning. Left
// and right modifier keys give their sided numbers (160-165); 0 means the key has no number.
int VirtualKeyFromSdl(int32_t keycode, int scancode, bool numLock);

}  // namespace zuv::platform
