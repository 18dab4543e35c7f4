/*
 * Reads and writes a saved game: a fixed-size header, an optional thumbnail bitmap and the state
 * bytes, wrapped in one sealed block. The header is held in its file form, so the setters write
 * straight into its bytes. A new save needs Prepare and SetState before SaveToStream, which adds
 * the flags and the signature, compresses the state and then scrambles it. Loading checks the
 * seal, the magic and the signature, undoes those two steps in reverse, and replaces the object's
 * contents at the end; a load that ends in Fail leaves the object cleared, with the reason in
 * error_.
 */
#include "system/ZuvSaveData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "ZuvFormatConstants.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"

namespace zuv {
namespace {

// Days since 1 January 1970 of a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is taken to begin in March, which puts the leap day at its end; January and
    // February therefore belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Integer division rounds towards zero, so negative years are shifted to round down: year -1
    // gives -400 / 400, era -1, and year 399 within it.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0 the formula gives the days before the month: 0 for March, 155 / 5 = 31
    // for April.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1 January 1970 the era is 4 and doe is 135080;
    // 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The quotients take out the leap days before the division by 365. Without the last one the
    // era's final day, 146096, would give year 400 instead of 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Month numbers 10 and 11 are January and February, which belong to the next calendar year;
    // the line below adds it.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// 30 December 1899 counted from 1 January 1970.
constexpr int64_t kEpochOffset = -25569;

}  // namespace

// ---- save time -----------------------------------------------------------------------------------

double EncodeSaveTime(const TSaveTime& t) {
    // The result is whole days since 30 December 1899 plus the fraction of the day: noon on 1
    // January 1970 is 25569.5.
    const int64_t days = DaysFromCivil(t.year, t.month, t.day) - kEpochOffset;
    return static_cast<double>(days) + (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
}

TSaveTime DecodeSaveTime(double value) {
    TSaveTime t;
    // Year 1 … 9999 lie within these day numbers.
    if (!std::isfinite(value) || value < -693593.0 || value > 2958466.0) return t;
    // Rounding down matches EncodeSaveTime, which adds a positive fraction before the epoch as
    // well: -1.25 is day -2 at 18:00.
    double whole = std::floor(value);
    int64_t seconds = std::llround((value - whole) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999999 is 86399.91 seconds, which becomes
    // 86400 and so 00:00:00 of the next day.
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    CivilFromDays(static_cast<int64_t>(whole) + kEpochOffset, t.year, t.month, t.day);
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    return t;
}

double CurrentSaveTime() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local) return 0;
    TSaveTime t;
    t.year = local->tm_year + 1900;
    t.month = local->tm_mon + 1;
    t.day = local->tm_mday;
    t.hour = local->tm_hour;
    t.minute = local->tm_min;
    // tm_sec can be 60 in a leap second; 59 keeps the time within its minute.
    t.second = std::min(local->tm_sec, 59);
    return EncodeSaveTime(t);
}

// ---- signature and magic -------------------------------------------------------------------------

std::string SignatureBlock(uint32_t key) {
    std::string block(format::kSaveSignature);
    BlockScramble(block.data(), block.size(), false, key);
    return block;
}

bool SignatureMatches(std::string_view block, uint32_t key) {
    if (block.size() != format::kSaveSignature.size()) return false;
    // Unscrambling works in place, so it is done on a copy. A block written under another key does
    // not restore to the signature.
    std::string restored(block);
    BlockScramble(restored.data(), restored.size(), true, key);
    return restored == format::kSaveSignature;
}

bool MagicMatches(std::string_view field, std::string_view magic) {
    // The text ends at the first zero byte; without one, end is npos and the whole field is
    // compared.
    const size_t end = field.find('\0');
    return field.substr(0, end) == magic;
}

// ---- thumbnail bitmap ----------------------------------------------------------------------------

void EncodeBmp15(TMemoryStream& stream, const TPixelBuffer& picture) {
    const int32_t w = picture.PictureWidth(), h = picture.PictureHeight();
    // Bitmap rows are padded to a multiple of four bytes: three pixels need 6 bytes and take 8.
    const uint32_t rowBytes = (static_cast<uint32_t>(w) * 2u + 3u) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(h);
    TStreamWriter out(stream);
    out.U16(0x4D42);  // "BM"
    // The pixels start after 54 bytes, the 14-byte file header and the 40-byte info header.
    out.U32(54 + imageBytes);
    out.U32(0);
    out.U32(54);
    out.U32(40);
    out.I32(w);
    out.I32(h);  // positive: rows bottom-up
    out.U16(1);
    out.U16(16);
    out.U32(0);  // uncompressed 16 bits: 5-5-5
    out.U32(imageBytes);
    out.I32(2835);
    out.I32(2835);
    out.U32(0);
    out.U32(0);
    // The loop below writes two bytes per pixel, so padding at the row's end keeps the zeros set
    // here.
    std::string row(rowBytes, '\0');
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint32_t* src = picture.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            // Keeps the upper five bits of each colour and drops the top byte: 0xFFFF8000 gives
            // 31, 16 and 0, stored as 0x7E00.
            const uint16_t v = static_cast<uint16_t>(((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F));
            row[static_cast<size_t>(x) * 2] = static_cast<char>(v & 0xFF);
            row[static_cast<size_t>(x) * 2 + 1] = static_cast<char>(v >> 8);
        }
        out.Bytes(row);
    }
}

