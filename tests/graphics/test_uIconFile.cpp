/*
 * Checks DecodeIcon on icons assembled in memory and on seed files read from disk. Dib writes one
 * bitmap entry, Ico puts a directory in front of such entries, and the finished bytes go to the
 * decoder, which fills a TPixelBuffer or gives a reason for failing. Damaged inputs are built to
 * break at one point, so the start of the reason can be matched to it.
 */
#include <gtest/gtest.h>

#include "graphics/uIconFile.h"
#include "platform/GameFiles.h"

using namespace zuv;

namespace {

// Low byte first: 0x1234 is appended as 34 12. Put32 sends its low half first to keep the same
// order.
void Put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void Put32(std::string& s, uint32_t v) { Put16(s, uint16_t(v)), Put16(s, uint16_t(v >> 16)); }

// A bitmap entry: header, palette, colour rows and mask rows as given (bottom-up).
std::string Dib(int32_t w, int32_t h, uint16_t bpp, const std::vector<uint32_t>& palette, const std::string& rows,
                const std::string& mask) {
    std::string d;
    // The height field is doubled because an icon bitmap counts its colour rows and mask rows
    // together: a 2x2 picture stores 4.
    Put32(d, 40), Put32(d, uint32_t(w)), Put32(d, uint32_t(h * 2)), Put16(d, 1), Put16(d, bpp);
    Put32(d, 0), Put32(d, 0), Put32(d, 0), Put32(d, 0), Put32(d, uint32_t(palette.size())), Put32(d, 0);
    for (uint32_t c : palette) Put32(d, c);
    return d + rows + mask;
}

std::string Ico(const std::vector<std::pair<int, std::string>>& entries) {  // (side, data)
    std::string s;
    Put16(s, 0), Put16(s, 1), Put16(s, uint16_t(entries.size()));
    // Picture data start after the 6-byte header and 16 bytes per entry, so with two entries the
    // first offset is 38. Each later offset grows by the size of the data before it.
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const auto& [side, data] : entries) {
        s += char(side), s += char(side), s += char(0), s += char(0);
        Put16(s, 1), Put16(s, 32), Put32(s, uint32_t(data.size())), Put32(s, offset);
        offset += uint32_t(data.size());
    }
    for (const auto& e : entries) s += e.second;
    return s;
}

}  // namespace

