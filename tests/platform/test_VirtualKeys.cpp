// SDL keys to the virtual-key numbers that input codes, scripts and saves use. SDL scancodes are
// USB usage numbers; keycodes of character keys are their characters.
#include <gtest/gtest.h>

#include "platform/VirtualKeys.h"

namespace zuv::platform {
namespace {

TEST(VirtualKeys, FromSdlKeys) {
    constexpr int32_t kNonChar = 1 << 30;  // keycodes of keys without a character
    struct Case { const char* what; int32_t keycode; int scancode; bool numLock; int vkey; };
    const Case cases[] = {
        {"A", 'a', 4, false, 65},
        {"AZERTY A (US Q position)", 'a', 20, false, 65},
        {"AZERTY Q (US A position)", 'q', 4, false, 81},
        {"non-Latin layout letter", 0x444, 4, false, 65},
        {"digit row 1, AZERTY symbol", '&', 30, false, 49},
        {"digit row 0", '0', 39, false, 48},
        {"Enter", '\r', 40, false, 13},
        {"Escape", 27, 41, false, 27},
        {"Backspace", 8, 42, false, 8},
        {"Space", ' ', 44, false, 32},
        {"F1", kNonChar | 58, 58, false, 112},
        {"F12", kNonChar | 69, 69, false, 123},
        {"F13", kNonChar | 104, 104, false, 124},
        {"Page Up", kNonChar | 75, 75, false, 33},
        {"Up", kNonChar | 82, 82, false, 38},
        {"pad 1, number lock on", kNonChar | 89, 89, true, 97},
        {"pad 1, number lock off", kNonChar | 89, 89, false, 35},
        {"pad 5, number lock off", kNonChar | 93, 93, false, 12},
        {"pad Enter", kNonChar | 88, 88, false, 13},
        {"pad +", kNonChar | 87, 87, true, 107},
        {"left Shift", kNonChar | 225, 225, false, 160},
        {"right Ctrl", kNonChar | 228, 228, false, 163},
        {"right Alt", kNonChar | 230, 230, false, 165},
        {"no key", 0, 0, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.keycode, c.scancode, c.numLock), c.vkey) << c.what;
}

}  // namespace
}  // namespace zuv::platform
