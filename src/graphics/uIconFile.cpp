/*
 * Turns the bytes of an icon file into one picture. The directory is read into a list, the list is
 * sorted by stated area and then by depth, and the entries are tried in that order until one
 * decodes. Data that start with the PNG signature go to the shared PNG reader, all others to the
 * bitmap decoder here, which checks every length before it allocates the result. A failed check
 * returns false through Fail with a reason, and the reason of the first entry tried is what the
 * caller gets.
 */
#include "graphics/uIconFile.h"

#include <algorithm>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {
namespace {

constexpr int32_t kMaxSide = 1024;  // window icons; larger is not an icon

// One directory line. The index is kept because sorting loses the original position, which the
// failure text names.
struct TEntry {
    int index;
    int32_t side;  // width * height as the directory gives it, for the choice
    uint16_t bpp;
    uint32_t size;
    uint32_t offset;
};

// Little-endian read without a bounds check, so callers compare sizes first. The uint8_t casts
// keep bytes above 127 from being sign-extended into the upper bits.
uint16_t U16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | uint32_t(U16(b, at + 2)) << 16; }

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// One bitmap entry: the header, the palette, the colour rows and the mask rows, all bottom-up.
bool DecodeDib(std::string_view d, TPixelBuffer& out, std::string* why) {
    if (d.size() < 40) return Fail(why, "bitmap header is short");
    uint32_t headerSize = U32(d, 0);
    int32_t width = static_cast<int32_t>(U32(d, 4));
    int32_t height2 = static_cast<int32_t>(U32(d, 8));
    uint16_t bpp = U16(d, 14);
    uint32_t compression = U32(d, 16);
    uint32_t colorsUsed = U32(d, 32);
    if (headerSize < 40 || headerSize > d.size()) return Fail(why, "bad bitmap header size");
    if (width < 1 || width > kMaxSide || height2 < 2 || height2 > 2 * kMaxSide)
        return Fail(why, "bitmap size out of range");
    if (compression != 0) return Fail(why, "compressed bitmaps are not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return Fail(why, "unsupported bit depth " + std::to_string(bpp));
    // The stated height counts the colour rows and the mask rows together: a picture 32 rows high
    // says 64 here.
    int32_t height = height2 / 2;
    size_t pos = headerSize;
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        size_t count = colorsUsed == 0 ? (size_t(1) << bpp) : colorsUsed;
        if (count > (size_t(1) << bpp)) return Fail(why, "palette larger than the bit depth allows");
        if (d.size() - pos < count * 4) return Fail(why, "palette runs past the entry");
        for (size_t i = 0; i < count; ++i, pos += 4)
            palette.push_back(0xFF000000u | uint32_t(uint8_t(d[pos + 2])) << 16 | uint32_t(uint8_t(d[pos + 1])) << 8 |
                              uint8_t(d[pos]));
    }
    // Rows are padded to 4 bytes. Width 5 at 24 bits is 120 bits, (120 + 31) / 32 * 4 = 16 bytes,
    // of which 15 hold pixels. The mask pads its one bit per pixel the same way.
    size_t stride = ((size_t(width) * bpp + 31) / 32) * 4;
    size_t maskStride = ((size_t(width) + 31) / 32) * 4;
    if (d.size() - pos < stride * size_t(height)) return Fail(why, "colour rows run past the entry");
    size_t maskPos = pos + stride * size_t(height);
    bool hasMask = d.size() - maskPos >= maskStride * size_t(height);
    // 32-bit entries carry their own alpha and may come without a mask.
    if (!hasMask && bpp != 32) return Fail(why, "transparency mask runs past the entry");

    out.Allocate(width, height);
    bool anyAlpha = false;
    for (int32_t y = 0; y < height; ++y) {
        const char* row = d.data() + pos + size_t(height - 1 - y) * stride;
        uint32_t* dst = out.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c;
            if (bpp == 32) {
                const char* p = row + size_t(x) * 4;
                c = uint32_t(uint8_t(p[3])) << 24 | uint32_t(uint8_t(p[2])) << 16 | uint32_t(uint8_t(p[1])) << 8 |
                    uint8_t(p[0]);
                // One pixel with a non-zero fourth byte is enough for the whole picture to keep
                // its own alpha; if all are 0 the byte counts as unused.
                anyAlpha |= (c >> 24) != 0;
            } else if (bpp == 24) {
                const char* p = row + size_t(x) * 3;
                c = 0xFF000000u | uint32_t(uint8_t(p[2])) << 16 | uint32_t(uint8_t(p[1])) << 8 | uint8_t(p[0]);
            } else {
                size_t bit = size_t(x) * bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and
                // takes the high half of the byte, x = 1 has bit 4 and shifts by 0 for the low
                // half.
                unsigned v = (uint8_t(row[bit / 8]) >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past a short palette is black, as the display would show it.
                c = v < palette.size() ? palette[v] : 0xFF000000u;
            }
            dst[x] = c;
        }
    }
    // The mask decides transparency unless the entry has an alpha channel of its own.
    if (hasMask && !anyAlpha) {
        for (int32_t y = 0; y < height; ++y) {
            const char* row = d.data() + maskPos + size_t(height - 1 - y) * maskStride;
            uint32_t* dst = out.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                bool clear = (uint8_t(row[x / 8]) >> (7 - x % 8)) & 1;
                dst[x] = clear ? 0 : (dst[x] | 0xFF000000u);
            }
        }
    } else if (!anyAlpha) {
        // Reached by a 32-bit entry with neither a mask nor any alpha; left alone it would be
        // wholly invisible.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) out.Row(y)[x] |= 0xFF000000u;
    }
    return true;
}

