/*
 * Draws CP932 text onto a TARGB8888 picture through numbered font slots. DrawText splits the
 * string into character codes, asks the slot's font for each advance and draws glyph by glyph,
 * turning to slot 0 where the chosen font reports no size. A slot forwards to either a system font
 * or a bitmap font. A system font paints a stack of styled layers, taking coverage maps from a
 * shared glyph cache and blending them into the picture. The rasteriser, fallback face and cache
 * live in one service and the slots in another, and the first must exist before the second because
 * making a slot already consults it.
 */
#include "graphics/ARGB8888Font.h"

#include <algorithm>
#include <set>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataSource.h"
#include "foundation/uMisc.h"
#include "graphics/ARGB8888Clip.h"
#include "graphics/ARGB8888Lib.h"
#include "platform/SystemFonts.h"
#include "platform/TextCodec.h"

namespace zuv {

namespace {

const std::string& StartFaceName() {
    static const std::string kFace = Cp932(u8"ＭＳ ゴシック");
    return kFace;
}

}  // namespace

// The fonts of one assembled game: the rasteriser in use, the default face, the faces already
// reported missing, and the glyph cache.
struct TFontState {
    std::unique_ptr<platform::IFontRasterizer> builtIn;
    // Not owned: whoever sets it keeps it alive while it is in use. Null selects builtIn, which is
    // made on first need.
    platform::IFontRasterizer* current = nullptr;
    std::string defaultFace;
    std::set<std::string> reportedFaces;
    TSystemFontCache glyphs;
};

// Apart from the state above, which the slots' fonts use as they are made.
struct TFontSlots {
    std::array<TARGB8888Font, kFontSlots> fonts;
};

namespace {

TServiceSlot<TFontState> gFonts;
TServiceSlot<TFontSlots> gFontSlots;

TFontState& State() { return gFonts.Get(); }

// The shift is in bits, and the result is signed so that differences between channels can go
// negative.
int32_t Channel(uint32_t c, int shift) { return int32_t((c >> shift) & 0xFF); }
// The parts are not masked, so each must already be 0..255 or it would spill into the neighbouring
// channel.
uint32_t Pack(int32_t b, int32_t g, int32_t r, int32_t a) {
    return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
}

// The colour of a layer for text colour T: the channel-wise product (a × b) div 255, or with flag
// bit 0 the product's alpha over the layer's own RGB.
uint32_t LayerColour(uint32_t layer, uint8_t flags, uint32_t text) {
    // With flag bit 0, a layer of 0x66000000 under a text alpha of 128 gets alpha 102 * 128 / 255
    // = 51 and stays black whatever the text colour is.
    int32_t c[4];
    for (int n = 0; n < 4; ++n) c[n] = Channel(layer, 8 * n) * Channel(text, 8 * n) / 255;
    if (flags & 1) return (layer & 0xFFFFFF) | (uint32_t(c[3]) << 24);
    return Pack(c[0], c[1], c[2], c[3]);
}

// Lays one coverage map (gw x gh bytes, 0 for no ink) over dest in colour l. Clear pixels take the
// colour outright; others move towards it in all four channels, alpha included, in proportion to
// coverage.
void CompositeGlyph(TARGB8888& dest, const uint8_t* glyph, int32_t gw, int32_t gh, int32_t x,
                    int32_t y, uint32_t l) {
    // The corners are formed in 64 bits so that x + gw cannot overflow. Clipping trims both boxes
    // together, which keeps each glyph byte over its own pixel.
    TMappedBoxes b{x, y, int64_t(x) + gw, int64_t(y) + gh, 0, 0, gw, gh};
    if (!ClipMapped(b, dest.Width(), dest.Height(), gw, gh)) return;
    // The smaller extent of the two boxes bounds the loops, so neither the glyph nor the picture
    // is overrun.
    const int64_t cols = std::min(b.x2 - b.x1, b.sx2 - b.sx1), rows = std::min(b.y2 - b.y1, b.sy2 - b.sy1);
    if (cols < 1 || rows < 1) return;
    const int32_t lc[4] = {Channel(l, 0), Channel(l, 8), Channel(l, 16), Channel(l, 24)};
    const uint32_t onClear = Pack((lc[0] * 255) >> 8, (lc[1] * 255) >> 8, (lc[2] * 255) >> 8, 0);
    for (int64_t r = 0; r < rows; ++r) {
        const uint8_t* src = glyph + size_t(b.sy1 + r) * size_t(gw) + size_t(b.sx1);
        uint32_t* d = dest.Row(int32_t(b.y1 + r)) + b.x1;
        for (int64_t k = 0; k < cols; ++k) {
            const int32_t v = src[k];
            if (v == 0) continue;
            const uint32_t dp = d[k];
            // A clear pixel has no visible colour to mix with, and blending would let its leftover
            // RGB show. Coverage therefore goes into alpha alone: 255 with an opaque layer stores
            // 255 * 255 >> 8 = 254.
            if ((dp >> 24) == 0) {
                d[k] = onClear | (uint32_t((lc[3] * v) >> 8) << 24);
                continue;
            }
            // Halving gives a weight of 0..127 out of 128, so full coverage stops just short of
            // the layer colour: from 0 towards 255 it reaches 255 * 127 >> 7 = 253.
            const int32_t kk = v >> 1;
            int32_t o[4];
            for (int n = 0; n < 4; ++n) {
                const int32_t dn = Channel(dp, 8 * n);
                o[n] = std::clamp(dn + (((lc[n] - dn) * kk) >> 7), 0, 255);
            }
            d[k] = Pack(o[0], o[1], o[2], o[3]);
        }
    }
}

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

}  // namespace

// --- styles ------------------------------------------------------------------------------------

TGlyphStyle DefaultGlyphStyle() {
    TGlyphStyle s;
    // A white layer leaves the text colour as it is in LayerColour's product, since c * 255 / 255
    // = c.
    s.colour[0] = 0xFFFFFFFF;
    return s;
}

// Layer 15 is the glyph itself and the effects use lower numbers; Draw paints in ascending order,
// so effects end up beneath it. Bit 0 thickens the strokes, bit 1 adds a shadow, bit 2 a one-pixel
// outline and bit 3 a two-pixel one. With bits 2 and 3 both set, the wider outline overwrites
// layers 2 to 5, as if bit 2 were clear.
TGlyphStyle BuildGlyphStyle(int32_t style, uint32_t styleColour) {
    TGlyphStyle s;
    s.colour[15] = 0xFFFFFFFF;
    // Draw multiplies this by 100 and RasterizeGlyph adds 400, giving weight 700. It must be set
    // before the copy below, so that the effect layers get strokes as thick as the glyph's.
    if (style & 1) s.weight[15] = 3;
    const uint8_t weight = s.weight[15];
    auto layer = [&](int i, uint32_t colour, int16_t dx, int16_t dy) {
        s.colour[size_t(i)] = colour;
        s.dx[size_t(i)] = dx;
        s.dy[size_t(i)] = dy;
        s.weight[size_t(i)] = weight;
        // Effect layers keep their own RGB and only fade with the text's alpha.
        s.flags[size_t(i)] = 1;
    };
    const uint32_t rgb = styleColour & 0xFFFFFF;
    if (style & 2) layer(0, rgb | 0x66000000, 2, 2);
    if (style & 4) {
        layer(2, rgb | 0xFF000000, -1, 0);
        layer(3, rgb | 0xFF000000, 1, 0);
        layer(4, rgb | 0xFF000000, 0, 1);
        layer(5, rgb | 0xFF000000, 0, -1);
    }
    if (style & 8) {
        layer(2, rgb | 0xFF000000, -2, 0);
        layer(3, rgb | 0xFF000000, 2, 0);
        layer(4, rgb | 0xFF000000, 0, 2);
        layer(5, rgb | 0xFF000000, 0, -2);
        layer(6, rgb | 0xFF000000, -1, -1);
        layer(7, rgb | 0xFF000000, 1, -1);
        layer(8, rgb | 0xFF000000, -1, 1);
        layer(9, rgb | 0xFF000000, 1, 1);
    }
    return s;
}

// Samples per pixel along each axis. The settings are not in rising order of quality: 0 gives 1, 2
// gives 4, and 1 or an unlisted value gives 2.
int32_t SupersamplingFactor(int32_t aa) {
    switch (aa) {
    case 0: return 1;
    case 2: return 4;
    default: return 2;
    }
}

// --- rasterising and the cache -------------------------------------------------------------------

std::vector<uint8_t> RasterizeGlyph(platform::IFontRasterizer& rasterizer, const std::string& face,
                                    uint32_t code, int32_t width, int32_t height, int32_t q,
                                    int32_t weight) {
    // The glyph is rendered q times larger each way, every sample is reduced to on or off, and
    // each q x q block is averaged into one coverage byte. A size that cannot be drawn gives an
    // empty vector.
    if (width <= 0 || height <= 0 || q < 1) return {};
    const int32_t ww = q * width, wh = q * height;
    std::vector<uint8_t> work(size_t(ww) * size_t(wh), 0);
    platform::TGlyphRequest request{face, wh, ww / 2, std::clamp(400 + weight, 0, 1000)};
    rasterizer.RenderGlyph(request, code, work.data(), ww, wh);
    // With one sample per pixel there is nothing to average, so any ink becomes full coverage and
    // edges stay hard.
    if (q == 1) {
        for (auto& v : work) v = v ? 255 : 0;
        return work;
    }
    // For q of 2 and 4 the shift equals division by q * q. With q = 2 and three of four samples
    // lit, 765 >> 2 = 191.
    const int shift = q == 2 ? 2 : q == 4 ? 4 : 0;
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            int32_t sum = 0;
            for (int32_t j = 0; j < q; ++j) {
                const uint8_t* row = work.data() + size_t(y * q + j) * size_t(ww) + size_t(x * q);
                for (int32_t i = 0; i < q; ++i) sum += row[i] ? 255 : 0;
            }
            out[size_t(y) * size_t(width) + size_t(x)] = uint8_t(shift ? sum >> shift : sum / (q * q));
        }
    return out;
}

