// TImageLib: a picture on the screen. It shows one animation at a position, depth, scale and
// opacity that move over time along the motion curves, reacts to the pointer by switching to the
// animation's pointer motions, can be shown, hidden, enabled and disabled, and writes its whole
// state into saved games. The image kinds `img` and `simg`, the two cursor images of a thread and
// the message windows, buttons and scroll bars are built on it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/uStream.h"
#include "scene/ImageAnimation.h"

namespace zuv {

class TARGB8888CellDraw;

class TImageLib {
public:
    static constexpr size_t kRecordSize = 4776;
    static constexpr int kFileCount = 8;
    static constexpr int kFilterCount = 16;
    static constexpr int kMemoryImageCount = 8;
    static constexpr int32_t kUnitScale = 2000;  // 100 %, and a full turn

    // Channel counts of the sound system, for the default channels and the channel checks.
    explicit TImageLib(int32_t streamChannels = 16, int32_t bufferChannels = 15);
    virtual ~TImageLib();
    TImageLib(const TImageLib&) = delete;
    TImageLib& operator=(const TImageLib&) = delete;

    // ---- the virtual operations, in their fixed order ---------------------------------------
    // Switches the motion after the pointer: "*OnMouse", "*OnMouseDown" (main button held,
    // value 8 of `buttons`) or "*OffMouse".
    virtual void RefreshPointerLook(int32_t buttons);
    virtual void Reset();
    virtual void Update(int32_t elapsed);
    // The camera: rotation in turns, zooms, offsets.
    virtual void Render(TARGB8888CellDraw& renderer, int32_t layerMask, double rotation, double zoomY, double zoomX,
                        double offsetY, double offsetX);
    virtual void SetPointer(int32_t layerMask, int32_t buttons, int32_t x, int32_t y);
    virtual void Show();
    virtual void Hide();
    virtual void Enable();
    virtual void Disable();

    // ---- other operations ---------------------------------------------------------------------
    // Loads the main file and up to seven companions; "rect,x,y,w,h,colour" as the first name
    // makes a solid rectangle. `fromSave` marks the reload of a saved state (memory images kept).
    bool Load(const std::array<std::string, kFileCount>& names, bool force, bool fromSave = false);
    bool LoadRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
    void PlayMotion(int motion, bool restart);
    void PlayMotionNamed(const std::string& name, bool restart);
    void MoveTo(int32_t x, int32_t y, int32_t z, double scaleXPercent, double scaleYPercent, double degrees,
                int32_t time);
    void FadeTo(int32_t alpha, int32_t time);
    bool HitTest(int32_t layerMask, int32_t x, int32_t y);
    // Left edge, centre or right edge (top, centre, bottom) at the target position and scale.
    int32_t EdgeX(int32_t type) const;
    int32_t EdgeY(int32_t type) const;

    // The record, the 16 filter texts and the memory images. LoadState refuses (false, or
    // EZuvError from the stream) a damaged or short state; the object is then reset.
    bool SaveState(TMemoryStream& stream);
    bool LoadState(TMemoryStream& stream);

    // Replaces the animation's hit areas in HitTest (the scroll bar's thumb).
    using TCustomHitTest = bool (*)(void* context, int32_t x, int32_t y);
    void SetCustomHitTest(TCustomHitTest test, void* context) {
        customHit_ = test;
        customHitContext_ = context;
    }

