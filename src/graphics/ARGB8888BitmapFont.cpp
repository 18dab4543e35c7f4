/*
 * Reads and writes glyph sets, and measures and draws single characters from them onto a 32-bit
 * picture. A character code is mapped to a table index, which gives the glyph number and the two
 * size factors; the glyph number then gives the page and cell. Page bytes are palette indices, and
 * each colour is tinted before it goes over the destination. Drawing copies pixels one to one at
 * the set's own cell size and otherwise interpolates between four neighbours in fixed point.
 */
#include "graphics/ARGB8888BitmapFont.h"

#include <algorithm>

#include "graphics/ARGB8888Clip.h"
#include "graphics/ARGB8888Lib.h"

namespace zuv {

namespace {

constexpr size_t kHeaderSkip = 64;

int32_t Channel(uint32_t c, int shift) { return int32_t((c >> shift) & 0xFF); }
int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }
uint32_t Pack(int32_t b, int32_t g, int32_t r, int32_t a) {
    return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
}

// The tinted glyph pixel P written over the destination pixel D.
struct TGlyphTint {
    std::array<int32_t, 4> add{};  // blue, green, red, alpha
    std::array<int32_t, 4> mul{};
    // Both modes reduce to an addition followed by a multiplication. In the adding mode the RGB
    // factor is 255, and since Apply shifts by 8, a full channel comes out as 255 * 255 >> 8 =
    // 254.
    TGlyphTint(uint32_t colour, uint8_t tintMode) {
        for (int n = 0; n < 4; ++n) {
            const int32_t t = Channel(colour, 8 * n);
            if (tintMode == 0) {
                mul[size_t(n)] = t;
            } else {
                add[size_t(n)] = n < 3 ? t : 0;
                mul[size_t(n)] = n < 3 ? 255 : t;
            }
        }
    }
    uint32_t Apply(uint32_t p, uint32_t d) const {
        std::array<int32_t, 4> s;
        for (int n = 0; n < 4; ++n)
            s[size_t(n)] = (std::min(255, Channel(p, 8 * n) + add[size_t(n)]) * mul[size_t(n)]) >> 8;
        // A fully transparent destination takes the tinted pixel as it is, so its hidden colour
        // does not bleed into the glyph.
        if ((d >> 24) == 0) return Pack(s[0], s[1], s[2], s[3]);
        // Alpha is halved to match the shift by 7: 254 gives k = 127, so even a full glyph pixel
        // moves the destination only 127/128 of the way.
        const int32_t k = s[3] >> 1;
        std::array<int32_t, 4> o;
        for (int n = 0; n < 3; ++n) {
            const int32_t dn = Channel(d, 8 * n);
            o[size_t(n)] = Clamp255(dn + (((s[size_t(n)] - dn) * k) >> 7));
        }
        const int32_t da = Channel(d, 24);
        o[3] = Clamp255(da + (((255 - da) * k) >> 7));
        return Pack(o[0], o[1], o[2], o[3]);
    }
};

// Channel-wise b + ((a − b) × f) >> 7 of two palette colours.
uint32_t Mix(uint32_t a, uint32_t b, int32_t f) {
    std::array<int32_t, 4> o;
    for (int n = 0; n < 4; ++n) {
        const int32_t bn = Channel(b, 8 * n);
        o[size_t(n)] = Clamp255(bn + (((Channel(a, 8 * n) - bn) * f) >> 7));
    }
    return Pack(o[0], o[1], o[2], o[3]);
}

}  // namespace

// The ranges fill separate parts of the table: 0x8140 gives 0x0140, 0xE040 gives 0x2040, and the
// highest result is 0x3FFF, the last of the 16384 entries. Unmapped codes share index 0 with code
// 0.
int32_t MappedCode(uint32_t code) {
    if (code >= 0xE000 && code <= 0xFFFF) return int32_t(code - 0xC000);
    if (code >= 0x8100 && code <= 0x9FFF) return int32_t(code - 0x8000);
    if (code < 256) return int32_t(code);
    return 0;
}

uint16_t TBitmapFontSet::GlyphOf(uint32_t code) const {
    if (!Present() || glyphNumber.size() != size_t(kBitmapFontCodes)) return 0;
    return glyphNumber[size_t(MappedCode(code))];
}

