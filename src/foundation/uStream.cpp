/*
 * Moves bytes in and out of an in-memory buffer and builds little-endian numbers on top, byte by
 * byte, so the file order does not depend on the host. A plain stream read shortens itself at the
 * end, while the reader checks the length first and throws. Wider values are put together from
 * narrower ones and so inherit that check.
 */
#include "foundation/uStream.h"

#include <cstring>

namespace zuv {

size_t TMemoryStream::Read(void* dst, size_t n) {
    size_t k = Remaining() < n ? Remaining() : n;
    if (k) std::memcpy(dst, data_.data() + pos_, k);
    pos_ += k;
    return k;
}

void TMemoryStream::Write(const void* src, size_t n) {
    if (n == 0) return;
    // Writing past the end fills the gap with zero bytes: at size 4 and position 6, 2 bytes give
    // size 8, with bytes 4 and 5 zero.
    if (pos_ + n > data_.size()) data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, src, n);
    pos_ += n;
}

void TStreamReader::Fail(const std::string& why) const {
    throw EZuvError(what_ + ": " + why + " at offset " + std::to_string(s_.Position()));
}

void TStreamReader::Need(size_t n) const {
    if (s_.Remaining() < n)
        Fail("needs " + std::to_string(n) + " bytes but only " + std::to_string(s_.Remaining()) +
             " remain");
}

void TStreamReader::Read(void* dst, size_t n) {
    Need(n);
    s_.Read(dst, n);
}

void TStreamReader::Skip(size_t n) {
    Need(n);
    s_.Skip(n);
}

uint8_t TStreamReader::U8() {
    uint8_t b;
    Read(&b, 1);
    return b;
}

uint16_t TStreamReader::U16() {
    uint8_t b[2];
    Read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TStreamReader::U32() {
    uint8_t b[4];
    Read(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint64_t TStreamReader::U64() {
    // Two statements fix the order of the reads; within one expression the high half could be read
    // first.
    uint64_t lo = U32();
    uint64_t hi = U32();
    return lo | (hi << 32);
}

float TStreamReader::F32() {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

double TStreamReader::F64() {
    uint64_t u = U64();
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

std::string TStreamReader::Bytes(size_t n) {
    // Checked before the string is made, so a damaged length cannot ask for a huge allocation.
    Need(n);
    std::string out(n, '\0');
    s_.Read(out.data(), n);
    return out;
}

void TStreamWriter::U16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    s_.Write(b, 2);
}

void TStreamWriter::U32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    s_.Write(b, 4);
}

void TStreamWriter::U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

void TStreamWriter::F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}

void TStreamWriter::F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    U64(u);
}

}  // namespace zuv
