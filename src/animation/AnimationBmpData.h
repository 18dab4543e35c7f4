// The animation data of a ".b" file: motions of layers of keys, with the image and sound records
// that a file embeds. A key is the 92-byte record of the file; older layer versions store its
// first 57 bytes only. The reader, the writer and the player share these types and constants.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// Capacities of the format: counts are stored as one byte.
inline constexpr size_t kABMPMaxMotions = 255;
inline constexpr size_t kABMPMaxLayers = 255;
inline constexpr size_t kABMPMaxKeys = 255;
inline constexpr size_t kABMPMaxImages = 255;
inline constexpr size_t kABMPMaxSounds = 255;
inline constexpr size_t kABMPKeySize = 92;
inline constexpr size_t kABMPLegacyKeySize = 57;
inline constexpr size_t kABMPSignatureSize = 16;
// What one key costs in the motion-data cache.
inline constexpr int32_t kABMPKeyCacheCost = 57;

// Signatures, each stored padded with zeros to 16 bytes.
inline constexpr std::string_view kABMP10 = "abmp10";
inline constexpr std::string_view kABMP11 = "abmp11";
inline constexpr std::string_view kABMP12 = "abmp12";
inline constexpr std::string_view kABMP7 = "ABMP7";
inline constexpr std::string_view kABData10 = "abdata10";
inline constexpr std::string_view kABData11 = "abdata11";
inline constexpr std::string_view kABMotion10 = "abmotion10";
inline constexpr std::string_view kABLayerPrefix = "ablayer";  // + 10 … 14
inline constexpr std::string_view kABImage10 = "abimage10";
inline constexpr std::string_view kABImgDat10 = "abimgdat10";
inline constexpr std::string_view kABSound10 = "absound10";
inline constexpr std::string_view kABSndDat10 = "absnddat10";

// Key kinds.
enum TABMPKind : uint8_t {
    akHidden = 0,
    akFill = 1,
    akImage = 2,
    akStretch = 3,
    akScale = 4,
    akSmoothChange = 5,
    akHitRect = 6,
    akNested = 7,
    akHitImage = 8,
    akCrossFade = 9,
    akRuleReveal = 10,
    akMasked = 11,
};

// Key actions.
enum TABMPAction : uint8_t {
    aaNone = 0,
    aaJump = 1,
    aaRandomWaitSeconds = 3,
    aaJumpOnLevel = 4,
    aaChangeMotion = 5,
    aaWaitSeconds = 6,
    aaEndAll = 7,
    aaPlaySound = 8,
    aaRandomWait10ms = 9,
    aaWait10ms = 10,
    aaStopSound = 11,
    aaMoveAll = 12,
    aaAlignAll = 13,
};

// Image kinds of the image records, by the extension they are decoded as.
enum TABMPImageKind : uint8_t {
    aiBmp = 0,
    aiJpg = 1,
    aiPng = 2,
    aiPng2 = 3,
    aiMovie = 4,
    aiArgb = 5,
    aiNested = 6,
};
inline constexpr uint8_t kABMPImageKindCount = 7;
enum TABMPSoundKind : uint8_t { asWav = 0, asOgg = 1 };
inline constexpr uint8_t kABMPSoundKindCount = 2;

// ".bmp", ".jpg", ".png", ".m", ".argb" or ".b"; empty for an unknown kind.
std::string_view ImageKindExtension(uint8_t kind);
// ".wav" or ".ogg"; empty for an unknown kind.
std::string_view SoundKindExtension(uint8_t kind);

