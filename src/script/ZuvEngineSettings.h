// The engine settings block of a script thread: 1199 bytes saved raw with every game. It is a
// packed little-endian record with 32-bit fields at odd offsets, so every field is read and
// written byte-wise through the accessors below, never through a struct overlay.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv {

// Skip modes of a thread.
enum class TSkipMode : uint8_t { Normal = 0, View = 1, Auto = 2, Skip = 3, ReadSkip = 4 };

// The bits of the lock mask (the `_lk…` variables of scripts hold their values): a set bit
// refuses the system action.
enum class TLockBit : uint8_t {
    Screen = 0,
    Save = 1,
    Load = 2,
    Config = 3,
    Log = 4,
    View = 5,
    Auto = 6,
    Skip = 7,
    Jump = 8,
    Menu = 9,
    Reset = 10,
    Minimize = 11,
};
inline constexpr int kLockBitCount = 12;
constexpr int32_t LockBitValue(TLockBit bit) { return int32_t(1) << static_cast<int>(bit); }

class TZuvEngineSettings {
public:
    static constexpr size_t kSize = 1199;

    // Field offsets.
    static constexpr size_t kScriptClock = 0;
    static constexpr size_t kLockMask = 4;
    static constexpr size_t kCustomLockMask = 8;
    static constexpr size_t kCustomMarkMask = 12;
    static constexpr size_t kSkipMode = 16;
    static constexpr size_t kCommandsPerFrame = 17;
    static constexpr size_t kSaveText1 = 21;  // four 64-byte texts (up to 63 bytes each)
    static constexpr size_t kInputLayerMask = 277;
    static constexpr size_t kDrawLayerMask = 281;
    static constexpr size_t kLoadLayout = 285;  // 128-byte texts (up to 127 bytes)
    static constexpr size_t kSaveLayout = 413;
    static constexpr size_t kMenuLayout = 541;
    static constexpr size_t kBacklogLayout = 669;
    static constexpr size_t kSceneReturnLabel = 797;
    static constexpr size_t kSceneSkip = 925;
    static constexpr size_t kCursorShown = 926;
    static constexpr size_t kCursorHideTime = 927;
    static constexpr size_t kSelectWeightAlong = 931;
    static constexpr size_t kSelectWeightAcross = 935;
    static constexpr size_t kPartnerSwitch = 939;
    static constexpr size_t kMarkerText = 943;
    static constexpr size_t kMarkerFlash = 944;

    static constexpr int32_t kAllBits = 268435455;

    TZuvEngineSettings() { Zero(); }

    // Every byte 0 (text tails included, so that saves are byte-stable).
    void Zero() { bytes_.fill(0); }
    // Zeroes the block and sets the defaults a thread reset gives.
    void SetDefaults();

    int32_t Int(size_t offset) const;
    void SetInt(size_t offset, int32_t v);
    uint8_t Byte(size_t offset) const { return bytes_[offset]; }
    void SetByte(size_t offset, uint8_t v) { bytes_[offset] = v; }
    // A length-prefixed text in a field of `fieldSize` bytes (at most fieldSize - 1 bytes of text).
    std::string Text(size_t offset, size_t fieldSize) const;
    // Stores the text cut to fieldSize - 1 bytes; the rest of the field is zeroed.
    void SetText(size_t offset, size_t fieldSize, std::string_view text);

    // Named accessors of the fields the interpreter itself uses.
    int32_t ScriptClock() const { return Int(kScriptClock); }
    void SetScriptClock(int32_t v) { SetInt(kScriptClock, v); }
    TSkipMode SkipMode() const { return static_cast<TSkipMode>(Byte(kSkipMode)); }
    void SetSkipMode(TSkipMode v) { SetByte(kSkipMode, static_cast<uint8_t>(v)); }
    int32_t CommandsPerFrame() const { return Int(kCommandsPerFrame); }
    void SetCommandsPerFrame(int32_t v) { SetInt(kCommandsPerFrame, v); }
    int32_t LockMask() const { return Int(kLockMask); }
    bool Locked(TLockBit bit) const { return (LockMask() & LockBitValue(bit)) != 0; }
    int32_t CustomLockMask() const { return Int(kCustomLockMask); }
    int32_t InputLayerMask() const { return Int(kInputLayerMask); }
    int32_t DrawLayerMask() const { return Int(kDrawLayerMask); }
    int32_t PartnerSwitch() const { return Int(kPartnerSwitch); }
    void SetPartnerSwitch(int32_t v) { SetInt(kPartnerSwitch, v); }

    const std::array<uint8_t, kSize>& Bytes() const { return bytes_; }
    // Replaces the whole block; false (nothing changed) unless exactly kSize bytes are given.
    bool SetBytes(std::string_view raw);

private:
    std::array<uint8_t, kSize> bytes_;
};

}  // namespace zuv
