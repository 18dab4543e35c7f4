/*
 * Stores key states by side only: the generic Shift, Ctrl and Alt entries stay zero in the table
 * and are worked out on each read.
 */
#include "platform/Input.h"

#include "platform/VirtualKeys.h"

namespace zuv::platform {

namespace {

int Sided(int vkey) {
    switch (vkey) {
    case vk::Shift: return vk::LShift;
    case vk::Control: return vk::LControl;
    case vk::Menu: return vk::LMenu;
    default: return vkey;
    }
}

}  // namespace

void TKeyStates::Set(int vkey, bool down) {
    vkey = Sided(vkey);
    // Key 0 and numbers past the table are dropped without a word.
    if (vkey > 0 && vkey < 256) down_[size_t(vkey)] = down ? 1 : 0;
}

bool TKeyStates::Down(int vkey) const {
    switch (vkey) {
    case vk::Shift: return down_[vk::LShift] || down_[vk::RShift];
    case vk::Control: return down_[vk::LControl] || down_[vk::RControl];
    case vk::Menu: return down_[vk::LMenu] || down_[vk::RMenu];
    default: return vkey > 0 && vkey < 256 && down_[size_t(vkey)];
    }
}

void TKeyStates::Fill(std::array<uint8_t, 256>& state) const {
    // A plain copy of the table would lose the generic keys, hence the detour through Down.
    for (int i = 0; i < 256; ++i) state[size_t(i)] = Down(i) ? 0x80 : 0;
}

}  // namespace zuv::platform
