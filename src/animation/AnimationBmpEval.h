// A layer evaluated at its clock: every key field interpolated between the current key and the
// next along the key's curves. Used by the player's draw and hit walks.
#pragma once
#include <cstdint>

#include "animation/AnimationBmpData.h"

namespace zuv {

struct TLayerState {
    int32_t key = -1;  // the key in force; -1 before the first key
    uint8_t kind = 0, blend = 0, srcAnchor = 0, quadAnchor = 0, blendParam = 0;
    int32_t imageA = 0, imageB = 0;  // 0-255
    float srcX = 0, srcY = 0, srcW = 0, srcH = 0;
    float srcBX = 0, srcBY = 0, srcBW = 0, srcBH = 0;
    int32_t frameA = 0, frameB = 0;
    float x = 0, y = 0;
    float width = 0, height = 0;  // pixels, or factors (percent / 100) for the scaled kinds
    float depth = 0;
    float rotation = 0;  // turns
    uint32_t addColor = 0, tint = 0xFFFFFF;
    int32_t alpha = 255, blendFactor = 255;
};

// True for the kinds whose size fields are percentages: 4 and 7-11.
bool SizeIsFactor(uint8_t kind);

// One value at fraction f between key values a and b (prev and next are the neighbours before
// and after), by the curve byte and its percentage. `shake` adds curve 6's fading tremble.
double CurveValue(uint8_t curve, uint8_t percent, double prev, double a, double b, double next, double f,
                  bool shake);

// Evaluates the layer at clock t (ms, rounded to whole ms). key = -1 when t lies before the
// first key or the layer has none.
TLayerState EvaluateLayer(const TABMPLayer10& layer, float clock);

}  // namespace zuv
