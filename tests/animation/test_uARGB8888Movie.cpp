// The movie image: a motion movie presented as an ordinary picture.
#include <gtest/gtest.h>

#include "animation/uARGB8888Movie.h"
#include "animation/uMovieWriter.h"
#include "graphics/image_fixtures.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Frames k = 0..3 of 3x2, filled with colour 0xFF000000 + k, lasting 400 ms in all.
std::string Movie(int32_t encoding) {
    TMovieWriter w;
    // Four frames over 400 ms make 100 ms each, which is what the ms / 100 in the draw test relies
    // on.
    w.duration = 400;
    for (uint32_t k = 0; k < 4; ++k)
        w.AddFrame(MakePicture(3, 2, [k](int, int) { return 0x80000000u + k; }), encoding);
    return w.Finish();
}

}  // namespace

TEST(MovieImage, OpensFromItsSpanOfTheStreamAndShowsTheFirstFrame) {
    const std::string movie = Movie(kMovieRaw32);
    // Bytes on both sides of the movie show that Open starts at the stream's current position and
    // leaves it exactly at the end of the given length, here 4 + movie.size().
    TMemoryStream s("head" + movie + "tail");
    s.Seek(4);
    TARGB8888Movie m;
    ASSERT_TRUE(m.Open(s, int32_t(movie.size())));
    EXPECT_EQ(s.Position(), 4 + movie.size());
    EXPECT_EQ(m.Duration(), 400);
    TARGB8888* image = m.Picture();
    ASSERT_EQ(image->Width(), 3);
    ASSERT_EQ(image->Height(), 2);
    EXPECT_EQ(image->Row(1)[2], 0x80000000u);
}

TEST(MovieImage, EachDrawShowsTheFrameForItsTimeWithAMatchingSerial) {
    TARGB8888Movie m;
    TMemoryStream s(Movie(kMovieRaw32));
    ASSERT_TRUE(m.Open(s, int32_t(s.Size())));
    TARGB8888& image = m.Image();
    ASSERT_TRUE(image.HasBeforeDraw());
    const uint32_t base = image.Serial();
    // The times run forwards, back and past the end: 150 gives frame 1, 399 frame 3, 100 frame 1
    // again, and 5000 / 100 = 50 is held to the last frame, 3.
    for (uint32_t ms : {0u, 150u, 399u, 100u, 5000u}) {
        image.CallBeforeDraw(ms);
        const uint32_t frame = std::min(ms / 100, 3u);
        EXPECT_EQ(image.Row(0)[0], 0x80000000u + frame) << ms;
        // The serial depends on the frame and not on the number of draws, so returning to a frame
        // gives its earlier serial. It wraps at 24 bits.
        EXPECT_EQ(image.Serial(), (base + frame) & 0xFFFFFF) << ms;
    }
    // Drawing the same frame again does not decode it again.
    const uint64_t decoded = m.Decoder().PicturesDecoded();
    // The loop ended on frame 3, and both 399 and 350 fall in frame 3, so the count must stand
    // still.
    image.CallBeforeDraw(399);
    image.CallBeforeDraw(350);
    EXPECT_EQ(m.Decoder().PicturesDecoded(), decoded);
}

TEST(MovieImage, TransparencyFollowsTheDecodedFrame) {
    // Every frame made by Movie has alpha 0x80, so the answer here turns on whether the encoding
    // keeps alpha, not on the pixels.
    for (int32_t encoding : {kMovieRaw32, kMovieRaw4444, kMovieJpegAlpha}) {
        TARGB8888Movie m;
        TMemoryStream s(Movie(encoding));
        ASSERT_TRUE(m.Open(s, int32_t(s.Size())));
        EXPECT_TRUE(m.Image().HasTransparency()) << encoding;
    }
    for (int32_t encoding : {kMovieJpeg, kMovieGreyJpeg, kMovieRaw24, kMovieRaw565}) {
        TARGB8888Movie m;
        TMemoryStream s(Movie(encoding));
        ASSERT_TRUE(m.Open(s, int32_t(s.Size())));
        EXPECT_FALSE(m.Image().HasTransparency()) << encoding;
    }
}

TEST(MovieImage, AMovieWithoutFramesShowsNothing) {
    TMovieWriter w;
    const std::string empty = w.Finish();
    TMemoryStream s(empty);
    TARGB8888Movie m;
    EXPECT_TRUE(m.Open(s, int32_t(empty.size())));
    EXPECT_TRUE(m.Picture()->Empty());
    // A draw with no frame to decode must leave the image empty.
    m.Image().CallBeforeDraw(100);
    EXPECT_TRUE(m.Image().Empty());
    // Reopening with a real movie replaces it; a length beyond the stream takes what there is.
    TMemoryStream s2(Movie(kMovieRaw24));
    EXPECT_TRUE(m.Open(s2, 0x7FFFFFFF));
    EXPECT_EQ(m.Picture()->Width(), 3);
}
