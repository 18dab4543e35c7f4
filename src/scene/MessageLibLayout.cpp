/*
 * Types marked-up text onto a canvas character by character and lays it out in lines or columns.
 * Added text goes to a reader and to the backlog; elapsed time is spent on steps, and a step runs
 * tags up to the next character and tries to place it. A character refused because a line was
 * broken, the page is full or a wait runs goes back to the reader for a later step. Saving keeps
 * the text and the reading position, not the pixels, so loading types the page again under flush.
 */
#include "scene/MessageLibLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/uMisc.h"
#include "graphics/uImageFile.h"

namespace zuv {
namespace {

// Script-given sizes, pitches and positions may be anything: sums saturate instead of wrapping.
int32_t Sat(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Multiplies in 64 bits before dividing, and drops the fraction toward zero: 50 percent of 33 is
// 16.
int32_t Percent(int32_t percent, int64_t of) { return Sat(int64_t(percent) * of / 100); }

// round(v2 / 2), halves to even, for any sign.
int64_t HalfToEven(int64_t v2) {
    // Plain division would round a negative value up, so that branch adds one first: -3 gives -2,
    // not -1.
    const int64_t f = v2 >= 0 ? v2 / 2 : -((-v2 + 1) / 2);  // floor
    if (v2 - 2 * f == 0) return f;
    // An odd v2 lies halfway between f and f + 1, and the even one of the two is taken: 5 gives 2,
    // 7 gives 4, -3 gives -2.
    return (f % 2 == 0) ? f : f + 1;
}

std::string_view FirstChar(std::string_view text) { return text.substr(0, CharLength(text, 0)); }

// The second form is the full-width space of Shift JIS, a two-byte character.
bool IsBlank(std::string_view c) { return c == " " || c == "\x81\x40"; }

// One walk over the record's fields in their stored order, for writing and for reading.
struct TRecordWriter {
    TStreamWriter& out;
    void U8(uint8_t v) { out.U8(v); }
    void I32(int32_t v) { out.I32(v); }
    // Takes 128 bytes whatever the length: a length byte, the text cut to 127 bytes, then zeros. A
    // five-byte name is followed by 122 zeros.
    void Short(const std::string& v) {
        const size_t n = std::min<size_t>(v.size(), 127);
        out.U8(uint8_t(n));
        out.Bytes(v.substr(0, n));
        out.Bytes(std::string(127 - n, '\0'));
    }
    void Zero(size_t n) { out.Bytes(std::string(n, '\0')); }
};

// SaveText fills this struct by position, so the order of the members must match its initialiser
// list. The stored order is a different one and is set by WalkRecord alone.
struct TRecordFields {
    uint8_t state, vertical, autoScroll, autoPlay, kinsokuOff, setsSaved;
    int32_t font, prevFont, left, top, right, bottom, x, y, pitch, spacing, prevPitch, prevSpacing, w, h, prevW,
        prevH, position, colour, prevColour, rubyW, rubyH, rubyColour, prevRubyColour, rubyFont, rubyPitchAlong,
        rubyPitchAcross, rubyOffsetAlong, rubyOffsetAcross, wait, voiceVolume, voiceSilence, voiceStart, voiceGain,
        level, levelChange, fadeRate, indent, speed, accumulator;
    std::string actor, voiceFile, hangingBrackets;
};

// Writer and reader share this walk, so the two cannot drift apart in order or size. The fields
// add up to 668 bytes; moving or resizing one makes existing saves unreadable.
template <typename Walk, typename Fields>
void WalkRecord(Walk& io, Fields& r) {
    io.U8(r.state), io.U8(r.vertical);
    for (auto* v : {&r.font, &r.prevFont, &r.left, &r.top, &r.right, &r.bottom, &r.x, &r.y, &r.pitch, &r.spacing,
                    &r.prevPitch, &r.prevSpacing, &r.w, &r.h, &r.prevW, &r.prevH, &r.position, &r.colour,
                    &r.prevColour, &r.rubyW, &r.rubyH, &r.rubyColour, &r.prevRubyColour, &r.rubyFont,
                    &r.rubyPitchAlong, &r.rubyPitchAcross, &r.rubyOffsetAlong, &r.rubyOffsetAcross, &r.wait})
        io.I32(*v);
    io.Short(r.actor), io.Short(r.voiceFile);
    for (auto* v : {&r.voiceVolume, &r.voiceSilence, &r.voiceStart, &r.voiceGain, &r.level, &r.levelChange,
                    &r.fadeRate, &r.indent})
        io.I32(*v);
    io.Short(r.hangingBrackets);
    io.I32(r.speed);
    // The last of these bytes tells the loader whether the two line-break sets follow the record.
    io.U8(r.autoScroll), io.U8(r.autoPlay), io.U8(r.kinsokuOff), io.U8(r.setsSaved);
    // The time not yet spent on characters, in the first reserved bytes (zero in older saves): a
    // loaded page types its next character on the frame the saved one would.
    io.I32(r.accumulator);
    // Space in reserve. A new field must be taken out of these bytes, as the accumulator's four
    // were, to keep the record's size.
    io.Zero(122);
}

struct TRecordReader {
    TStreamReader& in;
    void U8(uint8_t& v) { v = in.U8(); }
    void I32(int32_t& v) { v = in.I32(); }
    void Short(std::string& v) {
        // The length comes from the file and is capped to the field. All 127 bytes are then read
        // whatever it says, so the next field is found at its fixed place.
        const size_t n = std::min<size_t>(in.U8(), 127);
        const std::string field = in.Bytes(127);
        v = field.substr(0, n);
    }
    void Zero(size_t n) { in.Skip(n); }
};

// The writer takes the values; its walk sees them through this thin adaptor.
struct TRecordWriterRef {
    TRecordWriter w;
    void U8(uint8_t& v) { w.U8(v); }
    void I32(int32_t& v) { w.I32(v); }
    void Short(std::string& v) { w.Short(v); }
    void Zero(size_t n) { w.Zero(n); }
};

}  // namespace

// The band renderer redraws a picture whose serial changed: every change of the canvas takes a
// new one.
void TMessageLayout::FillCanvas() {
    std::fill_n(canvas_.Pixels(), size_t(canvas_.Width()) * size_t(canvas_.Height()), kMessageCanvasFill);
    canvas_.Touch();
}

// A null host is replaced by the layout's own default one, so the other methods call host_ without
// a test.
TMessageLayout::TMessageLayout(IMessageLayoutHost* host) : host_(host ? host : &defaultHost_) {
    canvas_.SetSize(8, 8);
    FillCanvas();
    ResetFields();
}

// Puts the text settings back and empties the reader and the backlog, but leaves the canvas
// pixels, the box, the line counters and the voice settings as they are.
void TMessageLayout::ResetFields() {
    state = TMessageState::kTyping;
    vertical = false;
    font = prevFont = 0;
    left = top = right = bottom = 0;
    x = y = 0;
    pitch = spacing = 0;
    w = h = prevW = prevH = 32;
    colour = prevColour = 0xFFFFFFFF;
    rubyW = rubyH = 12;
    rubyColour = prevRubyColour = 0xFFFFFFFF;
    rubyFont = 7;
    rubyPitchAlong = rubyPitchAcross = rubyOffsetAlong = 0;
    rubyOffsetAcross = -8;
    wait = 0;
    indent = 0;
    hangingBrackets.assign(kDefaultHangingBrackets);
    // A negative speed means that the text has set none; CharDelay then looks at the configured or
    // the default one.
    speed = -1;
    autoScroll = autoPlay = kinsokuOff = false;
    lineStartForbidden.assign(LineHeadForbidden);
    lineEndForbidden.assign(LineTailForbidden);
    reader_.Clear();
    backlog_.clear();
    accumulator_ = 0;
}

// The canvas is the area's size: a script's or a damaged save's huge numbers must not become a
// huge allocation.
bool TMessageLayout::TextAreaFits(int32_t l, int32_t t, int32_t r, int32_t b) {
    // The differences are taken in 64 bits because two 32-bit edges can lie up to 4294967295
    // apart. Sides below 4 count as 4, the smallest canvas SetTextArea makes.
    const int64_t w = std::max<int64_t>(std::abs(int64_t(r) - l), 4), h = std::max<int64_t>(std::abs(int64_t(b) - t), 4);
    return w <= kMaxPictureSide && h <= kMaxPictureSide && uint64_t(w) * uint64_t(h) <= MaxPicturePixels();
}

bool TMessageLayout::SetTextArea(int32_t l, int32_t t, int32_t r, int32_t b) {
    // Setting the same area again keeps the page, since nothing is cleared. The size test below
    // also comes before the clearing, so a refused area leaves the page whole.
    if (l == left && t == top && r == right && b == bottom) return true;
    if (!TextAreaFits(l, t, r, b)) return false;
    Clear();
    left = l, top = t, right = r, bottom = b;
    canvas_.SetSize(std::max(AreaWidth(), 4), std::max(AreaHeight(), 4));
    // Clear filled the canvas at its old size, so the resized one is filled again.
    FillCanvas();
    return true;
}

void TMessageLayout::AddText(std::string_view text) {
    const std::string prepared = PrepareMessageText(text);
    reader_.Append(prepared);
    backlog_ += prepared;
    // Wakes an idle page and also one that stopped full. If there is still no room, the next
    // character finds the page full and stops it again.
    state = TMessageState::kTyping;
    if (CharDelay() == 0) Flush();
}

// Unlike AddText this does not flush even when the delay is zero, so a tag waits for the next step
// or flush. Clear uses that to queue all its state tags and run them together.
void TMessageLayout::AddTag(std::string_view tag) {
    std::string t = "[" + LowerAscii(tag) + "]";
    reader_.Append(t);
    backlog_ += t;
    state = TMessageState::kTyping;
}

int32_t TMessageLayout::CharDelay() const {
    // The text's own speed wins, then the host's if this window uses it, then the default. With
    // speed -1 and a default of -1 the result is 0, which makes AddText type at once.
    const int32_t d = speed >= 0 ? speed : useConfiguredSpeed ? host_->ConfiguredSpeed() : defaultDelay;
    return std::max(d, 0);
}

void TMessageLayout::Flush() {
    // Remembers the old flag because flushes nest: Replay sets it and then calls Clear, which
    // flushes. Resetting it to false here would end the outer flush early.
    const bool was = flushing_;
    flushing_ = true;
    // A full page scrolls during a flush instead of stopping, so reaching the end of the text is
    // what ends the loop. The bound stops a text that never gets there.
    for (int i = 0; i < kMaxFlushSteps; ++i) {
        wait = 0;
        Step(true);
        if (state == TMessageState::kIdle) break;
    }
    flushing_ = was;
    // Time left over from before must not type the next added text in a burst.
    accumulator_ = 0;
}

void TMessageLayout::Type(int32_t elapsed) {
    switch (state) {
        case TMessageState::kIdle:
            Step(Flushing());
            return;
        case TMessageState::kTyping:
            if (wait > 0) {
                // The frame that ends a wait types nothing, and its surplus is lost: a wait of 10
                // with 16 elapsed becomes 0, and typing goes on in the next frame.
                wait = std::max(0, Sat(int64_t(wait) - elapsed));
                return;
            }
            accumulator_ = Sat(int64_t(accumulator_) + std::max(elapsed, 0));
            // With a delay of 30 and 70 saved up, two steps run and 10 stays for the next frame.
            // The delay is read anew each turn because a tag may change it, and the step bound
            // ends the loop when it is 0.
            for (int i = 0; i < kMaxTypingSteps && accumulator_ >= CharDelay(); ++i) {
                accumulator_ -= CharDelay();
                Step(Flushing());
                if (state != TMessageState::kTyping) {
                    accumulator_ = 0;
                    break;
                }
                // A wait tag has just run, so the rest of the saved time is kept until the wait is
                // over.
                if (wait > 0) break;
            }
            return;
        case TMessageState::kPageFull:
            return;
    }
}

void TMessageLayout::Advance() {
    if (state == TMessageState::kTyping) Flush();
    else if (state == TMessageState::kPageFull) ScrollLine();
}

void TMessageLayout::Clear() {
    // Runs the tags still pending, so that a colour or size they set is carried over to the new
    // page. Dropping the text first would lose it.
    Flush();
    FillCanvas();
    reader_.Clear();
    backlog_.clear();
    limit_ = sinceLimit_ = tallest_ = 0;
    const uint32_t mask = tagDisableMask;
    // The state tags below must run even if the window has switched some of them off; the mask is
    // put back after the flush.
    tagDisableMask = 0;
    char b[64];
    auto tag = [&](const char* format, auto... v) {
        std::snprintf(b, sizeof b, format, v...);
        AddTag(b);
    };
    // Columns begin at the right: with a width of 400, a height of 32 and a spacing of 4 the first
    // one stands at x 364.
    if (vertical) tag("p,%d,%d", Sat(int64_t(AreaWidth()) - h - spacing), indent);
    else tag("p,%d,%d", indent, std::max(0, spacing));
    // The settings are given as tags, not just left in the fields, so that the page's text and its
    // backlog both begin with them. Replaying or showing that text then needs nothing else.
    // Running them also makes each previous value equal to the current one.
    tag("spd,%d", speed);
    tag("f,%d", font);
    tag("c,$%8x", colour);
    tag("pi,%d,%d", pitch, spacing);
    tag("s,%d,%d", w, h);
    tag("rf,%d", rubyFont);
    tag("rc,$%8x", rubyColour);
    tag("rpi,%d,%d", rubyPitchAlong, rubyPitchAcross);
    tag("rs,%d,%d", rubyW, rubyH);
    tag("rp,%d,%d", rubyOffsetAlong, rubyOffsetAcross);
    Flush();
    tagDisableMask = mask;
    // An inside-out box means that nothing is drawn yet; ExtendBox lowers the left and top edges
    // and raises the other two as characters arrive.
    boxLeft = boxTop = 1000;
    boxRight = boxBottom = 0;
    charsOnLine_ = hang_ = 0;
    placedOnLine_ = placedOnPage_ = false;
}

void TMessageLayout::Replay(const std::string& text, size_t position, bool waited) {
    const bool was = flushing_;
    flushing_ = true;
    Clear();
    // The page's whole text replaces the state tags that Clear has just run; it carries its own at
    // its start.
    reader_.SetText(text, 0);
    const size_t target = std::min(position, text.size());
    // A step runs on from a wait tag to the next character, and flushing ignores the wait, so that
    // character would be placed too early. In "ab[w,500]c" saved at position 9, reading "c"
    // reaches 10, and DrawChar refuses it.
    if (waited) holdAt_ = target;
    // Each step places a character or refuses one after starting a line or scrolling; tags and
    // queued ruby bases come from the text itself, so this bounds any replay that can finish.
    const size_t cap = 8 * (text.size() + 1) + kMaxFlushSteps;
    for (size_t i = 0; i < cap; ++i) {
        // The position already lies behind a ruby or alignment tag while its queued characters are
        // still to be typed, so the queue must be empty too.
        if (reader_.Position() >= target && reader_.QueueEmpty()) break;
        if (Step(true)) break;
    }
    // Lifted again, or typing after the load would stop at this character for ever.
    holdAt_ = SIZE_MAX;
    flushing_ = was;
}

void TMessageLayout::SaveText(TMemoryStream& s) const {
    TRecordFields r{uint8_t(state), vertical, autoScroll, autoPlay, kinsokuOff, 1,
                    font, prevFont, left, top, right, bottom, x, y, pitch, spacing, prevPitch, prevSpacing, w, h,
                    prevW, prevH, int32_t(std::min<size_t>(reader_.Position(), INT32_MAX)), int32_t(colour),
                    int32_t(prevColour), rubyW, rubyH, int32_t(rubyColour), int32_t(prevRubyColour), rubyFont,
                    rubyPitchAlong, rubyPitchAcross, rubyOffsetAlong, rubyOffsetAcross, wait, voiceVolume,
                    voiceSilence, voiceStart, voiceGain, level, levelChange, fadeRate, indent, speed,
                    accumulator_, actor, voiceFile, hangingBrackets};
    TStreamWriter out(s);
    TRecordWriterRef io{{out}};
    WalkRecord(io, r);
    // The whole page text is written, typed part included, because loading types it again from the
    // start.
    WriteWordString(out, reader_.Text());
    WriteWordString(out, backlog_);
    WriteWordString(out, lineStartForbidden);
    WriteWordString(out, lineEndForbidden);
}

void TMessageLayout::LoadText(TMemoryStream& s) {
    TStreamReader in(s, "message window record");
    TRecordFields r{};
    TRecordReader io{in};
    WalkRecord(io, r);
    std::string text = ReadWordString(in), backlog = ReadWordString(in);
    // Records without their own sets fall back to the built-in ones.
    std::string lineStart(LineHeadForbidden), lineEnd(LineTailForbidden);
    if (r.setsSaved) lineStart = ReadWordString(in), lineEnd = ReadWordString(in);
    // Checked before the layout is touched, so a bad state number leaves the present page alone.
    if (r.state > 2) throw EZuvError("message window record: state " + std::to_string(r.state) + " is not 0, 1 or 2");

    loading_ = true;
    // SetTextArea clears, and clearing flushes: pending text of the old page would be typed out
    // first if the reader still held it.
    reader_.Clear();
    backlog_.clear();
    lineStartForbidden = std::move(lineStart);
    lineEndForbidden = std::move(lineEnd);
    if (!SetTextArea(r.left, r.top, r.right, r.bottom))
        throw EZuvError("message window record: text area " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                        std::to_string(r.right) + "," + std::to_string(r.bottom) + " is too large");
    vertical = r.vertical != 0;
    indent = r.indent;
    actor = r.actor, voiceFile = r.voiceFile;
    voiceVolume = r.voiceVolume, voiceSilence = r.voiceSilence, voiceStart = r.voiceStart;
    autoScroll = r.autoScroll != 0, kinsokuOff = r.kinsokuOff != 0;
    // The hanging-bracket set and the gain target are in the record too; a load that dropped them
    // would change how the rest of the page is laid out and voiced.
    hangingBrackets = r.hangingBrackets;
    voiceGain = r.voiceGain;
    const bool waited = r.wait > 0 && r.state == uint8_t(TMessageState::kTyping);
    // Font, sizes and colours are not taken from the record but come from the tags in the text.
    // The area, the direction, the indent and the line-break settings must be in place by now, as
    // they decide where characters land.
    Replay(text, size_t(std::max(r.position, 0)), waited);
    // A page that waited for its click stopped at a character refused for the line after the
    // last. The replay has started that line already when tags stood before the character (they
    // ran in the refusing step), so it is started here only when the cursor is not there yet.
    if (r.state == uint8_t(TMessageState::kPageFull) && (x != r.x || y != r.y)) NewLine(0);
    // Restored only now, because the clearing inside the replay has filled the backlog with state
    // tags.
    backlog_ = std::move(backlog);
    // A wait in progress goes on for what was left of it, so the loaded page keeps the pace of
    // the saved one (the replay ran under flush, which ignores waits).
    wait = std::max(r.wait, 0);
    accumulator_ = std::max(r.accumulator, 0);
    level = r.level, levelChange = r.levelChange, fadeRate = r.fadeRate;
    state = TMessageState(r.state);
    // Set after the replay, so that the saved flag does not make the retyped characters add their
    // auto-play time again.
    autoPlay = r.autoPlay != 0;
    loading_ = false;
}

// Runs tags until a character has been placed or refused, a ruby tag has run, or the text ends.
// True comes only from a step that starts at the end, so the step that places the last character
// still returns false.
bool TMessageLayout::Step(bool flush) {
    if (reader_.AtEnd()) {
        state = TMessageState::kIdle;
        return true;
    }
    state = TMessageState::kTyping;
    if (wait > 0) {
        if (!flush) return false;
        wait = 0;
    }
    for (;;) {
        // Taken before each token, so restoring it gives back just the refused character; the tags
        // before it have run and are not read again.
        const TMessageReader::TMark mark = reader_.Mark();
        const TMessageToken token = reader_.Next();
        if (token.kind == TMessageToken::TKind::kEnd) return false;
        if (token.kind == TMessageToken::TKind::kChar) {
            ApplyHangingBracket(token.text);
            if (!DrawChar(token.text)) reader_.Restore(mark);
            return false;
        }
        const TMessageTagArgs tag = ParseMessageTag(token.text);
        const TMessageTagInfo& info = FindMessageTag(tag.Has(0) ? tag.elements[0] : std::string());
        // Such a tag is consumed without effect. RunTag reads some elements by index without
        // asking whether they exist and relies on this count.
        if (info.tag == TMessageTag::kUnknown || (tagDisableMask >> info.disableBit & 1u) ||
            tag.elements.size() < info.minElements)
            continue;
        bool stepDone = false;
        RunTag(tag, mark, stepDone);
        if (stepDone) return false;
    }
}

bool TMessageLayout::RunTag(const TMessageTagArgs& a, const TMessageReader::TMark& before, bool& stepDone) {
    // Uses the present character height, whereas a plain new line advances by the tallest
    // character of the line.
    const int32_t lineAdvance = Sat(int64_t(h) + spacing);
    auto along = [&](int32_t by) {
        if (vertical) y = Sat(int64_t(y) + by);
        else x = Sat(int64_t(x) + by);
        x = std::max(x, 0), y = std::max(y, 0);
    };
    switch (a.tag) {
        case TMessageTag::kN: NewLine(a.Int(1, 0, 0)); break;
        // With a height of 32 and a spacing of 4, 50 percent moves 18 down. A missing number gives
        // 0, which NewLine takes as a normal line.
        case TMessageTag::kNp: NewLine(a.Has(1) ? Percent(a.Int(1, 0, 100), lineAdvance) : 0); break;
        case TMessageTag::kNn:
        case TMessageTag::kNnp:
            if (a.tag == TMessageTag::kNn) NewLine(a.Int(1, 0, 0));
            else NewLine(a.Has(1) ? Percent(a.Int(1, 0, 0), lineAdvance) : 0);
            (vertical ? y : x) = 0;
            break;
        case TMessageTag::kPi:
        case TMessageTag::kPip: {
            int32_t p = a.Int(1, prevPitch, 32), s = a.Int(2, prevSpacing, 32);
            if (a.tag == TMessageTag::kPip) {
                p = a.Has(1) ? Percent(p, pitch) : prevPitch;
                s = a.Has(2) ? Percent(s, spacing) : prevSpacing;
            }
            // The new pair was worked out from the old values above, so these may be overwritten
            // only now. A "pip" without numbers therefore swaps the current and the previous pair.
            prevPitch = pitch, prevSpacing = spacing;
            pitch = p, spacing = s;
            // Keeps the first line at least one spacing below the top: at y 0 a spacing of 12
            // moves the cursor to 12.
            if (!vertical) y = std::max(y, spacing);
            break;
        }
        case TMessageTag::kC: {
            const auto c = static_cast<uint32_t>(a.Colour(1, int32_t(prevColour), -1));
            prevColour = colour, colour = c;
            break;
        }
        case TMessageTag::kS:
        case TMessageTag::kSp: {
            int32_t nw = a.Int(1, prevW, a.tag == TMessageTag::kS ? 32 : 100);
            int32_t nh = a.Int(2, prevH, a.tag == TMessageTag::kS ? 32 : 100);
            if (a.tag == TMessageTag::kSp) {
                // Percentages count from the current size: 50 percent of 32 is 16. As with the
                // pitch, a missing number brings the previous size back.
                nw = a.Has(1) ? Percent(nw, w) : prevW;
                nh = a.Has(2) ? Percent(nh, h) : prevH;
            }
            prevW = w, prevH = h;
            w = nw, h = nh;
            break;
        }
        case TMessageTag::kP:
        case TMessageTag::kPp: {
            int32_t px = a.Int(1, 0, 0), py = a.Int(2, 0, 0);
            if (a.tag == TMessageTag::kPp) px = Percent(px, AreaWidth()), py = Percent(py, AreaHeight());
            x = std::clamp(px, 0, AreaWidth());
            y = std::clamp(py, 0, AreaHeight());
            hang_ = 0;
            break;
        }
        case TMessageTag::kF: {
            const int32_t slot = a.Int(1, prevFont, 0);
            // A slot outside 0 to 7 is ignored and leaves the previous font as it was too.
            if (slot >= 0 && slot <= 7) prevFont = font, font = slot;
            break;
        }
        case TMessageTag::kW:
            if (!Flushing()) {
                // Does not end the step: the loop in Step goes on to the next character, which
                // DrawChar refuses and hands back while the wait lasts.
                wait = a.Int(1, 100, 100);
                state = TMessageState::kTyping;
            }
            break;
        case TMessageTag::kSpd: speed = a.Int(1, -1, -1); break;
        case TMessageTag::kRpi: rubyPitchAlong = a.Int(1, 0, 0), rubyPitchAcross = a.Int(2, 0, 0); break;
        case TMessageTag::kRs: rubyW = a.Int(1, 12, 32), rubyH = a.Int(2, 12, 32); break;
        case TMessageTag::kRb:
            // A refused ruby tag is given back whole, so base and ruby are tried together again
            // after the line break or scroll.
            if (!DrawRuby(a.elements[1], a.elements[2])) reader_.Restore(before);
            stepDone = true;
            break;
        case TMessageTag::kRp: rubyOffsetAlong = a.Int(1, 0, 0), rubyOffsetAcross = a.Int(2, -12, 0); break;
        case TMessageTag::kRf: rubyFont = a.Int(1, 7, 0); break;
        case TMessageTag::kRc:
            prevRubyColour = rubyColour;
            rubyColour = static_cast<uint32_t>(a.Colour(1, -1, -1));
            break;
        case TMessageTag::kI: along(a.Int(1, 0, 0)); break;
        case TMessageTag::kIp: along(Percent(a.Int(1, 0, 100), int64_t(w) + pitch)); break;
        case TMessageTag::kPc:
        case TMessageTag::kPr: {
            // For a run of 120 in an extent of 400, centring starts at 140. Right alignment with a
            // character width of 32 starts at 248, which leaves one character's width free at the
            // end.
            const int32_t run = MessageRunWidth(a.elements[1], w, pitch);
            const int32_t extent = vertical ? AreaHeight() : AreaWidth();
            const int32_t at = a.tag == TMessageTag::kPc ? Sat((int64_t(extent) - run) / 2)
                                                         : Sat(int64_t(extent) - run - w);
            (vertical ? y : x) = std::max(at, 0);
            // Only the start is set here; the text itself is typed character by character by the
            // steps that follow.
            reader_.Queue(a.elements[1]);
            break;
        }
        case TMessageTag::kLim:
            limit_ = a.Int(1, 0, 0);
            sinceLimit_ = 0;
            break;
        case TMessageTag::kUnknown: break;
    }
    return true;
}

void TMessageLayout::ApplyHangingBracket(std::string_view c) {
    // Moves an opening character back by the indent, so that the text behind it lines up: at 32
    // with an indent of 32 it goes to 0. The count is raised at once, because a refused character
    // comes through here again and must not move twice on one line.
    if (charsOnLine_ != 0 || !CharSetHas(hangingBrackets, c)) return;
    ++charsOnLine_;
    int32_t& pos = vertical ? y : x;
    pos = std::max(0, Sat(int64_t(pos) - indent));
}

// Gives the extent along the line, which is the height in vertical writing.
int32_t TMessageLayout::Measure(std::string_view text, int32_t cw, int32_t ch, int slot) const {
    int32_t mw = 0, mh = 0;
    TARGB8888::MeasureText(std::string(text), vertical ? ch : cw, vertical, slot, vertical ? cw : ch, mw, mh);
    return vertical ? mh : mw;
}

void TMessageLayout::ExtendBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t aw = AreaWidth(), ah = AreaHeight();
    boxLeft = std::min(boxLeft, std::clamp(x1, 0, aw));
    boxTop = std::min(boxTop, std::clamp(y1, 0, ah));
    boxRight = std::max(boxRight, std::clamp(Sat(int64_t(x2) + 2), 0, aw));
    boxBottom = std::max(boxBottom, std::clamp(Sat(int64_t(y2) + 2), 0, ah));
}

// True means that the character is used up, whether drawn or dropped; false makes Step hand it
// back to be tried again.
bool TMessageLayout::DrawChar(const std::string& c) {
    if (AreaWidth() == 0 || AreaHeight() == 0) return true;
    // Drops characters once less than one and a half cells remain of the limit. With cells of 32
    // and a limit of 200, a character after 152 is placed and one after 160 is not.
    if (limit_ > 0 && int64_t(limit_) < (int64_t(w) + pitch) * 3 / 2 + sinceLimit_) return true;
    const bool held = holdAt_ != SIZE_MAX && reader_.QueueEmpty() && reader_.Position() >= holdAt_ + c.size();
    // The order matters, as both calls act: a line break returns first, and the new line is tested
    // for a full page only when the character comes back.
    if (wait > 0 || held || NeedsLineBreak(c, c.size()) || CheckPageFull()) return false;
    // Vertical writing passes the two sizes exchanged.
    const int32_t cw = vertical ? h : w, chh = vertical ? w : h;
    canvas_.DrawText(x, y, vertical, font, colour, chh, cw, c);
    canvas_.Touch();
    int32_t mw = 0, mh = 0;
    TARGB8888::MeasureText(c, cw, vertical, font, chh, mw, mh);
    ExtendBox(x, y, Sat(int64_t(x) + mw), Sat(int64_t(y) + mh));
    ++charsOnLine_;
    placedOnLine_ = placedOnPage_ = true;
    // The measured extent is used, not the nominal width, so narrow characters move the cursor
    // less.
    const int32_t advance = Sat(int64_t(vertical ? mh : mw) + pitch);
    (vertical ? y : x) = Sat(int64_t(vertical ? y : x) + advance);
    sinceLimit_ = Sat(int64_t(sinceLimit_) + advance);
    tallest_ = std::max(tallest_, h);
    if (autoPlay) host_->AddAutoPlay(host_->AutoPlayCharTime());
    return true;
}

bool TMessageLayout::NeedsLineBreak(std::string_view c, size_t length) {
    const int64_t pos = vertical ? y : x;
    const int64_t extent = vertical ? AreaHeight() : AreaWidth();
    // Each byte counts as half a cell, and one whole cell is kept spare. With cells of 32 and an
    // extent of 400, a two-byte character fits at 335 (need 399) but not at 336 (need 400).
    const int64_t need = HalfToEven(2 * pos + int64_t(length + 2) * (int64_t(w) + pitch));
    if (need < extent) return false;
    // A line that holds nothing is never broken: the character would not fit the next one either,
    // and breaking would refuse it for ever.
    if (!placedOnLine_) return false;
    const std::string_view first = FirstChar(c);
    // A character that must not end a line, such as an opening bracket, is moved to the next one
    // instead of into the spare cell.
    if (!kinsokuOff && CharSetHas(lineEndForbidden, first)) {
        NewLine(0);
        return true;
    }
    // Blanks run on past the end, so a line broken by width does not begin with one.
    if (IsBlank(first)) {
        ++hang_;
        return false;
    }
    // One character that must not start a line may hang in the spare cell; with something already
    // hanging, the line breaks.
    if (!kinsokuOff && CharSetHas(lineStartForbidden, first) && hang_ == 0) {
        ++hang_;
        return false;
    }
    NewLine(0);
    return true;
}

void TMessageLayout::NewLine(int32_t advance) {
    tallest_ = std::max(tallest_, h);
    // Zero or less asks for the normal advance: after characters of 32 and 24 on one line with a
    // spacing of 4, it is 36.
    if (advance <= 0) advance = Sat(int64_t(tallest_) + spacing);
    if (vertical) {
        x = Sat(int64_t(x) - advance);
        y = indent;
    } else {
        x = indent;
        y = Sat(int64_t(y) + advance);
    }
    // Only the line's counters restart. The page flag stays set, so the page can still be found
    // full on the new line.
    charsOnLine_ = tallest_ = hang_ = 0;
    placedOnLine_ = false;
}

bool TMessageLayout::CheckPageFull() {
    // A page that holds nothing since its last scroll is never full: the character could not fit
    // after a scroll either. Vertical lines run from the right edge leftwards, so their page is
    // full once a line would start left of the area.
    if (!pageEndTest || !placedOnPage_) return false;
    // The whole line must fit: with an area height of 120 and characters of 32, y 88 still does
    // and 89 does not.
    if (vertical ? x >= 0 : int64_t(y) + h <= AreaHeight()) return false;
    // The character is refused here as well, but the scroll clears placedOnPage_, so on its return
    // the page is not full and it can be placed.
    if (Flushing() || autoScroll) {
        state = TMessageState::kTyping;
        ScrollLine();
    } else {
        state = TMessageState::kPageFull;
        if (autoPlay) host_->AddAutoPlay(host_->AutoPlayClickTime());
    }
    return true;
}

void TMessageLayout::ScrollLine() {
    if (vertical) {
        ScrollColumn();
        return;
    }
    int32_t shift = 0;
    // Moves by one line at most: at y 108 with an area height of 120, characters of 32 and a
    // spacing of 4, the shift is 36 and the cursor lands at 72. A cursor that already fits only
    // returns to the indent.
    if (y < 0) shift = -Sat(int64_t(h) + spacing);
    else if (int64_t(y) > int64_t(AreaHeight()) - h) shift = Sat(int64_t(h) + spacing);
    x = indent;
    y = Sat(int64_t(y) - shift);
    if (shift != 0) {
        canvas_.ShiftContents(0, -shift, kMessageCanvasFill);
        canvas_.Touch();
        const int32_t ah = AreaHeight();
        // The box moves with the pixels, clamped because the part that scrolled off is gone.
        boxTop = std::clamp(Sat(int64_t(boxTop) - shift), 0, ah);
        boxBottom = std::clamp(Sat(int64_t(boxBottom) - shift), 0, ah);
    }
    placedOnPage_ = false;
    state = TMessageState::kTyping;
}

// The vertical twin of a line scroll: the oldest column leaves at the right edge and the rest
// move right by a column, so the line that did not fit starts where the last one stood.
void TMessageLayout::ScrollColumn() {
    int32_t shift = 0;
    // A cursor at -8 with a height of 32 and a spacing of 4 moves to 28, and the contents move
    // right by the same 36.
    if (x < 0) shift = Sat(int64_t(h) + spacing);
    else if (int64_t(x) > int64_t(AreaWidth()) - h) shift = -Sat(int64_t(h) + spacing);
    x = Sat(int64_t(x) + shift);
    y = indent;
    if (shift != 0) {
        canvas_.ShiftContents(shift, 0, kMessageCanvasFill);
        canvas_.Touch();
        const int32_t aw = AreaWidth();
        boxLeft = std::clamp(Sat(int64_t(boxLeft) + shift), 0, aw);
        boxRight = std::clamp(Sat(int64_t(boxRight) + shift), 0, aw);
    }
    placedOnPage_ = false;
    state = TMessageState::kTyping;
}

bool TMessageLayout::DrawRuby(const std::string& base, const std::string& ruby) {
    // Beyond the limit the tag is used up, and neither the ruby nor its base appears.
    if (limit_ > 0 && int64_t(limit_) < int64_t(sinceLimit_) + w) return true;
    // Nothing to place ruby on: the base is typed (and consumed) as plain text.
    if (AreaWidth() == 0 || AreaHeight() == 0) {
        reader_.Queue(base);
        return true;
    }
    // Tests the length of the whole base, so that a break comes ahead of it where it can. It must
    // come before drawing, or a tag that is tried again would draw its ruby twice.
    if (NeedsLineBreak(base, base.size()) || CheckPageFull()) return false;
    const std::string padded = " " + ruby + " ";
    auto widthOf = [&](const std::string& text, int32_t cw, int32_t ch, int slot, int32_t gap) {
        int64_t sum = 0;
        int n = 0;
        // The gap counts between characters only: three of 12 with a gap of 2 make 40.
        for (TCharView c : Chars(text)) sum += Measure(c.bytes, cw, ch, slot) + (n++ > 0 ? int64_t(gap) : 0);
        return sum;
    };
    const int64_t baseWidth = widthOf(base, w, h, font, pitch);
    const int64_t rubyWidth = widthOf(padded, rubyW, rubyH, rubyFont, rubyPitchAlong);
    // 0 sets one ruby character over each base character, 2 centres a ruby wider than its base,
    // and 1 spreads a narrower one over it.
    const int mode = CharCount(base) == CharCount(ruby) ? 0 : baseWidth < rubyWidth ? 2 : 1;
    // Positions along the line and across it: in vertical writing the line runs down (y) and
    // the lines follow each other leftwards, so ruby stands at the base's right, mirroring its
    // place above horizontal text (the across offset counts from the line's right edge).
    const int64_t along = vertical ? y : x;
    int64_t start, end;
    if (mode == 0) {
        // The centres of the first and last base characters: a base 64 wide at 100 with characters
        // of 32 gives 116 and 148.
        start = along + rubyOffsetAlong + w / 2;
        end = along + rubyOffsetAlong + baseWidth - w / 2;
    } else if (mode == 2) {
        // The surplus is shared between both sides: a ruby of 96 over a base of 64 starts 16
        // before it.
        start = along + rubyOffsetAlong - (rubyWidth - baseWidth) / 2;
        end = start + rubyWidth;
    } else {
        start = along + rubyOffsetAlong;
        end = start + baseWidth;
    }
    const int64_t offsetAcross = int64_t(rubyOffsetAcross) + rubyPitchAcross;
    // With an offset of -8, horizontal ruby begins 8 above the line. In a column at x 100 with a
    // height of 32 and a ruby height of 12 it begins at 128 and ends at 140, which is 8 past the
    // column's right edge.
    const int32_t across = vertical ? Sat(int64_t(x) + h - offsetAcross - rubyH) : Sat(int64_t(y) + offsetAcross);
    // Ruby that would begin before the edge is moved in as a whole. The end is corrected first,
    // while start still holds the negative amount: -10 to 86 becomes 0 to 96.
    if (start < 0) end -= start, start = 0;
    auto put = [&](std::string_view c, int64_t at) {
        const std::string s(c);
        const int32_t px = vertical ? across : Sat(at), py = vertical ? Sat(at) : across;
        // Vertical writing passes the two sizes exchanged, as for the base.
        const int32_t cw = vertical ? rubyH : rubyW, ch = vertical ? rubyW : rubyH;
        canvas_.DrawText(px, py, vertical, rubyFont, rubyColour, ch, cw, s);
        canvas_.Touch();
        int32_t mw = 0, mh = 0;
        TARGB8888::MeasureText(s, cw, vertical, rubyFont, ch, mw, mh);
        ExtendBox(px, py, Sat(int64_t(px) + mw), Sat(int64_t(py) + mh));
        return vertical ? mh : mw;
    };
    if (mode == 2) {
        int64_t at = start;
        for (TCharView c : Chars(padded)) at += put(c.bytes, at - rubyW / 4) + int64_t(rubyPitchAlong) + 1;
    } else {
        const std::string& spread = mode == 0 ? ruby : padded;
        const int n = CharCount(spread);
        int i = 0;
        for (TCharView c : Chars(spread)) {
            // Spreads the centres evenly: four characters from 0 to 96 stand at 0, 32, 64 and 96,
            // so in mode 1 the padding blanks take the ends. A single character takes the middle,
            // which also avoids dividing by zero.
            const int64_t centre = n == 1 ? (start + end) / 2 : start + (end - start) * i / (n - 1);
            // Turns the centre into a left edge: for a ruby width of 12, a two-byte character
            // moves back 6 and a one-byte character 3.
            put(c.bytes, centre - (c.size() == 2 ? rubyW / 2 : rubyW / 4));
            ++i;
        }
    }
    // Drawing the ruby has not moved the cursor, so the base is typed from the same place by the
    // following steps, at the normal pace.
    reader_.Queue(base);
    return true;
}

}  // namespace zuv