// ---- TZuvSaveData --------------------------------------------------------------------------------

TZuvSaveData::TZuvSaveData(uint32_t key) : key_(key) {}

void TZuvSaveData::Clear() {
    header_.fill(0);
    thumbnail_.Reset();
    hasThumbnail_ = false;
    state_.reset();
}

std::string TZuvSaveData::Field(size_t offset) const {
    // The length byte may come from a file, so it is limited to kTextMax before it is used.
    const size_t n = std::min<size_t>(header_[offset], kTextMax);
    return std::string(reinterpret_cast<const char*>(header_.data()) + offset + 1, n);
}

void TZuvSaveData::SetField(size_t offset, std::string_view text) {
    const std::string_view cut = CutAtCharacter(text, kTextMax);
    // Clearing the whole field first leaves no rest of a longer earlier text in the file.
    std::memset(header_.data() + offset, 0, kTextField);
    header_[offset] = static_cast<uint8_t>(cut.size());
    std::memcpy(header_.data() + offset + 1, cut.data(), cut.size());
}

void TZuvSaveData::Prepare(std::string_view text1, std::string_view text2, std::string_view text3,
                           std::string_view text4, std::string_view excerptSource) {
    // The flags and the signature stay zero until SaveToStream fills them; the state and the
    // thumbnail are not touched here.
    header_.fill(0);
    std::memcpy(header_.data(), kSaveMagic.data(), kSaveMagic.size());
    SetStateLayout(kCurrentStateLayout);
    SetSaveTime(CurrentSaveTime());
    SetSaveText(0, text1);
    SetSaveText(1, text2);
    SetSaveText(2, text3);
    SetSaveText(3, text4);
    SetField(kExcerptOffset, CharCopy(excerptSource, 1, kExcerptChars));
}

double TZuvSaveData::SaveTime() const {
    double v = 0;
    // Copied as bytes because the header array gives a double no alignment.
    std::memcpy(&v, header_.data() + kTimeOffset, sizeof v);
    return v;
}

void TZuvSaveData::SetSaveTime(double value) { std::memcpy(header_.data() + kTimeOffset, &value, sizeof value); }

std::string TZuvSaveData::SaveText(int i) const {
    return i >= 0 && i < 4 ? Field(kTextOffset + static_cast<size_t>(i) * kTextField) : std::string();
}

void TZuvSaveData::SetSaveText(int i, std::string_view text) {
    if (i >= 0 && i < 4) SetField(kTextOffset + static_cast<size_t>(i) * kTextField, text);
}

std::string TZuvSaveData::Excerpt() const { return Field(kExcerptOffset); }

void TZuvSaveData::SetState(const TMemoryStream& state) { state_ = std::make_unique<TMemoryStream>(state.Bytes()); }

void TZuvSaveData::SetThumbnail(const TPixelBuffer& picture) {
    thumbnail_.Reset();
    hasThumbnail_ = !picture.Empty();
    if (!hasThumbnail_) return;
    thumbnail_.Allocate(picture.PictureWidth(), picture.PictureHeight());
    for (int32_t y = 0; y < picture.PictureHeight(); ++y)
        std::memcpy(thumbnail_.Row(y), picture.Row(y), size_t(picture.PictureWidth()) * 4);
}

