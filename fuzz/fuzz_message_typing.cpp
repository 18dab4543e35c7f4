// Arbitrary marked-up text typed into a message window of arbitrary size for some frames, with
// clicks and a replay: unbalanced brackets, unknown tags, huge sizes and empty areas must never
// hang, crash or read out of bounds. The pattern font keeps the run free of installed faces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888Font.h"
#include "platform/SystemFonts.h"
#include "scene/MessageLibLayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetErrorLogFileName("");
    static std::unique_ptr<zuv::platform::IFontRasterizer> pattern = zuv::platform::MakePatternFontRasterizer();
    zuv::SetFontRasterizer(pattern.get());
    for (int i = 0; i < zuv::kFontSlots; ++i) zuv::FontSlot(i).SetSystemFont("pattern", zuv::DefaultGlyphStyle(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    zuv::ResetErrorLog();
    // The first bytes choose the area (up to 255 × 255), the flags and the delay.
    const int32_t w = data[0], h = data[1];
    zuv::TMessageLayout m;
    m.vertical = data[2] & 1;
    m.autoScroll = data[2] & 2;
    m.kinsokuOff = data[2] & 4;
    m.pageEndTest = !(data[2] & 8);
    m.tagDisableMask = data[3] | (uint32_t(data[3]) << 13);
    m.defaultDelay = data[4] % 40;
    m.indent = data[5] % 64;
    m.SetTextArea(0, 0, w, h);
    const std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    m.AddText(text);
    for (int frame = 0; frame < 30; ++frame) {
        m.Type(16);
        if (frame % 7 == 6) m.Advance();
    }
    m.Replay(m.TextToType(), m.Reader().Position());
    m.Clear();
    return 0;
}
