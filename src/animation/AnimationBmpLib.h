// TAnimationBMP plays one animation: a clock per layer of the current motion, the key actions
// (jumps, waits, motion changes, sounds, lip movement), every layer evaluated at its clock and
// drawn as transformed quads through the band renderer, and the hit areas of the last step.
//
// Colours: a caller's colour is a tint, combined with each key's tint by MultiplyColor unless it
// is white; its second colour is added to each key's added colour by AddColor unless it is 0. An
// open group combines the tints and added colours of its layers the same way.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "animation/AnimationBmpCache.h"
#include "animation/AnimationBmpEval.h"
#include "animation/AnimationBmpHit.h"
#include "animation/AnimationBmpImages.h"
#include "animation/AnimationBmpReader.h"
#include "animation/AnimationSound.h"

namespace zuv {

class TARGB8888CellDraw;

// Where an animation lands: its points are scaled, turned by `rotation` (in turns, only when it
// is not a whole number) and moved by (x, y).
struct TAnimTransform {
    float rotation = 0;
    float scaleX = 1, scaleY = 1;
    float x = 0, y = 0;
};

class TAnimationBMP {
public:
    static constexpr int kLayerSlots = 256;
    static constexpr size_t kMaxGroupLevels = 32;
    // Clock advance per slice, so that waits and jumps are seen at a fine grain.
    static constexpr float kSliceMs = 50;
    // One Step advances at most this much (10 minutes); a longer stall is cut, so no elapsed time
    // can keep a step busy for long.
    static constexpr double kMaxStepMs = 600000;
    // Nested animations inside nested animations stop here.
    static constexpr int kMaxNesting = 8;

    TAnimationBMP();
    ~TAnimationBMP();
    TAnimationBMP(const TAnimationBMP&) = delete;
    TAnimationBMP& operator=(const TAnimationBMP&) = delete;

    // --- loading --------------------------------------------------------------------------------
    // Replaces the animation by the file `name` read from the stream's position: a ".b" file, or
    // a single ".bmp", ".jpg", ".png", ".argb" or ".m" picture shown as a one-layer animation.
    // False when the file cannot be read: the player is then empty and shows nothing, and
    // LastError names the file and what was wrong (the caller reports it). Embedded pictures that
    // cannot be decoded stay empty without failing the load; Problems lists them. Clocks, waits
    // and last keys restart at motion 0.
    bool Load(TMemoryStream& stream, const std::string& name);
    bool LoadNested(TMemoryStream& stream, const std::string& name, int nesting);
    // Back to the empty animation "none".
    void Clear();
    // A single filled rectangle of the colour (0xAARRGGBB) at (x, y) of w x h.
    void SetSolidRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
    // Replaces (or adds, filling the gap with empty entries) image data `index` with a picture
    // file; false when it cannot be decoded.
    bool LoadImage(size_t index, TMemoryStream& stream, const std::string& name);
    const std::string& LastError() const { return lastError_; }
    const std::vector<std::string>& Problems() const { return problems_; }

    // --- motions and clocks -----------------------------------------------------------------
    // Ignored when out of range; otherwise every clock restarts at 0.
    void SetMotion(int32_t index);
    int32_t MotionIndex(const std::string& name) const;
    std::string MotionName(int32_t index) const;
    int32_t CurrentMotion() const { return motion_; }
    int32_t MotionCount() const;
    // One layer's clock (or all, for a layer outside 0-255); the waits of those layers become 0.
    void SetLayerTime(int32_t layer, float ms);
    void SetLayerWait(int32_t layer, float ms);
    float LayerTime(int32_t layer) const { return clocks_[size_t(layer & 255)]; }
    float LayerWait(int32_t layer) const { return waits_[size_t(layer & 255)]; }
    // True when every layer clock of the current motion has reached its last key time.
    bool AtEnd() const;

    // Advances by `elapsed` ms times the speed in slices of at most 50 ms (or, with `jump`, sets
    // every clock to `elapsed`), then records the hit areas for the placement `parent` at depth.
    void Step(float elapsed, bool jump, const TAnimTransform& parent, float depth = 0);

    // --- drawing and hit tests --------------------------------------------------------------------
    // Queues every visible layer. `blendOverride` is a blend mode byte, or -1 for each key's own.
    // `layerMask` is handed on to nested animations; the owner tests its own mask.
    void Draw(TARGB8888CellDraw& renderer, uint32_t layerMask, const TAnimTransform& transform,
              uint32_t colour = 0xFFFFFF, uint32_t secondColour = 0, int32_t alpha = 255,
              int32_t blendOverride = -1, float depth = 0);
    bool HitTest(float x, float y) const { return hits_.HitTest(x, y); }
    // An extra rectangle for this frame's hit areas (the owner's hit rectangle).
    void AddHitRect(float x1, float y1, float x2, float y2, float depth);
    const TCollusionStack& HitList() const { return hits_; }

