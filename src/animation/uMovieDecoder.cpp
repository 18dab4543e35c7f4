/*
 * Parses a motion movie held in memory and turns its current frame into 32-bit pixels. Open reads
 * the sections in file order and works out how many frames are usable. Seeking only moves current_
 * and offset_, which must name the same record, and reads record heads but no pictures. Decode
 * follows links from that record to the one holding the picture, and decodes it unless it is
 * already shown. Header fields past the end of the file read as zeros, and picture data are cut at
 * its end.
 */
#include "animation/uMovieDecoder.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace zuv {
namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Works in 64 bits, so the distance between two extreme int32 frame numbers from a file cannot
// overflow.
int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// Reads a run of fields from the file; past its end every byte is zero.
class TLenientReader {
public:
    TLenientReader(const TMemoryStream& s, int64_t pos) : s_(s), pos_(pos) {}
    void Read(void* dst, size_t n) {
        // Zeroing first supplies the bytes the file lacks: with 3 bytes left, a 4-byte read gets
        // those 3 and a zero.
        std::memset(dst, 0, n);
        if (pos_ >= 0 && uint64_t(pos_) < s_.Size()) {
            size_t k = std::min(n, size_t(s_.Size() - uint64_t(pos_)));
            std::memcpy(dst, s_.Data() + pos_, k);
        }
        // Moves by the full n even past the end, so later fields keep their stated places.
        pos_ += int64_t(n);
    }
    uint32_t U32() {
        uint8_t b[4];
        Read(b, 4);
        return Le32(b);
    }
    int32_t I32() { return int32_t(U32()); }
    std::string Tag() {
        std::string t(8, '\0');
        Read(t.data(), 8);
        return t;
    }
    int64_t Position() const { return pos_; }

private:
    const TMemoryStream& s_;
    int64_t pos_;
};

}  // namespace

TMotionMovie::TMotionMovie() = default;
TMotionMovie::~TMotionMovie() = default;

// False only for a null stream; a short file still opens, possibly with no frames. The tags are
// kept but do not affect the result.
bool TMotionMovie::Open(TMemoryStreamPtr stream) {
    Close();
    if (!stream) return false;
    stream_ = std::move(stream);
    const int64_t fileSize = int64_t(stream_->Size());
    TLenientReader in(*stream_, 0);
    file_.tag = in.Tag();
    file_.value = in.U32();

    sound_.tag = in.Tag();
    sound_.value1 = in.U32();
    sound_.length = in.I32();
    sound_.value2 = in.U32();
    // A negative length counts as no sound data, so the movie header can never be looked for
    // before byte 32.
    const int64_t soundBytes = std::max<int64_t>(sound_.length, 0);
    if (soundBytes > 0 && in.Position() < fileSize)
        sound_.data = stream_->Bytes().substr(size_t(in.Position()),
                                             size_t(std::min(soundBytes, fileSize - in.Position())));

    // The file section takes 12 bytes and the sound header 20, hence 32. The stated sound length
    // is used uncut: if it runs past the end, the movie header reads as zeros and the movie has no
    // frames.
    TLenientReader mv(*stream_, 32 + soundBytes);
    movie_.tag = mv.Tag();
    movie_.value = mv.U32();
    movie_.duration = mv.I32();
    movie_.frameCount = mv.I32();
    movie_.value2 = mv.U32();
    movie_.value3 = mv.U32();
    movie_.frameDataSize = mv.U32();
    start_ = mv.Position();

    TLenientReader ix(*stream_, start_ + int64_t(movie_.frameDataSize));
    index_.tag = ix.Tag();
    index_.value = ix.U32();
    const int32_t stated = ix.I32();
    // An index shorter than stated simply ends where the file does.
    const int64_t room = std::max<int64_t>(fileSize - ix.Position(), 0) / 8;
    // The count is limited before the resize, so a damaged one cannot ask for huge memory: with 20
    // bytes left, a stated 1000 becomes 2.
    const int64_t count = std::clamp<int64_t>(stated, 0, room);
    index_.entries.resize(size_t(count));
    for (auto& e : index_.entries) {
        e.frame = ix.I32();
        e.offset = ix.I32();
    }

    // Every frame has a record of at least a head's size inside the file.
    const int64_t records = std::max<int64_t>(fileSize - start_, 0) / int64_t(kMovieRecordHeadSize);
    // With 280 bytes after the movie header, a stated 1000 frames becomes 10. A negative count
    // becomes 0, and Decode then returns null.
    frameCount_ = int32_t(std::clamp<int64_t>(movie_.frameCount, 0, records));
    current_ = 0;
    offset_ = 0;
    return true;
}

