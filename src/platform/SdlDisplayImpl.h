// Inside of the SDL display, shared with the SDL input of the same window. Platform-only.
#pragma once
#include <SDL2/SDL.h>

#include <vector>

#include "platform/DirtyRows.h"
#include "platform/SdlDisplay.h"

namespace zuv::platform {

struct TSdlDisplay::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool videoStarted = false;
    bool fullScreen = false;
    bool systemMemory = false;
    bool locked = false;
    // Set from the event watch when the renderer lost its textures; the next Present recreates
    // the texture and uploads the whole buffer.
    bool texturesLost = false;
    TScalingChoice scaling;
    int width = 800, height = 600, bpp = 32, pitch = 0;
    std::vector<uint8_t> back;
    std::vector<uint32_t> icon;  // ARGB, kept until the window exists
    int iconWidth = 0, iconHeight = 0;
    void ApplyIcon();
    TDirtyRows dirty;
    TSize fitWindow{};  // window size while in Fit mode, kept across mode changes

    bool MakeTexture();
    void MakeBuffer(int w, int h, int bitsPerPixel);
    void ApplyWindowSize();
};

}  // namespace zuv::platform
