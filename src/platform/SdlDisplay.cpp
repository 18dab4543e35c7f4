/*
 * Shows a back buffer in ordinary memory through one SDL texture. The game locks the buffer,
 * draws, marks the rows it changed and calls Present, which uploads those rows and scales the
 * texture into the window. Changing the mode makes a new buffer and texture; changing the scaling
 * keeps both and adjusts the window. An event watch shares the Impl state: it notes lost textures
 * for the next Present and remembers the window size the player chose in Fit scaling.
 */
#include "platform/SdlDisplay.h"

#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/SdlDisplayImpl.h"

namespace zuv::platform {

namespace {

// The texture has the back buffer's own pixel layout, so rows can be uploaded as they stand.
Uint32 TextureFormatFor(int bpp) {
    switch (bpp) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;  // bytes B, G, R
    default: return SDL_PIXELFORMAT_ARGB8888;
    }
}

// 15-bit pixels take two bytes, where 15 / 8 would give one.
int BytesPerPixel(int bpp) { return bpp == 15 ? 2 : bpp / 8; }

bool IsLostTexturesEvent(const SDL_Event& e) {
    return e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET;
}

// SDL calls this as an event is added to its queue, whoever reads the queue later. The return
// value of an event watch is ignored.
int WatchEvents(void* userdata, SDL_Event* e) {
    auto* d = static_cast<TSdlDisplay::Impl*>(userdata);
    if (IsLostTexturesEvent(*e)) d->texturesLost = true;
    if (e->type == SDL_WINDOWEVENT && d->window && e->window.windowID == SDL_GetWindowID(d->window)) {
        if (e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !d->fullScreen &&
            d->scaling.scale == TWindowScale::Fit)
            d->fitWindow = {e->window.data1, e->window.data2};
    }
    return 1;
}

// Looks for a render node such as renderD128. With the error code overload, a missing directory
// gives an empty loop and the answer false, not an exception.
bool GraphicsDeviceNodePresent() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// An OpenGL renderer whose GL is rasterised on the processor (Mesa's llvmpipe, softpipe, swrast),
// when the player has not chosen the renderer himself.
bool SoftwareGl(SDL_Renderer* renderer) {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER)) return false;
    SDL_RendererInfo info{};
    // The prefix covers "opengl" as well as "opengles2"; other renderers are not asked for a GL
    // name.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::string_view(info.name).rfind("opengl", 0) != 0)
        return false;
    using TGetString = const unsigned char* (*)(unsigned);
    // Looked up through SDL, so the program needs no GL library of its own at link time.
    auto getString = reinterpret_cast<TGetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
    if (!name) return false;
    const std::string_view n(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (n.find(soft) != std::string_view::npos) return true;
    return false;
}

}  // namespace

bool TSdlDisplay::Impl::MakeTexture() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    // An empty picture has no texture; Present then draws nothing.
    if (!renderer || width <= 0 || height <= 0) return false;
    texture = SDL_CreateTexture(renderer, TextureFormatFor(bpp), SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) return false;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);  // the alpha byte of the picture is not shown
    SDL_SetTextureScaleMode(texture, scaling.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // A new texture has undefined contents, so the next Present must upload the whole picture.
    dirty.MarkAll();
    return true;
}

// Replaces the picture with a black one of the new size and depth. Pointers from an earlier
// LockBackBuffer no longer hold after this.
void TSdlDisplay::Impl::MakeBuffer(int w, int h, int bitsPerPixel) {
    width = std::max(0, w);
    height = std::max(0, h);
    bpp = bitsPerPixel;
    // Rows are padded to a multiple of 4 bytes: 101 pixels at 24 bits are 303 bytes, and (303 + 3)
    // & ~3 gives 304.
    pitch = (width * BytesPerPixel(bpp) + 3) & ~3;
    back.assign(size_t(pitch) * size_t(height), 0);
    dirty.Resize(height);
    MakeTexture();
}

