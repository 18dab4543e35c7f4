/*
 * Makes bitmap fonts from TrueType or OpenType faces and draws their pages as PNG pictures.
 * RunZuvFont picks the command. Build collects character codes from AllCodePageCharacters or
 * CharactersOfText, has BuildBitmapFont rasterize them into a TBitmapFontSet and writes the
 * result; Show reads such a set back and draws one page. Both rely on the same layout: 256 cells
 * to a page, 16 to a row, with glyph number 0 meaning that a code has no glyph. Characters travel
 * as code page 932 numbers, the lead byte in the high half.
 */
#include "FontTool.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/uMisc.h"
#include "graphics/ARGB8888Font.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/uImageFile.h"
#include "platform/GameFiles.h"
#include "platform/SystemFonts.h"
#include "platform/TextCodec.h"

namespace zuv::fonttool {

namespace {

const char kHelp[] =
    "usage: zuvfont build FONTFILE OUT.of --size N [--chars FILE]\n"
    "       zuvfont show IN.of OUT.png [--page P]\n"
    "\n"
    "build  renders the TrueType/OpenType face FONTFILE into a bitmap font of N x N pixel cells\n"
    "       (1-255) for the characters of FILE (UTF-8 text; default: every character of code\n"
    "       page 932). Name it NAME.of (horizontal) or @NAME.of (vertical) under system\\font\\.\n"
    "show   draws glyph page P (default 0) of a bitmap font, white over black, as a PNG.\n";

// 0x8140 gives the two bytes 81 40, lead byte first as in code page 932 text, and 0x41 gives one
// byte.
std::string CodeBytes(uint32_t code) {
    std::string s;
    if (code > 0xFF) s.push_back(char(code >> 8));
    s.push_back(char(code & 0xFF));
    return s;
}

// Valid bytes are not enough: the code must also convert to something other than U+FFFD, the
// replacement character, whose UTF-8 form is searched for here.
bool IsCharacter(uint32_t code) {
    const std::string bytes = CodeBytes(code);
    return platform::IsValidCp932(bytes) && platform::Cp932ToUtf8(bytes).find("\xEF\xBF\xBD") == std::string::npos;
}

int Build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> plain;
    long size = 0;
    std::string charsFile;
    for (size_t i = 1; i < args.size(); ++i) {
        // An option that comes last has no value to take, so it falls through and counts as a file
        // name.
        if ((args[i] == "--size" || args[i] == "--chars") && i + 1 < args.size()) {
            if (args[i] == "--size") {
                char* end = nullptr;
                size = std::strtol(args[i + 1].c_str(), &end, 10);
                // Text after the digits spoils the whole value: "16px" stops at the p and becomes
                // 0, which the range check below refuses.
                if (*end != '\0') size = 0;
            } else {
                charsFile = args[i + 1];
            }
            ++i;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2 || size < 1 || size > 255) {
        err << "zuvfont: build needs FONTFILE OUT.of and --size N (1-255)\n";
        return 2;
    }
    std::vector<uint32_t> codes = AllCodePageCharacters();
    if (!charsFile.empty()) {
        std::string text;
        if (!platform::ReadFileBytes(charsFile, text)) {
            err << "zuvfont: " << charsFile << ": cannot be read\n";
            return 1;
        }
        codes = CharactersOfText(text);
    }
    std::string error;
    auto face = platform::MakeFontFileRasterizer(plain[0], error);
    if (!face) {
        err << "zuvfont: " << error << "\n";
        return 1;
    }
    const TBitmapFontSet set = BuildBitmapFont(*face, codes, int32_t(size));
    TMemoryStream s;
    WriteBitmapFontSet(s, set);
    if (!platform::WriteFileAtomic(plain[1], s.Bytes(), &error)) {
        err << "zuvfont: " << plain[1] << ": " << error << "\n";
        return 1;
    }
    // 65279 is the limit of 255 * 256 - 1 that BuildBitmapFont puts on the number of codes; the
    // two have to change together.
    out << plain[1] << ": " << std::min<size_t>(codes.size(), 65279) << " characters, " << set.pageCount
        << " pages of " << set.pageWidth << "x" << set.pageHeight << "\n";
    return 0;
}

int Show(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> plain;
    long page = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--page" && i + 1 < args.size()) page = std::strtol(args[++i].c_str(), nullptr, 10);
        else plain.push_back(args[i]);
    }
    if (plain.size() != 2) {
        err << "zuvfont: show needs IN.of OUT.png\n";
        return 2;
    }
    std::string bytes;
    if (!platform::ReadFileBytes(plain[0], bytes)) {
        err << "zuvfont: " << plain[0] << ": cannot be read\n";
        return 1;
    }
    TBitmapFontSet set;
    try {
        TMemoryStream s(std::move(bytes));
        bool shortPages = false;
        ReadBitmapFontSet(s, plain[0], set, shortPages);
        // A file that ends early gives a warning, and the page is still drawn from what was read.
        if (shortPages) err << "zuvfont: " << plain[0] << ": the file ends before its last page\n";
    } catch (const EZuvError& e) {
        err << "zuvfont: " << e.what() << "\n";
        return 1;
    }
    if (page < 0 || page >= set.pageCount) {
        err << "zuvfont: " << plain[0] << " has no page " << page << " (" << set.pageCount << " pages)\n";
        return 1;
    }
    TARGB8888 img;
    img.SetSize(set.pageWidth, set.pageHeight);
    std::fill(img.Pixels(), img.Pixels() + size_t(set.pageWidth) * size_t(set.pageHeight), 0xFF000000u);
    int shown = 0;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const int32_t m = MappedCode(code);
        // Code 0 aside, a code that maps to 0 has no slot of its own, so it is passed over.
        if (m == 0 && code != 0) continue;
        const uint16_t g = set.GlyphOf(code);
        if (g == 0 || g / 256 != page) continue;
        // The cell follows from the glyph number: 300 lies on page 1, in column 300 % 16 = 12 and
        // row (300 / 16) % 16 = 2.
        DrawBitmapGlyph(img, set, (g % 16) * set.cellWidth, ((g / 16) % 16) * set.cellHeight, 0xFFFFFFFF,
                        set.cellWidth, set.cellHeight, code);
        ++shown;
    }
    TMemoryStream png;
    EncodePng(png, img.Pixels(), img.Width(), img.Height(), size_t(img.Width()), false);
    std::string error;
    if (!platform::WriteFileAtomic(plain[1], png.Bytes(), &error)) {
        err << "zuvfont: " << plain[1] << ": " << error << "\n";
        return 1;
    }
    out << plain[1] << ": page " << page << ", " << shown << " glyphs\n";
    return 0;
}

}  // namespace

