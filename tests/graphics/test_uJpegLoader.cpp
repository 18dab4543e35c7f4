// The row-streaming JPEG decoder.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/image_fixtures.h"
#include "graphics/uJpegLoader.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Keeps what a TJpegLoader reports through its hooks. The hooks hold a pointer to the recorder, so
// it must stay in place and alive while that loader decodes; -1 means that no header arrived.
struct TRecorder {
    int width = -1, height = -1, format = -1;
    std::vector<int> rows;  // row indices in the order they arrived
    std::vector<std::vector<uint8_t>> bytes;

    void Attach(TJpegLoader& j) {
        j.OnHeader = [this](int32_t w, int32_t h, int f) { width = w, height = h, format = f; };
        auto row = [this](int bytesPerPixel) {
            return [this, bytesPerPixel](const uint8_t* r, int32_t y) {
                rows.push_back(y);
                // The length comes from the width stored by the header hook, so the header must
                // arrive before the first row. With the initial -1 the cast would give an enormous
                // size.
                bytes.emplace_back(r, r + size_t(width) * size_t(bytesPerPixel));
            };
        };
        j.OnColourRow = row(3);
        j.OnGreyRow = row(1);
    }
};

}  // namespace

TEST(JpegLoader, ColourAndGreyRowsArriveInOrderWithTheirFormat) {
    TJpegLoader j;
    TRecorder colour;
    colour.Attach(j);
    TMemoryStream c(ReadFixture("colour.jpg"));
    ASSERT_TRUE(j.Decode(&c));
    EXPECT_EQ(colour.format, TJpegLoader::kColourRows);
    EXPECT_EQ(colour.width, 5);
    EXPECT_EQ(colour.rows, (std::vector<int>{0, 1, 2}));
    // The fast integer transform is coarse on these tiny high-quality pictures: up to 12 off.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Colour rows hold blue, green, red, so p[2] is passed as red.
            const uint8_t* p = colour.bytes[size_t(y)].data() + 3 * x;
            EXPECT_TRUE(Near(Argb(255, p[2], p[1], p[0]), BasePixel(x, y, false), 12)) << x << "," << y << " " << std::hex << Argb(255, p[2], p[1], p[0]) << " " << BasePixel(x, y, false);
        }

    TRecorder grey;
    // Replaces the hooks of the first recorder on the same loader, which also shows that one
    // loader can decode files of different formats in turn.
    grey.Attach(j);
    TMemoryStream g(ReadFixture("grey.jpg"));
    ASSERT_TRUE(j.Decode(&g));
    EXPECT_EQ(grey.format, TJpegLoader::kGreyRows);
    ASSERT_EQ(grey.bytes.size(), 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_NEAR(grey.bytes[size_t(y)][size_t(x)], Channel(BasePixel(x, y, false), 8), 12);
}

TEST(JpegLoader, GreyRowsAreLevelsNotQuantisedIndices) {
    // White and black must come out as 255 and 0, the full alpha range a movie mask needs.
    std::vector<uint8_t> plane(16 * 8);
    // The edge between black and white falls at column 8, on a JPEG block boundary. Each 8x8 block
    // is therefore flat, and exact 0 and 255 can be expected despite the lossy format.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = (i % 16) < 8 ? 0 : 255;
    TMemoryStream s;
    EncodeGreyJpeg(s, plane.data(), 16, 8, 16, 90);
    TJpegLoader j;
    TRecorder r;
    r.Attach(j);
    ASSERT_TRUE(j.Decode(&s));
    for (const auto& row : r.bytes) {
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[15], 255);
    }
}

TEST(JpegLoader, AbsentEmptyAndDamagedDataStopWithoutCrashing) {
    TJpegLoader j;
    TRecorder r;
    r.Attach(j);
    EXPECT_FALSE(j.Decode(nullptr));
    TMemoryStream empty;
    EXPECT_FALSE(j.Decode(&empty));
    // Neither call may reach the header hook.
    EXPECT_EQ(r.format, -1);

    const std::string good = ReadFixture("progressive.jpg");
    std::string flipped = good;
    // Leaves the first third intact, then alters every seventh byte, so the damage falls behind
    // the start of the file.
    for (size_t i = good.size() / 3; i < good.size(); i += 7) flipped[i] = char(flipped[i] ^ 0x5A);
    for (const std::string& bytes : {good.substr(0, good.size() - 40), flipped, std::string("\xFF\xD8", 2)}) {
        TMemoryStream s(bytes);
        r.rows.clear();
        r.bytes.clear();
        j.Decode(&s);  // the result may go either way for scrambled data; it must not crash
        // Cleared before each decode, the list may hold at most the picture's three rows, whatever
        // the damage.
        EXPECT_LE(r.rows.size(), 3u);
    }
    TMemoryStream cut(good.substr(0, good.size() - 40));
    EXPECT_FALSE(j.Decode(&cut));

    // Without hooks the data are still decoded.
    TJpegLoader bare;
    TMemoryStream c(ReadFixture("colour.jpg"));
    EXPECT_TRUE(bare.Decode(&c));
    // One row of five pixels at three bytes each; the whole picture would take 45.
    EXPECT_EQ(bare.RowBuffer().size(), 15u);
}

TEST(JpegLoader, AFileMissingOnlyItsEndMarkerDecodesWhileACutOneFails) {
    for (const char* file : {"colour.jpg", "grey.jpg", "progressive.jpg"}) {
        SCOPED_TRACE(file);
        const std::string good = ReadFixture(file);
        ASSERT_EQ(good.substr(good.size() - 2), "\xFF\xD9");
        TJpegLoader j;
        TRecorder whole, unended;
        whole.Attach(j);
        TMemoryStream a(good);
        ASSERT_TRUE(j.Decode(&a));
        // From here the rows go to the second recorder, so whole keeps the complete file's rows
        // for the comparison.
        unended.Attach(j);
        TMemoryStream b(good.substr(0, good.size() - 2));
        EXPECT_TRUE(j.Decode(&b));
        EXPECT_EQ(unended.bytes, whole.bytes);
        // Cut anywhere before that: refused, not padded.
        for (size_t keep = 2; keep + 2 < good.size(); ++keep) {
            TMemoryStream cut(good.substr(0, keep));
            EXPECT_FALSE(j.Decode(&cut)) << keep << " of " << good.size() << " bytes";
        }
    }
}