void TSdlDisplay::Impl::ApplyWindowSize() {
    // A full-screen window keeps the desktop's size; SetWindowMode calls this again once it has
    // left full screen.
    if (!window || fullScreen) return;
    const bool fit = scaling.scale == TWindowScale::Fit;
    SDL_SetWindowResizable(window, fit ? SDL_TRUE : SDL_FALSE);
    TSize size = WindowSizeFor({width, height}, scaling);
    // In Fit scaling a size the player has dragged the window to wins over the computed one.
    if (fit && fitWindow.width > 0 && fitWindow.height > 0) size = fitWindow;
    SDL_SetWindowSize(window, size.width, size.height);
}

TSdlDisplay::TSdlDisplay() : impl_(std::make_unique<Impl>()) {}

TSdlDisplay::~TSdlDisplay() {
    Impl& d = *impl_;
    // The watch holds a pointer to the Impl, and destroying the window can still raise events, so
    // it goes first.
    if (d.videoStarted) SDL_DelEventWatch(WatchEvents, &d);
    // The texture belongs to the renderer and the renderer to the window, hence this order.
    if (d.texture) SDL_DestroyTexture(d.texture);
    if (d.renderer) SDL_DestroyRenderer(d.renderer);
    if (d.window) SDL_DestroyWindow(d.window);
    if (d.videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user also ends SDL's own services (the session bus connection among them).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}

void TSdlDisplay::SetInitialSize(int width, int height) {
    // Once the window exists, its size changes through the mode calls instead.
    if (!impl_->window) {
        impl_->width = width;
        impl_->height = height;
    }
}

void TSdlDisplay::SetSystemMemorySurfaces(bool systemMemory) { impl_->systemMemory = systemMemory; }

bool TSdlDisplay::Initialise(std::string& error) {
    Impl& d = *impl_;
    if (d.window) return true;
    // A running game keeps the screen saver away, as players expect of a full-screen game.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    // The close button is a request the game answers (it may refuse it); only the session's own
    // quit (a signal) arrives as a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    d.videoStarted = true;
    SDL_AddEventWatch(WatchEvents, &d);
    // The window is at least 1 by 1 even when no picture size has been set.
    const TSize size = WindowSizeFor({std::max(1, d.width), std::max(1, d.height)}, d.scaling);
    d.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                SDL_WINDOW_ALLOW_HIGHDPI);
    if (!d.window) {
        error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    // Applies an icon that was given before there was a window.
    d.ApplyIcon();
    // The engine composes everything itself; the renderer only scales one texture, and in window
    // mode it must not wait for the vertical blank.
    // Without a graphics device node, GL could only be rasterised on the processor: it is not
    // even loaded then.
    if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && !GraphicsDeviceNodePresent())
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    else
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED);
    if (d.renderer && SoftwareGl(d.renderer)) {
        // Drawing one texture through a GL rasterised on the processor costs several times what
        // SDL's own software renderer does for the same picture.
        SDL_DestroyRenderer(d.renderer);
        // Keeps SDL from using 3D acceleration to show the window surface that its software
        // renderer draws on.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        d.renderer = nullptr;
    }
    // Reached without a device node, after a failed accelerated renderer, or after one that turned
    // out to run on the processor.
    if (!d.renderer) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    if (!d.renderer) {
        error = std::string("SDL renderer: ") + SDL_GetError();
        return false;
    }
    d.MakeBuffer(d.width, d.height, 32);
    // Comes after MakeBuffer because the window size is computed from the buffer's width and
    // height.
    d.ApplyWindowSize();
    // A size of zero leaves no texture and is not an error.
    if (!d.texture && d.width > 0 && d.height > 0) {
        error = std::string("SDL texture: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool TSdlDisplay::Initialised() const { return impl_->renderer != nullptr; }

TSize TSdlDisplay::DesktopSize() const {
    const Impl& d = *impl_;
    if (!d.videoStarted) return {};
    // SDL answers with a negative index when it cannot tell the monitor; the first one is used
    // then.
    const int index = d.window ? std::max(0, SDL_GetWindowDisplayIndex(d.window)) : 0;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(index, &m) != 0) return {};
    return {m.w, m.h};
}

// The limit counts entries, not sizes: with two sizes and a limit of 6, the first size gets all
// four depths and the second gets 32 and 24.
std::vector<TDisplayMode> TSdlDisplay::EnumerateModes(size_t limit) const {
    const Impl& d = *impl_;
    std::vector<TDisplayMode> out;
    if (!d.videoStarted) return out;
    const int index = d.window ? std::max(0, SDL_GetWindowDisplayIndex(d.window)) : 0;
    const int n = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < n && out.size() < limit; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(index, i, &m) != 0) continue;
        // The picture area is a scaled window and the back buffer is converted on upload, so each
        // size of the monitor is offered at every depth a game may ask for.
        for (int bpp : {32, 24, 16, 15}) {
            const TDisplayMode mode{m.w, m.h, m.refresh_rate, bpp};
            // SDL may list the same size and rate again with another pixel format, which would
            // give equal entries here.
            if (out.size() < limit && std::find(out.begin(), out.end(), mode) == out.end()) out.push_back(mode);
        }
    }
    return out;
}

