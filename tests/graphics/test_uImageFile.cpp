// Picture readers and writers: BMP, PNG and JPEG, against fixtures made by ImageMagick.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "foundation/ErrorLogLib.h"
#include "graphics/image_fixtures.h"
#include "graphics/uImageFile.h"
#include "platform/TextCodec.h"

using namespace zuv;
using namespace zuv::test;

namespace {

uint32_t Base(int x, int y) { return BasePixel(x, y, true); }
uint32_t Opaque(int x, int y) { return BasePixel(x, y, false); }
// Takes the green channel, at bit 8, as the grey level and repeats it in all three colours.
uint32_t GreyOfGreen(int x, int y) {
    uint32_t g = uint32_t(Channel(Opaque(x, y), 8));
    return Argb(255, g, g, g);
}
uint32_t GreyAlpha(int x, int y) { return (GreyOfGreen(x, y) & 0xFFFFFF) | (Base(x, y) & 0xFF000000u); }
// Even sums are black, so (0, 0) is black and (1, 0) is white.
uint32_t Checker(int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; }
// Meant for a 20-pixel row: at x = 19 red is 228 and green 12, so both channels stay within a
// byte.
uint32_t Wide(int x, int) { return Argb(255, 12 * x, 240 - 12 * x, 100); }

// Records what a reader asked for, so tests can see that nothing was allocated.
class TRecordingTarget : public TPixelBuffer {
public:
    int allocations = 0;
    // The override still allocates, so an accepted picture decodes normally while the count shows
    // whether a refusal came before any memory was requested.
    void Allocate(int32_t w, int32_t h) override {
        ++allocations;
        TPixelBuffer::Allocate(w, h);
    }
};

// The notice arrives encoded in code page 932 and is compared byte for byte, so the expected text
// is converted too.
std::string Cp932Notice() { return Cp932(u8"規格外のJPEGを読み込みました。読み込みを中断します。"); }

// The text stays from one case to the next. Only together with a count reset to 0 beforehand does
// it prove that the current decode sent it.
std::string gNotice;
int gNotices = 0;
void CaptureNotice(const std::string& text) {
    gNotice = text;
    ++gNotices;
}

// Overwrites four bytes in place, low byte first as bitmap headers store them. The position must
// leave four bytes, otherwise the string grows or replace throws.
void Put32(std::string& s, size_t at, uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    s.replace(at, 4, b, 4);
}
// The same with the high byte first, the order PNG uses for lengths, sizes and checksums.
void PutBe32(std::string& s, size_t at, uint32_t v) {
    const char b[4] = {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    s.replace(at, 4, b, 4);
}

}  // namespace

TEST(PictureFiles, EveryFixtureDecodesToItsPicture) {
    struct Case {
        const char* file;
        int w, h;
        uint32_t (*expected)(int, int);
        int tolerance;
    };
    // Lossless files must match exactly. The JPEG entries get a tolerance because their
    // compression changes the levels slightly.
    const Case cases[] = {
        {"rgba.png", 5, 3, Base, 0},          {"rgb.png", 5, 3, Opaque, 0},
        {"grey.png", 5, 3, GreyOfGreen, 0},   {"greyalpha.png", 5, 3, GreyAlpha, 0},
        {"palette.png", 5, 3, Opaque, 0},     {"rgba16.png", 5, 3, Base, 0},
        {"interlaced.png", 5, 3, Base, 0},    {"colour.jpg", 5, 3, Opaque, 6},
        {"progressive.jpg", 5, 3, Opaque, 6}, {"grey.jpg", 5, 3, GreyOfGreen, 3},
        {"24.bmp", 5, 3, Opaque, 0},          {"32.bmp", 5, 3, Base, 0},
        {"4.bmp", 5, 3, Opaque, 0},           {"8.bmp", 20, 1, Wide, 0},
        {"rle8.bmp", 5, 3, Opaque, 0},        {"1.bmp", 5, 3, Checker, 0},
        // ImageMagick truncates when it reduces channels to 5 or 6 bits: up to 9 levels off.
        {"core.bmp", 5, 3, Opaque, 0},        {"16-565.bmp", 5, 3, Opaque, 9},
        {"16-555.bmp", 5, 3, Opaque, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TMemoryStream s(ReadFixture(c.file));
        TPixelBuffer p;
        ASSERT_TRUE(DecodePictureFile(s, ExtensionOf(c.file), p));
        EXPECT_TRUE(PictureMatches(p, c.w, c.h, c.expected, c.tolerance));
    }
}

TEST(PictureFiles, PngAlphaComesOnlyFromAnAlphaChannel) {
    struct Case {
        const char* file;
        bool channel;
    };
    // The result of DecodePng tells whether the file has an alpha channel. Transparency attached
    // to a palette does not count, so palette-trns.png expects false.
    for (const Case& c : {Case{"rgba.png", true}, Case{"greyalpha.png", true}, Case{"rgb.png", false},
                          Case{"palette-trns.png", false}}) {
        TMemoryStream s(ReadFixture(c.file));
        TPixelBuffer p;
        EXPECT_EQ(DecodePng(s, p), c.channel) << c.file;
    }
    // The palette's transparency entry marks half the pixels, yet every pixel is opaque and the
    // pixels that were opaque in the file keep their colour.
    TMemoryStream s(ReadFixture("palette-trns.png"));
    TPixelBuffer p;
    DecodePng(s, p);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(p.At(x, y) >> 24, 255u);
            // Colour is compared only where the source alpha is at least 128. For the other pixels
            // the test fixes nothing but their opacity.
            if (Base(x, y) >> 24 >= 128) {
                EXPECT_EQ(p.At(x, y), Opaque(x, y));
            }
        }
}

TEST(PictureFiles, WhereEachReaderStarts) {
    const std::string png = ReadFixture("rgba.png");
    // Four bytes before the signature are skipped; the signature itself is not.
    for (const std::string& bytes : {png, std::string("\0\0\0\0", 4) + png}) {
        TMemoryStream s(bytes);
        TPixelBuffer p;
        ASSERT_TRUE(DecodePictureFile(s, ".png", p));
        EXPECT_TRUE(PictureMatches(p, 5, 3, Base, 0));
    }
    // A bitmap is read from the position; a JPEG from the start of the stream whatever the position.
    TMemoryStream bmp(std::string(7, 'x') + ReadFixture("24.bmp"));
    // A reader that went back to the start would meet the seven 'x' bytes instead of the bitmap
    // signature.
    bmp.Seek(7);
    TPixelBuffer p;
    ASSERT_TRUE(DecodePictureFile(bmp, ".bmp", p));
    EXPECT_TRUE(PictureMatches(p, 5, 3, Opaque, 0));
    TMemoryStream jpg(ReadFixture("colour.jpg"));
    jpg.Seek(100);
    ASSERT_TRUE(DecodePictureFile(jpg, ".jpg", p));
    EXPECT_TRUE(PictureMatches(p, 5, 3, Opaque, 6));
    // Extensions are compared exactly, in lower case.
    TMemoryStream again(png);
    // ExtensionOf returns lower case, so names such as Room.PNG still find their reader when the
    // extension is taken through it.
    EXPECT_FALSE(DecodePictureFile(again, ".PNG", p));
    EXPECT_FALSE(DecodePictureFile(again, ".gif", p));
}

TEST(PictureFiles, RefusedJpegsShowTheNoticeAndGiveNoPicture) {
    SetJpegRefusedNotice(CaptureNotice);
    const std::string good = ReadFixture("colour.jpg");
    const std::string cases[] = {
        ReadFixture("cmyk.jpg"),               // a colour space the engine does not take
        good.substr(0, good.size() / 2),       // cut off inside the picture data
        std::string("\xFF\xD8\xFF\xE0garbage", 10),
        std::string(),
    };
    for (const std::string& bytes : cases) {
        // Reset for each input, so the check below demands exactly one notice per refused file,
        // neither none nor a repeat.
        gNotices = 0;
        TMemoryStream s(bytes);
        TPixelBuffer p;
        EXPECT_FALSE(DecodePictureFile(s, ".jpg", p));
        EXPECT_EQ(gNotices, 1);
        EXPECT_EQ(gNotice, Cp932Notice());
    }
    // Without an installed notice the text goes to the error log, without stopping scripts.
    SetJpegRefusedNotice(nullptr);
    SetErrorLogFileName("");
    // Clears what earlier tests may have left, so the flag read at the end can only come from this
    // decode.
    ClearErrorRaised();
    TMemoryStream s(ReadFixture("cmyk.jpg"));
    TPixelBuffer p;
    EXPECT_FALSE(DecodePictureFile(s, ".jpg", p));
    ASSERT_FALSE(ErrorLogLines().empty());
    EXPECT_EQ(ErrorLogLines().back(), Cp932Notice());
    EXPECT_FALSE(ErrorRaised());
}

TEST(PictureFiles, BitmapsBelow32BitsTakeTheGivenAlpha) {
    for (const char* file : {"24.bmp", "4.bmp", "16-565.bmp", "1.bmp"}) {
        TMemoryStream s(ReadFixture(file));
        TPixelBuffer p;
        DecodeBmp(s, p, 0);
        for (int y = 0; y < p.PictureHeight(); ++y)
            for (int x = 0; x < p.PictureWidth(); ++x) EXPECT_EQ(p.At(x, y) >> 24, 0u) << file;
    }
    TMemoryStream s(ReadFixture("32.bmp"));
    TPixelBuffer p;
    // The return value is the bit depth. At 32 bits the file's own alpha is kept and the given 0
    // is ignored.
    EXPECT_EQ(DecodeBmp(s, p, 0), 32);
    EXPECT_TRUE(PictureMatches(p, 5, 3, Base, 0));
}

TEST(PictureFiles, TopDownBitmapEqualsBottomUp) {
    std::string bmp = ReadFixture("24.bmp");
    // Pixel data follow the 14-byte file header and the 40-byte info header. A row of five 3-byte
    // pixels takes 15 bytes and is padded to 16.
    const size_t data = 54, row = 16;
    std::string flipped = bmp.substr(0, data);
    for (int r = 2; r >= 0; --r) flipped += bmp.substr(data + r * row, row);
    // A negative height at offset 22 marks the rows as stored top first. Together with the
    // reversed rows this describes the same picture.
    Put32(flipped, 22, uint32_t(-3));
    TMemoryStream s(flipped);
    TPixelBuffer p;
    DecodeBmp(s, p, 255);
    EXPECT_TRUE(PictureMatches(p, 5, 3, Opaque, 0));
}

TEST(PictureFiles, DamagedBitmapsFailBeforeAllocating) {
    const std::string bmp24 = ReadFixture("24.bmp"), bmp4 = ReadFixture("4.bmp");
    struct Case {
        const char* what;
        // Called inside the loop, after the trace is set. The lambdas refer to the fixture strings
        // above, which must therefore outlive the table.
        std::function<std::string()> make;
    };
    // Takes the bytes by value, so the fixture stays intact for the next case and calls can be
    // nested to change two fields.
    auto patched = [](std::string b, size_t at, uint32_t v) {
        Put32(b, at, v);
        return b;
    };
    // Offsets used: 14 header size, 18 width, 22 height, 28 depth, 30 compression. 30000 x 30000
    // asks for 900 million pixels, and 0x80000000 has no positive counterpart in 32 bits, so its
    // sign cannot simply be flipped.
    const Case cases[] = {
        {"no signature", [&] { return "XX" + bmp24.substr(2); }},
        {"width beyond the side limit", [&] { return patched(bmp24, 18, 100000); }},
        {"too many pixels", [&] { return patched(patched(bmp24, 18, 30000), 22, 30000); }},
        {"zero width", [&] { return patched(bmp24, 18, 0); }},
        {"most negative height", [&] { return patched(bmp24, 22, 0x80000000u); }},
        {"pixel data cut short", [&] { return bmp24.substr(0, bmp24.size() - 10); }},
        {"height larger than the data", [&] { return patched(bmp24, 22, 4000); }},
        {"palette cut short", [&] { return bmp4.substr(0, 54 + 20); }},
        {"unknown depth", [&] { std::string b = bmp24; b[28] = 7; return b; }},
        {"unknown header size", [&] { return patched(bmp24, 14, 99); }},
        {"embedded JPEG compression", [&] { return patched(bmp24, 30, 4); }},
        {"headers cut short", [&] { return bmp24.substr(0, 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream s(c.make());
        TRecordingTarget t;
        EXPECT_THROW(DecodeBmp(s, t, 255), EZuvError);
        // Sizes, palette and data length must all be checked before Allocate, so that a small file
        // cannot demand a large buffer.
        EXPECT_EQ(t.allocations, 0);
    }
}

TEST(PictureFiles, RunLengthCodesThatLeaveThePictureStayInside) {
    // An RLE8 header over the 5x3 palette of rle8.bmp, with codes that run past the right edge,
    // jump past the top and write literals beyond the row.
    const std::string head = ReadFixture("rle8.bmp").substr(0, 1078);
    // A pair is a count and a palette index, so FF 01 asks for 255 pixels in a row of five. A zero
    // count is an escape: 00 02 moves right and up by the next two bytes, and 00 n with n of 3 or
    // more announces n literal pixels. 00 10 thus brings 16 literals, while 00 08 promises eight
    // and has two.
    const std::string codes[] = {
        std::string("\xFF\x01\xFF\x02\xFF\x03", 6),                  // runs far past the width
        std::string("\x00\x02\xFF\xFF\x03\x01", 6),                  // move beyond the picture
        std::string("\x00\x10\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x01", 18),
        std::string("\x00\x08\x01\x02", 4),                          // literal cut short
        std::string("\x00", 1),                                      // a lone byte
    };
    for (const std::string& c : codes) {
        TMemoryStream s(head + c);
        TPixelBuffer p;
        try {
            DecodeBmp(s, p, 255);
            EXPECT_EQ(p.PictureWidth(), 5);
        } catch (const EZuvError&) {
            // Codes cut inside an escape are a damaged file; failing is as good as a picture.
        }
    }
}

TEST(PictureFiles, PixelsRunLengthCodesNeverReachAreOpaqueBlack) {
    // Two pixels of the bottom row, then the end of the bitmap: the rest is never written.
    const std::string bmp = ReadFixture("rle8.bmp").substr(0, 1078) + std::string("\x02\x01\x00\x01", 4);
    // With both values tried, a decoder that gave unreached pixels a fixed alpha would fail one of
    // the rounds.
    for (uint8_t alpha : {uint8_t(255), uint8_t(0)}) {
        TMemoryStream s(bmp);
        TPixelBuffer p;
        DecodeBmp(s, p, alpha);
        ASSERT_EQ(p.PictureHeight(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Bitmap rows are stored bottom first, so the run 02 01 fills the first two pixels
                // of y = 2, and 00 01 then ends the picture.
                const bool reached = y == 2 && x < 2;
                EXPECT_EQ(p.At(x, y) >> 24, alpha) << x << "," << y;
                if (!reached) {
                    EXPECT_EQ(p.At(x, y) & 0xFFFFFF, 0u) << x << "," << y;
                }
            }
    }
}

TEST(PictureFiles, BitmapWriterRoundTripsEveryByte) {
    // Alpha 0 included: a 32-bit bitmap whose fourth bytes are 0 reads back fully transparent.
    TPixelBuffer pic = MakePicture(7, 4, [](int x, int y) { return Argb(x * 30 % 256, x * 40, y * 60, 7 * x + y); });
    TMemoryStream out;
    EncodeBmp(out, pic.Data(), 7, 4, 7);
    // Rows of 4-byte pixels need no padding, so the file is 54 + 112 = 166 bytes.
    EXPECT_EQ(out.Size(), 54u + 7 * 4 * 4);
    out.Seek(0);
    TPixelBuffer back;
    // Passing 255 shows that the stored alpha wins: the pixel at (0, 0) was written with alpha 0
    // and must come back that way.
    EXPECT_EQ(DecodeBmp(out, back, 255), 32);
    ASSERT_EQ(back.PictureWidth(), 7);
    EXPECT_EQ(std::memcmp(back.Data(), pic.Data(), 7 * 4 * 4), 0);
    // The reader must stop exactly behind the pixel data, neither short of it nor beyond.
    EXPECT_EQ(out.Position(), out.Size());
}

TEST(PictureFiles, JpegAndPngWritersRoundTrip) {
    TPixelBuffer pic = MakePicture(33, 17, [](int x, int y) { return Argb(x * 7, 100 + x, 50 + 2 * y, 200 - y); });
    TMemoryStream jpg;
    EncodeJpeg(jpg, pic.Data(), 33, 17, 33, 95);
    TPixelBuffer back;
    ASSERT_TRUE(DecodeJpeg(jpg.Data(), jpg.Size(), back, false));
    // JPEG and the PNG written without alpha lose the source alpha, so the expected pixel is the
    // source colour with alpha 255.
    auto opaque = [&](int x, int y) { return pic.At(x, y) | 0xFF000000u; };
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_TRUE(Near(back.At(x, y), opaque(x, y), 6)) << x << "," << y;

    std::vector<uint8_t> grey(33 * 17);
    // Odd positions are 255 and even ones cycle through 255, 253, 251 and 249, which keeps the
    // plane near white; the first pixel is exactly 255.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i % 2 ? 255 : 255 - i % 8);
    TMemoryStream g;
    EncodeGreyJpeg(g, grey.data(), 33, 17, 33, 100);
    ASSERT_TRUE(DecodeJpeg(g.Data(), g.Size(), back, true));
    EXPECT_TRUE(Near(back.At(0, 0), 0xFFFFFFFFu, 3));

    for (bool alpha : {true, false}) {
        TMemoryStream png;
        EncodePng(png, pic.Data(), 33, 17, 33, alpha);
        // DecodePng reads from the current position, which is behind the data after writing.
        // DecodeJpeg above takes the bytes directly and needs no rewind.
        png.Seek(0);
        EXPECT_EQ(DecodePng(png, back), alpha);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 33; ++x)
                ASSERT_EQ(back.At(x, y), alpha ? pic.At(x, y) : opaque(x, y));
    }
}

TEST(PictureFiles, DamagedPngsFail) {
    const std::string png = ReadFixture("rgba.png");
    // The header chunk's size fields with a recomputed checksum, so only the sizes are wrong.
    auto sized = [&](uint32_t w, uint32_t h) {
        std::string b = png;
        PutBe32(b, 16, w);
        PutBe32(b, 20, h);
        PutBe32(b, 29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.data() + 12), 17)));
        return b;
    };
    std::string badCrc = png;
    // Byte 30 lies inside the stored header checksum, so the header fields themselves stay valid.
    badCrc[30] ^= 1;
    const std::string cases[] = {
        png.substr(0, png.size() / 2), badCrc, sized(100000, 1), sized(30000, 30000), sized(0, 3),
        std::string("\x89PNG\r\n\x1a\n", 8),
    };
    for (const std::string& bytes : cases) {
        TMemoryStream s(bytes);
        TRecordingTarget t;
        EXPECT_THROW(DecodePng(s, t), EZuvError);
        // One allocation is allowed because a file cut in its picture data may fail only after its
        // valid size was accepted.
        EXPECT_LE(t.allocations, 1);
        EXPECT_LE(uint64_t(t.PictureWidth()) * uint64_t(t.PictureHeight()), MaxPicturePixels());
    }
}

// One PNG chunk with its checksum; `declared` overrides the length field.
std::string PngChunk(const std::string& type, const std::string& data, int64_t declared = -1) {
    std::string c(4, '\0');
    PutBe32(c, 0, uint32_t(declared < 0 ? data.size() : uint64_t(declared)));
    c += type + data;
    std::string crc(4, '\0');
    // The checksum covers type and data but not the length, so it starts at byte 4 and stays
    // correct when the length is overridden.
    PutBe32(crc, 0, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), uInt(c.size() - 4))));
    return c + crc;
}

