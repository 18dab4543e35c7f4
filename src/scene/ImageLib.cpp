// The behaviour of TImageLib: loading, moves and fades, the pointer motions, drawing through the
// camera. The saved record is in ImageLibState.cpp, the script commands in ImageLibCommands.cpp.
#include "scene/ImageLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "foundation/uDataLookup.h"
#include "foundation/uLowerCase.h"
#include "foundation/uMisc.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/uMotionTables.h"

namespace zuv {

namespace {

// Keeps a picture's placement, fade and visibility as its own numbers and leaves decoding,
// playback and drawing to an IImageAnimation, which may be null. MoveTo and FadeTo only set start,
// target and time; Update turns these into current values and steps the animation, and Render
// passes the placement through the camera to Draw. Load replaces the files and leaves the new
// picture hidden until Show or Enable. Volume, category, channels and filter texts are kept here
// too, so they can be handed to the animation again.
TImageAnimationFactory gAnimationFactory = nullptr;

// Memory pictures reach the image cache under a name made unique per load, so two captures of
// the same name are never taken for each other. A running number does that without drawing on
// the replayable random table.
uint32_t gMemoryLoadSerial = 0;

// Values beyond the 32-bit range stop at its ends, so callers add and subtract in 64 bits and
// narrow here instead of wrapping round.
int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Round to nearest, half to even, saturating.
int32_t RoundEven(double v) {
    // Only NaN differs from itself; it becomes 0 because converting NaN to an integer is
    // undefined.
    if (!(v == v)) return 0;
    // The clamp to 4e18 keeps the value inside the 64-bit range before the cast. With the default
    // rounding mode 2.5 gives 2 and 3.5 gives 4.
    return Saturate(int64_t(std::clamp(std::nearbyint(v), -4e18, 4e18)));
}

// Progress 0-1024 of a timed change with `remaining` of `duration` ms left.
int32_t Progress(int32_t remaining, int32_t duration) {
    // A change without a duration counts as finished, which also keeps the division below from
    // dividing by zero.
    if (duration < 1) return 1024;
    // With 250 of 1000 ms left this is 1024 - 256 = 768, three quarters of the way. The product is
    // formed in 64 bits because a long remaining time multiplied by 1024 can exceed 32.
    return int32_t(1024 - int64_t(remaining) * 1024 / duration);
}

// Stops at 0, so a late frame cannot push the progress past 1024.
int32_t Countdown(int32_t remaining, int32_t elapsed) { return Saturate(std::max<int64_t>(0, int64_t(remaining) - elapsed)); }

// 0, half or all of a size by alignment 0, 1 or 2.
int32_t AlignOffset(int32_t size, int32_t alignment) {
    // Alignments other than 1 and 2 act as 0. An odd size is halved downwards, so 101 gives 50.
    return alignment == 1 ? size / 2 : (alignment == 2 ? size : 0);
}

}  // namespace

// Must run before the first picture is built, since the constructor asks for the animation; a
// picture made without a factory has none.
void SetImageAnimationFactory(TImageAnimationFactory factory) { gAnimationFactory = factory; }

std::unique_ptr<IImageAnimation> MakeImageAnimation() { return gAnimationFactory ? gAnimationFactory() : nullptr; }

bool IsMemoryName(const std::string& name) { return name.size() >= 3 && name.compare(0, 3, "$$$") == 0; }

TImageLib::TImageLib(int32_t streamChannels, int32_t bufferChannels)
    : animation_(MakeImageAnimation()), streamChannels_(streamChannels), bufferChannels_(bufferChannels) {
    // Runs after the channel counts are set, because Reset derives the default channels from them.
    // The qualified name states that this class's own version runs, as it would anyway during
    // construction.
    TImageLib::Reset();
}

TImageLib::~TImageLib() = default;

// ---- the virtual operations ------------------------------------------------------------------

void TImageLib::RefreshPointerLook(int32_t buttons) {
    if (!animation_) return;
    const std::string current = LowerCaseName(animation_->MotionName(animation_->CurrentMotion()));
    // Mask -1 has every bit set, so only an inputMask of 0 makes this test fail on layers.
    const bool hit = HitTest(-1, pointerX_, pointerY_);
    // The first of the motions the animation has, never restarted.
    auto playFirst = [&](const char* a, const char* b) {
        if (animation_->MotionIndex(a) >= 0)
            PlayMotionNamed(a, false);
        else if (animation_->MotionIndex(b) >= 0)
            PlayMotionNamed(b, false);
    };
    if (!hit) {
        // Leaving the picture matters only while one of the two pointer motions is current; a
        // motion started by other means is not interrupted.
        if (current == "*onmouse" || current == "*onmousedown") playFirst("*OffMouse", "*OffMouse");
    } else if (buttons & 8) {
        // An animation without "*OnMouseDown" shows "*OnMouse" while the button is held. When it
        // is released over the picture, the branch below returns to "*OnMouse".
        playFirst("*OnMouseDown", "*OnMouse");
    } else {
        playFirst("*OnMouse", "*OnMouse");
    }
}

// Brings the picture back to its initial values and empties the animation. The custom hit test and
// the streamPosition callback stay, as they belong to the owner's wiring and not to the picture's
// state.
void TImageLib::Reset() {
    if (animation_) animation_->Clear();
    visible_ = enabled_ = 0;
    volume_ = 255;
    motion_ = lastMotion_ = 0;
    layerClocks_.fill(0);
    layerHolds_.fill(0);
    x_ = y_ = z_ = 0;
    alpha_ = 255;
    // The defaults are the last channel but one: 16 stream channels give 14, and 15 buffer
    // channels give 13.
    streamChannel_ = streamChannels_ - 2;
    bufferChannel_ = bufferChannels_ - 2;
    // The animation's lips follow the level of the channel it is given and its key sounds play
    // from the buffer channel; it is given the object's own from the start, not only after a
    // `\sc` or `\dc`.
    if (animation_) animation_->SetChannels(streamChannel_, bufferChannel_);
    files_.fill(std::string());
    hitX1 = hitY1 = hitX2 = hitY2 = 0;
    // Places the pointer far from ordinary screen positions until SetPointer reports a real one.
    pointerX_ = pointerY_ = -10000;
    hoverX1 = hoverY1 = hoverX2 = hoverY2 = 0;
    startX_ = startY_ = startZ_ = targetX_ = targetY_ = targetZ_ = 0;
    // A zero duration makes Progress return 1024, so the next Update settles on the targets set
    // above.
    moveRemaining_ = moveDuration_ = 0;
    alphaStart_ = alphaTarget_ = 255;
    alphaRemaining_ = alphaDuration_ = 0;
    curveType = 1;
    curveParameter = 100;
    userInts.fill(0);
    userStrings.fill(std::string());
    alignH = alignV = 0;
    inputMask = outputMask = 255;
    navDx = navDy = navOrder = 0;
    hold = false;
    speedPercent_ = 100;
    soundSync = false;
    loopStart = loopLength = 0;
    levelGain_ = 100;
    pointerBlocking = false;
    category_ = 2;
    scaleX_ = startScaleX_ = targetScaleX_ = kUnitScale;
    scaleY_ = startScaleY_ = targetScaleY_ = kUnitScale;
    rotation_ = startRotation_ = targetRotation_ = 0;
    filters_.fill(std::string());
    ReleaseMemoryImages();
}

void TImageLib::Update(int32_t elapsed) {
    // The countdown comes first so that this frame's values already include the elapsed time.
    // Position, scale and rotation share this one clock and curve.
    moveRemaining_ = Countdown(moveRemaining_, elapsed);
    const int32_t c = Progress(moveRemaining_, moveDuration_);
    x_ = Ease(startX_, targetX_, c, curveType, curveParameter, false);
    y_ = Ease(startY_, targetY_, c, curveType, curveParameter, false);
    z_ = Ease(startZ_, targetZ_, c, curveType, curveParameter, true);
    scaleX_ = Ease(startScaleX_, targetScaleX_, c, curveType, curveParameter, true);
    scaleY_ = Ease(startScaleY_, targetScaleY_, c, curveType, curveParameter, true);
    rotation_ = Ease(startRotation_, targetRotation_, c, curveType, curveParameter, true);

    alphaRemaining_ = Countdown(alphaRemaining_, elapsed);
    // The fade has its own clock and is linear whatever curveType says, so a move and a fade can
    // overlap with different lengths.
    alpha_ = Ease(alphaStart_, alphaTarget_, Progress(alphaRemaining_, alphaDuration_), ecLinear, 100, false);

    // A hidden picture goes on moving and fading, but its animation is not stepped.
    if (!visible_ || !animation_) return;
    float sx, sy, px, py;
    Origin(sx, sy, px, py);
    TImagePlacement at;
    at.x = px;
    at.y = py;
    at.scaleX = sx;
    at.scaleY = sy;
    at.depth = float(z_);
    if (hold) {
        // Holding passes zero elapsed time, so playback stands still while the animation still
        // receives the current placement.
        animation_->Step(0, false, at);
    } else if (soundSync) {
        int64_t m = streamPosition ? streamPosition(streamPositionContext, streamChannel_) : 0;
        if (loopLength > 0) {
            // Folds the sound position into the loop. With start 1000 and length 4000, position
            // 6500 leaves 1500 and becomes 2500. Before the start the remainder is negative: 500
            // leaves -500, is raised to 3500 and becomes 4500.
            const int64_t r = (m - loopStart) % loopLength;
            m = loopStart + (r < 0 ? r + loopLength : r);
        }
        // Here the first argument is a position in the sound and not an elapsed time, which the
        // true flag marks; positions below 0 are taken as 0.
        animation_->Step(m < 0 ? 0 : Saturate(m), true, at);
    } else {
        animation_->Step(elapsed, false, at);
    }
    // Added after the step on each visible update, with the current depth. A rectangle with equal
    // x or equal y values is switched off.
    if (hitX1 != hitX2 && hitY1 != hitY2) animation_->AddHitRect(hitX1, hitY1, hitX2, hitY2, z_);
}

void TImageLib::Render(TARGB8888CellDraw& renderer, int32_t layerMask, double rotation, double zoomY, double zoomX,
                       double offsetY, double offsetX) {
    if ((layerMask & outputMask) == 0 || !visible_ || files_[0].empty() || alpha_ == 0 || !animation_) return;
    if (hoverX1 != hoverX2 && hoverY1 != hoverY2) {
        // The hover rectangle counts from the top left corner at the target position, so during a
        // move it already lies at the destination. With the left edge at 100 and hover x from 10
        // to 50, pointer positions 110 to 149 are inside.
        const int64_t l = EdgeX(0), t = EdgeY(0);
        const bool inside = (layerMask & inputMask) != 0 && pointerX_ >= l + hoverX1 && pointerX_ < l + hoverX2 &&
                            pointerY_ >= t + hoverY1 && pointerY_ < t + hoverY2;
        // A picture with a hover rectangle is drawn only while the pointer is in it, and only on
        // layers that inputMask also admits.
        if (!inside) return;
    }
    float sx, sy, px, py;
    Origin(sx, sy, px, py);
    const double halfW = renderer.Width() / 2.0, halfH = renderer.Height() / 2.0;
    // Measures from the screen centre so that zoom and rotation act around it. On a renderer 800
    // wide, a point at 500 without offset is 100 from the centre; zoom 2 makes that 200, and it
    // lands at 600.
    double u = (px + offsetX - halfW) * zoomX, v = (py + offsetY - halfH) * zoomY;
    // Whole turns change nothing, so they skip the sine and cosine and the rounding these bring.
    if (rotation != std::floor(rotation)) {
        const double a = rotation * 2 * std::numbers::pi;
        const double c = std::cos(a), s = std::sin(a);
        const double ru = u * c - v * s, rv = u * s + v * c;
        u = ru;
        v = rv;
    }
    TImagePlacement at;
    at.x = float(halfW + u);
    at.y = float(halfH + v);
    at.scaleX = float(sx * zoomX);
    at.scaleY = float(sy * zoomY);
    at.rotation = float(rotation);
    at.depth = float(z_);
    // FadeTo takes opacities of any size, so the value is limited to 0-255 only here.
    animation_->Draw(renderer, layerMask, at, std::clamp(alpha_, 0, 255));
}

void TImageLib::SetPointer(int32_t layerMask, int32_t buttons, int32_t x, int32_t y) {
    // The position is stored even when the picture is disabled or the layer does not match,
    // because the hover test in Render reads it.
    pointerX_ = x;
    pointerY_ = y;
    if (enabled_ && (layerMask & inputMask) != 0) RefreshPointerLook(buttons);
}

void TImageLib::Show() { visible_ = enabled_ = 1; }

void TImageLib::Hide() { visible_ = enabled_ = 0; }

void TImageLib::Enable() {
    const bool was = enabled_ != 0;
    // The flags are set before the motion is played, since PlayMotion hides a picture that is not
    // enabled. "*Enable" plays only on the change from disabled to enabled.
    visible_ = enabled_ = 1;
    if (!was) PlayMotionNamed("*Enable", true);
}

void TImageLib::Disable() {
    if (enabled_) {
        if (visible_ && animation_ && animation_->MotionIndex("*Disable") >= 0) {
            // Started while enabled_ is still set, otherwise PlayMotion would hide the picture at
            // once. Afterwards it stays visible but disabled for the closing motion; a second
            // Disable leaves it running, and the next motion played hides it.
            PlayMotionNamed("*Disable", false);
            enabled_ = 0;
        } else {
            Hide();
        }
    } else if (!visible_) {
        Hide();
    }
}

// ---- loading ---------------------------------------------------------------------------------

void TImageLib::ClearFiles() {
    for (int i = 0; i < 5; ++i) files_[size_t(i)].clear();
}

void TImageLib::ReleaseMemoryImages() {
    // Drops only this object's references; bytes that a caller still shares, as Load does during a
    // reload, live on.
    for (auto& m : memory_) m.reset();
    for (auto& n : memoryNames_) n.clear();
}

bool TImageLib::LoadRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    char text[96];
    // The rectangle travels as text, so files_[0] can describe it like any file name. The colour
    // is written as eight hex digits, for example $ff0000ff.
    std::snprintf(text, sizeof text, "rect,%d,%d,%d,%d,$%.8x", x, y, w, h, static_cast<unsigned>(colour));
    std::array<std::string, kFileCount> names;
    names[0] = text;
    return Load(names, false);
}

