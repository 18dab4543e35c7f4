// Byte streams: the in-memory stream that every loader hands around, and checked little-endian
// reading and writing. All binary file data in the engine goes through these, so that every length
// is checked against the bytes that remain.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// The engine's own exception type for damaged or short data ("raise" in file formats).
class EZuvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A growable byte buffer with a position, like the memory streams the loaders exchange.
class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
    TMemoryStream(const void* p, size_t n) : data_(static_cast<const char*>(p), n) {}

    size_t Size() const { return data_.size(); }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    // Positions past the end are allowed (as for any stream); reads there give nothing.
    void Seek(size_t pos) { pos_ = pos; }
    void Skip(size_t n) { pos_ += n; }
    void SetSize(size_t n) { data_.resize(n); if (pos_ > n) pos_ = n; }
    void Clear() { data_.clear(); pos_ = 0; }

    // Reads up to n bytes; returns how many were read.
    size_t Read(void* dst, size_t n);
    // Writes n bytes at the position, growing the stream as needed.
    void Write(const void* src, size_t n);
    void Write(std::string_view s) { Write(s.data(), s.size()); }

    const std::string& Bytes() const { return data_; }
    std::string& Bytes() { return data_; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(data_.data()); }

private:
    std::string data_;
    size_t pos_ = 0;
};

using TMemoryStreamPtr = std::unique_ptr<TMemoryStream>;

// Checked little-endian reads from a stream. Every read that would pass the end throws EZuvError
// with the name of the data being read, so a short or damaged file can never over-read.
class TStreamReader {
public:
    explicit TStreamReader(TMemoryStream& s, std::string what = "data") : s_(s), what_(std::move(what)) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    float F32();
    double F64();
    std::string Bytes(size_t n);
    void Read(void* dst, size_t n);
    void Skip(size_t n);
    size_t Remaining() const { return s_.Remaining(); }
    // Throws unless at least n bytes remain (use before allocating for a count read from a file).
    void Need(size_t n) const;
    [[noreturn]] void Fail(const std::string& why) const;
    TMemoryStream& Stream() { return s_; }

private:
    TMemoryStream& s_;
    std::string what_;
};

// Little-endian writes to a stream.
class TStreamWriter {
public:
    explicit TStreamWriter(TMemoryStream& s) : s_(s) {}
    void U8(uint8_t v) { s_.Write(&v, 1); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    void Bytes(std::string_view b) { s_.Write(b); }
    TMemoryStream& Stream() { return s_; }

private:
    TMemoryStream& s_;
};

}  // namespace zuv
