/*
 * Runs screen transitions over the band renderer, and saves and restores them. The Start methods
 * fill record_, UpdateTransition advances its time and state, and ComposeFrame draws the effect.
 * Fades at kFullScreen depth are composed after rendering into output_, which PresentedImage then
 * returns in place of the renderer's screen; captures, animations and fades at other depths are
 * queued into the renderer as layers. capture_ holds the frozen picture, and its alpha doubles as
 * the rule of a rule wipe. Loading reads the record, the animation state and the JPEG pictures in
 * the order saving wrote them, and resets the graphic on failure.
 */
#include "graphics/ZuvGraphicLib.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataSource.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "graphics/ARGB8888Pixels.h"
#include "graphics/uImageFile.h"

namespace zuv {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Upper limit for the depth at which a captured picture or an animation is queued; a record with a
// larger depth is drawn here instead.
constexpr int32_t kQueuedCaptureDepth = 60000;
// Zero bytes that end the record. Read skips the same number, so changing it would shift
// everything stored after the record in existing saves.
constexpr size_t kReservedBytes = 2044;
// Bits of pictureFlags telling which pictures follow in the stream; loading refuses a record with
// any other bit set.
constexpr uint32_t kCaptureFollows = 1u, kScreenFollows = 1u << 8;
// Both names are tags inside the save stream, not files on disk. Loading compares them exactly, so
// renaming one makes earlier saves fail.
const char kCaptureName[] = "Capture.jpg";
const char kScreenName[] = "Buffer.jpg";

// Copies between the whole-screen images ignore the interlace state: they are not drawing.
class TInterlaceOff {
public:
    // The previous mode is remembered rather than assumed on, so nested use and early returns both
    // end with the mode the caller had.
    TInterlaceOff() : was_(InterlaceMode()) { SetInterlaceMode(false); }
    ~TInterlaceOff() { SetInterlaceMode(was_); }
    TInterlaceOff(const TInterlaceOff&) = delete;
    TInterlaceOff& operator=(const TInterlaceOff&) = delete;

private:
    bool was_;
};

void Fill(TARGB8888& img, uint32_t colour) {
    if (!img.Empty()) std::fill(img.Pixels(), img.Pixels() + size_t(img.Width()) * size_t(img.Height()), colour);
    img.Touch();
}

// Copies the common area of two images.
void CopyPixels(const TARGB8888& from, TARGB8888& to) {
    // There is no scaling: pixels of the target outside the common area keep their old contents.
    // Alpha is copied along with the colours.
    const int32_t w = std::min(from.Width(), to.Width()), h = std::min(from.Height(), to.Height());
    for (int32_t y = 0; y < h; ++y) std::copy_n(from.Row(y), size_t(w), to.Row(y));
    to.Touch();
}

void MakeOpaque(TARGB8888& img) {
    const size_t n = img.Empty() ? 0 : size_t(img.Width()) * size_t(img.Height());
    for (size_t i = 0; i < n; ++i) img.Pixels()[i] |= 0xFF000000u;
    img.Touch();
}

bool IsAnimationFile(const std::string& file) { return ExtensionOf(file) == ".b"; }

// Checked on loading before the record is accepted; 6, 7 and anything above 9 are refused.
bool KnownState(uint8_t s) { return s <= 5 || s == 8 || s == 9; }

// Stands in when no real animation is installed, so animation_ can be used without null checks.
// Its motion is finished from the start, so an animation transition ends at the first update. It
// remembers the two channel numbers, and it neither writes nor reads state bytes.
class TEmptyTransitionAnimation final : public IZuvTransitionAnimation {
public:
    TEmptyTransitionAnimation(int32_t stream, int32_t buffer) : stream_(stream), buffer_(buffer) {}
    void Reset() override {}
    void Start(const std::string&, const TARGB8888&) override {}
    void ReplaceFirstImage(const TARGB8888&) override {}
    int32_t Length() const override { return 0; }
    void SetSpeed(double) override {}
    void Update(int32_t) override {}
    bool MotionFinished() const override { return true; }
    void Render(TARGB8888CellDraw&, int32_t) override {}
    int32_t StreamChannel() const override { return stream_; }
    int32_t BufferChannel() const override { return buffer_; }
    void SetStreamChannel(int32_t c) override { stream_ = c; }
    void SetBufferChannel(int32_t c) override { buffer_ = c; }
    void SaveState(TMemoryStream&) override {}
    bool LoadState(TMemoryStream&) override { return true; }

private:
    int32_t stream_, buffer_;
};

}  // namespace

