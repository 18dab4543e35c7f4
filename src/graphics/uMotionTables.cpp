// Motion curves and math tables.
#include "graphics/uMotionTables.h"

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataSource.h"
#include "graphics/ARGB8888Lib.h"

namespace zuv {

namespace {

constexpr double kSinePi = 3.14159265;
constexpr double kAnglePi = 3.141592;

// The table and its read position are shared by all draws, so an added, dropped or reordered draw
// changes the results that follow.
std::array<uint32_t, 1024> gRandom{};
uint32_t gRandomIndex = 0;

std::array<float, 1024> MakeSineTable() {
    std::array<float, 1024> t{};
    for (int i = 0; i < 1024; ++i) t[size_t(i)] = float(std::sin(i * kSinePi / 512));
    return t;
}

// Entry n holds the first step i whose slope tan(i * pi / 512) * 1024, rounded, reaches n; past
// the last step it is 128. So a slope of 0 is step 0 and 1024 (45 degrees) is 128.
std::array<uint8_t, 1025> MakeAngleTable() {
    std::array<uint8_t, 1025> t{};
    int prev = 0;
    for (int i = 0; i < 128; ++i) {
        const int d = int(std::nearbyint(std::tan(i * kAnglePi / 512) * 1024));
        // Step 1 rounds to 6, so entries 1 to 6 hold 1; step 2 rounds to 13, so entries 7 to 13
        // hold 2. Entry 0 keeps its initial 0.
        for (int j = prev + 1; j <= d && j <= 1024; ++j) t[size_t(j)] = uint8_t(i);
        if (d > prev) prev = d;
    }
    // Step 127 reaches 1012, so this fills entries 1013 to 1024.
    for (int j = prev + 1; j <= 1024; ++j) t[size_t(j)] = 128;
    return t;
}

const std::array<float, 1024> kSine = MakeSineTable();
const std::array<uint8_t, 1025> kAngle = MakeAngleTable();

// NaN becomes 0. The bounds are tested before the cast because converting an out-of-range double
// to int is undefined.
int32_t SaturateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The mask wraps negative steps too: -0.01 truncates to step -1, which becomes entry 1023. NaN,
// infinities and huge angles take entry 0 before the integer cast could overflow.
int32_t TableIndex(float a) {
    const double k = std::trunc(double(a) * 512 / kSinePi);
    if (!(k == k) || std::fabs(k) > 9.0e15) return 0;
    return int32_t(int64_t(k) & 1023);
}

}  // namespace

void LoadRandomTable(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < gRandom.size(); ++i) {
        uint32_t v = 0;
        // Only whole words count: 10 bytes fill entries 0 and 1, and the rest become 0.
        if (data && (i + 1) * 4 <= size)
            v = uint32_t(data[i * 4]) | (uint32_t(data[i * 4 + 1]) << 8) |
                (uint32_t(data[i * 4 + 2]) << 16) | (uint32_t(data[i * 4 + 3]) << 24);
        gRandom[i] = v;
    }
    // NextRandom advances before it reads, so the first draw after a load takes entry 1 and entry
    // 0 comes up on the 1024th.
    gRandomIndex = 0;
}

void SetupRandomTable(TDataSource* source) {
    static const std::string kName = "system\\etc\\RandomTable.dat";
    TMemoryStreamPtr stream = source ? source->OpenData(kName) : nullptr;
    if (stream) {
        if (stream->Size() < 4096)
            LogLine(kName + ": " + std::to_string(stream->Size()) +
                    " bytes where 4096 are expected; the missing values are 0");
        LoadRandomTable(stream->Data(), stream->Size());
        return;
    }
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<uint32_t> dist(0, 2147483646u);
    for (uint32_t& v : gRandom) v = dist(generator);
    gRandomIndex = 0;
}

int32_t NextRandom(int32_t n) {
    // The index moves even for n = 0, so such a call still uses up one draw.
    gRandomIndex = (gRandomIndex + 1) & 1023;
    const uint32_t value = gRandom[gRandomIndex];
    if (n == 0) return 0;
    if (n > 0) return int32_t(value % uint32_t(n));
    // Widened first because -n overflows for the smallest int32_t. For n = -10 the result runs
    // from -5 to 4.
    const int64_t m = -int64_t(n);
    return int32_t(int64_t(value % uint64_t(m)) - m / 2);
}

float RandomFloat(float x) {
    return float(double(NextRandom(16777215)) * double(x) * (1.0 / 16777215));
}

uint32_t RandomTableIndex() { return gRandomIndex; }

float TableSin(float a) { return kSine[size_t(TableIndex(a))]; }

float TableCos(float a) { return kSine[size_t((TableIndex(a) + 256) & 1023)]; }

int32_t AngleTableEntry(int32_t n) {
    return n < 0 || n > 1024 ? 128 : kAngle[size_t(n)];
}

