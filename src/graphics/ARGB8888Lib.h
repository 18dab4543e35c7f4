// The engine's one picture type: 32-bit pixels 0xAARRGGBB (bytes blue, green, red, alpha in
// memory), straight alpha, top-left origin, rows top-down in one block of width x height words.
//
// Every drawing operation is defined bit for bit by its integer arithmetic. The pixel loops have an
// exact scalar form and vector forms (SSE2, and AVX2 where the processor has it) that must give
// the same pixels; SetPixelPath forces one of them for tests and benchmarks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/uStream.h"
#include "graphics/uImageFile.h"

namespace zuv {

// Blend modes. Only the low 7 bits of a mode byte choose the mode (the band renderer keeps a flag
// in the top bit); 0 and 10-127 are the skipping copy.
enum BlendMode : uint8_t {
    bmCopySkip = 0,   // transformed source where the source alpha is not 0
    bmCopy = 1,       // as 0; a neutral Draw/CopyTo also copies alpha-0 pixels
    bmAlpha = 2,      // source over destination by the source alpha
    bmScreen = 3,
    bmMultiply = 4,
    bmDifference = 5,
    bmLighten = 6,
    bmDarken = 7,
    bmAdd = 8,
    bmSubtract = 9,
};

// Four corners of a drawn picture: destination x, y; coordinates u, v in the first source image;
// s, t in a second source image (two-image operations only). Corners run top-left, top-right,
// bottom-right, bottom-left for an unrotated picture.
struct TQuad {
    float x[4];
    float y[4];
    float u[4];
    float v[4];
    float s[4];
    float t[4];
};
static_assert(sizeof(TQuad) == 24 * sizeof(float));

// One row of a rasterised quad: its left and right ends and the texture attributes at each end.
struct TSpanRecord {
    float leftX, rightX;
    float uLeft, uRight;
    float vLeft, vRight;
    float sLeft, sRight;
    float tLeft, tRight;
};

// Float coordinate to integer: v = c + 0.00001 kept as a 32-bit float, then rounded half away from
// zero with the +-0.5 formed in double (float addition would round 0.49999997 up to 1). Values
// beyond the 32-bit range saturate; NaN gives 0.
int32_t RoundCoord(float c);

// Softness of a rule wipe bounded to 0-16, so that 2^softness neither overflows nor shifts out of
// range (from 9 on every softness gives the same pixels). Anyone restoring a softness from a stored
// record passes it through here.
int32_t ClampRuleSoftness(int32_t softness);

// Process-wide interlace state: while the mode is on, drawing writes only rows whose parity
// (y AND 1) equals InterlaceParity().
void SetInterlaceMode(bool on);
bool InterlaceMode();
int32_t InterlaceParity();
void FlipInterlaceParity();

// Which pixel loops run. Requesting a path the processor lacks selects the best one it has;
// the path actually selected is returned.
enum class TPixelPath { Scalar, Sse2, Avx2 };
TPixelPath SetPixelPath(TPixelPath path);
TPixelPath CurrentPixelPath();
TPixelPath BestPixelPath();

class TARGB8888 : public TPictureTarget {
public:
    // Answers the HasTransparency query in place of the cached flag while set.
    using TTransparencyQuery = bool (*)(void* context);
    // Called with the value queued with a draw command just before the image is drawn.
    using TBeforeDraw = void (*)(void* context, uint32_t value);

    TARGB8888();
    ~TARGB8888() override;
    TARGB8888(const TARGB8888&) = delete;
    TARGB8888& operator=(const TARGB8888&) = delete;

    // --- storage ---------------------------------------------------------------------------
    // Clear, then an own block of width x height zero pixels (nothing for a side of 0 or less).
    void SetSize(int32_t width, int32_t height);
    // Frees the own block, forgets a borrowed one, removes both hooks, takes a new serial.
    void Clear();
    // Clear, then an own copy of the source's pixels in use; the flag is the source's answer.
    void Assign(const TARGB8888* source);
    // Clear, then a copy of a platform bitmap held as 32-bit words (`stride` words per row).
    // Pictures that were not 32-bit have no alpha: every alpha byte becomes 255.
    void AssignBitmap(const uint32_t* rows, int32_t width, int32_t height, size_t stride,
                      bool was32Bit);
    // Uses an outside block (width x height words, rows top-down) instead of the own pixels until
    // called with nullptr. The image never frees it; the serial is unchanged.
    void BorrowPixels(uint32_t* pixels, int32_t width = 0, int32_t height = 0);

