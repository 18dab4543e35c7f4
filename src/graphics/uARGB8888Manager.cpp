#include "graphics/uARGB8888Manager.h"

#include <exception>

#include "foundation/uMiscText.h"
#include "foundation/uServiceSlot.h"

namespace zuv {
namespace {

// The extension as written (not lower-cased): the cache compares it exactly.
std::string RawExtension(const std::string& name) { return std::string(ExtensionPart(name, "\\/")); }

}  // namespace

TARGB8888Manager::TImagePtr TARGB8888Manager::AcquireImage(TMemoryStream& stream, int32_t length,
                                                           const std::string& name) {
    return Fetch(stream, length, name);
}

TARGB8888Manager::TImagePtr TARGB8888Manager::LoadObject(TMemoryStream& stream, int32_t size,
                                                         const std::string& name) {
    const size_t start = stream.Position();
    const std::string ext = RawExtension(name);
    TImagePtr image;
    if (ext == ".bmp" || ext == ".jpg" || ext == ".png" || ext == ".argb") {
        try {
            image = std::make_shared<TARGB8888>();
            image->LoadFromStream(stream, name);
        } catch (const std::exception&) {
            // A damaged picture gives no image; the error stops here.
            image.reset();
        }
    }
    if (size != 0) {
        const int64_t end = int64_t(start) + size;
        stream.Seek(end > 0 ? size_t(end) : 0);
    }
    // An empty result (refused JPEG, container without a picture) is not worth an entry: callers
    // get no image, as for any other picture that cannot be read.
    if (image && image->Empty()) image.reset();
    return image;
}

int32_t TARGB8888Manager::SizeOfObject(const TARGB8888& image) const {
    const uint64_t bytes = uint64_t(uint32_t(image.Width())) * uint32_t(image.Height()) * 4;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(bytes);
}

namespace {
TServiceSlot<TARGB8888Manager> gImageCache;
}

TARGB8888Manager& ImageCache() { return gImageCache.Get(); }

TServiceLifetime CreateImageCacheService() { return TServiceLifetime::Create(gImageCache); }

}  // namespace zuv
