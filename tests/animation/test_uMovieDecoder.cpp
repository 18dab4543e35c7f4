// Motion movies: made with the project's writer, read with TMotionMovie.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "animation/uMovieDecoder.h"
#include "animation/uMovieWriter.h"
#include "graphics/image_fixtures.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Appends v low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Raw frame data: width, height, then the given bytes.
std::string RawData(uint32_t w, uint32_t h, const std::string& pixels) {
    // The size is not checked against the pixels, so a test can claim more rows than it supplies.
    std::string d;
    Put32(d, w);
    Put32(d, h);
    return d + pixels;
}

// A 1x1 opaque frame whose blue byte is `id`, so a decoded picture names its record.
std::string IdFrame(uint8_t id) { return RawData(1, 1, std::string({char(id), 0, 0})); }

// Puts the data in the record as given, with no picture encoding, which lets tests store damaged
// frames and encodings that don't exist.
TMovieWriter::TRecord Record(int32_t frame, int32_t encoding, std::string data) {
    TMovieWriter::TRecord r;
    r.frame = frame;
    r.encoding = encoding;
    r.data = std::move(data);
    return r;
}

std::unique_ptr<TMotionMovie> OpenMovie(const std::string& bytes) {
    auto m = std::make_unique<TMotionMovie>();
    EXPECT_TRUE(m->Open(std::make_unique<TMemoryStream>(bytes)));
    return m;
}

uint8_t ShownId(TMotionMovie& m) {
    TPixelBuffer* p = m.Decode();
    EXPECT_NE(p, nullptr);
    // 0xEE stands for no picture. The ids used in these tests stay below it, so it can't pass for
    // a frame.
    return p && !p->Empty() ? uint8_t(p->At(0, 0) & 0xFF) : 0xEE;
}

// 100 frames of 1x1, frame k showing id k, an index entry every 10 frames.
std::string HundredFrames(int32_t duration) {
    TMovieWriter w;
    w.duration = duration;
    w.indexSpacing = 10;
    // The frame number is also the id and fits in a byte, so a test can compare ShownId directly
    // with the frame it asked for.
    for (int i = 0; i < 100; ++i) w.AddRecord(Record(i, kMovieRaw24, IdFrame(uint8_t(i))));
    return w.Finish();
}

// 7x5: an odd width for the pixel-pair conversions.
constexpr int W = 7, H = 5;
// Each channel stays within 0..255 over the 7x5 picture: alpha falls from 255 to 75, red rises
// from 20 to 200, green falls from 200 to 60 and blue reaches 54 + 160 = 214.
uint32_t Pixel(int x, int y) { return Argb(255 - 30 * x, 20 + 30 * x, 200 - 35 * y, 9 * x + 40 * y); }

}  // namespace

