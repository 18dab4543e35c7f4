#include "system/ZuvGraphicService.h"

#include "foundation/ErrorLogLib.h"
#include "script/ZuvScriptLib.h"

namespace zuv {

TZuvGraphicService::TZuvGraphicService(TZuvScript& script, int32_t width, int32_t height)
    : graphic_(width, height, script.Sound().StreamChannelCount(), script.Sound().BufferChannelCount()) {
    graphic_.SetRedrawHook([&script](int32_t depthLimit) { script.ThreadDraw(false, true, nullptr, depthLimit); });
}

bool TZuvGraphicService::SaveState(TMemoryStream& stream) {
    graphic_.SaveTransitionState(stream);
    return true;
}

bool TZuvGraphicService::LoadState(TMemoryStream& stream) {
    std::string why;
    if (graphic_.LoadTransitionState(stream, &why)) return true;
    LogLine("[ERROR]:saved graphic state: " + why);
    return false;
}

bool TZuvGraphicService::CaptureThumbnail(int32_t width, int32_t height, TPixelBuffer& picture) {
    TARGB8888 thumbnail;
    graphic_.MakeThumbnail(width, height, thumbnail);
    if (thumbnail.Empty()) return false;
    picture.Allocate(thumbnail.Width(), thumbnail.Height());
    for (int32_t y = 0; y < thumbnail.Height(); ++y)
        std::copy_n(thumbnail.Row(y), size_t(thumbnail.Width()), picture.Row(y));
    return true;
}

TZuvGraphic* GraphicOf(TZuvScript& script) {
    auto* service = dynamic_cast<TZuvGraphicService*>(&script.Graphic());
    return service ? &service->Graphic() : nullptr;
}

}  // namespace zuv
