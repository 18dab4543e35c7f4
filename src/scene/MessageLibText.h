// The marked-up text of a message window, read as tokens: one character (one or two bytes) or an
// in-text tag "[name,arg,...]" with its elements. Text inserted by tags (ruby bases, centred and
// right-aligned runs) goes into a queue of nested frames that is typed before the text that
// follows the tag, so a tag inside an inserted text never loses what comes after it. Everything
// here walks by characters: trail bytes of ー, ゼ and ゾ are "[" or "]" and never open or close a
// tag.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// The tags a message text may hold. Names are matched without regard to letter case.
enum class TMessageTag : uint8_t {
    kUnknown,
    kN, kNp, kNn, kNnp,      // new lines
    kPi, kPip,               // pitch and line spacing
    kC,                      // colour
    kS, kSp,                 // size
    kP, kPp,                 // cursor position
    kF,                      // font slot
    kW,                      // wait
    kSpd,                    // character delay
    kRpi, kRs, kRb, kRp, kRf, kRc,  // ruby
    kI, kIp,                 // advance along the line
    kPc, kPr,                // centred and right-aligned runs
    kLim,                    // width limit
};

struct TMessageTagInfo {
    std::string_view name;
    TMessageTag tag;
    uint8_t disableBit;   // the bit of the window's tag-disable mask that suppresses the tag
    uint8_t minElements;  // fewer elements (the name counts) and the tag is ignored
};

// The row of a tag name (any letter case); a row with kUnknown for other names.
const TMessageTagInfo& FindMessageTag(std::string_view name);

// A tag split into its elements; element 0 is the name as written.
struct TMessageTagArgs {
    TMessageTag tag = TMessageTag::kUnknown;
    std::vector<std::string> elements;

    bool Has(size_t i) const { return i < elements.size(); }
    // Element i as a decimal or "$" hexadecimal 32-bit integer (hexadecimal wraps, so "$ffffffff"
    // is -1); `missing` when there is no element i, `unparsable` when it does not read. Elements
    // are not trimmed.
    int32_t Int(size_t i, int32_t missing, int32_t unparsable) const;
    // As Int, except that blanks after the "$" are skipped: the window writes its own colours
    // blank-padded ("$%8x"), and they must read back as written.
    int32_t Colour(size_t i, int32_t missing, int32_t unparsable) const;
};

// Splits a whole tag token ("[...]") into its elements: trimmed of blanks, the brackets removed
// when the token is longer than 2 bytes, split at top-level commas.
TMessageTagArgs ParseMessageTag(std::string_view token);

struct TMessageToken {
    enum class TKind : uint8_t { kEnd, kChar, kTag };
    TKind kind = TKind::kEnd;
    std::string text;  // the character's bytes, or the whole tag token with its brackets
};

// The byte length of the token at `at`: a character, or a tag running to the "]" that closes its
// first "[" (nested brackets deepen it), or to the end of the text when unterminated.
size_t MessageTokenLength(std::string_view text, size_t at);

class TMessageReader {
public:
    // Where reading stands: the read position in the main text and the queue's frames.
    struct TMark {
        size_t position = 0;
        std::vector<std::pair<std::string, size_t>> queue;
    };

    void Clear();
    void Append(std::string_view text) { text_.append(text); }
    void SetText(std::string text, size_t position = 0);
    const std::string& Text() const { return text_; }
    size_t Position() const { return position_; }
    void SetPosition(size_t position) { position_ = std::min(position, text_.size()); }

    // Inserts text to be read before anything not yet read, the rest of an inserted text included.
    void Queue(std::string text);
    bool QueueEmpty() const;
    // No token left in the queue or the main text.
    bool AtEnd() const { return QueueEmpty() && position_ >= text_.size(); }

    TMessageToken Next();

    TMark Mark() const { return {position_, queue_}; }
    void Restore(TMark mark);

private:
    void DropFinishedFrames();
    std::string text_;
    size_t position_ = 0;
    std::vector<std::pair<std::string, size_t>> queue_;  // innermost last
};

// The text appended by a script: each CR becomes "[n]", and an LF right after it is dropped (a
// lone LF stays a character).
std::string PrepareMessageText(std::string_view text);

// True when some character of the text lies outside every bracket pair; a "]" with no open
// bracket is ignored.
bool HasVisibleText(std::string_view text);

// Whether the character `c` (one whole character) is one of the characters of `set`.
bool CharSetHas(std::string_view set, std::string_view c);

// The width of a centred or right-aligned run: W for each two-byte character, W / 2 for each
// one-byte one, the pitch after every character. Tags take no room, except that a ruby tag
// counts its base text.
int32_t MessageRunWidth(std::string_view text, int32_t w, int32_t pitch);

// The default hanging-bracket set: "「" and "（". The default forbidden sets are the text
// toolkit's LineHeadForbidden and LineTailForbidden (foundation/uMisc.h).
inline constexpr std::string_view kDefaultHangingBrackets = "\x81\x75\x81\x69";

}  // namespace zuv
