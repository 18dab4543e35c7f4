// The `math` kind: integer mathematics on the results. Results that leave the 32-bit range
// (the absolute value of the smallest integer, large powers and tangents) saturate to the
// 32-bit limits rather than wrap, and a result that is not a number at all gives 0; only `\sqr`
// wraps, as scripts were promised.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "graphics/uMotionTables.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvGeneralKinds.h"

namespace zuv {
namespace {

// Nearest integer, halves to the even neighbour, saturated to the 32-bit range; 0 for NaN.
int32_t RoundToInt32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);  // the default rounding mode rounds halves to even
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// The platform generator, seeded once from the system's random source on first use.
std::mt19937& Generator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

void Random(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t n = c.Int(1, 16777215);
    // A negative bound has no meaning for a count; it gives 0 like n = 0.
    int32_t r = 0;
    if (n > 0) r = std::uniform_int_distribution<int32_t>(0, n - 1)(Generator());
    c.ReturnInt(r);
}

void Abs(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(RoundToInt32(std::fabs(double(c.Int(1))))); }

void Square(TZuvCommand& c, TZuvObjectDataCustom&) {
    const uint32_t v = static_cast<uint32_t>(c.Int(1));
    c.ReturnInt(static_cast<int32_t>(v * v));
}

// The square root of a negative number is not a number: 0.
void Root(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t v = c.Int(1);
    c.ReturnInt(v < 0 ? 0 : RoundToInt32(std::sqrt(double(v))));
}

// A power that is not finite (0 to a negative power) saturates like any result out of range.
void Power(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t b = c.Int(1), e = c.Int(2);
    c.ReturnInt(RoundToInt32(std::pow(double(b), double(e))));
}

void Sine(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ReturnInt(RoundToInt32(double(TableSin(float(c.Int(1) / 1000.0))) * 1000.0));
}
void Cosine(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ReturnInt(RoundToInt32(double(TableCos(float(c.Int(1) / 1000.0))) * 1000.0));
}
void Tangent(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(RoundToInt32(std::tan(c.Int(1) / 1000.0) * 1000.0)); }

// The table direction in the unit of the other angle commands: thousandths of a radian, 0 to
// 2000π (a whole turn is 1024 table steps).
void ArcTangent(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t x = c.Int(1), y = c.Int(2);
    const int32_t steps = TableAngle(x, y) % 1024;
    c.ReturnInt(RoundToInt32(steps * (2000.0 * std::numbers::pi / 1024.0)));
}

// Element 1, then every non-empty element after it.
template <bool Smallest>
void Extreme(TZuvCommand& c, TZuvObjectDataCustom&) {
    int32_t best = c.Int(1);
    for (size_t i = 2; i < c.Count(); ++i) {
        if (!c.Given(i)) continue;
        const int32_t v = c.Int(i);
        if (Smallest ? v < best : v > best) best = v;
    }
    c.ReturnInt(best);
}

constexpr auto kCommands = MakeCommandTable({
    {"rnd", &Random},   {"abs", &Abs},     {"sqr", &Square},   {"sqrt", &Root},          {"pow", &Power},
    {"sin", &Sine},     {"cos", &Cosine},  {"tan", &Tangent},  {"atan", &ArcTangent},    {"min", &Extreme<true>},
    {"max", &Extreme<false>},
});

}  // namespace

void RegisterMathObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kMath, &RunCommandTable<kCommands>);
}

}  // namespace zuv
