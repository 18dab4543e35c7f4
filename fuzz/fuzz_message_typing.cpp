// Arbitrary marked-up text typed into a message window of arbitrary size for some frames, with
// clicks, fades, drawing, and the window's saved state loaded back (whole, and cut short):
// unbalanced brackets, unknown tags, huge sizes and empty areas must never hang, crash or read
// out of bounds. The pattern font keeps the run free of installed faces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/ARGB8888Font.h"
#include "platform/SystemFonts.h"
#include "scene/MessageLib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetErrorLogFileName("");
    static std::unique_ptr<zuv::platform::IFontRasterizer> pattern = zuv::platform::MakePatternFontRasterizer();
    zuv::SetFontRasterizer(pattern.get());
    for (int i = 0; i < zuv::kFontSlots; ++i) zuv::FontSlot(i).SetSystemFont("pattern", zuv::DefaultGlyphStyle(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    zuv::ResetErrorLog();
    // The first bytes choose the area (up to 255 × 255 at an offset), the flags, the delay, the
    // indent and the fade.
    const int32_t w = data[0], h = data[1];
    zuv::TMessageLib window;
    zuv::TMessageLayout& m = window.Layout();
    m.autoScroll = data[2] & 2;
    m.kinsokuOff = data[2] & 4;
    m.pageEndTest = !(data[2] & 8);
    m.tagDisableMask = data[3] | (uint32_t(data[3]) << 13);
    m.defaultDelay = data[4] % 40;
    m.indent = data[5] % 64;
    window.SetTextFadeTime(data[6] * 4 - 100);
    window.SetVertical(data[2] & 1);
    window.SetTextArea(data[7] % 16, data[7] / 16, data[7] % 16 + w, data[7] / 16 + h);
    // Areas far past any picture are refused and the window keeps its own.
    if (data[2] & 64) window.SetTextArea(-w * 8000000, 0, w * 8000000, h * 8000000);
    if (data[2] & 16) window.Show();
    const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
    window.AddText(text);
    zuv::TARGB8888CellDraw renderer;
    renderer.SetScreenSize(64, 64);
    for (int frame = 0; frame < 30; ++frame) {
        window.Update(16);
        if (frame % 7 == 6) window.Advance();
        if (frame % 11 == 3) data[2] & 32 ? window.Disable() : window.Enable();
        if (frame % 5 == 0) {
            window.Render(renderer, 255, 0, 1, 1, 0, 0);
            renderer.Render(0, false, 100000);
        }
    }
    zuv::TMemoryStream saved;
    window.SaveState(saved);
    const std::string bytes = saved.Bytes();
    for (size_t cut : {bytes.size(), bytes.size() / 2, bytes.size() - 1}) {
        zuv::TMemoryStream s(bytes.substr(0, cut));
        zuv::TMessageLib loaded;
        loaded.LoadState(s);
        loaded.Update(16);
    }
    window.LogMessage();
    window.Clear();
    return 0;
}
