// The script commands of the `cam` object kind.
#include <memory>

#include "scene/ZuvCameraLib.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

namespace {

constexpr uint8_t kCameraKindCode = 14;
constexpr uint8_t kCameraGroup = 10;

int32_t NumberOf(TZuvScript& s, const TCommandElements& el, size_t i) {
    return Element(el, i).empty() ? 0 : s.EvaluateNumber(Element(el, i)).number;
}

// A percentage or angle as the 32-bit float quotient the camera takes.
float Quotient(int32_t v, double by) { return static_cast<float>(double(v) / by); }

bool CameraCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom&) {
    TZuvScript& target = s.Target();
    // A thread without the engine's camera (tests of other parts) takes the commands and ignores them.
    TCamera* camera = dynamic_cast<TCamera*>(&target.Camera());
    const int64_t halfW = target.Graphic().ScreenWidth() / 2, halfH = target.Graphic().ScreenHeight() / 2;
    auto arg = [&](size_t i) { return NumberOf(s, el, i); };
    switch (code) {
    case Cmd("i"):
        if (camera) camera->ResetCamera();
        return true;
    case Cmd("p"): {
        const int32_t x = arg(1), y = arg(2), time = arg(3);
        if (camera) camera->MoveCamera(time, 0, 1, 1, float(y), float(x));
        return true;
    }
    case Cmd("p2"):
    case Cmd("p3"): {
        const bool turned = code == Cmd("p3");
        const int32_t x = arg(1), y = arg(2), zx = arg(3), zy = arg(4);
        const int32_t angle = turned ? arg(5) : 0, time = arg(turned ? 6 : 5);
        if (camera)
            camera->MoveCamera(time, Quotient(angle, 360), Quotient(zy, 100), Quotient(zx, 100), float(y - halfH),
                               float(x - halfW));
        return true;
    }
    case Cmd("mm"): {
        const int32_t type = arg(1);
        if (camera) camera->SetCurveType(uint8_t(type & 0xFF));
        return true;
    }
    case Cmd("?p"):
    case Cmd("?p2"):
    case Cmd("?p3"):
    case Cmd("?mm"): {
        s.ClearResults();
        if (!camera) return true;
        const TCamera::TValues t = camera->TargetValues();
        auto result = [&](int i, int64_t v) { s.SetResultInt("ResultInt", i, int32_t(v)); };
        if (code == Cmd("?mm")) {
            result(0, camera->CurveType());
        } else if (code == Cmd("?p")) {
            result(0, t.offsetX);
            result(1, t.offsetY);
        } else {
            result(0, t.offsetX + halfW);
            result(1, t.offsetY + halfH);
            result(2, int64_t(t.zoomX) * 100 / 1000);
            result(3, int64_t(t.zoomY) * 100 / 1000);
            result(4, int64_t(t.rotation) * 360 / 1000);
        }
        return true;
    }
    default: return false;
    }
}

std::unique_ptr<TZuvObjectDataCustom> CreateCameraObject(TZuvScript&, const std::string& name) {
    return std::make_unique<TZuvObjectDataCustom>(name, kCameraKindCode, kCameraGroup);
}

}  // namespace

void RegisterCameraObjectKind(TZuvObjectKindTable& table) {
    TZuvObjectKind kind;
    kind.code = kCameraKindCode;
    kind.name = "cam";
    kind.group = kCameraGroup;
    kind.create = &CreateCameraObject;
    kind.handler = &CameraCommand;
    table.Register(kind);
}

}  // namespace zuv
