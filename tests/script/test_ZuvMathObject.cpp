// The `math` object: every command with the exact values scripts rely on (rounding halves to
// even, the wrapping square, the table sine), the saturation of results outside 32 bits, and
// the cases that have no number (a negative root, 0 to a negative power).
#include <gtest/gtest.h>

#include <set>

#include "headless/ZuvTestGame.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

struct MathObject : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Run("\\scp,math");
    }
};

TEST_F(MathObject, CommandsGiveTheirExactResults) {
    const struct {
        const char* command;
        int32_t expected;
    } cases[] = {
        {"\\abs,-7", 7},           {"\\abs,7", 7},
        {"\\sqr,12", 144},         {"\\sqr,70000", 605032704},   // wraps at 32 bits
        {"\\sqrt,10", 3},          {"\\sqrt,12", 3},            {"\\sqrt,16", 4},
        {"\\sqrt,-4", 0},          // no number: 0
        {"\\pow,2,10", 1024},      {"\\pow,3,0", 1},            {"\\pow,2,-1", 0},  // 0.5 rounds to even 0
        {"\\pow,2,-2", 0},         {"\\pow,-3,3", -27},
        {"\\sin,1571", 1000},      {"\\cos,0", 1000},           {"\\sin,0", 0},
        {"\\tan,0", 0},            {"\\tan,785", 999},          // tan(0.785) = 0.99920
        {"\\min,5,3", 3},          {"\\max,3,7,11", 11},        {"\\min,4", 4},
        {"\\min,5,,2", 2},         {"\\max,-5,,-9", -5},        // empty elements are skipped
        {"\\atan,1,0", 0},         {"\\atan,0,1", 1571},        // a quarter turn: 256 steps
        {"\\rnd,0", 0},            {"\\rnd,1", 0},              {"\\rnd,-5", 0},
    };
    for (const auto& k : cases) {
        t->Run(k.command);
        EXPECT_EQ(t->ResultInt(), k.expected) << k.command;
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// abs of the smallest integer, large powers and tangents near a quarter turn would be undefined
// conversions; they saturate at the 32-bit limits instead.
TEST_F(MathObject, ResultsOutsideThirtyTwoBitsSaturate) {
    const struct {
        const char* command;
        int32_t expected;
    } cases[] = {
        {"\\abs,-2147483648", INT32_MAX},
        {"\\pow,10,12", INT32_MAX},
        {"\\pow,-10,13", INT32_MIN},
        {"\\pow,0,-1", INT32_MAX},     // infinity
        {"\\tan,940907", INT32_MIN},   // tan(940.907) × 1000 is about -4.0e9
        {"\\tan,1570", 1255766},       // tan(1.570) × 1000 = 1255765.6, inside the range
    };
    for (const auto& k : cases) {
        t->Run(k.command);
        EXPECT_EQ(t->ResultInt(), k.expected) << k.command;
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(MathObject, RandomStaysBelowItsBoundAndVaries) {
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        t->Run("\\rnd,10");
        const int32_t v = t->ResultInt();
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 5u);
    t->Run("\\rnd");
    EXPECT_GE(t->ResultInt(), 0);
    EXPECT_LT(t->ResultInt(), 16777215);
}

TEST_F(MathObject, UnknownCommandIsReported) {
    t->Run("\\nope,1");
    EXPECT_TRUE(t->Error());
}

}  // namespace
}  // namespace zuv