std::unique_ptr<IZuvTransitionAnimation> MakeEmptyTransitionAnimation(int32_t streamChannel, int32_t bufferChannel) {
    return std::make_unique<TEmptyTransitionAnimation>(streamChannel, bufferChannel);
}

// --- the record ----------------------------------------------------------------------------------

void TTransitionRecord::Write(TMemoryStream& stream) const {
    TStreamWriter w(stream);
    w.U32(background);
    w.U8(smooth);
    // The name takes a fixed space: a length byte, the text, then zeros. A 9-byte name stores 9,
    // its bytes and 118 zeros; a longer name than fits is cut.
    const std::string name = file.substr(0, kNameBytes);
    w.U8(uint8_t(name.size()));
    w.Bytes(name);
    w.Bytes(std::string(kNameBytes - name.size(), '\0'));
    w.U8(state);
    w.I32(elapsed);
    w.I32(duration);
    w.U32(colour);
    w.U32(startColour);
    w.U8(colourMode);
    w.U8(bufferChannel);
    w.U8(streamChannel);
    w.I32(depth);
    w.U32(pictureFlags);
    w.I32(softness);
    w.Bytes(std::string(kReservedBytes, '\0'));
}

void TTransitionRecord::Read(TMemoryStream& stream) {
    TStreamReader r(stream, "transition record");
    // The whole record is asked for before the first field is overwritten.
    r.Need(kSize);
    background = r.U32();
    smooth = r.U8();
    const uint8_t length = r.U8();
    const std::string name = r.Bytes(kNameBytes);
    // All the name bytes have been read by now, so the stream position does not depend on the
    // length byte; a length beyond the field is refused before it is used to cut the text.
    if (length > kNameBytes) r.Fail("the file name length " + std::to_string(length) + " exceeds 127");
    file = name.substr(0, length);
    state = r.U8();
    elapsed = r.I32();
    duration = r.I32();
    colour = r.U32();
    startColour = r.U32();
    colourMode = r.U8();
    bufferChannel = r.U8();
    streamChannel = r.U8();
    depth = r.I32();
    pictureFlags = r.U32();
    softness = r.I32();
    r.Skip(kReservedBytes);
}

// --- the graphic ---------------------------------------------------------------------------------

TZuvGraphic::TZuvGraphic(int32_t width, int32_t height, int32_t streamChannels, int32_t bufferChannels)
    : streamChannels_(std::max(streamChannels, 1)), bufferChannels_(std::max(bufferChannels, 1)) {
    // The default channels are two below the count, but at least 0: 8 channels give 6, 1 channel
    // gives 0. The animation is created first because other methods use animation_ without testing
    // it.
    animation_ = MakeEmptyTransitionAnimation(std::max(streamChannels_ - 2, 0), std::max(bufferChannels_ - 2, 0));
    SetScreenSize(width, height);
    fullPresent_ = true;
}

TZuvGraphic::~TZuvGraphic() = default;

void TZuvGraphic::SetTransitionAnimation(std::unique_ptr<IZuvTransitionAnimation> animation) {
    // A null argument means the empty animation. It takes over the channels of the current one, so
    // these must be read before animation_ is replaced.
    if (!animation)
        animation = MakeEmptyTransitionAnimation(animation_->StreamChannel(), animation_->BufferChannel());
    animation_ = std::move(animation);
}

void TZuvGraphic::SetScreenSize(int32_t width, int32_t height) {
    // The renderer's own width is compared too, so matching stored numbers alone do not skip the
    // sizing of a renderer that has not received them.
    if (width == width_ && height == height_ && renderer_.Width() == width) return;
    width_ = width;
    height_ = height;
    renderer_.SetScreenSize(width, height);
    capture_.SetSize(width, height);
    output_.SetSize(width, height);
}

