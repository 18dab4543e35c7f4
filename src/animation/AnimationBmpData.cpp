/*
 * Converts animation keys between memory and their little-endian file records, and supplies the
 * extensions, default layer and default names used with them. FromBytes and ToBytes both run
 * through the EachField table and differ in what they do at each offset. Both take the record
 * size, so the same pair serves the 57-byte and the 92-byte layout.
 */
#include "animation/AnimationBmpData.h"

#include <cstring>
#include <type_traits>

namespace zuv {
namespace {

// The key record through one table of (offset, size, field), so that reading and writing can
// never disagree on a layout.
template <class Visit>
void EachField(TABMPKey& k, Visit&& visit) {
    // Offsets are written out, so padding in the struct does not matter. The width of a field
    // comes from its member's type, so changing a type in TABMPKey changes the file layout.
    visit(0, k.time);
    visit(4, k.kind);
    visit(5, k.blend);
    visit(6, k.imageA);
    visit(7, k.imageB);
    visit(8, k.srcX);
    visit(10, k.srcY);
    visit(12, k.srcW);
    visit(14, k.srcH);
    visit(16, k.frameA);
    visit(20, k.frameB);
    visit(24, k.x);
    visit(26, k.y);
    visit(28, k.width);
    visit(30, k.height);
    visit(32, k.depth);
    visit(34, k.rotation);
    visit(36, k.addColor);
    visit(40, k.tint);
    visit(44, k.alpha);
    visit(45, k.rectCurve);
    visit(46, k.rectPercent);
    visit(47, k.srcAnchor);
    visit(48, k.posCurve);
    visit(49, k.posPercent);
    visit(50, k.quadAnchor);
    visit(51, k.colorCurve);
    visit(52, k.action);
    visit(53, k.arg1);
    visit(54, k.arg2);
    visit(55, k.arg3);
    visit(56, k.arg4);
    visit(57, k.blendFactor);
    visit(58, k.blendParam);
    visit(59, k.colorPercent);
    visit(60, k.frameCurve);
    visit(61, k.framePercent);
    visit(62, k.imageCurve);
    visit(63, k.imagePercent);
    visit(64, k.srcBX);
    visit(66, k.srcBY);
    visit(68, k.srcBW);
    visit(70, k.srcBH);
}

// Assembles the value byte by byte, so neither the host's byte order nor alignment matters. The
// final cast restores the sign: bytes 18 FC give 0xFC18, which is -1000 as int16_t.
template <class T>
T ReadLE(const uint8_t* p) {
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = std::make_unsigned_t<T>(v | (std::make_unsigned_t<T>(p[i]) << (8 * i)));
    return T(v);
}

template <class T>
void WriteLE(uint8_t* p, T value) {
    auto v = std::make_unsigned_t<T>(value);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

TABMPKey TABMPKey::FromBytes(const uint8_t* bytes, size_t size) {
    TABMPKey k;
    // Bytes the short records lack: 57-63 take the legacy values, the rest zeros.
    k.blendFactor = 255;
    k.blendParam = 0;
    k.colorPercent = 100;
    k.frameCurve = 1;
    k.framePercent = 100;
    k.imageCurve = 0;
    k.imagePercent = 100;
    EachField(k, [&](size_t offset, auto& field) {
        // A field is read when all its bytes fit. At size 57, arg4 at offset 56 still passes,
        // while blendFactor at 57 keeps the 255 set above.
        if (offset + sizeof(field) <= size) field = ReadLE<std::remove_reference_t<decltype(field)>>(bytes + offset);
    });
    // Bytes 72-91 are carried along uninterpreted, so a full record is written back unchanged.
    if (size >= kABMPKeySize) std::memcpy(k.reserved.data(), bytes + 72, k.reserved.size());
    return k;
}

void TABMPKey::ToBytes(uint8_t* out, size_t size) const {
    TABMPKey copy = *this;
    EachField(copy, [&](size_t offset, auto& field) {
        if (offset + sizeof(field) <= size) WriteLE(out + offset, field);
    });
    if (size >= kABMPKeySize) std::memcpy(out + 72, reserved.data(), reserved.size());
}

size_t TABMPData10::KeyCount() const {
    size_t n = 0;
    for (const auto& m : motions)
        for (const auto& l : m.layers) n += l.keys.size();
    return n;
}

std::string_view ImageKindExtension(uint8_t kind) {
    // Indexed by TABMPImageKind, so the order must follow the enum; kinds 2 and 3 share ".png".
    static constexpr std::string_view kExt[] = {".bmp", ".jpg", ".png", ".png", ".m", ".argb", ".b"};
    return kind < kABMPImageKindCount ? kExt[kind] : std::string_view();
}

std::string_view SoundKindExtension(uint8_t kind) {
    static constexpr std::string_view kExt[] = {".wav", ".ogg"};
    return kind < kABMPSoundKindCount ? kExt[kind] : std::string_view();
}

TABMPLayer10 NewLayer() {
    TABMPLayer10 layer;
    layer.name = "Layer";
    for (int32_t i = 0; i < 4; ++i) {
        TABMPKey k;
        k.time = i * 1000;
        layer.keys.push_back(k);
    }
    return layer;
}

std::string DefaultImageName(size_t index) { return "ImgDat" + std::to_string(index); }
std::string DefaultSoundName(size_t index) { return "SndDat" + std::to_string(index); }

}  // namespace zuv
