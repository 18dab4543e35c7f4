/*
 * Gives typed access to the raw bytes of the settings block. Integers are put together low byte
 * first, so neither the machine's byte order nor an odd offset matters; the whole field must lie
 * inside the block.
 */
#include "script/ZuvEngineSettings.h"

#include <algorithm>
#include <cstring>

namespace zuv {

void TZuvEngineSettings::SetDefaults() {
    Zero();
    SetInt(kLockMask, kAllBits);
    SetInt(kCustomLockMask, kAllBits);
    SetInt(kCommandsPerFrame, 10000);
    SetInt(kInputLayerMask, kAllBits);
    SetInt(kDrawLayerMask, kAllBits);
    SetByte(kCursorShown, 1);
    SetInt(kCursorHideTime, 10000);
}

int32_t TZuvEngineSettings::Int(size_t offset) const {
    // Each byte is widened to unsigned before its shift, as a high byte of 128 or more would not
    // fit a signed int. Bytes 10 27 00 00 (hex) give 10000.
    uint32_t v = static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
                 static_cast<uint32_t>(bytes_[offset + 2]) << 16 | static_cast<uint32_t>(bytes_[offset + 3]) << 24;
    return static_cast<int32_t>(v);
}

void TZuvEngineSettings::SetInt(size_t offset, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

std::string TZuvEngineSettings::Text(size_t offset, size_t fieldSize) const {
    // The length byte may come from a loaded save, so it is limited to the field: 200 in a 64-byte
    // field reads as 63.
    size_t n = std::min<size_t>(bytes_[offset], fieldSize - 1);
    return std::string(reinterpret_cast<const char*>(&bytes_[offset + 1]), n);
}

void TZuvEngineSettings::SetText(size_t offset, size_t fieldSize, std::string_view text) {
    size_t n = std::min(text.size(), fieldSize - 1);
    std::memset(&bytes_[offset], 0, fieldSize);
    bytes_[offset] = static_cast<uint8_t>(n);
    std::memcpy(&bytes_[offset + 1], text.data(), n);
}

bool TZuvEngineSettings::SetBytes(std::string_view raw) {
    if (raw.size() != kSize) return false;
    std::memcpy(bytes_.data(), raw.data(), kSize);
    return true;
}

}  // namespace zuv