TEST(MotionMovie, EveryEncodingRoundTrips) {
    auto q565 = [](uint32_t c) {  // what the writer stores, expanded as the reader does
        // The low bits are cut off, not rounded. A full 5-bit value expands to 31 * 8 + 31 / 8 =
        // 251, while a full 6-bit one reaches 63 * 4 + 63 / 16 = 255.
        uint32_t r5 = ((c >> 16) & 255) >> 3, g6 = ((c >> 8) & 255) >> 2, b5 = (c & 255) >> 3;
        return Argb(255, r5 * 8 + r5 / 8, g6 * 4 + g6 / 16, b5 * 8 + b5 / 8);
    };
    auto q4444 = [](uint32_t c) {
        // Rounds to the nearest of 16 levels and spreads them over 0..255 in steps of 17: 200
        // gives (3000 + 127) / 255 = 12, which expands to 204.
        auto n = [](uint32_t v) { return (v * 15 + 127) / 255 * 17; };
        return Argb(n(c >> 24), n((c >> 16) & 255), n((c >> 8) & 255), n(c & 255));
    };
    auto luma = [](uint32_t c) {
        // The weights add up to 1000, so white stays 255, and the added 500 rounds to nearest.
        uint32_t g = (((c >> 16) & 255) * 299 + ((c >> 8) & 255) * 587 + (c & 255) * 114 + 500) / 1000;
        return Argb(255, g, g, g);
    };
    struct Case {
        int32_t encoding;
        bool alpha;
        std::function<uint32_t(uint32_t)> expected;
        // Zero for the raw encodings, whose only loss is the rounding already worked into the
        // expected colour; the JPEG ones need room for compression loss.
        int tolerance;
    };
    const Case cases[] = {
        {kMovieJpeg, false, [](uint32_t c) { return c | 0xFF000000u; }, 40},
        {kMovieGreyJpeg, false, luma, 12},
        {kMovieJpegAlpha, true, [](uint32_t c) { return c; }, 40},
        {kMovieRaw24, false, [](uint32_t c) { return c | 0xFF000000u; }, 0},
        {kMovieRaw32, true, [](uint32_t c) { return c; }, 0},
        {kMovieRaw565, false, q565, 0},
        {kMovieRaw4444, true, q4444, 0},
    };
    const TPixelBuffer picture = MakePicture(W, H, Pixel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        TMovieWriter w;
        w.quality = 95;
        w.AddFrame(picture, c.encoding);
        auto m = OpenMovie(w.Finish());
        ASSERT_EQ(m->FrameCount(), 1);
        TPixelBuffer* p = m->Decode();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m->HasAlpha(), c.alpha);
        ASSERT_EQ(p->PictureWidth(), W);
        ASSERT_EQ(p->PictureHeight(), H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_TRUE(Near(p->At(x, y), c.expected(Pixel(x, y)), c.tolerance))
                    << x << "," << y << std::hex << " " << p->At(x, y) << " " << c.expected(Pixel(x, y));
    }
}

TEST(MotionMovie, SixteenBitPixelsExpandAsDefined) {
    struct Case {
        int32_t encoding;
        uint16_t value;
        uint32_t pixel;
    };
    // Expected values come from the expansion rules: in 0x8F00 the alpha nibble 8 gives 8 * 17 =
    // 136 and the red nibble 15 gives 255; in 0x0123 the nibbles 0, 1, 2, 3 give 0, 17, 34, 51.
    const Case cases[] = {
        {kMovieRaw565, 0xF800, Argb(255, 251, 0, 0)},     {kMovieRaw565, 0x07E0, Argb(255, 0, 255, 0)},
        {kMovieRaw565, 0xFFFF, Argb(255, 251, 255, 251)}, {kMovieRaw565, 0x001F, Argb(255, 0, 0, 251)},
        {kMovieRaw4444, 0x8F00, Argb(136, 255, 0, 0)},    {kMovieRaw4444, 0x0123, Argb(0, 17, 34, 51)},
    };
    for (const Case& c : cases) {
        // Three pixels, an odd width: the last one has no partner.
        std::string px;
        // The low byte goes first, so 0xF800 is stored as 00 F8.
        for (int i = 0; i < 3; ++i) px += std::string({char(c.value & 255), char(c.value >> 8)});
        TMovieWriter w;
        w.AddRecord(Record(0, c.encoding, RawData(3, 1, px)));
        auto m = OpenMovie(w.Finish());
        TPixelBuffer* p = m->Decode();
        ASSERT_NE(p, nullptr);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p->At(x, 0), c.pixel) << std::hex << c.value;
    }
}

