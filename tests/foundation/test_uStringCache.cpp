#include "foundation/uStringCache.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {
int a, b, c, d;
}

TEST(StringCache, ReplacesOldestInsertionFirst) {
    TStringCache cache(2);
    cache.Put("a", &a);
    cache.Put("b", &b);
    cache.Put("c", &c);
    EXPECT_EQ(cache.Find("a"), -1);
    EXPECT_EQ(cache.Get("b"), &b);
    EXPECT_EQ(cache.Get("c"), &c);
    const int slotOfB = cache.Find("b");
    cache.Put("a", &a);  // the victim is b's slot now
    EXPECT_EQ(cache.Find("a"), slotOfB);
    EXPECT_EQ(cache.Find("b"), -1);
    EXPECT_EQ(cache.Get("c"), &c);
}

TEST(StringCache, OverwritingAKeyKeepsTheVictim) {
    TStringCache cache(3);
    cache.Put("x", &a);
    cache.Put("y", &b);
    EXPECT_EQ(cache.NextVictim(), 2);
    cache.Put("x", &c);
    EXPECT_EQ(cache.NextVictim(), 2);
    EXPECT_EQ(cache.Get("x"), &c);
    EXPECT_EQ(cache.Find("x"), 0);
}

TEST(StringCache, RemoveClearAndDefaults) {
    TStringCache cache(4);
    cache.Put("key", &a);
    cache.Put("other", &b);
    EXPECT_EQ(cache.Get("KEY", &d), &d);  // keys compare byte for byte
    cache.Remove("key");
    EXPECT_EQ(cache.Get("key", &d), &d);
    EXPECT_EQ(cache.Get("other"), &b);
    // Emptied slots hold the empty key; looking it up must not find them.
    EXPECT_EQ(cache.Find(""), -1);
    cache.Clear();
    EXPECT_EQ(cache.Find("other"), -1);
    EXPECT_EQ(cache.NextVictim(), 2);  // Clear leaves the victim where it was
    // Keys with the same hash are told apart by their text: 'b'*1 + 'a'*2 == 'd'*1 + '`'*2.
    cache.Put("ba", &a);
    cache.Put("d`", &b);
    EXPECT_EQ(cache.Get("ba"), &a);
    EXPECT_EQ(cache.Get("d`"), &b);
}

TEST(StringCache, ZeroSlotsStillWork) {
    TStringCache cache(0);
    EXPECT_EQ(cache.SlotCount(), 1);
    cache.Put("a", &a);
    cache.Put("b", &b);
    EXPECT_EQ(cache.Get("b"), &b);
    EXPECT_EQ(cache.Find("a"), -1);
}
