// The base of every named cache of the engine (pictures, wave data, animation data, streams):
// entries with a life counter and a lock count, and eviction of the least-lived unlocked entries
// when their summed size exceeds the capacity.
//
// Objects are handed out as shared pointers. The cache's own lock count decides eviction; the
// shared pointer only makes sure that an object a user still holds stays alive even when the cache
// lets go of it (a `Clear` while locked, or an object the cache refused).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

// The untyped core: keys, lock counts, life and eviction. Use `TCache<T>` below.
class TCacheCore {
public:
    static constexpr int32_t kFreshLife = 4096;

    struct TCacheListObject {
        std::string key;       // LowerCaseName of the name
        uint32_t keyHash = 0;  // TextHash of the key
        int32_t sourceSize = 0;
        int32_t size = 0;  // SizeOfObject
        std::shared_ptr<void> object;
        int32_t lockCount = 0;
        int32_t hitCount = 0;
        int32_t life = kFreshLife;
    };

    explicit TCacheCore(int32_t capacity) : capacity_(capacity) {}
    virtual ~TCacheCore() = default;
    TCacheCore(const TCacheCore&) = delete;
    TCacheCore& operator=(const TCacheCore&) = delete;

    // Index of the entry for the name (compared after LowerCaseName), or -1.
    int Find(const std::string& name) const;
    int32_t Capacity() const { return capacity_; }
    void SetCapacity(int32_t value);
    // Evicts what capacity 0 evicts (at most 256 entries per pass), then restores the capacity.
    void Flush();
    // Destroys every entry; users that still hold an object keep it alive on their own.
    void Clear() { entries_.clear(); }
    void Maintain(bool force);

    size_t Count() const { return entries_.size(); }
    const TCacheListObject& Entry(size_t i) const { return entries_[i]; }

protected:
    std::shared_ptr<void> LookupObject(const std::string& name, bool lock, bool touch);
    // Found: locks it, refreshes its life and skips `size` bytes of the stream as if read.
    std::shared_ptr<void> FetchCached(TMemoryStream& stream, int32_t size, const std::string& name);
    bool AddObject(std::shared_ptr<void> object, int32_t sourceSize, int32_t objectSize, const std::string& name);
    void ReleaseObject(const void* object);

private:
    int32_t capacity_;
    std::vector<TCacheListObject> entries_;
};

template <class T>
class TCache : public TCacheCore {
public:
    using TObjectPtr = std::shared_ptr<T>;
    explicit TCache(int32_t capacity) : TCacheCore(capacity) {}

    // Builds the object from the next `size` bytes of the stream; null when it cannot.
    virtual TObjectPtr LoadObject(TMemoryStream& stream, int32_t size, const std::string& name) = 0;
    // The object's cost in the unit of the capacity (bytes for every cache of the engine).
    virtual int32_t SizeOfObject(const T& object) const = 0;

    // `touch` refreshes the entry's life; `lock` takes a lock that `Release` gives back.
    TObjectPtr Lookup(const std::string& name, bool lock, bool touch) {
        return std::static_pointer_cast<T>(LookupObject(name, lock, touch));
    }

    // The object for the name, loaded from the stream when absent. The result is locked.
    TObjectPtr Fetch(TMemoryStream& stream, int32_t size, const std::string& name) {
        if (auto cached = FetchCached(stream, size, name)) return std::static_pointer_cast<T>(cached);
        TObjectPtr object = LoadObject(stream, size, name);
        if (object) Add(object, size, name);  // refused: the caller holds the only pointer
        return object;
    }

    // False when the name is already cached; the object then stays the caller's alone.
    bool Add(const TObjectPtr& object, int32_t size, const std::string& name) {
        if (!object) return false;
        return AddObject(object, size, SizeOfObject(*object), name);
    }

    // Gives up one lock on the object and clears the caller's pointer. An object that the cache
    // does not hold is thereby destroyed (unless someone else still holds it).
    void Release(TObjectPtr& object) {
        if (!object) return;
        ReleaseObject(object.get());
        object.reset();
    }
};

// The stream cache of the data lookup: each entry is a copy of a whole stream.
class TMemoryStreamCache : public TCache<TMemoryStream> {
public:
    using TCache::TCache;
    TObjectPtr LoadObject(TMemoryStream& stream, int32_t size, const std::string& name) override;
    int32_t SizeOfObject(const TMemoryStream& object) const override;
};

}  // namespace zuv
