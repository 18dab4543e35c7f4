// The script commands of the `cam` object kind. Every `cam` object addresses the camera of the
// thread the command is aimed at (the partner while the interpreter addresses it).
#include "scene/ZuvCameraLib.h"
#include "script/ZuvCommandKit.h"

namespace zuv {

namespace {

// The thread's camera; a thread without the engine's camera (tests of other parts) has the inert
// stand-in, which takes the commands and ignores them.
IZuvCamera& CameraOf(TZuvCommand& c) { return c.Target().Camera(); }

// Half the game screen: \p2 and \p3 take, and their queries give, screen points with the centre
// meaning no offset.
int64_t HalfWidth(TZuvCommand& c) { return c.Target().Graphic().ScreenWidth() / 2; }
int64_t HalfHeight(TZuvCommand& c) { return c.Target().Graphic().ScreenHeight() / 2; }

// A percentage or angle as the 32-bit quotient the camera takes.
float Quotient(int32_t v, double by) { return static_cast<float>(double(v) / by); }

void ResetCommand(TZuvCommand& c, TZuvObjectDataCustom&) {
    CameraOf(c).ResetCamera();
}

void MoveCommand(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t x = c.Int(1), y = c.Int(2), time = c.Int(3);
    CameraOf(c).MoveCamera(time, 0, 1, 1, float(y), float(x));
}

// \p2 x, y, zoom x, zoom y, time and \p3 x, y, zoom x, zoom y, angle, time.
void MoveZoomed(TZuvCommand& c, bool turned) {
    const int32_t x = c.Int(1), y = c.Int(2), zx = c.Int(3), zy = c.Int(4);
    const int32_t angle = turned ? c.Int(5) : 0, time = c.Int(turned ? 6 : 5);
    CameraOf(c).MoveCamera(time, Quotient(angle, 360), Quotient(zy, 100), Quotient(zx, 100), float(y - HalfHeight(c)),
                          float(x - HalfWidth(c)));
}
void MoveZoomCommand(TZuvCommand& c, TZuvObjectDataCustom&) { MoveZoomed(c, false); }
void MoveTurnCommand(TZuvCommand& c, TZuvObjectDataCustom&) { MoveZoomed(c, true); }

void CurveCommand(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t type = c.Int(1);
    CameraOf(c).SetCurveType(uint8_t(type & 0xFF));
}

void QueryOffset(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ClearResults();
    TCameraValues t;
    if (CameraOf(c).CameraTarget(t)) {
        c.Set(ResultInt, 0, t.offsetX);
        c.Set(ResultInt, 1, t.offsetY);
    }
}

void QueryView(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ClearResults();
    TCameraValues t;
    if (!CameraOf(c).CameraTarget(t)) return;
    const int64_t values[] = {t.offsetX + HalfWidth(c), t.offsetY + HalfHeight(c), int64_t(t.zoomX) * 100 / 1000,
                              int64_t(t.zoomY) * 100 / 1000, int64_t(t.rotation) * 360 / 1000};
    for (int i = 0; i < 5; ++i) c.Set(ResultInt, i, int32_t(values[i]));
}

void QueryCurve(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ReturnInt(CameraOf(c).CurveType());
}

constexpr auto kCommands = MakeCommandTable({
    {"i", &ResetCommand},
    {"p", &MoveCommand},
    {"p2", &MoveZoomCommand},
    {"p3", &MoveTurnCommand},
    {"mm", &CurveCommand},
    {"?p", &QueryOffset},
    {"?p2", &QueryView},
    {"?p3", &QueryView},
    {"?mm", &QueryCurve},
});

}  // namespace

void RegisterCameraObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kCam, &RunCommandTable<kCommands>);
}

}  // namespace zuv