TEST(MotionMovie, SeekStartsFromTheNearestIndexEntryOrTheCurrentFrame) {
    auto m = OpenMovie(HundredFrames(10000));
    ASSERT_EQ(m->FrameCount(), 100);
    EXPECT_EQ(m->NearestIndexEntry(57).frame, 60);
    EXPECT_EQ(m->NearestIndexEntry(55).frame, 60);  // a tie takes the later entry
    EXPECT_EQ(m->NearestIndexEntry(54).frame, 50);
    // Entries stand at 0, 10, up to 90. There is none at 100, so the last frames fall back to 90.
    EXPECT_EQ(m->NearestIndexEntry(99).frame, 90);

    // From frame 0 to 57: start at the entry for 60 and step back three records.
    uint64_t before = m->HeadsRead();
    // Entry 60 is 3 frames away, against 7 for entry 50 and 57 for the current frame. The head
    // count reveals which start was chosen; the picture alone would be right from any of them.
    m->SeekFrame(57);
    EXPECT_EQ(m->HeadsRead() - before, 3u);
    EXPECT_EQ(ShownId(*m), 57);
    // The current frame is nearer than any entry.
    before = m->HeadsRead();
    m->SeekFrame(58);
    // Frame 57 is one step from 58, while entry 60 is two steps away.
    EXPECT_EQ(m->HeadsRead() - before, 1u);
    EXPECT_EQ(ShownId(*m), 58);
    // Outside the movie clamps to its ends.
    m->SeekFrame(-5);
    EXPECT_EQ(ShownId(*m), 0);
    m->SeekFrame(1000);
    EXPECT_EQ(ShownId(*m), 99);
    // Every frame is reachable from every other, both ways.
    for (int from : {3, 41, 96})
        for (int to : {0, 9, 10, 11, 49, 50, 51, 99}) {
            // The first seek fixes the current frame, so the second is tried both where walking
            // from it is shorter and where an entry is: 41 to 49 goes better from entry 50, 96 to
            // 99 from the current frame.
            m->SeekFrame(from);
            m->SeekFrame(to);
            ASSERT_EQ(ShownId(*m), to) << from << " -> " << to;
        }
}

TEST(MotionMovie, SeekTimeMapsMillisecondsToFrames) {
    // 4000 ms over 100 frames is 40 ms each, so 39 is still frame 0, 40 starts frame 1 and 2280
    // starts frame 57. Times from 4000 on stay at frame 99, and negative ones at frame 0.
    auto m = OpenMovie(HundredFrames(4000));
    struct Case {
        int32_t ms;
        int frame;
    };
    for (const Case& c : {Case{0, 0}, Case{39, 0}, Case{40, 1}, Case{4000 * 57 / 100, 57}, Case{3999, 99},
                          Case{4000, 99}, Case{90000, 99}, Case{-50, 0}}) {
        m->SeekTime(c.ms);
        EXPECT_EQ(m->CurrentIndex(), c.frame) << c.ms;
        EXPECT_EQ(ShownId(*m), c.frame) << c.ms;
    }
    // Without a positive duration every time is frame 0.
    std::string zero = HundredFrames(4000);
    // Overwrites the four bytes of the stored duration in the finished movie, leaving the frames
    // as they were.
    std::fill(zero.begin() + 44, zero.begin() + 48, '\0');
    auto z = OpenMovie(zero);
    // Moving away from frame 0 first makes the result below prove that SeekTime went back, not
    // merely that nothing moved.
    z->SeekFrame(30);
    z->SeekTime(500);
    EXPECT_EQ(z->CurrentIndex(), 0);
}

TEST(MotionMovie, RepeatedPicturesDecodeOnce) {
    const TPixelBuffer a = MakePicture(W, H, Pixel);
    const TPixelBuffer b = MakePicture(W, H, [](int, int) { return 0xFF123456u; });
    TMovieWriter w;
    w.AddFrame(a, kMovieRaw32);
    w.AddFrame(b, kMovieRaw32);
    w.AddFrame(a, kMovieRaw32);  // equal to frame 0: stored as a link
    // Frame 3 shows the picture of frame 1.
    w.AddRepeat(1);
    auto m = OpenMovie(w.Finish());
    ASSERT_EQ(m->FrameCount(), 4);
    EXPECT_EQ(m->Decode()->At(0, 0), Pixel(0, 0));
    m->SeekFrame(2);
    EXPECT_EQ(m->Decode()->At(0, 0), Pixel(0, 0));
    m->SeekFrame(0);
    m->Decode();
    // Three Decode calls, for frames 0, 2 and 0, count as one because the link leads to the record
    // whose picture is already held.
    EXPECT_EQ(m->PicturesDecoded(), 1u);
    m->SeekFrame(3);
    EXPECT_EQ(m->Decode()->At(0, 0), 0xFF123456u);
    // The frame reported is the one that holds the data, 1, not the linking frame 3 that was asked
    // for.
    EXPECT_EQ(m->LastDecodedFrame(), 1);
    EXPECT_EQ(m->PicturesDecoded(), 2u);
}

