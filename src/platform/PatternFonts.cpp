// The pattern twin of the font rasteriser: a fixed shape per character, so that tests can work
// out every pixel the glyph compositing must produce.
#include <algorithm>

#include "platform/SystemFonts.h"

namespace zuv::platform {

// The box leaves a one-pixel margin, and its right and bottom edges are exclusive. Width 20,
// average width 8 and height 16 give min(20, 16) - 1 = 15, so columns 1 to 14 and rows 1 to 14;
// weight 700 adds column 15. The clamp keeps the box inside the mask.
TPatternBox PatternGlyphBox(const TGlyphRequest& request, int32_t width, int32_t height) {
    int32_t right = std::min(width, 2 * request.averageWidth) - 1;
    if (request.weight >= 600) right += 1;
    return {1, 1, std::clamp(right, 0, width), std::max(height - 1, 0)};
}

// Leaves out one pixel in five along a row, two columns further left on the next row. For code 65,
// row 1 has a hole at x = 3 and row 2 at x = 1.
bool PatternCovers(uint32_t code, int32_t x, int32_t y) {
    return (uint32_t(x) + 2u * uint32_t(y) + code) % 5u != 0;
}

namespace {

class TPatternFontRasterizer final : public IFontRasterizer {
public:
    bool HasFace(const std::string& face) override { return face.rfind("missing", 0) != 0; }

    // Writes the covered pixels alone, so the others keep what the mask held before.
    void RenderGlyph(const TGlyphRequest& request, uint32_t code, uint8_t* mask, int32_t width,
                     int32_t height) override {
        const TPatternBox box = PatternGlyphBox(request, width, height);
        for (int32_t y = box.y1; y < box.y2; ++y)
            for (int32_t x = box.x1; x < box.x2; ++x)
                if (PatternCovers(code, x, y)) mask[size_t(y) * size_t(width) + size_t(x)] = 1;
    }

    TTextExtent MeasureGlyph(const std::string&, int32_t height, uint32_t code) override {
        return {code > 0xFF ? height : height / 2, height};
    }

    std::vector<std::string> ListFaces(TPitch pitch) override {
        if (pitch == TPitch::Fixed) return {"pattern fixed"};
        if (pitch == TPitch::Proportional) return {"pattern proportional"};
        return {"pattern fixed", "pattern proportional"};
    }
};

}  // namespace

std::unique_ptr<IFontRasterizer> MakePatternFontRasterizer() {
    return std::make_unique<TPatternFontRasterizer>();
}

}  // namespace zuv::platform