bool TImageLib::Load(const std::array<std::string, kFileCount>& names, bool force, bool fromSave) {
    // Common to the paths that replace or remove the picture. It hides it, so even a successful
    // load ends hidden; with fromSave the restored memory pictures stay.
    auto emptyOut = [&] {
        Hide();
        if (animation_) animation_->Clear();
        ClearFiles();
        if (!fromSave) ReleaseMemoryImages();
    };
    // Hands volume, category and filters to the animation again after it has been emptied or
    // loaded.
    auto finish = [&](bool result) {
        if (animation_) {
            animation_->SetVolume(volume_);
            animation_->SetSoundCategory(category_);
        }
        ApplyFilters();
        return result;
    };

    const std::vector<std::string> rect = SplitText(LowerCaseName(names[0]), ',');
    if (rect.size() == 6 && rect[0] == "rect") {
        emptyOut();
        // A field that is not a number takes its fallback: position 0, size 800 by 600 and colour
        // -1, which becomes 0xFFFFFFFF.
        auto item = [&](size_t i, int64_t fallback) {
            int64_t v;
            return ParseIntegerText(rect[i], INT64_MIN, INT64_MAX, v) ? v : fallback;
        };
        if (animation_)
            animation_->LoadSolidRect(Saturate(item(1, 0)), Saturate(item(2, 0)), Saturate(item(3, 800)),
                                      Saturate(item(4, 600)), uint32_t(uint64_t(item(5, -1))));
        files_[0] = names[0];
        return finish(true);
    }

    // A memory picture that this object holds is found under its own name before the data
    // lookup is asked, so a saved capture whose source is gone still shows.
    auto heldMemory = [&](const std::string& name) -> std::shared_ptr<const std::string> {
        if (!IsMemoryName(name)) return nullptr;
        for (int i = 0; i < kMemoryImageCount; ++i)
            if (memory_[size_t(i)] && memoryNames_[size_t(i)] == name) return memory_[size_t(i)];
        return nullptr;
    };
    std::array<std::string, kFileCount> resolved;
    for (int k = 0; k < kFileCount; ++k) {
        const std::string& n = names[size_t(k)];
        if (n.empty()) continue;
        // A held memory name is kept as it is; other names go through the lookup, and an empty
        // result counts as not found.
        resolved[size_t(k)] = heldMemory(n) ? n : ResolveDataName(n);
    }
    // An empty main name is a request to unload and so succeeds, while a name that cannot be found
    // also removes the old picture but returns false.
    if (names[0].empty()) {
        emptyOut();
        return finish(true);
    }
    if (resolved[0].empty()) {
        emptyOut();
        return finish(false);
    }
    // Loading the same files again leaves the running animation and its visibility untouched.
    // Memory names are excluded, because new content can stand behind an unchanged name.
    if (!force && resolved == files_ &&
        std::none_of(resolved.begin(), resolved.end(), [](const std::string& n) { return IsMemoryName(n); }))
        return true;

    // Streams first, from the old memory pictures where they apply, before those are released.
    std::array<TMemoryStreamPtr, kFileCount> streams;
    // These shared references keep the bytes alive while emptyOut releases the object's own.
    std::array<std::shared_ptr<const std::string>, kFileCount> memoryCopies;
    for (int k = 0; k < kFileCount; ++k) {
        const std::string& n = resolved[size_t(k)];
        if (n.empty()) continue;
        if (auto held = heldMemory(n)) {
            streams[size_t(k)] = std::make_unique<TMemoryStream>(*held);
            memoryCopies[size_t(k)] = held;
        } else {
            streams[size_t(k)] = OpenData(n);
            // A memory picture found through OpenData is copied, so that this object holds the
            // bytes from now on and heldMemory can find them later.
            if (IsMemoryName(n) && streams[size_t(k)])
                memoryCopies[size_t(k)] = std::make_shared<const std::string>(streams[size_t(k)]->Bytes());
        }
    }
    emptyOut();
    for (int k = 0; k < kFileCount; ++k)
        if (memoryCopies[size_t(k)]) {
            memory_[size_t(k)] = memoryCopies[size_t(k)];
            memoryNames_[size_t(k)] = resolved[size_t(k)];
        }
    auto handName = [&](const std::string& n) {
        if (!IsMemoryName(n)) return n;
        // The number goes in front, so "$$$a" might be handed on as "7_$$$a". It wraps to 0 after
        // 16777215.
        gMemoryLoadSerial = (gMemoryLoadSerial + 1) % 16777216u;
        return std::to_string(gMemoryLoadSerial) + "_" + n;
    };

    bool ok = animation_ && streams[0];
    if (ok) {
        streams[0]->Seek(0);
        ok = animation_->Load(*streams[0], handName(resolved[0]));
    }
    if (!ok) {
        // With files_ empty Render draws nothing, and the next Load cannot mistake the failed
        // names for a loaded picture.
        files_.fill(std::string());
        return finish(false);
    }
    for (int k = 1; k < kFileCount; ++k)
        if (streams[size_t(k)]) {
            streams[size_t(k)]->Seek(0);
            // Companion file 1 becomes extra image 0, file 2 extra image 1, and so on. One that
            // could not be opened is skipped and does not fail the load.
            animation_->LoadExtraImage(k - 1, *streams[size_t(k)], handName(resolved[size_t(k)]));
        }
    files_ = resolved;
    return finish(true);
}

