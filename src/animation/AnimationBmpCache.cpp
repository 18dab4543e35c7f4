/*
 * Prices shared motion data for the cache by its number of keys, and holds the slot through which
 * players reach that cache.
 */
#include "animation/AnimationBmpCache.h"

#include <algorithm>
#include <limits>

namespace zuv {

TABMPDataCache::TObjectPtr TABMPDataCache::LoadObject(TMemoryStream&, int32_t, const std::string&) {
    return nullptr;
}

int32_t TABMPDataCache::SizeOfObject(const TABMPData10& data) const {
    const size_t cost = data.KeyCount() * size_t(kABMPKeyCacheCost);
    // The cap comes before the cast, so a huge key count cannot turn into a negative cost.
    return int32_t(std::min<size_t>(cost, size_t(std::numeric_limits<int32_t>::max())));
}

namespace {
TServiceSlot<TABMPDataCache> gAnimationDataCache;
}

TABMPDataCache& AnimationDataCache() { return gAnimationDataCache.Get(); }

TServiceLifetime CreateAnimationDataCacheService() { return TServiceLifetime::Create(gAnimationDataCache); }

}  // namespace zuv
