/*
 * Checks that archives made by TFilePackWriter read back through TFilePack and THashFilePack in
 * format versions 10, 20 and 30, and that damaged ones fail in a defined way. Most tests build the
 * same sample entries in memory or in a temporary folder, patch chosen bytes, open the result and
 * read entries by name or number. Damage to the footer or an index makes opening fail or throw,
 * while damage to one record or its data affects only that entry. The checksum switch is
 * process-wide, so tests change it through a guard that restores it.
 */
#include "foundation/uFilePack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>

#include "ZuvFormatConstants.h"
#include "foundation/uFilePackWriter.h"
#include "foundation/uHashTable.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

using namespace zuv;
namespace fs = std::filesystem;

namespace {

// The same seed gives the same 256 bytes, so a test can build the material again and compute the
// key it expects.
std::array<uint8_t, 256> KeyMaterial(uint32_t seed) {
    std::array<uint8_t, 256> k{};
    std::mt19937 rng(seed);
    for (auto& b : k) b = uint8_t(rng());
    return k;
}

struct TSample {
    std::string name;  // as a game asks for it
    std::string bytes;
    bool compress, scramble;
};

// The order is part of the contract: tests refer to entries by position, such as 0 for the script,
// 1 for the plain Game.dat and 2 for the Japanese file name. New samples belong at the end.
std::vector<TSample> Samples() {
    std::string script;
    // Many similar lines, so this entry really is stored compressed, which ReadsBackEveryEntry
    // checks on record 0.
    for (int i = 0; i < 400; ++i) script += "\\msg,\"" + Cp932(u8"表示テスト") + std::to_string(i) + "\"\r\n";
    // Random bytes do not compress, and the fixed seed makes them the same in each run and in each
    // call of Samples.
    std::mt19937 rng(5);
    std::string noise(5000, '\0');
    for (auto& c : noise) c = char(rng());
    return {
        {"StartUp.s", script, true, true},
        {"System\\etc\\Game.dat", "ScreenWidth=800\r\n", false, false},
        // Second bytes "\" (表, ソ) and "[" (ー is 81 5B) must stay parts of their characters.
        {Cp932(u8"表\\ソ.txt"), Cp932(u8"中身"), true, false},
        {Cp932(u8"ソース\\ー[1].PNG"), noise, true, true},
        {"Empty.bin", "", true, true},
        {"Seven.bin", "1234567", false, true},
    };
}

// Packs the samples in memory and returns the finished archive. The checks are EXPECTs, since an
// ASSERT cannot be used in a function that returns a value; after a failure the string is still
// returned.
std::string BuildArchive(int version, const std::vector<TSample>& samples, uint32_t seed = 1) {
    TFilePackWriter w(version, KeyMaterial(seed));
    w.BeginMemory();
    for (const auto& s : samples) {
        std::string error;
        EXPECT_TRUE(w.Add(s.name, s.bytes, s.compress, s.scramble, &error)) << error;
    }
    EXPECT_TRUE(w.Finish());
    return w.Bytes();
}

// Works on single bytes and knows nothing of double-byte characters. That suits the sample names,
// whose trail bytes (5B, 5C and 58) lie outside "a" to "z"; a name with a trail byte in that range
// would turn into another character.
std::string Upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

class TempDir {
public:
    TempDir() {
        // The random number separates processes, and the counter separates several folders within
        // one process.
        path_ = fs::temp_directory_path() /
                ("zuv_pack_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error code form is needed because an exception leaving a destructor would end the
        // program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of this statement, so the file is complete when
        // its path is returned.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return path_ / name;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Sets the process-wide checksum switch for one scope and puts the former value back on every way
// out, a failed ASSERT included. It has to be a named variable, since a temporary would restore
// the value at once.
class ChecksumSwitch {
public:
    explicit ChecksumSwitch(bool on) : saved_(FilePackChecksumCheck()) { SetFilePackChecksumCheck(on); }
    ~ChecksumSwitch() { SetFilePackChecksumCheck(saved_); }

private:
    bool saved_;
};

}  // namespace

class FilePackVersions : public ::testing::TestWithParam<int> {};

TEST_P(FilePackVersions, ReadsBackEveryEntry) {
    const int version = GetParam();
    const auto samples = Samples();
    auto pack = TFilePack::FromBytes(BuildArchive(version, samples));
    ASSERT_FALSE(pack->OpenFailed()) << pack->OpenError();
    EXPECT_EQ(pack->Version(), version);
    ASSERT_EQ(pack->EntryCount(), samples.size());
    // Version 10 archives carry no embedded name index, so there the names must be found without
    // one.
    EXPECT_EQ(pack->EmbeddedIndex() != nullptr, version != 10);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        const int64_t n = pack->IndexOf(Upper(s.name));
        EXPECT_EQ(n, int64_t(i)) << s.name;
        auto stream = pack->Read(s.name);
        ASSERT_NE(stream, nullptr) << s.name;
        EXPECT_EQ(stream->Position(), 0u);
        EXPECT_EQ(stream->Bytes(), s.bytes) << s.name;
    }
    // Stored lower-cased with "\" between folders; the trail bytes are untouched.
    EXPECT_EQ(pack->EntryName(2), Cp932(u8"表\\ソ.txt"));
    EXPECT_EQ(pack->EntryName(3), Cp932(u8"ソース\\ー[1].png"));
    EXPECT_TRUE(pack->Record(0).compressed);
    EXPECT_TRUE(pack->Record(0).scrambled);
    EXPECT_FALSE(pack->Record(1).compressed);
    EXPECT_EQ(pack->IndexOf("missing.s"), -1);
    // This is only the folder part of entry 2; a name has to match as a whole.
    EXPECT_EQ(pack->IndexOf(Cp932(u8"表")), -1);
    // Both ends of the range are covered: -1, which IndexOf returns for an unknown name, can be
    // passed straight on and gives null.
    EXPECT_EQ(pack->ReadEntry(-1), nullptr);
    EXPECT_EQ(pack->ReadEntry(int64_t(samples.size())), nullptr);
}

TEST_P(FilePackVersions, ExternalIndexIsTheOnlyIndexConsulted) {
    const int version = GetParam();
    TempDir dir;
    const auto samples = Samples();
    TFilePackWriter w(version, KeyMaterial(2));
    ASSERT_TRUE(w.BeginFile(dir.Path() / "data0.pack"));
    for (const auto& s : samples) ASSERT_TRUE(w.Add(s.name, s.bytes, s.compress, s.scramble));
    ASSERT_TRUE(w.Finish());
    // The writer builds the archive under a temporary name, and Finish must not leave that file
    // behind.
    EXPECT_FALSE(fs::exists(platform::AtomicWriteTemporary(dir.Path() / "data0.pack")));
    ASSERT_TRUE(w.WriteExternalIndex(dir.Path() / "data0.hash"));

    // The base name works without its extension; further down the same archive is opened as
    // "data0.pack".
    THashFilePack pack(dir.Path() / "data0", true);
    ASSERT_FALSE(pack.OpenFailed()) << pack.OpenError();
    ASSERT_NE(pack.ExternalIndex(), nullptr);
    for (const auto& s : samples) {
        EXPECT_TRUE(pack.Contains(Upper(s.name))) << s.name;
        auto stream = pack.Read(s.name);
        ASSERT_NE(stream, nullptr) << s.name;
        EXPECT_EQ(stream->Bytes(), s.bytes);
    }

    // An index that knows only one name, and sends it to another entry, is believed.
    THashTable partial(512, 2);
    // With six samples the valid numbers are 0 to 5, so 6 is the first one past the end and 0xFFFF
    // the largest that two bytes can hold.
    const uint16_t gameDat = 1, pastTheEnd = uint16_t(samples.size()), far = 0xFFFF;
    partial.Add("startup.s", &gameDat, 2);
    // Numbers past the entry table (a damaged or stale index) name nothing.
    partial.Add("empty.bin", &pastTheEnd, 2);
    partial.Add("seven.bin", &far, 2);
    TMemoryStream table;
    ASSERT_TRUE(partial.SaveToStream(&table));
    // Replaces the full index written above, so the next open sees only the three names added
    // here.
    dir.Write("data0.hash", table.Bytes());
    THashFilePack redirected(dir.Path() / "data0.pack", true);
    ASSERT_FALSE(redirected.OpenFailed()) << redirected.OpenError();
    // The archive does hold this entry, and from version 20 on its embedded index does too, but
    // the external index lacks the name and there is no fallback.
    EXPECT_FALSE(redirected.Contains("System\\etc\\Game.dat"));
    EXPECT_EQ(redirected.Read("System\\etc\\Game.dat"), nullptr);
    for (const char* name : {"Empty.bin", "Seven.bin"}) {
        EXPECT_EQ(redirected.IndexOf(name), -1) << name;
        EXPECT_FALSE(redirected.Contains(name)) << name;
        EXPECT_EQ(redirected.Read(name), nullptr) << name;
    }
    auto s = redirected.Read("StartUp.s");
    ASSERT_NE(s, nullptr);
    // The index sends "startup.s" to entry 1, so the bytes of Game.dat come back.
    EXPECT_EQ(s->Bytes(), samples[1].bytes);
}

// The suffix gives readable test names, such as "v20" for version 20.
INSTANTIATE_TEST_SUITE_P(AllVersions, FilePackVersions, ::testing::Values(10, 20, 30),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

TEST(FilePack, FooterTextInAnyCaseAndKeys) {
    std::string v1 = BuildArchive(10, Samples());
    // The version 1.0 footer is the last 28 bytes and begins with this 14-character text, followed
    // further on by the entry count and the index position.
    std::memcpy(v1.data() + v1.size() - 28, "FILEPACKVER1.0", 14);
    auto pack = TFilePack::FromBytes(v1);
    ASSERT_FALSE(pack->OpenFailed()) << pack->OpenError();
    EXPECT_EQ(pack->ArchiveKey(), 0u);

    // Version 3.0 takes its key from the key material; another key material is another key.
    auto a = TFilePack::FromBytes(BuildArchive(30, Samples(), 1));
    auto b = TFilePack::FromBytes(BuildArchive(30, Samples(), 2));
    ASSERT_FALSE(a->OpenFailed());
    ASSERT_FALSE(b->OpenFailed());
    const auto km = KeyMaterial(1);
    // The key is the checksum of the 256 bytes cut to its low 28 bits.
    EXPECT_EQ(a->ArchiveKey(), UnitChecksum(km.data(), km.size()) & 0x0FFFFFFFu);
    EXPECT_NE(a->ArchiveKey(), b->ArchiveKey());
}

TEST(FilePack, DamagedArchivesAreNotOpened) {
    const std::string v1 = BuildArchive(10, Samples());
    const std::string v2 = BuildArchive(20, Samples());
    const std::string v3 = BuildArchive(30, Samples());
    // Overwrites a little-endian number that starts fromEnd bytes before the end. With six
    // samples, the count one too many is 7, written as 07 00 00 00 at 12 bytes before the end.
    auto with = [](std::string s, size_t fromEnd, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) s[s.size() - fromEnd + size_t(i)] = char(uint8_t(value >> (8 * i)));
        return s;
    };
    std::string badBlock = v2;
    // Flipping a bit changes the byte whatever its value is, which writing a fixed value could not
    // promise.
    badBlock[badBlock.size() - kFooterSize20 + 5] ^= 1;
    std::string badMaterial = v3;  // the key changes, so the signature block no longer restores
    badMaterial[badMaterial.size() - kFooterSize20 + 36] ^= 1;
    std::string badText = v1;
    badText[badText.size() - 28] = 'X';
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"shorter than the footer", v1.substr(v1.size() - 27)},
        {"unknown footer text", badText},
        {"version 2.0 shorter than its footer", v2.substr(v2.size() - 1000)},
        {"damaged signature block", badBlock},
        {"damaged key material", badMaterial},
        {"index position beyond the file", with(v1, 8, uint64_t(v1.size()) + 1, 8)},
        {"index position near 2^64", with(v1, 8, ~uint64_t(0) - 3, 8)},
        {"entry count beyond the file", with(v1, 12, 0x7FFFFFFF, 4)},
        {"entry count one too many", with(v1, 12, Samples().size() + 1, 4)},
        {"name index longer than the file", with(v2, kFooterSize20 - 32, 0xFFFFFFF0u, 4)},
    };
    // A pack that failed to open is still a usable object: it gives an error text, has no entries
    // and reads everything as null.
    for (const auto& c : cases) {
        auto pack = TFilePack::FromBytes(c.bytes);
        EXPECT_TRUE(pack->OpenFailed()) << c.what;
        EXPECT_FALSE(pack->OpenError().empty()) << c.what;
        EXPECT_EQ(pack->EntryCount(), 0u) << c.what;
        EXPECT_EQ(pack->Read("startup.s"), nullptr) << c.what;
    }

