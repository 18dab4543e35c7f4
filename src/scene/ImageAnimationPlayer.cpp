// The image object's animation is the engine's animation player; this puts the two together and
// hands the player the picture effects for its working copies.
#include <memory>

#include "animation/AnimationBmpImages.h"
#include "animation/AnimationBmpLib.h"
#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888Effects.h"
#include "scene/ImageAnimation.h"

namespace zuv {

namespace {

TAnimTransform TransformOf(const TImagePlacement& at) {
    TAnimTransform t;
    t.rotation = at.rotation;
    t.scaleX = at.scaleX;
    t.scaleY = at.scaleY;
    t.x = at.x;
    t.y = at.y;
    return t;
}

class TImageAnimationPlayer : public IImageAnimation {
public:
    void Clear() override { player_.Clear(); }
    // What the player found wrong goes to the error log ahead of the command's own line, so the
    // author sees which file and which part of it failed.
    bool Load(TMemoryStream& stream, const std::string& name) override {
        const bool ok = player_.Load(stream, name);
        for (const std::string& problem : player_.Problems()) LogLine("[ERROR]:" + problem);
        if (!ok && !player_.LastError().empty()) LogLine("[ERROR]:" + player_.LastError());
        return ok;
    }
    // Companion pictures follow the main picture: extra slot 0 is image data 1.
    bool LoadExtraImage(int slot, TMemoryStream& stream, const std::string& name) override {
        return player_.LoadImage(size_t(slot) + 1, stream, name);
    }
    void LoadSolidRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) override {
        player_.SetSolidRect(x, y, w, h, colour);
    }
    int32_t Width() const override { return player_.Width(); }
    int32_t Height() const override { return player_.Height(); }
    bool ImageSize(int index, int32_t& w, int32_t& h) const override {
        TABMPImageData10* image = index >= 0 ? player_.Image(size_t(index)) : nullptr;
        if (!image || !image->Picture()) return false;
        w = image->Width();
        h = image->Height();
        return true;
    }
    std::string MemoText() const override { return player_.Text(); }
    // An animation has no count of frames of its own: its length in ms stands for it.
    int32_t FrameCount() const override { return player_.Length(); }
    int MotionIndex(const std::string& name) const override { return player_.MotionIndex(name); }
    std::string MotionName(int index) const override { return player_.MotionName(index); }
    int CurrentMotion() const override { return player_.CurrentMotion(); }
    void SetMotion(int index) override { player_.SetMotion(index); }
    float LayerTime(int layer) const override { return player_.LayerTime(layer); }
    float LayerWait(int layer) const override { return player_.LayerWait(layer); }
    void SetLayerTime(int layer, float ms) override { player_.SetLayerTime(layer, ms); }
    void SetLayerWait(int layer, float ms) override { player_.SetLayerWait(layer, ms); }
    void RefreshLayers() override { player_.Step(0, false, TransformOf(placed_), placed_.depth); }
    float Speed() const override { return player_.Speed(); }
    void SetSpeed(float factor) override { player_.SetSpeed(factor); }
    void SetLevelGain(float factor) override { player_.SetLevelGain(factor); }
    void SetVolume(int32_t volume) override { player_.SetVolume(volume); }
    // Key sounds play in the buffer channels the sound system gives them, in the object's category.
    void SetSoundCategory(int32_t category) override { player_.SetSoundCategory(category); }
    void SetChannels(int32_t streamChannel, int32_t bufferChannel) override {
        player_.SetLevelChannel(streamChannel);
        player_.SetSoundChannelOffset(bufferChannel);
    }
    void Step(int32_t ms, bool absolute, const TImagePlacement& at) override {
        placed_ = at;
        player_.Step(float(ms), absolute, TransformOf(at), at.depth);
    }
    void AddHitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t z) override {
        player_.AddHitRect(float(x1), float(y1), float(x2), float(y2), float(z));
    }
    bool HitTest(int32_t x, int32_t y) const override { return player_.HitTest(float(x), float(y)); }
    void Draw(TARGB8888CellDraw& renderer, int32_t layerMask, const TImagePlacement& at, int32_t alpha) override {
        player_.Draw(renderer, uint32_t(layerMask), TransformOf(at), 0xFFFFFF, 0, alpha, -1, at.depth);
    }
    void SetImageOptions(int slot, const std::string& options) override {
        if (TABMPImageData10* image = slot >= 0 ? player_.Image(size_t(slot)) : nullptr) image->SetOptions(options);
    }
    bool AtEnd() const override { return player_.AtEnd(); }
    void ReplaceFirstImage(const TARGB8888& picture) override {
        if (TABMPImageData10* image = player_.Image(0)) image->ReplacePicture(picture);
    }
    void SetMessageSurface(TARGB8888* canvas) override { player_.SetMessageSurface(canvas); }
    void SetMessageAlpha(int32_t alpha) override { player_.SetMessageAlpha(alpha); }

private:
    mutable TAnimationBMP player_;
    TImagePlacement placed_;
};

std::unique_ptr<IImageAnimation> MakePlayer() { return std::make_unique<TImageAnimationPlayer>(); }

}  // namespace

void InstallImageAnimationPlayer() {
    SetImageAnimationFactory(&MakePlayer);
    SetImageOptionsApplier(&ApplyImageOptionsTo);
}

}  // namespace zuv
