// A graphic object for tests: a real band renderer of the game screen's size whose frame
// is composed on request, so tests can read both the queued commands and the composed pixels.
#pragma once
#include "graphics/ARGB8888CellDrawLib.h"
#include "script/ZuvScriptServices.h"

namespace zuv::test {

class TTestGraphic : public IZuvGraphic {
public:
    explicit TTestGraphic(int width = 800, int height = 600) : width_(width), height_(height) {
        renderer_.SetScreenSize(width, height);
    }
    void Reset() override {}
    void UpdateTransition(int32_t) override {}
    int ScreenWidth() const override { return width_; }
    int ScreenHeight() const override { return height_; }
    TARGB8888CellDraw* Renderer() override { return &renderer_; }
    void ComposeFrame(bool interlace, int depthLimit) override {
        renderer_.Render(background, interlace, depthLimit);
        ++frames;
    }
    void Redraw() override { renderer_.MarkAllDirty(); }

    TARGB8888CellDraw& Cells() { return renderer_; }
    uint32_t background = 0xFF000000u;
    int frames = 0;

private:
    int width_, height_;
    TARGB8888CellDraw renderer_;
};

}  // namespace zuv::test
