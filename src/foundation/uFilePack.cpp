/*
 * Reads pack archives from disk or from memory. TFilePack decodes the footer and the entry index
 * of a TPackSource into two parallel lists, finds an entry number for a name, and turns the stored
 * bytes of that entry into a plain stream. THashFilePack wraps one such archive and an optional
 * external name index, which replaces the archive's own lookup when present. It records opening
 * failures as a flag with a reason, so OpenFailed has to be asked after construction.
 */
#include "foundation/uFilePack.h"

#include <algorithm>
#include <cstring>

#include "ZuvFormatConstants.h"
#include "foundation/uHashTable.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

bool gChecksumCheck = false;

// One record is an 8-byte position and five 4-byte fields: 8 + 5 * 4 = 28.
constexpr size_t kRecordSize = 28;
constexpr size_t kSignatureTextSize = 16;
constexpr int32_t kEmbeddedBuckets = 256;
constexpr int32_t kExternalBuckets = 512;
// A name index stores an entry number in two bytes, low byte first, so it can reach entries 0 to
// 65535.
constexpr uint32_t kIndexValueSize = 2;

class TDiskSource : public TPackSource {
public:
    explicit TDiskSource(std::filesystem::path path) : path_(std::move(path)) {}
    bool Open() override { return in_.IsOpen() || in_.Open(path_); }
    void Close() override { in_.Close(); }
    bool Exists() const override { return platform::IsRegularFile(path_); }
    uint64_t Size() const override { return in_.Size(); }
    bool ReadAt(uint64_t pos, void* dst, size_t n) override { return in_.ReadAt(pos, dst, n); }
    std::string Describe() const override { return path_.string(); }
    std::string Reason() const override { return in_.Error(); }

private:
    std::filesystem::path path_;
    platform::TFileReader in_;
};

class TMemorySource : public TPackSource {
public:
    explicit TMemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Open() override { return true; }
    void Close() override {}
    bool Exists() const override { return true; }
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t pos, void* dst, size_t n) override {
        // Testing `pos` first keeps the unsigned subtraction from wrapping. With 10 bytes held, a
        // read of 4 at position 8 is refused because only 2 remain.
        if (pos > bytes_.size() || bytes_.size() - pos < n) return false;
        if (n) std::memcpy(dst, bytes_.data() + pos, n);
        return true;
    }
    std::string Describe() const override { return "archive in memory"; }

private:
    std::string bytes_;
};

// ": reason" when the source gave one.
std::string Because(const TPackSource& source) {
    const std::string why = source.Reason();
    return why.empty() ? std::string() : ": " + why;
}

