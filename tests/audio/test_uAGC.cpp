/*
 * Feeds known 16-bit samples to the gain control TAGC, which scales them in place, and compares
 * samples, gain and counters with values worked out by hand. Configure sets the target, floor,
 * rate and starting gain, and Process then works through the buffer sample by sample. Samples
 * above the target lower the gain immediately, while a longer stretch below it raises the gain at
 * the end of a window. Gain and counters persist between calls until Restart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/uAGC.h"

namespace zuv {
namespace {

void Feed(TAGC& a, std::vector<int16_t>& s) { a.Process(s.data(), s.size() * 2); }

TEST(uAGC, OffWhenTheTargetIsNotAboveTheFloor) {
    for (auto [target, floor] : {std::pair{0, 800}, {800, 800}, {500, 800}}) {
        TAGC a(44100);
        a.Configure(target, floor, 0.05f, 1.7f);
        std::vector<int16_t> s{20000, -32768, 5, 0, 32767};
        const auto before = s;
        Feed(a, s);
        EXPECT_EQ(s, before);
        EXPECT_FLOAT_EQ(a.Gain(), 1.7f);
    }
}

TEST(uAGC, LoudSamplesLowerTheGainAtOnce) {
    TAGC a(44100);
    a.Configure(15000, 800, 0.05f, 1.0f);
    std::vector<int16_t> s{20000};
    Feed(a, s);
    // The sample is scaled by the gain in force before it, 1.0, and only then is the gain lowered,
    // to 1 - 0.05 * 20000 / 15000 = 0.933.
    EXPECT_EQ(s[0], 20000);
    EXPECT_NEAR(a.Gain(), 1.0f - 0.05f * 20000.0f / 15000.0f, 1e-6);

    TAGC b(44100);
    b.Configure(30000, 800, 0.05f, 1.2f);
    std::vector<int16_t> t{32767, -32767};
    Feed(b, t);
    // 32767 * 1.2 is about 39320, so the output is held at the limit of 32760.
    EXPECT_EQ(t[0], 32760);
    EXPECT_LT(t[1], 0);
    EXPECT_GE(t[1], -32760);
}

TEST(uAGC, QuietWindowRaisesByTargetOverPeak) {
    TAGC a(44100);
    a.Configure(30000, 800, 0.05f, 1.0f);
    // 12288 samples of 10000 then one more: the adjustment is due on the 12289th.
    std::vector<int16_t> s(12289, 10000);
    Feed(a, s);
    // The peak is a third of the target, so the gain rises by 3 * 0.05 to 1.15. It takes effect
    // after this last sample, which is why the whole buffer is unchanged.
    EXPECT_NEAR(a.Gain(), 1.0f + 30000.0f / 10000.0f * 0.05f, 1e-5);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Peak(), 0);
    for (int16_t v : s) EXPECT_EQ(v, 10000);
}

TEST(uAGC, LongSilenceDrawsTheGainBackTowardOne) {
    TAGC a(44100);
    a.Configure(30000, 800, 0.05f, 0.2f);
    std::vector<int16_t> s(12288 * 2 + 200, 0);
    Feed(a, s);
    EXPECT_NEAR(a.Gain(), 1.0f, 0.01f);
    // Count and peak are not reset by the quiet rule.
    EXPECT_GT(a.Count(), 12288);
}

TEST(uAGC, StateCarriesAcrossBuffersAndRestartClearsIt) {
    TAGC whole(44100), split(44100);
    whole.Configure(20000, 800, 0.05f, 1.0f);
    split.Configure(20000, 800, 0.05f, 1.0f);
    std::vector<int16_t> s;
    for (int i = 0; i < 40000; ++i) s.push_back(static_cast<int16_t>(std::lround(25000 * std::sin(i * 0.01))));
    // The cut at 17001 samples is no multiple of the 12288-sample window.
    std::vector<int16_t> a = s, b1(s.begin(), s.begin() + 17001), b2(s.begin() + 17001, s.end());
    Feed(whole, a);
    Feed(split, b1);
    Feed(split, b2);
    b1.insert(b1.end(), b2.begin(), b2.end());
    EXPECT_EQ(a, b1);
    EXPECT_EQ(whole.Gain(), split.Gain());
    whole.Restart();
    EXPECT_EQ(whole.Gain(), 1.0f);
    EXPECT_EQ(whole.Count(), 0);
    EXPECT_EQ(whole.QuietRun(), 0);
}

// A rate too large for the target would push the gain below zero and on to minus infinity.
TEST(uAGC, GainNeverGoesBelowZeroNorDiverges) {
    TAGC a(44100);
    // By the lowering rule a single sample of -32768 would take off 3 * 32768 / 1411, about 69.7,
    // from a gain of 1.
    a.Configure(1411, 329, 3.0f, 1.0f);  // a script's \agc with a small target and a big rate
    std::vector<int16_t> s;
    for (int i = 0; i < 200000; ++i) s.push_back(static_cast<int16_t>(i % 7 == 0 ? -32768 : (i % 3) * 9000));
    Feed(a, s);
    EXPECT_GE(a.Gain(), 0.0f);
    EXPECT_TRUE(std::isfinite(a.Gain()));
    for (int16_t v : s) EXPECT_LE(std::abs(int(v)), 32760);
}

}  // namespace
}  // namespace zuv