TEST(PictureFiles, PngAncillaryChunksAreSkippedAndOverLimitChunksRefused) {
    const std::string png = ReadFixture("rgba.png");
    // 8 signature bytes, then a chunk of 4 length, 4 type, 13 data and 4 checksum bytes.
    const size_t afterHeader = 33;  // signature and header chunk
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf"}) {
        SCOPED_TRACE(type);
        // A 48-byte file whose chunk claims 2 GiB is refused for that claim, not after reading it.
        const std::string huge = png.substr(0, afterHeader) + PngChunk(type, "", 0x7FFFFFFF).substr(0, 8) + "1234567";
        ASSERT_EQ(huge.size(), 48u);
        TMemoryStream s(huge);
        TRecordingTarget t;
        try {
            DecodePng(s, t);
            ADD_FAILURE() << "decoded";
        } catch (const EZuvError& e) {
            // The message is checked because running out of data would throw as well, and that
            // would mean the claimed length had been accepted.
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
        EXPECT_EQ(t.allocations, 0);
        // Chunks the engine does not read, even malformed ones, change nothing.
        std::string with = png;
        // The chunk has a correct length and checksum, so only its content is malformed, and a
        // decoder that parsed it would notice.
        with.insert(afterHeader, PngChunk(type, std::string("\xFF\x00garbage\x00\x01", 11)));
        TMemoryStream w(with), plain(png);
        TPixelBuffer a, b;
        EXPECT_TRUE(DecodePng(w, a));
        DecodePng(plain, b);
        ASSERT_EQ(a.PictureWidth(), b.PictureWidth());
        EXPECT_EQ(std::memcmp(a.Data(), b.Data(), size_t(a.PictureWidth()) * size_t(a.PictureHeight()) * 4), 0);
    }
}