void TZuvGraphic::Redraw(int32_t depthLimit) {
    // Without a callback nothing is drawn and the screen keeps its contents.
    if (redraw_) redraw_(depthLimit);
}

void TZuvGraphic::ResetAnimation() { animation_->Reset(); }

// Two marks are needed: one makes the renderer redraw its bands, the other makes the next Present
// copy the whole picture instead of just redrawn bands.
void TZuvGraphic::MarkAllDirty() {
    renderer_.MarkAllDirty();
    fullPresent_ = true;
}

void TZuvGraphic::CaptureScreen(int32_t depth) {
    ResetAnimation();
    record_.file.clear();
    // A picture already captured is kept, along with its depth; a second capture only resets the
    // animation and clears the file name.
    if (State() == TTransitionState::kCaptured) return;
    Redraw(depth);
    CopyPixels(renderer_.Screen(), capture_);
    // A capture limited in depth leaves the screen without the layers beyond the limit, so after
    // the copy it is drawn again in full.
    if (depth != kFullScreen) Redraw(kFullScreen);
    // The fades take the capture's alpha into account, and a source pixel with alpha 0 would be
    // skipped when blended, so all of it is made opaque.
    MakeOpaque(capture_);
    record_.state = uint8_t(TTransitionState::kCaptured);
    record_.depth = depth;
    record_.elapsed = record_.duration = 0;
    // This is also the start colour of a colour fade begun next, as StartColorFade reads it from
    // here.
    record_.colour = kOpaqueBlack;
    record_.colourMode = 0;
    fullPresent_ = true;
}

// First moves the picture on view into the renderer's screen, then clears the two work images; in
// the other order black would be copied. A fade-in needs no copy, because the screen is already
// its target. Background, softness, start colour and file name in the record stay as they are.
void TZuvGraphic::EndTransition() {
    const TTransitionState s = State();
    if (s == TTransitionState::kCaptured) CopyPixels(capture_, renderer_.Screen());
    if (s == TTransitionState::kFadeOut || s == TTransitionState::kRuleFadeOut || s == TTransitionState::kColorFade)
        CopyPixels(output_, renderer_.Screen());
    renderer_.MarkAllDirty();
    ResetAnimation();
    record_.elapsed = 0;
    record_.depth = kFullScreen;
    record_.state = 0;
    record_.duration = 0;
    record_.colour = 0;
    record_.colourMode = 0;
    record_.smooth = 0;
    fullPresent_ = true;
    Fill(capture_, kOpaqueBlack);
    Fill(output_, kOpaqueBlack);
}

// Fades store their duration and depth like the animation transition does; without them a fade
// would end at once and draw at a stale depth.
void TZuvGraphic::Begin(TTransitionState state, int32_t duration, int32_t depth) {
    ResetAnimation();
    record_.state = uint8_t(state);
    record_.elapsed = 0;
    record_.duration = duration;
    record_.depth = depth;
    // Cleared for all fades, so StartRuleFade has to store its file name after calling Begin.
    record_.file.clear();
    fullPresent_ = true;
}

// Both directions blend capture_ over the live screen: for a fade-in its weight falls from 255 to
// 0, for a fade-out it rises from 0 to 255. The picture must therefore be captured beforehand.
void TZuvGraphic::StartFade(bool in, int32_t duration, int32_t depth) {
    Begin(in ? TTransitionState::kFadeIn : TTransitionState::kFadeOut, duration, depth);
}

// Replaces the alpha of capture_ with that of the rule picture and leaves the record alone. With
// no data source, no file name or a file that cannot be read, the capture keeps its alpha and the
// fade still runs.
void TZuvGraphic::ApplyRuleFile() {
    TDataSource* source = CurrentDataSource();
    TMemoryStreamPtr stream = source && !record_.file.empty() ? source->OpenData(record_.file) : nullptr;
    if (!stream) return;
    TARGB8888 rule;
    try {
        rule.LoadFromStream(*stream, record_.file);
    } catch (const EZuvError& e) {
        LogLine(std::string("[ERROR]:") + e.what());
        return;
    }
    // The alpha has to reach all rows, not just those the current interlace parity would write.
    TInterlaceOff plain;
    capture_.CopyAlphaFrom(&rule);
    capture_.Touch();
}

