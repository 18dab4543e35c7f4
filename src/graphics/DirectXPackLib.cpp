/*
 * Picks a display mode for the game picture and carries the composed 32-bit screen into the
 * display's back buffer. ApplyDisplayMode tries full screen if the settings ask for it, falls back
 * to a window, and records the settings it applied; SettingsNeedModeChange compares later settings
 * with that record. PresentFrame does nothing until a mode has been applied, then locks the
 * buffer, copies rows through CopyPixelsToSurface, reports which rows changed, unlocks and
 * presents. The settings are held by reference, so a toggle or a failed full-screen choice changes
 * the caller's own object.
 */
#include "graphics/DirectXPackLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/ARGB8888Clip.h"
#include "graphics/ARGB8888Lib.h"

namespace zuv {

namespace {

// Must equal the renderer's band height, because PresentFrame turns a band index into screen rows
// with it.
constexpr int kBandRows = TARGB8888CellDraw::kBandHeight;

// Source alpha survives only at 32 bits. For 0xFF8040FF the 5-6-5 word is 16 << 11 | 16 << 5 | 31
// = 0x821F, while 5-5-5 gives 16 << 10 | 8 << 5 | 31 = 0x411F.
void ConvertRow(const uint32_t* src, uint8_t* dst, int n, int bpp, uint32_t greenMask) {
    switch (bpp) {
    case 32: std::memcpy(dst, src, size_t(n) * 4); break;
    case 24:
        for (int i = 0; i < n; ++i) {
            const uint32_t p = src[i];
            dst[3 * i] = uint8_t(p);
            dst[3 * i + 1] = uint8_t(p >> 8);
            dst[3 * i + 2] = uint8_t(p >> 16);
        }
        break;
    case 15:
    case 16:
        // The mask decides, not the depth: a surface reported as 16 bits without this six-bit
        // green mask is written as 5-5-5.
        if (greenMask == 0x7E0) {
            for (int i = 0; i < n; ++i) {
                const uint32_t p = src[i];
                const uint16_t w = uint16_t(((p >> 19) & 31) << 11 | ((p >> 10) & 63) << 5 | ((p >> 3) & 31));
                // memcpy puts no alignment demand on the destination address.
                std::memcpy(dst + 2 * i, &w, 2);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const uint32_t p = src[i];
                const uint16_t w = uint16_t(((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31));
                std::memcpy(dst + 2 * i, &w, 2);
            }
        }
        break;
    default: break;
    }
}

// A result of 0 marks a depth that cannot be written; CopyPixelsToSurface then copies nothing.
int BytesPerPixel(int bpp) {
    switch (bpp) {
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

}  // namespace

std::pair<int, int> CopyPixelsToSurface(const TPixelView& source, const platform::TSurfaceDesc& surface, int x, int y,
                                        int sx1, int sy1, int sx2, int sy2, bool interlace, int parity) {
    const int bytes = BytesPerPixel(surface.bitsPerPixel);
    if (!source.pixels || !surface.bits || bytes == 0) return {0, 0};
    TPlacedRect clip;
    if (!ClipPlaced(x, y, sx1, sy1, sx2, sy2, source.width, source.height, surface.width, surface.height, clip))
        return {0, 0};
    const int64_t X = clip.x, Y = clip.y, SX1 = clip.sx1, SY1 = clip.sy1;
    const int w = int(clip.width), h = int(clip.height);
    for (int r = 0; r < h; ++r) {
        const int64_t dy = Y + r;
        // Parity is tested on the surface row, not the source row, so the pattern of written lines
        // stays put wherever the picture is placed.
        if (interlace && (dy & 1) != (parity & 1)) continue;
        const uint32_t* src = source.pixels + size_t(SY1 + r) * source.stride + size_t(SX1);
        // The surface pitch counts bytes, while the source stride counts 32-bit words; only the x
        // offset here is scaled by the pixel size.
        uint8_t* dst = surface.bits + size_t(dy) * size_t(surface.pitch) + size_t(X) * size_t(bytes);
        ConvertRow(src, dst, w, surface.bitsPerPixel, surface.greenMask);
    }
    return {int(Y), int(Y) + h};
}

std::pair<int, int> CopyToSurface(const TARGB8888& image, const platform::TSurfaceDesc& surface, int x, int y,
                                  int sx1, int sy1, int sx2, int sy2, bool interlace) {
    const TPixelView view{image.Pixels(), image.Width(), image.Height(), size_t(image.Width())};
    return CopyPixelsToSurface(view, surface, x, y, sx1, sy1, sx2, sy2, interlace, InterlaceParity());
}

// Cutting to two decimals lets nearly equal shapes match: 1920 x 1080 (1.777) and 1366 x 768
// (1.778) both give 177, while 1280 x 1024 gives 125.
int AspectKey(double ratio) { return int(std::trunc(ratio * 100.0)); }

std::optional<platform::TSize> ChooseFullScreenSize(const std::vector<platform::TDisplayMode>& modes, double aspect,
                                                    int gameWidth, int gameHeight) {
    const int want = AspectKey(aspect);
    std::optional<platform::TSize> best;
    int64_t bestArea = 0;
    for (const platform::TDisplayMode& m : modes) {
        // The height test comes first, so a mode with height 0 never reaches the division.
        if (m.height <= 0 || AspectKey(double(m.width) / double(m.height)) != want) continue;
        if (m.width < gameWidth || m.height < gameHeight) continue;
        const int64_t area = int64_t(m.width) * m.height;
        if (!best || area < bestArea) {
            best = platform::TSize{m.width, m.height};
            bestArea = area;
        }
    }
    return best;
}

TDirectXPack::TDirectXPack(platform::IDisplay& display, TDisplaySettings& settings)
    : display_(display), settings_(settings) {}

void TDirectXPack::SetGameSize(int width, int height) {
    gameWidth_ = width;
    gameHeight_ = height;
}

void TDirectXPack::SetModeChangeHooks(THook before, THook after) {
    before_ = std::move(before);
    after_ = std::move(after);
}

void TDirectXPack::ShowMessage(const char* key) {
    if (notice_) notice_(MessageText(key), MessageText("OK"));
}

// Size, surface memory and scaling are handed over before Initialise. The replacement size is
// local here; the stored game size is corrected later, in ApplyDisplayMode.
bool TDirectXPack::InitialiseDisplay() {
    // A size the window cannot have is replaced as a mode change would replace it.
    const int w = (gameWidth_ <= 0 || gameWidth_ > 4096) ? 800 : gameWidth_;
    const int h = (gameHeight_ <= 0 || gameHeight_ > 4096) ? 600 : gameHeight_;
    display_.SetInitialSize(w, h);
    display_.SetSystemMemorySurfaces(settings_.SurfaceMemory == 1);
    display_.SetScaling(settings_.WindowScaling);
    std::string error;
    if (!display_.Initialise(error)) {
        ShowMessage("DirectDrawERROR");
        return false;
    }
    const platform::TSize desk = display_.DesktopSize();
    // The result is ignored on purpose of fallback: a desktop of 3440 x 1440 (ratio 2.39) is
    // refused and the preferred size keeps its earlier value, 800 x 600 at first.
    SetPreferredFullScreenSize(desk.width, desk.height);
    return true;
}

bool TDirectXPack::SetPreferredFullScreenSize(int width, int height) {
    // Testing the height before the ratio also keeps a height of 0 out of the division.
    if (width < 320 || height < 240 || double(width) / double(height) > 2.0) return false;
    preferred_ = {width, height};
    return true;
}

bool TDirectXPack::SetFullScreenFromSettings() {
    const std::vector<platform::TDisplayMode> modes = display_.EnumerateModes(511);
    std::optional<platform::TSize> size;
    if (settings_.Force43AspectMode == 1) {
        size = ChooseFullScreenSize(modes, 800.0 / 600.0, gameWidth_, gameHeight_);
    } else {
        // The preferred size supplies just its aspect here; the mode taken may be smaller or
        // larger than it. If no mode of that aspect holds the game picture, 4:3 is searched as
        // well.
        size = ChooseFullScreenSize(modes, double(preferred_.width) / double(preferred_.height), gameWidth_, gameHeight_);
        if (!size) size = ChooseFullScreenSize(modes, 800.0 / 600.0, gameWidth_, gameHeight_);
    }
    if (!size) return false;
    const int first = settings_.ColorMode == 0 ? 16 : 32;
    const int second = settings_.ColorMode == 0 ? 15 : 24;
    for (int bpp : {first, second}) {
        // The first depth reported as available decides: the result of setting it is returned as
        // it is, without going on to the second depth.
        if (display_.ModeAvailable(size->width, size->height, 0, bpp))
            return display_.SetFullScreenMode(size->width, size->height, bpp);
    }
    return false;
}

void TDirectXPack::ApplyDisplayMode() {
    // While this is false PresentFrame returns at once, so a present requested from the before
    // hook or during the switch does not touch the back buffer.
    ready_ = false;
    if (before_) before_();
    // A size of 0 would leave no picture and no bands at all, so it is replaced like the sizes
    // beyond 4096.
    if (gameWidth_ <= 0 || gameWidth_ > 4096) gameWidth_ = 800;
    if (gameHeight_ <= 0 || gameHeight_ > 4096) gameHeight_ = 600;
    if (settings_.FullScreen != 0 && !SetFullScreenFromSettings()) {
        ShowMessage("FullScreenError");
        // Clearing the setting sends control into the window branch below and makes the recorded
        // state say window.
        settings_.FullScreen = 0;
    }
    if (settings_.FullScreen == 0) {
        display_.SetScaling(settings_.WindowScaling);
        display_.SetWindowMode(gameWidth_, gameHeight_);
    }
    // Set before the after hook runs, so that hook may already present.
    ready_ = true;
    appliedFullScreen_ = settings_.FullScreen != 0;
    appliedColorMode_ = settings_.ColorMode;
    appliedForce43_ = settings_.Force43AspectMode;
    if (after_) after_();
}

bool TDirectXPack::SettingsNeedModeChange() const {
    // Colour depth and the 4:3 choice count only in full screen; changing them in a window causes
    // no mode change.
    const bool full = settings_.FullScreen != 0;
    return !ready_ || full != appliedFullScreen_ || (full && settings_.ColorMode != appliedColorMode_) ||
           (full && settings_.Force43AspectMode != appliedForce43_);
}

void TDirectXPack::ApplySettings() {
    if (SettingsNeedModeChange()) ApplyDisplayMode();
    // The window scaling needs no mode change; a window takes a new choice at once.
    if (ready_ && !display_.FullScreen() && !(display_.Scaling() == settings_.WindowScaling))
        display_.SetScaling(settings_.WindowScaling);
}

void TDirectXPack::ToggleFullScreen() {
    // Any non-zero value becomes 0. If the switch to full screen then fails, ApplyDisplayMode sets
    // the value back to 0.
    settings_.FullScreen = settings_.FullScreen != 0 ? 0 : 1;
    ApplyDisplayMode();
}

void TDirectXPack::PresentFrame(bool full, const TFrame& frame) {
    if (!ready_ || !frame.renderer) return;
    const TARGB8888& screen = frame.renderer->Screen();
    const int W = screen.Width(), H = screen.Height();
    if (W <= 0 || H <= 0) return;
    const platform::TSize buffer = display_.CurrentSize();
    // An 800 x 600 picture in a 1024 x 768 buffer lands at (112, 84). A buffer smaller than the
    // picture gives negative offsets, which are left to the clipping in the copy.
    const int x = (buffer.width - W) / 2;
    const int y = (buffer.height - H) / 2;
    // A full repaint is not interlaced, because the skipped rows would keep whatever the buffer
    // held.
    const bool interlace = settings_.Interlace == 1 && !full;
    platform::TSurfaceDesc surface;
    if (!display_.LockBackBuffer(surface)) return;  // nothing is presented this frame
    auto copy = [&](const TARGB8888& image, int dx, int dy, int sx1, int sy1, int sx2, int sy2) {
        const auto [top, bottom] = CopyToSurface(image, surface, dx, dy, sx1, sy1, sx2, sy2, interlace);
        if (bottom > top) display_.MarkRowsChanged(top, bottom);
    };
    // A replacement picture goes out whole, since the renderer's redraw counters say nothing about
    // its contents.
    if (frame.replacement) {
        copy(*frame.replacement, x, y, 0, 0, frame.replacement->Width(), frame.replacement->Height());
    } else if (full || frame.wholeCopy) {
        copy(screen, x, y, 0, 0, W, H);
    } else {
        for (int b = 0; b < frame.renderer->BandCount(); ++b) {
            // A counter of 0 or less means the band was not redrawn, so the buffer's rows for it
            // are left alone.
            if (frame.renderer->RedrawCounter(b) <= 0) continue;
            // The last band of a screen whose height is not a multiple of 60 is shorter.
            const int top = b * kBandRows, bottom = std::min(top + kBandRows, H);
            copy(screen, x, y + top, 0, top, W, bottom);
        }
    }
    display_.UnlockBackBuffer();
    display_.Present();
}

}  // namespace zuv
