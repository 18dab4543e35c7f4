// The hit areas an animation records during its hit walk: up to 32 quads, each tested as a
// rectangle or by the alpha of the picture drawn in it.
#pragma once
#include <array>
#include <cstdint>

#include "graphics/ARGB8888Lib.h"

namespace zuv {

struct TCollusionEntry {
    TQuad quad{};  // x, y: the corners on the screen; u, v: texel coordinates (alpha entries)
    float depth = 0;
    const TARGB8888* image = nullptr;  // set: an alpha entry
};

class TCollusionStack {
public:
    static constexpr size_t kCapacity = 32;

    void Clear() { count_ = 0; }
    // Further entries beyond 32 are ignored.
    void Push(const TCollusionEntry& entry);
    size_t Count() const { return count_; }
    const TCollusionEntry& Entry(size_t i) const { return entries_[i]; }
    // True when a rectangle entry holds the point (inside or on its edges), or an alpha entry's
    // texel under the point has alpha 128 or more.
    bool HitTest(float x, float y) const;

private:
    std::array<TCollusionEntry, kCapacity> entries_{};
    size_t count_ = 0;
};

// The point test of one entry.
bool HitEntry(const TCollusionEntry& entry, float x, float y);

}  // namespace zuv
