/*
 * Cuts message text into tokens, one character or one whole bracketed tag each, and turns tags
 * into a kind and its arguments. The reader takes tokens from queued texts first, the newest on
 * top, and falls back to the main text when they run out. MessageTokenLength sets the token
 * borders for both reading and measuring, so the two agree on where a tag ends.
 */
#include "scene/MessageLibText.h"

#include <utility>

#include "foundation/uMisc.h"

namespace zuv {
namespace {

// The search stops at the first match, so a new name needs a packed code that no earlier entry
// has.
constexpr TMessageTagInfo kTags[] = {
    {"n", TMessageTag::kN, 0, 1},       {"np", TMessageTag::kNp, 0, 1},    {"nn", TMessageTag::kNn, 1, 1},
    {"nnp", TMessageTag::kNnp, 1, 1},   {"pi", TMessageTag::kPi, 2, 1},    {"pip", TMessageTag::kPip, 2, 1},
    {"c", TMessageTag::kC, 3, 1},       {"s", TMessageTag::kS, 4, 1},      {"sp", TMessageTag::kSp, 4, 1},
    {"p", TMessageTag::kP, 5, 1},       {"pp", TMessageTag::kPp, 5, 1},    {"f", TMessageTag::kF, 6, 1},
    {"w", TMessageTag::kW, 7, 1},       {"spd", TMessageTag::kSpd, 8, 1},  {"rpi", TMessageTag::kRpi, 9, 1},
    {"rs", TMessageTag::kRs, 10, 1},    {"rb", TMessageTag::kRb, 11, 3},   {"rp", TMessageTag::kRp, 12, 1},
    {"rf", TMessageTag::kRf, 13, 1},    {"rc", TMessageTag::kRc, 14, 1},   {"i", TMessageTag::kI, 16, 2},
    {"ip", TMessageTag::kIp, 16, 2},    {"pc", TMessageTag::kPc, 17, 2},   {"pr", TMessageTag::kPr, 18, 2},
    {"lim", TMessageTag::kLim, 20, 2},
};
constexpr TMessageTagInfo kUnknownTag{"", TMessageTag::kUnknown, 0, 0};

bool ParseTagInt(std::string_view text, int32_t& out) {
    int64_t v = 0;
    // Hexadecimal fills all 32 bits (colours), decimal stays a signed 32-bit value.
    const bool hex = text.find('$') != text.npos;
    if (!ParseIntegerText(text, hex ? -int64_t(0xFFFFFFFF) : INT32_MIN, hex ? int64_t(0xFFFFFFFF) : INT32_MAX, v))
        return false;
    // Keeps the low 32 bits: hexadecimal FFFFFFFF arrives as 4294967295 and is stored as -1, with
    // the same bits.
    out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    return true;
}

}  // namespace

const TMessageTagInfo& FindMessageTag(std::string_view name) {
    // Tags are told apart by their packed code, as command names are: letter case and the bits
    // above 7 do not count, nor bytes past the fourth.
    const int32_t code = TagCode(LowerAscii(name));
    for (const TMessageTagInfo& t : kTags)
        if (TagCode(t.name) == code) return t;
    return kUnknownTag;
}

// Two fallbacks let the caller tell an argument that was left out from one that is not a number.
int32_t TMessageTagArgs::Int(size_t i, int32_t missing, int32_t unparsable) const {
    if (!Has(i)) return missing;
    int32_t v = 0;
    return ParseTagInt(elements[i], v) ? v : unparsable;
}

int32_t TMessageTagArgs::Colour(size_t i, int32_t missing, int32_t unparsable) const {
    if (!Has(i)) return missing;
    std::string_view text = elements[i];
    // Declared outside the branch because text becomes a view of it and is still read after the
    // branch ends.
    std::string packed;
    if (const size_t dollar = text.find('$'); dollar != text.npos) {
        size_t digits = dollar + 1;
        while (digits < text.size() && text[digits] == ' ') ++digits;
        // Drops the blanks right after the dollar sign, so "$ FF00" is parsed as "$FF00".
        packed.assign(text.substr(0, dollar + 1)).append(text.substr(digits));
        text = packed;
    }
    int32_t v = 0;
    return ParseTagInt(text, v) ? v : unparsable;
}

TMessageTagArgs ParseMessageTag(std::string_view token) {
    std::string_view inner = TrimBlanks(token);
    // Without its brackets "[rb,a,b]" splits into rb, a and b, so element 0 is the name and
    // arguments start at 1.
    if (inner.size() > 2) inner = inner.substr(1, inner.size() - 2);
    TMessageTagArgs args;
    args.elements = SplitText(inner, ',');
    if (!args.elements.empty()) args.tag = FindMessageTag(args.elements[0]).tag;
    return args;
}

// Zero means the end of the text. Nested brackets belong to the outer tag: "[a[b]c]d" gives 7, and
// a tag never closed takes the rest of the text.
size_t MessageTokenLength(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    if (text[at] != '[') return CharLength(text, at);
    int depth = 0;
    for (size_t i = at; i < text.size(); i += CharLength(text, i)) {
        // Skips longer characters, so a byte inside one is never taken for a bracket.
        if (CharLength(text, i) != 1) continue;
        if (text[i] == '[') ++depth;
        else if (text[i] == ']' && --depth == 0) return i + 1 - at;
    }
    return text.size() - at;
}

void TMessageReader::Clear() {
    text_.clear();
    position_ = 0;
    queue_.clear();
}

void TMessageReader::SetText(std::string text, size_t position) {
    text_ = std::move(text);
    queue_.clear();
    SetPosition(position);
}

void TMessageReader::Queue(std::string text) {
    if (!text.empty()) queue_.emplace_back(std::move(text), 0);
}

// Frames read to their end stay in the queue until the next read, so their positions are checked,
// not just their number.
bool TMessageReader::QueueEmpty() const {
    for (const auto& [text, at] : queue_)
        if (at < text.size()) return false;
    return true;
}

// Loops because a text queued when the one below was already used up leaves several finished
// frames in a row.
void TMessageReader::DropFinishedFrames() {
    while (!queue_.empty() && queue_.back().second >= queue_.back().first.size()) queue_.pop_back();
}

TMessageToken TMessageReader::Next() {
    DropFinishedFrames();
    std::string_view text = queue_.empty() ? std::string_view(text_) : std::string_view(queue_.back().first);
    // A reference, so the advance below moves the main position or the top frame, whichever is
    // being read.
    size_t& at = queue_.empty() ? position_ : queue_.back().second;
    const size_t n = MessageTokenLength(text, at);
    if (n == 0) return {};
    TMessageToken token;
    token.kind = text[at] == '[' ? TMessageToken::TKind::kTag : TMessageToken::TKind::kChar;
    token.text.assign(text.substr(at, n));
    at += n;
    return token;
}

void TMessageReader::Restore(TMark mark) {
    // The mark holds no text, only a position, which is limited in case the main text is now
    // shorter.
    position_ = std::min(mark.position, text_.size());
    queue_ = std::move(mark.queue);
}

std::string PrepareMessageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = CharLength(text, i);
        if (n == 1 && text[i] == '\r') {
            out += "[n]";
            // CR LF counts as one break, so it gives a single tag; a lone LF is copied through
            // unchanged.
            i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

// Text inside a tag does not count, not even the base of an rb tag, and a stray closing bracket is
// ignored.
bool HasVisibleText(std::string_view text) {
    int depth = 0;
    for (TCharView c : Chars(text)) {
        if (c.Is('[')) ++depth;
        else if (c.Is(']')) depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0) return true;
    }
    return false;
}

// Compares whole characters; a plain byte search could match across two neighbours.
bool CharSetHas(std::string_view set, std::string_view c) {
    if (c.empty()) return false;
    for (TCharView s : Chars(set))
        if (s.bytes == c) return true;
    return false;
}

// With w 32 and pitch 2, a two-byte character adds 34 and a one-byte character 18, the pitch after
// the last one included. An rb tag adds the width of its first argument; other tags add nothing.
int32_t MessageRunWidth(std::string_view text, int32_t w, int32_t pitch) {
    int64_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = MessageTokenLength(text, i);
        if (text[i] == '[') {
            const TMessageTagArgs tag = ParseMessageTag(text.substr(i, n));
            if (tag.tag == TMessageTag::kRb && tag.Has(2)) width += MessageRunWidth(tag.elements[1], w, pitch);
        } else {
            width += (n == 2 ? w : w / 2) + int64_t(pitch);
        }
        i += n;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

}  // namespace zuv
