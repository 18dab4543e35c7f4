// The image cache: one for the whole engine. It shares decoded pictures between their users (every
// user of a name gets the same image and treats it as read-only) and keeps recently used ones
// within a byte budget. An entry costs width x height x 4 bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/uCache.h"
#include "foundation/uServiceSlot.h"
#include "graphics/ARGB8888Lib.h"

namespace zuv {

class TARGB8888Manager : public TCache<TARGB8888> {
public:
    using TImagePtr = std::shared_ptr<TARGB8888>;

    explicit TARGB8888Manager(int32_t budget = 0) : TCache(budget) {}

    // The cached image for the name, or one decoded from the next `length` bytes of the stream and
    // then cached. Either way the stream ends up `length` bytes further on (when `length` is not
    // 0). Null when the picture cannot be decoded: an extension other than ".bmp", ".jpg", ".png"
    // or ".argb" (compared exactly, so callers pass it in lower case), a damaged or refused file.
    // Nothing is raised and nothing empty is cached.
    TImagePtr AcquireImage(TMemoryStream& stream, int32_t length, const std::string& name);
    // One user fewer; the image stays cached until evicted. An image the cache does not hold is
    // freed once its last holder lets go. Clears the caller's pointer.
    void ReleaseImage(TImagePtr& image) { Release(image); }
    // A new budget in bytes; eviction runs at once.
    void SetBudget(int32_t bytes) { SetCapacity(bytes); }

    TImagePtr LoadObject(TMemoryStream& stream, int32_t size, const std::string& name) override;
    int32_t SizeOfObject(const TARGB8888& image) const override;
};

// The engine's image cache, created with a budget of 0 (the configuration sets it).
TARGB8888Manager& ImageCache();
// An empty image cache, current while the result lives (uServiceSlot.h).
TServiceLifetime CreateImageCacheService();

}  // namespace zuv
