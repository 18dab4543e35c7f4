// The motion movie (".m"): the engine's own frame sequence. A file holds a sound block (kept, not
// played), a movie header, frame records that each hold a picture as JPEG or raw pixels or link
// to the record that holds it, and a seek index. TMotionMovie reads the file and decodes one frame
// at a time into a 32-bit picture.
//
//   file:    tag[8] value
//   sound:   tag[8] value1 length(L) value2 data[L]
//   movie:   tag[8] value duration(ms) frames value2 value3 frameDataSize(S)
//   records: S bytes from P, the position after the movie header
//   index:   tag[8] value count(N) { frame, offset from P } x N
//   record:  next previous frame value link size(D) encoding data[D]
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/uStream.h"
#include "graphics/uImageFile.h"
#include "graphics/uJpegLoader.h"

namespace zuv {

// Picture encodings of a frame record.
enum TMovieEncoding : int32_t {
    kMovieJpeg = 0,         // one colour JPEG; alpha 255
    kMovieGreyJpeg = 1,     // one grey JPEG: (g, g, g), alpha 255
    kMovieJpegAlpha = 2,    // u32 length, colour JPEG, u32 length, grey JPEG as alpha
    kMovieRaw24 = 16,       // u32 width, u32 height, blue green red per pixel
    kMovieRaw32 = 17,       // ... blue green red alpha per pixel
    kMovieRaw565 = 18,      // ... 16-bit 5-6-5, red in the top bits
    kMovieRaw4444 = 19,     // ... 16-bit 4-4-4-4, alpha in the top bits, then red, green, blue
};

constexpr size_t kMovieRecordHeadSize = 28;

struct TMovieFileSection {
    std::string tag;  // 8 bytes
    uint32_t value = 0;
};

struct TMovieSoundSection {
    std::string tag;
    uint32_t value1 = 0;
    int32_t length = 0;
    uint32_t value2 = 0;
    std::string data;
};

struct TMovieSection {
    std::string tag;
    uint32_t value = 0;
    int32_t duration = 0;
    int32_t frameCount = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint32_t frameDataSize = 0;
};

struct TMovieIndexEntry {
    int32_t frame = 0;
    int32_t offset = 0;
};

struct TMovieIndex {
    std::string tag;
    uint32_t value = 0;
    std::vector<TMovieIndexEntry> entries;
};

struct TMovieRecordHead {
    int32_t next = 0;
    int32_t previous = 0;
    int32_t frame = 0;
    uint32_t value = 0;
    int32_t link = 0;
    int32_t size = 0;
    int32_t encoding = 0;
};

class TMotionMovie {
public:
    TMotionMovie();
    ~TMotionMovie();
    TMotionMovie(const TMotionMovie&) = delete;
    TMotionMovie& operator=(const TMotionMovie&) = delete;

    // Takes the stream. Sections shorter than stated read as zeros past the end of the file.
    bool Open(TMemoryStreamPtr stream);
    void Close();

    // The usable frame count: the stated count, but never more records than the frame data can
    // hold, so a damaged count cannot make a seek walk for ever.
    int32_t FrameCount() const { return frameCount_; }
    int32_t Duration() const { return movie_.duration; }

    void SeekFrame(int32_t target);
    void SeekTime(int32_t milliseconds);
    // The picture of the current frame, or null when the movie has no frames. The picture stays
    // valid until the next Decode (which may resize it) or Close.
    TPixelBuffer* Decode();

    bool HasAlpha() const { return hasAlpha_; }
    int32_t CurrentIndex() const { return current_; }
    int64_t CurrentOffset() const { return offset_; }
    int32_t LastDecodedFrame() const { return lastDecoded_; }
    // How many records were read with their picture data (tests check that repeats are free).
    uint64_t PicturesDecoded() const { return picturesDecoded_; }
    // How many record heads seeking has read.
    uint64_t HeadsRead() const { return headsRead_; }

    const TMovieFileSection& FileSection() const { return file_; }
    const TMovieSoundSection& SoundSection() const { return sound_; }
    const TMovieSection& MovieSection() const { return movie_; }
    const TMovieIndex& Index() const { return index_; }

    // The index entry a seek to `frame` starts from.
    TMovieIndexEntry NearestIndexEntry(int32_t frame) const;

private:
    // Reads n bytes at an absolute position; bytes past the end of the file are zeros.
    void ReadAt(int64_t pos, void* dst, size_t n) const;
    TMovieRecordHead ReadHead(int64_t offset) const;
    void DecodePicture(const TMovieRecordHead& head, int64_t offset);
    void DecodeJpegFrame(const uint8_t* data, size_t size, bool alphaOnly);
    void DecodeRaw(int32_t encoding, const uint8_t* data, size_t size);
    void SizePicture(int32_t width, int32_t height);

    TMemoryStreamPtr stream_;
    TMovieFileSection file_;
    TMovieSoundSection sound_;
    TMovieSection movie_;
    TMovieIndex index_;
    int64_t start_ = 0;  // P
    int32_t frameCount_ = 0;
    int32_t current_ = 0;
    int64_t offset_ = 0;
    int32_t lastRequested_ = -1;
    int32_t lastDecoded_ = -1;
    bool hasAlpha_ = false;
    TPixelBuffer picture_;
    std::vector<uint8_t> scratch_;
    TJpegLoader jpeg_;
    uint64_t picturesDecoded_ = 0;
    mutable uint64_t headsRead_ = 0;
};

}  // namespace zuv