    // A damaged embedded name index raises from the archive, and the pair turns it into a failure.
    std::string badIndex = v2;
    // The embedded index lies directly before the footer, which holds its length 32 bytes in. Only
    // the low two bytes are read here, enough while the sample index stays below 65536 bytes.
    const uint32_t indexLength = uint32_t(uint8_t(v2[v2.size() - kFooterSize20 + 32])) |
                                 (uint32_t(uint8_t(v2[v2.size() - kFooterSize20 + 33])) << 8);
    badIndex[badIndex.size() - kFooterSize20 - indexLength] = 'X';  // its version text
    EXPECT_THROW(TFilePack::FromBytes(badIndex), EHashTableError);
    TempDir dir;
    dir.Write("data1.pack", badIndex);
    // TFilePack lets the index error through, whereas THashFilePack catches it and names the file
    // in its own error text, so callers of the pair only need to check OpenFailed.
    THashFilePack pair(dir.Path() / "data1.pack", true);
    EXPECT_TRUE(pair.OpenFailed());
    EXPECT_NE(pair.OpenError().find("data1.pack"), std::string::npos) << pair.OpenError();

    // A damaged external index: no index, and the pair reports the failure.
    dir.Write("data2.pack", v1);
    dir.Write("data2.hash", "HashVer1.3 but nothing after it");
    THashFilePack external(dir.Path() / "data2.pack", true);
    EXPECT_TRUE(external.OpenFailed());
    EXPECT_EQ(external.ExternalIndex(), nullptr);