std::string ZeroTerminated(std::string text) {
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

void SetFilePackChecksumCheck(bool on) { gChecksumCheck = on; }
bool FilePackChecksumCheck() { return gChecksumCheck; }

// ---- TFilePack ---------------------------------------------------------------------------------

TFilePack::TFilePack(const std::filesystem::path& file, bool keepOpen)
    : TFilePack(std::make_unique<TDiskSource>(file), keepOpen) {}

TFilePack::TFilePack(std::unique_ptr<TPackSource> source, bool keepOpen)
    : source_(std::move(source)), keepOpen_(keepOpen) {
    Open();
}

std::unique_ptr<TFilePack> TFilePack::FromBytes(std::string bytes) {
    return std::make_unique<TFilePack>(std::make_unique<TMemorySource>(std::move(bytes)), true);
}

TFilePack::~TFilePack() = default;

std::string TFilePack::Describe() const { return source_->Describe(); }

// Leaves an archive without entries: after this IndexOf gives -1 and ReadStored refuses every
// number. The source is closed even when `keepOpen_` is set.
void TFilePack::Fail(const std::string& why) {
    openFailed_ = true;
    openError_ = Describe() + ": " + why;
    records_.clear();
    names_.clear();
    index_.reset();
    source_->Close();
}

void TFilePack::CloseUnlessKept() {
    if (!keepOpen_) source_->Close();
}

// Works from the end of the file. The last kFooterSize10 bytes start the same way in all three
// versions, with the signature text, the entry count and the index position; the signature then
// decides what else is read. Fail does not throw, so after it the constructor still returns
// normally.
void TFilePack::Open() {
    if (!source_->Open()) return Fail("cannot open the file" + Because(*source_));
    fileLength_ = source_->Size();
    if (fileLength_ < kFooterSize10)
        return Fail("file of " + std::to_string(fileLength_) + " bytes is shorter than a footer");

    std::string tail(kFooterSize10, '\0');
    if (!source_->ReadAt(fileLength_ - kFooterSize10, tail.data(), tail.size())) return Fail("cannot read the footer" + Because(*source_));
    TMemoryStream tailStream(std::move(tail));
    TStreamReader t(tailStream, "footer");
    const std::string signature = LowerCaseName(ZeroTerminated(t.Bytes(kSignatureTextSize)));
    const uint32_t count = t.U32();
    indexPosition_ = t.U64();

    // Version 1.0 has no embedded name table, so `index_` stays null and IndexOf searches `names_`
    // in order.
    if (signature == "filepackver1.0") {
        version_ = 10;
        keyMaterial_.fill(0);
        key_ = 0;
        ReadIndex(indexPosition_, count, format::kNameKey);
    } else if (signature == "filepackver2.0" || signature == "filepackver3.0") {
        version_ = signature == "filepackver2.0" ? 20 : 30;
        if (fileLength_ < kFooterSize20)
            return Fail("file of " + std::to_string(fileLength_) + " bytes is shorter than a version " +
                        (version_ == 20 ? "2.0" : "3.0") + " footer");
        std::string footer(kFooterSize20, '\0');
        if (!source_->ReadAt(fileLength_ - kFooterSize20, footer.data(), footer.size()))
            return Fail("cannot read the footer" + Because(*source_));
        keyMaterial_.fill(0);
        key_ = 0;
        if (version_ == 30) {
            // The key material follows the 32-byte signature block and the 4-byte index length: 32
            // + 4 = 36. The key must be ready before the signature block is unscrambled below;
            // version 2.0 keeps key 0.
            std::memcpy(keyMaterial_.data(), footer.data() + 36, keyMaterial_.size());
            key_ = UnitChecksum(keyMaterial_.data(), keyMaterial_.size()) & 0x0FFFFFFFu;
        }
        // Unscrambles a copy, so the footer stays as stored. A block that does not match ends the
        // opening before any index is read.
        std::string block = footer.substr(0, 32);
        BlockScramble(block.data(), block.size(), true, key_);
        if (block != format::kArchiveSignature) return Fail("signature block does not match");
        TMemoryStream footerStream(std::move(footer));
        footerStream.Seek(32);
        const uint32_t indexLength = TStreamReader(footerStream, "footer").U32();
        const uint64_t beforeFooter = fileLength_ - kFooterSize20;
        if (indexLength > beforeFooter)
            return Fail("name index of " + std::to_string(indexLength) + " bytes does not fit before the footer");
        std::string tableBytes(indexLength, '\0');
        if (!source_->ReadAt(beforeFooter - indexLength, tableBytes.data(), tableBytes.size()))
            return Fail("cannot read the name index" + Because(*source_));
        index_ = std::make_unique<THashTable>(kEmbeddedBuckets, kIndexValueSize);
        TMemoryStream tableStream(std::move(tableBytes));
        // An error here leaves the constructor as an exception instead of going through Fail;
        // THashFilePack::Attach catches it.
        index_->LoadFromStream(tableStream);  // a damaged table raises, as the table does
        ReadIndex(indexPosition_, count, version_ == 30 ? key_ : format::kNameKey);
    } else {
        return Fail("not a pack archive (unknown footer text)");
    }
    if (!openFailed_) CloseUnlessKept();
}

void TFilePack::ReadIndex(uint64_t position, uint32_t count, uint32_t nameKey) {
    // The index is read up to the end of the file: what follows it (name index, footer) is
    // simply not consumed, and no writer has to place it at one particular spot.
    // Each entry needs at least its name length and its record.
    constexpr uint64_t kMinEntry = 2 + kRecordSize;
    // The two limits come to 30 and 65565 bytes per entry. For 3 entries with 500 bytes available,
    // 3 * 30 = 90 fits, and the span is min(500, 196695) = 500.
    constexpr uint64_t kMaxEntry = 2 + 65535 + kRecordSize;
    if (position > fileLength_)
        return Fail("index position " + std::to_string(position) + " lies beyond the end of the file");
    const uint64_t available = fileLength_ - position;
    // This must come before the `reserve` calls: it ties the count to the size of the file, so a
    // damaged count cannot ask for memory without bound. The 64-bit product cannot overflow.
    if (uint64_t(count) * kMinEntry > available)
        return Fail("index of " + std::to_string(count) + " entries does not fit in the " +
                    std::to_string(available) + " bytes after its position");
    const uint64_t span = std::min<uint64_t>(available, uint64_t(count) * kMaxEntry);
    std::string bytes(size_t(span), '\0');
    if (!source_->ReadAt(position, bytes.data(), bytes.size())) return Fail("cannot read the index" + Because(*source_));
    TMemoryStream stream(std::move(bytes));
    TStreamReader r(stream, "index");
    records_.clear();
    names_.clear();
    records_.reserve(count);
    names_.reserve(count);
    try {
        for (uint32_t i = 0; i < count; ++i) {
            names_.push_back(TextScramble(ReadWordString(stream, "entry name"), nameKey));
            TEntryRecord rec;
            rec.position = r.U64();
            rec.size = r.I32();
            rec.reserved = r.U32();
            rec.compressed = r.U32();
            rec.scrambled = r.U32();
            rec.checksum = r.U32();
            records_.push_back(rec);
        }
    } catch (const EZuvError& e) {
        return Fail(std::string("index damaged: ") + e.what());
    }
}

// The name is lower-cased here, while the stored names are compared as they are. With an embedded
// table its answer is final and `names_` is not searched; without one, the first of several equal
// names wins.
int64_t TFilePack::IndexOf(const std::string& name) {
    if (openFailed_) return -1;
    const std::string s = LowerCaseName(name);
    if (index_) {
        uint8_t v[kIndexValueSize];
        if (!index_->Get(s, v, kIndexValueSize)) return -1;
        // Low byte first: the bytes 0x2C and 0x01 give 44 + 256 = 300. A number past the entry
        // list counts as not found.
        const uint32_t number = uint32_t(v[0]) | (uint32_t(v[1]) << 8);
        return number < names_.size() ? int64_t(number) : -1;
    }
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == s) return int64_t(i);
    return -1;
}

