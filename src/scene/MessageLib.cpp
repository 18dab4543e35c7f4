// The message window around its typing: the text layer's level and fade, the drawing of the
// canvas, the page-wait motions, voices, the backlog hand-off and the saved state.
#include "scene/MessageLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "audio/uSoundLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uLowerCase.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

// A null host is replaced by the window's own default host, which lets the other methods use host_
// without testing it.
TMessageLib::TMessageLib(IMessageWindowHost* host, int32_t streamChannels, int32_t bufferChannels)
    : TImageLib(streamChannels, bufferChannels), host_(host ? host : &defaultHost_), layout_(host_) {
    if (animation_) {
        animation_->SetMessageSurface(&layout_.Canvas());
        animation_->SetMessageAlpha(host_->MessageAlpha());
    }
    TMessageLib::Reset();
}

TMessageLib::~TMessageLib() {
    // The animation must not keep drawing a canvas that is going away.
    if (animation_) animation_->SetMessageSurface(nullptr);
}

void TMessageLib::TypeCaptionsAtOnce() {
    // With this off, LogMessage passes nothing to the backlog and merely empties the collected
    // text.
    keepsBacklog_ = false;
    layout_.pageEndTest = false;
    layout_.alwaysFlush = true;
    layout_.defaultDelay = -1;
}

// Takes 64 bits so that a sum of level and step cannot overflow before it is clamped to 0 to
// kFullLevel.
void TMessageLib::SetLevel(int64_t level) { layout_.level = int32_t(std::clamp<int64_t>(level, 0, kFullLevel)); }

// ---- the image object's operations -----------------------------------------------------------

void TMessageLib::Reset() {
    // Must come before the actor is cleared below: Clear fades the voice by looking up that
    // actor's index.
    Clear();
    TImageLib::Reset();
    layout_.SetTextArea(0, 0, 0, 0);
    // The previous pitch and spacing, the gain target and the fade rate outlive a reset.
    layout_.ResetFields();
    layout_.actor.clear();
    layout_.voiceFile.clear();
    layout_.voiceVolume = 255;
    layout_.voiceSilence = layout_.voiceStart = 0;
    layout_.level = 0;
    layout_.levelChange = -layout_.fadeRate;
    hitX1 = hitY1 = hitX2 = hitY2 = 0;
    // The base version is enough, as the level and its direction were already set above.
    TImageLib::Hide();
}

void TMessageLib::Update(int32_t elapsed) {
    TImageLib::Update(elapsed);
    if (animation_) animation_->SetMessageAlpha(host_->MessageAlpha());
    // A long pause counts as one second at most and a negative time as none. At a fade rate of
    // 2048 per second, 16 ms move the level by 2048 * 16 / 1000 = 32.
    const int64_t step = std::clamp(elapsed, 0, 1000);
    SetLevel(int64_t(layout_.level) + step * layout_.levelChange / 1000);
    // Typing gets the unclamped time and runs before the page motions, so a page that fills up now
    // starts its waiting motion in this same update.
    layout_.Type(elapsed);
    UpdatePageMotions();
}

void TMessageLib::UpdatePageMotions() {
    if (!animation_) return;
    if (layout_.state == TMessageState::kPageFull) {
        PlayMotionNamed("*OnScroll", false);
    } else if (LowerCaseName(animation_->MotionName(animation_->CurrentMotion())) == "*onscroll") {
        PlayMotionNamed("*OffScroll", true);
    }
}

bool TMessageLib::DrawsTextLayer(int32_t layerMask) const {
    // Only a window without a main picture draws its text here; otherwise the canvas is left to
    // the animation, which was given it as its message surface.
    return (layerMask & outputMask) != 0 && files_[0].empty() && layout_.level > 0 && layout_.HasDrawnText();
}

void TMessageLib::Render(TARGB8888CellDraw& renderer, int32_t layerMask, double rotation, double zoomY, double zoomX,
                         double offsetY, double offsetX) {
    TImageLib::Render(renderer, layerMask, rotation, zoomY, zoomX, offsetY, offsetX);
    if (!DrawsTextLayer(layerMask)) return;
    // The window's own placement (scale and alignment), then the camera, as the image is drawn.
    float sx, sy, px, py;
    Origin(sx, sy, px, py);
    const double halfW = renderer.Width() / 2.0, halfH = renderer.Height() / 2.0;
    // Whole turns leave the picture upright, as the image's own drawing does.
    const bool turned = rotation != std::floor(rotation);
    // Rotation counts in turns: 0.25 is a quarter turn, or half of pi.
    const double a = rotation * 2 * std::numbers::pi;
    const double c = turned ? std::cos(a) : 1, s = turned ? std::sin(a) : 0;
    const TARGB8888& canvas = layout_.Canvas();
    // The smaller edge is taken, so an area given with its edges swapped still starts at its upper
    // left corner.
    const double left = std::min(layout_.left, layout_.right), top = std::min(layout_.top, layout_.bottom);
    const double cw = canvas.Width(), ch = canvas.Height();
    TQuad q{};
    const double lx[4] = {left, left + cw, left + cw, left}, ly[4] = {top, top, top + ch, top + ch};
    const float u[4] = {0, float(cw), float(cw), 0}, v[4] = {0, 0, float(ch), float(ch)};
    for (int i = 0; i < 4; ++i) {
        // Zoom and rotation work around the centre of the screen. With a width of 800, a corner at
        // x 120, no offset and a zoom of 2, wx is (120 - 400) * 2 = -560, and the unrotated corner
        // lands at 400 - 560 = -160.
        const double wx = (px + lx[i] * sx + offsetX - halfW) * zoomX;
        const double wy = (py + ly[i] * sy + offsetY - halfH) * zoomY;
        q.x[i] = float(halfW + wx * c - wy * s);
        q.y[i] = float(halfH + wx * s + wy * c);
        q.u[i] = u[i];
        q.v[i] = v[i];
    }
    TDrawStyle style;
    style.opacity = layout_.level * 255 / kFullLevel;
    renderer.QueueQuad(q, &canvas, style, float(z_));
}