    // Every cut of the end of an archive fails cleanly.
    for (const std::string* full : {&v1, &v2, &v3}) {
        // A cut may either mark the pack as failed or raise EHashTableError; another exception
        // type would escape the handler and fail the test.
        for (size_t cut = 1; cut < 1200 && cut < full->size(); ++cut) {
            try {
                auto pack = TFilePack::FromBytes(full->substr(0, full->size() - cut));
                EXPECT_TRUE(pack->OpenFailed()) << cut;
            } catch (const EHashTableError&) {
            }
        }
    }
}

// Offsets of the records in the index of a version 1.0 archive (name lengths are not scrambled).
std::vector<size_t> RecordOffsets(const std::string& v1) {
    // The last eight bytes give the position of the index and the four before them the entry
    // count, both little-endian.
    uint64_t pos = 0;
    for (int i = 0; i < 8; ++i) pos |= uint64_t(uint8_t(v1[v1.size() - 8 + size_t(i)])) << (8 * i);
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i) count |= uint32_t(uint8_t(v1[v1.size() - 12 + size_t(i)])) << (8 * i);
    std::vector<size_t> out;
    for (uint32_t e = 0; e < count; ++e) {
        // An entry is a two-byte name length, the name and a 28-byte record. For the nine bytes of
        // "startup.s" the record begins 2 + 9 = 11 bytes into the entry, and the next entry begins
        // at 39.
        pos += 2 + (uint8_t(v1[pos]) | (uint8_t(v1[pos + 1]) << 8));
        out.push_back(size_t(pos));
        pos += 28;
    }
    return out;
}

