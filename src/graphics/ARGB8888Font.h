// Text drawn by the engine itself into pictures, one character at a time, through eight
// process-wide font slots. A slot holds a system font (an installed face rasterised as a one-bit
// mask at 1, 2 or 4 times the cell size, box-averaged to coverage, cached per glyph and composed
// from up to 16 coloured, offset layers: shadow, outline, main text) or a bitmap font read from
// the game's ".of" glyph files. DrawText and MeasureText (members of TARGB8888) are the only way
// text reaches a picture.
//
// Characters are code page 932 codes: a byte, or lead byte × 256 + trail byte. The space 0x20
// and the full-width space 0x8140 are measured but never drawn.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uServiceSlot.h"
#include "graphics/ARGB8888BitmapFont.h"

namespace zuv {

namespace platform {
class IFontRasterizer;
}
class TARGB8888;

inline constexpr int kFontSlots = 8;
inline constexpr int kGlyphLayers = 16;
// Cells wider or taller than this draw nothing (a script-given size must not make the glyph work
// image huge); measuring is not limited.
inline constexpr int32_t kMaxGlyphCell = 1024;

// How one character is composed, layer 0 first (so higher layers lie on top).
struct TGlyphStyle {
    std::array<uint32_t, kGlyphLayers> colour{};
    std::array<int16_t, kGlyphLayers> dx{};
    std::array<int16_t, kGlyphLayers> dy{};
    std::array<uint8_t, kGlyphLayers> weight{};  // face weight 400 + 100 × weight
    std::array<uint8_t, kGlyphLayers> flags{};   // bit 0: keep the layer's RGB, scale only alpha
    bool operator==(const TGlyphStyle&) const = default;
};

// Opaque white in layer 0, nothing else.
TGlyphStyle DefaultGlyphStyle();
// The style of a font setting: bit 0 bold, bit 1 shadow, bit 2 outline, bit 3 thick outline, in
// the style colour (RGB); the main text is layer 15.
TGlyphStyle BuildGlyphStyle(int32_t style, uint32_t styleColour);
// The supersampling factor of a font setting's AA value: 0 → 1, 1 → 2, 2 → 4, else 2.
int32_t SupersamplingFactor(int32_t aa);

// The W × H coverage of a character (0 empty … 255 covered): drawn as a mask of (q × W) × (q × H)
// with the face at weight 400 + `weight`, then each q × q block averaged. Empty for sizes ≤ 0.
std::vector<uint8_t> RasterizeGlyph(platform::IFontRasterizer& rasterizer, const std::string& face,
                                    uint32_t code, int32_t width, int32_t height, int32_t q,
                                    int32_t weight);

// The glyph cache shared by every system font: 256 entries, the four most recent hits tried first,
// misses replacing entries in turn.
class TSystemFontCache {
public:
    static constexpr int kEntries = 256;
    static constexpr int kRecent = 4;
    TSystemFontCache();
    // The W × H coverage of the glyph, rasterised on a miss. The pointer stays valid until the
    // entry is replaced (256 misses later at the earliest).
    const uint8_t* Lookup(const std::string& face, uint32_t code, int32_t width, int32_t height,
                          int32_t q, int32_t weight);
    void Clear();
    uint64_t Misses() const { return misses_; }
    int NextVictim() const { return victim_; }

private:
    struct TKey {
        std::string face;  // first 30 bytes
        uint32_t code = 0;
        int32_t width = 0, height = 0, q = 0, weight = 0;
        // The integers first: they tell most keys apart without touching the name.
        bool Matches(std::string_view f, uint32_t c, int32_t w, int32_t h, int32_t qq, int32_t wt) const {
            return code == c && width == w && height == h && q == qq && weight == wt && face == f;
        }
    };
    struct TEntry {
        TKey key;
        std::vector<uint8_t> glyph;
    };
    std::array<TEntry, kEntries> entries_;
    std::array<int, kRecent> recent_{};
    int recentPos_ = 0;
    int victim_ = 0;
    uint64_t misses_ = 0;
};

class TSystemFont {
public:
    // A leading "@" of the face name is dropped. A face that is not installed is drawn with the
    // default face (SetDefaultFontFace); the first time a name is missed one line goes to the log.
    TSystemFont(const std::string& face, const TGlyphStyle& style, int32_t q);
    const std::string& Face() const { return face_; }
    const TGlyphStyle& Style() const { return style_; }
    int32_t Quality() const { return q_; }
    void Measure(uint32_t code, int32_t width, int32_t height, int32_t& w, int32_t& h) const;
    void Draw(TARGB8888& dest, int32_t x, int32_t y, uint32_t colour, int32_t width, int32_t height,
              uint32_t code) const;

private:
    std::string face_;       // as set (without "@")
    std::string drawnFace_;  // what is rasterised: the face, or the default face standing in
    TGlyphStyle style_;
    int32_t q_;
};

class TBitmapFont {
public:
    // Reads the horizontal and the vertical set; a null stream gives an absent set. A damaged file
    // gives an absent set and one line in the error log naming `name`.
    TBitmapFont(TMemoryStream* horizontal, TMemoryStream* vertical, const std::string& name);
    const TBitmapFontSet& Set(bool vertical) const { return vertical ? vertical_ : horizontal_; }
    void Measure(uint32_t code, int32_t width, int32_t height, bool vertical, int32_t& w, int32_t& h) const;
    void Draw(TARGB8888& dest, int32_t x, int32_t y, uint32_t colour, int32_t width, int32_t height,
              uint32_t code, bool vertical) const;

private:
    TBitmapFontSet horizontal_, vertical_;
};

// One slot: a named system font or bitmap font.
class TARGB8888Font {
public:
    TARGB8888Font();
    const std::string& Name() const { return name_; }
    TSystemFont* System() const { return system_.get(); }
    TBitmapFont* Bitmap() const { return bitmap_.get(); }
    void SetSystemFont(const std::string& name, const TGlyphStyle& style, int32_t q);
    void SetBitmapFont(const std::string& name, std::unique_ptr<TBitmapFont> font);
    void Measure(uint32_t code, int32_t width, int32_t height, bool vertical, int32_t& w, int32_t& h) const;
    void Draw(TARGB8888& dest, int32_t x, int32_t y, uint32_t colour, int32_t width, int32_t height,
              uint32_t code, bool vertical) const;

private:
    std::string name_;
    std::unique_ptr<TSystemFont> system_;
    std::unique_ptr<TBitmapFont> bitmap_;
};

// The slot table of the current assembly (CreateFontSlotsService): eight system fonts "ＭＳ ゴシック", default style, factor 2.
TARGB8888Font& FontSlot(int slot);
TSystemFontCache& GlyphCache();

// The rasteriser of system fonts: FreeType over the installed faces unless replaced. Replacing it
// empties the glyph cache. Returns the previous one (null for the built-in one).
platform::IFontRasterizer* SetFontRasterizer(platform::IFontRasterizer* rasterizer);
platform::IFontRasterizer& FontRasterizer();
// The face drawn for system fonts whose face is not installed (the DefaultFont setting).
void SetDefaultFontFace(const std::string& face);
// Fresh font state (the built-in rasteriser made on first use, no default face, nothing reported
// missing, an empty glyph cache), current while the result lives (uServiceSlot.h).
TServiceLifetime CreateFontService();
// The eight font slots at their start fonts, current while the result lives (made after the font
// state, which they use).
TServiceLifetime CreateFontSlotsService();

// One slot's font settings, with the names the font table offers for it and their flags ("0" an
// installed font, "1" a font file of the game).
struct TFontSlotSettings {
    std::string Name;
    int32_t Style = 0;
    int32_t AA = 0;
    int32_t StyleColor = 0;
    const std::vector<std::string>* Offered = nullptr;
    const std::vector<std::string>* OfferedFlags = nullptr;
};
// Rebuilds the slot from its settings; the name finally chosen is stored back into `s.Name`.
// Bitmap fonts are opened as "system\font\" + name + ".of" (and "@" + name) through the game data.
void ApplyFontSlotSettings(int slot, TFontSlotSettings& s, const std::string& defaultFont);

// Splits code page 932 text into the character codes DrawText uses: a byte 0x80-0x9F or
// 0xE0-0xFF followed by another byte forms a two-byte character.
std::vector<uint32_t> SplitTextCodes(const std::string& text);

}  // namespace zuv