bool TZuvSaveData::SaveToStream(TMemoryStream* destination, bool scramble, bool compress) {
    if (!destination || !state_) return false;
    // A state too large to expand again is stored as it is; the header's flag tells the reader.
    if (compress && state_->Size() > kPairExpandLimit) compress = false;
    std::string state = compress ? PairCompressBytes(state_->Bytes()) : state_->Bytes();
    // The length is stored in 32 bits, so a larger state is refused.
    if (state.size() > UINT32_MAX) return false;
    if (scramble) BlockScramble(state.data(), state.size(), false, key_);

    // The flags and signature must be in header_ before it is copied into the payload below.
    header_[kScrambledFlag] = scramble ? 1 : 0;
    header_[kCompressedFlag] = compress ? 1 : 0;
    const std::string signature = SignatureBlock(key_);
    std::memcpy(header_.data() + kSignatureOffset, signature.data(), signature.size());

    TMemoryStream payload;
    TStreamWriter w(payload);
    w.Bytes(std::string_view(reinterpret_cast<const char*>(header_.data()), header_.size()));
    if (hasThumbnail_) {
        TMemoryStream bmp;
        EncodeBmp15(bmp, thumbnail_);
        w.U32(static_cast<uint32_t>(bmp.Size()));
        w.Bytes(bmp.Bytes());
    } else {
        // A length of zero stands for no thumbnail, so the reader still finds the state's length
        // right behind it.
        w.U32(0);
    }
    w.U32(static_cast<uint32_t>(state.size()));
    w.Bytes(state);
    // Cleared this late, the destination keeps its old contents when one of the returns above
    // refuses the save.
    destination->Clear();
    return WriteSealedBlock(&payload, destination);
}

bool TZuvSaveData::SaveToFile(const std::string& engineName, bool scramble, bool compress) {
    TMemoryStream file;
    if (!SaveToStream(&file, scramble, compress)) return false;
    // SaveToStream reports no reason, so a refusal there leaves error_ as it was.
    return platform::WriteGameFileAtomic(engineName, file.Bytes(), &error_);
}

bool TZuvSaveData::Fail(const std::string& why) {
    Clear();
    error_ = why;
    return false;
}

bool TZuvSaveData::LoadFromStream(TMemoryStream& stream, bool wantState, bool wantThumbnail) {
    error_.clear();
    TMemoryStreamPtr payload = ReadSealedBlock(stream);
    if (!payload) return Fail("the sealed block is damaged (magic, length or checksum)");
    try {
        TStreamReader r(*payload, "save file");
        std::array<uint8_t, kHeaderSize> header{};
        r.Read(header.data(), header.size());
        const std::string_view h(reinterpret_cast<const char*>(header.data()), header.size());
        if (!MagicMatches(h.substr(0, 16), kSaveMagic)) return Fail("not a save file (magic text)");
        if (!SignatureMatches(h.substr(kSignatureOffset, 32), key_))
            return Fail("the signature does not match this game's key");

        TPixelBuffer thumbnail;
        bool hasThumbnail = false;
        const uint32_t t = r.U32();
        r.Need(t);
        if (wantThumbnail && t > 0) {
            TMemoryStream bmp(r.Bytes(t));
            DecodeBmp(bmp, thumbnail, 255);
            hasThumbnail = !thumbnail.Empty();
        } else {
            // The bytes must be passed over even when the picture is not wanted, because the
            // state's length follows them.
            r.Skip(t);
        }

        TMemoryStreamPtr state;
        const uint32_t s = r.U32();
        r.Need(s);
        // Without wantState the state is neither unscrambled nor expanded, and state_ ends up
        // null; SaveToStream then returns false until SetState is called.
        if (wantState) {
            std::string bytes = r.Bytes(s);
            if (header[kScrambledFlag] == 1) BlockScramble(bytes.data(), bytes.size(), true, key_);
            if (header[kCompressedFlag] == 1) {
                std::string expanded;
                if (!PairExpandBytes(bytes, expanded)) return Fail("the compressed state is damaged");
                bytes = std::move(expanded);
            }
            state = std::make_unique<TMemoryStream>(std::move(bytes));
        }

        // Clearing first also drops an earlier thumbnail when this file has none or it was not
        // wanted.
        Clear();
        header_ = header;
        if (hasThumbnail) {
            thumbnail_ = std::move(thumbnail);
            hasThumbnail_ = true;
        }
        state_ = std::move(state);
        return true;
    } catch (const EZuvError& e) {
        // An EZuvError thrown on the way becomes an ordinary failure; exceptions of other types
        // pass on to the caller.
        return Fail(e.what());
    }
}

bool TZuvSaveData::LoadFromFile(const std::string& engineName, bool wantState, bool wantThumbnail) {
    std::string bytes;
    if (!platform::GameFileExists(engineName)) return Fail(engineName + ": no such file");
    if (!platform::ReadGameFile(engineName, bytes)) return Fail(engineName + ": cannot be read");
    TMemoryStream stream(std::move(bytes));
    if (LoadFromStream(stream, wantState, wantThumbnail)) return true;
    // Puts the file name before the reason LoadFromStream left; the two failures above already
    // carry it.
    error_ = engineName + ": " + error_;
    return false;
}

}  // namespace zuv
