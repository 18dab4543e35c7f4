// The display in a real window, over SDL2: a CPU back buffer in the mode's format, changed rows
// uploaded to a streaming texture, the texture drawn scaled into the window. Full screen is a
// desktop-sized window in which the chosen picture area is scaled to fit, with bars where the
// aspects differ.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Display.h"

namespace zuv::platform {

class TSdlDisplay : public IDisplay {
public:
    TSdlDisplay();
    ~TSdlDisplay() override;
    TSdlDisplay(const TSdlDisplay&) = delete;
    TSdlDisplay& operator=(const TSdlDisplay&) = delete;

    void SetInitialSize(int width, int height) override;
    void SetSystemMemorySurfaces(bool systemMemory) override;
    bool Initialise(std::string& error) override;
    bool Initialised() const override;
    TSize DesktopSize() const override;
    std::vector<TDisplayMode> EnumerateModes(size_t limit) const override;
    bool SetFullScreenMode(int width, int height, int bitsPerPixel) override;
    bool SetWindowMode(int width, int height) override;
    bool FullScreen() const override;
    TSize CurrentSize() const override;
    bool LockBackBuffer(TSurfaceDesc& out) override;
    void UnlockBackBuffer() override;
    void MarkRowsChanged(int top, int bottom) override;
    void Present() override;
    void SetScaling(TScalingChoice choice) override;
    TScalingChoice Scaling() const override;
    TPresentGeometry Geometry() const override;
    void SetTitle(const std::string& utf8) override;
    void SetIcon(int32_t width, int32_t height, const uint32_t* argb) override;

    void Minimise() override;
    bool Minimised() const override;
    // The window system's id of the window (the X11 window), 0 when there is none.
    uint64_t NativeWindowId() const;
    // SDL's name for the video back end and the renderer in use ("x11", "opengl", …).
    std::string VideoDriver() const;
    std::string RendererName() const;

    struct Impl;
    Impl& Internals() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zuv::platform
