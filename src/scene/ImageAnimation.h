// What an image object needs of the animation it shows: loading its main file and companion
// pictures, named motions, the per-layer clocks, playback speed and sound settings, the step and
// the drawing through the band renderer, hit areas and the filter texts of its picture slots.
// The image object talks to its animation only through this, so that the object's own behaviour
// (moves, fades, pointer states, the saved record) does not depend on how the animation plays.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/uStream.h"

namespace zuv {

class TARGB8888;
class TARGB8888CellDraw;

// Where and how the animation is placed: the picture's origin, its scales, the rotation in turns,
// and the depth.
struct TImagePlacement {
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;
    float depth = 0;
};

class IImageAnimation {
public:
    virtual ~IImageAnimation() = default;

    // Empties the animation (no picture, no motion).
    virtual void Clear() = 0;
    // The main file (a picture, a movie or an animation); false when it cannot be read.
    virtual bool Load(TMemoryStream& stream, const std::string& name) = 0;
    // A companion picture into extra picture slot 0-6.
    virtual bool LoadExtraImage(int slot, TMemoryStream& stream, const std::string& name) = 0;
    // A single solid rectangle of the colour.
    virtual void LoadSolidRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) = 0;

    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // The size of picture slot `index` when it exists and has a picture.
    virtual bool ImageSize(int index, int32_t& width, int32_t& height) const = 0;
    virtual std::string MemoText() const = 0;
    virtual int32_t FrameCount() const = 0;

    // Motions: index of a name (compared without case, -1 when absent), the name of an index,
    // the current one; SetMotion restarts every layer clock.
    virtual int MotionIndex(const std::string& name) const = 0;
    virtual std::string MotionName(int index) const = 0;
    virtual int CurrentMotion() const = 0;
    virtual void SetMotion(int index) = 0;

    // Per-layer clock and hold value (ms); a layer outside 0-255 means every layer.
    virtual float LayerTime(int layer) const = 0;
    virtual float LayerWait(int layer) const = 0;
    virtual void SetLayerTime(int layer, float ms) = 0;
    virtual void SetLayerWait(int layer, float ms) = 0;
    // Re-evaluates every layer at its clock (after the clocks were set from a saved state).
    virtual void RefreshLayers() = 0;

    virtual float Speed() const = 0;
    virtual void SetSpeed(float factor) = 0;
    virtual void SetLevelGain(float factor) = 0;
    virtual void SetVolume(int32_t volume) = 0;
    virtual void SetSoundCategory(int32_t category) = 0;
    virtual void SetChannels(int32_t streamChannel, int32_t bufferChannel) = 0;

    // Advances by `ms` (relative), or puts every clock at `ms` (absolute, for sound sync), with the
    // animation placed as given; this also rebuilds the hit areas.
    virtual void Step(int32_t ms, bool absolute, const TImagePlacement& placement) = 0;
    // A rectangle hit area for this frame at depth z, in screen coordinates.
    virtual void AddHitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t z) = 0;
    virtual bool HitTest(int32_t x, int32_t y) const = 0;
    // Queues the drawing at the placement with opacity `alpha` (0-255) and neutral colours, in
    // the layers of `layerMask`.
    virtual void Draw(TARGB8888CellDraw& renderer, int32_t layerMask, const TImagePlacement& placement,
                      int32_t alpha) = 0;

    // The effect list of picture slot 0-15 (0 the main picture); applied to a working copy.
    virtual void SetImageOptions(int slot, const std::string& options) = 0;
    // True when every layer of the current motion has reached its last key (an animation without
    // layers counts as at its end).
    virtual bool AtEnd() const { return true; }
    // Shows a copy of the picture in place of the animation's first image (the frozen screen a
    // screen transition carries).
    virtual void ReplaceFirstImage(const TARGB8888&) {}
    // The canvas drawn in place of the layers named as message surfaces ("*messurface"), and the
    // alpha (0-255) that scales the layers named for messages; a message window sets both.
    virtual void SetMessageSurface(TARGB8888* canvas) { (void)canvas; }
    virtual void SetMessageAlpha(int32_t alpha) { (void)alpha; }
};

// Makes the animation of every new image object; the animation layer installs its player here.
using TImageAnimationFactory = std::unique_ptr<IImageAnimation> (*)();
void SetImageAnimationFactory(TImageAnimationFactory factory);
// A new animation from the installed factory (null when none is installed).
std::unique_ptr<IImageAnimation> MakeImageAnimation();
// Installs the engine's animation player (and the picture effects of its working copies).
void InstallImageAnimationPlayer();

}  // namespace zuv