TSystemFontCache::TSystemFontCache() = default;

// Invalidates every pointer Lookup has returned. The zeroed recent list then points at entry 0,
// which is harmless because Lookup skips entries whose code is 0.
void TSystemFontCache::Clear() {
    for (auto& e : entries_) e = TEntry{};
    recent_.fill(0);
    recentPos_ = 0;
    victim_ = 0;
}

// Tries the most recently noted entries, then the whole table, and finally rasterises into the
// next entry in rotation. The returned pointer lasts only until that entry is replaced or the
// cache is cleared, so use it before looking up further glyphs.
const uint8_t* TSystemFontCache::Lookup(const std::string& face, uint32_t code, int32_t width,
                                        int32_t height, int32_t q, int32_t weight) {
    // The stored key is cut to the same length; the two cuts must agree or long names would never
    // be found again.
    const std::string_view name = std::string_view(face).substr(0, 30);
    for (int n : recent_) {
        const TEntry& e = entries_[size_t(n)];
        if (e.key.code != 0 && e.key.Matches(name, code, width, height, q, weight)) return e.glyph.data();
    }
    for (int n = 0; n < kEntries; ++n) {
        const TEntry& e = entries_[size_t(n)];
        if (e.key.code == 0 || !e.key.Matches(name, code, width, height, q, weight)) continue;
        recent_[size_t(recentPos_)] = n;
        recentPos_ = (recentPos_ + 1) % kRecent;
        return e.glyph.data();
    }
    ++misses_;
    // Entries are replaced in turn, regardless of how often they are used. The glyph is made
    // before the key changes, so if rasterising throws, the entry still holds its old glyph under
    // its old key.
    TEntry& e = entries_[size_t(victim_)];
    e.glyph = RasterizeGlyph(FontRasterizer(), face, code, width, height, q, weight);
    e.key = TKey{std::string(name), code, width, height, q, weight};
    recent_[size_t(recentPos_)] = victim_;
    recentPos_ = (recentPos_ + 1) % kRecent;
    victim_ = (victim_ + 1) % kEntries;
    return e.glyph.data();
}

