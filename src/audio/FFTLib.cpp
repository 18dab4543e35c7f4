/*
 * Builds its tables once for a fixed power-of-two size, then transforms a pair of arrays in place:
 * a bit-reversed reordering first, then butterflies over spans 1, 2, 4 and so on up to n/2. Both
 * transforms share the swap list and the scaling step, so a pass in direction +1 followed by one
 * in direction -1 gives the input back up to rounding. A caller fills the arrays, windows them,
 * transforms, edits the bins, transforms back, then removes the window and clips. The working data
 * live in the object, so one instance serves one block at a time.
 */
#include "audio/FFTLib.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zuv {

TFFT::TFFT(int n) : n_(n) {
    // Eight is the smallest size at which the entries 0, q/2 and q fixed further down are
    // distinct; with n = 4 the value for q/2 would overwrite sine_[0].
    if (n < 8 || (n & (n - 1)) != 0) throw std::invalid_argument("TFFT: size must be a power of two of at least 8");

    // Bit reversal by the reversed increment: each entry is the previous one plus one, counted
    // from the top bit down.
    reverse_.assign(static_cast<size_t>(n), 0);
    // For n = 8 the values run 4, 2, 6, 1, 5, 3, 7. The inner loop clears set bits from the top,
    // which is the carry. It must not start from v = n - 1, where a would reach 0 and the loop
    // would not end; stopping at i = n - 1 ensures that.
    int v = 0;
    for (int i = 1; i < n; ++i) {
        int a = n / 2;
        while (a <= v) {
            v -= a;
            a /= 2;
        }
        v += a;
        reverse_[static_cast<size_t>(i)] = v;
    }

    // The first quarter from the library sine in double precision; the rest by symmetry, so the
    // entries at n/4 and n/2 are exactly 1 and 0 and the third quarter is exactly the negated first.
    const size_t q = static_cast<size_t>(n) / 4;
    // Three quarters of a period suffice: the cosine is read as the sine at n/4 + t with t below
    // n/2, so the highest index is 3n/4 - 1.
    sine_.assign(3 * q, 0.0f);
    for (size_t k = 0; k <= q; ++k) sine_[k] = static_cast<float>(std::sin(2.0 * M_PI * double(k) / double(n)));
    sine_[0] = 0.0f;
    sine_[q / 2] = static_cast<float>(std::sqrt(0.5));
    sine_[q] = 1.0f;
    for (size_t k = q + 1; k <= 2 * q && k < 3 * q; ++k) sine_[k] = sine_[2 * q - k];
    for (size_t k = 2 * q; k < 3 * q; ++k) sine_[k] = -sine_[k - 2 * q];

    constexpr double kPi = 3.14159265;
    window_.resize(static_cast<size_t>(n));
    inverseWindow_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The argument runs from -pi/2 to just under pi/2, so the window rises from 0.5 at i = 0
        // to 1 at n/2 and falls again. It stays at 0.5 or above, which keeps the inverse finite
        // and at most about 2.
        const float w = static_cast<float>(0.5 + 0.5 * std::cos(double(i - n / 2) * kPi / double(n)));
        window_[static_cast<size_t>(i)] = w;
        inverseWindow_[static_cast<size_t>(i)] = 1.0f / w;
    }
    real_.assign(static_cast<size_t>(n), 0.0f);
    imag_.assign(static_cast<size_t>(n), 0.0f);

    // Storing a pair from its lower index alone makes the swap happen once; doing it from both
    // ends would undo it. For n = 8 the list is (1,4) and (3,6).
    for (int i = 0; i < n; ++i)
        if (i < reverse_[static_cast<size_t>(i)]) swaps_.emplace_back(i, reverse_[static_cast<size_t>(i)]);

    spanCos_.resize(static_cast<size_t>(n));
    spanSin_.resize(static_cast<size_t>(n));
    spanSinNegated_.resize(static_cast<size_t>(n));
    // The spans before s hold 1 + 2 + ... + s/2 = s - 1 entries, hence the offset. For n = 256,
    // span 2, j = 1 the step t is 64, which gives cosine 0 and sine 1 at index 2.
    for (int span = 1; span < n; span *= 2) {
        for (int j = 0; j < span; ++j) {
            const int t = j * n / (2 * span);
            const size_t at = static_cast<size_t>(span - 1 + j);
            spanCos_[at] = sine_[static_cast<size_t>(n / 4 + t)];
            spanSin_[at] = sine_[static_cast<size_t>(t)];
            spanSinNegated_[at] = -sine_[static_cast<size_t>(t)];
        }
    }
}

void TFFT::Window() {
    for (int i = 0; i < n_; ++i) {
        real_[static_cast<size_t>(i)] *= window_[static_cast<size_t>(i)];
        imag_[static_cast<size_t>(i)] *= window_[static_cast<size_t>(i)];
    }
}

void TFFT::Unwindow() {
    for (int i = 0; i < n_; ++i) {
        real_[static_cast<size_t>(i)] *= inverseWindow_[static_cast<size_t>(i)];
        imag_[static_cast<size_t>(i)] *= inverseWindow_[static_cast<size_t>(i)];
    }
}

void TFFT::BitReverse() {
    float* re = real_.data();
    float* im = imag_.data();
    for (const auto& [i, j] : swaps_) {
        std::swap(re[i], re[j]);
        std::swap(im[i], im[j]);
    }
}

void TFFT::Scale() {
    const float scale = 1.0f / static_cast<float>(n_);
    for (int i = 0; i < n_; ++i) {
        real_[static_cast<size_t>(i)] *= scale;
        imag_[static_cast<size_t>(i)] *= scale;
    }
}