bool DecodeEntry(std::string_view d, TPixelBuffer& out, std::string* why) {
    if (d.size() >= 8 && d.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        TMemoryStream s(d.data(), d.size());
        // Decoding into a separate buffer keeps a half-read PNG out of the result when the reader
        // throws.
        TPixelBuffer png;
        try {
            DecodePng(s, png);
        } catch (const EZuvError& e) {
            return Fail(why, std::string("PNG: ") + e.what());
        }
        if (png.Empty() || png.PictureWidth() > kMaxSide || png.PictureHeight() > kMaxSide)
            return Fail(why, "PNG size out of range");
        out = std::move(png);
        return true;
    }
    return DecodeDib(d, out, why);
}

}  // namespace

bool DecodeIcon(std::string_view b, TPixelBuffer& out, std::string* why) {
    out.Reset();
    if (b.size() < 6 || U16(b, 0) != 0 || U16(b, 2) != 1) return Fail(why, "not an icon file");
    size_t count = U16(b, 4);
    if (count == 0) return Fail(why, "icon file holds no picture");
    if (b.size() - 6 < count * 16) return Fail(why, "icon directory runs past the end of the file");
    std::vector<TEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        size_t at = 6 + i * 16;
        // A side is stored in one byte, so 256 is written as 0.
        int32_t w = uint8_t(b[at]) ? uint8_t(b[at]) : 256;
        int32_t h = uint8_t(b[at + 1]) ? uint8_t(b[at + 1]) : 256;
        entries.push_back({static_cast<int>(i), w * h, U16(b, at + 6), U32(b, at + 8), U32(b, at + 12)});
    }
    // Being stable, the sort leaves entries of equal area and depth in directory order. A 48x48
    // entry at 8 bits comes before a 32x32 one at 32 bits, since area decides first.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& x, const TEntry& y) {
        return x.side != y.side ? x.side > y.side : x.bpp > y.bpp;
    });
    std::string first;
    for (const auto& e : entries) {
        std::string reason;
        // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
        // offset 90 with size 20 fails because only 10 remain.
        if (e.offset > b.size() || e.size > b.size() - e.offset || e.size == 0) {
            reason = "data runs past the end of the file";
        } else if (DecodeEntry(b.substr(e.offset, e.size), out, &reason)) {
            return true;
        }
        if (first.empty()) first = "picture " + std::to_string(e.index) + ": " + reason;
    }
    out.Reset();
    return Fail(why, first);
}

}  // namespace zuv