void TZuvGraphic::StartRuleFade(bool in, int32_t duration, int32_t depth, int32_t softness, const std::string& file) {
    Begin(in ? TTransitionState::kRuleFadeIn : TTransitionState::kRuleFadeOut, duration, depth);
    // A softness outside 0 to 7 becomes 3. The loader refuses values outside the same range, so
    // what is stored here can be loaded again.
    record_.softness = softness >= 0 && softness <= 7 ? softness : 3;
    // Stored before ApplyRuleFile, which reads the name from the record; loading a save uses it
    // again to restore the rule.
    record_.file = file.substr(0, TTransitionRecord::kNameBytes);
    ApplyRuleFile();
}

void TZuvGraphic::StartColorFade(int32_t duration, int32_t depth, uint8_t mode, uint32_t colour) {
    // The old target becomes the new start, so consecutive colour fades join without a jump. It
    // must be read before the record's colour is overwritten below.
    const uint32_t current = record_.colour;
    Begin(TTransitionState::kColorFade, duration, depth);
    record_.startColour = current;
    record_.colour = colour;
    record_.colourMode = mode;
}

void TZuvGraphic::StartAnimationTransition(int32_t duration, int32_t depth, const std::string& file) {
    ResetAnimation();
    // Any other extension leaves the transition record as it was; only the animation has been
    // reset.
    if (!IsAnimationFile(file)) return;
    record_.state = uint8_t(TTransitionState::kAnimation);
    record_.depth = depth;
    record_.elapsed = 0;
    record_.duration = duration;
    record_.file = file.substr(0, TTransitionRecord::kNameBytes);
    fullPresent_ = true;
    // The animation receives the name as stored, possibly shortened, and capture_ as its picture
    // to start from.
    animation_->Start(record_.file, capture_);
}

// Position of the transition from 0 to 255, rounded down: 500 of 2000 ms gives 127500 / 2000 = 63.
// A duration below 1 gives 0 and avoids dividing by zero.
int32_t TZuvGraphic::Progress() const {
    if (record_.duration < 1) return 0;
    // 64 bits: elapsed × 255 passes 32 bits after about 2.3 hours.
    return int32_t(std::clamp<int64_t>(int64_t(record_.elapsed) * 255 / record_.duration, 0, 255));
}

void TZuvGraphic::UpdateTransition(int32_t ms) {
    // The sum is formed in 64 bits and stops at the duration: 990 + 16 of 1000 stores 1000.
    if (record_.elapsed < record_.duration)
        record_.elapsed = int32_t(std::min<int64_t>(int64_t(record_.elapsed) + ms, record_.duration));
    // A duration of 0 counts as done at the first update.
    const bool done = record_.elapsed >= record_.duration;
    const TTransitionState before = State();
    switch (before) {
    case TTransitionState::kFadeIn:
    case TTransitionState::kRuleFadeIn:
        if (done) record_.state = 0;
        break;
    case TTransitionState::kFadeOut:
    case TTransitionState::kRuleFadeOut:
        // A finished fade-out does not return to the live screen: the state becomes a capture, so
        // the picture it faded to stays on view.
        if (done) record_.state = uint8_t(TTransitionState::kCaptured);
        break;
    case TTransitionState::kColorFade:
        // Only a fade to a colour with alpha 0 ends by itself. With any other target the state
        // stays, and the colour keeps covering the picture.
        if (done && (record_.colour >> 24) == 0) record_.state = 0;
        break;
    case TTransitionState::kAnimation: {
        const int32_t length = animation_->Length();
        // Fits the animation into the requested time: a length of 3000 with a duration of 1500
        // plays at speed 2. A zero on either side falls back to normal speed.
        animation_->SetSpeed(length != 0 && record_.duration != 0 ? double(length) / record_.duration : 1.0);
        animation_->Update(ms);
        // The animation itself decides when the transition is over, not the elapsed time.
        if (animation_->MotionFinished()) record_.state = 0;
        return;
    }
    default:
        return;
    }
    // A change of state can switch the presented image between output_ and the renderer's screen,
    // and the band counters would not show that.
    if (State() != before) MarkAllDirty();
}