    int32_t Width() const { return borrowed_ ? borrowedWidth_ : width_; }
    int32_t Height() const { return borrowed_ ? borrowedHeight_ : height_; }
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // The block in use (borrowed if set), rows top-down, Width() words apart; nullptr if empty.
    uint32_t* Pixels() { return borrowed_ ? borrowed_ : (own_.empty() ? nullptr : own_.data()); }
    const uint32_t* Pixels() const {
        return borrowed_ ? borrowed_ : (own_.empty() ? nullptr : own_.data());
    }
    uint32_t* Row(int32_t y) override { return Pixels() + size_t(y) * size_t(Width()); }
    const uint32_t* Row(int32_t y) const { return Pixels() + size_t(y) * size_t(Width()); }

    // The hook's answer if set, else the flag cached by SetSize/AssignBitmap/LoadFromStream/
    // SetAlpha/Assign. Drawing into the image never updates it.
    bool HasTransparency() const;
    // For loaders that fill the pixels themselves: recompute the flag from the own pixels.
    void RecomputeTransparency();
    void SetTransparencyQuery(TTransparencyQuery query, void* context);
    void SetBeforeDraw(TBeforeDraw hook, void* context);
    bool HasBeforeDraw() const { return beforeDraw_ != nullptr; }
    void CallBeforeDraw(uint32_t value);

    // 24-bit content stamp from one process-wide counter.
    uint32_t Serial() const { return serial_; }
    void SetSerial(uint32_t serial) { serial_ = serial & 0xFFFFFF; }
    void Touch();

    // The pixel at (RoundCoord(x), RoundCoord(y)), or 0 outside.
    uint32_t GetPixel(float x, float y) const;

    // --- drawing (this image is the source unless said otherwise) --------------------------------
    // Only destination rows clipTop <= y < clipBottom are written. `tint` and `addColor` are RGB,
    // `opacity` 0-255 (values outside are clamped), `mode` a BlendMode byte.
    void Draw(TARGB8888* dest, float x, float y, float sx1, float sy1, float sx2, float sy2,
              uint32_t tint, int32_t opacity, uint32_t addColor, uint8_t mode, int32_t clipTop,
              int32_t clipBottom) const;
    void DrawStretched(TARGB8888* dest, float dx1, float dy1, float dx2, float dy2, float sx1,
                       float sy1, float sx2, float sy2, uint32_t tint, int32_t opacity,
                       uint32_t addColor, uint8_t mode, int32_t clipTop, int32_t clipBottom) const;
    void DrawQuad(TARGB8888* dest, const TQuad& quad, uint32_t tint, int32_t opacity,
                  uint32_t addColor, uint8_t mode, int32_t clipTop, int32_t clipBottom) const;
    // A per-pixel mix of this image (at u, v) and `second` (at s, t); fade 0 is this image only.
    void DrawQuadCrossFade(TARGB8888* dest, const TARGB8888* second, const TQuad& quad,
                           uint32_t tint, int32_t opacity, uint32_t addColor, int32_t fade,
                           uint8_t mode, int32_t clipTop, int32_t clipBottom) const;
    // Alpha opened by the rule image's blue channel as progress goes from 0 to 255.
    void DrawQuadRuleReveal(TARGB8888* dest, const TARGB8888* rule, const TQuad& quad,
                            uint32_t tint, int32_t opacity, uint32_t addColor, int32_t progress,
                            int32_t softness, uint8_t mode, int32_t clipTop,
                            int32_t clipBottom) const;
    // Alpha multiplied by the mask's blue channel, to the degree `amount` (0-255).
    void DrawQuadMasked(TARGB8888* dest, const TARGB8888* mask, const TQuad& quad, uint32_t tint,
                        int32_t opacity, uint32_t addColor, int32_t amount, uint8_t mode,
                        int32_t clipTop, int32_t clipBottom) const;
    // Rectangle revealed in the order of this image's own alpha (low alpha first).
    void DrawRuleWipe(TARGB8888* dest, int32_t x, int32_t y, int32_t sx1, int32_t sy1,
                      int32_t sx2, int32_t sy2, int32_t progress, int32_t softness,
                      int32_t clipTop, int32_t clipBottom) const;

    // Fills of this image.
    void FillRect(uint32_t colour, uint8_t mode, float x1, float y1, float x2, float y2,
                  int32_t clipTop, int32_t clipBottom);
    void FillQuad(const TQuad& quad, uint32_t tint, uint32_t addColor, int32_t opacity,
                  uint8_t mode, int32_t clipTop, int32_t clipBottom);
    // FillRect in mode 1 over rows 0 to 1023.
    void FillSolid(float x1, float y1, float x2, float y2, uint32_t colour);

