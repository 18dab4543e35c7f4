/*
 * Builds a bitmap font from the pattern rasterizer and lends it to the font slots for the life of
 * a TPatternFontSlots. Its constructor swaps the global rasterizer before filling the slots, and
 * its destructor undoes both.
 */
#include "common/PatternBitmapFont.h"

#include "../tools/zuvfont/FontTool.h"
#include "foundation/uStream.h"
#include "graphics/ARGB8888Font.h"
#include "platform/SystemFonts.h"

namespace zuv::test {

std::string MakePatternBitmapFont(const std::string& utf8, int32_t size) {
    std::string characters;
    for (char c = ' '; c <= '~'; ++c) characters += c;
    const std::unique_ptr<platform::IFontRasterizer> face = platform::MakePatternFontRasterizer();
    const TBitmapFontSet set = fonttool::BuildBitmapFont(*face, fonttool::CharactersOfText(characters + utf8), size);
    TMemoryStream s;
    WriteBitmapFontSet(s, set);
    return s.Bytes();
}

TPatternFontSlots::TPatternFontSlots(const std::string& utf8, int32_t size)
    : pattern_(platform::MakePatternFontRasterizer()) {
    previous_ = SetFontRasterizer(pattern_.get());
    const std::string bytes = MakePatternBitmapFont(utf8, size);
    for (int i = 0; i < kFontSlots; ++i) {
        // Reading moves the stream, so each slot's font gets a new one over the same bytes.
        TMemoryStream s(bytes);
        FontSlot(i).SetBitmapFont("pattern", std::make_unique<TBitmapFont>(&s, nullptr, "pattern"));
    }
}

TPatternFontSlots::~TPatternFontSlots() {
    for (int i = 0; i < kFontSlots; ++i) FontSlot(i).SetSystemFont("pattern", DefaultGlyphStyle(), 2);
    // This must happen while pattern_ still exists; members are destroyed after this body, so the
    // global pointer does not dangle.
    SetFontRasterizer(previous_);
}

}  // namespace zuv::test