void ReadBitmapFontSet(TMemoryStream& stream, const std::string& name, TBitmapFontSet& set,
                       bool& shortPages) {
    // The caller's set is emptied first and filled only by the move at the end, so a throw on the
    // way leaves it absent, not half read.
    set = TBitmapFontSet{};
    shortPages = false;
    stream.Seek(0);
    TStreamReader r(stream, name);
    // 64 skipped bytes, 65536 of tables, 1024 of palette and 10 of sizes, count and mode make the
    // 66634.
    if (stream.Size() < kBitmapFontHeaderSize)
        r.Fail("the font header needs " + std::to_string(kBitmapFontHeaderSize) + " bytes, the file has " +
               std::to_string(stream.Size()));
    r.Skip(kHeaderSkip);
    TBitmapFontSet s;
    s.glyphNumber.resize(kBitmapFontCodes);
    for (auto& g : s.glyphNumber) g = r.U16();
    s.widthFactor.resize(kBitmapFontCodes);
    r.Read(s.widthFactor.data(), s.widthFactor.size());
    s.heightFactor.resize(kBitmapFontCodes);
    r.Read(s.heightFactor.data(), s.heightFactor.size());
    for (auto& c : s.palette) c = r.U32();
    s.cellWidth = r.U16();
    s.cellHeight = r.U16();
    const int32_t declared = r.U8();
    s.pageWidth = r.U16();
    s.pageHeight = r.U16();
    s.tintMode = r.U8();
    if (declared > 0 && (s.cellWidth == 0 || s.cellHeight == 0 || s.pageWidth == 0 || s.pageHeight == 0))
        r.Fail("cell " + std::to_string(s.cellWidth) + "x" + std::to_string(s.cellHeight) + " or page " +
               std::to_string(s.pageWidth) + "x" + std::to_string(s.pageHeight) + " has a side of 0");
    // Pages are bounded by what the file holds, whatever the header states.
    const size_t pageSize = size_t(s.pageWidth) * size_t(s.pageHeight);
    const size_t available = pageSize ? r.Remaining() / pageSize : 0;
    // With pages of 256x256, 150000 remaining bytes hold 2 whole pages; if 3 are declared,
    // pageCount becomes 2 and DrawBitmapGlyph skips the glyphs of the third.
    s.pageCount = int32_t(std::min(size_t(declared), available));
    shortPages = s.pageCount < declared;
    s.pages.resize(size_t(s.pageCount) * pageSize);
    r.Read(s.pages.data(), s.pages.size());
    set = std::move(s);
}

void WriteBitmapFontSet(TMemoryStream& stream, const TBitmapFontSet& set) {
    // Writing starts at the stream's current position, while ReadBitmapFontSet reads from 0.
    TStreamWriter w(stream);
    w.Bytes(std::string(kHeaderSkip, '\0'));
    // Short tables are padded with 0, so that the fields after them keep their fixed offsets.
    for (int i = 0; i < kBitmapFontCodes; ++i) w.U16(i < int(set.glyphNumber.size()) ? set.glyphNumber[size_t(i)] : 0);
    for (int i = 0; i < kBitmapFontCodes; ++i) w.U8(i < int(set.widthFactor.size()) ? set.widthFactor[size_t(i)] : 0);
    for (int i = 0; i < kBitmapFontCodes; ++i) w.U8(i < int(set.heightFactor.size()) ? set.heightFactor[size_t(i)] : 0);
    for (uint32_t c : set.palette) w.U32(c);
    w.U16(uint16_t(set.cellWidth));
    w.U16(uint16_t(set.cellHeight));
    w.U8(uint8_t(set.pageCount));
    w.U16(uint16_t(set.pageWidth));
    w.U16(uint16_t(set.pageHeight));
    w.U8(set.tintMode);
    w.Bytes(std::string_view(reinterpret_cast<const char*>(set.pages.data()), set.pages.size()));
}

