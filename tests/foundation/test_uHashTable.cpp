/*
 * Exercises a name-to-value table kept in memory and in a compressed, scrambled file form. Names
 * map to buckets and values of one fixed size sit in a shared data area, so the tests cover
 * adding, case-insensitive lookup, limits, saving and loading. Some files come from the table's
 * own save, others are assembled by hand so that a header field, offset or check value can be made
 * to disagree. A failed load is expected to raise the table's own error and leave the table empty.
 */
#include "foundation/uHashTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ZuvFormatConstants.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/TextCodec.h"

using namespace zuv;

namespace {

// The expected messages are converted to code page 932 because they are compared byte for byte
// with what() of the exception.
const std::string& BadHeader() {
    static const std::string t = Cp932(u8"ファイルヘッダが異なります");
    return t;
}
const std::string& BadSize() {
    static const std::string t = Cp932(u8"ハッシュテーブルの大きさが異なります");
    return t;
}

// Copies four bytes, so it suits only tables created with a value size of 4. A missing name is
// reported as a failure, but the test goes on.
uint32_t Value(THashTable& t, const std::string& name) {
    uint32_t v = 0;
    EXPECT_TRUE(t.Get(name, &v, 4)) << name;
    return v;
}

bool Put(THashTable& t, const std::string& name, uint32_t v) { return t.Add(name, &v, 4); }

// The offset counts bytes into the data area, not entries: with 4-byte values the second one is at
// 4. The check reaches the file only when checks are requested.
struct TFileEntry {
    std::string name;
    uint64_t offset;
    int32_t check;
};

// Builds a table file by hand: one entry list per bucket, then the data area.
std::string TableFile(const char* version, int32_t buckets, uint32_t entryCount, const std::string& data,
                      const std::vector<std::vector<TFileEntry>>& perBucket, bool withChecks,
                      int64_t bodyLengthOverride = -1) {
    TMemoryStream plain;
    TStreamWriter w(plain);
    for (int32_t b = 0; b < buckets; ++b) {
        const auto* list = size_t(b) < perBucket.size() ? &perBucket[size_t(b)] : nullptr;
        // Every bucket writes its 16-bit count, even an empty one, because the buckets carry no
        // number and are told apart only by their order.
        w.U16(list ? uint16_t(list->size()) : 0);
        if (!list) continue;
        for (const auto& e : *list) {
            WriteWordString(plain, e.name);
            w.U64(e.offset);
            if (withChecks) w.I32(e.check);
        }
    }
    w.Bytes(data);
    // Compression comes before scrambling, so a reader has to unscramble first and expand second.
    // The scrambling works in place and keeps the length.
    std::string body = PairCompressBytes(plain.Bytes());
    BlockScramble(body.data(), body.size(), false, format::kTableFileKey);
    TMemoryStream file;
    TStreamWriter f(file);
    std::string v(version);
    // The 10 characters of "HashVer1.3" are padded with zeros to 16. Four 32-bit fields follow, so
    // the header takes 32 bytes and the body starts at offset 32.
    v.resize(16, '\0');
    f.Bytes(v);
    f.I32(buckets);
    f.U32(entryCount);
    f.U32(uint32_t(data.size()));
    // A negative override writes the true body length; any other value lets a test declare a
    // length the file does not have.
    f.U32(bodyLengthOverride >= 0 ? uint32_t(bodyLengthOverride) : uint32_t(body.size()));
    f.Bytes(body);
    return file.Bytes();
}

// Where a name goes in a table of `buckets` buckets.
std::vector<std::vector<TFileEntry>> Place(int32_t buckets, std::initializer_list<TFileEntry> entries) {
    // The bucket of a name depends on the bucket count, so a throwaway table of the same count is
    // asked for it.
    THashTable probe(buckets, 4);
    std::vector<std::vector<TFileEntry>> out(static_cast<size_t>(buckets));
    for (const auto& e : entries) out[probe.BucketOf(e.name)].push_back(e);
    return out;
}

std::string Saved(const THashTable& t) {
    TMemoryStream s;
    EXPECT_TRUE(t.SaveToStream(&s));
    return s.Bytes();
}

}  // namespace