    // Draw in mode 1 at opacity 255 with neutral colours over rows 0 to 1023.
    void CopyTo(TARGB8888* dest, int32_t x, int32_t y, int32_t sx1, int32_t sy1, int32_t sx2,
                int32_t sy2) const;
    // Each destination channel becomes (source >> 1) + (destination >> 1).
    void AverageTo(TARGB8888* dest, int32_t x, int32_t y, int32_t sx1, int32_t sy1, int32_t sx2,
                   int32_t sy2) const;
    // Replaces the alpha byte of a rectangle (alpha outside 0-255 becomes 255).
    void SetAlpha(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t alpha);
    // Alpha of each pixel := blue byte of the mask pixel at the same place, over the common size.
    void CopyAlphaFrom(const TARGB8888* mask);
    // Moves the picture by (dx, dy); the uncovered area becomes `fill`.
    void ShiftContents(int32_t dx, int32_t dy, uint32_t fill);

    // --- effects (ARGB8888Effects.cpp) ---------------------------------------------------------
    // In place on the straight pixels in use, with exact integer arithmetic; each does nothing on
    // an image without pixels and takes a new serial when it changed the pixels.
    // The whole picture scaled by (sx, sy) and centred on (x, y).
    void Zoom(int32_t x, int32_t y, float sx, float sy);
    // The source point (x, y) brought to the centre and the picture scaled about it.
    void ZoomAround(int32_t x, int32_t y, float sx, float sy);
    // The source rectangle (x1, y1)-(x2, y2) resampled over the whole picture (nothing unless
    // x1 < x2 and y1 < y2).
    void StretchRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Two passes of a (2 (width div 2) + 1) x (2 (height div 2) + 1) box mean with edge clamping.
    void BoxBlur(int32_t width, int32_t height);
    void BrightContrast(float brightness, float contrast);
    // Nothing for a gamma of 0 or less.
    void Gamma(float gamma);
    void LevelRange(int32_t low, int32_t high);
    // The tone line through (in1, out1) and (in2, out2) on red, green and blue.
    void ToneLine(int64_t in1, int64_t out1, int64_t in2, int64_t out2);
    // Modes 0 mix, 1 screen, 2 multiply, 3 difference, 4 lighten, 5 darken; others do nothing.
    void ColorBlend(uint32_t colour, int32_t mode);
    // Saturation: -1 grey, 0 unchanged (but for the >> 8), above 0 more colourful.
    void Chroma(float saturation);
    void Mirror(bool horizontal, bool vertical);
    // Red, green and blue through their 256-entry tables; alpha unchanged.
    void ApplyToneTable(const uint8_t* red, const uint8_t* green, const uint8_t* blue);

    // --- text (ARGB8888Font) ---------------------------------------------------------------------
    // Draws the code page 932 text from (x, y) on with the font slot (0-7), cell W × H, advancing
    // down when vertical, else right. A character the slot cannot measure is drawn with slot 0.
    void DrawText(int32_t x, int32_t y, bool vertical, int slot, uint32_t colour, int32_t height,
                  int32_t width, const std::string& text);
    // (w, h) of the text's first character with the slot (outside 0-7: slot 0); a slot that
    // measures (0, 0) gives slot 0's measure.
    static void MeasureText(const std::string& text, int32_t width, bool vertical, int slot,
                            int32_t height, int32_t& w, int32_t& h);

    // --- files -------------------------------------------------------------------------------
    // Clear, then decode by the name's extension (".bmp", ".jpg", ".png", ".argb" in any case).
    // An unknown extension or a refused JPEG leaves the image empty; a damaged file leaves it
    // empty and raises EZuvError with name + "の読み込みに失敗しました".
    void LoadFromStream(TMemoryStream& stream, const std::string& name);
    // 32-bit bitmap of the pixels in use; false when empty, no stream, or the write fails.
    bool SaveBmp(TMemoryStream* stream) const;
    // JPEG of the pixels in use at quality 0-100. Always answers false (callers ignore it).
    bool SaveJpeg(TMemoryStream* stream, int quality) const;

    // TPictureTarget, so that the readers decode straight into the image.
    void Allocate(int32_t width, int32_t height) override { SetSize(width, height); }
    int32_t PictureWidth() const override { return Width(); }
    int32_t PictureHeight() const override { return Height(); }

    // Scratch rows used while this image is the destination of a quad operation.
    std::vector<TSpanRecord>& SpanTable() { return spans_; }

private:
    void NewSerial();

    std::vector<uint32_t> own_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t* borrowed_ = nullptr;
    int32_t borrowedWidth_ = 0;
    int32_t borrowedHeight_ = 0;
    bool hasTransparency_ = true;
    TTransparencyQuery transparencyQuery_ = nullptr;
    void* transparencyContext_ = nullptr;
    TBeforeDraw beforeDraw_ = nullptr;
    void* beforeDrawContext_ = nullptr;
    uint32_t serial_ = 0;
    std::vector<TSpanRecord> spans_;
};

}  // namespace zuv