    // --- settings -------------------------------------------------------------------------------
    void SetSpeed(float speed) { speed_ = speed; }
    float Speed() const { return speed_; }
    void SetLevelGain(float gain) { levelGain_ = gain; }
    void SetVolume(int32_t volume) { volume_ = volume; }
    void SetSoundChannelOffset(int32_t offset) { channelOffset_ = offset; }
    void SetLevelChannel(int32_t channel) { levelChannel_ = channel; }
    // Without one, the default of AnimationSoundChannels.h.
    void SetSoundSystem(IAnimationSound* sound) { sound_ = sound; }
    // The volume category of key sounds (2, effects, by default).
    void SetSoundCategory(int32_t category) { category_ = category; }
    void SetMessageSurface(TARGB8888* canvas) {
        messageSurface_ = canvas;
        hasMessageSurface_ = canvas != nullptr;
    }
    void SetMessageAlpha(int32_t alpha) { messageAlpha_ = alpha; }
    void SetShowHitAreas(bool show) { showHitAreas_ = show; }

    // --- contents -------------------------------------------------------------------------------
    const TABMPData10& Data() const { return *data_; }
    const std::string& Name() const { return name_; }
    int32_t Width() const { return data_->width; }
    int32_t Height() const { return data_->height; }
    int32_t Length() const { return data_->length; }
    const std::string& Text() const { return data_->text; }
    TABMPImage10& Images() { return images_; }
    const TABMPSound10& Sounds() const { return sounds_; }
    // Image data n, or null when out of range.
    TABMPImageData10* Image(size_t n) { return n < images_.size() ? images_[n].get() : nullptr; }
    // The image whose name is "@" + name, here or in a nested animation.
    TABMPImageData10* FindLinkTarget(const std::string& name);

private:
    // One pass over the layers: queueing draws, or (in hit mode) filling a hit list.
    struct TWalk {
        bool hitMode = false;
        TARGB8888CellDraw* renderer = nullptr;
        uint32_t layerMask = ~0u;
        TAnimTransform transform;
        uint32_t colour = 0xFFFFFF;
        uint32_t secondColour = 0;
        int32_t alpha = 255;
        int32_t blendOverride = -1;
        float depth = 0;
        TCollusionStack* hits = nullptr;
    };
    static constexpr uint8_t kLayerMessageAlpha = 1;
    static constexpr uint8_t kLayerMessageSurface = 2;

    void ResetPlayback();
    void ReleaseData();
    bool LoadAt(TMemoryStream& stream, const std::string& name, int nesting);
    void LoadAnimationFile(TMemoryStream& stream, const std::string& name, int nesting);
    void LoadSinglePicture(TMemoryStream& stream, const std::string& name, int nesting);
    const TABMPMotion10* Motion() const;
    void Slice(float x);
    bool KeyAction(size_t layer, int32_t k, bool entered);
    void PlayKeySound(const TABMPKey& key);
    int32_t VoiceLevel() const;
    IAnimationSound* SoundSystem() const;

    void Walk(TWalk& walk);
    void DrawLayer(TWalk& walk, uint8_t layerFlags, const TLayerState& s);
    TABMPImageData10* DrawnImage(int32_t index);

    TABMPDataPtr data_;
    bool dataCached_ = false;
    std::string name_;
    TABMPImage10 images_;
    TABMPSound10 sounds_;
    std::string lastError_;
    std::vector<std::string> problems_;
    int nesting_ = 0;

    int32_t motion_ = 0;
    int32_t lastMotion_ = -1;
    std::array<float, kLayerSlots> clocks_{};
    std::array<float, kLayerSlots> waits_{};
    std::array<int32_t, kLayerSlots> lastKey_{};
    float speed_ = 1;
    float levelGain_ = 1;
    int32_t volume_ = 255;
    int32_t channelOffset_ = 0;
    int32_t levelChannel_ = 0;
    IAnimationSound* sound_ = nullptr;
    int32_t category_ = 2;
    TARGB8888* messageSurface_ = nullptr;
    bool hasMessageSurface_ = false;
    int32_t messageAlpha_ = 255;
    bool showHitAreas_ = false;

    std::vector<std::vector<uint8_t>> layerFlags_;  // per motion and layer
    TCollusionStack hits_;
    std::array<TLayerState, kMaxGroupLevels> groups_{};
};

}  // namespace zuv