TEST(IconFile, DecodesBitmapEntriesWithMaskAndPicksTheLargest) {
    // 2x2, 1 bit: palette {black, white}; bottom row "10", top row "01"; mask clears bottom-left.
    std::string rows1 = std::string("\x80\0\0\0", 4) + std::string("\x40\0\0\0", 4);
    std::string mask = std::string("\x80\0\0\0", 4) + std::string("\0\0\0\0", 4);
    std::string small = Dib(2, 2, 1, {0x000000, 0xFFFFFF}, rows1, mask);
    // 3x3, 24 bit, all blue, rows padded to 12 bytes; empty mask.
    std::string row24 = std::string("\xFF\0\0\xFF\0\0\xFF\0\0", 9) + std::string(3, '\0');
    std::string big = Dib(3, 3, 24, {}, row24 + row24 + row24, std::string(12, '\0'));

    TPixelBuffer p;
    std::string why;
    // The larger picture is listed second, so a decoder that simply took the first entry would
    // give width 2.
    ASSERT_TRUE(DecodeIcon(Ico({{2, small}, {3, big}}), p, &why)) << why;
    EXPECT_EQ(p.PictureWidth(), 3);
    EXPECT_EQ(p.At(2, 2), 0xFF0000FFu);

    ASSERT_TRUE(DecodeIcon(Ico({{2, small}}), p, &why)) << why;
    EXPECT_EQ(p.At(0, 0), 0xFF000000u);  // top row "01"
    EXPECT_EQ(p.At(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(p.At(0, 1), 0u);           // masked out
    EXPECT_EQ(p.At(1, 1), 0xFF000000u);

    // 32 bits with its own alpha and no mask.
    std::string px;
    Put32(px, 0x80112233);
    ASSERT_TRUE(DecodeIcon(Ico({{1, Dib(1, 1, 32, {}, px, "")}}), p, &why)) << why;
    EXPECT_EQ(p.At(0, 0), 0x80112233u);

    // A damaged largest entry falls back to the next one.
    std::string broken = big.substr(0, 50);
    // The 50 bytes hold the 40-byte header and 10 of the 36 row bytes. The directory states that
    // same short size, so the entry lies inside the file and fails only when its rows are read.
    ASSERT_TRUE(DecodeIcon(Ico({{3, broken}, {2, small}}), p, &why)) << why;
    EXPECT_EQ(p.PictureWidth(), 2);
}

TEST(IconFile, DamagedFilesFailWithTheirReason) {
    std::string row24 = std::string(3, '\x10') + std::string(1, '\0');
    std::string ok = Dib(1, 1, 24, {}, row24, std::string(4, '\0'));
    std::string hugeDib = ok;
    hugeDib[4] = '\xFF', hugeDib[5] = '\xFF';  // width 65535
    // Seventeen colours are one more than 4-bit indices can address.
    std::string fourBit = Dib(1, 1, 4, std::vector<uint32_t>(17, 0), std::string(4, '\0'), std::string(4, '\0'));
    std::string entryPastEnd = Ico({{1, ok}});
    // The low offset byte goes from 22 to 127, while the whole file has 70 bytes.
    entryPastEnd[6 + 12] = '\x7F';  // offset far past the end
    // Strings with zero bytes carry an explicit length, or they would end at the first zero. Of
    // the 48 bytes in ok, 42 leave half of the only colour row, and 44 leave the full row but no
    // mask.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not an icon file"},
        {"cursor type", std::string("\0\0\2\0\1\0", 6), "not an icon file"},
        {"no pictures", std::string("\0\0\1\0\0\0", 6), "icon file holds no picture"},
        {"short directory", std::string("\0\0\1\0\5\0", 6) + std::string(20, '\0'), "icon directory runs past"},
        {"entry past end", entryPastEnd, "picture 0: data runs past"},
        {"huge bitmap", Ico({{1, hugeDib}}), "picture 0: bitmap size out of range"},
        {"short rows", Ico({{1, ok.substr(0, 42)}}), "picture 0: colour rows run past"},
        {"no mask", Ico({{1, ok.substr(0, 44)}}), "picture 0: transparency mask runs past"},
        {"big palette", Ico({{1, fourBit}}), "picture 0: palette larger"},
        {"bad png", Ico({{1, std::string("\x89PNG\r\n\x1a\n", 8) + "junk"}}), "picture 0: PNG"},
    };
    for (const auto& c : cases) {
        TPixelBuffer p;
        std::string why;
        EXPECT_FALSE(DecodeIcon(c.bytes, p, &why)) << c.name;
        // Only the start of the message is compared, so the decoder may add detail after it.
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.name << ": " << why;
        EXPECT_TRUE(p.Empty()) << c.name;
    }
}

TEST(IconFile, DecodesIconsMadeByARealTool) {
    // The fuzz seeds (scripts/make-icon-seeds): 32-bit, palette, two sizes, and PNG entries.
    struct Case {
        const char* file;
        int32_t width;
        uint32_t pixel;  // at (0, 0)
    } cases[] = {{"rgba16.ico", 16, 0xFFFF0000u}, {"palette16.ico", 16, 0xFFFFFFFFu},
                 {"two.ico", 32, 0xFFFFFF00u}, {"png256.ico", 256, 0xFF008000u}};
    for (const auto& c : cases) {
        std::string bytes, error;
        ASSERT_TRUE(zuv::platform::ReadFileBytes(std::string(ZUV_SOURCE_DIR) + "/fuzz/corpus/icon/" + c.file, bytes, &error))
            << error;
        TPixelBuffer p;
        std::string why;
        ASSERT_TRUE(DecodeIcon(bytes, p, &why)) << c.file << ": " << why;
        EXPECT_EQ(p.PictureWidth(), c.width) << c.file;
        EXPECT_EQ(p.At(0, 0), c.pixel) << c.file << std::hex << " " << p.At(0, 0);
    }
}
