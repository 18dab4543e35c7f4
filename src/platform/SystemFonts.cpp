// The FreeType rasteriser. fontconfig finds the face file for a name; FreeType draws the outline
// as a one-bit mask. The cell follows the Windows font calls the engine was written for: a cell
// height is the face's Windows ascent plus descent, the baseline lies at the ascent, and the
// horizontal size comes from the requested average width (twice it is the em width a full-width
// character takes), so a cell narrower than usual condenses the glyphs instead of shrinking them.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/SystemFonts.h"
#include "platform/TextCodec.h"

namespace zuv::platform {
namespace {

// Windows face names (UTF-8) and the installed faces that stand for them.
struct TFaceAlias {
    const char* windows;
    const char* installed;
};
// The first match wins. Full-width letters are not folded by SameAsciiFold, so such names match
// only in the spelling given here.
constexpr TFaceAlias kFaceAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},   {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},       {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS Gothic", "IPAGothic"},       {"MS PGothic", "IPAPGothic"},
    {"MS Mincho", "IPAMincho"},       {"MS PMincho", "IPAPMincho"},
    {"MS UI Gothic", "IPAPGothic"},   {"ＭＳ ＵＩ ゴシック", "IPAPGothic"},
    {"メイリオ", "IPAPGothic"},       {"Meiryo", "IPAPGothic"},
    {"Meiryo UI", "IPAPGothic"},      {"游ゴシック", "IPAPGothic"},
    {"Yu Gothic", "IPAPGothic"},      {"游明朝", "IPAPMincho"},
    {"Yu Mincho", "IPAPMincho"},
};

// Only A to Z are folded, independent of the locale; bytes of multi-byte UTF-8 characters must
// match exactly.
bool SameAsciiFold(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string InstalledFamilyFor(const std::string& utf8) {
    for (const TFaceAlias& a : kFaceAliases)
        if (SameAsciiFold(utf8, a.windows)) return a.installed;
    return utf8;
}

// The first code point of a UTF-8 text (U+FFFD when malformed or empty).
uint32_t FirstCodePoint(const std::string& s) {
    if (s.empty()) return 0xFFFD;
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return c;
    // n is the number of bytes after the lead byte, or -1 for a stray continuation byte. For E3 81
    // 82, n is 2 and the mask 0x0F leaves 3; adding six bits twice gives 0xC1, then 0x3042.
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (n < 0 || s.size() < size_t(n) + 1) return 0xFFFD;
    uint32_t cp = c & (0x3F >> n);
    for (int i = 1; i <= n; ++i) cp = (cp << 6) | (b(size_t(i)) & 0x3F);
    return cp;
}

// Takes a CP932 code with the lead byte in the high half: 0x82A0 becomes the bytes 82 A0 and then
// U+3042. Codes up to 0xFF are a single byte.
uint32_t UnicodeOf(uint32_t code) {
    std::string bytes;
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    return FirstCodePoint(Cp932ToUtf8(bytes));
}

// An opened face and its Windows cell metrics in font units.
struct TOpenFace {
    // Null marks a file that could not be opened; the entry stays in faces_ so that it is not
    // tried again.
    FT_Face face = nullptr;
    bool embolden = false;
    // Rendering and measuring divide by this; Open hands out an entry only when it is positive.
    double cellUnits = 1;  // ascent + descent
    double ascentUnits = 1;
};

// Face turns a name and boldness into an opened face: alias table, fontconfig match, then Open.
// Failures are cached along with successes, and the caches last as long as the object, so fonts
// installed later may go unseen. Each drawing or measuring call sets the size on the shared
// FT_Face before loading a glyph, so one object must not be used from two threads at once.
class TFreeTypeRasterizer final : public IFontRasterizer {
public:
    // With a file, every name draws with that file's first face.
    explicit TFreeTypeRasterizer(std::string file = {}) : file_(std::move(file)) {
        // The constructor does not report failure: with a null library Open gives no face, and
        // drawing and measuring return without a result.
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
        // An own configuration, not the process-wide one, so that it is freed with the rasteriser.
        if (file_.empty()) config_ = FcInitLoadConfigAndFonts();
    }
    ~TFreeTypeRasterizer() override {
        // Faces go before the library, because FT_Done_FreeType destroys the faces it still owns
        // and closing them afterwards would touch freed memory.
        for (auto& [key, f] : faces_)
            if (f.face) FT_Done_Face(f.face);
        if (library_) FT_Done_FreeType(library_);
        if (config_) FcConfigDestroy(config_);
    }
    TFreeTypeRasterizer(const TFreeTypeRasterizer&) = delete;
    TFreeTypeRasterizer& operator=(const TFreeTypeRasterizer&) = delete;

    // With a file this really opens it, and the cached entry serves the later regular-weight
    // requests. Without one, only FreeType itself is checked, not the fontconfig configuration.
    bool Usable() { return library_ && (file_.empty() || Open(file_, 0, false)); }

    bool HasFace(const std::string& face) override {
        if (!file_.empty()) return Usable();
        auto it = installed_.find(face);
        if (it != installed_.end()) return it->second;
        bool found = false;
        const std::string family = InstalledFamilyFor(Cp932ToUtf8(StripAt(face)));
        // fontconfig answers with the nearest face even when the family is not installed, so a
        // match alone proves nothing and its family names are compared with the wanted one. A face
        // can carry several, for instance one per language.
        if (FcPattern* match = Match(family, false)) {
            FcChar8* s = nullptr;
            for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &s) == FcResultMatch; ++n)
                if (SameAsciiFold(reinterpret_cast<const char*>(s), family)) found = true;
            FcPatternDestroy(match);
        }
        installed_[face] = found;
        return found;
    }

