// The graphic part of a saved game on arbitrary data: the 2209-byte transition record, the
// transition animation's state and the JPEG pictures. Every damaged form must be refused (the
// graphic reset), never read out of bounds or allocate without bound; an accepted state must
// compose and present a frame.
#include <cstddef>
#include <cstdint>

#include "graphics/ZuvGraphicLib.h"
#include "graphics/uImageFile.h"

using namespace zuv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMaxPicturePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZuvGraphic g(32, 24);
    TMemoryStream s(data, size);
    if (g.LoadTransitionState(s)) {
        g.UpdateTransition(16);
        g.ComposeFrame(false, 65535);
        TARGB8888 thumb;
        g.MakeThumbnail(8, 6, thumb);
        TMemoryStream again;
        g.SaveTransitionState(again);
    }
    return 0;
}
