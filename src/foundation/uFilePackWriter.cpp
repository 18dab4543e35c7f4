/*
 * Builds a pack archive strictly front to back, into a file or into memory. BeginFile or
 * BeginMemory clears the previous build, Add or AddPrepared appends the stored bytes of one entry,
 * and Finish appends the index, the name index and the footer. offset_ counts the bytes written
 * and so gives each part its position. records_ and info_ grow together, and an entry's place in
 * them is its number in both name indexes. They outlive Finish, so the external index can still be
 * made until the next build or Abort clears them.
 */
#include "foundation/uFilePackWriter.h"

#include <algorithm>
#include <stdexcept>

#include "ZuvFormatConstants.h"
#include "foundation/uDataLookup.h"
#include "foundation/uHashTable.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"

namespace zuv {
namespace {

// The highest number in use is 65534: two bytes could hold one more, but THashTable stops at 65535
// names.
constexpr uint32_t kIndexedEntryLimit = 65535;  // entry numbers of a name index
constexpr size_t kEntrySizeLimit = 0x7FFFFFFF;  // stored sizes are signed 32-bit

// Returns false so that a caller can report and leave in one statement; a null error only drops
// the text.
bool SetError(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The 14 characters are padded with zero bytes to the fixed 16 that the footer gives them.
std::string SignatureText(int version) {
    std::string text = version == 10 ? "FilePackVer1.0" : version == 20 ? "FilePackVer2.0" : "FilePackVer3.0";
    text.resize(16, '\0');
    return text;
}

}  // namespace

// Defined here so that the header needs nothing from the platform layer. The unique_ptr needs the
// full type where it is destroyed, so the destructor has to stay below this point.
struct TFilePackWriter::TFileSink {
    platform::TAtomicFileWriter out;
};

TFilePackWriter::TFilePackWriter(int version, const std::array<uint8_t, 256>& keyMaterial) : version_(version) {
    if (version != 10 && version != 20 && version != 30)
        throw std::invalid_argument("pack version must be 10, 20 or 30");
    keyMaterial_.fill(0);
    key_ = 0;
    nameKey_ = format::kNameKey;
    if (version == 30) {
        keyMaterial_ = keyMaterial;
        // The footer carries the key material, so a reader can compute the same 28-bit key from
        // it. For the other versions the caller's material is ignored.
        key_ = UnitChecksum(keyMaterial_.data(), keyMaterial_.size()) & 0x0FFFFFFFu;
        nameKey_ = key_;
    }
}

TFilePackWriter::~TFilePackWriter() { Abort(); }

bool TFilePackWriter::BeginFile(const std::filesystem::path& file, std::string* error) {
    Abort();
    file_ = std::make_unique<TFileSink>();
    std::string why;
    if (!file_->out.Begin(file, &why)) {
        file_.reset();
        return SetError(error, "cannot create the archive: " + why);
    }
    toMemory_ = false;
    started_ = true;
    return true;
}

void TFilePackWriter::BeginMemory() {
    Abort();
    memory_.clear();
    toMemory_ = true;
    started_ = true;
}

// Leaves memory_ alone, so the bytes of a finished memory build stay available until the next
// BeginMemory.
void TFilePackWriter::Abort() {
    file_.reset();  // an unfinished archive's temporary file goes with it
    started_ = false;
    offset_ = 0;
    records_.clear();
    info_.clear();
    names_.clear();
}

bool TFilePackWriter::Write(std::string_view bytes, std::string* error) {
    if (toMemory_) {
        memory_.append(bytes);
    } else {
        std::string why;
        if (!file_->out.Write(bytes, &why)) return SetError(error, "cannot write the archive: " + why);
    }
    offset_ += bytes.size();
    return true;
}

// Duplicates are judged by the stored name, so two names that differ only in letter case collide.
// Version 1.0 has no embedded name index and therefore no entry limit here; ExternalIndex makes
// its own check.
bool TFilePackWriter::Check(const std::string& name, const std::string& stored, uint64_t plainSize,
                            std::string* error) const {
    if (!started_) return SetError(error, "the archive was not begun");
    if (stored.empty()) return SetError(error, "empty entry name \"" + name + "\"");
    if (stored.size() > kWordStringMax) return SetError(error, "entry name longer than 65535 bytes");
    if (names_.count(stored)) return SetError(error, "duplicate entry name \"" + stored + "\"");
    if (version_ != 10 && records_.size() >= kIndexedEntryLimit)
        return SetError(error, "more than 65535 entries for a name index at \"" + stored + "\"");
    if (plainSize > kEntrySizeLimit) return SetError(error, "entry \"" + stored + "\" is larger than 2 GiB");
    return true;
}

bool TFilePackWriter::Add(const std::string& name, std::string_view bytes, bool compress, bool scramble,
                          std::string* error) {
    // checked first as well, so that a refused entry is never compressed or copied
    if (!Check(name, PackEntryName(name), bytes.size(), error)) return false;
    return AddPrepared(name, Prepare(bytes, compress, scramble), error);
}

TPreparedEntry TFilePackWriter::Prepare(std::string_view bytes, bool compress, bool scramble) const {
    TPreparedEntry e;
    if (bytes.size() > kEntrySizeLimit) {  // refused by AddPrepared; not worth a copy
        // Clamped because a plain cast would wrap: 5 GiB would become 1 GiB and pass Check, while
        // UINT32_MAX is still refused.
        e.plainSize = uint32_t(std::min<uint64_t>(bytes.size(), UINT32_MAX));
        return e;
    }
    e.plainSize = uint32_t(bytes.size());
    if (compress && bytes.size() <= kPairExpandLimit) {
        std::string packed = PairCompressBytes(bytes);
        // Equal size counts as no gain, so an empty entry is stored uncompressed.
        if (packed.size() < bytes.size()) {
            e.data = std::move(packed);
            e.compressed = true;
        }
    }
    if (!e.compressed) e.data.assign(bytes);
    e.scrambled = scramble;
    // Scrambling follows compression and the checksum covers the result, so stored bytes can be
    // verified before either step is undone.
    if (scramble) BlockScramble(e.data.data(), e.data.size(), false, key_);
    e.checksum = UnitChecksum(e.data.data(), e.data.size());
    return e;
}

bool TFilePackWriter::AddPrepared(const std::string& name, TPreparedEntry entry, std::string* error) {
    const std::string stored = PackEntryName(name);
    if (!Check(name, stored, entry.plainSize, error)) return false;
    TFilePack::TEntryRecord rec;
    // Taken before Write moves offset_: after a first entry of 100 stored bytes, the second gets
    // position 100.
    rec.position = offset_;
    rec.size = int32_t(entry.data.size());
    // The engine never reads this field; the size the entry was packed from lets a checker see a
    // wrong "compressed" or "scrambled" flag, which the checksum of the stored bytes cannot.
    rec.reserved = entry.plainSize;
    rec.compressed = entry.compressed ? 1 : 0;
    rec.scrambled = entry.scrambled ? 1 : 0;
    rec.checksum = entry.checksum;
    // The lists are touched only once the bytes are written, so a failed write adds no record or
    // name.
    if (!Write(entry.data, error)) return false;
    records_.push_back(rec);
    info_.push_back({stored, entry.plainSize, uint32_t(entry.data.size()), entry.compressed, entry.scrambled});
    names_.insert(stored);
    return true;
}

bool TFilePackWriter::Finish(std::string* error) {
    if (!started_) return SetError(error, "the archive was not begun");
    const uint64_t indexPosition = offset_;
    TMemoryStream index;
    TStreamWriter w(index);
    for (size_t i = 0; i < records_.size(); ++i) {
        WriteWordString(index, TextScramble(info_[i].name, nameKey_));
        const auto& rec = records_[i];
        w.U64(rec.position);
        w.I32(rec.size);
        w.U32(rec.reserved);
        w.U32(rec.compressed);
        w.U32(rec.scrambled);
        w.U32(rec.checksum);
    }
    if (!Write(index.Bytes(), error)) return false;

    TMemoryStream footer;
    TStreamWriter f(footer);
    if (version_ == 10) {
        f.Bytes(SignatureText(10));
    } else {
        THashTable table(256, 2);
        for (size_t i = 0; i < info_.size(); ++i) {
            // Low byte first: entry 300 is stored as 0x2C, 0x01.
            const uint8_t number[2] = {uint8_t(i), uint8_t(i >> 8)};
            table.Add(info_[i].name, number, 2);
        }
        TMemoryStream tableBytes;
        if (!table.SaveToStream(&tableBytes)) return SetError(error, "the name index is too large");
        if (!Write(tableBytes.Bytes(), error)) return false;

        std::string block(format::kArchiveSignature);
        BlockScramble(block.data(), block.size(), false, key_);
        f.Bytes(block);
        // From here the footer takes 1056 bytes (4 + 256 + 768 + 16 + 4 + 8), so kFooterSize20
        // leaves 32 for the signature block.
        f.U32(uint32_t(tableBytes.Size()));
        f.Bytes(std::string_view(reinterpret_cast<const char*>(keyMaterial_.data()), keyMaterial_.size()));
        f.Bytes(std::string(768, '\0'));
        f.Bytes(SignatureText(version_));
    }
    // Either footer ends in the same 28 bytes: signature text, entry count, index position. The
    // version can thus be read at a fixed distance from the end of the file.
    f.U32(uint32_t(records_.size()));
    f.U64(indexPosition);
    if (!Write(footer.Bytes(), error)) return false;

    if (file_) {
        std::string why;
        const bool moved = file_->out.Commit(&why);
        file_.reset();
        if (!moved) return SetError(error, "cannot move the archive into place: " + why);
    }
    started_ = false;
    return true;
}

std::unique_ptr<THashTable> TFilePackWriter::ExternalIndex() const {
    // A version 1.0 archive may hold more entries than two-byte numbers can name.
    if (info_.size() > kIndexedEntryLimit) return nullptr;
    auto table = std::make_unique<THashTable>(512, 2);
    for (size_t i = 0; i < info_.size(); ++i) {
        const uint8_t number[2] = {uint8_t(i), uint8_t(i >> 8)};
        table->Add(info_[i].name, number, 2);
    }
    return table;
}

bool TFilePackWriter::WriteExternalIndex(const std::filesystem::path& hashFile, std::string* error) const {
    auto table = ExternalIndex();
    if (!table) return SetError(error, "more than 65535 entries for a name index");
    TMemoryStream bytes;
    if (!table->SaveToStream(&bytes)) return SetError(error, "the name index is too large");
    std::string why;
    if (!platform::WriteFileAtomic(hashFile, bytes.Bytes(), &why))
        return SetError(error, "cannot write " + hashFile.string() + ": " + why);
    return true;
}

}  // namespace zuv
