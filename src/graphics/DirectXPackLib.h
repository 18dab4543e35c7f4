// TDirectXPack: the display side of the main window's device bundle. It chooses and applies the
// display mode (a window of the game's size, or a full-screen picture area of a suitable size and
// depth), and copies the changed bands of the composed screen image into the display's back
// buffer, converting to the buffer's pixel format, then presents it.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace zuv {

class TARGB8888;
class TARGB8888CellDraw;

// The user settings this unit reads (filled from the settings file by the configuration).
struct TDisplaySettings {
    int FullScreen = 0;         // any non-zero value means full screen
    int ColorMode = 1;          // 0 high colour (16, then 15 bits); otherwise full colour (32, then 24)
    int Force43AspectMode = 1;  // full-screen sizes of the 4:3 aspect only
    int Interlace = 0;          // interlaced presentation
    int SurfaceMemory = 0;      // 1: surfaces in system memory (applied once, before initialisation)
    platform::TScalingChoice WindowScaling;
};

// A 32-bit picture in memory: `stride` words from one row to the next.
struct TPixelView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// Copies the source rectangle (sx1, sy1)-(sx2, sy2) of a picture to (x, y) of a locked back
// buffer, converting each 0xAARRGGBB pixel to the buffer's format by truncation: 5-6-5 or 5-5-5
// words for 16 bits (told apart by the green mask), bytes B, G, R for 24 bits, the word unchanged
// for 32 bits, nothing for other depths. The rectangle is clipped to both pictures. With
// `interlace`, only destination rows whose lowest bit equals `parity` are written. Returns the
// destination rows touched as [top, bottom) (empty when nothing was written).
std::pair<int, int> CopyPixelsToSurface(const TPixelView& source, const platform::TSurfaceDesc& surface, int x,
                                        int y, int sx1, int sy1, int sx2, int sy2, bool interlace, int parity);
// The same for an image, with the interlace parity of the drawing state.
std::pair<int, int> CopyToSurface(const TARGB8888& image, const platform::TSurfaceDesc& surface, int x, int y,
                                  int sx1, int sy1, int sx2, int sy2, bool interlace);

// Aspect ratio to trunc(ratio × 100), the way the full-screen search compares aspects.
int AspectKey(double ratio);
// The smallest (by area; the first met on a tie) mode of the given aspect that holds the game
// picture, or none.
std::optional<platform::TSize> ChooseFullScreenSize(const std::vector<platform::TDisplayMode>& modes, double aspect,
                                                    int gameWidth, int gameHeight);

class TDirectXPack {
public:
    using THook = std::function<void()>;
    // Shows a one-button notice: text and button caption (code page 932).
    using TNotice = std::function<void(const std::string& text, const std::string& button)>;

    TDirectXPack(platform::IDisplay& display, TDisplaySettings& settings);

    // The game's screen size (ScreenWidth, ScreenHeight of the game configuration).
    void SetGameSize(int width, int height);
    int GameWidth() const { return gameWidth_; }
    int GameHeight() const { return gameHeight_; }

    // Start-up: sizes and places the first back buffer, takes the preferred full-screen size from
    // the desktop and initialises the display. On failure the "DirectDrawERROR" text is shown and
    // false returned (the program then ends).
    bool InitialiseDisplay();

    void SetModeChangeHooks(THook before, THook after);
    void SetNotice(TNotice notice) { notice_ = std::move(notice); }

    bool Ready() const { return ready_; }
    // Chooses and sets the display mode from the settings (a failed full-screen choice shows the
    // "FullScreenError" text and falls back to a window, changing the setting).
    void ApplyDisplayMode();
    // ApplyDisplayMode when the settings ask for another mode than the applied one.
    void ApplySettings();
    bool SettingsNeedModeChange() const;
    void ToggleFullScreen();
    // Accepted only if width ≥ 320, height ≥ 240 and width / height ≤ 2.
    bool SetPreferredFullScreenSize(int width, int height);
    platform::TSize PreferredFullScreenSize() const { return preferred_; }

    // What a frame presents: the band renderer's screen image and its redrawn bands, or a
    // transition's own output image that replaces it; `wholeCopy` asks for the whole picture.
    struct TFrame {
        const TARGB8888CellDraw* renderer = nullptr;
        const TARGB8888* replacement = nullptr;
        bool wholeCopy = false;
    };
    // Copies the frame into the back buffer, centred, and presents it. `full` copies the whole
    // picture (after the window needed repainting), else only the bands redrawn this frame.
    void PresentFrame(bool full, const TFrame& frame);

    platform::IDisplay& Display() { return display_; }

private:
    bool SetFullScreenFromSettings();
    void ShowMessage(const char* key);

    platform::IDisplay& display_;
    TDisplaySettings& settings_;
    int gameWidth_ = 800, gameHeight_ = 600;
    platform::TSize preferred_{800, 600};
    bool ready_ = false;
    bool appliedFullScreen_ = false;
    int appliedColorMode_ = 1;
    int appliedForce43_ = 1;
    THook before_, after_;
    TNotice notice_;
};

}  // namespace zuv