TSystemFontCache& GlyphCache() { return State().glyphs; }

TServiceLifetime CreateFontService() { return TServiceLifetime::Create(gFonts); }

// Returns the previous setting so that a caller can restore it; null goes back to the built-in
// one. The cache is emptied because its keys do not record which rasteriser drew a glyph. System
// fonts already made keep the face they settled on.
platform::IFontRasterizer* SetFontRasterizer(platform::IFontRasterizer* rasterizer) {
    TFontState& s = State();
    platform::IFontRasterizer* previous = s.current;
    s.current = rasterizer;
    GlyphCache().Clear();
    s.reportedFaces.clear();
    return previous;
}

platform::IFontRasterizer& FontRasterizer() {
    TFontState& s = State();
    if (s.current) return *s.current;
    if (!s.builtIn) s.builtIn = platform::MakeSystemFontRasterizer();
    return *s.builtIn;
}

// Affects only system fonts made afterwards, since the fallback is chosen in their constructor. An
// empty name means the start face.
void SetDefaultFontFace(const std::string& face) { State().defaultFace = face; }

// --- system fonts --------------------------------------------------------------------------------

TSystemFont::TSystemFont(const std::string& face, const TGlyphStyle& style, int32_t q)
    : face_(!face.empty() && face[0] == '@' ? face.substr(1) : face), style_(style), q_(q) {
    // face_ is the name asked for, without a leading "@", and drawnFace_ the one really used. A
    // missing face falls back to the default face, then to the start face, which is taken without
    // a check.
    drawnFace_ = face_;
    platform::IFontRasterizer& r = FontRasterizer();
    if (r.HasFace(face_)) return;
    TFontState& s = State();
    const std::string& fallback = s.defaultFace.empty() ? StartFaceName() : s.defaultFace;
    drawnFace_ = r.HasFace(fallback) ? fallback : StartFaceName();
    // insert reports true only for a new name, so a missing face is logged once however many fonts
    // ask for it.
    if (s.reportedFaces.insert(face_).second)
        LogLine("[ERROR]:font \"" + face_ + "\" is not installed; drawn with \"" + drawnFace_ + "\"");
}

