// Curves and tables shared by every move, fade, shake and script math function: the replayable
// random table, sine and angle tables in 1024 steps per turn, the easing curves, the engine's
// float-to-integer rounding and the point-in-quadrilateral test.
//
// Formulas keep 32-bit floats in their named intermediates and evaluate each expression in double,
// as the engine always has; several curve results depend on it (a shape of 90 percent gives a
// step of 11, not 10, only so).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zuv {

class TDataSource;

// Fills the random table from "system\etc\RandomTable.dat" of the data source (its first 4096
// bytes, little-endian words) or, without that file, from the platform's generator (values 0 to
// 2147483646). The read index becomes 0. A file shorter than 4096 bytes gives its whole words and
// zeros for the rest (noted in the error log), so a damaged table still replays the same way.
void SetupRandomTable(TDataSource* source);
// The same from bytes already read; fewer than 4096 bytes are padded with zeros.
void LoadRandomTable(const uint8_t* data, size_t size);
// Advances the shared index, then: 0 for n = 0; the value mod n for n > 0; a value spread
// around 0, (value mod -n) - (-n) / 2, for n < 0.
int32_t NextRandom(int32_t n);
// Uniform in [0, x): NextRandom(16777215) * x / 16777215.
float RandomFloat(float x);
uint32_t RandomTableIndex();

// sin and cos by table: k = trunc(a * 512 / pi), entry k AND 1023 (cos a quarter turn on).
float TableSin(float a);
float TableCos(float a);
// The direction of (x, y) in 1024 steps per turn from +x toward +y; (1, 0) gives 1024, (0, 0)
// gives 0.
int32_t TableAngle(int32_t x, int32_t y);
// The angle table entry n (0 to 1024): a slope of n / 1024 as an angle step 0-128.
int32_t AngleTableEntry(int32_t n);

// c + 0.00001 kept as a float, then rounded half away from zero.
int32_t RoundHalfAway(float x);

// True when the point lies inside or on the quadrilateral of corners (x[i], y[i]).
bool PointInQuad(const float x[4], const float y[4], float px, float py);

// Curve types of Ease.
enum TEaseCurve : int32_t {
    ecJump = 0,
    ecLinear = 1,
    ecSpline = 2,
    ecEaseOut = 3,
    ecEaseIn = 4,
    ecHermite = 5,
    ecShake = 6,
};

// The value between start and end at progress 0-1024 along a curve with shape q (percent).
// Progress below 0 gives start, 1024 and above gives end. The unfixed shake draws one random
// number per call.
int32_t Ease(int32_t start, int32_t end, int32_t progress, int32_t curve, int32_t shape,
             bool fixed);

}  // namespace zuv
