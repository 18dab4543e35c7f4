// The typing and layout of a message window's text onto its own canvas: the text-state fields,
// the in-text tags, line breaking with the line-start and line-end rules and one overhang per
// line, hanging brackets, indent, pitch and spacing, ruby in its three modes, the width limit,
// page-full pauses and line scrolling, typing speed with the per-frame step caps, and the state
// tags that begin each cleared page. The window object (image, voice, backlog, script commands)
// builds on it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStream.h"
#include "graphics/ARGB8888Lib.h"
#include "scene/MessageLibText.h"

namespace zuv {

inline constexpr uint32_t kMessageCanvasFill = 0x00888888;
// Steps a frame types at most, and steps a flush or a replay takes at most.
inline constexpr int kMaxTypingSteps = 4096;
inline constexpr int kMaxFlushSteps = 4097;

enum class TMessageState : uint8_t { kIdle = 0, kTyping = 1, kPageFull = 2 };

// What typing needs from the window around it; the defaults suit a window on its own.
class IMessageLayoutHost {
public:
    virtual ~IMessageLayoutHost() = default;
    // The configured delay, for windows that follow the configured message speed.
    virtual int32_t ConfiguredSpeed() const { return 50; }
    // Milliseconds each placed character and each page-full pause add to the auto-play counter.
    virtual int32_t AutoPlayCharTime() const { return 0; }
    virtual int32_t AutoPlayClickTime() const { return 0; }
    virtual void AddAutoPlay(int32_t) {}
};

class TMessageLayout {
public:
    explicit TMessageLayout(IMessageLayoutHost* host = nullptr);

    // ---- the text-state fields (saved in the window's record) ------------------------------
    TMessageState state = TMessageState::kTyping;
    bool vertical = false;
    int32_t font = 0, prevFont = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t x = 0, y = 0;
    int32_t pitch = 0, spacing = 0, prevPitch = 0, prevSpacing = 0;
    int32_t w = 32, h = 32, prevW = 32, prevH = 32;
    uint32_t colour = 0xFFFFFFFF, prevColour = 0xFFFFFFFF;
    int32_t rubyW = 12, rubyH = 12;
    uint32_t rubyColour = 0xFFFFFFFF, prevRubyColour = 0xFFFFFFFF;
    int32_t rubyFont = 7, rubyPitchAlong = 0, rubyPitchAcross = 0, rubyOffsetAlong = 0, rubyOffsetAcross = -8;
    int32_t wait = 0;
    int32_t indent = 0;
    std::string hangingBrackets{kDefaultHangingBrackets};
    int32_t speed = -1;  // the spd tag's delay; -1 = the default
    bool autoScroll = false, autoPlay = false, kinsokuOff = false;

    // Kept in the record for the window around the text: the voice of the message and the text
    // layer's fade.
    std::string actor, voiceFile;
    int32_t voiceVolume = 255, voiceSilence = 0, voiceStart = 0, voiceGain = 0;
    int32_t level = 0, levelChange = -1024000, fadeRate = 1024000;

    // ---- the window's settings ----------------------------------------------------------------
    int32_t defaultDelay = 50;
    bool useConfiguredSpeed = false;
    bool pageEndTest = true;       // off for buttons: text runs on past the bottom, clipped
    bool alwaysFlush = false;      // buttons: waits are ignored, a full area scrolls
    uint32_t tagDisableMask = 0;
    std::string lineStartForbidden, lineEndForbidden;

    // ---- typing -------------------------------------------------------------------------------
    // Fields to their reset values and the kinsoku sets to the defaults; the text emptied.
    void ResetFields();
    // Unchanged: nothing. Else clears, stores, and sizes the canvas to the area (at least 4 × 4).
    // False, changing nothing, for an area larger than any picture may be.
    static bool TextAreaFits(int32_t l, int32_t t, int32_t r, int32_t b);
    bool SetTextArea(int32_t l, int32_t t, int32_t r, int32_t b);
    int32_t AreaWidth() const { return right >= left ? right - left : left - right; }
    int32_t AreaHeight() const { return bottom >= top ? bottom - top : top - bottom; }

    // Appends prepared text (each CR a new-line tag) to the text to type and the backlog text.
    void AddText(std::string_view text);
    // Appends "[tag]" (lower case) to both.
    void AddTag(std::string_view tag);
    // Types pending text at once; a full area scrolls instead of pausing.
    void Flush();
    // The frame's typing: waits run down, characters follow at the delay (at most 4096 steps).
    void Type(int32_t elapsed);
    // Flushes, empties the canvas and the texts, and begins the new page with the state tags.
    void Clear();
    // The click: typing shows everything at once, a full area scrolls by a line.
    void Advance();
    // Re-types `text` under flush up to `position` (and the queue after it), for loading.
    // `waited`: the saved page stood at `position` because a wait refused the next character
    // there, so the replay refuses it the same way instead of starting a line for it.
    void Replay(const std::string& text, size_t position, bool waited = false);
    int32_t CharDelay() const;
    void NewLine(int32_t advance);
    void ScrollLine();

    // The text-state record (kRecordSize bytes), then the text to type, the backlog text and the
    // two kinsoku sets as word strings.
    static constexpr size_t kRecordSize = 668;
    void SaveText(TMemoryStream& s) const;
    // Reads what SaveText wrote and re-types the page up to where it was; throws EZuvError for a
    // short or damaged record.
    void LoadText(TMemoryStream& s);
    bool Loading() const { return loading_; }

    // One step: the tags before the next character and that character (or a ruby group).
    // True when nothing is left to type.
    bool Step(bool flush);

    TARGB8888& Canvas() { return canvas_; }
    const TARGB8888& Canvas() const { return canvas_; }
    TMessageReader& Reader() { return reader_; }
    const std::string& TextToType() const { return reader_.Text(); }
    std::string& BacklogText() { return backlog_; }
    const std::string& BacklogText() const { return backlog_; }
    bool Flushing() const { return flushing_ || alwaysFlush; }
    // Glyphs drawn since the last clear, in canvas pixels (left, top, right, bottom); empty when
    // right < left.
    int32_t boxLeft = 1000, boxTop = 1000, boxRight = 0, boxBottom = 0;
    bool HasDrawnText() const { return boxRight > boxLeft && boxBottom > boxTop; }

private:
    bool RunTag(const TMessageTagArgs& tag, const TMessageReader::TMark& before, bool& stepDone);
    bool DrawChar(const std::string& c);
    bool DrawRuby(const std::string& base, const std::string& ruby);
    bool NeedsLineBreak(std::string_view c, size_t length);
    bool CheckPageFull();
    void ScrollColumn();
    void ApplyHangingBracket(std::string_view c);
    void FillCanvas();
    void ExtendBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    int32_t Measure(std::string_view text, int32_t cw, int32_t ch, int slot) const;

    IMessageLayoutHost* host_;
    IMessageLayoutHost defaultHost_;
    TARGB8888 canvas_;
    TMessageReader reader_;
    std::string backlog_;
    bool flushing_ = false;
    bool loading_ = false;
    int32_t accumulator_ = 0;
    int32_t charsOnLine_ = 0, hang_ = 0, limit_ = 0, sinceLimit_ = 0, tallest_ = 0;
    bool placedOnLine_ = false;  // a character was placed since the last new line
    bool placedOnPage_ = false;  // ... since the last clear or scroll
    size_t holdAt_ = SIZE_MAX;   // a replay refuses a main-text character from here on
};

}  // namespace zuv