void TImageLib::ApplyFilters() {
    if (!animation_) return;
    for (int i = 0; i < kFilterCount; ++i) animation_->SetImageOptions(i, filters_[size_t(i)]);
}

void TImageLib::SetFilterText(int index, const std::string& text) {
    if (index < 0 || index >= kFilterCount) return;
    // Stored even without an animation, because ApplyFilters sends the texts again after each
    // load.
    filters_[size_t(index)] = text;
    if (animation_) animation_->SetImageOptions(index, text);
}

// ---- motions, moves, fades -------------------------------------------------------------------

void TImageLib::PlayMotion(int motion, bool restart) {
    if (!animation_ || motion == -1) return;
    if (motion == animation_->CurrentMotion() && !restart) return;
    // A disabled picture that is still visible is playing its closing motion; the next motion ends
    // that by hiding it.
    if (!enabled_) Hide();
    animation_->SetMotion(motion);
    // Read back from the animation, so motion_ holds what it really plays and not just what was
    // asked for.
    motion_ = animation_->CurrentMotion();
}

void TImageLib::PlayMotionNamed(const std::string& name, bool restart) {
    if (!animation_) return;
    const int index = animation_->MotionIndex(name);
    if (index >= 0) PlayMotion(index, restart);
}

void TImageLib::MoveTo(int32_t x, int32_t y, int32_t z, double scaleXPercent, double scaleYPercent, double degrees,
                       int32_t time) {
    // A new move starts at the previous target, not at the current position. If a move from 0 to
    // 100 is replaced halfway, the picture continues from 100.
    startX_ = targetX_;
    startY_ = targetY_;
    startZ_ = targetZ_;
    startScaleX_ = targetScaleX_;
    startScaleY_ = targetScaleY_;
    startRotation_ = targetRotation_;
    targetX_ = x;
    targetY_ = y;
    targetZ_ = z;
    // Percent and degrees become units of 2000: 150 % gives 3000 and 90 degrees give 500.
    targetScaleX_ = RoundEven(scaleXPercent / 100 * kUnitScale);
    targetScaleY_ = RoundEven(scaleYPercent / 100 * kUnitScale);
    targetRotation_ = RoundEven(degrees / 360 * kUnitScale);
    // With time 0 the current values change at once, so they can be read before the next Update.
    if (time == 0) {
        x_ = targetX_;
        y_ = targetY_;
        z_ = targetZ_;
        scaleX_ = targetScaleX_;
        scaleY_ = targetScaleY_;
        rotation_ = targetRotation_;
    }
    moveDuration_ = moveRemaining_ = time;
}