void TSystemFont::Measure(uint32_t code, int32_t width, int32_t height, int32_t& w, int32_t& h) const {
    w = h = 0;
    if (width <= 0 || height <= 0) return;
    // Measured at a fixed size of 64 and scaled, so advances stay proportional to the cell: an
    // extent of 32 in a cell 24 wide gives 24 * 32 / 64 = 12.
    const platform::TTextExtent e = FontRasterizer().MeasureGlyph(drawnFace_, 64, code);
    w = int32_t(int64_t(width) * e.width / 64);
    h = int32_t(int64_t(height) * e.height / 64);
}

void TSystemFont::Draw(TARGB8888& dest, int32_t x, int32_t y, uint32_t colour, int32_t width,
                       int32_t height, uint32_t code) const {
    // The ASCII space and the CP932 full-width space have no ink; the caller still advances past
    // them by their measured size.
    if (dest.Empty() || code == 0x20 || code == 0x8140) return;
    if (width <= 0 || height <= 0 || width > kMaxGlyphCell || height > kMaxGlyphCell) return;
    for (int i = 0; i < kGlyphLayers; ++i) {
        const uint32_t l = LayerColour(style_.colour[size_t(i)], style_.flags[size_t(i)], colour);
        // Skips invisible layers before the lookup, so they cost no rasterising and push nothing
        // out of the cache.
        if ((l >> 24) == 0) continue;
        const uint8_t* glyph = GlyphCache().Lookup(drawnFace_, code, width, height, q_,
                                                   int32_t(style_.weight[size_t(i)]) * 100);
        CompositeGlyph(dest, glyph, width, height, x + style_.dx[size_t(i)], y + style_.dy[size_t(i)], l);
    }
}

