// TCamera: the camera of a script thread. It moves the whole scene below the screen-fixed depth
// by an offset, a horizontal and a vertical zoom and a rotation, each moved over time along a
// curve, and hands its current values to the object manager every frame. Scripts drive it
// through the `cam` object kind; its 161-byte record goes into every saved game.
#pragma once
#include <cstdint>

#include "foundation/uStream.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

class TZuvObjectKindTable;

class TCamera : public IZuvCamera, public IZuvSavedState {
public:
    static constexpr size_t kRecordSize = 161;

    TCamera() { ResetCamera(); }

    // Everything zeroed, curve type 1, then at once to no rotation, 100 % zoom and no offset.
    void ResetCamera() override;
    // A move to the rotation (turns), zooms (1 = 100 %) and offsets (pixels) over `time` ms;
    // with a time of 0 the camera is there at once. Values are rounded half to even; a zoom
    // never falls below one thousandth.
    void MoveCamera(int32_t time, float rotation, float zoomY, float zoomX, float offsetY, float offsetX) override;
    void SetCurveType(uint8_t type) override { curve_ = type; }
    uint8_t CurveType() const override { return curve_; }
    bool CameraTarget(TCameraValues& out) const override {
        out = target_;
        return true;
    }

    // IZuvCamera
    void Reset() override { ResetCamera(); }
    void UpdateCamera(int32_t ms) override;
    // Rotation current / 1000 turns, zooms / 1000, offsets in pixels.
    TCameraTransform Current() const override;

    // IZuvSavedState: the record verbatim; reading one whose zoom fields are 0 (older saves)
    // gives 100 % for them.
    bool SaveState(TMemoryStream& stream) override;
    bool LoadState(TMemoryStream& stream) override;

    // The values in their stored units: pixels, thousandths, thousandths of a turn.
    using TValues = TCameraValues;
    TValues CurrentValues() const { return current_; }
    TValues TargetValues() const { return target_; }
    int32_t Elapsed() const { return elapsed_; }
    int32_t Duration() const { return duration_; }

private:
    TValues current_, start_, target_;
    int32_t elapsed_ = 0, duration_ = 0;
    uint8_t curve_ = 1;
};

// The value between a and b at progress e (0-1024) along a camera curve: 0 jump at the end,
// 3 ease-out, 4 ease-in, 6 ease-out with a shrinking tremble (one random number per call), any
// other linear. Sums are divided by 1024 toward zero.
int32_t CameraCurve(int32_t a, int32_t b, uint8_t type, int32_t e);

// The `cam` kind: its objects address the camera of their thread (the partner's while the
// interpreter addresses the partner).
void RegisterCameraObjectKind(TZuvObjectKindTable& table);

}  // namespace zuv
