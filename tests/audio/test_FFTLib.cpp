/*
 * Checks the float transform TFFT against references worked out separately: sines and bit
 * reversals computed directly, a double-precision direct sum, and fixed values for the clipping. A
 * test writes samples into the arrays behind Real() and Imaginary(), runs the window, transform or
 * clip in place and reads the result from the same arrays. Direction +1 divides by the length and
 * -1 does not, so +1 followed by -1 gives the input back. The random inputs use fixed seeds, so a
 * failing case repeats with the same generator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/FFTLib.h"

namespace zuv {
namespace {

// Direct sum in double precision: the reference the fast transform must match.
std::vector<std::complex<double>> Dft(const std::vector<std::complex<double>>& x, int direction) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        // Reducing k * t modulo n drops whole turns only, so the angle is equivalent but stays
        // below one turn, where the sine and cosine lose less precision.
        for (size_t t = 0; t < n; ++t)
            sum += x[t] * std::polar(1.0, double(direction) * 2.0 * M_PI * double(k * t % n) / double(n));
        out[k] = direction == 1 ? sum / double(n) : sum;
    }
    return out;
}

TEST(FFTLib, TablesHoldTheirExactEntries) {
    for (int n : {8, 16, 256, 1024}) {
        TFFT f(n);
        const auto& s = f.SineTable();
        // Three quarters of a turn are enough for both functions: the cosine of step k is entry k
        // + n / 4, which exists for every k below n / 2. For n = 8 that is 6 entries.
        ASSERT_EQ(s.size(), size_t(3 * n / 4));
        EXPECT_EQ(s[0], 0.0f);
        EXPECT_EQ(s[size_t(n / 8)], static_cast<float>(std::sqrt(0.5)));
        EXPECT_EQ(s[size_t(n / 4)], 1.0f);
        // Must be exactly zero; a sine computed from a rounded pi would leave a tiny remainder
        // here.
        EXPECT_EQ(s[size_t(n / 2)], 0.0f);
        for (int k = 0; k < 3 * n / 4; ++k)
            EXPECT_NEAR(s[size_t(k)], std::sin(2 * M_PI * k / n), 1e-7) << "n=" << n << " k=" << k;
        // The third quarter mirrors the first with the sign turned, bit for bit except at k = 0,
        // where 0 and -0 compare equal.
        for (int k = 0; k < n / 4; ++k) EXPECT_EQ(s[size_t(n / 2 + k)], -s[size_t(k)]);
        const auto& rev = f.BitReversal();
        int bits = 0;
        while ((1 << bits) < n) ++bits;
        for (int i = 0; i < n; ++i) {
            int r = 0;
            // Moves bit b to the mirrored place. For n = 8 there are 3 bits, so 1 (001) becomes 4
            // (100) and 3 (011) becomes 6 (110).
            for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
            EXPECT_EQ(rev[size_t(i)], r);
        }
    }
    EXPECT_THROW(TFFT(6), std::invalid_argument);
    // 4 is a power of two and still refused: being one is not enough, and 8 is the smallest size
    // used here.
    EXPECT_THROW(TFFT(4), std::invalid_argument);
}

TEST(FFTLib, WindowRunsFromHalfToOneAndIsNeverZero) {
    TFFT f(256);
    const auto& w = f.WindowTable();
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_EQ(w[128], 1.0f);
    EXPECT_GT(w[255], 0.5f);
    // The window is not symmetric: the first entry is exactly 0.5, while the last is about 0.506.
    EXPECT_NEAR(w[255], 0.5 + 0.5 * std::cos(127 * 3.14159265 / 256), 1e-7);
    for (float v : w) EXPECT_GE(v, 0.5f);
}

TEST(FFTLib, ImpulseAndInverse) {
    TFFT f(256);
    // Only one element is written, so the test also relies on a new TFFT starting with both arrays
    // at zero.
    f.Real()[0] = 1.0f;
    f.Transform(+1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_FLOAT_EQ(f.Real()[i], 1.0f / 256);
        EXPECT_EQ(f.Imaginary()[i], 0.0f);
    }
    f.Transform(-1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_NEAR(f.Real()[i], i == 0 ? 1.0f : 0.0f, 1e-6);
        EXPECT_NEAR(f.Imaginary()[i], 0.0f, 1e-6);
    }
}

TEST(FFTLib, BothDirectionsMatchTheDirectSum) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-30000, 30000);
    for (int n : {8, 64, 256}) {
        for (int direction : {-1, +1}) {
            TFFT f(n);
            std::vector<std::complex<double>> x(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                f.Real()[i] = d(rng);
                f.Imaginary()[i] = d(rng);
                x[size_t(i)] = {f.Real()[i], f.Imaginary()[i]};
            }
            const auto want = Dft(x, direction);
            f.Transform(direction);
            // The unscaled direction gives results n times larger, so its tolerance grows by n
            // too. For n = 256 the bound is about 0.056 for +1 and 14.4 for -1.
            const double scale = direction == 1 ? 1.0 : double(n);
            for (int k = 0; k < n; ++k) {
                EXPECT_NEAR(f.Real()[k], want[size_t(k)].real(), 3e-5 * 30000 * scale / std::sqrt(n)) << n << " " << k;
                EXPECT_NEAR(f.Imaginary()[k], want[size_t(k)].imag(), 3e-5 * 30000 * scale / std::sqrt(n)) << n << " " << k;
            }
        }
    }
}

// The fast form does the same float operations on the same operands: the results are the same bits.
TEST(FFTLib, FastTransformGivesTheSameBitsAsTheGenericOne) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-40000, 40000);
    for (int n : {8, 16, 32, 256, 1024}) {
        for (int direction : {-1, +1}) {
            TFFT a(n), b(n);
            for (int i = 0; i < n; ++i) {
                a.Real()[i] = b.Real()[i] = d(rng);
                a.Imaginary()[i] = b.Imaginary()[i] = d(rng);
            }
            a.Transform(direction);
            b.TransformFast(direction);
            for (int i = 0; i < n; ++i) {
                // Comparing bytes is stricter than comparing floats: it tells 0 from -0.
                ASSERT_EQ(std::memcmp(&a.Real()[i], &b.Real()[i], 4), 0) << n << " " << direction << " " << i;
                ASSERT_EQ(std::memcmp(&a.Imaginary()[i], &b.Imaginary()[i], 4), 0) << n << " " << direction << " " << i;
            }
        }
    }
}

TEST(FFTLib, FlatFilterChainGivesTheInputBack) {
    TFFT f(256);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<float> re(256), im(256);
    for (int i = 0; i < 256; ++i) {
        f.Real()[i] = re[size_t(i)] = float(d(rng));
        f.Imaginary()[i] = im[size_t(i)] = float(d(rng));
    }
    f.Window();
    f.Transform(+1);
    f.Transform(-1);
    // Takes its copy before f is unwindowed, so the two-step and the combined form start from
    // identical bits.
    TFFT g(256);
    std::copy(f.Real(), f.Real() + 256, g.Real());
    std::copy(f.Imaginary(), f.Imaginary() + 256, g.Imaginary());
    f.Unwindow();
    f.Clip();
    g.UnwindowAndClip();
    EXPECT_EQ(std::memcmp(f.Real(), g.Real(), 256 * 4), 0);
    EXPECT_EQ(std::memcmp(f.Imaginary(), g.Imaginary(), 256 * 4), 0);
    for (int i = 0; i < 256; ++i) {
        // Of the possible inputs only -32768 lies outside the clip range, and it comes back as
        // -32767.
        EXPECT_NEAR(f.Real()[i], std::clamp(re[size_t(i)], -32767.0f, 32767.0f), 0.05f);
        EXPECT_NEAR(f.Imaginary()[i], std::clamp(im[size_t(i)], -32767.0f, 32767.0f), 0.05f);
    }
}

TEST(FFTLib, ClipLimitsAndSendsNotANumberToTheBottom) {
    TFFT f(8);
    // Covers values beyond, just beyond and exactly on the limits. The 12.25 must pass unchanged,
    // which shows that clipping does not round.
    const float in[8] = {40000.0f, 32767.5f, -32767.0f, -32767.5f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 12.25f};
    const float want[8] = {32767.0f, 32767.0f, -32767.0f, -32767.0f, -32767.0f, 32767.0f, -32767.0f, 12.25f};
    for (int i = 0; i < 8; ++i) f.Real()[i] = f.Imaginary()[i] = in[i];
    f.Clip();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.Real()[i], want[i]) << i;
        EXPECT_EQ(f.Imaginary()[i], want[i]) << i;
    }
}

}  // namespace
}  // namespace zuv