// Both decode marks go back to -1 so that frame 0 of the next movie is not taken for one already
// shown. picture_ is left alone, and a next movie of the same size reuses its memory.
void TMotionMovie::Close() {
    stream_.reset();
    file_ = {};
    sound_ = {};
    movie_ = {};
    index_ = {};
    start_ = 0;
    frameCount_ = 0;
    current_ = 0;
    offset_ = 0;
    lastRequested_ = -1;
    lastDecoded_ = -1;
    hasAlpha_ = false;
}

void TMotionMovie::ReadAt(int64_t pos, void* dst, size_t n) const {
    TLenientReader(*stream_, pos).Read(dst, n);
}

TMovieRecordHead TMotionMovie::ReadHead(int64_t offset) const {
    uint8_t b[kMovieRecordHeadSize];
    ReadAt(start_ + offset, b, sizeof b);
    TMovieRecordHead h;
    h.next = int32_t(Le32(b));
    h.previous = int32_t(Le32(b + 4));
    h.frame = int32_t(Le32(b + 8));
    h.value = Le32(b + 12);
    h.link = int32_t(Le32(b + 16));
    h.size = int32_t(Le32(b + 20));
    h.encoding = int32_t(Le32(b + 24));
    return h;
}

TMovieIndexEntry TMotionMovie::NearestIndexEntry(int32_t frame) const {
    const auto& e = index_.entries;
    const int64_t n = int64_t(e.size());
    // Fewer than two entries give no spacing, so the walk starts at frame 0, offset 0.
    if (n < 2) return {};
    int64_t spacing = Distance(e[1].frame, e[0].frame);
    if (spacing == 0) spacing = 1;
    // The spacing of the first two entries gives a guess one entry early, which the loop then
    // moves up. With entries at 0, 30 and 60, frame 50 starts at k = 0, stops at 60 and takes it,
    // being 10 away against 20. An equal distance takes the later entry.
    int64_t k = std::clamp<int64_t>(frame / spacing - 1, 0, n - 1);
    while (k < n && e[size_t(k)].frame <= frame) ++k;
    if (k == n) return e[size_t(n - 1)];
    const TMovieIndexEntry& after = e[size_t(k)];
    const TMovieIndexEntry& before = e[size_t(k > 0 ? k - 1 : 0)];
    return Distance(before.frame, frame) < Distance(after.frame, frame) ? before : after;
}

void TMotionMovie::SeekFrame(int32_t target) {
    target = frameCount_ > 0 ? std::clamp(target, 0, frameCount_ - 1) : 0;
    if (target == current_) return;
    TMovieIndexEntry entry = NearestIndexEntry(target);
    int64_t index = entry.frame, offset = entry.offset;
    // An entry naming a frame the movie does not have would start the walk outside it.
    if (index < 0 || index >= frameCount_) index = offset = 0;
    // The place already held is used only when strictly nearer. Going from frame 58 to 55, the
    // entry at 60 is 5 away and the current frame 3, so the walk starts at 58.
    if (Distance(current_, target) < Distance(index, target)) {
        index = current_;
        offset = offset_;
    }
    // Each step needs just the first 8 bytes of a head, the distances to its neighbours; from
    // frame 10 to 12 it reads the heads of 10 and 11. index moves by one even if a distance is
    // zero, so the walk takes fewer than frameCount_ steps.
    while (index != target) {
        uint8_t b[8];
        ReadAt(start_ + offset, b, 8);
        ++headsRead_;
        if (index < target) {
            ++index;
            offset += int32_t(Le32(b));
        } else {
            --index;
            offset += int32_t(Le32(b + 4));
        }
    }
    current_ = target;
    offset_ = offset;
}

void TMotionMovie::SeekTime(int32_t milliseconds) {
    if (movie_.duration <= 0) {
        SeekFrame(0);
        return;
    }
    // With 30 frames in 1000 ms, 500 gives frame 15. A time equal to the duration gives 30, which
    // SeekFrame brings back to 29. The 64-bit product keeps long movies from overflowing.
    const int64_t t = std::clamp<int64_t>(milliseconds, 0, movie_.duration);
    SeekFrame(int32_t(t * frameCount_ / movie_.duration));
}