TEST(HashTable, AddGetAndOverwrite) {
    THashTable t(256, 4);
    EXPECT_TRUE(Put(t, "System\\Menu\\Layout.dat", 7));
    EXPECT_TRUE(Put(t, "SYSTEM\\MENU\\LAYOUT.DAT", 9));  // same name: overwritten in place
    EXPECT_EQ(t.EntryCount(), 1u);
    EXPECT_EQ(Value(t, "system\\menu\\layout.dat"), 9u);

    // Full-width letters are different names, as are names with "\" or "[" as a trail byte.
    const std::string wideA = Cp932(u8"Ａ"), wideSmallA = Cp932(u8"ａ");
    const std::string hyou = Cp932(u8"表"), so = Cp932(u8"ソ");
    // The next cases only prove something if these characters really end in the byte 5C, so the
    // conversion is checked first.
    ASSERT_EQ(hyou, "\x95\x5C");
    ASSERT_EQ(so, "\x83\x5C");
    EXPECT_TRUE(Put(t, wideA, 1));
    EXPECT_TRUE(Put(t, wideSmallA, 2));
    EXPECT_TRUE(Put(t, hyou + "\\x", 3));
    EXPECT_TRUE(Put(t, so + "x", 4));
    EXPECT_EQ(t.EntryCount(), 5u);
    EXPECT_EQ(Value(t, wideA), 1u);
    EXPECT_EQ(Value(t, wideSmallA), 2u);
    EXPECT_EQ(Value(t, hyou + "\\X"), 3u);
    EXPECT_EQ(Value(t, so + "X"), 4u);

    uint32_t v = 0;
    EXPECT_FALSE(t.Get("missing", &v, 4));
    EXPECT_TRUE(t.Get(wideA, nullptr, 0));  // present, nothing copied
    uint16_t small = 5;
    EXPECT_FALSE(t.Add("other size", &small, 2)) << "a second value size would overlap its neighbour";
    // Names are stored behind a 16-bit length, which reaches 65535; this one is a single byte
    // longer.
    EXPECT_FALSE(t.Add(std::string(65536, 'a'), &v, 4)) << "a name that cannot be saved whole";

    // The first entry sits at offset 0: still found (presence is not a null offset).
    ASSERT_TRUE(t.Locate("system\\menu\\layout.dat").has_value());
    EXPECT_EQ(*t.Locate("system\\menu\\layout.dat"), 0u);
    EXPECT_EQ(*t.Locate("system\\menu\\layout.dat"), 0u);  // again, from the recent-name cache

    t.Clear();
    EXPECT_EQ(t.EntryCount(), 0u);
    // The name was looked up just before Clear, so this also fails if the recent-name cache
    // outlives the entries.
    EXPECT_FALSE(t.Locate("system\\menu\\layout.dat").has_value());
}

TEST(HashTable, RefusesNewNamesBeyond65535) {
    THashTable t(512, 2);
    // The names run from n0 to n65534, each holding its own number, so the last value still fits
    // in 16 bits.
    for (uint32_t i = 0; i < THashTable::kMaxEntries; ++i) {
        const uint16_t v = uint16_t(i);
        ASSERT_TRUE(t.Add("n" + std::to_string(i), &v, 2)) << i;
    }
    const uint16_t v = 1;
    EXPECT_FALSE(t.Add("one more", &v, 2));
    EXPECT_TRUE(t.Add("n77", &v, 2));  // existing names can still change
    uint16_t back = 0;
    ASSERT_TRUE(t.Get("N77", &back, 2));
    EXPECT_EQ(back, 1);
    // Saved and loaded again, every name is still there.
    TMemoryStream s(Saved(t));
    THashTable u(512, 2);
    ASSERT_TRUE(u.LoadFromStream(s));
    EXPECT_EQ(u.EntryCount(), THashTable::kMaxEntries);
    ASSERT_TRUE(u.Get("n65534", &back, 2));
    EXPECT_EQ(back, 65534);
}

