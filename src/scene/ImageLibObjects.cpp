/*
 * Puts an image behind the script-object and cursor interfaces: updating, drawing, pointer and
 * saving calls are passed on to one TImageLib. A script object owns its image through a pointer,
 * so swapping contents exchanges the pointers while each object keeps its own name and kind. A
 * cursor holds its image by value. An image is tied to the sound system by a plain function and an
 * untyped context pointer, so the sound object must outlive that link.
 */
#include "scene/ImageLibObjects.h"

#include <cstdio>
#include <typeinfo>

#include "script/ZuvScriptLib.h"

namespace zuv {

namespace {

int32_t StreamPosition(void* sound, int32_t channel) {
    auto* s = static_cast<IZuvSound*>(sound);
    // A channel outside 0 to count - 1 reads as position 0, so no bad index reaches the sound
    // system.
    return channel >= 0 && channel < s->StreamChannelCount() ? s->StreamChannelPositionMs(channel) : 0;
}

std::unique_ptr<TImageLib> NewImage(IZuvSound& sound) {
    auto image = std::make_unique<TImageLib>(sound.StreamChannelCount(), sound.BufferChannelCount());
    ConnectImageSound(*image, &sound);
    return image;
}

}  // namespace

void ConnectImageSound(TImageLib& image, IZuvSound* sound) {
    image.streamPosition = sound ? &StreamPosition : nullptr;
    image.streamPositionContext = sound;
}

TZuvObjectDataImage::TZuvObjectDataImage(TZuvScript& script, const std::string& name, uint8_t kind, uint8_t group)
    : TZuvObjectDataCustom(name, kind, group), image_(NewImage(script.Sound())) {}

TZuvObjectDataImage::TZuvObjectDataImage(const std::string& name, uint8_t kind, uint8_t group,
                                         std::unique_ptr<TImageLib> image)
    : TZuvObjectDataCustom(name, kind, group), image_(std::move(image)) {}

void TZuvObjectDataImage::Reset() {
    TZuvObjectDataCustom::Reset();
    image_->Reset();
}

std::string TZuvObjectDataImage::StateText() {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "xyza(%d,%d,%d,%d)", image_->X(), image_->Y(), image_->Z(), image_->Alpha());
    const IImageAnimation* a = image_->Animation();
    const int motion = a ? a->CurrentMotion() : 0;
    return std::string(numbers) + "file(" + image_->FileName(0) + "," + image_->FileName(1) + ")" +
           (image_->Visible() ? "show(1)" : "show(0)") + "motion(" + std::to_string(motion) + "," +
           (a ? a->MotionName(motion) : std::string()) + ")";
}

void TZuvObjectDataImage::Update(int32_t ms, int32_t) { image_->Update(ms); }

void TZuvObjectDataImage::Draw(TARGB8888CellDraw& renderer, int32_t layerMask) {
    const TCameraTransform& t = Transform();
    // Render takes the vertical value before the horizontal one, hence sy before sx and y before
    // x.
    image_->Render(renderer, layerMask, t.angle, t.sy, t.sx, t.y, t.x);
}

void TZuvObjectDataImage::MouseMove(int x, int y, int buttons, int32_t layerMask) {
    image_->SetPointer(layerMask, buttons, x, y);
}

bool TZuvObjectDataImage::SwapContents(TZuvObjectDataCustom& other) {
    auto* o = dynamic_cast<TZuvObjectDataImage*>(&other);
    // Only objects of one class swap: a message window's image is not a plain picture's.
    if (!o || typeid(*o) != typeid(*this)) return false;
    std::swap(image_, o->image_);
    return true;
}

bool TZuvObjectDataImage::SelectionPoint(int32_t layerMask, TSelectionPoint& out) {
    // A hidden image, or one whose inputMask shares no bit with layerMask, offers no point, and
    // `out` stays untouched.
    if (!image_->Visible() || (layerMask & image_->inputMask) == 0) return false;
    int32_t x, y;
    if (!image_->NavigationPoint(x, y)) return false;
    out = {x, y, image_->navOrder};
    return true;
}

TCursorImage::TCursorImage(IZuvSound* sound)
    : image_(sound ? sound->StreamChannelCount() : 16, sound ? sound->BufferChannelCount() : 15) {
    ConnectImageSound(image_, sound);
}

bool TCursorImage::PlayMotion(const std::string& name, bool restart) {
    const IImageAnimation* a = image_.Animation();
    // An unknown name returns false before anything is played, so the current motion goes on.
    if (!a || a->MotionIndex(name) < 0) return false;
    image_.PlayMotionNamed(name, restart);
    return true;
}

}  // namespace zuv