TEST(FilePack, DamagedRecordsReadAsNull) {
    const auto samples = Samples();
    const std::string v1 = BuildArchive(10, samples);
    const auto records = RecordOffsets(v1);
    // Opens a copy of the archive with one field of one record overwritten; v1 itself stays intact
    // for the next case. Within a record, the position is at offset 0, a size at 8 and the
    // compressed flag at 16.
    auto patched = [&](int entry, size_t offset, uint64_t value, int bytes) {
        std::string s = v1;
        for (int i = 0; i < bytes; ++i) s[records[size_t(entry)] + offset + size_t(i)] = char(uint8_t(value >> (8 * i)));
        return TFilePack::FromBytes(s);
    };
    // The positions cover different mistakes in a range check. One is already past the end, one
    // lies 20 bytes before it so that only the sum with the size is too large, and one is so close
    // to 2^64 that adding the size wraps to a small number.
    struct Case {
        const char* what;
        int entry;
        std::unique_ptr<TFilePack> pack;
    } cases[] = {
        {"position beyond the file", 0, patched(0, 0, v1.size() + 10, 8)},
        {"position plus size beyond the file", 0, patched(0, 0, v1.size() - 20, 8)},
        {"position that wraps", 0, patched(0, 0, ~uint64_t(0) - 2, 8)},
        {"negative size", 0, patched(0, 8, 0xFFFFFFF0u, 4)},
        {"size beyond the file", 0, patched(0, 8, 0x7FFFFFFF, 4)},
        {"compressed flag on plain bytes", 1, patched(1, 16, 1, 4)},
    };
    for (auto& c : cases) {
        // Record fields are not judged at opening; a bad one shows up only when its entry is read.
        ASSERT_FALSE(c.pack->OpenFailed()) << c.what << ": " << c.pack->OpenError();
        EXPECT_EQ(c.pack->ReadEntry(c.entry), nullptr) << c.what;
        auto other = c.pack->ReadEntry(2);  // the other entries still read
        ASSERT_NE(other, nullptr) << c.what;
        EXPECT_EQ(other->Bytes(), samples[2].bytes);
    }
}

