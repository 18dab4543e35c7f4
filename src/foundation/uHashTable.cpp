/*
 * Maps lower-cased names to values of one size that lie in data_, with each entry holding the
 * offset of its value. Add, Get and Locate all go through LocateLower, which asks the recent-name
 * cache before it searches a bucket; lookups therefore change the cache, and even Get is not a
 * pure read. An offset stays valid while data_ only grows, so the cache has to be emptied together
 * with the data. SaveToStream writes buckets and data as one body, compresses and then scrambles
 * it; LoadFromStream undoes this in reverse and checks every offset before an entry is accepted.
 */
#include "foundation/uHashTable.h"

#include <cstring>
#include <stdexcept>

#include "ZuvFormatConstants.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "foundation/uStringCache.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

constexpr size_t kVersionSize = 16;
// The version text of 16 bytes and four 32-bit fields: bucket count, entry count, data length,
// body length.
constexpr size_t kHeaderSize = 32;
constexpr int kRecentSlots = 32;

const std::string& BadHeaderText() {
    static const std::string text = Cp932(u8"ファイルヘッダが異なります");
    return text;
}
const std::string& BadSizeText() {
    static const std::string text = Cp932(u8"ハッシュテーブルの大きさが異なります");
    return text;
}

// Being noreturn, it lets LoadFromStream leave storesChecks unset in the branch for an unknown
// version.
[[noreturn]] void BadTable(const std::string& detail) { throw EHashTableError(BadHeaderText(), detail); }

// The recent-name cache holds offsets, not addresses (the data area moves as it grows). An offset
// of 0 is valid, so presence is always asked with Find, never read from the value.
void* OffsetToSlot(uint64_t offset) { return reinterpret_cast<void*>(static_cast<uintptr_t>(offset)); }
uint64_t SlotToOffset(void* value) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)); }

}  // namespace

THashTable::THashTable(int32_t bucketCount, uint32_t valueSize)
    : bucketCount_(bucketCount), valueSize_(valueSize), recent_(std::make_unique<TStringCache>(kRecentSlots)) {
    // Must come before the resize, where a negative count would turn into a huge size; zero would
    // make BucketOf divide by zero.
    if (bucketCount <= 0) throw std::invalid_argument("THashTable: bucket count must be positive");
    buckets_.resize(size_t(bucketCount));
}

THashTable::~THashTable() = default;

void THashTable::Clear() {
    for (auto& b : buckets_) b.clear();
    data_.clear();
    entryCount_ = 0;
    // Cached offsets refer to the data just dropped, and a later lookup would return them without
    // looking in a bucket.
    recent_->Clear();
}

// For example, a hash of -1 becomes 4294967295, which falls into bucket 255 of 256.
uint32_t THashTable::BucketOf(const std::string& lowerName) const {
    // An unsigned remainder: the signed one turned negative for very long names and picked a
    // bucket outside the table.
    return static_cast<uint32_t>(TextHash(lowerName)) % uint32_t(bucketCount_);
}

// Weights each byte by its 1-based position XOR 0xE7, so order matters: "ab" gives 97 * 230 + 98 *
// 229 = 44752, "ba" gives 44753. The sum is unsigned so that overflow wraps in a defined way.
int32_t THashTable::CheckOf(const std::string& lowerName) {
    uint32_t sum = 0;
    for (size_t i = 0; i < lowerName.size(); ++i) {
        const uint32_t pos = uint32_t(i + 1);
        sum += uint32_t(uint8_t(lowerName[i])) * ((pos ^ 0xE7u) & 0xFFu);
    }
    return static_cast<int32_t>(sum);
}

