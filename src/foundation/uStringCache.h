// A fixed number of slots mapping text keys to untyped pointers, replaced cyclically (oldest
// insertion first). It speeds up repeated lookups of the same few names; it never owns its values.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

class TStringCache {
public:
    explicit TStringCache(int slotCount);

    // Overwrites the slot of `key` if present (the victim index stays), else the next victim slot.
    void Put(std::string_view key, void* value);
    void* Get(std::string_view key, void* defaultValue = nullptr) const;
    void Remove(std::string_view key);
    // Empties every slot; the victim index is kept.
    void Clear();
    // Slot index of `key`, or -1. Keys compare byte for byte (callers pass lower-cased names); the
    // empty key is never found.
    int Find(std::string_view key) const;

    int SlotCount() const { return static_cast<int>(slots_.size()); }
    int NextVictim() const { return nextVictim_; }

private:
    struct TSlot {
        void* value = nullptr;
        std::string key;
        uint32_t keyHash = 0;
    };
    std::vector<TSlot> slots_;
    int nextVictim_ = 0;
};

}  // namespace zuv
