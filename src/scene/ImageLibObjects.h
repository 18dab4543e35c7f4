// The image object as a script object (`img`, `simg`) and as one of a thread's two cursor images.
#pragma once
#include <memory>
#include <string>

#include "scene/ImageLib.h"
#include "script/ZuvScriptServices.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

class TZuvScript;

class TZuvObjectDataImage : public TZuvObjectDataCustom {
public:
    TZuvObjectDataImage(TZuvScript& script, const std::string& name, uint8_t kind, uint8_t group);
    // For kinds built on the image object (message windows, buttons): they bring their own.
    TZuvObjectDataImage(const std::string& name, uint8_t kind, uint8_t group, std::unique_ptr<TImageLib> image);

    TImageLib& Image() { return *image_; }
    const TImageLib& Image() const { return *image_; }

    void Reset() override;
    std::string StateText() override;
    bool SaveState(TMemoryStream& s) override { return image_->SaveState(s); }
    bool LoadState(TMemoryStream& s) override { return image_->LoadState(s); }
    void Update(int32_t ms, int32_t layerMask) override;
    void Draw(TARGB8888CellDraw& renderer, int32_t layerMask) override;
    void MouseMove(int x, int y, int buttons, int32_t layerMask) override;
    // Its depth: 1000 and more draws and hits without the camera.
    int32_t Priority() const override { return image_->Z(); }
    bool HitTest(int x, int y, int32_t layerMask) override { return image_->HitTest(layerMask, x, y); }
    bool BlocksLower() const override { return image_->pointerBlocking; }
    bool SwapContents(TZuvObjectDataCustom& other) override;
    bool SelectionPoint(int32_t layerMask, TSelectionPoint& out) override;

private:
    std::unique_ptr<TImageLib> image_;
};

// A cursor image of a thread: drawn without the camera, saved with the game.
class TCursorImage : public IZuvCursorImage, public IZuvSavedState {
public:
    explicit TCursorImage(IZuvSound* sound = nullptr);
    TImageLib& Image() { return image_; }

    void Reset() override { image_.Reset(); }
    void Update(int32_t ms, int32_t) override { image_.Update(ms); }
    void Draw(TARGB8888CellDraw& renderer, int32_t layerMask) override {
        image_.Render(renderer, layerMask, 0, 1, 1, 0, 0);
    }
    bool PlayMotion(const std::string& name, bool restart) override;
    bool RunImageCommand(TZuvCommand& command) override;
    bool SaveState(TMemoryStream& s) override { return image_.SaveState(s); }
    bool LoadState(TMemoryStream& s) override { return image_.LoadState(s); }

private:
    TImageLib image_;
};

// The channel counts and the stream position that an image object takes from a sound system.
void ConnectImageSound(TImageLib& image, IZuvSound* sound);

}  // namespace zuv