void TImageLib::FadeTo(int32_t alpha, int32_t time) {
    // As in MoveTo, a fade that is interrupted continues from its old target.
    alphaStart_ = alphaTarget_;
    alphaTarget_ = alpha;
    if (time == 0) alpha_ = alpha;
    alphaDuration_ = alphaRemaining_ = time;
}

// ---- geometry and hits -------------------------------------------------------------------------

void TImageLib::Origin(float& sx, float& sy, float& px, float& py) const {
    // 0.0005 is 1 / kUnitScale, so 2000 gives a drawing scale of 1.
    sx = float(scaleX_) * 0.0005f;
    sy = float(scaleY_) * 0.0005f;
    const int32_t w = animation_ ? animation_->Width() : 0, h = animation_ ? animation_->Height() : 0;
    // Alignment moves the origin by the scaled size: a picture 200 wide, centred at scale 1,
    // starts 100 to the left of x_.
    px = float(double(x_) - double(AlignOffset(w, alignH)) * double(sx));
    py = float(double(y_) - double(AlignOffset(h, alignV)) * double(sy));
}

int32_t TImageLib::EdgeX(int32_t type) const {
    // Uses the target position and scale, so the result does not change while a move runs. For
    // target x 300, width 200 at full scale and alignH 1, the left edge is 200, the centre 300 and
    // the right edge 400.
    const int32_t w = RoundHalfAway(float(targetScaleX_) * 0.0005f * float(animation_ ? animation_->Width() : 0));
    const int64_t left = int64_t(targetX_) - AlignOffset(w, alignH);
    return Saturate(left + AlignOffset(w, type));
}