std::vector<uint32_t> AllCodePageCharacters() {
    std::vector<uint32_t> codes;
    for (uint32_t b = 0x20; b < 0x100; ++b) {
        if (IsLeadByte(b)) {
            for (uint32_t t = 0x40; t <= 0xFC; ++t)
                if (t != 0x7F && IsCharacter(b * 256 + t)) codes.push_back(b * 256 + t);
        } else if (b != 0x7F && IsCharacter(b)) {
            codes.push_back(b);
        }
    }
    // Single-byte codes above the first lead bytes are met after two-byte ones, 0xA1 after 0x8140
    // for example, so the list is not yet in order of value.
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::vector<uint32_t> CharactersOfText(const std::string& utf8) {
    std::vector<uint32_t> codes;
    std::set<uint32_t> seen;
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The length comes from the first byte alone. A stray continuation byte counts as one, so
        // the loop always moves on, and substr shortens a sequence cut off at the end.
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const std::string one = utf8.substr(i, n);
        i += n;
        if (one == "\n" || one == "\r") continue;
        const std::string sjis = platform::Utf8ToCp932(one);
        // A "?" that was not in the text stands for a character code page 932 lacks; it is
        // dropped, while a real question mark is kept.
        if (sjis.empty() || (sjis == "?" && one != "?")) continue;
        const uint32_t code = sjis.size() == 2 ? uint32_t(uint8_t(sjis[0])) * 256 + uint8_t(sjis[1]) : uint8_t(sjis[0]);
        // Repeats are dropped and the order of first appearance is kept, which decides the glyph
        // numbers.
        if (seen.insert(code).second) codes.push_back(code);
    }
    return codes;
}

TBitmapFontSet BuildBitmapFont(platform::IFontRasterizer& face, const std::vector<uint32_t>& codes,
                               int32_t size) {
    TBitmapFontSet set;
    set.glyphNumber.assign(kBitmapFontCodes, 0);
    set.widthFactor.assign(kBitmapFontCodes, 0);
    set.heightFactor.assign(kBitmapFontCodes, 0);
    for (int i = 0; i < 256; ++i) set.palette[size_t(i)] = (uint32_t(i) << 24) | 0xFFFFFF;
    set.cellWidth = set.cellHeight = size;
    set.pageWidth = set.pageHeight = 16 * size;
    const size_t pageSize = size_t(set.pageWidth) * size_t(set.pageHeight);
    // Glyph numbers start at 1, so 255 pages of 256 cells hold one glyph fewer than they have
    // cells.
    const size_t count = std::min<size_t>(codes.size(), 255 * 256 - 1);
    // Rounds up, counting the unused cell 0: 255 glyphs fit on one page and 256 need two.
    set.pageCount = int32_t((count + 1 + 255) / 256);
    set.pages.assign(size_t(set.pageCount) * pageSize, 0);
    for (size_t n = 0; n < count; ++n) {
        const uint32_t code = codes[n];
        const int32_t m = MappedCode(code);
        // The first code to reach a slot keeps it. A skipped code leaves its cell blank, because g
        // follows the position in codes.
        if (m == 0 || set.glyphNumber[size_t(m)] != 0) continue;
        const uint32_t g = uint32_t(n + 1);
        set.glyphNumber[size_t(m)] = uint16_t(g);
        const int32_t advance = face.MeasureGlyph("", 64, code).width;
        // Measured at 64 and doubled, so an advance of 64 gives 128, equal to the height factor,
        // and 32 gives 64. The clamp keeps the result within a byte and above 0.
        set.widthFactor[size_t(m)] = uint8_t(std::clamp(advance * 2, 1, 255));
        set.heightFactor[size_t(m)] = 128;
        const std::vector<uint8_t> glyph = RasterizeGlyph(face, "", code, size, size, 4, 0);
        uint8_t* page = set.pages.data() + size_t(g / 256) * pageSize;
        const size_t left = size_t(g % 16) * size_t(size), top = size_t((g / 16) % 16) * size_t(size);
        for (int32_t y = 0; y < size; ++y)
            std::copy_n(glyph.data() + size_t(y) * size_t(size), size_t(size),
                        page + (top + size_t(y)) * size_t(set.pageWidth) + left);
    }
    return set;
}

int RunZuvFont(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << kHelp;
        // Without arguments the help goes to err with status 2; when asked for, it goes to out
        // with status 0.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "build") return Build(args, out, err);
    if (args[0] == "show") return Show(args, out, err);
    err << "zuvfont: unknown command \"" << args[0] << "\"\n" << kHelp;
    return 2;
}

}  // namespace zuv::fonttool