// One key, field by field in the order of its record (offsets in the comments). The initial
// values are those of a new key.
struct TABMPKey {
    int32_t time = 0;            // 0: ms from the layer's start
    uint8_t kind = akHidden;     // 4
    uint8_t blend = 0;           // 5: low 7 bits 1-8 choose blend modes 2-9, others mode 2
    uint8_t imageA = 0;          // 6
    uint8_t imageB = 0;          // 7: second image, or the nested animation's motion
    int16_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;  // 8: all 0 = the whole image
    int32_t frameA = 0;          // 16: ms into a movie or nested animation
    int32_t frameB = 0;          // 20
    int16_t x = 0, y = 0;        // 24
    int16_t width = 100, height = 100;  // 28: pixels (kinds 1, 3, 6) or percent
    int16_t depth = 0;           // 32
    int16_t rotation = 0;        // 34: degrees
    // The two colours of a key are the added colour and the tint of its draw, as their new-key
    // values (black and white, which leave a picture unchanged) show.
    uint32_t addColor = 0;       // 36: 0x00RRGGBB
    uint32_t tint = 0xFFFFFF;    // 40: 0x00RRGGBB
    uint8_t alpha = 255;         // 44
    uint8_t rectCurve = 0;       // 45
    uint8_t rectPercent = 100;   // 46
    uint8_t srcAnchor = 0;       // 47: column = value mod 3, row = value div 3
    uint8_t posCurve = 0;        // 48: position, size, depth, rotation
    uint8_t posPercent = 100;    // 49
    uint8_t quadAnchor = 0;      // 50
    uint8_t colorCurve = 0;      // 51: colours, alpha, blend factor
    uint8_t action = aaNone;     // 52
    uint8_t arg1 = 0;            // 53: target key, seconds, 10 ms units, motion, sound or channel
    uint8_t arg2 = 0;            // 54: level threshold (0 = 32) or volume (0 = 255)
    uint8_t arg3 = 0;            // 55: loop the sound
    uint8_t arg4 = 0;            // 56: channel offset of the sound
    uint8_t blendFactor = 255;   // 57
    uint8_t blendParam = 0;      // 58
    uint8_t colorPercent = 100;  // 59
    uint8_t frameCurve = 1;      // 60
    uint8_t framePercent = 100;  // 61
    uint8_t imageCurve = 0;      // 62
    uint8_t imagePercent = 100;  // 63
    int16_t srcBX = 0, srcBY = 0, srcBW = 0, srcBH = 0;  // 64
    std::array<uint8_t, 20> reserved{};                  // 72

    // The record's first `size` bytes (57 or 92) are read; the rest keep the legacy defaults
    // 255, 0, 100, 1, 100, 0, 100 for bytes 57-63 and zeros beyond.
    static TABMPKey FromBytes(const uint8_t* bytes, size_t size);
    // The record's first `size` bytes.
    void ToBytes(uint8_t* out, size_t size) const;
    bool operator==(const TABMPKey&) const = default;
};

struct TABMPLayer10 {
    std::string name = "NoName";
    uint8_t stacking = 0;  // 0 relative to the group stack, 1 opens a group, 2 closes one
    uint8_t version = 14;  // the "ablayerNN" it was read as (10-14)
    std::vector<TABMPKey> keys;

    // The time of the last key (0 without keys).
    int32_t LastKeyTime() const { return keys.empty() ? 0 : keys.back().time; }
};

struct TABMPMotion10 {
    std::string name = "Motion";
    std::vector<TABMPLayer10> layers;
};

// The animation data proper: what the motion-data cache shares between players of one file.
struct TABMPData10 {
    std::string name = "none";
    int32_t width = 0;
    int32_t height = 0;
    int32_t length = 0;
    std::string text;
    uint8_t version = 11;  // 10 or 11, the "abdataNN" it was read as
    std::vector<TABMPMotion10> motions;

    size_t KeyCount() const;
};
using TABMPDataPtr = std::shared_ptr<TABMPData10>;

// An image or sound record as the file stores it: the name, the kind and the file's bytes.
struct TABMPMediaRecord {
    std::string name;
    uint8_t kind = 0;
    std::string bytes;  // empty: no data, the name only
    bool operator==(const TABMPMediaRecord&) const = default;
};

// Creates a layer for a motion: named "Layer", with 4 new keys at times 0, 1000, 2000, 3000.
TABMPLayer10 NewLayer();
// Default names of image and sound data: "ImgDat%d" and "SndDat%d".
std::string DefaultImageName(size_t index);
std::string DefaultSoundName(size_t index);

}  // namespace zuv
