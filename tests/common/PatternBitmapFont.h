// A ".of" bitmap font made by the font tool from the pattern face, so that tests see exact glyph
// positions and pixels without any installed face: two-byte characters advance a full cell, one-
// byte characters half of one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zuv::platform {
class IFontRasterizer;
}

namespace zuv::test {

// The font file for printable ASCII and the characters of `utf8`, in cells of `size` pixels.
std::string MakePatternBitmapFont(const std::string& utf8, int32_t size = 32);

// Puts that font into all eight font slots while it lives; the slots go back to the pattern
// system font afterwards.
class TPatternFontSlots {
public:
    explicit TPatternFontSlots(const std::string& utf8, int32_t size = 32);
    ~TPatternFontSlots();
    TPatternFontSlots(const TPatternFontSlots&) = delete;
    TPatternFontSlots& operator=(const TPatternFontSlots&) = delete;

private:
    std::unique_ptr<platform::IFontRasterizer> pattern_;
    platform::IFontRasterizer* previous_ = nullptr;
};

}  // namespace zuv::test
