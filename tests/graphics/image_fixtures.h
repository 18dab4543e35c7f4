// Helpers shared by the picture and movie tests: the committed fixtures under tests/data/images
// and the base picture they were made from (see scripts/make-image-fixtures).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/uImageFile.h"

namespace zuv::test {

inline std::string ReadFixture(const std::string& name) {
    std::ifstream f(std::string(ZUV_TEST_DATA) + "/images/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << "missing fixture " << name;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The 5x3 base picture of the fixtures.
constexpr int kBaseW = 5, kBaseH = 3;
inline uint32_t BasePixel(int x, int y, bool withAlpha) {
    return Argb(withAlpha ? 255 - 40 * x - 30 * y : 255, 10 + 50 * x, 20 + 100 * y, 5 + 30 * x + 40 * y);
}

inline int Channel(uint32_t c, int shift) { return int((c >> shift) & 255); }

// True when every channel of a and b differs by at most `tolerance`.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance) return false;
    return true;
}

inline ::testing::AssertionResult PictureMatches(const TPixelBuffer& p, int w, int h,
                                                 uint32_t (*expected)(int, int), int tolerance) {
    if (p.PictureWidth() != w || p.PictureHeight() != h)
        return ::testing::AssertionFailure() << "size " << p.PictureWidth() << "x" << p.PictureHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!Near(p.At(x, y), expected(x, y), tolerance))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << std::hex << p.At(x, y)
                       << ", expected " << expected(x, y);
    return ::testing::AssertionSuccess();
}

// A picture of the given size whose pixels come from f(x, y).
template <typename F>
TPixelBuffer MakePicture(int w, int h, F f) {
    TPixelBuffer p;
    p.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Row(y)[x] = f(x, y);
    return p;
}

}  // namespace zuv::test