TPixelBuffer* TMotionMovie::Decode() {
    if (frameCount_ == 0) return nullptr;
    // The two marks differ for repeats: lastRequested_ is the position last asked for,
    // lastDecoded_ the number in the record that supplied the picture. If frame 5 links to frame
    // 3, showing 3, 5 and 3 again decodes once.
    if (current_ == lastRequested_ || current_ == lastDecoded_) return &picture_;
    lastRequested_ = current_;
    // A link counts bytes from the record that holds it. It is followed on a copy, because offset_
    // must stay with current_ for the next seek.
    int64_t offset = offset_;
    TMovieRecordHead head = ReadHead(offset);
    // A chain longer than the movie has frames must contain a cycle: show nothing new.
    for (int32_t steps = 0; head.link != 0; ++steps) {
        if (steps >= frameCount_) return &picture_;
        offset += head.link;
        head = ReadHead(offset);
    }
    if (head.frame == lastDecoded_) return &picture_;
    // Set before decoding, so a picture that fails is not tried again on every draw.
    lastDecoded_ = head.frame;
    try {
        DecodePicture(head, offset);
    } catch (const std::exception&) {
        // A picture that cannot be held (size limits, memory): keep what is shown.
    }
    return &picture_;
}

void TMotionMovie::DecodePicture(const TMovieRecordHead& head, int64_t offset) {
    ++picturesDecoded_;
    // The data that really exist: a size beyond the file is cut at its end.
    const int64_t fileSize = int64_t(stream_->Size());
    const int64_t at = start_ + offset + int64_t(kMovieRecordHeadSize);
    int64_t size = std::max<int64_t>(head.size, 0);
    if (at < 0 || at >= fileSize) size = 0;
    else size = std::min(size, fileSize - at);
    const uint8_t* data = size > 0 ? stream_->Data() + at : nullptr;

    switch (head.encoding) {
        case kMovieJpeg:
        case kMovieGreyJpeg:
            hasAlpha_ = false;
            DecodeJpegFrame(data, size_t(size), false);
            break;
        case kMovieJpegAlpha: {
            hasAlpha_ = true;
            if (size < 4) break;
            const uint64_t colour = Le32(data);
            // For size 100 and a colour length of 60, 36 bytes remain, so the grey length may be
            // at most 32 and its JPEG starts at byte 68.
            if (colour > uint64_t(size) - 4) break;
            // Colour goes first because it sizes the picture and writes alpha 255. If the mask
            // turns out to be cut off, the decoded colour stays opaque.
            DecodeJpegFrame(data + 4, size_t(colour), false);
            const uint64_t rest = uint64_t(size) - 4 - colour;
            if (rest < 4) break;
            const uint64_t grey = Le32(data + 4 + colour);
            if (grey > rest - 4) break;
            DecodeJpegFrame(data + 8 + colour, size_t(grey), true);
            break;
        }
        case kMovieRaw24:
        case kMovieRaw565:
            hasAlpha_ = false;
            DecodeRaw(head.encoding, data, size_t(size));
            break;
        case kMovieRaw32:
        case kMovieRaw4444:
            hasAlpha_ = true;
            DecodeRaw(head.encoding, data, size_t(size));
            break;
        default:
            break;  // unknown encodings leave the previous picture
    }
}

// Allocates only on a change of size, so frames of equal size reuse the same memory.
void TMotionMovie::SizePicture(int32_t width, int32_t height) {
    if (picture_.PictureWidth() != width || picture_.PictureHeight() != height)
        picture_.Allocate(width, height);
}

