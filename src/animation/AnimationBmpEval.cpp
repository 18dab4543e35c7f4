/*
 * Turns a layer's key list and a clock into the single set of values to draw at that moment.
 * EvaluateLayer finds the key in force, takes its neighbours and the fraction of the way to the
 * next key, and sends the numeric fields through CurveValue with the curve and percentage the
 * current key holds for that group of fields. CurveValue picks one of the curve helpers, and the
 * results are then scaled, rounded or clamped to the form TLayerState stores. No state is kept
 * between calls; only curve 6 draws random numbers.
 */
#include "animation/AnimationBmpEval.h"

#include <algorithm>
#include <cmath>

#include "graphics/uMotionTables.h"

namespace zuv {
namespace {

double Linear(double a, double b, double f) { return a * (1.0 - f) + b * f; }

// The exponent is 1.4 * p + 1, so p = 0 gives a straight line and a larger p a faster start. With
// p = 1 and f = 0.5, e is 1 - 0.5^2.4, about 0.81 of the way to b.
double EaseOut(double a, double b, double f, float p) {
    const double e = 1.0 - std::pow(1.0 - f, 1.4 * p + 1.0);
    return a * (1.0 - e) + b * e;
}

// Cubic Hermite curve that passes through a at f = 0 and b at f = 1. p scales the slopes taken
// from the neighbours; 0.5 gives the usual Catmull-Rom curve.
double Hermite(double prev, double a, double b, double next, double f, float p) {
    double t0 = p * (b - prev), t1 = p * (next - a);
    // Between equal values the neighbours' slopes would still bend the curve away from a; a
    // quarter of the slope keeps that bulge small.
    if (a == b) {
        t0 /= 4;
        t1 /= 4;
    }
    return a * (1 + 2 * f) * (1 - f) * (1 - f) + b * f * f * (3 - 2 * f) + t0 * f * (1 - f) * (1 - f) +
           t1 * f * f * (f - 1);
}

int32_t Clamp255(double v) { return std::clamp(int32_t(std::lround(v)), 0, 255); }

}  // namespace

// The range test relies on the kinds from akNested to akMasked having consecutive numbers.
bool SizeIsFactor(uint8_t kind) { return kind == akScale || (kind >= akNested && kind <= akMasked); }

double CurveValue(uint8_t curve, uint8_t percent, double prev, double a, double b, double next, double f,
                  bool shake) {
    const float p = float(percent) / 100.0f;
    // The top bit of the curve byte plays no part in choosing the curve.
    switch (curve & 0x7F) {
        case 1: {
            const double v = Linear(a, b, f);
            // The value moves in steps of a + n * whole number. With percent 75, a = 0, b = 100
            // and f = 0.4, v is 40, n is 25 and 40 / 25 rounds to 2, which gives 50. When n is 1
            // or less the motion stays smooth.
            const int32_t n = 100 - int32_t(double(p) * 100.0);
            if (n > 1) return a + n * std::round((v - a) / n);
            return v;
        }
        case 2: {
            const double f2 = f * f, f3 = f2 * f;
            // Uniform cubic B-spline: it smooths past the keys rather than through them, so at f =
            // 0 it gives (prev + 4a + b) / 6, not a. Below 100 percent it is mixed with the
            // straight line, above it with the Hermite curve.
            const double spline = ((1 - f) * (1 - f) * (1 - f) * prev + (3 * f3 - 6 * f2 + 4) * a +
                                   (-3 * f3 + 3 * f2 + 3 * f + 1) * b + f3 * next) / 6.0;
            if (p < 1.0f) return p * spline + (1.0 - p) * Linear(a, b, f);
            if (p > 1.0f) return (2.0 - p) * spline + (p - 1.0) * Hermite(prev, a, b, next, f, p);
            return spline;
        }
        case 3: return EaseOut(a, b, f, p);
        case 4: {
            const double e = std::pow(f, 1.4 * p + 1.0);
            return a * (1.0 - e) + b * e;
        }
        case 5: return Hermite(prev, a, b, next, f, p);
        case 6: {
            double v = EaseOut(a, b, f, p);
            // The factor 1 - f shrinks the tremble to nothing as the next key is reached.
            if (shake) v += (double(RandomFloat(40.0f * p)) - 20.0 * p) * (1.0 - f);
            return v;
        }
        // An unlisted curve holds the key's value until the next key takes over.
        default: return a;
    }
}

TLayerState EvaluateLayer(const TABMPLayer10& layer, float clock) {
    TLayerState s;
    const auto& keys = layer.keys;
    if (keys.empty()) return s;
    const int32_t t = RoundHalfAway(clock);
    int32_t k = -1;
    // Stops at the first later key, so keys must be in time order; of several keys with the same
    // time the last wins.
    for (size_t i = 0; i < keys.size() && keys[i].time <= t; ++i) k = int32_t(i);
    if (k < 0) return s;
    const int32_t last = int32_t(keys.size()) - 1;
    const TABMPKey& K = keys[size_t(k)];
    // Neighbour indices are held inside the list, so the first key is its own predecessor and the
    // last its own successor. On the last key N is K, f stays 0 and the division below is skipped.
    const TABMPKey& P = keys[size_t(std::max(k - 1, 0))];
    const TABMPKey& N = keys[size_t(std::min(k + 1, last))];
    const TABMPKey& N2 = keys[size_t(std::min(k + 2, last))];
    double f = 0;
    // Key times span the whole 32-bit range in a damaged file: their differences are taken in double.
    if (N.time != K.time)
        f = std::clamp((double(t) - double(K.time)) / (double(N.time) - double(K.time)), 0.0, 1.0);

    s.key = k;
    s.kind = K.kind;
    s.blend = K.blend;
    s.srcAnchor = K.srcAnchor;
    s.quadAnchor = K.quadAnchor;
    s.blendParam = K.blendParam;

    auto field = [&](uint8_t curve, uint8_t percent, auto member, bool shake) {
        return CurveValue(curve, percent, double(P.*member), double(K.*member), double(N.*member),
                          double(N2.*member), f, shake);
    };
    const uint8_t rc = K.rectCurve, rp = K.rectPercent;
    s.srcX = float(field(rc, rp, &TABMPKey::srcX, false));
    s.srcY = float(field(rc, rp, &TABMPKey::srcY, false));
    s.srcW = float(field(rc, rp, &TABMPKey::srcW, false));
    s.srcH = float(field(rc, rp, &TABMPKey::srcH, false));
    s.srcBX = float(field(rc, rp, &TABMPKey::srcBX, false));
    s.srcBY = float(field(rc, rp, &TABMPKey::srcBY, false));
    s.srcBW = float(field(rc, rp, &TABMPKey::srcBW, false));
    s.srcBH = float(field(rc, rp, &TABMPKey::srcBH, false));
    // Frames are interpolated first and rounded afterwards: halfway from 1 to 4 on a straight line
    // is 2.5, which becomes frame 3.
    s.frameA = int32_t(std::lround(field(K.frameCurve, K.framePercent, &TABMPKey::frameA, false)));
    s.frameB = int32_t(std::lround(field(K.frameCurve, K.framePercent, &TABMPKey::frameB, false)));
    const uint8_t pc = K.posCurve, pp = K.posPercent;
    s.x = float(field(pc, pp, &TABMPKey::x, true));
    s.y = float(field(pc, pp, &TABMPKey::y, true));
    s.width = float(field(pc, pp, &TABMPKey::width, false));
    s.height = float(field(pc, pp, &TABMPKey::height, false));
    if (SizeIsFactor(K.kind)) {
        s.width /= 100.0f;
        s.height /= 100.0f;
    }
    s.depth = float(field(pc, pp, &TABMPKey::depth, false));
    // Converts degrees to turns: 90 becomes 0.25.
    s.rotation = float(field(pc, pp, &TABMPKey::rotation, false) / 360.0);
    const uint8_t cc = K.colorCurve, cp = K.colorPercent;
    // Each 8-bit channel is interpolated alone, since doing it on the packed number would carry
    // from one channel into another. Halfway from 0xFF0000 to 0x0000FF on a straight line, red and
    // blue are both 127.5, round to 128 and give 0x800080. Clamping holds curves that overshoot
    // inside the byte.
    auto colour = [&](uint32_t TABMPKey::*member) {
        uint32_t out = 0;
        for (int shift = 16; shift >= 0; shift -= 8) {
            auto channel = [&](const TABMPKey& key) { return double(((key.*member) >> shift) & 0xFF); };
            const double v = CurveValue(cc, cp, channel(P), channel(K), channel(N), channel(N2), f, true);
            out |= uint32_t(Clamp255(v)) << shift;
        }
        return out;
    };
    s.addColor = colour(&TABMPKey::addColor);
    s.tint = colour(&TABMPKey::tint);
    s.alpha = Clamp255(field(cc, cp, &TABMPKey::alpha, true));
    s.blendFactor = Clamp255(field(cc, cp, &TABMPKey::blendFactor, false));
    s.imageA = Clamp255(field(K.imageCurve, K.imagePercent, &TABMPKey::imageA, false));
    s.imageB = Clamp255(field(K.imageCurve, K.imagePercent, &TABMPKey::imageB, false));
    return s;
}

}  // namespace zuv