void TZuvGraphic::ComposeFrame(bool interlace, int32_t depthLimit) {
    if (record_.smooth) renderer_.RequestSmoothChange();
    const TTransitionState s = State();
    const int32_t d = record_.depth;
    const int32_t h = Progress(), r = 255 - h;
    const float W = float(width_), H = float(height_);
    // Captures and animations are queued here at any depth, other transitions only below
    // full-screen depth. Queuing must come before Render, which draws the layers.
    if (d != kFullScreen || s == TTransitionState::kCaptured || s == TTransitionState::kAnimation) {
        const float depth = float(d), front = float(std::min(kQueuedCaptureDepth, d));
        const TImageRect whole{0, 0, W, H, 0, 0};
        switch (s) {
        case TTransitionState::kCaptured:
            renderer_.QueueRect(&capture_, whole, TDrawStyle{bmCopy, 0xFFFFFF, 0, 255}, front);
            break;
        case TTransitionState::kFadeIn:
        case TTransitionState::kFadeOut:
            // The weight of the capture goes into the style's opacity: a quarter into a fade h is
            // 63, so a fade-in draws it at 192 and a fade-out at 63.
            renderer_.QueueRect(&capture_, whole,
                                TDrawStyle{bmAlpha, 0xFFFFFF, 0, s == TTransitionState::kFadeIn ? r : h}, depth);
            break;
        case TTransitionState::kRuleFadeIn:
        case TTransitionState::kRuleFadeOut:
            renderer_.QueueRuleWipe(&capture_, s == TTransitionState::kRuleFadeIn ? r : h, record_.softness, whole,
                                    TDrawStyle{bmAlpha, 0xFFFFFF, 0, 255}, depth);
            break;
        case TTransitionState::kColorFade:
            // The stored mode is an offset added to bmAlpha, and offsets above 6 queue nothing.
            if (record_.colourMode <= 6)
                renderer_.QueueFill(BlendColor(record_.startColour, record_.colour, h),
                                    uint8_t(bmAlpha + record_.colourMode), TFloatRect{0, 0, W, H}, depth);
            break;
        case TTransitionState::kAnimation:
            animation_->Render(renderer_, std::min(kQueuedCaptureDepth, d));
            break;
        default:
            break;
        }
    }
    renderer_.Render(record_.background, interlace, depthLimit);
    // Has to agree with the test in PresentedImage; otherwise a stale output_ would be shown, or a
    // fresh one composed and not used.
    if (d == kFullScreen && s != TTransitionState::kNone && s != TTransitionState::kCaptured &&
        s != TTransitionState::kAnimation)
        ComposeOutput(interlace);
}

