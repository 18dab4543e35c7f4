/*
 * Builds motion movies in memory, in the layout that TMotionMovie reads. Frames are encoded as
 * they are added, and a picture already present can be stored as a link to the earlier record.
 * Until Finish, links are counted in frames; Finish lays the records out, turns links into byte
 * distances and writes the sections around them. records_, hashes_ and owners_ run in parallel, so
 * anything that adds a record must extend all three.
 */
#include "animation/uMovieWriter.h"

#include <stdexcept>

namespace zuv {
namespace {

// Writes the low byte first whatever the machine, as the decoder's Le32 expects.
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Pads with spaces or cuts to exactly 8 bytes, because the fields after a tag are found by
// position.
void PutTag(std::string& out, const char* tag) {
    std::string t(tag);
    t.resize(8, ' ');
    out += t;
}

// Only narrows the search for repeats. AddFrame still compares the bytes, so a collision cannot
// link two different pictures.
uint64_t HashOf(const std::string& data) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string Raw(const TPixelBuffer& p, int32_t encoding) {
    const int32_t w = p.PictureWidth(), h = p.PictureHeight();
    std::string out;
    Put32(out, uint32_t(w));
    Put32(out, uint32_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = p.At(x, y);
            const uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            switch (encoding) {
                case kMovieRaw24:
                    out.push_back(char(b));
                    out.push_back(char(g));
                    out.push_back(char(r));
                    break;
                case kMovieRaw32:
                    Put32(out, c);
                    break;
                case kMovieRaw565: {
                    const uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
                    out.push_back(char(v & 255));
                    out.push_back(char(v >> 8));
                    break;
                }
                case kMovieRaw4444: {
                    // Rounds to the nearest of 16 levels: 128 gives 2047 / 255 = 8, which the
                    // decoder shows as 136. Levels the decoder itself produces, multiples of 17,
                    // come back unchanged.
                    auto q = [](uint32_t v) { return (v * 15 + 127) / 255; };
                    const uint32_t v = (q(a) << 12) | (q(r) << 8) | (q(g) << 4) | q(b);
                    out.push_back(char(v & 255));
                    out.push_back(char(v >> 8));
                    break;
                }
            }
        }
    return out;
}

std::string Plane(const TPixelBuffer& p, bool alpha) {
    std::string plane;
    plane.reserve(size_t(p.PictureWidth()) * size_t(p.PictureHeight()));
    for (int32_t y = 0; y < p.PictureHeight(); ++y)
        for (int32_t x = 0; x < p.PictureWidth(); ++x) {
            const uint32_t c = p.At(x, y);
            if (alpha) {
                plane.push_back(char(c >> 24));
            } else {
                const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
                // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and
                // pure red gives 76.
                plane.push_back(char((r * 299 + g * 587 + b * 114 + 500) / 1000));
            }
        }
    return plane;
}

std::string GreyJpeg(const TPixelBuffer& p, bool alpha, int quality) {
    std::string plane = Plane(p, alpha);
    TMemoryStream s;
    EncodeGreyJpeg(s, reinterpret_cast<const uint8_t*>(plane.data()), p.PictureWidth(),
                   p.PictureHeight(), size_t(p.PictureWidth()), quality);
    return s.Bytes();
}

std::string ColourJpeg(const TPixelBuffer& p, int quality) {
    TMemoryStream s;
    EncodeJpeg(s, p.Data(), p.PictureWidth(), p.PictureHeight(), size_t(p.PictureWidth()), quality);
    return s.Bytes();
}

}  // namespace

// Gives the data part of a record, without its head. An empty picture or an unknown encoding
// throws, so Raw is reached only with the four encodings it handles.
std::string EncodeMovieFrame(const TPixelBuffer& picture, int32_t encoding, int quality) {
    if (picture.Empty()) throw EZuvError("movie writer: a frame has no pixels");
    switch (encoding) {
        case kMovieJpeg:
            return ColourJpeg(picture, quality);
        case kMovieGreyJpeg:
            return GreyJpeg(picture, false, quality);
        case kMovieJpegAlpha: {
            // The grey JPEG here carries the alpha channel, not the brightness. Each part has its
            // length in front, since the decoder finds the second by skipping the first.
            std::string colour = ColourJpeg(picture, quality), grey = GreyJpeg(picture, true, quality);
            std::string out;
            Put32(out, uint32_t(colour.size()));
            out += colour;
            Put32(out, uint32_t(grey.size()));
            out += grey;
            return out;
        }
        case kMovieRaw24:
        case kMovieRaw32:
        case kMovieRaw565:
        case kMovieRaw4444:
            return Raw(picture, encoding);
        default:
            throw EZuvError("movie writer: encoding " + std::to_string(encoding) + " does not exist");
    }
}

int32_t TMovieWriter::AddFrame(const TPixelBuffer& picture, int32_t encoding) {
    TRecord r;
    r.frame = FrameCount();
    r.encoding = encoding;
    r.data = EncodeMovieFrame(picture, encoding, quality);
    const uint64_t h = HashOf(r.data) ^ uint64_t(encoding);
    if (linkRepeats) {
        // Only records that hold their own picture are candidates, so a repeat found here links
        // straight to the data and never to another link.
        for (size_t i = 0; i < hashes_.size(); ++i)
            if (hashes_[i] == h && owners_[i] == int32_t(i) && records_[i].data == r.data)
                return AddRepeat(int32_t(i));
    }
    hashes_.push_back(h);
    owners_.push_back(r.frame);
    records_.push_back(std::move(r));
    return FrameCount() - 1;
}

int32_t TMovieWriter::AddRepeat(int32_t earlierFrame) {
    if (earlierFrame < 0 || earlierFrame >= FrameCount())
        throw EZuvError("movie writer: frame " + std::to_string(earlierFrame) + " does not exist");
    // Resolves a repeat of a repeat: if frame 1 repeats 0 and frame 2 repeats 1, the owner is 0
    // and frame 2 gets link -2. Decode then has a single link to follow.
    const int32_t owner = owners_[size_t(earlierFrame)];
    TRecord r;
    r.frame = FrameCount();
    r.link = owner - r.frame;
    hashes_.push_back(0);
    owners_.push_back(owner);
    records_.push_back(std::move(r));
    return FrameCount() - 1;
}

// Takes the record as given, including its frame number. A link may point to a record added later,
// so its range is checked only in Finish.
void TMovieWriter::AddRecord(TRecord record) {
    hashes_.push_back(0);
    owners_.push_back(FrameCount() + (record.link ? record.link : 0));
    records_.push_back(std::move(record));
}

std::string TMovieWriter::Finish() const {
    const int32_t frames = FrameCount();
    // Record offsets first: links and distances are in bytes.
    std::vector<int64_t> at(records_.size());
    int64_t size = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        at[i] = size;
        size += int64_t(kMovieRecordHeadSize + records_[i].data.size());
    }
    // Distances, links and index offsets are signed 32-bit fields, so a larger total could not be
    // stored.
    if (size > 0x7FFFFFFF) throw EZuvError("movie writer: the frames exceed 2 GiB");