void MeasureBitmapGlyph(const TBitmapFontSet& set, uint32_t code, int32_t width, int32_t height,
                        int32_t& w, int32_t& h) {
    w = h = 0;
    if (width <= 0 || height <= 0) return;
    const int32_t m = MappedCode(code);
    if (set.GlyphOf(code) == 0) return;
    // Factor 128 stands for the full cell: cell width 16 with factor 96 gives 12, and at a drawn
    // width of 32 that becomes 32 * 12 / 16 = 24.
    const int64_t aw = (int64_t(set.cellWidth) * set.widthFactor[size_t(m)]) >> 7;
    const int64_t ah = (int64_t(set.cellHeight) * set.heightFactor[size_t(m)]) >> 7;
    w = int32_t(int64_t(width) * aw / set.cellWidth);
    h = int32_t(int64_t(height) * ah / set.cellHeight);
}

void DrawBitmapGlyph(TARGB8888& dest, const TBitmapFontSet& set, int32_t x, int32_t y,
                     uint32_t colour, int32_t width, int32_t height, uint32_t code) {
    if (dest.Empty() || !set.Present() || code == 0x20 || code == 0x8140 || (colour >> 24) == 0) return;
    if (width <= 0 || height <= 0) return;
    const uint16_t g = set.GlyphOf(code);
    if (g == 0 || g / 256 >= set.pageCount) return;
    const uint8_t* page = set.Page(g / 256);
    // Glyph 300 lies on page 1, column 12, row 2; with 16x16 cells its corner is pixel (192, 32).
    const int64_t cx = int64_t(g % 16) * set.cellWidth, cy = int64_t((g / 16) % 16) * set.cellHeight;
    const int32_t pw = set.pageWidth, ph = set.pageHeight;
    const TGlyphTint tint(colour, set.tintMode);
    const bool unscaled = width == set.cellWidth && height == set.cellHeight;
    TMappedBoxes b{x, y, int64_t(x) + width, int64_t(y) + height, cx, cy, cx + set.cellWidth, cy + set.cellHeight};
    if (!ClipMapped(b, dest.Width(), dest.Height(), pw, ph)) return;
    const int64_t len = b.x2 - b.x1, rows = b.y2 - b.y1;
    if (unscaled) {
        if (len < 2 || rows < 1) return;
        const int64_t cols = std::min(len, b.sx2 - b.sx1), lines = std::min(rows, b.sy2 - b.sy1);
        for (int64_t r = 0; r < lines; ++r) {
            const uint8_t* src = page + size_t(b.sy1 + r) * size_t(pw) + size_t(b.sx1);
            uint32_t* d = dest.Row(int32_t(b.y1 + r)) + b.x1;
            for (int64_t k = 0; k < cols; ++k)
                if (src[k] != 0) d[k] = tint.Apply(set.palette[src[k]], d[k]);
        }
        return;
    }
    if (len < 1 || rows < 1) return;
    // Steps count source pixels in units of 1/1024. From 16 to 32 columns xs is 512; column 3 then
    // has X = 1536, so it reads source column 1 with weight fx = 511 >> 3 = 63 of 128 and takes
    // the rest from column 2.
    const int64_t xs = ((b.sx2 - b.sx1) << 10) / len, ys = ((b.sy2 - b.sy1) << 10) / rows;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t Y = r * ys;
        const int64_t p0 = b.sy1 + (Y >> 10);
        const int64_t p1 = p0 + 1 < ph ? p0 + 1 : p0;
        if (p0 >= ph) break;
        const int32_t fy = int32_t((1023 - (Y & 1023)) >> 3);
        const uint8_t* row0 = page + size_t(p0) * size_t(pw);
        const uint8_t* row1 = page + size_t(p1) * size_t(pw);
        uint32_t* d = dest.Row(int32_t(b.y1 + r)) + b.x1;
        for (int64_t k = 0; k + 1 < len; ++k) {
            const int64_t X = k * xs;
            const int64_t i = b.sx1 + (X >> 10);
            if (i >= pw) break;
            const int64_t j = std::min<int64_t>(i + 1, pw - 1);
            const int32_t fx = int32_t((1023 - (X & 1023)) >> 3);
            const uint32_t top = Mix(set.palette[row0[i]], set.palette[row0[j]], fx);
            const uint32_t bottom = Mix(set.palette[row1[i]], set.palette[row1[j]], fx);
            const uint32_t p = Mix(top, bottom, fy);
            // Here the mixed alpha decides, not the palette index, so entry 0 takes part with its
            // own colour.
            if ((p >> 24) == 0) continue;
            d[k] = tint.Apply(p, d[k]);
        }
    }
}

}  // namespace zuv