// Builds output_ from the finished screen and capture_, so it runs after Render. The renderer's
// screen is only read, which leaves its unchanged bands valid for the next frame.
void TZuvGraphic::ComposeOutput(bool interlace) {
    const TTransitionState s = State();
    const int32_t h = Progress(), r = 255 - h;
    const TARGB8888& screen = renderer_.Screen();
    // The smallest of the sizes bounds the row loops, so no image is read or written past its
    // edge.
    const int32_t w = std::min({width_, screen.Width(), output_.Width(), capture_.Width()});
    const int32_t rows = std::min({height_, screen.Height(), output_.Height(), capture_.Height()});
    if (w <= 0 || rows <= 0) return;
    const bool wasInterlaced = InterlaceMode();
    // Rows are selected by this call's interlace choice; the earlier mode is put back at the end.
    SetInterlaceMode(interlace);
    const bool rule = s == TTransitionState::kRuleFadeIn || s == TTransitionState::kRuleFadeOut;
    // The share of the capture in a rule wipe: falling for a wipe in, rising for a wipe out.
    const int32_t p = s == TTransitionState::kRuleFadeIn ? r : h;
    if (!rule || p != 0) {
        for (int32_t y = 0; y < rows; ++y) {
            if (!argb::RowWritten(y)) continue;
            const uint32_t* b = screen.Row(y);
            const uint32_t* c = capture_.Row(y);
            uint32_t* o = output_.Row(y);
            if (s == TTransitionState::kFadeIn || s == TTransitionState::kFadeOut) {
                // out = S + ((B − S) × ((255 − f) >> 1)) >> 7 per channel.
                argb::Kernels().fadeRow(o, c, b, size_t(w), uint32_t(s == TTransitionState::kFadeIn ? r : h));
            } else if (rule) {
                std::copy_n(b, size_t(w), o);
            } else if (s == TTransitionState::kColorFade) {
                // The screen row goes in first, because fillRow combines the colour with what its
                // destination already holds.
                std::copy_n(b, size_t(w), o);
                // As FillRect combines its colour, but also for a colour whose alpha is 0.
                const uint32_t colour = BlendColor(record_.startColour, record_.colour, h);
                uint32_t mode = argb::ModeOf(uint8_t(bmAlpha + record_.colourMode));
                // An opaque colour hides the row completely, so a plain copy gives the same pixels
                // without the blend.
                if (mode == bmAlpha && (colour >> 24) == 255) mode = bmCopy;
                argb::Kernels().fillRow(o, size_t(w), colour, mode);
            }
        }
        // The rule wipe's own arithmetic over the screen pixels copied above.
        if (rule) capture_.DrawRuleWipe(&output_, 0, 0, 0, 0, w, rows, p, record_.softness, 0, rows);
    }
    output_.Touch();
    SetInterlaceMode(wasInterlaced);
}

const TARGB8888& TZuvGraphic::PresentedImage() const {
    const TTransitionState s = State();
    if (record_.depth == kFullScreen && s != TTransitionState::kNone && s != TTransitionState::kCaptured &&
        s != TTransitionState::kAnimation)
        return output_;
    return renderer_.Screen();
}

TDirectXPack::TFrame TZuvGraphic::Frame() const {
    TDirectXPack::TFrame f;
    f.renderer = &renderer_;
    // Comparing addresses reuses the decision made in PresentedImage. The frame holds pointers
    // into this object, so it must not outlive it.
    if (&PresentedImage() == &output_) f.replacement = &output_;
    f.wholeCopy = fullPresent_;
    return f;
}

void TZuvGraphic::Present(TDirectXPack& display, bool full) {
    // Frame() copies fullPresent_ into the request, so the flag may be cleared only afterwards.
    display.PresentFrame(full, Frame());
    fullPresent_ = false;
}

// --- pictures and saves ----------------------------------------------------------------------------

void TZuvGraphic::SaveScreenPicture(TMemoryStream& stream) const {
    TARGB8888 copy;
    // Works on a copy, because forcing the alpha would otherwise change the image being presented.
    copy.Assign(&PresentedImage());
    MakeOpaque(copy);
    copy.SaveBmp(&stream);
}

void TZuvGraphic::SaveTransitionState(TMemoryStream& stream) {
    // The state is appended at the end of the stream, wherever its position was.
    stream.Seek(stream.Size());
    const TTransitionState s = State();
    // With no transition or a colour fade, capture_ plays no part in the picture, so it is not
    // stored.
    const bool withCapture = s != TTransitionState::kNone && s != TTransitionState::kColorFade;
    TTransitionRecord rec = record_;
    // The animation owns the current channel numbers; those in record_ may be older. They are set
    // in a local copy, so saving leaves the live record unchanged.
    rec.streamChannel = uint8_t(animation_->StreamChannel());
    rec.bufferChannel = uint8_t(animation_->BufferChannel());
    rec.pictureFlags = (withCapture ? kCaptureFollows : 0) | kScreenFollows;
    rec.Write(stream);
    animation_->SaveState(stream);
    // JPEG keeps no alpha, so the pictures go out opaque without touching the live capture, whose
    // alpha is the rule of a running rule fade.
    auto picture = [&](const char* name, const TARGB8888& img) {
        // Each picture is stored as its name, a 32-bit byte count and the JPEG data. The encoder
        // writes to a separate stream first because the count has to come before the data.
        WriteWordString(stream, name);
        TMemoryStream jpeg;
        EncodeJpeg(jpeg, img.Pixels(), img.Width(), img.Height(), size_t(img.Width()), 90);
        TStreamWriter(stream).U32(uint32_t(jpeg.Size()));
        stream.Write(jpeg.Bytes());
    };
    if (withCapture) picture(kCaptureName, capture_);
    picture(kScreenName, renderer_.Screen());
}