void TMessageLib::Show() {
    TImageLib::Show();
    // Text appears at once, whereas Enable lets it fade in.
    layout_.level = kFullLevel;
    layout_.levelChange = layout_.fadeRate;
}

void TMessageLib::Hide() {
    TImageLib::Hide();
    layout_.level = 0;
    layout_.levelChange = -layout_.fadeRate;
}

void TMessageLib::Enable() {
    layout_.levelChange = layout_.fadeRate;
    // Takes one millisecond's step right away instead of waiting for the next Update. A rate of
    // 2048 adds 2; the immediate rate of 1024000 adds 1024.
    SetLevel(int64_t(layout_.level) + layout_.fadeRate / 1000);
    TImageLib::Enable();
}

void TMessageLib::Disable() {
    TImageLib::Disable();
    layout_.levelChange = -layout_.fadeRate;
    SetLevel(int64_t(layout_.level) - layout_.fadeRate / 1000);
}

// ---- the text --------------------------------------------------------------------------------

void TMessageLib::AddText(std::string_view text) {
    // Clear leaves the level at 0 and falling, so new text has to turn the fade upwards again or
    // it would stay unseen. A disabled window is left as it is.
    if (Enabled()) Enable();
    layout_.AddText(text);
}

void TMessageLib::AddTag(std::string_view tag) { layout_.AddTag(tag); }

void TMessageLib::Flush() { layout_.Flush(); }

void TMessageLib::Clear() {
    layout_.Clear();
    layout_.voiceFile.clear();
    // The voice is left alone while the layout is loading, so clearing during a load does not fade
    // it.
    if (!layout_.Loading()) FadeVoice();
    layout_.level = 0;
    layout_.levelChange = -layout_.fadeRate;
}

void TMessageLib::FadeVoice() {
    if (TSSound* voices = host_->VoiceChannels()) {
        IZuvBacklogData* backlog = host_->Backlog();
        // Without a backlog there are no actor indices, and index 0 is used, as in PlayVoice.
        voices->FadeVoices(backlog ? backlog->ActorVoiceIndex(layout_.actor) : 0);
    }
}

// Answers one step of the reader: the first call completes text still being typed, a later one
// scrolls a full page by a line. False means there was nothing to advance or the layer mask does
// not match.
bool TMessageLib::Advance(int32_t layerMask) {
    if ((layerMask & inputMask) == 0) return false;
    if (layout_.state == TMessageState::kTyping) {
        layout_.Flush();
        layout_.levelChange = layout_.fadeRate;
        // Text caught in the middle of its fade is shown in full together with the flushed rest.
        layout_.level = kFullLevel;
        return true;
    }
    if (layout_.state == TMessageState::kPageFull) {
        layout_.ScrollLine();
        return true;
    }
    return false;
}

bool TMessageLib::SetTextArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Setting the same area again succeeds without clearing, so the text survives. An area that
    // does not fit is refused before Clear, which keeps the text as well.
    if (left == layout_.left && top == layout_.top && right == layout_.right && bottom == layout_.bottom) return true;
    if (!TMessageLayout::TextAreaFits(left, top, right, bottom)) return false;
    Clear();
    return layout_.SetTextArea(left, top, right, bottom);
}

void TMessageLib::SetVertical(bool vertical) {
    layout_.vertical = vertical;
    Clear();
}

// The rate is in level steps per second, chosen so that 1024 steps take `ms`: 500 ms give 2048.
// Zero or less gives 1024 steps in a single millisecond.
void TMessageLib::SetTextFadeTime(int32_t ms) { layout_.fadeRate = ms <= 0 ? 1024000 : 1024000 / ms; }

