// The ".argb" container: every type, written with the project's writer and read back.
#include <gtest/gtest.h>

#include "graphics/image_fixtures.h"
#include "graphics/uARGBSaveFile.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// 16x8 so the JPEG parts are whole blocks: a colour gradient and an alpha that is 0 on the left
// half and a grey level on the right.
constexpr int W = 16, H = 8;
uint32_t Pixel(int x, int y) { return Argb(x < 8 ? 0 : 200, 40 + 10 * x, 30 + 20 * y, 180 - 5 * x); }

TPixelBuffer Picture() { return MakePicture(W, H, Pixel); }

TPixelBuffer Read(const std::string& bytes) {
    TMemoryStream s(bytes);
    TPixelBuffer p;
    EXPECT_TRUE(DecodePictureFile(s, ".argb", p));
    return p;
}

std::string Write(uint8_t type, const TPixelBuffer& p) {
    TMemoryStream out;
    WriteArgbSaveFile(out, type, p, 95);
    return out.Bytes();
}

}  // namespace

TEST(ArgbContainer, EveryTypeRoundTrips) {
    struct Case {
        uint8_t type;
        int colourTolerance;  // JPEG colour parts are lossy (chroma is subsampled)
        int alphaTolerance;   // JPEG masks are lossy
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 12, 2}, Case{3, 12, 0}, Case{4, 0, 2}}) {
        SCOPED_TRACE(int(c.type));
        TPixelBuffer p = Read(Write(c.type, Picture()));
        ASSERT_EQ(p.PictureWidth(), W);
        ASSERT_EQ(p.PictureHeight(), H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t got = p.At(x, y), want = Pixel(x, y);
                ASSERT_TRUE(Near(got | 0xFF000000u, want | 0xFF000000u, c.colourTolerance)) << x << "," << y << std::hex << " " << got << " " << want;
                ASSERT_LE(std::abs(Channel(got, 24) - Channel(want, 24)), c.alphaTolerance) << x << "," << y;
            }
        // The black half of a grey mask is exactly transparent.
        if (c.type >= 2) {
            EXPECT_EQ(p.At(0, 0) >> 24, 0u);
        }
    }
}

TEST(ArgbContainer, WhiteGreyMaskGivesFullAlpha) {
    // A grey mask of 255 must give alpha 255, not the index of a quantised grey level.
    TPixelBuffer opaque = MakePicture(W, H, [](int x, int y) { return Pixel(x, y) | 0xFF000000u; });
    for (uint8_t type : {uint8_t(2), uint8_t(4)}) {
        TPixelBuffer p = Read(Write(type, opaque));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(p.At(x, y) >> 24, 255u) << int(type);
    }
}

TEST(ArgbContainer, BitmapPartKeepsWhatTheBitmapGives) {
    // A 24-bit bitmap in a type 0 container gives alpha 0 (the ".bmp" reader would give 255).
    TMemoryStream out;
    WriteArgbContainer(out, 0, ReadFixture("24.bmp"), "");
    TPixelBuffer p = Read(out.Bytes());
    EXPECT_TRUE(PictureMatches(p, 5, 3, [](int x, int y) { return BasePixel(x, y, false) & 0x00FFFFFFu; }, 0));
    // Type 1 of a PNG without an alpha channel is opaque.
    TMemoryStream png;
    WriteArgbContainer(png, 1, ReadFixture("rgb.png"), "");
    EXPECT_TRUE(PictureMatches(Read(png.Bytes()), 5, 3, [](int x, int y) { return BasePixel(x, y, false); }, 0));
}

TEST(ArgbContainer, MagicAndTypeDecideWhetherThereIsAPicture) {
    std::string file = Write(1, Picture());
    std::string lower = file;
    for (int i = 0; i < 13; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
    EXPECT_EQ(Read(lower).PictureWidth(), W);

    std::string wrongMagic = file, wrongType = file, longMagic = file;
    wrongMagic[0] = 'X';
    wrongType[16] = 5;
    longMagic[13] = '2';  // "ARGBSaveData12"
    for (const std::string& bytes : {wrongMagic, wrongType, longMagic}) {
        TMemoryStream s(bytes);
        TPixelBuffer p;
        EXPECT_FALSE(DecodePictureFile(s, ".argb", p));
        EXPECT_TRUE(p.Empty());
    }
}

TEST(ArgbContainer, DamagedLengthsFailWithoutReadingPastTheEnd) {
    const std::string file = Write(2, Picture());
    auto withLengths = [&](int32_t l1, int32_t l2) {
        std::string b = file;
        for (int i = 0; i < 4; ++i) {
            b[17 + i] = char((uint32_t(l1) >> (8 * i)) & 0xFF);
            b[21 + i] = char((uint32_t(l2) >> (8 * i)) & 0xFF);
        }
        return b;
    };
    const std::string cases[] = {
        withLengths(0x7FFFFFFF, 10), withLengths(10, 0x7FFFFFFF), withLengths(-5, 0), withLengths(0, 0),
        file.substr(0, 20), file.substr(0, file.size() - 30),
    };
    for (const std::string& bytes : cases) {
        TMemoryStream s(bytes);
        TPixelBuffer p;
        EXPECT_THROW(DecodePictureFile(s, ".argb", p), EZuvError);
    }
}

TEST(ArgbContainer, MaskOfAnotherSizeAppliesOverTheCommonArea) {
    TPixelBuffer colour = MakePicture(W, H, [](int x, int y) { return Pixel(x, y) | 0xFF000000u; });
    TMemoryStream jpg;
    EncodeJpeg(jpg, colour.Data(), W, H, W, 95);
    for (int maskW : {8, 24}) {  // smaller and larger than the picture
        const int maskH = maskW / 2;
        TPixelBuffer mask = MakePicture(maskW, maskH, [](int, int) { return Argb(255, 0, 99, 0); });
        TMemoryStream png;
        EncodePng(png, mask.Data(), maskW, maskH, size_t(maskW), false);
        TMemoryStream file;
        WriteArgbContainer(file, 3, jpg.Bytes(), png.Bytes());
        TPixelBuffer p = Read(file.Bytes());
        ASSERT_EQ(p.PictureWidth(), W);
        ASSERT_EQ(p.PictureHeight(), H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool covered = x < maskW && y < maskH;
                ASSERT_EQ(p.At(x, y) >> 24, covered ? 99u : 0u) << maskW << ": " << x << "," << y;
            }
    }
}
