// The built-in text functions: lengths, searches, copies, case and width conversions,
// replacing, splitting, formatting and regular expressions. Texts are code page 932 and every
// scan walks by characters.
#include <algorithm>
#include <cstdio>

#include "extensions/uBregExpLib.h"
#include "foundation/uMisc.h"
#include "script/ZuvScriptBuiltins.h"

namespace zuv {
namespace {

// The byte position (0-based) of `sub` in `text` starting at a character boundary, or npos.
size_t FindAtCharacter(const std::string& text, const std::string& sub) {
    // An empty `sub` counts as absent; without this test it would match at once at position 0.
    if (sub.empty() || sub.size() > text.size()) return std::string::npos;
    for (size_t i = 0; i + sub.size() <= text.size();) {
        if (text.compare(i, sub.size(), sub) == 0) return i;
        // Stepping over a trail byte together with its lead byte keeps `sub` from matching inside
        // a two-byte character. In the bytes 83 41 41 a search for 41 skips from 0 to 2 and
        // returns 2, not 1. A lead byte that ends the text counts as one byte.
        i += IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return std::string::npos;
}

// Bytes start … start + count - 1 (1-based) of the text, clamped to what exists.
std::string ByteCopy(const std::string& text, int32_t start, int32_t count) {
    // A start of zero or below counts as 1 and leaves the count as it is, so start -3 with count 2
    // gives the first two bytes.
    int64_t from = std::max<int64_t>(start, 1) - 1;
    if (from >= static_cast<int64_t>(text.size()) || count <= 0) return {};
    // With five bytes, start 4 and count 10, `from` is 3 and two bytes remain, so n is 2. The cut
    // goes by bytes and can split a two-byte character.
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(text.size()) - from);
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(n));
}

// A list as a result: its length in ResultInt, its first 16 entries in ResultStr.
void ReturnList(TZuvCommand& c, const std::vector<std::string>& list) {
    c.ClearResults();
    c.Set(ResultInt, 0, static_cast<int32_t>(list.size()));
    // Entries past the sixteenth are dropped, but ResultInt keeps the full length: 20 pieces
    // report 20 and fill 16 texts.
    for (size_t i = 0; i < list.size() && i < 16; ++i) c.Set(ResultStr, static_cast<int>(i), list[i]);
}

void Length(TZuvCommand& c) { c.ReturnInt(static_cast<int32_t>(CharCount(c.Text(1)))); }

// The limit is applied before the cast, so a huge size cannot turn negative.
void ByteLength(TZuvCommand& c) { c.ReturnInt(static_cast<int32_t>(std::min<size_t>(c.Text(1).size(), INT32_MAX))); }

// The 1-based character position of element 1 in element 2, both lower-cased (0 when absent).
void Position(TZuvCommand& c) {
    const std::string sub = LowerCaseName(c.Text(1)), text = LowerCaseName(c.Text(2));
    c.ReturnInt(static_cast<int32_t>(CharPos(sub, text)));
}

// The same as a 1-based byte position.
void BytePosition(TZuvCommand& c) {
    // The search runs on the lower-cased copies, so the position fits the original text only as
    // long as LowerCaseName leaves byte lengths unchanged.
    const std::string sub = LowerCaseName(c.Text(1)), text = LowerCaseName(c.Text(2));
    const size_t p = FindAtCharacter(text, sub);
    c.ReturnInt(p == std::string::npos ? 0 : static_cast<int32_t>(p + 1));
}

void Copy(TZuvCommand& c) {
    // The elements are read into locals one after another because C++ does not fix the order in
    // which call arguments are evaluated.
    const std::string text = c.Text(1);
    const int32_t start = c.Int(2), count = c.Int(3);
    c.ReturnText(CharCopy(text, start, count));
}

void ByteCopyCommand(TZuvCommand& c) {
    const std::string text = c.Text(1);
    const int32_t start = c.Int(2), count = c.Int(3);
    c.ReturnText(ByteCopy(text, start, count));
}

void Upper(TZuvCommand& c) { c.ReturnText(UpperAscii(c.Text(1))); }
void Lower(TZuvCommand& c) { c.ReturnText(LowerCaseName(c.Text(1))); }
// The trimmed part is copied into its own string while the temporary from c.Text(1) still exists.
void Trim(TZuvCommand& c) { c.ReturnText(std::string(TrimBlanks(c.Text(1)))); }
void HalfWidth(TZuvCommand& c) { c.ReturnText(ZenkakuToHankaku(c.Text(1))); }
void FullWidth(TZuvCommand& c) { c.ReturnText(HankakuToZenkaku(c.Text(1))); }

void Replace(TZuvCommand& c) {
    const std::string text = c.Text(1), from = c.Text(2), to = c.Text(3);
    c.ReturnText(ReplaceAllNoCase(text, from, to));
}

void Divide(TZuvCommand& c) {
    const std::string sep = c.Text(1), text = c.Text(2);
    // Only the value 1 turns skipping on; other numbers keep blank pieces.
    const bool skipBlanks = c.Int(3) == 1;
    std::vector<std::string> pieces;
    // An empty separator gives an empty list, so ResultInt is 0 and the text does not come back as
    // a single piece.
    if (!sep.empty()) pieces = SplitText(text, TSeparator::Of(sep), skipBlanks, 0, true);
    ReturnList(c, pieces);
}

void Format(TZuvCommand& c) {
    std::string out;
    // Elements come in pairs, a format at 1, 3, 5 … and its value right after it. An omitted
    // format skips its value too.
    for (size_t k = 1; k < c.Count(); k += 2) {
        if (!c.Given(k)) continue;
        const std::string format = c.Text(k);
        const TReturnValue v = c.Value(k + 1);
        // The success flag is not used: a format that fails adds nothing to `out`, and the pairs
        // around it still appear in the result.
        FormatScriptValue(format, v.kind, v.number, v.text, out);
    }
    c.ReturnText(out);
}

void Match(TZuvCommand& c) {
    const std::string pattern = c.Brace(1), text = c.Text(2);
    ReturnList(c, RegexMatch(pattern, text));
}

void Substitute(TZuvCommand& c) {
    const std::string pattern = c.Brace(1), text = c.Text(2);
    // No separate replacement text is passed, so the pattern element has to carry it.
    c.ReturnText(RegexSubst(pattern, text));
}

// Names that share a handler behave identically. For `bmat` and `bspl`, and for `bsub` and `btra`,
// the pattern alone decides what is done, since the handler does not look at the command's name.
constexpr auto kCommands = MakeBuiltinTable({
    {"len", &Length},
    {"hlen", &ByteLength},
    {"pos", &Position},
    {"hpos", &BytePosition},
    {"cpy", &Copy},
    {"copy", &Copy},
    {"hcpy", &ByteCopyCommand},
    {"upc", &Upper},
    {"lowc", &Lower},
    {"trim", &Trim},
    {"hanc", &HalfWidth},
    {"zenc", &FullWidth},
    {"rep", &Replace},
    {"div", &Divide},
    {"fmt", &Format},
    {"bmat", &Match},
    {"bspl", &Match},
    {"bsub", &Substitute},
    {"btra", &Substitute},
});

}  // namespace