// Expects a name already lower-cased; any other spelling would miss both the cache and the bucket.
std::optional<uint64_t> THashTable::LocateLower(const std::string& s) {
    if (recent_->Find(s) >= 0) return SlotToOffset(recent_->Get(s, nullptr));
    const int32_t check = CheckOf(s);
    for (const TEntry& e : buckets_[BucketOf(s)]) {
        // The check only spares string comparisons, since the name itself decides. A stored check
        // of -1 turns this filter off for its entry.
        if ((e.check == check || e.check == -1) && e.name == s) {
            recent_->Put(s, OffsetToSlot(e.offset));
            return e.offset;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> THashTable::Locate(const std::string& name) { return LocateLower(LowerCaseName(name)); }

bool THashTable::Add(const std::string& name, const void* value, uint32_t size) {
    if (size != valueSize_ || (size > 0 && !value)) return false;
    if (name.size() > kWordStringMax) return false;  // could not be saved whole
    const std::string s = LowerCaseName(name);
    if (auto at = LocateLower(s)) {
        // Overwriting in place keeps the offset, so the entry and its cached copy stay right.
        std::memcpy(data_.data() + *at, value, size);
        return true;
    }
    // Tested after the lookup, so a full table still accepts new values for names it holds.
    if (entryCount_ >= kMaxEntries) return false;
    // The offset is the data size before the append below: with 2-byte values the third name gets
    // offset 4.
    TEntry e{s, uint64_t(data_.size()), CheckOf(s)};
    buckets_[BucketOf(s)].push_back(e);
    recent_->Put(s, OffsetToSlot(e.offset));
    data_.append(static_cast<const char*>(value), size);
    ++entryCount_;
    return true;
}

bool THashTable::Get(const std::string& name, void* buffer, uint32_t size) {
    auto at = Locate(name);
    if (!at) return false;
    if (buffer && size > 0) {
        // Comparing by subtraction avoids a sum that could overflow; the first test keeps the
        // subtraction from wrapping.
        if (*at > data_.size() || data_.size() - *at < size) return false;
        std::memcpy(buffer, data_.data() + *at, size);
    }
    return true;
}

// The value pointers lead straight into data_, so they must not be kept past a change to the
// table.
void THashTable::ForEach(const std::function<void(const std::string&, const uint8_t*)>& visit) const {
    for (const auto& bucket : buckets_)
        for (const TEntry& e : bucket) visit(e.name, reinterpret_cast<const uint8_t*>(data_.data()) + e.offset);
}

bool THashTable::LoadFromFile(const std::filesystem::path& file) {
    // A missing file leaves the present contents untouched, whereas an unreadable one empties the
    // table.
    if (!platform::IsRegularFile(file)) return false;
    std::string bytes;
    if (!platform::ReadFileBytes(file, bytes)) {
        Clear();
        BadTable("cannot read " + file.string());
    }
    TMemoryStream stream(std::move(bytes));
    try {
        return LoadFromStream(stream);
    } catch (const EHashTableError& e) {
        // Keeps the text the engine shows and puts the file's path in front of the detail.
        throw EHashTableError(e.what(), file.string() + ": " + e.Detail());
    }
}

bool THashTable::LoadFromStream(TMemoryStream& stream) {
    Clear();
    if (stream.Remaining() < kHeaderSize)
        BadTable("header needs 32 bytes, " + std::to_string(stream.Remaining()) + " remain");
    TStreamReader r(stream, "hash table");
    std::string version = r.Bytes(kVersionSize);
    // Cuts the text at its first zero byte, which drops the padding.
    version.resize(std::strlen(version.c_str()));
    version = LowerCaseName(version);
    bool storesChecks;
    if (version == "hashver1.3")
        storesChecks = true;
    else if (version == "hashver1.2")
        storesChecks = false;
    else
        BadTable("unknown version text");
    const int32_t bucketCount = r.I32();
    // A name's bucket depends on the bucket count, so a 512-bucket file cannot serve a 256-bucket
    // table.
    if (bucketCount != bucketCount_)
        throw EHashTableError(BadSizeText(), "file has " + std::to_string(bucketCount) + " buckets, table " +
                                                 std::to_string(bucketCount_));
    const uint32_t entryCount = r.U32();
    const uint32_t dataLength = r.U32();
    const uint32_t bodyLength = r.U32();
    if (entryCount > kMaxEntries) BadTable("entry count " + std::to_string(entryCount) + " above 65535");
    if (bodyLength > r.Remaining())
        BadTable("body length " + std::to_string(bodyLength) + " but " + std::to_string(r.Remaining()) +
                 " bytes remain");
    std::string body = r.Bytes(bodyLength);
    BlockScramble(body.data(), body.size(), true, format::kTableFileKey);
    std::string plain;
    if (!PairExpandBytes(body, plain)) BadTable("body does not expand");
    TMemoryStream plainStream(std::move(plain));
    try {
        LoadBody(plainStream, storesChecks, dataLength);
    } catch (const EHashTableError&) {
        Clear();
        throw;
    } catch (const EZuvError& e) {
        Clear();
        BadTable(e.what());
    }
    if (entryCount_ != entryCount) {
        // Saved first because Clear sets entryCount_ to zero.
        const uint32_t found = entryCount_;
        Clear();
        BadTable("buckets hold " + std::to_string(found) + " entries, header says " + std::to_string(entryCount));
    }
    return true;
}

void THashTable::LoadBody(TMemoryStream& body, bool storesChecks, uint32_t dataLength) {
    TStreamReader r(body, "hash table body");
    for (int32_t b = 0; b < bucketCount_; ++b) {
        const uint16_t count = r.U16();
        if (entryCount_ + count > kMaxEntries) BadTable("bucket counts pass 65535 entries");
        auto& bucket = buckets_[size_t(b)];
        for (uint16_t i = 0; i < count; ++i) {
            TEntry e;
            e.name = ReadWordString(body, "entry name");
            e.offset = r.U64();
            // Version 1.2 files hold no check, so it is computed from the name as stored.
            e.check = storesChecks ? r.I32() : CheckOf(e.name);
            // The whole value must fit: with 10 data bytes and 2-byte values, offset 8 passes and
            // 9 fails. Add relies on this when it overwrites a loaded value.
            if (e.offset > dataLength || dataLength - e.offset < valueSize_)
                BadTable("value of \"" + e.name + "\" at offset " + std::to_string(e.offset) +
                         " lies outside the data area of " + std::to_string(dataLength) + " bytes");
            bucket.push_back(std::move(e));
            ++entryCount_;
        }
    }
    // The data area follows the last bucket, which is why offsets are checked against its
    // announced length before it is read.
    if (dataLength > 0) data_ = r.Bytes(dataLength);
}

bool THashTable::SaveToStream(TMemoryStream* stream) const {
    if (!stream) return false;
    TMemoryStream plain;
    TStreamWriter w(plain);
    for (const auto& bucket : buckets_) {
        // The cast loses nothing, as the whole table holds at most 65535 entries.
        w.U16(uint16_t(bucket.size()));
        for (const TEntry& e : bucket) {
            WriteWordString(&plain, e.name);
            w.U64(e.offset);
            w.I32(e.check);
        }
    }
    w.Bytes(data_);
    // Decided before anything goes to the caller's stream, so a refusal leaves that stream
    // unchanged.
    if (plain.Size() > kPairExpandLimit) return false;  // no reader could expand it again
    std::string body = PairCompressBytes(plain.Bytes());
    BlockScramble(body.data(), body.size(), false, format::kTableFileKey);

    TStreamWriter out(*stream);
    std::string version = "HashVer1.3";
    version.resize(kVersionSize, '\0');
    out.Bytes(version);
    out.I32(bucketCount_);
    out.U32(entryCount_);
    out.U32(uint32_t(data_.size()));
    out.U32(uint32_t(body.size()));
    out.Bytes(body);
    return true;
}

}  // namespace zuv
