// A persistent map from lower-cased names to small fixed-size values, kept back to back in one
// data area. It is the name index of pack archives (2-byte entry numbers) and the store of the
// label log (4-byte values), and it is saved as a compressed, scrambled table file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

class TStringCache;

// Raised by `LoadFromStream`. `what()` is one of the two texts the engine shows for a bad table
// ("ファイルヘッダが異なります" for anything damaged, "ハッシュテーブルの大きさが異なります" for a
// table of another size); `Detail()` says what exactly was wrong and where, for logs and tools.
class EHashTableError : public EZuvError {
public:
    EHashTableError(const std::string& message, std::string detail)
        : EZuvError(message), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

class THashTable {
public:
    static constexpr uint32_t kMaxEntries = 65535;

    // Every value of a table has the same size (2 bytes for pack indexes, 4 for the label log):
    // values are overwritten in place, so a second size would run into the neighbouring value.
    THashTable(int32_t bucketCount, uint32_t valueSize);
    ~THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    void Clear();
    // False when the size is not the table's value size, or when the name is new and the table
    // already holds 65535 entries. An existing name gets the new value in place.
    bool Add(const std::string& name, const void* value, uint32_t size);
    // False when absent. Copies `size` bytes of the value (nothing for a null buffer or size 0).
    bool Get(const std::string& name, void* buffer, uint32_t size);
    // The offset of the value in the data area.
    std::optional<uint64_t> Locate(const std::string& name);

    // False when the file does not exist; raises like `LoadFromStream` when it is damaged.
    bool LoadFromFile(const std::filesystem::path& file);
    // Reads a table file at the stream's position. Raises EHashTableError for a bad header, a
    // table of another bucket count, or any damage in the body; the table is then empty.
    bool LoadFromStream(TMemoryStream& stream);
    // Always writes version 1.3. False for a null stream, or when the body is too large for a
    // reader to expand again.
    bool SaveToStream(TMemoryStream* stream) const;

    int32_t BucketCount() const { return bucketCount_; }
    uint32_t EntryCount() const { return entryCount_; }
    uint32_t ValueSize() const { return valueSize_; }
    // Every entry in bucket order, with a pointer to its value (ValueSize bytes).
    void ForEach(const std::function<void(const std::string& name, const uint8_t* value)>& visit) const;

    // The two hashes of a lower-cased name.
    uint32_t BucketOf(const std::string& lowerName) const;
    static int32_t CheckOf(const std::string& lowerName);

private:
    struct TEntry {
        std::string name;
        uint64_t offset = 0;
        int32_t check = 0;
    };
    std::optional<uint64_t> LocateLower(const std::string& lowerName);
    void LoadBody(TMemoryStream& body, bool storesChecks, uint32_t dataLength);

    int32_t bucketCount_;
    uint32_t valueSize_;
    std::vector<std::vector<TEntry>> buckets_;
    std::string data_;
    uint32_t entryCount_ = 0;
    std::unique_ptr<TStringCache> recent_;
};

}  // namespace zuv
