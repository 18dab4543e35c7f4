// TARGB8888CellDraw, the band renderer: during a frame everything visible queues draw commands
// with a depth; Render sorts them, spreads them over bands of 60 rows, compares each band's list
// with the previous frame's and redraws only the bands that changed into the screen image. A
// changed band is redrawn on three frames (both interlace parities), and on request the next 16
// frames blend half into the old picture for a soft change.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "graphics/ARGB8888Lib.h"

namespace zuv {

namespace platform {
class IDisplay;
}

// One queued draw. The fields up to `paramB` are what a band compares with the previous frame.
struct TCellCommand {
    uint32_t kind = 0;  // 0 quad (textured, or solid without image), 1 rule wipe, 2 cross-fade, 3 rule reveal, 4 masked
    uint32_t mode = 0;  // BlendMode byte
    const TARGB8888* image = nullptr;
    const TARGB8888* second = nullptr;  // cross-fade target, rule image or mask
    TQuad quad{};
    // Rounded depth × 256 + queue sequence number; 64 bits, so that large depths cannot wrap.
    int64_t depthKey = 0;
    uint32_t addColor = 0;
    uint32_t tint = 0;
    int32_t opacity = 0;  // for the rule wipe: its progress
    uint32_t serials = 0;  // the image's Serial OR the second image's, when queued
    int32_t paramA = 0;    // cross-fade fade, rule-reveal progress, mask amount, rule-wipe softness
    int32_t paramB = 0;    // rule-reveal softness
    // Not compared: values for the images' BeforeDraw hooks (a movie's frame time).
    uint32_t drawSerial = 0;
    uint32_t drawSerial2 = 0;

    // Equal in everything a redraw depends on: the fields above bit for bit, the depth key aside.
    bool SameDrawing(const TCellCommand& o) const;
};

// How a queued picture is drawn: its blend mode, the tint its colours are multiplied by (white
// leaves them), the colour added after the tint, and the opacity (0 to 255).
struct TDrawStyle {
    uint8_t mode = bmAlpha;
    uint32_t tint = 0xFFFFFF;
    uint32_t addColor = 0;
    int32_t opacity = 255;
};

// A queued image with the value its BeforeDraw hook gets (a movie's frame time; 0 for none).
struct TDrawImage {
    const TARGB8888* image = nullptr;
    uint32_t drawSerial = 0;
    TDrawImage() = default;
    TDrawImage(const TARGB8888* i, uint32_t serial = 0) : image(i), drawSerial(serial) {}  // implicit on purpose
};

// The part sx1..sx2 × sy1..sy2 of an image, placed with its top-left corner at dx, dy.
struct TImageRect {
    float sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    float dx = 0, dy = 0;
};

// A screen rectangle x1..x2 × y1..y2.
struct TFloatRect {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class TARGB8888CellDraw {
public:
    static constexpr int kBandHeight = 60;
    static constexpr int kMaxCommands = 256;
    static constexpr int kMaxBandCommands = 64;
    static constexpr int kSmoothFrames = 16;

    TARGB8888CellDraw();

    // New screen image W × H (all 0), band buffer W × 60; empties the queue and the previous
    // lists and clears a pending smooth request.
    void SetScreenSize(int32_t width, int32_t height);

    // --- queueing (each does nothing once 256 commands are queued in the frame) --------------
    // A plain quad: textured, or a solid quad of the tint without an image.
    void QueueQuad(const TQuad& quad, TDrawImage image, const TDrawStyle& style, float depth);
    // Two-image quads; without the second image each is a plain quad of the first. The cross-fade
    // goes from `image` to `second` by `fade`; the rule reveal shows `image` where the rule's
    // value is below `progress`, over a soft edge of `softness`; the masked quad takes `amount`
    // of the mask. Nothing is queued at opacity 0 (nor at progress 0 for the rule reveal).
    void QueueCrossFade(const TQuad& quad, TDrawImage image, TDrawImage second, int32_t fade, const TDrawStyle& style,
                        float depth);
    void QueueRuleReveal(const TQuad& quad, TDrawImage image, TDrawImage rule, int32_t softness, int32_t progress,
                         const TDrawStyle& style, float depth);
    void QueueMasked(const TQuad& quad, TDrawImage image, TDrawImage mask, int32_t amount, const TDrawStyle& style,
                     float depth);
    // A part of an image copied unrotated to a place on the screen.
    void QueueRect(TDrawImage image, const TImageRect& rect, const TDrawStyle& style, float depth);
    // A rectangle of an ARGB colour (its alpha is the opacity).
    void QueueFill(uint32_t colour, uint8_t mode, const TFloatRect& area, float depth);
    // The rule wipe of a part of an image: `progress` takes the place of the style's opacity.
    void QueueRuleWipe(const TARGB8888* image, int32_t progress, int32_t softness, const TImageRect& rect,
                       const TDrawStyle& style, float depth);

    // Composes the frame: only commands with a depth below `depthLimit` are drawn.
    void Render(uint32_t background, bool interlace, int32_t depthLimit);

    void RequestSmoothChange() { smoothRequest_ = true; }
    void MarkDirty(float x1, float y1, float x2, float y2);
    void MarkAllDirty();
    void ResetAll();

    // Makes the screen image opaque and writes it as a bitmap.
    bool SaveScreen(TMemoryStream* stream);

    // Copies the bands redrawn this frame (or, with `full`, the whole screen) to a display at
    // (x, y) and presents it. Many bands at once go as one whole copy.
    void PresentToWindow(platform::IDisplay& display, int32_t x, int32_t y, bool full);

    // --- state ------------------------------------------------------------------------------
    const TARGB8888& Screen() const { return screen_; }
    TARGB8888& Screen() { return screen_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int BandCount() const { return bandCount_; }
    // Above 0 while the band is being redrawn (the frame of a change and the two after it).
    int RedrawCounter(int band) const { return redraw_[size_t(band)]; }
    int SmoothCounter(int band) const { return smooth_[size_t(band)]; }
    int QueuedCount() const { return int(queue_.size()); }
    // The current list of a band after the last Render (for inspection).
    int BandCommandCount(int band) const { return previous_[size_t(band)].count; }
    const TCellCommand& BandCommand(int band, int i) const { return previous_[size_t(band)].commands[size_t(i)]; }

private:
    struct TBand {
        int count = 0;
        int forced = 0;
        std::array<TCellCommand, kMaxBandCommands> commands;
    };

    bool QueueFull() const { return queue_.size() >= size_t(kMaxCommands); }
    void Push(TCellCommand c, float depth);
    // The two-image kinds: a plain quad of the first image without the second, nothing at opacity 0.
    void QueueTwoImage(uint32_t kind, const TQuad& quad, TDrawImage image, TDrawImage second, int32_t paramA,
                       int32_t paramB, const TDrawStyle& style, float depth);
    int Classify(const TCellCommand& c) const;
    void DrawCommand(const TCellCommand& c, TARGB8888& target, int32_t oy, int32_t clipTop, int32_t clipBottom) const;
    static bool BandsDiffer(const TBand& a, const TBand& b);

    TARGB8888 screen_;
    TARGB8888 bandBuffer_;
    int32_t width_ = 0, height_ = 0;
    int bandCount_ = 0;
    std::vector<TCellCommand> queue_;
    std::vector<int> order_;
    std::vector<TBand> current_, previous_;
    std::vector<uint8_t> forced_;
    std::vector<int> redraw_;
    std::vector<int> smooth_;
    bool smoothRequest_ = false;
};

}  // namespace zuv