TEST(PictureFiles, PixelLimitIsEnforced) {
    // The limit outlives this test, so it is put back at the end. The checks in between are
    // EXPECTs, which let the function run on to that line.
    const uint64_t saved = MaxPicturePixels();
    SetMaxPicturePixels(14);  // one below the fixtures' 15
    for (const char* file : {"24.bmp", "rgba.png"}) {
        TMemoryStream s(ReadFixture(file));
        TRecordingTarget t;
        EXPECT_THROW(DecodePictureFile(s, ExtensionOf(file), t), EZuvError) << file;
        EXPECT_EQ(t.allocations, 0) << file;
    }
    TMemoryStream j(ReadFixture("colour.jpg"));
    TRecordingTarget t;
    // DecodePictureFile reports a refused JPEG by returning false, where the bitmap and PNG above
    // throw.
    EXPECT_FALSE(DecodePictureFile(j, ".jpg", t));
    EXPECT_EQ(t.allocations, 0);
    SetMaxPicturePixels(saved);
}

TEST(PictureFiles, ExtensionOfStopsAtFolders) {
    // The last dot after the last folder separator counts, and the result is lowered. In "a.b\\c"
    // the only dot belongs to the folder, so there is no extension.
    EXPECT_EQ(ExtensionOf("bg\\Room.PNG"), ".png");
    EXPECT_EQ(ExtensionOf("a.b\\c"), "");
    EXPECT_EQ(ExtensionOf("x.tar.argb"), ".argb");
    EXPECT_EQ(ExtensionOf("noext"), "");
}
