// The saved records of the sound channels, byte for byte as the save format lays them out.
#include <algorithm>

#include "audio/uSoundLib.h"
#include "foundation/uMisc.h"

namespace zuv {
namespace {

// A short string: one length byte and 127 bytes, cut at a character boundary.
void WriteShortString(TStreamWriter& w, const std::string& text) {
    size_t n = 0;
    while (n < text.size()) {
        const size_t len = IsLeadByte(static_cast<uint8_t>(text[n])) && n + 1 < text.size() ? 2 : 1;
        if (n + len > 127) break;
        n += len;
    }
    w.U8(static_cast<uint8_t>(n));
    std::string field = text.substr(0, n);
    field.resize(127, '\0');
    w.Bytes(field);
}

std::string ReadShortString(TStreamReader& r) {
    const size_t n = std::min<size_t>(r.U8(), 127);
    std::string field = r.Bytes(127);
    return field.substr(0, n);
}

}  // namespace

void TStreamRecord::Write(TMemoryStream& s) const {
    TStreamWriter w(s);
    WriteShortString(w, name);
    w.I32(volume);
    w.I32(fadeTime);
    w.I32(skipThreshold);
    w.I32(startOffset);
    w.U8(status);
    for (float g : gains) w.F32(g);
    w.I32(category);
    w.I32(actor);
    w.I32(agcTarget);
    w.F32(position);
    w.I32(agcRate);
    w.I32(agcGain);
    w.I32(agcFloor);
    std::string tail = reserved;
    tail.resize(116, '\0');
    w.Bytes(tail);
}

void TStreamRecord::Read(TMemoryStream& s) {
    TStreamReader r(s, "stream channel record");
    r.Need(kStreamRecordSize);
    name = ReadShortString(r);
    volume = r.I32();
    fadeTime = r.I32();
    skipThreshold = r.I32();
    startOffset = r.I32();
    status = r.U8();
    for (float& g : gains) g = r.F32();
    category = r.I32();
    actor = r.I32();
    agcTarget = r.I32();
    position = r.F32();
    agcRate = r.I32();
    agcGain = r.I32();
    agcFloor = r.I32();
    reserved = r.Bytes(116);
}

void TBufferRecord::Write(TMemoryStream& s) const {
    TStreamWriter w(s);
    WriteShortString(w, name);
    w.I32(volume);
    w.U8(status);
    w.I32(category);
    w.I32(actor);
    w.U8(fromMemory);
    w.I32(reservedValue);
    std::string tail = reserved;
    tail.resize(128, '\0');
    w.Bytes(tail);
}

void TBufferRecord::Read(TMemoryStream& s) {
    TStreamReader r(s, "buffer channel record");
    r.Need(kBufferRecordSize);
    name = ReadShortString(r);
    volume = r.I32();
    status = r.U8();
    category = r.I32();
    actor = r.I32();
    fromMemory = r.U8();
    reservedValue = r.I32();
    reserved = r.Bytes(128);
}

}  // namespace zuv