// The handlers are local to this file and are reached only through this table.
std::span<const TBuiltinEntry> TextCommands() { return kCommands.Entries(); }

// ---- formatter ---------------------------------------------------------------------------------

bool FormatScriptValue(const std::string& format, TValueKind kind, int32_t number, const std::string& text,
                       std::string& out) {
    // Upper limit for both width and precision; a larger number makes the whole format fail.
    constexpr int kMaxField = 1024;
    // Output is collected here and joined to `out` only at the end, so a failure halfway leaves
    // `out` untouched.
    std::string result;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(format[i]);
        // Both bytes are copied at once to keep the scan in step. A trail byte can itself look
        // like a lead byte and would then swallow a '%' that follows it.
        if (IsLeadByte(c) && i + 1 < format.size()) {
            result.append(format, i, 2);
            ++i;
            continue;
        }
        if (c != '%') {
            result += static_cast<char>(c);
            continue;
        }
        if (++i >= format.size()) return false;
        // Handled before `used` is tested, so "%d%%" needs just the one value.
        if (format[i] == '%') {
            result += '%';
            continue;
        }
        if (used) return false;  // only one argument exists
        used = true;
        // An argument index may only name the single argument.
        size_t j = i;
        bool nonZero = false;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') nonZero |= format[j++] != '0';
        // Digits are an index only if a colon follows, which is why j looks ahead while i stays.
        // In "%0:5d" the 0 is the index and 5 the width; in "%5d" i has not moved and 5 is read as
        // the width.
        if (j < format.size() && format[j] == ':') {
            if (j == i || nonZero) return false;
            i = j + 1;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        // Leaves v at -1 when there are no digits. It returns false only above the limit, which is
        // tested per digit so that n cannot overflow.
        auto readNumber = [&](int& v) {
            v = -1;
            size_t start = i;
            int64_t n = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                n = n * 10 + (format[i] - '0');
                if (n > kMaxField) return false;
                ++i;
            }
            if (i > start) v = static_cast<int>(n);
            return true;
        };
        int width = -1, precision = -1;
        if (!readNumber(width)) return false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(precision)) return false;
            // A point without digits means 0, unlike -1 for no precision: "%.s" gives an empty
            // text, "%s" the whole one.
            if (precision < 0) precision = 0;
        }
        if (i >= format.size()) return false;
        // Setting this bit folds ASCII capitals to small letters, so "%D" works like "%d".
        char type = static_cast<char>(format[i] | 0x20);
        std::string field;
        if (type == 'd' || type == 'u' || type == 'x') {
            if (kind != TValueKind::Integer) return false;
            char buf[32];
            bool negative = type == 'd' && number < 0;
            // Negating as unsigned also works for the smallest number, giving 2147483648 where a
            // signed negation would overflow. For 'u' and 'x' a negative number shows its bit
            // pattern, so -1 becomes 4294967295 or FFFFFFFF.
            uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
            std::snprintf(buf, sizeof buf, type == 'x' ? "%X" : "%u", magnitude);
            field = buf;
            // Precision is the least number of digits, without the sign, which is added
            // afterwards: "%.5d" of -42 becomes 00042, then -00042.
            if (precision > 0 && static_cast<int>(field.size()) < precision)
                field.insert(0, static_cast<size_t>(precision) - field.size(), '0');
            if (negative) field.insert(0, 1, '-');
        } else if (type == 's') {
            if (kind != TValueKind::Text && kind != TValueKind::Object) return false;
            field = text;
            if (precision >= 0 && static_cast<int>(field.size()) > precision) {
                // Cut at a character boundary.
                size_t cut = 0;
                while (cut < field.size()) {
                    size_t n = IsLeadByte(static_cast<unsigned char>(field[cut])) && cut + 1 < field.size() ? 2 : 1;
                    // With precision 3 and two two-byte characters, cut reaches 2; the next step
                    // would reach 4, so two bytes are kept.
                    if (cut + n > static_cast<size_t>(precision)) break;
                    cut += n;
                }
                field.resize(cut);
            }
        } else {
            return false;
        }
        // Width counts bytes and never shortens a field. Padding is blanks even for "%05d", where
        // 05 reads as 5: 42 becomes three blanks and 42, or with '-' 42 and three blanks.
        if (width > 0 && static_cast<int>(field.size()) < width) {
            size_t pad = static_cast<size_t>(width) - field.size();
            if (left)
                field.append(pad, ' ');
            else
                field.insert(0, pad, ' ');
        }
        result += field;
    }
    out += result;
    return true;
}

}  // namespace zuv