bool TZuvGraphic::LoadTransitionState(TMemoryStream& stream, std::string* why) {
    // The reset is repeated on failure, since channels, animation state or pictures may already
    // have been changed by the part that was read.
    auto fail = [&](const std::string& text) {
        ResetGraphic();
        if (why) *why = text;
        return false;
    };
    ResetGraphic();
    TTransitionRecord rec;
    try {
        rec.Read(stream);
        // The record's values are checked before any of them is applied, so a damaged one cannot
        // reach the animation or the renderer.
        if (!KnownState(rec.state)) return fail("unknown transition state " + std::to_string(rec.state));
        if (rec.streamChannel >= streamChannels_)
            return fail("stream channel " + std::to_string(rec.streamChannel) + " is out of range");
        if (rec.bufferChannel >= bufferChannels_)
            return fail("buffer channel " + std::to_string(rec.bufferChannel) + " is out of range");
        if (rec.softness < 0 || rec.softness > 7) return fail("rule softness " + std::to_string(rec.softness) + " is out of range");
        if ((rec.pictureFlags & ~(kCaptureFollows | kScreenFollows)) != 0)
            return fail("unknown picture flags " + std::to_string(rec.pictureFlags));
        if (rec.duration < 0 || rec.elapsed < 0) return fail("a negative transition time");
        animation_->SetStreamChannel(rec.streamChannel);
        animation_->SetBufferChannel(rec.bufferChannel);
        if (!animation_->LoadState(stream)) return fail("the transition animation's state is damaged");
        // Black fills whatever the saved pictures do not cover: one that is absent, or the margin
        // when a 640 x 480 picture is loaded into an 800 x 600 screen.
        Fill(capture_, kOpaqueBlack);
        Fill(renderer_.Screen(), kOpaqueBlack);
        auto picture = [&](uint32_t flag, const char* name, TARGB8888& into) {
            // A picture that was not announced counts as success and reads nothing from the
            // stream.
            if (!(rec.pictureFlags & flag)) return true;
            TStreamReader r(stream, name);
            const std::string stored = ReadWordString(r);
            if (stored != name) return false;
            const uint32_t length = r.U32();
            // The stored length is tested against the stream before that many bytes are taken.
            r.Need(length);
            const std::string jpeg = r.Bytes(length);
            TPixelBuffer decoded;
            if (!DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), decoded, false)) return false;
            const int32_t w = std::min(decoded.PictureWidth(), into.Width());
            const int32_t h = std::min(decoded.PictureHeight(), into.Height());
            for (int32_t y = 0; y < h; ++y) std::copy_n(decoded.Row(y), size_t(w), into.Row(y));
            into.Touch();
            return true;
        };
        if (!picture(kCaptureFollows, kCaptureName, capture_)) return fail("the saved capture picture is damaged");
        if (!picture(kScreenFollows, kScreenName, renderer_.Screen())) return fail("the saved screen picture is damaged");
    } catch (const EZuvError& e) {
        return fail(e.what());
    }
    // The live record is replaced only after all parts were read. Until here it holds the reset
    // values, and ApplyRuleFile below needs the loaded file name.
    record_ = rec;
    record_.streamChannel = uint8_t(animation_->StreamChannel());
    record_.bufferChannel = uint8_t(animation_->BufferChannel());
    record_.pictureFlags = 0;
    // The decoded capture has no rule in its alpha, so a running rule fade loads its rule file
    // again.
    if (State() == TTransitionState::kRuleFadeIn || State() == TTransitionState::kRuleFadeOut) ApplyRuleFile();
    // The animation's state comes before the pictures in the stream, so the capture can be handed
    // over only now.
    if (State() == TTransitionState::kAnimation) animation_->ReplaceFirstImage(capture_);
    MarkAllDirty();
    return true;
}