bool TSdlDisplay::SetFullScreenMode(int width, int height, int bitsPerPixel) {
    Impl& d = *impl_;
    if (!d.window || !ModeAvailable(width, height, 0, bitsPerPixel)) return false;
    // This is a borderless window over the desktop: the monitor keeps its mode, and Present scales
    // the requested size to fit.
    if (SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    d.fullScreen = true;
    d.MakeBuffer(width, height, bitsPerPixel);
    return d.texture != nullptr;
}

bool TSdlDisplay::SetWindowMode(int width, int height) {
    Impl& d = *impl_;
    if (!d.window || width <= 0 || height <= 0) return false;
    if (d.fullScreen) SDL_SetWindowFullscreen(d.window, 0);
    // Cleared before ApplyWindowSize, which does nothing while it is set.
    d.fullScreen = false;
    // Window mode has a 32-bit buffer, whatever depth full screen used.
    d.MakeBuffer(width, height, 32);
    d.ApplyWindowSize();
    // Centred last, when the window has its final size.
    SDL_SetWindowPosition(d.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    return d.texture != nullptr;
}

bool TSdlDisplay::FullScreen() const { return impl_->fullScreen; }

TSize TSdlDisplay::CurrentSize() const { return {impl_->width, impl_->height}; }

// The lock is a flag; the pixels are plain memory at all times. It fails when already locked or
// when the picture is empty. Drawing alone is not enough: rows reach the screen once
// MarkRowsChanged has named them.
bool TSdlDisplay::LockBackBuffer(TSurfaceDesc& out) {
    Impl& d = *impl_;
    if (d.locked || d.back.empty()) return false;
    d.locked = true;
    out.bits = d.back.data();
    out.pitch = d.pitch;
    out.width = d.width;
    out.height = d.height;
    out.bitsPerPixel = d.bpp;
    out.greenMask = GreenMaskFor(d.bpp);
    return true;
}

void TSdlDisplay::UnlockBackBuffer() { impl_->locked = false; }

void TSdlDisplay::MarkRowsChanged(int top, int bottom) { impl_->dirty.Mark(top, bottom); }

void TSdlDisplay::Present() {
    Impl& d = *impl_;
    if (!d.renderer) return;
    // MakeTexture also marks all rows, so a lost picture is restored in full from the back buffer.
    if (d.texturesLost || !d.texture) {
        d.texturesLost = false;
        d.MakeTexture();
    }
    // Returns before Take, so the marked rows are kept for a later Present.
    if (!d.texture) return;
    for (const TRowSpan& s : d.dirty.Take()) {
        // The bottom row is exclusive: a span from 10 to 20 uploads 10 rows, starting 10 pitches
        // into the buffer.
        const SDL_Rect r{0, s.top, d.width, s.bottom - s.top};
        SDL_UpdateTexture(d.texture, &r, d.back.data() + size_t(s.top) * d.pitch, d.pitch);
    }
    // Asked for anew at each Present, so a resized window is followed without handling its event.
    const TPresentGeometry g = Geometry();
    SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
    // Blackens the borders that the scaled picture leaves free.
    SDL_RenderClear(d.renderer);
    const SDL_Rect dst{g.viewport.x, g.viewport.y, g.viewport.w, g.viewport.h};
    SDL_RenderCopy(d.renderer, d.texture, nullptr, &dst);
    SDL_RenderPresent(d.renderer);
}

void TSdlDisplay::SetScaling(TScalingChoice choice) {
    Impl& d = *impl_;
    // Entering Fit forgets an earlier dragged size, so the window starts at the computed one;
    // choosing Fit again while in it keeps the size.
    if (choice.scale == TWindowScale::Fit && d.scaling.scale != TWindowScale::Fit) d.fitWindow = {};
    d.scaling = choice;
    // Changes the present texture in place; later ones get the filter in MakeTexture.
    if (d.texture) SDL_SetTextureScaleMode(d.texture, choice.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    d.ApplyWindowSize();
}

TScalingChoice TSdlDisplay::Scaling() const { return impl_->scaling; }

// The window size is in window units and the output size in pixels. On a high-DPI desktop they
// differ, for example 800 by 600 against 1600 by 1200, so pointer positions and drawing need
// separate scales.
TPresentGeometry TSdlDisplay::Geometry() const {
    const Impl& d = *impl_;
    TSize window{}, output{};
    if (d.window) SDL_GetWindowSize(d.window, &window.width, &window.height);
    if (d.renderer) SDL_GetRendererOutputSize(d.renderer, &output.width, &output.height);
    return MakeGeometry({d.width, d.height}, window, output, d.scaling.smooth);
}

void TSdlDisplay::Impl::ApplyIcon() {
    if (!window || icon.empty()) return;
    // The surface uses the pixels in icon without copying them, while SDL_SetWindowIcon makes its
    // own copy, so the surface can be freed straight away.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), iconWidth, iconHeight, 32, iconWidth * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;  // the window keeps the desktop's default icon
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
}

void TSdlDisplay::SetIcon(int32_t width, int32_t height, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || !argb) return;
    // Copied, so the caller's pixels may go and the icon may be set before the window exists.
    impl_->icon.assign(argb, argb + size_t(width) * size_t(height));
    impl_->iconWidth = width;
    impl_->iconHeight = height;
    impl_->ApplyIcon();
}

void TSdlDisplay::SetTitle(const std::string& utf8) {
    // A title given before there is a window is not kept.
    if (impl_->window) SDL_SetWindowTitle(impl_->window, utf8.c_str());
}

void TSdlDisplay::Minimise() {
    if (impl_->window) SDL_MinimizeWindow(impl_->window);
}

bool TSdlDisplay::Minimised() const {
    return impl_->window && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) != 0;
}

uint64_t TSdlDisplay::NativeWindowId() const {
    if (!impl_->window) return 0;
    SDL_SysWMinfo info;
    // SDL reads the version from the structure and refuses the call if it is not filled in.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(impl_->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return uint64_t(info.info.x11.window);
#endif
    // Under a window system other than X11 there is no id to give.
    return 0;
}

std::string TSdlDisplay::VideoDriver() const {
    const char* n = impl_->videoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
    return n ? n : "";
}

std::string TSdlDisplay::RendererName() const {
    SDL_RendererInfo info;
    if (!impl_->renderer || SDL_GetRendererInfo(impl_->renderer, &info) != 0) return "";
    return info.name ? info.name : "";
}

}  // namespace zuv::platform
