// Curves, random table, sine and angle tables, rounding and the point-in-quad test.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataSource.h"
#include "graphics/uMotionTables.h"

using namespace zuv;

namespace {

class TOneFile : public TDataSource {
public:
    std::map<std::string, std::string> files;
    TMemoryStreamPtr OpenData(const std::string& name) override {
        auto it = files.find(name);
        return it == files.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
    }
    std::string ResolveDataName(const std::string& name) override {
        return files.count(name) ? name : std::string();
    }
};

void LoadWords(const std::vector<uint32_t>& words) {
    std::string bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(char((w >> (8 * i)) & 0xFF));
    LoadRandomTable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Ease, SteppedLinear) {
    EXPECT_EQ(Ease(0, 100, 512, ecLinear, 100, false), 50);
    // q = 50: steps of 50.
    EXPECT_EQ(Ease(0, 100, 400, ecLinear, 50, false), 0);
    EXPECT_EQ(Ease(0, 100, 512, ecLinear, 50, false), 50);
    EXPECT_EQ(Ease(0, 100, 900, ecLinear, 50, false), 50);
    // q = 90 is 0.9f = 0.89999998, times 100 in double is 89.999998: a step of 11, not 10.
    EXPECT_EQ(Ease(0, 100, 512, ecLinear, 90, false), 44);
    // Ties go to even.
    EXPECT_EQ(Ease(0, 1, 512, ecLinear, 100, false), 0);
    EXPECT_EQ(Ease(0, 3, 512, ecLinear, 100, false), 2);
    EXPECT_EQ(Ease(0, -1, 512, ecLinear, 100, false), 0);
}

TEST(Ease, CurveShapes) {
    // Spline through S, S, E, E: starts at (5S + E) / 6 and nearly reaches (S + 5E) / 6.
    EXPECT_EQ(Ease(0, 600, 0, ecSpline, 100, false), 100);
    EXPECT_NEAR(Ease(0, 600, 1023, ecSpline, 100, false), 500, 1);
    // Shape 0 is the plain line; 150 is half spline, half line, as 50 is.
    EXPECT_EQ(Ease(0, 600, 0, ecSpline, 0, false), 0);
    EXPECT_EQ(Ease(0, 600, 0, ecSpline, 150, false), 50);
    EXPECT_EQ(Ease(0, 600, 0, ecSpline, 50, false), 50);
    // Ease out and in.
    EXPECT_EQ(Ease(0, 1000, 256, ecEaseOut, 0, false), 250);
    EXPECT_EQ(Ease(0, 1000, 512, ecEaseOut, 100, false), 811);  // 1 - 0.5^2.4
    EXPECT_EQ(Ease(0, 1000, 512, ecEaseIn, 100, false), 189);   // 0.5^2.4
    // Hermite: p = 1 is a straight line, p = 0 a smooth start (3t^2 - 2t^3).
    EXPECT_EQ(Ease(0, 1000, 256, ecHermite, 100, false), 250);
    EXPECT_EQ(Ease(0, 1000, 256, ecHermite, 0, false), 156);
    EXPECT_EQ(Ease(1000, 0, 256, ecHermite, 0, false), 844);
}

TEST(Ease, EndsAndJumps) {
    for (int curve = 0; curve <= 8; ++curve) {
        EXPECT_EQ(Ease(-7, 93, 1024, curve, 40, false), 93) << curve;
        EXPECT_EQ(Ease(-7, 93, 5000, curve, 40, true), 93) << curve;
        EXPECT_EQ(Ease(-7, 93, -1, curve, 40, false), -7) << curve;
        EXPECT_EQ(Ease(55, 55, 300, curve, 40, false), 55) << curve;
    }
    for (int c = 0; c < 1024; c += 31) {
        EXPECT_EQ(Ease(0, 77, c, ecJump, 50, false), 77);
        EXPECT_EQ(Ease(0, 77, c, 9, 50, false), 77);
    }
    // Extreme values saturate instead of overflowing.
    // An overshooting Hermite beyond the 32-bit range saturates instead of overflowing.
    EXPECT_EQ(Ease(0, 2000000000, 256, ecHermite, 10000, false), 2147483647);
}

TEST(Ease, ShakeDrawsFromTheRandomTable) {
    std::vector<uint32_t> words(1024, 0);
    words[1] = 16777214;  // the largest draw of NextRandom(16777215)
    LoadWords(words);
    // Fixed: the ease-out path, no draw.
    EXPECT_EQ(Ease(0, 1000, 512, ecShake, 100, true), Ease(0, 1000, 512, ecEaseOut, 100, false));
    EXPECT_EQ(RandomTableIndex(), 0u);
    // Unfixed at t = 0: (RandomFloat(40) - 20) * 1 + 0; a draw just below 40 gives +20.
    EXPECT_EQ(Ease(0, 1000, 0, ecShake, 100, false), 20);
    EXPECT_EQ(RandomTableIndex(), 1u);
    EXPECT_EQ(Ease(0, 1000, 0, ecShake, 100, false), -20);
    // Halfway the tremble has half its amplitude.
    EXPECT_EQ(Ease(0, 1000, 512, ecShake, 100, false), Ease(0, 1000, 512, ecEaseOut, 100, false) - 10);
}

TEST(RandomTable, DrawsAndReplay) {
    std::vector<uint32_t> words(1024);
    for (uint32_t i = 0; i < 1024; ++i) words[i] = i * 7919u;
    words[1] = 0xFFFFFFFFu;
    LoadWords(words);
    // Unsigned remainder: 4294967295 mod 10 = 5.
    EXPECT_EQ(NextRandom(10), 5);
    EXPECT_EQ(NextRandom(0), 0);  // still advances
    EXPECT_EQ(RandomTableIndex(), 2u);
    int lo = 100, hi = -100;
    for (int i = 0; i < 1024; ++i) {
        const int v = NextRandom(-10);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 4);
    EXPECT_EQ(RandomTableIndex(), 2u);  // 1024 draws later the index is back
    const int32_t wide = NextRandom(-2147483647 - 1);
    EXPECT_GE(wide, -1073741824);
    EXPECT_LT(wide, 1073741824);
    EXPECT_LT(RandomFloat(3.0f), 3.0f);

    // With the file the sequence repeats; without it, it differs between fillings.
    TOneFile data;
    std::string file;
    for (int i = 0; i < 4096; ++i) file.push_back(char(i * 31 + 7));
    data.files["system\\etc\\RandomTable.dat"] = file + "extra";
    std::vector<int32_t> first, second;
    SetupRandomTable(&data);
    for (int i = 0; i < 50; ++i) first.push_back(NextRandom(1000000));
    SetupRandomTable(&data);
    for (int i = 0; i < 50; ++i) second.push_back(NextRandom(1000000));
    EXPECT_EQ(first, second);
    TOneFile none;
    SetupRandomTable(&none);
    first.clear();
    for (int i = 0; i < 50; ++i) first.push_back(NextRandom(1000000));
    SetupRandomTable(nullptr);
    second.clear();
    for (int i = 0; i < 50; ++i) second.push_back(NextRandom(1000000));
    EXPECT_NE(first, second);

    // A short file: its whole words, zeros after, and a note in the log.
    SetErrorLogFileName("");
    data.files["system\\etc\\RandomTable.dat"] = std::string("\x05\0\0\0\x09\0\0\0\x07", 9);
    SetupRandomTable(&data);
    EXPECT_EQ(NextRandom(100), 9);
    EXPECT_EQ(NextRandom(100), 0);
    ASSERT_FALSE(ErrorLogLines().empty());
    EXPECT_NE(ErrorLogLines().back().find("RandomTable.dat"), std::string::npos);
}

TEST(Tables, SineAndCosine) {
    EXPECT_EQ(TableSin(0), 0.0f);
    EXPECT_EQ(TableCos(0), 1.0f);
    EXPECT_EQ(TableSin(1.5707964f), 1.0f);
    // Truncation toward zero: a tiny negative angle is entry 0, a larger one wraps to 1023.
    EXPECT_EQ(TableSin(-0.001f), 0.0f);
    EXPECT_FLOAT_EQ(TableSin(-0.01f), float(std::sin(1023 * 3.14159265 / 512)));
    for (float a = -20; a < 20; a += 0.37f) {
        EXPECT_NEAR(TableSin(a), std::sin(a), 0.007) << a;
        EXPECT_NEAR(TableCos(a), std::cos(a), 0.007) << a;
    }
    EXPECT_EQ(TableSin(std::nanf("")), 0.0f);
    EXPECT_EQ(TableSin(1e30f), 0.0f);
}

TEST(Tables, Angles) {
    EXPECT_EQ(TableAngle(1, 0), 1024);
    EXPECT_EQ(TableAngle(0, 1), 256);
    EXPECT_EQ(TableAngle(5, 5), 128);
    EXPECT_EQ(TableAngle(-1, 0), 512);
    EXPECT_EQ(TableAngle(0, -1), 768);
    EXPECT_EQ(TableAngle(0, 0), 0);
    EXPECT_EQ(AngleTableEntry(0), 0);
    EXPECT_EQ(AngleTableEntry(1024), 128);
    // Products by 1024 that would overflow 32 bits.
    EXPECT_EQ(TableAngle(3000000, 3000001), 128);
    EXPECT_EQ(TableAngle(-2147483647 - 1, -2147483647 - 1), 640);
    EXPECT_EQ(TableAngle(2147483647, -2147483647 - 1), 896);
    // All around the circle the step follows the true angle.
    for (int deg = 1; deg < 360; ++deg) {
        const double a = deg * 3.14159265358979 / 180;
        const int x = int(std::lround(std::cos(a) * 100000)), y = int(std::lround(std::sin(a) * 100000));
        EXPECT_NEAR(TableAngle(x, y), a * 512 / 3.14159265358979, 1.0) << deg;
    }
}

TEST(Tables, RoundingAndPointInQuad) {
    EXPECT_EQ(RoundHalfAway(0.5f), 1);
    EXPECT_EQ(RoundHalfAway(-0.5f), 0);  // the bias moves it toward zero
    EXPECT_EQ(RoundHalfAway(-1.6f), -2);
    EXPECT_EQ(RoundHalfAway(2.4f), 2);
    const float x[4] = {0, 10, 10, 0}, y[4] = {0, 0, 10, 10};
    EXPECT_TRUE(PointInQuad(x, y, 5, 5));
    EXPECT_TRUE(PointInQuad(x, y, 0, 0));
    EXPECT_TRUE(PointInQuad(x, y, 10, 4));
    EXPECT_FALSE(PointInQuad(x, y, 10.01f, 4));
    EXPECT_FALSE(PointInQuad(x, y, 5, -0.5f));
    const float dx[4] = {5, 10, 5, 0}, dy[4] = {0, 5, 10, 5};
    EXPECT_TRUE(PointInQuad(dx, dy, 5, 5));
    EXPECT_FALSE(PointInQuad(dx, dy, 1, 1));
}

}  // namespace