// --- bitmap fonts --------------------------------------------------------------------------------

TBitmapFont::TBitmapFont(TMemoryStream* horizontal, TMemoryStream* vertical, const std::string& name) {
    // Each direction is read on its own, so a failure in one leaves the other usable. A file with
    // missing pages keeps those that were read.
    auto read = [&](TMemoryStream* s, TBitmapFontSet& set, const std::string& file) {
        if (!s) return;
        try {
            bool shortPages = false;
            ReadBitmapFontSet(*s, file, set, shortPages);
            if (shortPages)
                LogLine("[ERROR]:" + file + ": the file ends before its last glyph page; " +
                        std::to_string(set.pageCount) + " pages read");
        } catch (const EZuvError& e) {
            // Drops whatever was read before the error, so that no half-filled set is drawn from.
            set = TBitmapFontSet{};
            LogLine(std::string("[ERROR]:") + e.what());
        }
    };
    read(horizontal, horizontal_, "system\\font\\" + name + ".of");
    read(vertical, vertical_, "system\\font\\@" + name + ".of");
}

void TBitmapFont::Measure(uint32_t code, int32_t width, int32_t height, bool vertical, int32_t& w,
                          int32_t& h) const {
    MeasureBitmapGlyph(Set(vertical), code, width, height, w, h);
}

void TBitmapFont::Draw(TARGB8888& dest, int32_t x, int32_t y, uint32_t colour, int32_t width,
                       int32_t height, uint32_t code, bool vertical) const {
    DrawBitmapGlyph(dest, Set(vertical), x, y, colour, width, height, code);
}

// --- slots ---------------------------------------------------------------------------------------

TARGB8888Font::TARGB8888Font() { SetSystemFont(StartFaceName(), DefaultGlyphStyle(), 2); }

// Replaces a bitmap font if there is one; a slot holds one kind at a time. The name kept is the
// one requested, even when another face is drawn in its place, because ApplyFontSlotSettings
// compares against it.
void TARGB8888Font::SetSystemFont(const std::string& name, const TGlyphStyle& style, int32_t q) {
    bitmap_.reset();
    system_ = std::make_unique<TSystemFont>(name, style, q);
    name_ = name;
}

void TARGB8888Font::SetBitmapFont(const std::string& name, std::unique_ptr<TBitmapFont> font) {
    system_.reset();
    bitmap_ = std::move(font);
    name_ = name;
}

// Only bitmap fonts distinguish vertical text; a system font measures the same both ways. A slot
// without a font reports 0 x 0.
void TARGB8888Font::Measure(uint32_t code, int32_t width, int32_t height, bool vertical, int32_t& w,
                            int32_t& h) const {
    w = h = 0;
    if (system_) system_->Measure(code, width, height, w, h);
    else if (bitmap_) bitmap_->Measure(code, width, height, vertical, w, h);
}

void TARGB8888Font::Draw(TARGB8888& dest, int32_t x, int32_t y, uint32_t colour, int32_t width,
                         int32_t height, uint32_t code, bool vertical) const {
    if (system_) system_->Draw(dest, x, y, colour, width, height, code);
    else if (bitmap_) bitmap_->Draw(dest, x, y, colour, width, height, code, vertical);
}

// A slot number out of range gives slot 0, so the result is always a valid reference.
TARGB8888Font& FontSlot(int slot) { return gFontSlots.Get().fonts[size_t(slot >= 0 && slot < kFontSlots ? slot : 0)]; }

TServiceLifetime CreateFontSlotsService() { return TServiceLifetime::Create(gFontSlots); }