int32_t TableAngle(int32_t ix, int32_t iy) {
    // 64-bit: coordinates above 2^21 would overflow the products by 1024 and index past the table.
    const int64_t x = ix, y = iy;
    // Needs 0 <= num <= den and den > 0, which keeps the index within 0 to 1024; the branches
    // below pick the operands accordingly.
    auto A = [](int64_t num, int64_t den) { return int32_t(kAngle[size_t((num * 1024) / den)]); };
    // Past the diagonal the slope is inverted and counted back from the quarter turn: (3, 4) looks
    // up entry 768, which is 105, and gives 256 - 105 = 151.
    if (x >= 1 && y >= 1) return y < x ? A(y, x) : 256 - A(x, y);
    if (x <= 0 && y >= 1) return y < -x ? 512 - A(y, -x) : 256 + A(-x, y);
    if (x <= 0 && y <= 0) {
        if (x == 0 && y == 0) return 0;
        return -y < -x ? 512 + A(-y, -x) : 768 - A(-x, -y);
    }
    return -y < x ? 1024 - A(-y, x) : 768 + A(x, -y);
}

int32_t RoundHalfAway(float x) { return RoundCoord(x); }

bool PointInQuad(const float x[4], const float y[4], float px, float py) {
    // The edges run 0-3-2-1-0, so the corners must be ordered like (0,0), (1,0), (1,1), (0,1) for
    // an inside point to give no positive cross product.
    static const int kEdges[4][2] = {{0, 3}, {3, 2}, {2, 1}, {1, 0}};
    for (const auto& e : kEdges) {
        const int i = e[0], n = e[1];
        const double cross = (double(x[n]) - x[i]) * (double(py) - y[i]) -
                             (double(y[n]) - y[i]) * (double(px) - x[i]);
        // Written as a negation so that a NaN coordinate counts as outside.
        if (!(cross <= 0)) return false;
    }
    return true;
}

int32_t Ease(int32_t start, int32_t end, int32_t progress, int32_t curve, int32_t shape,
             bool fixed) {
    if (progress < 0) return start;
    if (progress >= 1024) return end;
    // Returning here also skips the shake's random draw, so equal ends leave the shared index
    // alone.
    if (start == end) return start;
    const float t = float(progress) / 1024.0f;
    const float p = float(shape) / 100.0f;
    const double S = start, E = end;
    const float linear = float(S * (1.0 - t) + E * t);
    auto easeOut = [&] {
        // Shape 0 makes the exponent 1, a straight line; shape 100 makes it 2.4.
        const float e = float(1.0 - std::pow(1.0 - t, 1.0 + 1.4 * p));
        return float(S * (1.0 - e) + E * e);
    };
    float v;
    switch (curve) {
    case ecLinear: {
        // p * 100 in double: a shape of 90 is 89.99999762 and so a step of 11.
        const int64_t k = 100 - int64_t(std::trunc(double(p) * 100.0));
        // Moves in whole steps of k from the start: 0 to 100 with shape 90 at progress 512 has
        // linear 50 and gives 4 * 11 = 44. Shape 100 makes k 0, which must not reach the division.
        if (k > 1)
            v = float(S + double(k) * std::trunc((double(linear) - S) / double(k)));
        else
            v = linear;
        break;
    }
    case ecSpline: {
        const double t2 = double(t) * t, t3 = t2 * t, r = 1.0 - t;
        // A uniform cubic B-spline over the points S, S, E, E. It does not pass through its ends:
        // from 0 to 600 with shape 100, progress 0 already gives 100.
        const float u = float((S * r * r * r + S * (3 * t3 - 6 * t2 + 4) +
                               E * (1 + 3.0 * t + 3 * t2 - 3 * t3) + E * t3) / 6);
        // Shape 100 is the pure spline; the blend returns to linear at 0 and at 200.
        if (std::nearbyint(double(p) * 100.0) == 100.0)
            v = u;
        else if (p < 1)
            v = float(double(p) * u + (1.0 - p) * linear);
        else
            v = float((2.0 - p) * u + (double(p) - 1.0) * linear);
        break;
    }
    case ecEaseOut: v = easeOut(); break;
    case ecEaseIn: {
        const float e = float(std::pow(double(t), 1.0 + 1.4 * p));
        v = float(S * (1.0 - e) + E * e);
        break;
    }
    case ecHermite: {
        // Both end tangents are T, so shape 100 gives a straight line and shape 0 a smooth start
        // and stop.
        const double T = double(p) * (E - S), r = 1.0 - t;
        v = float(S * (1 + 2.0 * t) * r * r + E * t * t * (3 - 2.0 * t) + T * t * r * r +
                  T * t * t * (t - 1.0));
        break;
    }
    case ecShake:
        if (fixed) {
            v = easeOut();
        } else {
            // The noise is centred to -20p to 20p and fades with 1 - t: shape 100 at progress 512
            // strays up to 10 from the ease-out value.
            const float noise = RandomFloat(40 * p);
            v = float((double(noise) - 20.0 * p) * (1.0 - t) + easeOut());
        }
        break;
    // ecJump and unknown curves land here, so they give the end value from progress 0 on.
    default: return end;
    }
    // In the default rounding mode ties go to the even number, so 2.5 gives 2.
    return SaturateToInt(std::nearbyint(double(v)));
}

}  // namespace zuv