int32_t TImageLib::EdgeY(int32_t type) const {
    const int32_t h = RoundHalfAway(float(targetScaleY_) * 0.0005f * float(animation_ ? animation_->Height() : 0));
    const int64_t top = int64_t(targetY_) - AlignOffset(h, alignV);
    return Saturate(top + AlignOffset(h, type));
}

bool TImageLib::HitTest(int32_t layerMask, int32_t x, int32_t y) {
    if ((layerMask & inputMask) == 0) return false;
    // The custom test replaces the animation's areas completely, but inputMask still applies
    // before it.
    if (customHit_) return customHit_(customHitContext_, x, y);
    return animation_ && animation_->HitTest(x, y);
}

bool TImageLib::NavigationPoint(int32_t& x, int32_t& y) const {
    if (navDx == 0 && navDy == 0) return false;
    // Follows the current position, unlike EdgeX and EdgeY.
    x = Saturate(int64_t(x_) + navDx);
    y = Saturate(int64_t(y_) + navDy);
    return true;
}

// ---- settings handed to the animation ----------------------------------------------------------

void TImageLib::SetVolume(int32_t v) {
    volume_ = v;
    if (animation_) animation_->SetVolume(v);
}

void TImageLib::SetSoundCategory(int32_t c) {
    category_ = c;
    if (animation_) animation_->SetSoundCategory(c);
}

