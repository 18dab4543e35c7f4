/*
 * Moves a camera over time by interpolating whole-number values between a start and a target.
 * MoveCamera takes the present values as the start, UpdateCamera advances the elapsed time and
 * recomputes the current values through CameraCurve, and Current hands them out as floats. Zooms
 * and rotation are kept in thousandths. SaveState and LoadState carry the same state as a fixed
 * record, so their field order must change together.
 */
#include "scene/ZuvCameraLib.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/uMotionTables.h"

namespace zuv {

namespace {

int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Round half to even (the default rounding of the floating-point unit), saturating; NaN gives 0.
int32_t RoundEven(double v) {
    if (!(v == v)) return 0;
    // A double outside the int32 range may not be cast, so both bounds are tested first. Ties go
    // to even: 2.5 gives 2 and 3.5 gives 4.
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(std::nearbyint(v));
}

// The weight of the far end of an ease: round((distance) ^ 2.4 / 16384), 0 to 1024.
int64_t EaseWeight(int32_t distance) { return RoundEven(std::pow(double(distance), 2.4) / 16384.0); }

}  // namespace

int32_t CameraCurve(int32_t a, int32_t b, uint8_t type, int32_t e) {
    e = std::clamp(e, 0, 1024);
    const int64_t ia = a, ib = b;
    switch (type) {
    case 0: return e < 1024 ? a : b;
    case 3:
    case 6: {
        // g is the weight still left to a, falling from 1024 to 0. At e = 512 it is 194, so a move
        // from 0 to 1000 already stands at 810.
        const int64_t g = EaseWeight(1024 - e);
        int64_t v = (g * ia + (1024 - g) * ib) / 1024;
        // The random part shrinks with 1024 - e, so the move ends exactly on b, though a number is
        // still drawn then.
        if (type == 6) v += (int64_t(NextRandom(-40)) * (1024 - e)) / 1024;
        return Saturate(v);
    }
    case 4: {
        // Here g is the weight of b: at e = 512 the same move from 0 to 1000 has only reached 189.
        const int64_t g = EaseWeight(e);
        return Saturate(((1024 - g) * ia + g * ib) / 1024);
    }
    default: return Saturate(((1024 - int64_t(e)) * ia + e * ib) / 1024);
    }
}

void TCamera::ResetCamera() {
    current_ = start_ = target_ = TValues{0, 0, 0, 0, 0};
    elapsed_ = duration_ = 0;
    curve_ = 1;
    // The zero zooms above do not last: with a time of 0, MoveCamera puts 1000 into all three
    // value sets.
    MoveCamera(0, 0, 1, 1, 0, 0);
}

void TCamera::MoveCamera(int32_t time, float rotation, float zoomY, float zoomX, float offsetY, float offsetX) {
    const TValues to{RoundEven(offsetX), RoundEven(offsetY), std::max(1, RoundEven(double(zoomX) * 1000)),
                     std::max(1, RoundEven(double(zoomY) * 1000)), RoundEven(double(rotation) * 1000)};
    // Must come before start_ is taken, or the next update would begin from the old place. With
    // any other time, a move that interrupts another starts from wherever the camera stands.
    if (time == 0) current_ = to;
    start_ = current_;
    target_ = to;
    elapsed_ = 0;
    duration_ = time;
}

void TCamera::UpdateCamera(int32_t ms) {
    elapsed_ = Saturate(std::min<int64_t>(int64_t(elapsed_) + ms, duration_));
    // After 300 of 400 ms, e is 768, so a linear move from 0 to 100 stands at 75. A duration of 0
    // or less counts as finished and is never divided by.
    const int32_t e = duration_ <= 0 ? 1024 : int32_t(int64_t(elapsed_) * 1024 / duration_);
    current_.offsetX = CameraCurve(start_.offsetX, target_.offsetX, curve_, e);
    current_.offsetY = CameraCurve(start_.offsetY, target_.offsetY, curve_, e);
    // Zooms and rotation never tremble.
    const uint8_t steady = curve_ == 6 ? 1 : curve_;
    // With curve 6 the zooms and the rotation run linearly while the offsets ease out.
    current_.zoomX = CameraCurve(start_.zoomX, target_.zoomX, steady, e);
    current_.zoomY = CameraCurve(start_.zoomY, target_.zoomY, steady, e);
    current_.rotation = CameraCurve(start_.rotation, target_.rotation, steady, e);
}

TCameraTransform TCamera::Current() const {
    TCameraTransform t;
    t.x = float(current_.offsetX);
    t.y = float(current_.offsetY);
    t.sx = float(current_.zoomX) / 1000.0f;
    t.sy = float(current_.zoomY) / 1000.0f;
    t.angle = float(current_.rotation) / 1000.0f;
    return t;
}

// The record: offsets current, start, target (x and y each), elapsed, duration, the curve byte,
// zooms current, start, target (x and y each), rotation current, start, target, then 92 zero bytes.
bool TCamera::SaveState(TMemoryStream& stream) {
    TStreamWriter w(stream);
    for (const TValues* v : {&current_, &start_, &target_}) {
        w.I32(v->offsetX);
        w.I32(v->offsetY);
    }
    w.I32(elapsed_);
    w.I32(duration_);
    w.U8(curve_);
    for (const TValues* v : {&current_, &start_, &target_}) {
        w.I32(v->zoomX);
        w.I32(v->zoomY);
    }
    for (const TValues* v : {&current_, &start_, &target_}) w.I32(v->rotation);
    // The fields above take 69 bytes; these 92 bring the record to kRecordSize.
    w.Bytes(std::string(92, '\0'));
    return true;
}

bool TCamera::LoadState(TMemoryStream& stream) {
    TStreamReader r(stream, "camera record");
    r.Need(kRecordSize);
    // Everything is read into locals first, so the camera changes only once the whole record has
    // been read.
    TValues values[3];
    for (TValues& v : values) {
        v.offsetX = r.I32();
        v.offsetY = r.I32();
    }
    const int32_t elapsed = r.I32(), duration = r.I32();
    const uint8_t curve = r.U8();
    for (TValues& v : values) {
        v.zoomX = r.I32();
        v.zoomY = r.I32();
        if (v.zoomX == 0) v.zoomX = 1000;
        if (v.zoomY == 0) v.zoomY = 1000;
    }
    for (TValues& v : values) v.rotation = r.I32();
    r.Skip(92);
    current_ = values[0];
    start_ = values[1];
    target_ = values[2];
    elapsed_ = elapsed;
    duration_ = duration;
    curve_ = curve;
    return true;
}

}  // namespace zuv
