// Half-width <-> full-width conversion over the engine's fixed character tables.
#include <array>

#include "foundation/uMisc.h"

namespace zuv {

namespace {

// The tables as code page 932 bytes. Position n of a half-width table pairs with character n of
// the full-width table beside it (two bytes each).

// " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
constexpr std::string_view kHalfLetters = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// "　ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
constexpr std::string_view kFullLetters =
    "\x81\x40\x82\x81\x82\x82\x82\x83\x82\x84\x82\x85\x82\x86\x82\x87"
    "\x82\x88\x82\x89\x82\x8A\x82\x8B\x82\x8C\x82\x8D\x82\x8E\x82\x8F"
    "\x82\x90\x82\x91\x82\x92\x82\x93\x82\x94\x82\x95\x82\x96\x82\x97"
    "\x82\x98\x82\x99\x82\x9A\x82\x60\x82\x61\x82\x62\x82\x63\x82\x64"
    "\x82\x65\x82\x66\x82\x67\x82\x68\x82\x69\x82\x6A\x82\x6B\x82\x6C"
    "\x82\x6D\x82\x6E\x82\x6F\x82\x70\x82\x71\x82\x72\x82\x73\x82\x74"
    "\x82\x75\x82\x76\x82\x77\x82\x78\x82\x79";
// "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｯｬｭｮ"
constexpr std::string_view kHalfKana =
    "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0"
    "\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0"
    "\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xA6\xDD\xA7\xA8"
    "\xA9\xAA\xAB\xAF\xAC\xAD\xAE";
// "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンァィゥェォッャュョ"
constexpr std::string_view kFullKana =
    "\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\x83\x4A\x83\x4C\x83\x4E"
    "\x83\x50\x83\x52\x83\x54\x83\x56\x83\x58\x83\x5A\x83\x5C\x83\x5E"
    "\x83\x60\x83\x63\x83\x65\x83\x67\x83\x69\x83\x6A\x83\x6B\x83\x6C"
    "\x83\x6D\x83\x6E\x83\x71\x83\x74\x83\x77\x83\x7A\x83\x7D\x83\x7E"
    "\x83\x80\x83\x81\x83\x82\x83\x84\x83\x86\x83\x88\x83\x89\x83\x8A"
    "\x83\x8B\x83\x8C\x83\x8D\x83\x8F\x83\x92\x83\x93\x83\x40\x83\x42"
    "\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87";
// The digits 1..9 and 0, then the ASCII symbols, the apostrophe last.
constexpr std::string_view kHalfSymbols =
    "\x31\x32\x33\x34\x35\x36\x37\x38\x39\x30\x2D\x5E\x5C\x21\x22\x23"
    "\x24\x25\x26\x28\x29\x3D\x7E\x7C\x40\x5B\x60\x7B\x3B\x3A\x5D\x2B"
    "\x2A\x7D\x2C\x2E\x2F\x3C\x3E\x3F\x5F\x27";
// "１２３４５６７８９０－＾￥！”＃＄％＆（）＝～｜＠［‘｛；：］＋＊｝、．／＜＞？＿’"
constexpr std::string_view kFullSymbols =
    "\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55\x82\x56\x82\x57"
    "\x82\x58\x82\x4F\x81\x7C\x81\x4F\x81\x8F\x81\x49\x81\x68\x81\x94"
    "\x81\x90\x81\x93\x81\x95\x81\x69\x81\x6A\x81\x81\x81\x60\x81\x62"
    "\x81\x97\x81\x6D\x81\x65\x81\x6F\x81\x47\x81\x46\x81\x6E\x81\x7B"
    "\x81\x96\x81\x70\x81\x41\x81\x44\x81\x5E\x81\x83\x81\x84\x81\x48"
    "\x81\x51\x81\x66";
// "ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ"
constexpr std::string_view kVoicedBase =
    "\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xCA"
    "\xCB\xCC\xCD\xCE";
// "ガギグゲゴザジズゼゾダヂヅデドバビブベボ"
constexpr std::string_view kVoicedFull =
    "\x83\x4B\x83\x4D\x83\x4F\x83\x51\x83\x53\x83\x55\x83\x57\x83\x59"
    "\x83\x5B\x83\x5D\x83\x5F\x83\x61\x83\x64\x83\x66\x83\x68\x83\x6F"
    "\x83\x72\x83\x75\x83\x78\x83\x7B";
// "ﾊﾋﾌﾍﾎ"
constexpr std::string_view kSemiVoicedBase =
    "\xCA\xCB\xCC\xCD\xCE";
// "パピプペポ"
constexpr std::string_view kSemiVoicedFull =
    "\x83\x70\x83\x73\x83\x76\x83\x79\x83\x7C";
// "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"
constexpr std::string_view kHalfVoicedPairs =
    "\xB6\xDE\xB7\xDE\xB8\xDE\xB9\xDE\xBA\xDE\xBB\xDE\xBC\xDE\xBD\xDE"
    "\xBE\xDE\xBF\xDE\xC0\xDE\xC1\xDE\xC2\xDE\xC3\xDE\xC4\xDE\xCA\xDE"
    "\xCB\xDE\xCC\xDE\xCD\xDE\xCE\xDE\xCA\xDF\xCB\xDF\xCC\xDF\xCD\xDF"
    "\xCE\xDF";
// "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ"
constexpr std::string_view kFullVoicedPairs =
    "\x83\x4B\x83\x4D\x83\x4F\x83\x51\x83\x53\x83\x55\x83\x57\x83\x59"
    "\x83\x5B\x83\x5D\x83\x5F\x83\x61\x83\x64\x83\x66\x83\x68\x83\x6F"
    "\x83\x72\x83\x75\x83\x78\x83\x7B\x83\x70\x83\x73\x83\x76\x83\x79"
    "\x83\x7C";

constexpr uint8_t kVoicingMark = 222;      // "ﾞ"
constexpr uint8_t kSemiVoicingMark = 223;  // "ﾟ"
constexpr size_t kPlainCount = 150;
constexpr size_t kVoicedPairCount = 25;

// Lookups built once from the tables. A double-byte character is indexed by (lead - 0x80) * 256 +
// trail; its entry is 0 (not in the tables), 1..150 (plain pair n - 1) or 151..175 (voiced pair).
struct TWidthTables {
    std::string halfPlain;                   // 150 one-byte characters
    std::string fullPlain;                   // 150 two-byte characters
    std::array<int16_t, 256> halfIndex{};    // -1 when the byte is not in the half-width table
    std::array<int16_t, 256> voicedIndex{};  // position in the voicing base table, or -1
    std::array<int16_t, 256> semiIndex{};    // position in the semi-voicing base table, or -1
    std::array<uint8_t, 128 * 256> fullIndex{};