    std::string records;
    records.reserve(size_t(size));
    for (size_t i = 0; i < records_.size(); ++i) {
        const TRecord& r = records_[i];
        // With data of 100 and 50 bytes the records start at 0 and 128: the first has next 128,
        // the second has previous -128, and a link from the second to the first is also -128. The
        // last record's next leads to the end of the frame data.
        int32_t next = int32_t(kMovieRecordHeadSize + r.data.size());
        int32_t previous = i ? int32_t(at[i - 1] - at[i]) : 0;
        int32_t link = 0;
        if (r.link) {
            const int64_t target = int64_t(i) + r.link;
            if (target < 0 || target >= int64_t(records_.size()))
                throw EZuvError("movie writer: frame " + std::to_string(i) + " links outside the movie");
            link = int32_t(at[size_t(target)] - at[i]);
        }
        // The caller's three distances replace the computed ones, so a test can write chains that
        // no regular movie has, such as a cycle of links.
        if (r.rawDistances) {
            next = r.next;
            previous = r.previous;
            link = r.linkBytes;
        }
        Put32(records, uint32_t(next));
        Put32(records, uint32_t(previous));
        Put32(records, uint32_t(r.frame));
        Put32(records, r.value);
        Put32(records, uint32_t(link));
        Put32(records, uint32_t(r.data.size()));
        Put32(records, uint32_t(r.encoding));
        records += r.data;
    }

    std::string out;
    PutTag(out, "ZUVMOVIE");
    Put32(out, 0);
    PutTag(out, "SOUND");
    Put32(out, 0);
    Put32(out, uint32_t(sound.size()));
    Put32(out, 0);
    out += sound;
    PutTag(out, "FRAMES");
    Put32(out, 0);
    // Without a set duration the movie runs at 30 frames a second, rounded up to a whole
    // millisecond: 30 frames give 1000 and one frame gives 34.
    const int64_t ms = duration > 0 ? duration : (int64_t(frames) * 1000 + 29) / 30;
    Put32(out, uint32_t(ms));
    Put32(out, uint32_t(frames));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, uint32_t(records.size()));
    out += records;
    PutTag(out, "INDEX");
    Put32(out, 0);
    // Entries are gathered apart because their count is written before them. With 70 frames and a
    // spacing of 30 they name frames 0, 30 and 60. A spacing of zero or less leaves the index
    // empty, and the decoder then walks from frame 0 or its current frame.
    std::string entries;
    int32_t count = 0;
    if (indexSpacing > 0)
        for (int32_t f = 0; f < frames; f += indexSpacing, ++count) {
            Put32(entries, uint32_t(f));
            Put32(entries, uint32_t(at[size_t(f)]));
        }
    Put32(out, uint32_t(count));
    out += entries;
    return out;
}

}  // namespace zuv