void TMotionMovie::DecodeJpegFrame(const uint8_t* data, size_t size, bool alphaOnly) {
    if (!data || size == 0) return;
    TMemoryStream part(data, size);
    int32_t width = 0;
    jpeg_.OnHeader = [&](int32_t w, int32_t h, int) {
        width = w;
        // A mask must not resize the picture, as that would lose the colour just decoded.
        if (!alphaOnly) SizePicture(w, h);
    };
    // Rows of a part whose size differs from the picture's go over the area both share.
    auto target = [&](int32_t y) -> uint32_t* {
        return y < picture_.PictureHeight() ? picture_.Row(y) : nullptr;
    };
    auto common = [&] { return std::min(width, picture_.PictureWidth()); };
    if (!alphaOnly) {
        jpeg_.OnColourRow = [&](const uint8_t* row, int32_t y) {
            uint32_t* dst = target(y);
            if (!dst) return;
            for (int32_t x = 0, n = common(); x < n; ++x, row += 3)
                dst[x] = 0xFF000000u | (uint32_t(row[2]) << 16) | (uint32_t(row[1]) << 8) | row[0];
        };
        jpeg_.OnGreyRow = [&](const uint8_t* row, int32_t y) {
            uint32_t* dst = target(y);
            if (!dst) return;
            for (int32_t x = 0, n = common(); x < n; ++x) dst[x] = 0xFF000000u | (uint32_t(row[x]) * 0x010101u);
        };
    } else {
        jpeg_.OnGreyRow = [&](const uint8_t* row, int32_t y) {
            uint32_t* dst = target(y);
            if (!dst) return;
            // Replaces the top byte only: level 0x80 over 0xFF102030 gives 0x80102030.
            for (int32_t x = 0, n = common(); x < n; ++x) dst[x] = (dst[x] & 0x00FFFFFFu) | (uint32_t(row[x]) << 24);
        };
        // A colour mask gives its green channel, as a grey one gives its level.
        jpeg_.OnColourRow = [&](const uint8_t* row, int32_t y) {
            uint32_t* dst = target(y);
            if (!dst) return;
            for (int32_t x = 0, n = common(); x < n; ++x)
                dst[x] = (dst[x] & 0x00FFFFFFu) | (uint32_t(row[3 * x + 1]) << 24);
        };
    }
    jpeg_.Decode(&part);
    // The handlers refer to locals of this call, so they are dropped before it returns.
    jpeg_.OnHeader = nullptr;
    jpeg_.OnColourRow = nullptr;
    jpeg_.OnGreyRow = nullptr;
}

void TMotionMovie::DecodeRaw(int32_t encoding, const uint8_t* data, size_t size) {
    if (size < 8) return;
    const uint64_t w = Le32(data), h = Le32(data + 4);
    // The sides are checked before the product is relied on, and all of it before SizePicture, so
    // a bad record leaves the shown picture as it was.
    if (w == 0 || h == 0 || w > uint64_t(kMaxPictureSide) || h > uint64_t(kMaxPictureSide) ||
        w * h > MaxPicturePixels())
        return;
    const uint64_t bytesPerPixel = encoding == kMovieRaw24 ? 3 : encoding == kMovieRaw32 ? 4 : 2;
    if (w * h * bytesPerPixel > size - 8) return;  // the rows must all be in the record
    SizePicture(int32_t(w), int32_t(h));
    const uint8_t* src = data + 8;
    for (int32_t y = 0; y < int32_t(h); ++y) {
        uint32_t* dst = picture_.Row(y);
        const int32_t n = int32_t(w);
        switch (encoding) {
            case kMovieRaw24:
                for (int32_t x = 0; x < n; ++x, src += 3)
                    dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
                break;
            case kMovieRaw32:
                // Blue, green, red, alpha in file order is a little-endian 0xAARRGGBB word, so on
                // a little-endian machine the row can be copied whole.
                std::memcpy(dst, src, size_t(n) * 4);
                src += size_t(n) * 4;
                break;
            case kMovieRaw565:
                for (int32_t x = 0; x < n; ++x, src += 2) {
                    const uint32_t v = uint32_t(src[0]) | (uint32_t(src[1]) << 8);
                    const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
                    dst[x] = 0xFF000000u | ((r5 * 8 + r5 / 8) << 16) | ((g6 * 4 + g6 / 16) << 8) |
                             (b5 * 8 + b5 / 8);
                }
                break;
            case kMovieRaw4444:
                for (int32_t x = 0; x < n; ++x, src += 2) {
                    const uint32_t v = uint32_t(src[0]) | (uint32_t(src[1]) << 8);
                    // Multiplying by 17 spreads 0-15 evenly over 0-255: 8 becomes 136 and 15
                    // becomes 255.
                    dst[x] = (((v >> 12) & 15) * 17u << 24) | (((v >> 8) & 15) * 17u << 16) |
                             (((v >> 4) & 15) * 17u << 8) | ((v & 15) * 17u);
                }
                break;
        }
    }
}

}  // namespace zuv