    // ---- fields ---------------------------------------------------------------------------------
    IImageAnimation* Animation() { return animation_.get(); }
    const IImageAnimation* Animation() const { return animation_.get(); }
    bool Visible() const { return visible_ != 0; }
    bool Enabled() const { return enabled_ != 0; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Z() const { return z_; }
    int32_t Alpha() const { return alpha_; }
    int32_t AlphaTarget() const { return alphaTarget_; }
    int32_t TargetZ() const { return targetZ_; }
    int32_t ScaleX() const { return scaleX_; }
    int32_t ScaleY() const { return scaleY_; }
    int32_t Rotation() const { return rotation_; }
    int32_t TargetScaleX() const { return targetScaleX_; }
    int32_t TargetScaleY() const { return targetScaleY_; }
    int32_t Motion() const { return motion_; }
    const std::string& FileName(int i) const { return files_[size_t(i)]; }
    const std::string& FilterText(int i) const { return filters_[size_t(i)]; }
    const std::string& MemoryImageName(int i) const { return memoryNames_[size_t(i)]; }
    bool HasMemoryImage(int i) const { return memory_[size_t(i)] != nullptr; }

    uint8_t curveType = 1;
    int32_t curveParameter = 100;
    std::array<int32_t, 4> userInts{};
    std::array<std::string, 4> userStrings;  // at most 63 bytes each
    int32_t alignH = 0, alignV = 0;
    int32_t inputMask = 255, outputMask = 255;
    int32_t navDx = 0, navDy = 0, navOrder = 0;
    bool pointerBlocking = false;
    int32_t hitX1 = 0, hitY1 = 0, hitX2 = 0, hitY2 = 0;
    int32_t hoverX1 = 0, hoverY1 = 0, hoverX2 = 0, hoverY2 = 0;
    bool hold = false;
    bool soundSync = false;
    int32_t loopStart = 0, loopLength = 0;
    // The stream channel's play position for sound sync (ms); set by the owner that has sound.
    int32_t (*streamPosition)(void* context, int32_t channel) = nullptr;
    void* streamPositionContext = nullptr;

    int32_t Volume() const { return volume_; }
    void SetVolume(int32_t v);
    int32_t SoundCategory() const { return category_; }
    void SetSoundCategory(int32_t c);
    int32_t StreamChannel() const { return streamChannel_; }
    int32_t BufferChannel() const { return bufferChannel_; }
    // False (nothing changed) outside 0 to the channel count - 1.
    bool SetStreamChannel(int32_t c);
    bool SetBufferChannel(int32_t c);
    int32_t LevelGain() const { return levelGain_; }
    void SetLevelGain(int32_t percent);
    float Speed() const;
    void SetSpeedPercent(int32_t percent);
    void SetFilterText(int index, const std::string& text);
    int32_t PointerX() const { return pointerX_; }
    int32_t PointerY() const { return pointerY_; }
    // The point offered to keyboard and pad selection; false when the offset is (0, 0).
    bool NavigationPoint(int32_t& x, int32_t& y) const;

protected:
    // The drawing scale (current scale x 0.0005) and the picture's origin after alignment.
    void Origin(float& sx, float& sy, float& px, float& py) const;
    void ApplyFilters();
    void ClearFiles();
    void ReleaseMemoryImages();

    std::unique_ptr<IImageAnimation> animation_;
    int32_t streamChannels_, bufferChannels_;
    uint8_t visible_ = 0, enabled_ = 0;
    int32_t volume_ = 255;
    int32_t motion_ = 0;
    std::array<int32_t, 256> layerClocks_{}, layerHolds_{};
    int32_t x_ = 0, y_ = 0, z_ = 0, alpha_ = 255;
    int32_t streamChannel_ = 14, bufferChannel_ = 13;
    std::array<std::string, kFileCount> files_;
    int32_t pointerX_ = -10000, pointerY_ = -10000;
    int32_t startX_ = 0, startY_ = 0, startZ_ = 0, targetX_ = 0, targetY_ = 0, targetZ_ = 0;
    int32_t moveRemaining_ = 0, moveDuration_ = 0;
    int32_t alphaStart_ = 255, alphaTarget_ = 255, alphaRemaining_ = 0, alphaDuration_ = 0;
    int32_t lastMotion_ = 0;
    int32_t speedPercent_ = 100;
    int32_t levelGain_ = 100;
    int32_t category_ = 2;
    int32_t scaleX_ = kUnitScale, startScaleX_ = kUnitScale, targetScaleX_ = kUnitScale;
    int32_t scaleY_ = kUnitScale, startScaleY_ = kUnitScale, targetScaleY_ = kUnitScale;
    int32_t rotation_ = 0, startRotation_ = 0, targetRotation_ = 0;
    std::array<std::string, kFilterCount> filters_;
    std::array<std::shared_ptr<const std::string>, kMemoryImageCount> memory_;
    std::array<std::string, kMemoryImageCount> memoryNames_;
    TCustomHitTest customHit_ = nullptr;
    void* customHitContext_ = nullptr;

private:
    void ReadRecord(TStreamReader& r);
    void WriteRecord(TStreamWriter& w) const;
};

// "$$$" names: pictures that exist only in memory (captures, thumbnails, imported files).
bool IsMemoryName(const std::string& name);

}  // namespace zuv