    // Sets covered pixels to 1 and clears nothing, so the caller provides a zeroed mask of width *
    // height bytes. Parts of the glyph outside the mask are cut off, and any failure leaves the
    // mask as it was.
    void RenderGlyph(const TGlyphRequest& request, uint32_t code, uint8_t* mask, int32_t width,
                     int32_t height) override {
        if (width <= 0 || height <= 0 || request.height <= 0) return;
        TOpenFace* f = Face(request.face, request.weight >= 600);
        if (!f) return;
        // A character the face lacks gives index 0, and the face's "missing glyph" shape is drawn.
        const FT_UInt index = FT_Get_Char_Index(f->face, UnicodeOf(code));
        const double scale = double(request.height) / f->cellUnits;
        const double em = f->face->units_per_EM;
        // Sizes are in 1/64 point, and at 72 dpi a point is a pixel. With a 1000-unit em, a
        // 1200-unit cell, height 24 and average width 12, both sizes are 1280, or 20 pixels;
        // average width 9 makes x26 960, or 15 pixels, at the same height. The minimum of 1
        // matters because FreeType reads a zero width as "same as the height".
        const long y26 = std::max(1L, std::lround(scale * em * 64));
        const long x26 = std::max(1L, std::lround(2.0 * request.averageWidth / f->cellUnits * em * 64));
        if (FT_Set_Char_Size(f->face, x26, y26, 72, 72) != 0) return;
        // Embedded bitmaps come in fixed sizes and could not follow the separate width and height,
        // so only outlines are loaded.
        if (FT_Load_Glyph(f->face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return;
        FT_GlyphSlot slot = f->face->glyph;
        // Thickened before rendering, so that bitmap_left and bitmap_top already account for the
        // added weight.
        if (f->embolden) FT_GlyphSlot_Embolden(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
        const FT_Bitmap& bm = slot->bitmap;
        // Blank glyphs such as a space may have no buffer, and there is nothing to draw then.
        if (bm.pixel_mode != FT_PIXEL_MODE_MONO || !bm.buffer) return;
        const int32_t baseline = int32_t(std::lround(f->ascentUnits * scale));
        // bitmap_top counts upwards from the baseline. With height 24, a 1200-unit cell and an
        // ascent of 1000 the baseline is row 20, so a bitmap_top of 15 starts the glyph at row 5.
        const int32_t top = baseline - slot->bitmap_top;
        const int32_t left = slot->bitmap_left;
        const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        for (int32_t r = 0; r < int32_t(bm.rows); ++r) {
            const int32_t y = top + r;
            if (y < 0 || y >= height) continue;
            // A negative pitch means rows stored bottom up: of 10 rows, r = 0 then reads stored
            // row 9.
            const uint8_t* src = bm.buffer + size_t(bm.pitch < 0 ? int32_t(bm.rows) - 1 - r : r) * size_t(pitch);
            for (int32_t c = 0; c < int32_t(bm.width); ++c) {
                const int32_t x = left + c;
                if (x < 0 || x >= width) continue;
                // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask
                // 0x20.
                if (src[c >> 3] & (0x80 >> (c & 7))) mask[size_t(y) * size_t(width) + size_t(x)] = 1;
            }
        }
    }

    // Measures the regular face at its natural proportions, with the same size for width and
    // height, so a condensed cell does not affect the result. The height comes back as requested.
    TTextExtent MeasureGlyph(const std::string& face, int32_t height, uint32_t code) override {
        if (height <= 0) return {};
        TOpenFace* f = Face(face, false);
        if (!f) return {};
        // Keyed by the opened face and not by its name, so names that lead to the same face share
        // their advances.
        const auto key = std::make_tuple(f, height, code);
        if (auto it = advances_.find(key); it != advances_.end()) return {it->second, height};
        const long size26 = std::max(1L, std::lround(double(height) / f->cellUnits * f->face->units_per_EM * 64));
        int32_t advance = 0;
        // linearHoriAdvance is the unhinted advance in 16.16 pixels: 786432 / 65536 is 12. If
        // sizing or loading fails the advance stays 0, and that is cached too.
        if (FT_Set_Char_Size(f->face, size26, size26, 72, 72) == 0 &&
            FT_Load_Glyph(f->face, FT_Get_Char_Index(f->face, UnicodeOf(code)),
                          FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0)
            advance = int32_t(std::lround(double(f->face->glyph->linearHoriAdvance) / 65536.0));
        advances_[key] = advance;
        return {advance, height};
    }

    std::vector<std::string> ListFaces(TPitch pitch) override {
        std::vector<std::string> names;
        // A rasteriser bound to a file lists that one family and ignores the pitch.
        if (!file_.empty()) {
            if (TOpenFace* f = Face({}, false); f && f->face->family_name)
                names.push_back(Utf8ToCp932(f->face->family_name));
            return names;
        }
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
        FcFontSet* set = config_ ? FcFontList(config_, pattern, objects) : nullptr;
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                // fontconfig may leave the spacing out of a pattern, and the preset value then
                // counts the face as proportional.
                int spacing = FC_PROPORTIONAL;
                FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
                // FC_DUAL faces have two widths, one double the other, as with half-width and
                // full-width characters; they count as fixed.
                const bool fixed = spacing == FC_MONO || spacing == FC_DUAL;
                if ((pitch == TPitch::Fixed && !fixed) || (pitch == TPitch::Proportional && fixed)) continue;
                FcChar8* family = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
                std::string name = Utf8ToCp932(reinterpret_cast<const char*>(family));
                // Several faces, such as the weights of one family, can yield the same name, so
                // repeats are dropped.
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // On Windows a leading "@" asks for the face's variant for vertical text; here it selects the
    // same face as the plain name.
    static std::string StripAt(const std::string& face) {
        return !face.empty() && face[0] == '@' ? face.substr(1) : face;
    }

    // The result belongs to the caller, who must destroy it. It is the closest face fontconfig
    // has, with Japanese coverage preferred, and not necessarily the family asked for.
    FcPattern* Match(const std::string& family, bool bold) {
        if (!config_) return nullptr;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        if (bold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
        // Both substitutions must come before FcFontMatch: the first applies the configuration's
        // rules, the second fills in properties still unset.
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        return match;
    }

    // Boldness is part of the key, so a file used both plain and emboldened is opened twice. The
    // returned pointer stays valid for the rasteriser's life, because std::map does not move its
    // entries and none are erased.
    TOpenFace* Open(const std::string& path, int index, bool embolden) {
        const auto key = std::make_tuple(path, index, embolden);
        if (auto it = faces_.find(key); it != faces_.end()) return it->second.face ? &it->second : nullptr;
        TOpenFace& f = faces_[key];
        if (!library_ || FT_New_Face(library_, path.c_str(), index, &f.face) != 0) {
            f.face = nullptr;
            return nullptr;
        }
        f.embolden = embolden;
        // FreeType gives the descender as a negative number below the baseline, hence the sign
        // change.
        double ascent = f.face->ascender, descent = -f.face->descender;
        // The OS/2 table is missing from some font formats; the face's general ascender and
        // descender then stand.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
            os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            ascent = os2->usWinAscent;
            descent = os2->usWinDescent;
        }
        // Without usable metrics the cell becomes exactly one em: 880 above and 120 below the
        // baseline for a 1000-unit em.
        if (ascent + descent <= 0) {
            ascent = f.face->units_per_EM * 0.88;
            descent = f.face->units_per_EM * 0.12;
        }
        f.ascentUnits = ascent;
        f.cellUnits = ascent + descent;
        // Faces without scalable outlines can have no em size, and every size computed from it
        // would be zero. The pointer is reset so that the destructor does not close the face twice
        // and later calls see a failed open.
        if (f.face->units_per_EM == 0) {
            FT_Done_Face(f.face);
            f.face = nullptr;
            return nullptr;
        }
        return &f;
    }

    // The face for a name and boldness: a bold face when one is installed, else the regular one
    // emboldened.
    TOpenFace* Face(const std::string& face, bool bold) {
        // There is no bold sibling to look for here, so a bold request always gets the emboldened
        // file.
        if (!file_.empty()) return Open(file_, 0, bold);
        // Keyed by the name as given, before aliases; two names for the same installed file still
        // share one entry in faces_.
        const auto key = std::make_pair(face, bold);
        if (auto it = chosen_.find(key); it != chosen_.end()) return it->second;
        TOpenFace* result = nullptr;
        const std::string family = InstalledFamilyFor(Cp932ToUtf8(StripAt(face)));
        if (FcPattern* match = Match(family, bold)) {
            FcChar8* file = nullptr;
            // If the match carries no weight it counts as regular, so a bold request gets
            // emboldened.
            int index = 0, weight = FC_WEIGHT_REGULAR;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcBool synthetic = FcFalse;
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            // fontconfig marks a regular face chosen for a bold request as to be emboldened.
            FcPatternGetBool(match, FC_EMBOLDEN, 0, &synthetic);
            // The weight is checked as well as the mark, since a lighter match can come back
            // without one. A regular face has weight 80, below the 180 of demibold.
            const bool embolden = bold && (weight < FC_WEIGHT_DEMIBOLD || synthetic);
            // The file string belongs to the match, so Open has to take its copy before the match
            // is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
                result = Open(reinterpret_cast<const char*>(file), index, embolden);
            FcPatternDestroy(match);
        }
        // A null result is stored as well, so a name without a usable face is looked up only once.
        chosen_[key] = result;
        return result;
    }

    std::string file_;
    FT_Library library_ = nullptr;
    FcConfig* config_ = nullptr;
    // chosen_ and advances_ hold pointers into this map, so its entries must not be erased while
    // those two are in use.
    std::map<std::tuple<std::string, int, bool>, TOpenFace> faces_;
    std::map<std::pair<std::string, bool>, TOpenFace*> chosen_;
    std::map<std::string, bool> installed_;
    std::map<std::tuple<TOpenFace*, int32_t, uint32_t>, int32_t> advances_;
};

}  // namespace

// Gives an object even if FreeType or fontconfig failed to start; HasFace then reports no faces
// and drawing does nothing.
std::unique_ptr<IFontRasterizer> MakeSystemFontRasterizer() {
    return std::make_unique<TFreeTypeRasterizer>();
}

// Opens the file at once, so that a bad path is reported here and not as blank glyphs later. On
// success `error` is left untouched.
std::unique_ptr<IFontRasterizer> MakeFontFileRasterizer(const std::string& path, std::string& error) {
    auto r = std::make_unique<TFreeTypeRasterizer>(path);
    if (!r->Usable()) {
        error = path + ": not a font file FreeType can open";
        return nullptr;
    }
    return r;
}

}  // namespace zuv::platform
