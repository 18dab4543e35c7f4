/*
 * Caches shared objects by case-insensitive name in a plain list. Adding or fetching an object
 * takes a lock that ReleaseObject must give back, and a locked entry is never evicted. Each change
 * of capacity, addition or release of a cached object runs Maintain, which ages the unlocked
 * entries and evicts by life and size.
 */
#include "foundation/uCache.h"

#include <algorithm>
#include <limits>

#include "foundation/uMisc.h"

namespace zuv {
namespace {
constexpr size_t kMaxEntries = 512;
constexpr int kMaxEvictionsPerPass = 256;
}  // namespace

// The hash only speeds up the scan; the key comparison decides. The index holds only until
// Maintain sorts or erases entries.
int TCacheCore::Find(const std::string& name) const {
    const std::string key = LowerCaseName(name);
    const uint32_t hash = static_cast<uint32_t>(TextHash(key));
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].keyHash == hash && entries_[i].key == key) return int(i);
    return -1;
}

void TCacheCore::SetCapacity(int32_t value) {
    capacity_ = value;
    Maintain(false);
}

// Zero capacity makes Maintain evict unlocked entries, while locked ones stay. Survivors that are
// unlocked age twice, once per call.
void TCacheCore::Flush() {
    const int32_t saved = capacity_;
    SetCapacity(0);
    SetCapacity(saved);
}

// With both flags false this is a pure peek that changes no counter. With lock set, the caller
// owes a ReleaseObject.
std::shared_ptr<void> TCacheCore::LookupObject(const std::string& name, bool lock, bool touch) {
    const int i = Find(name);
    if (i < 0) return nullptr;
    TCacheListObject& e = entries_[size_t(i)];
    if (touch) e.life = kFreshLife;
    if (lock || touch) ++e.hitCount;
    if (lock) ++e.lockCount;
    return e.object;
}

std::shared_ptr<void> TCacheCore::FetchCached(TMemoryStream& stream, int32_t size, const std::string& name) {
    const int i = Find(name);
    if (i < 0) return nullptr;
    TCacheListObject& e = entries_[size_t(i)];
    ++e.lockCount;
    ++e.hitCount;
    e.life = kFreshLife;
    // A hit skips the source bytes, leaving the stream where loading would have left it; a miss
    // does not move it.
    stream.Skip(size_t(std::max(size, 0)));
    return e.object;
}

bool TCacheCore::AddObject(std::shared_ptr<void> object, int32_t sourceSize, int32_t objectSize,
                           const std::string& name) {
    if (Find(name) >= 0) return false;
    TCacheListObject e;
    e.key = LowerCaseName(name);
    e.keyHash = static_cast<uint32_t>(TextHash(e.key));
    e.sourceSize = sourceSize;
    e.size = objectSize;
    e.object = std::move(object);
    // Starting locked keeps the Maintain call below from dropping it: an object of size 500 in a
    // cache of 100 survives until its release.
    e.lockCount = 1;
    e.hitCount = 1;
    e.life = kFreshLife;
    entries_.push_back(std::move(e));
    Maintain(false);
    return true;
}

void TCacheCore::ReleaseObject(const void* object) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [object](const TCacheListObject& e) { return e.object.get() == object; });
    if (it == entries_.end()) return;  // not cached: the caller's pointer was the owner
    if (it->lockCount > 0) --it->lockCount;
    // Virtual names (screen images and the like) change every time: drop them once unused.
    if (it->key.find("$$$") != std::string::npos) it->life = 0;
    Maintain(false);
}

// Unlocked entries lose one life per pass, so one with life 3 goes in the third. The force flag
// only skips the early return; eviction still needs a total above capacity.
void TCacheCore::Maintain(bool force) {
    if (entries_.empty()) return;
    for (auto& e : entries_)
        if (e.lockCount == 0 && e.life > 0) --e.life;
    std::erase_if(entries_, [](const TCacheListObject& e) { return e.lockCount == 0 && e.life <= 0; });

    int64_t total = 0;
    for (const auto& e : entries_)
        if (e.lockCount == 0) total += e.size;
    if (!force && entries_.size() < kMaxEntries && total <= capacity_) return;

    // A stable order keeps eviction among entries of equal life deterministic (oldest first).
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TCacheListObject& a, const TCacheListObject& b) { return a.life > b.life; });
    // Works from the lowest life upwards. With capacity 100 and unlocked sizes 60 (life 5) and 50
    // (life 2), the 50 goes and the loop stops at 60.
    for (int n = 0; n < kMaxEvictionsPerPass && total > capacity_; ++n) {
        auto last = std::find_if(entries_.rbegin(), entries_.rend(),
                                 [](const TCacheListObject& e) { return e.lockCount == 0; });
        if (last == entries_.rend()) break;
        total -= last->size;
        // A reverse iterator's base lies one element further on, hence the step before converting.
        entries_.erase(std::next(last).base());
    }
    if (entries_.size() >= kMaxEntries) {
        size_t excess = entries_.size() - kMaxEntries;
        for (size_t i = entries_.size(); excess > 0 && i-- > 0;) {
            if (entries_[i].lockCount == 0) {
                // Only marked here; the next pass erases it unless it is locked or touched first.
                // With 515 entries, up to three are marked.
                entries_[i].life = 0;
                --excess;
            }
        }
    }
}

TMemoryStreamCache::TObjectPtr TMemoryStreamCache::LoadObject(TMemoryStream& stream, int32_t size,
                                                              const std::string& /*name*/) {
    auto copy = std::make_shared<TMemoryStream>(stream.Bytes());
    stream.Skip(size_t(std::max(size, 0)));
    return copy;
}

int32_t TMemoryStreamCache::SizeOfObject(const TMemoryStream& object) const {
    // Capped so that a huge stream cannot turn into a negative size and lower the total in
    // Maintain.
    return int32_t(std::min<size_t>(object.Size(), size_t(std::numeric_limits<int32_t>::max())));
}

}  // namespace zuv