void TZuvGraphic::ResetGraphic() {
    // The channel choice outlives a reset: both numbers are read first and set again after the
    // animation has been reset.
    const int32_t stream = animation_->StreamChannel(), buffer = animation_->BufferChannel();
    // Replaced before EndTransition, so that the old state no longer decides which image is copied
    // to the screen.
    record_ = TTransitionRecord{};
    EndTransition();
    renderer_.ResetAll();
    ResetAnimation();
    animation_->SetStreamChannel(stream);
    animation_->SetBufferChannel(buffer);
    record_.background = kOpaqueBlack;
}

bool TZuvGraphic::SetStreamChannel(int32_t channel) {
    // A channel outside the range is refused and the present one stays in use.
    if (channel < 0 || channel >= streamChannels_) return false;
    animation_->SetStreamChannel(channel);
    return true;
}

bool TZuvGraphic::SetBufferChannel(int32_t channel) {
    if (channel < 0 || channel >= bufferChannels_) return false;
    animation_->SetBufferChannel(channel);
    return true;
}

void TZuvGraphic::MakeThumbnail(int32_t tw, int32_t th, TARGB8888& thumbnail) {
    const bool wasInterlaced = InterlaceMode();
    // Interlacing is off during the redraw, so the thumbnail does not mix fresh rows with rows of
    // an older frame.
    SetInterlaceMode(false);
    Redraw(kFullScreen);
    SetInterlaceMode(wasInterlaced);
    DownscaleInto(PresentedImage(), tw, th, thumbnail);
}

// Averages one box of source pixels for each thumbnail pixel, alpha included. For 800 x 600 to 160
// x 120 the boxes are 5 x 5 and k = 4096 / 25 = 163; a flat channel of 200 sums to 5000, and 5000
// * 163 >> 12 gives 198, as k is rounded down.
void DownscaleInto(const TARGB8888& source, int32_t tw, int32_t th, TARGB8888& thumbnail) {
    const int32_t W = source.Width(), H = source.Height();
    // A thumbnail larger than the picture would make its boxes empty.
    tw = std::min(tw, W);
    th = std::min(th, H);
    thumbnail.SetSize(tw, th);
    // Sizes below 1 end here, before they are used as divisors.
    if (tw < 1 || th < 1 || source.Empty()) return;
    const int64_t bw = W / tw, bh = H / th;
    // Steps between boxes in 1/1024 pixel, so they spread over the whole picture when the sizes do
    // not divide: 800 to 300 steps by 2730 / 1024, about 2.67, with boxes 2 pixels wide.
    const int64_t xs = int64_t(W) * 1024 / tw, ys = int64_t(H) * 1024 / th;
    const int64_t box = bw * bh;
    // Boxes above 4096 pixels would give k = 0 (a black thumbnail): those divide exactly.
    const int64_t k = box <= 4096 ? 4096 / box : 0;
    for (int32_t y = 0; y < th; ++y) {
        const int64_t y0 = std::min<int64_t>((y * ys) >> 10, H - bh);
        uint32_t* out = thumbnail.Row(y);
        for (int32_t x = 0; x < tw; ++x) {
            // The upper limit keeps the box inside the row; the same is done for the rows with y0.
            const int64_t x0 = std::min<int64_t>((x * xs) >> 10, W - bw);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int64_t j = 0; j < bh; ++j) {
                const uint32_t* row = source.Row(int32_t(y0 + j)) + x0;
                for (int64_t i = 0; i < bw; ++i)
                    for (int n = 0; n < 4; ++n) sum[n] += (row[i] >> (8 * n)) & 0xFF;
            }
            uint32_t pixel = 0;
            for (int n = 0; n < 4; ++n) {
                // A k of 0 marks a box above 4096 pixels, which is divided by its true size
                // instead of multiplied and shifted.
                const uint64_t v = k ? (sum[n] * uint64_t(k)) >> 12 : sum[n] / uint64_t(box);
                pixel |= uint32_t(std::min<uint64_t>(v, 255)) << (8 * n);
            }
            out[x] = pixel;
        }
    }
    thumbnail.Touch();
}

}  // namespace zuv
