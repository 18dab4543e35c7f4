// Builds pack archives that `TFilePack` reads: entry data, then the index, then (versions 2.0 and
// 3.0) the embedded name index, then the footer; optionally the external ".hash" name index. Used
// by the pack tool and by tests that need a game packed.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/uFilePack.h"

namespace zuv {

class THashTable;

struct TPackEntryInfo {
    std::string name;         // as stored
    uint32_t plainSize = 0;   // before compression
    uint32_t storedSize = 0;  // as stored in the archive
    bool compressed = false;
    bool scrambled = false;
};

// An entry's stored bytes, made ready apart from the archive (see TFilePackWriter::Prepare).
struct TPreparedEntry {
    std::string data;        // as stored: compressed and/or scrambled
    uint32_t plainSize = 0;  // before compression
    bool compressed = false;
    bool scrambled = false;
    uint32_t checksum = 0;
};

class TFilePackWriter {
public:
    // version: 10, 20 or 30. Key material only matters for version 3.0.
    explicit TFilePackWriter(int version, const std::array<uint8_t, 256>& keyMaterial = {});
    ~TFilePackWriter();
    TFilePackWriter(const TFilePackWriter&) = delete;
    TFilePackWriter& operator=(const TFilePackWriter&) = delete;

    // Writes to a temporary file beside `file`, which `Finish` renames into place (so a failed
    // build never leaves a half-written archive under the real name).
    bool BeginFile(const std::filesystem::path& file, std::string* error = nullptr);
    // Writes to memory; `Finish` then makes `Bytes` available.
    void BeginMemory();

    // Adds an entry. The name is stored as the data lookup asks for it: normalised and lower-cased
    // (PackEntryName). Compression is kept only where it makes the entry smaller and the entry is
    // within what the expander accepts. False (with the reason) for an empty or duplicate name, an
    // entry over 2 GiB, too many entries for a name index, or a write error.
    bool Add(const std::string& name, std::string_view bytes, bool compress, bool scramble,
             std::string* error = nullptr);
    // Add in two halves, so that the costly one runs on many threads while the entries still
    // land in a fixed order: Prepare compresses, scrambles and checksums and touches no state of
    // the writer (any number of threads may call it at once); AddPrepared appends the result
    // with the checks and the outcome of Add.
    TPreparedEntry Prepare(std::string_view bytes, bool compress, bool scramble) const;
    bool AddPrepared(const std::string& name, TPreparedEntry entry, std::string* error = nullptr);
    bool Finish(std::string* error = nullptr);
    // Drops a file build (removes the temporary file).
    void Abort();

    // After Finish: the archive bytes of a memory build.
    const std::string& Bytes() const { return memory_; }
    // The external name index (512 buckets) for the entries added so far.
    std::unique_ptr<THashTable> ExternalIndex() const;
    // Writes the external name index as a table file.
    bool WriteExternalIndex(const std::filesystem::path& hashFile, std::string* error = nullptr) const;

    int Version() const { return version_; }
    uint32_t ArchiveKey() const { return key_; }
    const std::vector<TPackEntryInfo>& Entries() const { return info_; }

private:
    bool Write(std::string_view bytes, std::string* error);
    bool Check(const std::string& name, const std::string& stored, uint64_t plainSize, std::string* error) const;

    int version_;
    std::array<uint8_t, 256> keyMaterial_;
    uint32_t key_;
    uint32_t nameKey_;
    bool toMemory_ = false;
    bool started_ = false;
    std::string memory_;
    struct TFileSink;
    std::unique_ptr<TFileSink> file_;
    uint64_t offset_ = 0;
    std::vector<TFilePack::TEntryRecord> records_;
    std::vector<TPackEntryInfo> info_;
    std::unordered_set<std::string> names_;
};

}  // namespace zuv
