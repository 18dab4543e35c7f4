// Pack archives: `TFilePack` reads one archive file of version 1.0, 2.0 or 3.0; `THashFilePack`
// pairs an archive with the optional external name index in a ".hash" file beside it. The engine
// only reads archives; uFilePackWriter.h builds them.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

class THashTable;

// Whether entries are checksum-verified as they are read (the user setting that enables data
// checks). Off until start-up switches it on.
void SetFilePackChecksumCheck(bool on);
bool FilePackChecksumCheck();

// Entries of this size or more are never checksum-verified.
inline constexpr uint32_t kChecksumSizeLimit = 0x1000000;
inline constexpr size_t kFooterSize10 = 28;
inline constexpr size_t kFooterSize20 = 1088;

// Raised by `THashFilePack::Read` when reading an entry fails; `what()` is the text the engine
// shows ("パッケージからの読み込みに失敗しました:" and the entry name), `Detail()` the cause.
class EPackReadError : public EZuvError {
public:
    EPackReadError(const std::string& message, std::string detail)
        : EZuvError(message), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

// Where an archive's bytes come from: a file on disk, or memory (tests and fuzzing).
class TPackSource {
public:
    virtual ~TPackSource() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Exists() const = 0;
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at pos into dst; false on any error or short read.
    virtual bool ReadAt(uint64_t pos, void* dst, size_t n) = 0;
    virtual std::string Describe() const = 0;
    // The system's reason for the last failed Open or ReadAt, if it gave one.
    virtual std::string Reason() const { return {}; }
};

class TFilePack {
public:
    struct TEntryRecord {
        uint64_t position = 0;
        int32_t size = 0;  // a negative size is damage
        uint32_t reserved = 0;
        uint32_t compressed = 0;
        uint32_t scrambled = 0;
        uint32_t checksum = 0;
    };

    // Opens the archive. An unrecognised or damaged file sets `OpenFailed` (with the reason in
    // `OpenError`). A damaged embedded name index raises EHashTableError, as the table does.
    TFilePack(const std::filesystem::path& file, bool keepOpen);
    TFilePack(std::unique_ptr<TPackSource> source, bool keepOpen);
    static std::unique_ptr<TFilePack> FromBytes(std::string bytes);
    ~TFilePack();
    TFilePack(const TFilePack&) = delete;
    TFilePack& operator=(const TFilePack&) = delete;

    bool OpenFailed() const { return openFailed_; }
    const std::string& OpenError() const { return openError_; }
    int Version() const { return version_; }  // 10, 20 or 30
    uint32_t EntryCount() const { return uint32_t(names_.size()); }
    const std::string& EntryName(uint32_t number) const { return names_[number]; }
    const TEntryRecord& Record(uint32_t number) const { return records_[number]; }
    uint32_t ArchiveKey() const { return key_; }
    const std::array<uint8_t, 256>& KeyMaterial() const { return keyMaterial_; }
    const THashTable* EmbeddedIndex() const { return index_.get(); }
    uint64_t FileLength() const { return fileLength_; }
    std::string Describe() const;

    // Entry number for the name (compared after LowerCaseName), or -1.
    int64_t IndexOf(const std::string& name);
    bool Contains(const std::string& name) { return IndexOf(name) != -1; }
    // A new stream positioned at 0, or null for a bad number, a record that lies outside the file,
    // a checksum mismatch (after the notifications) or stored bytes that do not expand.
    // Raises EZuvError when the file cannot be read.
    TMemoryStreamPtr ReadEntry(int64_t number);
    TMemoryStreamPtr Read(const std::string& name) { return ReadEntry(IndexOf(name)); }
    // The entry's bytes as they lie in the file (for verification tools). False for a bad number
    // or a record outside the file; raises EZuvError when the file cannot be read.
    bool ReadStored(int64_t number, std::string& out);
    bool IsAvailable() const;

    // Checksum-failure notifications, each called with the entry name when set: the event first,
    // then the plain routine.
    std::function<void(const std::string& name)> onChecksumFailure;
    void (*checksumFailureRoutine)(const std::string& name) = nullptr;

private:
    void Open();
    void Fail(const std::string& why);
    void ReadIndex(uint64_t position, uint32_t count, uint32_t nameKey);
    bool RecordInFile(const TEntryRecord& r) const;
    void CloseUnlessKept();

    std::unique_ptr<TPackSource> source_;
    bool keepOpen_;
    bool openFailed_ = false;
    std::string openError_;
    int version_ = 0;
    uint64_t indexPosition_ = 0;
    uint64_t fileLength_ = 0;
    std::vector<TEntryRecord> records_;
    std::vector<std::string> names_;
    std::unique_ptr<THashTable> index_;
    std::array<uint8_t, 256> keyMaterial_{};
    uint32_t key_ = 0;
};

class THashFilePack {
public:
    // The ".hash" and ".pack" names come from the pack name by replacing its extension.
    THashFilePack(const std::filesystem::path& packName, bool keepOpen);
    // Both files named explicitly (the data lookup finds them without regard to letter case).
    // An empty hash path means no external index.
    THashFilePack(const std::filesystem::path& packFile, const std::filesystem::path& hashFile, bool keepOpen);
    // An archive and, when `hash` is given, its external index held in memory (tests and fuzzing).
    static std::unique_ptr<THashFilePack> FromBytes(std::string pack, const std::string* hash);
    ~THashFilePack();
    THashFilePack(const THashFilePack&) = delete;
    THashFilePack& operator=(const THashFilePack&) = delete;

    bool OpenFailed() const { return openFailed_; }
    const std::string& OpenError() const { return openError_; }
    bool Contains(const std::string& name);
    // Null when absent or when the entry reads as null; raises EPackReadError when reading fails.
    TMemoryStreamPtr Read(const std::string& name);
    bool IsAvailable() const;
    // The entry number the engine reads for the name: from the external index when there is one
    // (it is then the only index consulted), else from the archive. -1 when absent.
    int64_t IndexOf(const std::string& name);

    TFilePack* Archive() { return archive_.get(); }
    THashTable* ExternalIndex() { return external_.get(); }
    const std::filesystem::path& PackFile() const { return packFile_; }
    const std::filesystem::path& HashFile() const { return hashFile_; }

private:
    THashFilePack() = default;
    void Open(bool keepOpen);
    void Attach(const std::function<void(THashTable&)>& loadIndex,
                const std::function<std::unique_ptr<TFilePack>()>& makeArchive);

    bool openFailed_ = false;
    std::string openError_;
    std::unique_ptr<THashTable> external_;
    std::unique_ptr<TFilePack> archive_;
    std::filesystem::path packFile_, hashFile_;
};

}  // namespace zuv