TEST(MotionMovie, LinkCyclesAndWildLinksEndWithoutAHang) {
    TMovieWriter w;
    auto linked = [](int32_t frame, int32_t linkBytes, int32_t next, int32_t previous) {
        TMovieWriter::TRecord r = Record(frame, kMovieRaw24, IdFrame(uint8_t(frame)));
        // Makes the writer store the distances as given, so that a test can make them wrong. They
        // count in bytes from the record's own start: size is the next record, -size the one
        // before.
        r.rawDistances = true;
        r.linkBytes = linkBytes;
        r.next = next;
        r.previous = previous;
        return r;
    };
    // Every record here carries an IdFrame of the same length, so one size serves for all the
    // distances.
    const int32_t size = int32_t(kMovieRecordHeadSize + IdFrame(0).size());
    w.AddRecord(linked(0, 0, size, 0));
    w.AddRecord(linked(1, size, size, -size));          // -> 2
    w.AddRecord(linked(2, -size, size, -size));         // -> 1: a cycle
    w.AddRecord(linked(3, 0x7FFFFFF0, size, -size));    // far outside the file
    w.AddRecord(linked(4, -3 * size, size, -size));     // -> 1, into the cycle
    auto m = OpenMovie(w.Finish());
    EXPECT_EQ(ShownId(*m), 0);
    const auto start = std::chrono::steady_clock::now();
    // Frame 0 comes last so that its picture is the one held when frame 1 is decoded again below.
    for (int f : {1, 2, 3, 4, 0}) {
        m->SeekFrame(f);
        ASSERT_NE(m->Decode(), nullptr);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A cycle shows nothing new: the last good picture stays.
    m->SeekFrame(1);
    EXPECT_EQ(ShownId(*m), 0);
}

TEST(MotionMovie, RawFramesLargerThanTheirDataKeepThePreviousPicture) {
    // Twelve bytes, exactly one row of four 24-bit pixels. Their value 0x40 is 64, so a picture
    // wrongly built from them could not show id 77.
    const std::string row = std::string(3 * 4, '\x40');
    struct Case {
        const char* what;
        int32_t encoding;
        std::string data;
    };
    // The 4x2 case needs 24 bytes and the 32-bit row 16, but only 12 are there. 0x40000000 * 4 is
    // 2^32, which becomes 0 in 32 bits and would pass a plain size check. The alpha JPEG case
    // starts with a colour length of 0x7FFFFFFF.
    const Case cases[] = {
        {"rows missing", kMovieRaw24, RawData(4, 2, row)},
        {"32-bit rows of a 24-bit size", kMovieRaw32, RawData(4, 1, row)},
        {"size whose product wraps in 32 bits", kMovieRaw32, RawData(0x40000000, 4, row)},
        {"largest sizes", kMovieRaw565, RawData(0xFFFFFFFF, 0xFFFFFFFF, row)},
        {"zero width", kMovieRaw24, RawData(0, 5, row)},
        {"no size at all", kMovieRaw24, "\x01\x02"},
        {"unknown encoding", 7, RawData(1, 1, "\x01\x02\x03")},
        {"colour part longer than the data", kMovieJpegAlpha, std::string("\xFF\xFF\xFF\x7F", 4) + row},
        {"a JPEG that is not one", kMovieJpeg, row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMovieWriter w;
        // A good frame comes first, since keeping the previous picture can only be seen when there
        // is one.
        w.AddRecord(Record(0, kMovieRaw24, IdFrame(77)));
        w.AddRecord(Record(1, c.encoding, c.data));
        auto m = OpenMovie(w.Finish());
        EXPECT_EQ(ShownId(*m), 77);
        m->SeekFrame(1);
        TPixelBuffer* p = m->Decode();
        // A frame that can't be decoded still returns the held picture; null is for a movie that
        // has nothing to show.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->PictureWidth(), 1);
        EXPECT_EQ(ShownId(*m), 77);
    }
}

TEST(MotionMovie, DamagedSectionsReadAsZerosAndCountsAreBounded) {
    std::string movie = HundredFrames(1000);
    // The sound length and the frame count claim far more than the file holds.
    std::string bigCount = movie;
    // Sets the frame count, low byte first, to 0x7FFFFFFF.
    bigCount[32 + 16] = '\xFF', bigCount[32 + 17] = '\xFF', bigCount[32 + 18] = '\xFF', bigCount[32 + 19] = '\x7F';
    auto m = OpenMovie(bigCount);
    // Each frame needs at least a record head, so the file size divided by the head size is the
    // most it could hold.
    EXPECT_LE(m->FrameCount(), int32_t(bigCount.size() / kMovieRecordHeadSize));
    const auto start = std::chrono::steady_clock::now();
    // The target is clamped to the bounded count; walking towards the claimed one would take far
    // too long.
    m->SeekFrame(0x7FFFFFFF);
    m->Decode();
    m->SeekTime(0x7FFFFFFF);
    m->Decode();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    std::string bigSound = movie;
    // A sound length of 0x7F000000 swallows the rest of the file, so no frames remain and Decode
    // has no picture to return.
    bigSound[24] = '\x00', bigSound[25] = '\x00', bigSound[26] = '\x00', bigSound[27] = '\x7F';
    auto s = OpenMovie(bigSound);
    EXPECT_EQ(s->FrameCount(), 0);
    EXPECT_EQ(s->Decode(), nullptr);

    // Cut inside the index and inside the frames: what is missing reads as zeros.
    for (size_t keep : {movie.size() - 20, movie.size() / 2, size_t(40), size_t(0)}) {
        // OpenMovie expects Open to succeed for each cut, even for the empty stream.
        auto c = OpenMovie(movie.substr(0, keep));
        for (int f : {0, 99, 50, 1}) {
            c->SeekFrame(f);
            // The result is left unchecked because it depends on the cut; what matters is that
            // seeking and decoding come to an end.
            c->Decode();
        }
        EXPECT_LE(c->Index().entries.size(), 10u);
    }
    TMotionMovie none;
    // Unlike an empty stream, a null one is refused, and Decode must still be callable afterwards.
    EXPECT_FALSE(none.Open(nullptr));
    EXPECT_EQ(none.Decode(), nullptr);
}

TEST(MotionMovie, SoundAndKeptValuesAreRead) {
    TMovieWriter w;
    // Not a real wave file: the section comes back byte for byte, without being parsed.
    w.sound = "RIFF-sound-bytes";
    w.duration = 1234;
    w.AddRecord(Record(0, kMovieRaw24, IdFrame(5)));
    auto m = OpenMovie(w.Finish());
    EXPECT_EQ(m->SoundSection().data, "RIFF-sound-bytes");
    EXPECT_EQ(m->Duration(), 1234);
    EXPECT_EQ(ShownId(*m), 5);
    // Closing after a picture was shown checks that the held picture goes too, so Decode returns
    // null and not the old frame.
    m->Close();
    EXPECT_EQ(m->FrameCount(), 0);
    EXPECT_EQ(m->Decode(), nullptr);
}
