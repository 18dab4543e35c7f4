// The motion-data cache: players of the same animation file share one data object. Entries are
// keyed by AnimationDataKey (the file name with its extension) and cost 57 bytes per key.
#pragma once
#include <cstdint>

#include "animation/AnimationBmpData.h"
#include "foundation/uCache.h"
#include "foundation/uServiceSlot.h"

namespace zuv {

class TABMPDataCache : public TCache<TABMPData10> {
public:
    explicit TABMPDataCache(int32_t capacity = 0) : TCache(capacity) {}
    // The data block is read by the animation reader itself (it needs the file's images for the
    // fix-ups first), so the cache never loads on its own.
    TObjectPtr LoadObject(TMemoryStream& stream, int32_t size, const std::string& name) override;
    int32_t SizeOfObject(const TABMPData10& data) const override;
};

// The engine's motion-data cache: one per assembly. Its capacity stays 0, so a file's data is
// shared while any player shows it and read again once none does (the data is small: 57 bytes
// per key).
TABMPDataCache& AnimationDataCache();
TServiceLifetime CreateAnimationDataCacheService();

}  // namespace zuv
