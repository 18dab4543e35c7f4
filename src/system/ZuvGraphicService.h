// A script thread's graphic object as the interpreter and the saved game see it: the thread's
// TZuvGraphic (screen, band renderer, transitions) behind the interpreter's IZuvGraphic, its
// transition record and pictures as the graphic part of a saved game, and the thumbnail of a save.
// The scene is redrawn through the thread's own draw. The `eff` object kind drives it.
#pragma once
#include <cstdint>

#include "graphics/ZuvGraphicLib.h"
#include "script/ZuvScriptServices.h"
#include "system/ZuvSaveParts.h"

namespace zuv {

class TZuvScript;
class TZuvObjectKindTable;

class TZuvGraphicService final : public IZuvGraphic, public IZuvSavedState, public IZuvThumbnailSource {
public:
    // The screen of the given size; the channel counts come from the thread's sound.
    TZuvGraphicService(TZuvScript& script, int32_t width, int32_t height);
    TZuvGraphic& Graphic() { return graphic_; }
    TZuvGraphic* Screen() override { return &graphic_; }

    // IZuvGraphic
    void Reset() override { graphic_.ResetGraphic(); }
    void UpdateTransition(int32_t ms) override { graphic_.UpdateTransition(ms); }
    int ScreenWidth() const override { return graphic_.Width(); }
    int ScreenHeight() const override { return graphic_.Height(); }
    TARGB8888CellDraw* Renderer() override { return &graphic_.Renderer(); }
    void ComposeFrame(bool interlace, int depthLimit) override { graphic_.ComposeFrame(interlace, depthLimit); }
    void Redraw() override { graphic_.MarkAllDirty(); }

    // IZuvSavedState: the transition record, the transition animation and the pictures.
    bool SaveState(TMemoryStream& stream) override;
    bool LoadState(TMemoryStream& stream) override;

    // IZuvThumbnailSource
    bool CaptureThumbnail(int32_t width, int32_t height, TPixelBuffer& picture) override;

private:
    TZuvGraphic graphic_;
};

// The graphic object of the thread a command addresses, or null when the thread runs without one.
TZuvGraphic* GraphicOf(TZuvScript& script);

// The `eff` kind: its objects act on the graphic object of the thread the command is aimed at.
void RegisterEffectObjectKind(TZuvObjectKindTable& table);

}  // namespace zuv