TEST(HashTable, VeryLongLookupNameStaysInsideTheTable) {
    THashTable t(256, 4);
    Put(t, "a", 1);
    // 70000 bytes of 0xFF: the position-weighted sum passes 2^31, which as a signed remainder
    // would pick a bucket before the table.
    EXPECT_FALSE(t.Locate(std::string(70000, '\xFF')).has_value());
    // The bucket is checked directly, since a lookup could come back empty even after searching a
    // wrong place.
    EXPECT_LT(t.BucketOf(std::string(70000, '\xFF')), 256u);
}

TEST(HashTable, SavesAndLoads) {
    THashTable t(512, 4);
    for (int i = 0; i < 300; ++i) Put(t, "dir\\file" + std::to_string(i) + ".png", uint32_t(i * 3));
    // Both 表 and ソ have a trail byte equal to "\", so the name shows that such bytes survive
    // saving and loading.
    Put(t, Cp932(u8"表示\\ソース.s"), 777);
    const std::string file = Saved(t);
    EXPECT_EQ(file.substr(0, 16), std::string("HashVer1.3\0\0\0\0\0\0", 16));

    TMemoryStream s(file);
    THashTable u(512, 4);
    ASSERT_TRUE(u.LoadFromStream(s));
    // Loading must use up the file exactly, with no byte left unread.
    EXPECT_EQ(s.Position(), file.size());
    EXPECT_EQ(u.EntryCount(), 301u);
    // File 123 was stored with 123 * 3 = 369.
    EXPECT_EQ(Value(u, "DIR\\FILE123.PNG"), 369u);
    EXPECT_EQ(Value(u, Cp932(u8"表示\\ソース.S")), 777u);

    // Empty table: round trip, and refusal by a table of another size.
    THashTable empty(256, 2);
    TMemoryStream e1(Saved(empty));
    THashTable same(256, 2);
    EXPECT_TRUE(same.LoadFromStream(e1));
    EXPECT_EQ(same.EntryCount(), 0u);
    TMemoryStream e2(Saved(empty));
    THashTable other(512, 2);
    Put(other, "x", 0);  // will not survive: loading clears first
    try {
        other.LoadFromStream(e2);
        FAIL() << "no exception";
    } catch (const EHashTableError& err) {
        EXPECT_EQ(std::string(err.what()), BadSize());
    }
    EXPECT_EQ(other.EntryCount(), 0u);
}

TEST(HashTable, ReadsOlderFilesAndWildcardChecks) {
    // Version 1.2 stores no check values: they are recomputed from the names.
    std::string data(8, '\0');
    // Values are raw little-endian bytes: 0B 00 00 00 at offset 0 reads as 11, and the one at
    // offset 4 as 22.
    data[0] = 11;
    data[4] = 22;
    auto entries = Place(256, {{"alpha.s", 0, 0}, {"beta.s", 4, 0}});
    TMemoryStream old(TableFile("HASHVER1.2", 256, 2, data, entries, false));
    THashTable t(256, 4);
    ASSERT_TRUE(t.LoadFromStream(old));
    EXPECT_EQ(Value(t, "Alpha.s"), 11u);
    EXPECT_EQ(Value(t, "beta.s"), 22u);

    // A stored check of -1 matches by name alone; a wrong check hides the entry.
    auto checks = Place(256, {{"gamma", 0, -1}, {"delta", 4, 12345}});
    TMemoryStream wild(TableFile("HashVer1.3", 256, 2, data, checks, true));
    // Loads into the table already filled above, whose earlier entries are replaced.
    ASSERT_TRUE(t.LoadFromStream(wild));
    EXPECT_EQ(Value(t, "gamma"), 11u);
    // The load itself succeeds; a wrong check affects only the lookup of that entry.
    EXPECT_FALSE(t.Locate("delta").has_value());
}

