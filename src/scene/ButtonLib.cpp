// The behaviour of TButtonLib: the looks, clicks, the checked and locked flags and the saved block.
#include "scene/ButtonLib.h"

#include <algorithm>

#include "foundation/uLowerCase.h"

namespace zuv {

namespace {

bool BeginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TButtonLib::TButtonLib(IMessageWindowHost* host, int32_t streamChannels, int32_t bufferChannels)
    : TButtonBase(host, streamChannels, bufferChannels) {
    TypeCaptionsAtOnce();
    TButtonLib::Reset();
}

void TButtonLib::Reset() {
    TButtonBase::Reset();
    checked_ = locked_ = 0;
    clickCounter_ = 0;
}

void TButtonLib::Update(int32_t elapsed) {
    TButtonBase::Update(elapsed);
    if (clickCounter_ > 0) --clickCounter_;
}

void TButtonLib::PlayFirst(const char* a, const char* b, const char* c) {
    for (const char* name : {a, b, c})
        if (name && animation_->MotionIndex(name) >= 0) {
            PlayMotionNamed(name, false);
            return;
        }
}

void TButtonLib::RefreshPointerLook(int32_t buttons) {
    if (!animation_) return;
    // Playing a motion on a window that is not enabled hides it. A disabled button that is still
    // shown keeps its disabled look instead of vanishing when it is checked or locked; a hidden
    // one takes the new look, so that it shows with it.
    if (!enabled_ && visible_) return;
    const std::string current = LowerCaseName(animation_->MotionName(animation_->CurrentMotion()));
    const bool hit = HitTest(-1, pointerX_, pointerY_);
    const bool held = (buttons & 8) != 0;

    // The locked and the checked looks have the same shape.
    struct TLooks {
        const char *prefix, *on, *onMouseDown, *onMouse, *onMouseLower, *onMouseDownLower, *offMouse;
    };
    static constexpr TLooks kLocked{"*onlock",        "*OnLock",        "*OnLockOnMouseDown", "*OnLockOnMouse",
                                    "*onlockonmouse", "*onlockonmousedown", "*OnLockOffMouse"};
    static constexpr TLooks kChecked{"*oncheck",        "*OnCheck",        "*OnCheckOnMouseDown", "*OnCheckOnMouse",
                                     "*oncheckonmouse", "*oncheckonmousedown", "*OnCheckOffMouse"};
    if (locked_ || checked_) {
        const TLooks& k = locked_ ? kLocked : kChecked;
        if (!BeginsWith(current, k.prefix)) PlayMotionNamed(k.on, true);
        if (hit)
            PlayFirst(held ? k.onMouseDown : k.onMouse, k.onMouse, k.on);
        else if (current == k.onMouseLower || current == k.onMouseDownLower)
            PlayFirst(k.offMouse, k.offMouse, k.on);
        return;
    }
    if (BeginsWith(current, "*onlock")) PlayFirst("*OffLock", "*OffLock", "*OffMouse");
    if (BeginsWith(current, "*oncheck")) PlayFirst("*OffCheck", "*OffCheck", "*OffMouse");
    if (current == "*onclick") PlayMotionNamed("*OffMouse", false);
    TButtonBase::RefreshPointerLook(buttons);
}

bool TButtonLib::Click(int32_t layerMask, int32_t x, int32_t y) {
    pointerX_ = x;
    pointerY_ = y;
    if (!enabled_ || (layerMask & inputMask) == 0 || locked_ || !HitTest(layerMask, x, y)) return false;
    const char* motion = checked_ ? "*OnCheckClick" : "*OnClick";
    if (animation_ && animation_->MotionIndex(motion) >= 0) PlayMotionNamed(motion, true);
    clickCounter_ = kClickHold;
    if (onClick) onClick(*this);
    return true;
}

void TButtonLib::SetChecked(bool checked) {
    if (checked_ == uint8_t(checked)) return;
    checked_ = uint8_t(checked);
    RefreshPointerLook(0);
    const THandler& handler = checked ? onCheck : onUncheck;
    if (handler) handler(*this);
}

void TButtonLib::SetLocked(bool locked) {
    if (locked_ == uint8_t(locked)) return;
    locked_ = uint8_t(locked);
    RefreshPointerLook(0);
}

bool TButtonLib::PollClick() {
    if (clickCounter_ <= 0) return false;
    clickCounter_ = 1;
    return true;
}

bool TButtonLib::TakeClick() {
    if (clickCounter_ <= 0) return false;
    clickCounter_ = 0;
    return true;
}

// ---- the saved block ---------------------------------------------------------------------------

void TButtonLib::WriteBlock(TStreamWriter& w) const {
    w.U8(checked_);
    w.U8(locked_);
    w.I32(clickCounter_);
    w.Bytes(std::string(kBlockSize - 6, '\0'));
}

void TButtonLib::ReadBlock(TStreamReader& r) {
    r.Need(kBlockSize);
    checked_ = r.U8() != 0;
    locked_ = r.U8() != 0;
    // The engine only ever writes 0 to kClickHold; anything else is damage and must not hold a
    // click for ever.
    clickCounter_ = std::clamp(r.I32(), 0, kClickHold);
    r.Skip(kBlockSize - 6);
}

bool TButtonLib::SaveState(TMemoryStream& stream) {
    if (!TButtonBase::SaveState(stream)) return false;
    TStreamWriter w(stream);
    WriteBlock(w);
    return true;
}

bool TButtonLib::LoadState(TMemoryStream& stream) {
    if (!TButtonBase::LoadState(stream)) return false;
    try {
        TStreamReader r(stream, "button block");
        ReadBlock(r);
        return true;
    } catch (const EZuvError&) {
        Reset();
        return false;
    }
}

}  // namespace zuv