TEST(FilePack, ChecksumFailureNotifiesAndReadsNull) {
    const auto samples = Samples();
    std::string bytes = BuildArchive(20, samples);
    // The entry is neither compressed nor scrambled, so byte 3 of the stored data is also byte 3
    // of the content, as the last block of this test relies on.
    const auto rec = TFilePack::FromBytes(bytes)->Record(1);  // Game.dat, stored plain
    bytes[size_t(rec.position) + 3] ^= 0x40;  // inside the first whole unit

    std::vector<std::string> events, routines;
    // The second lambda captures nothing and so cannot reach a local vector; it goes through this
    // static pointer, which has to be set again on each run.
    static std::vector<std::string>* routineLog = nullptr;
    routineLog = &routines;
    auto pack = TFilePack::FromBytes(bytes);
    pack->onChecksumFailure = [&](const std::string& name) { events.push_back(name); };
    pack->checksumFailureRoutine = [](const std::string& name) { routineLog->push_back(name); };
    {
        ChecksumSwitch on(true);
        EXPECT_EQ(pack->Read("System\\etc\\Game.dat"), nullptr);
        // Both callbacks get the stored lower-case name, not the spelling passed to Read.
        EXPECT_EQ(events, std::vector<std::string>{"system\\etc\\game.dat"});
        EXPECT_EQ(routines, std::vector<std::string>{"system\\etc\\game.dat"});
        // The damage stays with its entry: another one passes its check with the switch still on.
        EXPECT_NE(pack->Read("StartUp.s"), nullptr);
    }
    {
        ChecksumSwitch off(false);  // the damaged entry is returned as read, without notice
        auto s = pack->Read("System\\etc\\Game.dat");
        ASSERT_NE(s, nullptr);
        std::string expected = samples[1].bytes;
        expected[3] ^= 0x40;
        EXPECT_EQ(s->Bytes(), expected);
        // The count is still the one notice from the block above.
        EXPECT_EQ(events.size(), 1u);
    }
}

TEST(FilePack, LargeEntriesAreNeverVerified) {
    // The size is exactly the limit, so the test also fixes that an entry of that size is no
    // longer verified.
    std::string big(kChecksumSizeLimit, 'b');
    TFilePackWriter w(10);
    w.BeginMemory();
    ASSERT_TRUE(w.Add("big.bin", big, false, false));
    ASSERT_TRUE(w.Add("small.bin", "0123456789abcdef", false, false));
    ASSERT_TRUE(w.Finish());
    std::string bytes = w.Bytes();
    // Stored plain and added first, big.bin fills the bytes from 0 to kChecksumSizeLimit - 1, so
    // small.bin begins right at the limit and the next line changes its second byte.
    bytes[100] = 'X';  // inside big.bin
    bytes[kChecksumSizeLimit + 1] = 'X';  // inside small.bin
    auto pack = TFilePack::FromBytes(bytes);
    ChecksumSwitch on(true);
    auto s = pack->Read("big.bin");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Bytes()[100], 'X');
    // The same kind of damage is caught in the small entry, which proves that checking was on when
    // big.bin passed.
    EXPECT_EQ(pack->Read("small.bin"), nullptr);
}

