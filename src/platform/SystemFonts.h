// Installed fonts: finding a face by name and drawing one character as a monochrome mask. Two
// implementations: the FreeType one over the faces fontconfig finds (or over one font file given
// by path, for the font tool), and a pattern twin for tests that draws a fixed, known shape.
//
// Face names come in code page 932 (the engine's settings name the Windows faces); the well-known
// Japanese Windows faces stand for the IPA faces. Characters are code page 932 codes: a single
// byte, or lead byte × 256 + trail byte.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv::platform {

// How a character is to be drawn: a cell of `height` pixels (ascent plus descent, the baseline at
// the ascent) whose half-width characters are `averageWidth` pixels wide, so that a width of half
// the height keeps the face's own proportions.
struct TGlyphRequest {
    std::string face;          // code page 932
    int32_t height = 0;
    int32_t averageWidth = 0;
    int32_t weight = 400;      // 100-1000; 600 and above is bold (a bold face, else emboldened)
};

struct TTextExtent {
    int32_t width = 0;
    int32_t height = 0;
};

class IFontRasterizer {
public:
    virtual ~IFontRasterizer() = default;
    // True when the name is installed, or is a well-known name whose stand-in is installed.
    virtual bool HasFace(const std::string& face) = 0;
    // Draws the character into `mask` (width × height bytes, row after row, cleared by the
    // caller) with the cell's top-left corner at (0, 0): non-zero where the character covers a
    // pixel. A character the face lacks draws the face's missing-glyph box. Parts outside the mask
    // are cut off.
    virtual void RenderGlyph(const TGlyphRequest& request, uint32_t code, uint8_t* mask,
                             int32_t width, int32_t height) = 0;
    // The advance and the cell height of the character in a cell of `height` pixels with the
    // face's own proportions.
    virtual TTextExtent MeasureGlyph(const std::string& face, int32_t height, uint32_t code) = 0;
    // The installed faces that cover Japanese (code page 932 names), all or only the fixed-pitch
    // or only the proportional ones.
    enum class TPitch { Any, Fixed, Proportional };
    virtual std::vector<std::string> ListFaces(TPitch pitch) = 0;
};

// The FreeType rasteriser over the installed faces.
std::unique_ptr<IFontRasterizer> MakeSystemFontRasterizer();
// The FreeType rasteriser over one font file: every face name is drawn with that file's first
// face. Null (with `error` set) when the file cannot be opened as a font.
std::unique_ptr<IFontRasterizer> MakeFontFileRasterizer(const std::string& path, std::string& error);

// The pattern twin. Every name is installed except those beginning with "missing". A glyph
// covers the pixels (x, y) of the rectangle PatternGlyphBox() for which PatternCovers() holds;
// weights of 600 and above widen the rectangle by one column. A character is measured as
// `height` wide for two-byte codes and half of it (rounded down) for one-byte codes.
std::unique_ptr<IFontRasterizer> MakePatternFontRasterizer();
struct TPatternBox {
    int32_t x1, y1, x2, y2;  // half-open
};
TPatternBox PatternGlyphBox(const TGlyphRequest& request, int32_t width, int32_t height);
bool PatternCovers(uint32_t code, int32_t x, int32_t y);

}  // namespace zuv::platform