void TMessageLib::AddStateTag(TStateTag tag, int32_t a, int32_t b) {
    char text[48];
    switch (tag) {
        case TStateTag::kP: std::snprintf(text, sizeof text, "p,%d,%d", a, b); break;
        case TStateTag::kS: std::snprintf(text, sizeof text, "s,%d,%d", a, b); break;
        case TStateTag::kC: std::snprintf(text, sizeof text, "c,$%8x", uint32_t(a)); break;
        case TStateTag::kPi: std::snprintf(text, sizeof text, "pi,%d,%d", a, b); break;
        case TStateTag::kF: std::snprintf(text, sizeof text, "f,%d", a); break;
        case TStateTag::kRc: std::snprintf(text, sizeof text, "rc,$%8x", uint32_t(a)); break;
        case TStateTag::kRf: std::snprintf(text, sizeof text, "rf,%d", a); break;
        case TStateTag::kRpi: std::snprintf(text, sizeof text, "rpi,%d,%d", a, b); break;
        case TStateTag::kRs: std::snprintf(text, sizeof text, "rs,%d,%d", a, b); break;
        case TStateTag::kRp: std::snprintf(text, sizeof text, "rp,%d,%d", a, b); break;
        case TStateTag::kSpd: std::snprintf(text, sizeof text, "spd,%d", a); break;
        case TStateTag::kW:
            // A wait is dropped while the text is being flushed, as it would hold up text meant to
            // appear at once.
            if (layout_.Flushing()) return;
            std::snprintf(text, sizeof text, "w,%d", a);
            break;
    }
    AddTag(text);
}

// ---- voice and backlog -----------------------------------------------------------------------

void TMessageLib::PlayVoice(const std::string& file, bool play) {
    const std::string found = ResolveDataName(file);
    // The name is kept even when no file is found, so the backlog entry still carries it. It is
    // cut to 127 characters.
    layout_.voiceFile = (found.empty() ? file : found).substr(0, 127);
    if (found.empty()) return;
    IZuvBacklogData* backlog = host_->Backlog();
    const int32_t index = backlog ? backlog->ActorVoiceIndex(layout_.actor) : 0;
    TSSound* voices = host_->VoiceChannels();
    if (!voices) return;
    const int ch = StreamChannel();
    // The old voice stops before the tests below, so it also falls silent when the new one is
    // muted, skipped or not to be played.
    voices->Stop(ch);
    if (host_->ActorMuted(index) || !play || host_->Skipping()) return;
    constexpr int kVoiceCategory = 1;
    if (!voices->Load(ch, found, index, true, kVoiceCategory)) return;
    // The voice category's own volume is the channel's category gain; the actor's and the
    // window's volumes make the channel volume.
    const int64_t actorVolume = std::clamp(host_->ActorVolume(index), 0, 255);
    // An actor volume of 200 and a window volume of 128 give 200 * 128 / 255 = 100.
    const int64_t volume = actorVolume * std::clamp(layout_.voiceVolume, 0, 255) / 255;
    voices->SetVolume(ch, int(volume), 0);
    // The start offset is applied before silence is skipped, and both before Play, so the channel
    // starts at its final position.
    if (layout_.voiceStart > 0) voices->Seek(ch, layout_.voiceStart);
    if (layout_.voiceSilence > 0) voices->SkipSilence(ch, layout_.voiceSilence);
    voices->SetGainControl(ch, 0, 0, layout_.voiceGain, 0);
    voices->Play(ch, false);
}

void TMessageLib::LogMessage() {
    IZuvBacklogData* backlog = keepsBacklog_ ? host_->Backlog() : nullptr;
    if (backlog && HasVisibleText(layout_.BacklogText())) {
        TBacklogEntry e;
        e.text = layout_.BacklogText();
        e.actor = layout_.actor;
        e.voiceFile = layout_.voiceFile;
        e.voiceVolume = layout_.voiceVolume;
        e.silenceThreshold = layout_.voiceSilence;
        e.startOffset = layout_.voiceStart;
        e.gainTarget = layout_.voiceGain;
        backlog->AddEntry(e);
    }
    // Emptied even when no entry was made, or the text would run into the next message.
    layout_.BacklogText().clear();
}

// ---- saving ----------------------------------------------------------------------------------

bool TMessageLib::SaveState(TMemoryStream& stream) {
    // The image part comes first and the text after it; LoadState reads them in the same order.
    if (!TImageLib::SaveState(stream)) return false;
    layout_.SaveText(stream);
    return true;
}

// The base class throws on a damaged record; here the error is caught, the window is reset and the
// caller gets false.
bool TMessageLib::LoadState(TMemoryStream& stream) {
    try {
        if (!TImageLib::LoadState(stream)) {
            Reset();
            return false;
        }
        layout_.LoadText(stream);
    } catch (const EZuvError&) {
        Reset();
        return false;
    }
    // The image part may have loaded its files anew, so the canvas is handed to the animation
    // again.
    if (animation_) animation_->SetMessageSurface(&layout_.Canvas());
    // One millisecond is run at once so that the message alpha, level and page motion match the
    // loaded state before the next regular update.
    Update(1);
    return true;
}

}  // namespace zuv