void TFFT::Transform(int direction) {
    BitReverse();
    float* re = real_.data();
    float* im = imag_.data();
    const int quarter = n_ / 4;
    for (int s = 1; s < n_; s *= 2) {
        for (int j = 0; j < s; ++j) {
            const int t = j * n_ / (2 * s);
            const float c = sine_[static_cast<size_t>(quarter + t)];
            // The butterfly multiplies by c - i*sn, so a positive sine gives the negative
            // exponent; any direction other than 1 is treated as -1.
            const float sn = direction == 1 ? -sine_[static_cast<size_t>(t)] : sine_[static_cast<size_t>(t)];
            for (int i = j; i < n_; i += 2 * s) {
                const int k = i + s;
                // Both products are formed from the old re[k] and im[k] before either is
                // overwritten, and the difference is stored before re[i] changes because it needs
                // the old re[i].
                const float tr = re[k] * c + im[k] * sn;
                const float ti = im[k] * c - re[k] * sn;
                re[k] = re[i] - tr;
                re[i] = re[i] + tr;
                im[k] = im[i] - ti;
                im[i] = im[i] + ti;
            }
        }
    }
    if (direction == 1) Scale();
}

namespace {
typedef float TFloat4 __attribute__((vector_size(16)));

// The copy allows unaligned addresses, which the span tables need: their rows start at offset s -
// 1, such as 3 or 7, not at a multiple of four floats.
TFloat4 Load4(const float* p) {
    TFloat4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store4(float* p, TFloat4 v) { std::memcpy(p, &v, sizeof v); }
}  // namespace

void TFFT::TransformFast(int direction) {
    BitReverse();
    float* re = real_.data();
    float* im = imag_.data();
    const float* sines = direction == 1 ? spanSinNegated_.data() : spanSin_.data();
    // Spans 1 and 2: the twiddles held in registers and the groups walked straight through.
    {
        // The factors of span 1 are 1 and a signed zero, yet the multiplication stays so that the
        // results match Transform bit for bit.
        const float c0 = spanCos_[0], w0 = sines[0];
        for (int g = 0; g < n_; g += 2) {
            const float tr = re[g + 1] * c0 + im[g + 1] * w0;
            const float ti = im[g + 1] * c0 - re[g + 1] * w0;
            re[g + 1] = re[g] - tr;
            re[g] = re[g] + tr;
            im[g + 1] = im[g] - ti;
            im[g] = im[g] + ti;
        }
        const float c1[2] = {spanCos_[1], spanCos_[2]}, w1[2] = {sines[1], sines[2]};
        for (int g = 0; g < n_; g += 4) {
            for (int j = 0; j < 2; ++j) {
                const int i = g + j, k = g + j + 2;
                const float tr = re[k] * c1[j] + im[k] * w1[j];
                const float ti = im[k] * c1[j] - re[k] * w1[j];
                re[k] = re[i] - tr;
                re[i] = re[i] + tr;
                im[k] = im[i] - ti;
                im[i] = im[i] + ti;
            }
        }
    }
    for (int s = 4; s < n_; s *= 2) {
        const float* cs = spanCos_.data() + (s - 1);
        const float* sn = sines + (s - 1);
        // Groups are the outer loop here and the inner one in Transform. Butterflies of one span
        // touch separate elements, so the order within a span does not change the result, but a
        // span must be complete before the next begins.
        for (int g = 0; g < n_; g += 2 * s) {
            float* ri = re + g;
            float* ii = im + g;
            float* rk = re + g + s;
            float* ik = im + g + s;
            int j = 0;
            for (; j + 4 <= s; j += 4) {
                const TFloat4 c = Load4(cs + j), w = Load4(sn + j);
                const TFloat4 xr = Load4(rk + j), xi = Load4(ik + j);
                const TFloat4 tr = xr * c + xi * w;
                const TFloat4 ti = xi * c - xr * w;
                const TFloat4 ar = Load4(ri + j), ai = Load4(ii + j);
                Store4(rk + j, ar - tr);
                Store4(ri + j, ar + tr);
                Store4(ik + j, ai - ti);
                Store4(ii + j, ai + ti);
            }
            for (; j < s; ++j) {
                const float tr = rk[j] * cs[j] + ik[j] * sn[j];
                const float ti = ik[j] * cs[j] - rk[j] * sn[j];
                rk[j] = ri[j] - tr;
                ri[j] = ri[j] + tr;
                ik[j] = ii[j] - ti;
                ii[j] = ii[j] + ti;
            }
        }
    }
    if (direction == 1) Scale();
}

void TFFT::UnwindowAndClip() {
    for (int i = 0; i < n_; ++i) {
        float r = real_[static_cast<size_t>(i)] * inverseWindow_[static_cast<size_t>(i)];
        float m = imag_[static_cast<size_t>(i)] * inverseWindow_[static_cast<size_t>(i)];
        // A NaN fails both comparisons and so falls through to -32767; testing for "below -32767"
        // instead would let it pass.
        r = r > 32767.0f ? 32767.0f : r >= -32767.0f ? r : -32767.0f;
        m = m > 32767.0f ? 32767.0f : m >= -32767.0f ? m : -32767.0f;
        real_[static_cast<size_t>(i)] = r;
        imag_[static_cast<size_t>(i)] = m;
    }
}

void TFFT::Clip() {
    auto clip = [](float& v) {
        if (v > 32767.0f) v = 32767.0f;
        else if (!(v >= -32767.0f)) v = -32767.0f;
    };
    for (int i = 0; i < n_; ++i) {
        clip(real_[static_cast<size_t>(i)]);
        clip(imag_[static_cast<size_t>(i)]);
    }
}

}  // namespace zuv
