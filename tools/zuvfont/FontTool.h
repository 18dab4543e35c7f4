// zuvfont: writes the engine's bitmap fonts (".of") from a TrueType/OpenType face through the
// engine's own glyph rasterising, and draws a page of one for a look.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/ARGB8888BitmapFont.h"

namespace zuv {
namespace platform {
class IFontRasterizer;
}

namespace fonttool {

// Every character of code page 932 (one-byte and two-byte codes), in code order.
std::vector<uint32_t> AllCodePageCharacters();
// The characters of a text (UTF-8), converted to code page 932 codes, in order, without repeats;
// characters without a code page 932 form and line breaks are dropped.
std::vector<uint32_t> CharactersOfText(const std::string& utf8);

// A glyph set of `size` × `size` cells for the codes: glyph n + 1 is codes[n], drawn at four
// times the size and box-averaged; the coverage is the palette index, and palette entry i is
// white with alpha i. Advances come from the face's own advance widths. At most 65279 codes.
TBitmapFontSet BuildBitmapFont(platform::IFontRasterizer& face, const std::vector<uint32_t>& codes,
                               int32_t size);

// Runs the tool with its arguments (without the program name); returns the exit code.
int RunZuvFont(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fonttool
}  // namespace zuv