// In a file of 100 bytes, a record at position 90 passes with size 10 and fails with size 11. The
// position is tested before the subtraction so that it cannot wrap.
bool TFilePack::RecordInFile(const TEntryRecord& r) const {
    return r.size >= 0 && r.position <= fileLength_ && fileLength_ - r.position >= uint64_t(r.size);
}

// Fetches the bytes exactly as stored. An unknown number or a record outside the file gives false,
// while a failing source raises EZuvError. On success the source is left open, and the caller has
// to call CloseUnlessKept, as ReadEntry does.
bool TFilePack::ReadStored(int64_t number, std::string& out) {
    out.clear();
    if (number < 0 || uint64_t(number) >= records_.size()) return false;
    const TEntryRecord& rec = records_[size_t(number)];
    if (!RecordInFile(rec)) return false;
    if (!source_->Open()) throw EZuvError(Describe() + ": cannot open the file" + Because(*source_));
    out.resize(size_t(rec.size));
    if (!source_->ReadAt(rec.position, out.data(), out.size())) {
        out.clear();
        CloseUnlessKept();
        throw EZuvError(Describe() + ": cannot read entry \"" + names_[size_t(number)] + "\"" + Because(*source_));
    }
    return true;
}

TMemoryStreamPtr TFilePack::ReadEntry(int64_t number) {
    std::string bytes;
    if (!ReadStored(number, bytes)) return nullptr;
    const TEntryRecord& rec = records_[size_t(number)];
    const std::string& name = names_[size_t(number)];
    // The checksum covers the stored bytes, so it must be compared before they are unscrambled or
    // expanded. Entries of kChecksumSizeLimit bytes or more are not compared.
    if (uint32_t(rec.size) < kChecksumSizeLimit && gChecksumCheck &&
        UnitChecksum(bytes.data(), bytes.size()) != rec.checksum) {
        // Closed first, in case a callback does not return.
        CloseUnlessKept();
        if (onChecksumFailure) onChecksumFailure(name);
        if (checksumFailureRoutine) checksumFailureRoutine(name);
        return nullptr;
    }
    CloseUnlessKept();
    // Unscrambling comes before expanding, because in an entry with both flags the scrambled bytes
    // are the compressed ones.
    if (rec.scrambled) BlockScramble(bytes.data(), bytes.size(), true, key_);
    if (rec.compressed) {
        std::string plain;
        if (!PairExpandBytes(bytes, plain)) return nullptr;  // damaged stored bytes read as missing
        bytes = std::move(plain);
    }
    return std::make_unique<TMemoryStream>(std::move(bytes));
}

bool TFilePack::IsAvailable() const { return keepOpen_ || source_->Exists(); }

// ---- THashFilePack -----------------------------------------------------------------------------

THashFilePack::THashFilePack(const std::filesystem::path& packName, bool keepOpen) {
    // Both names come from the one given: "data0.pack", "data0.hash" and plain "data0" lead to the
    // same pair.
    packFile_ = packName;
    packFile_.replace_extension(".pack");
    hashFile_ = packName;
    hashFile_.replace_extension(".hash");
    Open(keepOpen);
}