TEST(HashTable, DamagedFilesRaiseTheHeaderError) {
    const std::string data(8, '\x01');
    auto good = Place(256, {{"a", 0, THashTable::CheckOf("a")}, {"b", 4, THashTable::CheckOf("b")}});
    // The data area has 8 bytes, and a 4-byte value at offset 6 would end at 10.
    auto outside = Place(256, {{"a", 0, THashTable::CheckOf("a")}, {"b", 6, THashTable::CheckOf("b")}});
    auto huge = Place(256, {{"a", 0xFFFFFFFFFFFFFFF0ull, 0}});
    const std::string valid = TableFile("HashVer1.3", 256, 2, data, good, true);
    std::string badVersion = valid;
    // Index 7 is the "1" of the version, giving "HashVerX.3".
    badVersion[7] = 'X';
    std::string notExpanding = valid;
    notExpanding[40] ^= 0x5A;  // inside the scrambled body

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short header", valid.substr(0, 31)},
        {"unknown version text", badVersion},
        {"entry count above 65535", TableFile("HashVer1.3", 256, 65536, data, good, true)},
        {"entry count disagrees with the buckets", TableFile("HashVer1.3", 256, 3, data, good, true)},
        {"body length beyond the file", TableFile("HashVer1.3", 256, 2, data, good, true, 100000)},
        {"body does not expand", notExpanding},
        {"value offset outside the data area", TableFile("HashVer1.3", 256, 2, data, outside, true)},
        {"value offset that wraps", TableFile("HashVer1.3", 256, 1, data, huge, true)},
        {"value without a data area", TableFile("HashVer1.3", 256, 1, "", good, true)},
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.bytes);
        THashTable t(256, 4);
        // The old entry shows whether a failed load really empties the table.
        Put(t, "stale", 1);
        try {
            t.LoadFromStream(s);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const EHashTableError& e) {
            EXPECT_EQ(std::string(e.what()), BadHeader()) << c.what;
            EXPECT_FALSE(e.Detail().empty()) << c.what;
        }
        EXPECT_EQ(t.EntryCount(), 0u) << c.what;
        EXPECT_FALSE(t.Locate("stale").has_value()) << c.what;
    }

    // Every cut of a good file is refused with the table's own error, never anything worse.
    for (size_t cut = 0; cut < valid.size(); ++cut) {
        TMemoryStream s(valid.substr(0, cut));
        THashTable t(256, 4);
        EXPECT_THROW(t.LoadFromStream(s), EHashTableError) << cut;
    }
}

TEST(HashTable, LoadFromFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zuv_hash_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    THashTable t(256, 2);
    // A missing file is an ordinary false result, while a damaged one throws, as the end of this
    // test shows.
    EXPECT_FALSE(t.LoadFromFile(dir / "missing.hash"));

    const uint16_t v = 42;
    ASSERT_TRUE(t.Add("name", &v, 2));
    const std::string bytes = Saved(t);
    {
        // Each temporary stream closes at the end of its statement, so the bytes are written out
        // before the files are loaded.
        std::ofstream(dir / "good.hash", std::ios::binary) << bytes;
        std::ofstream(dir / "bad.hash", std::ios::binary) << bytes.substr(0, bytes.size() - 3);
    }
    THashTable u(256, 2);
    ASSERT_TRUE(u.LoadFromFile(dir / "good.hash"));
    uint16_t back = 0;
    EXPECT_TRUE(u.Get("NAME", &back, 2));
    EXPECT_EQ(back, 42);
    try {
        u.LoadFromFile(dir / "bad.hash");
        ADD_FAILURE() << "loaded a cut file";
    } catch (const EHashTableError& e) {
        // The detail text has to name the file, which a load from a plain stream could not know.
        EXPECT_NE(e.Detail().find("bad.hash"), std::string::npos) << e.Detail();
    }
    fs::remove_all(dir);
}