// Settles on a permitted font name, writes it back to the settings and loads it into the slot,
// preferring bitmap font files over a system face.
void ApplyFontSlotSettings(int slot, TFontSlotSettings& s, const std::string& defaultFont) {
    std::string name = Trimmed(s.Name);
    const std::vector<std::string> none;
    const auto& offered = s.Offered ? *s.Offered : none;
    const auto& flags = s.OfferedFlags ? *s.OfferedFlags : none;
    if (offered.empty()) {
        name = defaultFont;
    } else if (std::none_of(offered.begin(), offered.end(),
                            [&](const std::string& o) { return CompareNames(o, name) == 0; })) {
        // A name that is not offered becomes the first offered one, unless the first flag is "0",
        // in which case the default font is used.
        name = !flags.empty() && flags[0] == "0" ? defaultFont : offered[0];
    }
    s.Name = name;
    TARGB8888Font& font = FontSlot(slot);
    // A bitmap font takes neither style nor smoothing from the settings, so one already loaded can
    // stay. A system font of the same name is rebuilt below, as those may have changed.
    if (CompareNames(name, font.Name()) == 0 && font.Bitmap()) return;
    if (CompareNames(name, font.Name()) != 0) {
        TDataSource* source = CurrentDataSource();
        TMemoryStreamPtr h = source ? source->OpenData("system\\font\\" + name + ".of") : nullptr;
        TMemoryStreamPtr v = source ? source->OpenData("system\\font\\@" + name + ".of") : nullptr;
        // One direction is enough; TBitmapFont accepts null for the other.
        if (h || v) {
            font.SetBitmapFont(name, std::make_unique<TBitmapFont>(h.get(), v.get(), name));
            return;
        }
    }
    font.SetSystemFont(name, BuildGlyphStyle(s.Style, uint32_t(s.StyleColor)), SupersamplingFactor(s.AA));
}

// --- text ----------------------------------------------------------------------------------------

std::vector<uint32_t> SplitTextCodes(const std::string& text) {
    std::vector<uint32_t> codes;
    codes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Bytes 0x80..0x9F and 0xE0 upwards lead a two-byte character, while 0xA0..0xDF stand
        // alone as half-width katakana. The bytes 82 A0 41 give 0x82A0 and 0x41. A lead byte at
        // the very end has no partner and becomes a code by itself.
        if (((b >= 0x80 && b <= 0x9F) || b >= 0xE0) && i + 1 < text.size()) {
            codes.push_back(uint32_t(b) * 256 + static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            codes.push_back(b);
        }
    }
    return codes;
}

void TARGB8888::DrawText(int32_t x, int32_t y, bool vertical, int slot, uint32_t colour,
                         int32_t height, int32_t width, const std::string& text) {
    if (Empty() || text.empty()) return;
    const TARGB8888Font& font = FontSlot(slot);
    int64_t ax = 0, ay = 0;
    for (uint32_t c : SplitTextCodes(text)) {
        int32_t w = 0, h = 0;
        font.Measure(c, width, height, vertical, w, h);
        const TARGB8888Font* used = &font;
        // A size of 0 x 0 means the slot's font has nothing for this character. Slot 0 then
        // supplies both the glyph and the advance, so the following characters do not overlap it.
        if (w == 0 && h == 0) {
            used = &FontSlot(0);
            used->Measure(c, width, height, vertical, w, h);
        }
        used->Draw(*this, int32_t(x + ax), int32_t(y + ay), colour, width, height, c, vertical);
        if (vertical) ay += h;
        else ax += w;
    }
}

// The result is the size of the first character only, not the length of the whole text, with the
// same fallback to slot 0 as in DrawText. Empty text gives 0 x 0.
void TARGB8888::MeasureText(const std::string& text, int32_t width, bool vertical, int slot,
                            int32_t height, int32_t& w, int32_t& h) {
    w = h = 0;
    const std::vector<uint32_t> codes = SplitTextCodes(text);
    if (codes.empty()) return;
    FontSlot(slot).Measure(codes[0], width, height, vertical, w, h);
    if (w == 0 && h == 0) FontSlot(0).Measure(codes[0], width, height, vertical, w, h);
}

}  // namespace zuv
