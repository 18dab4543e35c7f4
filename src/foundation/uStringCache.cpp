#include "foundation/uStringCache.h"

#include "foundation/uMisc.h"

namespace zuv {

// A cache without slots could hold nothing and would divide by zero when choosing a victim.
TStringCache::TStringCache(int slotCount) : slots_(static_cast<size_t>(slotCount > 0 ? slotCount : 1)) {}

int TStringCache::Find(std::string_view key) const {
    // Empty slots hold the empty key with hash 0; the empty key must not find them.
    if (key.empty()) return -1;
    const uint32_t h = TextHash(key);
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].keyHash == h && slots_[i].key == key) return static_cast<int>(i);
    return -1;
}

void TStringCache::Put(std::string_view key, void* value) {
    int at = Find(key);
    if (at < 0) {
        at = nextVictim_;
        nextVictim_ = (nextVictim_ + 1) % SlotCount();
    }
    TSlot& s = slots_[static_cast<size_t>(at)];
    s.value = value;
    s.key.assign(key);
    s.keyHash = TextHash(key);
}

void* TStringCache::Get(std::string_view key, void* defaultValue) const {
    const int at = Find(key);
    return at < 0 ? defaultValue : slots_[static_cast<size_t>(at)].value;
}

void TStringCache::Remove(std::string_view key) {
    const int at = Find(key);
    if (at >= 0) slots_[static_cast<size_t>(at)] = TSlot{};
}

void TStringCache::Clear() {
    for (TSlot& s : slots_) s = TSlot{};
}

}  // namespace zuv