bool TImageLib::SetStreamChannel(int32_t c) {
    // A refused channel leaves the old one in use. SetChannels takes both channels, so the
    // unchanged one is sent along.
    if (c < 0 || c > streamChannels_ - 1) return false;
    streamChannel_ = c;
    if (animation_) animation_->SetChannels(streamChannel_, bufferChannel_);
    return true;
}

bool TImageLib::SetBufferChannel(int32_t c) {
    if (c < 0 || c > bufferChannels_ - 1) return false;
    bufferChannel_ = c;
    if (animation_) animation_->SetChannels(streamChannel_, bufferChannel_);
    return true;
}

void TImageLib::SetLevelGain(int32_t percent) {
    // Negative values are stored as 0, and 0 is handed on as a gain of 1, the same as 100.
    levelGain_ = std::max(0, percent);
    if (animation_) animation_->SetLevelGain(levelGain_ == 0 ? 1.0f : float(double(levelGain_) / 100));
}

// The animation's own speed wins; the stored percentage answers only when there is no animation.
float TImageLib::Speed() const { return animation_ ? animation_->Speed() : float(speedPercent_) / 100; }

void TImageLib::SetSpeedPercent(int32_t percent) {
    // Playback backwards in time is not defined for an animation: negative speeds stop it.
    const int32_t p = std::clamp(percent, 0, 10000);
    speedPercent_ = p;
    if (animation_) animation_->SetSpeed(float(double(p) / 100));
}

}  // namespace zuv
