// The saved records of the sound channels, byte for byte as the save format lays them out. Each
// record lists its fields once (Walk); the same list writes and reads it, so the two can never
// disagree.
#include <algorithm>

#include "audio/uSoundLib.h"
#include "foundation/uMisc.h"

namespace zuv {
namespace {

class TRecordWriter {
public:
    explicit TRecordWriter(TMemoryStream& s) : w_(s) {}
    void U8(uint8_t& v) { w_.U8(v); }
    void I32(int32_t& v) { w_.I32(v); }
    void F32(float& v) { w_.F32(v); }
    // A short string: one length byte and 127 bytes, cut at a character boundary.
    void ShortString(std::string& text) {
        size_t n = 0;
        while (n < text.size()) {
            const size_t len = IsLeadByte(static_cast<uint8_t>(text[n])) && n + 1 < text.size() ? 2 : 1;
            if (n + len > 127) break;
            n += len;
        }
        w_.U8(static_cast<uint8_t>(n));
        std::string field = text.substr(0, n);
        field.resize(127, '\0');
        w_.Bytes(field);
    }
    void Fixed(std::string& bytes, size_t size) {
        std::string field = bytes;
        field.resize(size, '\0');
        w_.Bytes(field);
    }

private:
    TStreamWriter w_;
};

class TRecordReader {
public:
    TRecordReader(TMemoryStream& s, const char* what, size_t size) : r_(s, what) { r_.Need(size); }
    void U8(uint8_t& v) { v = r_.U8(); }
    void I32(int32_t& v) { v = r_.I32(); }
    void F32(float& v) { v = r_.F32(); }
    void ShortString(std::string& text) {
        const size_t n = std::min<size_t>(r_.U8(), 127);
        text = r_.Bytes(127).substr(0, n);
    }
    void Fixed(std::string& bytes, size_t size) { bytes = r_.Bytes(size); }

private:
    TStreamReader r_;
};

template <class IO>
void Walk(IO& io, TStreamRecord& r) {
    io.ShortString(r.name);
    io.I32(r.volume);
    io.I32(r.fadeTime);
    io.I32(r.skipThreshold);
    io.I32(r.startOffset);
    io.U8(r.status);
    for (float& g : r.gains) io.F32(g);
    io.I32(r.category);
    io.I32(r.actor);
    io.I32(r.agcTarget);
    io.F32(r.position);
    io.I32(r.agcRate);
    io.I32(r.agcGain);
    io.I32(r.agcFloor);
    io.Fixed(r.reserved, 116);
}

template <class IO>
void Walk(IO& io, TBufferRecord& r) {
    io.ShortString(r.name);
    io.I32(r.volume);
    io.U8(r.status);
    io.I32(r.category);
    io.I32(r.actor);
    io.U8(r.fromMemory);
    io.I32(r.reservedValue);
    io.Fixed(r.reserved, 128);
}

}  // namespace

void TStreamRecord::Write(TMemoryStream& s) const {
    TRecordWriter w(s);
    TStreamRecord copy = *this;
    Walk(w, copy);
}

void TStreamRecord::Read(TMemoryStream& s) {
    TRecordReader r(s, "stream channel record", kStreamRecordSize);
    Walk(r, *this);
}

void TBufferRecord::Write(TMemoryStream& s) const {
    TRecordWriter w(s);
    TBufferRecord copy = *this;
    Walk(w, copy);
}

void TBufferRecord::Read(TMemoryStream& s) {
    TRecordReader r(s, "buffer channel record", kBufferRecordSize);
    Walk(r, *this);
}

}  // namespace zuv
