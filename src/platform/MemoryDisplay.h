// The in-memory display: behaves like the SDL window (modes, back buffer formats, changed-row
// uploads, scaling, pointer geometry) without any device, and lets tests and the headless mode
// look at what was shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DirtyRows.h"
#include "platform/Display.h"

namespace zuv::platform {

class TMemoryDisplay : public IDisplay {
public:
    TMemoryDisplay();

    // --- configuration ---
    // The desktop; the default mode list follows it.
    void SetDesktopSize(TSize size);
    // Replaces the offered modes (in this order) by a given list.
    void SetModes(std::vector<TDisplayMode> modes);
    // Output pixels per window unit (2 for a high-density monitor).
    void SetPixelDensity(int density);
    // The user resizes the window (effective while a Fit window is shown).
    void ResizeWindow(TSize windowSize);
    void SetFailInitialise(bool fail) { failInitialise_ = fail; }
    void SetFailLock(bool fail) { failLock_ = fail; }

    // --- observation ---
    int PresentCount() const { return presentCount_; }
    // Row ranges that travelled to the screen in the last Present.
    const std::vector<TRowSpan>& LastUploadedRows() const { return lastUploaded_; }
    // The picture on the screen, in the back buffer's format (as the texture holds it).
    const std::vector<uint8_t>& ShownBytes() const { return shown_; }
    int ShownPitch() const { return pitch_; }
    // A shown pixel as 0xFFRRGGBB, the narrower formats widened by repeating their top bits.
    uint32_t ShownPixel(int x, int y) const;
    // The whole output of the window (bars included) in 0xFFRRGGBB, nearest-neighbour sampled.
    std::vector<uint32_t> ComposeOutput() const;
    int BitsPerPixel() const { return bpp_; }
    const std::string& Title() const { return title_; }

    // --- IDisplay ---
    void SetInitialSize(int width, int height) override;
    void SetSystemMemorySurfaces(bool systemMemory) override { systemMemory_ = systemMemory; }
    bool Initialise(std::string& error) override;
    bool Initialised() const override { return initialised_; }
    TSize DesktopSize() const override { return desktop_; }
    std::vector<TDisplayMode> EnumerateModes(size_t limit) const override;
    bool SetFullScreenMode(int width, int height, int bitsPerPixel) override;
    bool SetWindowMode(int width, int height) override;
    bool FullScreen() const override { return fullScreen_; }
    TSize CurrentSize() const override { return {width_, height_}; }
    bool LockBackBuffer(TSurfaceDesc& out) override;
    void UnlockBackBuffer() override { locked_ = false; }
    void MarkRowsChanged(int top, int bottom) override { dirty_.Mark(top, bottom); }
    void Present() override;
    void SetScaling(TScalingChoice choice) override;
    TScalingChoice Scaling() const override { return scaling_; }
    TPresentGeometry Geometry() const override;
    void SetTitle(const std::string& utf8) override { title_ = utf8; }
    // Minimised until the test restores it.
    void Minimise() override { minimised_ = true; }
    bool Minimised() const override { return minimised_; }
    void Restore() { minimised_ = false; }

private:
    void MakeBuffer(int width, int height, int bitsPerPixel);
    TSize WindowSize() const;

    TSize desktop_{1920, 1080};
    std::vector<TDisplayMode> modes_;
    bool customModes_ = false;
    int density_ = 1;
    TSize userWindow_{};
    bool failInitialise_ = false, failLock_ = false;
    bool systemMemory_ = false;
    bool initialised_ = false;
    bool fullScreen_ = false;
    bool minimised_ = false;
    bool locked_ = false;
    TScalingChoice scaling_;
    int width_ = 0, height_ = 0, bpp_ = 32, pitch_ = 0;
    std::vector<uint8_t> back_, shown_;
    TDirtyRows dirty_;
    std::vector<TRowSpan> lastUploaded_;
    int presentCount_ = 0;
    std::string title_;
};

}  // namespace zuv::platform
