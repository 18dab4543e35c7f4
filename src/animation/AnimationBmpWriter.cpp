/*
 * Writes a TABMPFile as bytes in the order in which ReadAnimationFile consumes them: container
 * signature, compressed data block, images, sounds. A value that the chosen container, data or
 * layer version cannot hold raises EZuvError instead of being dropped. Keys are stored as they
 * stand, without undoing the kind remapping or the legacy fix-ups, so an old file that is to be
 * rewritten unchanged has to be read with the raw option.
 */
#include "animation/AnimationBmpWriter.h"

#include <cstring>

#include "foundation/uMiscCodec.h"

namespace zuv {
namespace {

// Being noreturn, it lets callers go on as if the refused case could not occur.
[[noreturn]] void Refuse(const std::string& where, const std::string& why) {
    throw EZuvError("animation writer: " + where + ": " + why);
}

// Pads the text with zeros to the fixed size that SignatureIs expects. The text must not be longer
// than that size, since the copy itself has no bound.
void Signature(TStreamWriter& w, std::string_view text) {
    char bytes[kABMPSignatureSize] = {};
    std::memcpy(bytes, text.data(), text.size());
    w.Bytes(std::string_view(bytes, sizeof bytes));
}

void String(TStreamWriter& w, const std::string& s, const std::string& where) {
    if (s.size() > 0xFFFF) Refuse(where, "a text of " + std::to_string(s.size()) + " bytes (at most 65535)");
    w.U16(uint16_t(s.size()));
    w.Bytes(s);
}

// Counts take one byte. Without the refusal 256 entries would be written as 0, and the reader
// would take the first entry for the next block.
void Count(TStreamWriter& w, size_t n, const std::string& where) {
    if (n > 255) Refuse(where, std::to_string(n) + " entries (at most 255)");
    w.U8(uint8_t(n));
}

void Layer(TStreamWriter& w, const TABMPLayer10& layer, const std::string& where) {
    if (layer.version < 10 || layer.version > 14)
        Refuse(where, "layer version " + std::to_string(layer.version) + " (10 to 14)");
    Signature(w, std::string(kABLayerPrefix) + std::to_string(layer.version));
    String(w, layer.name, where + " name");
    Count(w, layer.keys.size(), where + " keys");
    if (layer.version >= 11) w.U8(layer.stacking);
    else if (layer.stacking != 0) Refuse(where, "ablayer10 has no stacking flag");
    const size_t size = layer.version == 14 ? kABMPKeySize : kABMPLegacyKeySize;
    for (size_t k = 0; k < layer.keys.size(); ++k) {
        const TABMPKey& key = layer.keys[k];
        const std::string at = where + ", key " + std::to_string(k);
        uint8_t bytes[kABMPKeySize] = {};
        key.ToBytes(bytes, size);
        // Reads the shortened key back and compares it with the original. A difference means that
        // the key uses a field the short form leaves out, which would otherwise be lost silently.
        if (size < kABMPKeySize && !(TABMPKey::FromBytes(bytes, size) == key))
            Refuse(at, "bytes 57 to 91 differ from the legacy values, which layer version " +
                           std::to_string(layer.version) + " cannot store");
        w.Bytes(std::string_view(reinterpret_cast<const char*>(bytes), size));
    }
}

// Builds the data block before compression. Its version decides whether length and text are
// written, exactly as the reader expects them.
std::string DataBytes(const TABMPData10& data) {
    TMemoryStream s;
    TStreamWriter w(s);
    String(w, data.name, "animation name");
    w.I32(data.width);
    w.I32(data.height);
    if (data.version >= 11) {
        w.I32(data.length);
        String(w, data.text, "animation text");
    } else if (data.length != 0 || !data.text.empty()) {
        Refuse("animation data", "abdata10 stores no length or text");
    }
    Count(w, data.motions.size(), "motions");
    for (size_t m = 0; m < data.motions.size(); ++m) {
        const std::string where = "motion " + std::to_string(m);
        Signature(w, kABMotion10);
        String(w, data.motions[m].name, where + " name");
        Count(w, data.motions[m].layers.size(), where + " layers");
        for (size_t l = 0; l < data.motions[m].layers.size(); ++l)
            Layer(w, data.motions[m].layers[l], where + ", layer " + std::to_string(l));
    }
    return s.Bytes();
}

void Media(TStreamWriter& w, const std::vector<TABMPMediaRecord>& list, std::string_view block,
           std::string_view record, const char* what) {
    Signature(w, block);
    Count(w, list.size(), std::string(what) + "s");
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = std::string(what) + " " + std::to_string(i);
        Signature(w, record);
        String(w, list[i].name, where + " name");
        w.U8(list[i].kind);
        // The limit lies below what the 32-bit length field could hold; 2147483647 bytes still
        // pass.
        if (list[i].bytes.size() > 0x7FFFFFFF) Refuse(where, "more than 2 GiB of data");
        w.U32(uint32_t(list[i].bytes.size()));
        w.Bytes(list[i].bytes);
    }
}

}  // namespace

std::string WriteAnimationFile(const TABMPFile& file) {
    if (!file.data) Refuse("animation", "no animation data");
    std::string_view container;
    switch (file.containerVersion) {
        case 10: container = kABMP10; break;
        case 11: container = kABMP11; break;
        case 12: container = kABMP12; break;
        default: Refuse("animation", "container version " + std::to_string(file.containerVersion) + " (10 to 12)");
    }
    if (file.data->version != 10 && file.data->version != 11)
        Refuse("animation data", "data version " + std::to_string(file.data->version) + " (10 or 11)");
    // Compressed first because the length goes in front of the block. Refusals inside the data
    // thus happen before any output exists.
    const std::string compressed = PairCompressBytes(DataBytes(*file.data));
    TMemoryStream s;
    TStreamWriter w(s);
    Signature(w, container);
    Signature(w, file.data->version == 10 ? kABData10 : kABData11);
    // This is the compressed length, which also lets the reader skip the block when its data is
    // cached.
    w.U32(uint32_t(compressed.size()));
    w.Bytes(compressed);
    Media(w, file.images, kABImage10, kABImgDat10, "image");
    Media(w, file.sounds, kABSound10, kABSndDat10, "sound");
    // The stream is local and not used again, so its buffer is moved out instead of copied.
    return std::move(s.Bytes());
}

}  // namespace zuv
