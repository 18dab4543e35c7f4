/*
 * Passes UTF-8 text to and from the desktop clipboard; the string SDL allocates is copied, then
 * released with SDL_free.
 */
#include <SDL.h>

#include "platform/Clipboard.h"

namespace zuv::platform {

bool TSdlClipboard::HasText() const { return SDL_HasClipboardText() == SDL_TRUE; }

std::string TSdlClipboard::Text() const {
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    SDL_free(t);
    return out;
}

void TSdlClipboard::SetText(const std::string& utf8) { SDL_SetClipboardText(utf8.c_str()); }

}  // namespace zuv::platform
