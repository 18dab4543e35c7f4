// The engine's bitmap fonts: ".of" glyph files of palette pages (little-endian, no magic number).
// A file holds one glyph set: a glyph number and two advance factors per mapped character code,
// a 256-colour palette, the cell and page sizes, a tint mode and the pages. Glyph g lies on page
// g div 256, column g mod 16, row (g div 16) mod 16; glyph number 0 means "no glyph".
//
// Both the engine and the font tool read and write sets through this unit.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

class TARGB8888;

inline constexpr int kBitmapFontCodes = 16384;
inline constexpr size_t kBitmapFontHeaderSize = 66634;

struct TBitmapFontSet {
    std::vector<uint16_t> glyphNumber;  // kBitmapFontCodes entries once read
    std::vector<uint8_t> widthFactor;   // advance = cell × factor / 128
    std::vector<uint8_t> heightFactor;
    std::array<uint32_t, 256> palette{};
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t pageCount = 0;  // pages held; 0 = the set is absent
    int32_t pageWidth = 0, pageHeight = 0;
    uint8_t tintMode = 0;   // 0: the text colour multiplies; else its RGB is added
    std::vector<uint8_t> pages;  // pageCount × pageWidth × pageHeight palette indices

    bool Present() const { return pageCount > 0; }
    // The glyph number of a character code (0 when the set is absent or has none).
    uint16_t GlyphOf(uint32_t code) const;
    const uint8_t* Page(int32_t page) const {
        return pages.data() + size_t(page) * size_t(pageWidth) * size_t(pageHeight);
    }
};

// The table index of a character code: 0xE000-0xFFFF → c − 0xC000, 0x8100-0x9FFF → c − 0x8000,
// below 256 → c, anything else 0.
int32_t MappedCode(uint32_t code);

// Reads a set from the stream's start. Throws EZuvError naming `name` when the header is short or
// states a cell or page side of 0. Pages are read as far as the file holds whole ones; `shortPages`
// tells whether fewer than the stated count were there.
void ReadBitmapFontSet(TMemoryStream& stream, const std::string& name, TBitmapFontSet& set,
                       bool& shortPages);
// Writes the set (64 zero bytes first). pageCount must fit a byte, the sides 16 bits.
void WriteBitmapFontSet(TMemoryStream& stream, const TBitmapFontSet& set);

// (width, height) of the character with cell W × H; (0, 0) when the set has no glyph for it.
void MeasureBitmapGlyph(const TBitmapFontSet& set, uint32_t code, int32_t width, int32_t height,
                        int32_t& w, int32_t& h);
// Draws the character at (x, y) in cell W × H: unscaled at the set's own cell size (palette index
// 0 never drawn), else bilinearly scaled (the box's last column not drawn).
void DrawBitmapGlyph(TARGB8888& dest, const TBitmapFontSet& set, int32_t x, int32_t y,
                     uint32_t colour, int32_t width, int32_t height, uint32_t code);

}  // namespace zuv