    static size_t FullKey(uint8_t lead, uint8_t trail) { return size_t(lead - 0x80) * 256 + trail; }

    TWidthTables() {
        halfPlain = std::string(kHalfLetters) + std::string(kHalfKana) + std::string(kHalfSymbols);
        fullPlain = std::string(kFullLetters) + std::string(kFullKana) + std::string(kFullSymbols);
        halfIndex.fill(-1);
        voicedIndex.fill(-1);
        semiIndex.fill(-1);
        // Filled backwards so that the first occurrence wins should a character repeat.
        for (size_t n = kPlainCount; n-- > 0;) {
            halfIndex[static_cast<uint8_t>(halfPlain[n])] = static_cast<int16_t>(n);
            fullIndex[FullKey(static_cast<uint8_t>(fullPlain[2 * n]), static_cast<uint8_t>(fullPlain[2 * n + 1]))] =
                static_cast<uint8_t>(n + 1);
        }
        for (size_t n = kVoicedBase.size(); n-- > 0;) voicedIndex[static_cast<uint8_t>(kVoicedBase[n])] = int16_t(n);
        for (size_t n = kSemiVoicedBase.size(); n-- > 0;)
            semiIndex[static_cast<uint8_t>(kSemiVoicedBase[n])] = int16_t(n);
        for (size_t n = kVoicedPairCount; n-- > 0;)
            fullIndex[FullKey(static_cast<uint8_t>(kFullVoicedPairs[2 * n]),
                              static_cast<uint8_t>(kFullVoicedPairs[2 * n + 1]))] =
                static_cast<uint8_t>(kPlainCount + 1 + n);
    }
};

const TWidthTables& Tables() {
    static const TWidthTables t;
    return t;
}

}  // namespace

std::string HankakuToZenkaku(std::string_view text) {
    const TWidthTables& t = Tables();
    std::string out;
    out.reserve(text.size() * 2);
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(c) && i + 1 < n) {
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        const uint8_t next = i + 1 < n ? static_cast<uint8_t>(text[i + 1]) : 0;
        if (t.semiIndex[c] >= 0 && next == kSemiVoicingMark) {
            out.append(kSemiVoicedFull.substr(size_t(t.semiIndex[c]) * 2, 2));
            i += 2;
        } else if (t.voicedIndex[c] >= 0 && next == kVoicingMark) {
            out.append(kVoicedFull.substr(size_t(t.voicedIndex[c]) * 2, 2));
            i += 2;
        } else {
            // Anything outside the tables (controls, the half-width punctuation, a stray mark)
            // becomes the full-width space, which is the first full-width entry.
            const size_t at = t.halfIndex[c] >= 0 ? size_t(t.halfIndex[c]) : 0;
            out.append(t.fullPlain, at * 2, 2);
            ++i;
        }
    }
    return out;
}

std::string ZenkakuToHankaku(std::string_view text) {
    const TWidthTables& t = Tables();
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (!(IsLeadByte(c) && i + 1 < n)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const uint8_t entry = t.fullIndex[TWidthTables::FullKey(c, static_cast<uint8_t>(text[i + 1]))];
        if (entry > kPlainCount) out.append(kHalfVoicedPairs.substr((entry - kPlainCount - 1) * 2, 2));
        else if (entry > 0) out += t.halfPlain[entry - 1];
        else out += ' ';
        i += 2;
    }
    return out;
}

}  // namespace zuv