TEST(FilePack, WriterRefusesWhatCannotBeRead) {
    TFilePackWriter w(20);
    w.BeginMemory();
    std::string error;
    EXPECT_TRUE(w.Add("a.txt", "x", false, false));
    // Names are compared without regard to case, so this one collides with "a.txt"; two such
    // entries could not be told apart when read.
    EXPECT_FALSE(w.Add("A.TXT", "y", false, false, &error));
    EXPECT_NE(error.find("duplicate"), std::string::npos) << error;
    EXPECT_FALSE(w.Add("/", "y", false, false, &error));
    EXPECT_TRUE(w.Add("b.txt", "", true, true));  // empty entries are fine
    // The refused entries leave the writer usable, and the archive can still be finished.
    EXPECT_TRUE(w.Finish());
    // Incompressible data is stored as it is even when compression was asked for.
    std::mt19937 rng(3);
    std::string noise(4000, '\0');
    for (auto& c : noise) c = char(rng());
    TFilePackWriter v(30, KeyMaterial(9));
    v.BeginMemory();
    ASSERT_TRUE(v.Add("noise", noise, true, false));
    ASSERT_TRUE(v.Add("text", std::string(4000, 't'), true, false));
    // The flag records what was actually done, not what was asked for, because a reader relies on
    // it to decide whether to decompress.
    EXPECT_FALSE(v.Entries()[0].compressed);
    EXPECT_TRUE(v.Entries()[1].compressed);
    EXPECT_LT(v.Entries()[1].storedSize, 200u);
}

TEST(FilePack, ClosedFileIsReopenedPerRead) {
    TempDir dir;
    const auto samples = Samples();
    dir.Write("d.pack", BuildArchive(30, samples));
    // With false the archive is not held open between reads, so each read depends on the file
    // still being there.
    TFilePack pack(dir.Path() / "d.pack", false);
    ASSERT_FALSE(pack.OpenFailed());
    EXPECT_TRUE(pack.IsAvailable());
    auto s = pack.Read("startup.s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Bytes(), samples[0].bytes);
    fs::remove(dir.Path() / "d.pack");
    EXPECT_FALSE(pack.IsAvailable());
    // A file that is gone raises an error, unlike an unknown name, which reads as null.
    EXPECT_THROW(pack.Read("startup.s"), EZuvError);

    // An archive that was never there is no failure for the pair: it acts as one without entries,
    // in contrast to a damaged file.
    THashFilePack missing(dir.Path() / "none.pack", true);
    EXPECT_FALSE(missing.OpenFailed());
    EXPECT_FALSE(missing.Contains("startup.s"));
    EXPECT_EQ(missing.Read("startup.s"), nullptr);
    EXPECT_TRUE(missing.IsAvailable());
}

TEST(FilePack, ReadFailureBecomesThePackReadError) {
    TempDir dir;
    const auto samples = Samples();
    const std::string bytes = BuildArchive(20, samples);
    dir.Write("data0.pack", bytes);
    THashFilePack pack(dir.Path() / "data0.pack", true);
    ASSERT_FALSE(pack.OpenFailed());
    // The file shrinks under the open archive: the entry can no longer be read.
    fs::resize_file(dir.Path() / "data0.pack", 10);
    try {
        pack.Read("StartUp.s");
        FAIL() << "no exception";
    } catch (const EPackReadError& e) {
        // The message shows the name as the caller wrote it, while the detail holds the stored
        // lower-case one.
        EXPECT_EQ(std::string(e.what()), Cp932(u8"パッケージからの読み込みに失敗しました:") + "StartUp.s");
        EXPECT_NE(e.Detail().find("startup.s"), std::string::npos) << e.Detail();
    }
}