THashFilePack::THashFilePack(const std::filesystem::path& packFile, const std::filesystem::path& hashFile,
                             bool keepOpen)
    : packFile_(packFile), hashFile_(hashFile) {
    Open(keepOpen);
}

THashFilePack::~THashFilePack() = default;

// A file that does not exist is no failure: its maker stays empty and Attach skips it. Without a
// pack file `archive_` stays null, and lookups find nothing.
void THashFilePack::Open(bool keepOpen) {
    std::function<void(THashTable&)> loadIndex;
    if (!hashFile_.empty() && platform::IsRegularFile(hashFile_))
        loadIndex = [this](THashTable& table) { table.LoadFromFile(hashFile_); };
    std::function<std::unique_ptr<TFilePack>()> makeArchive;
    if (platform::IsRegularFile(packFile_))
        makeArchive = [this, keepOpen] { return std::make_unique<TFilePack>(packFile_, keepOpen); };
    Attach(loadIndex, makeArchive);
}

std::unique_ptr<THashFilePack> THashFilePack::FromBytes(std::string pack, const std::string* hash) {
    std::unique_ptr<THashFilePack> p(new THashFilePack());
    p->packFile_ = "archive in memory";
    std::function<void(THashTable&)> loadIndex;
    if (hash) {
        p->hashFile_ = "index in memory";
        // This lambda and the one passed below refer to the arguments of FromBytes, which works
        // because Attach runs them before it returns.
        loadIndex = [hash](THashTable& table) {
            TMemoryStream stream(*hash);
            table.LoadFromStream(stream);
        };
    }
    p->Attach(loadIndex, [&pack] { return TFilePack::FromBytes(std::move(pack)); });
    return p;
}

// Loads the external index and opens the archive (each when its maker is given), turning their
// failures into `openFailed` with the first reason.
void THashFilePack::Attach(const std::function<void(THashTable&)>& loadIndex,
                           const std::function<std::unique_ptr<TFilePack>()>& makeArchive) {
    if (loadIndex) {
        external_ = std::make_unique<THashTable>(kExternalBuckets, kIndexValueSize);
        try {
            loadIndex(*external_);
        } catch (const EHashTableError& e) {
            // A partly loaded table must not serve lookups. The archive is still opened
            // afterwards, but the reason recorded here stays.
            external_.reset();
            openFailed_ = true;
            openError_ = e.Detail();
        } catch (const EZuvError& e) {
            external_.reset();
            openFailed_ = true;
            openError_ = hashFile_.string() + ": " + e.what();
        }
    }
    if (makeArchive) {
        try {
            archive_ = makeArchive();
            if (archive_->OpenFailed()) {
                openFailed_ = true;
                if (openError_.empty()) openError_ = archive_->OpenError();
            }
        } catch (const EHashTableError& e) {
            openFailed_ = true;
            if (openError_.empty()) openError_ = packFile_.string() + ": embedded name index: " + e.Detail();
        } catch (const EZuvError& e) {
            openFailed_ = true;
            if (openError_.empty()) openError_ = packFile_.string() + ": " + e.what();
        }
    }
}

int64_t THashFilePack::IndexOf(const std::string& name) {
    if (!archive_) return -1;
    // An external index, when present, decides alone: a name it lacks is not looked up in the
    // archive's own index.
    if (!external_) return archive_->IndexOf(name);
    uint8_t v[kIndexValueSize];
    if (!external_->Get(name, v, kIndexValueSize)) return -1;
    // The index is a separate file and may be damaged or stale: a number past the entry table
    // names nothing.
    const uint32_t number = uint32_t(v[0]) | (uint32_t(v[1]) << 8);
    return number < archive_->EntryCount() ? int64_t(number) : -1;
}

bool THashFilePack::Contains(const std::string& name) {
    if (!archive_) return false;
    if (external_) return IndexOf(name) >= 0;
    return archive_->Contains(name);
}

TMemoryStreamPtr THashFilePack::Read(const std::string& name) {
    if (!archive_) return nullptr;
    // A missing name, a failed checksum or damaged compressed data gives null. Exceptions from
    // below become EPackReadError, which names the entry and takes the original text along;
    // OpenData catches just this type.
    try {
        if (external_) {
            const int64_t number = IndexOf(name);
            return number < 0 ? nullptr : archive_->ReadEntry(number);
        }
        return archive_->Read(name);
    } catch (const std::exception& e) {
        static const std::string kText = Cp932(u8"パッケージからの読み込みに失敗しました:");
        throw EPackReadError(kText + name, e.what());
    }
}

bool THashFilePack::IsAvailable() const { return archive_ ? archive_->IsAvailable() : true; }

}  // namespace zuv
