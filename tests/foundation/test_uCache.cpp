#include "foundation/uCache.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

struct TThing {
    std::string text;
};

// A cache whose objects cost their text length; it counts its loads.
class TThingCache : public TCache<TThing> {
public:
    using TCache::TCache;
    int loads = 0;
    TObjectPtr LoadObject(TMemoryStream& stream, int32_t size, const std::string&) override {
        ++loads;
        TStreamReader r(stream);
        return std::make_shared<TThing>(TThing{r.Bytes(size_t(size))});
    }
    int32_t SizeOfObject(const TThing& t) const override { return int32_t(t.text.size()); }
};

// Adds an unlocked entry of the given cost.
void AddUnlocked(TThingCache& c, const std::string& name, size_t cost) {
    auto obj = std::make_shared<TThing>(TThing{std::string(cost, 'x')});
    ASSERT_TRUE(c.Add(obj, int32_t(cost), name));
    c.Release(obj);
}

}  // namespace

TEST(Cache, FetchLoadsOnceThenHits) {
    TThingCache c(1000);
    TMemoryStream s(std::string("abcdefgh"));
    auto a = c.Fetch(s, 4, "Dir\\Name.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, "abcd");
    EXPECT_EQ(s.Position(), 4u);
    auto b = c.Fetch(s, 4, "DIR\\name.PNG");  // keys ignore ASCII case
    EXPECT_EQ(b, a);
    EXPECT_EQ(s.Position(), 8u) << "a hit skips the bytes as if they were read";
    EXPECT_EQ(c.loads, 1);
    const auto& e = c.Entry(size_t(c.Find("dir\\name.png")));
    EXPECT_EQ(e.lockCount, 2);
    EXPECT_EQ(e.hitCount, 2);
    c.Release(a);
    c.Release(b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c.Entry(0).lockCount, 0);
    EXPECT_EQ(c.Lookup("dir\\name.png", false, false)->text, "abcd");
}

TEST(Cache, OwnershipOfRefusedAndUncachedObjects) {
    TThingCache c(1000);
    AddUnlocked(c, "taken", 3);
    auto second = std::make_shared<TThing>(TThing{"other"});
    std::weak_ptr<TThing> watch = second;
    EXPECT_FALSE(c.Add(second, 5, "TAKEN"));
    EXPECT_EQ(second->text, "other") << "the refused object stays the caller's";
    c.Release(second);  // not cached: destroyed
    EXPECT_TRUE(watch.expired());

    // A locked object survives a Clear for as long as its user holds it.
    TMemoryStream s(std::string("xyz"));
    auto held = c.Fetch(s, 3, "held");
    c.Clear();
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(held->text, "xyz");
}

TEST(Cache, EvictsLowestLifeFirstAndNeverLockedOnes) {
    TThingCache c(10);
    AddUnlocked(c, "old", 4);
    AddUnlocked(c, "mid", 4);
    TMemoryStream s(std::string(20, 'k'));
    auto locked = c.Fetch(s, 20, "locked");  // over capacity on its own, but locked: not counted
    EXPECT_EQ(c.Count(), 3u);
    c.Lookup("old", false, true);  // touched: "mid" has the lowest life now
    AddUnlocked(c, "new", 4);      // 12 > 10: one unlocked entry goes
    EXPECT_EQ(c.Find("mid"), -1);
    EXPECT_GE(c.Find("old"), 0);
    EXPECT_GE(c.Find("new"), 0);
    EXPECT_GE(c.Find("locked"), 0);
    c.Release(locked);  // now unlocked and over capacity: evicted
    EXPECT_EQ(c.Find("locked"), -1);
}

TEST(Cache, LifeRunsOutWhileUnlocked) {
    TThingCache c(1000);
    AddUnlocked(c, "a", 1);  // aged once by its own release
    auto fresh = [&] { return c.Entry(0).life; };
    EXPECT_EQ(fresh(), TCacheCore::kFreshLife - 1);
    for (int i = 0; i < TCacheCore::kFreshLife - 2; ++i) c.Maintain(false);
    ASSERT_EQ(c.Count(), 1u);
    EXPECT_EQ(fresh(), 1);
    c.Maintain(false);
    EXPECT_EQ(c.Count(), 0u);

    // Virtual names are dropped as soon as nobody holds them.
    AddUnlocked(c, "$$$gamethreadimage", 1);
    EXPECT_EQ(c.Count(), 0u);
}

TEST(Cache, CapacityZeroEvictsAtMost256PerPass) {
    TThingCache c(100000);
    for (int i = 0; i < 300; ++i) AddUnlocked(c, "n" + std::to_string(i), 1);
    ASSERT_EQ(c.Count(), 300u);
    c.SetCapacity(0);
    EXPECT_EQ(c.Count(), 44u);
    c.Maintain(false);
    EXPECT_EQ(c.Count(), 0u);

    // Flush empties what one pass can and keeps the capacity.
    for (int i = 0; i < 10; ++i) AddUnlocked(c, "m" + std::to_string(i), 1);
    c.SetCapacity(50);
    c.Flush();
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(c.Capacity(), 50);
}

TEST(Cache, MoreThan512EntriesAreCutBack) {
    TThingCache c(1 << 30);
    for (int i = 0; i < 520; ++i) AddUnlocked(c, "e" + std::to_string(i), 0);
    // Each pass past 512 entries marks the surplus of lowest life (the oldest) for the next pass.
    c.Maintain(false);
    EXPECT_EQ(c.Count(), 512u);
    EXPECT_EQ(c.Find("e0"), -1);
    EXPECT_GE(c.Find("e519"), 0);
}

TEST(MemoryStreamCache, CopiesTheWholeStream) {
    TMemoryStreamCache c(100);
    TMemoryStream s(std::string("payload"));
    auto copy = c.Fetch(s, int32_t(s.Size()), "x");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Bytes(), "payload");
    EXPECT_NE(copy.get(), &s);
    EXPECT_EQ(c.Entry(0).size, 7);
}
