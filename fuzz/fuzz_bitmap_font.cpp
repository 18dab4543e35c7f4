// Bitmap ".of" font reading, measuring and drawing on arbitrary data. The input holds the fields
// that matter rather than a whole 66634-byte header: bytes 0-9 are the sizes, page count and tint
// mode as stored at offset 66624; bytes 10-41 the glyph numbers of 'A'-'P'; bytes 42-45 a cell
// size and position to draw at; the rest the pages. Every damaged form must be refused or cut to
// what the file holds, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/ARGB8888BitmapFont.h"
#include "graphics/ARGB8888Lib.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 46) return 0;
    std::string file(kBitmapFontHeaderSize, '\0');
    std::memcpy(&file[66624], data, 10);
    for (int i = 0; i < 16; ++i) {
        file[64 + 2 * size_t('A' + i)] = char(data[10 + 2 * i]);
        file[65 + 2 * size_t('A' + i)] = char(data[11 + 2 * i]);
        file[32832 + size_t('A' + i)] = char(data[10 + i]);
        file[49216 + size_t('A' + i)] = char(data[26 + i]);
    }
    for (int i = 0; i < 256; ++i) file[65600 + 4 * size_t(i) + 3] = char(i);
    file.append(reinterpret_cast<const char*>(data + 46), size - 46);
    TMemoryStream s(file);
    TBitmapFontSet set;
    bool shortPages = false;
    try {
        ReadBitmapFontSet(s, "fuzz.of", set, shortPages);
    } catch (const EZuvError&) {
        return 0;
    }
    TARGB8888 img;
    img.SetSize(40, 30);
    const int32_t cell = int8_t(data[42]), x = int8_t(data[44]), y = int8_t(data[45]);
    for (uint32_t c = 'A'; c <= 'P'; ++c) {
        int32_t w = 0, h = 0;
        MeasureBitmapGlyph(set, c, cell, int8_t(data[43]), w, h);
        DrawBitmapGlyph(img, set, x, y, 0xFFFFFFFF, cell, int8_t(data[43]), c);
        DrawBitmapGlyph(img, set, x, y, 0x80FF00FF, set.cellWidth, set.cellHeight, c);
    }
    return 0;
}
