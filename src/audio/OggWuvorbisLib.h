// The Ogg Vorbis decoder: libvorbisfile opened with callbacks on a memory stream that the
// decoder owns. This unit is the only one that sees the library's headers; the rest of the
// engine decodes through TVorbisFile. Not thread-safe: the owner serialises calls.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

class TVorbisFile {
public:
    TVorbisFile();
    ~TVorbisFile();
    TVorbisFile(const TVorbisFile&) = delete;
    TVorbisFile& operator=(const TVorbisFile&) = delete;

    // Takes the stream and opens the decoder on it from the stream's position. False (the
    // stream freed) when the decoder rejects the data.
    bool Open(TMemoryStreamPtr stream);
    // Closes the decoder and frees the stream.
    void Close();
    bool IsOpen() const;

    int Channels() const;
    long Rate() const;
    std::string Vendor() const;           // UTF-8
    std::vector<std::string> Comments() const;  // "NAME=value", UTF-8
    int64_t PcmTotal() const;             // samples per channel, or a negative error
    double TimeTotal() const;             // seconds, or a negative error

    // Up to `length` bytes of 16-bit signed little-endian interleaved PCM: the bytes produced, 0 at
    // the end of the stream, negative on a decoding error. A later part of a chained stream whose
    // rate or channel count differs from the first is a decoding error.
    long Read(char* buffer, int length);
    // 0 on success.
    int TimeSeek(double seconds);
    double TimeTell();
    bool Seekable();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace zuv
