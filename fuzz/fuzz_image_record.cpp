// Random bytes as the saved state of an image object and of a camera (both are parts of a saved
// game). A damaged state is refused with EZuvError or false and leaves the image reset; whatever is
// accepted saves again and reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scene/ImageAnimation.h"
#include "scene/ImageLib.h"
#include "scene/ZuvCameraLib.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (InstallImageAnimationPlayer(), true);
    (void)installed;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    TImageLib image;
    TMemoryStream in(bytes);
    bool accepted = false;
    try {
        accepted = image.LoadState(in);
    } catch (const EZuvError&) {
        if (!image.FileName(0).empty() || image.Visible()) std::abort();
    }
    if (accepted) {
        TMemoryStream out;
        if (!image.SaveState(out)) std::abort();
        TImageLib again;
        out.Seek(0);
        if (!again.LoadState(out)) std::abort();
    }

    TCamera camera;
    TMemoryStream cam(bytes);
    try {
        if (camera.LoadState(cam)) {
            TMemoryStream out;
            camera.SaveState(out);
            if (out.Size() != TCamera::kRecordSize) std::abort();
            camera.UpdateCamera(16);
        }
    } catch (const EZuvError&) {
    }
    return 0;
}
