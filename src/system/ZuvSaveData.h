// Save files: a sealed block (magic, checksum, length) around a 1024-byte header, an optional
// thumbnail (a 15-bit Windows bitmap) and the serialised game state, which is compressed and
// scrambled with the game's key as the header's flags say. The header carries the save time,
// the four save texts and the message excerpt that the save and load screens show, and the
// signature block that ties the file to the game's key.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/uStream.h"
#include "graphics/uImageFile.h"

namespace zuv {

// A save time broken into its calendar fields (local time).
struct TSaveTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const TSaveTime&) const = default;
};
// Date-time doubles: days since 30 December 1899, the fraction being the time of day.
double EncodeSaveTime(const TSaveTime& t);
// Values that are not finite or lie outside the years 1..9999 give the zero time (30 Dec 1899).
TSaveTime DecodeSaveTime(double value);
// The local time now, as a date-time double.
double CurrentSaveTime();

// How the parts of a game state lie in it. Plain: every part as its owner writes it, one after
// the other (files written before the layout byte existed). FramedParts: the parts that other
// subsystems own each carry their length first, so an empty record (written while the
// subsystem had no state of its own) is told from a filled one.
enum class TGameStateLayout : uint8_t { Plain = 0, FramedParts = 1 };
inline constexpr TGameStateLayout kCurrentStateLayout = TGameStateLayout::FramedParts;

class TZuvSaveData {
public:
    static constexpr size_t kHeaderSize = 1024;
    static constexpr size_t kTextField = 128;  // length byte and up to 127 bytes
    static constexpr size_t kTextMax = 127;
    static constexpr int kExcerptChars = 30;
    static constexpr size_t kScrambledFlag = 16;
    static constexpr size_t kCompressedFlag = 17;
    static constexpr size_t kTimeOffset = 18;
    static constexpr size_t kTextOffset = 26;  // texts 1..4 at 26, 154, 282, 410
    static constexpr size_t kExcerptOffset = 538;
    static constexpr size_t kSignatureOffset = 666;
    // The first byte of the zero area after the signature: how the parts of the state are laid
    // out (TGameStateLayout, ZuvSaveGame.h). Files written before it existed hold 0 there.
    static constexpr size_t kStateLayoutOffset = 698;

    explicit TZuvSaveData(uint32_t key);

    // Zero header, no thumbnail, no state.
    void Clear();
    // A fresh header: the magic, both flags 0, the current state layout, the current time, the
    // four texts and the first 30 characters of `excerptSource`, each cut to 127 bytes at a
    // character boundary.
    void Prepare(std::string_view text1, std::string_view text2, std::string_view text3,
                 std::string_view text4, std::string_view excerptSource);
    // Copies the whole stream as the state.
    void SetState(const TMemoryStream& state);
    // Copies the picture (an empty picture removes the thumbnail).
    void SetThumbnail(const TPixelBuffer& picture);

    // False without a state or a destination, and when the state is too large for any reader.
    bool SaveToStream(TMemoryStream* destination, bool scramble, bool compress);
    // Writes the file through a temporary file renamed into place, so a failed or interrupted
    // write leaves the previous file whole. `engineName` is the full name ("SaveData\...").
    bool SaveToFile(const std::string& engineName, bool scramble, bool compress);
    // False when the stream is not a save of this game: a damaged sealed block, a wrong magic or
    // signature, a length that runs past the data, or a state or thumbnail that does not decode.
    // On false the object is cleared and LastError says why.
    bool LoadFromStream(TMemoryStream& stream, bool wantState, bool wantThumbnail);
    // False also when the file does not exist or cannot be read.
    bool LoadFromFile(const std::string& engineName, bool wantState, bool wantThumbnail);
    const std::string& LastError() const { return error_; }

    // ---- header ------------------------------------------------------------------------------
    const std::array<uint8_t, kHeaderSize>& Header() const { return header_; }
    bool Scrambled() const { return header_[kScrambledFlag] == 1; }
    bool Compressed() const { return header_[kCompressedFlag] == 1; }
    // The raw byte (a value this engine does not know means a file it cannot read).
    uint8_t StateLayoutByte() const { return header_[kStateLayoutOffset]; }
    void SetStateLayout(TGameStateLayout layout) { header_[kStateLayoutOffset] = static_cast<uint8_t>(layout); }
    double SaveTime() const;
    void SetSaveTime(double value);
    // Texts 0..3 (save texts 1..4); out of range gives the empty text.
    std::string SaveText(int i) const;
    void SetSaveText(int i, std::string_view text);
    std::string Excerpt() const;

    // Null when absent (or not asked for by the last load).
    const TPixelBuffer* Thumbnail() const { return hasThumbnail_ ? &thumbnail_ : nullptr; }
    const TMemoryStream* State() const { return state_.get(); }
    uint32_t Key() const { return key_; }

private:
    std::string Field(size_t offset) const;
    void SetField(size_t offset, std::string_view text);
    bool Fail(const std::string& why);

    uint32_t key_;
    std::array<uint8_t, kHeaderSize> header_{};
    TPixelBuffer thumbnail_;
    bool hasThumbnail_ = false;
    TMemoryStreamPtr state_;
    std::string error_;
};

// The magic texts and the signature block shared with the system data file.
inline constexpr std::string_view kSaveMagic = "ZUVSAVE110";
inline constexpr std::string_view kSystemDataMagic = "ZUVSYSDATA12";
// The 32-byte signature block scrambled with `key`.
std::string SignatureBlock(uint32_t key);
// Whether 32 bytes restore with `key` to the signature.
bool SignatureMatches(std::string_view block, uint32_t key);
// A 16-byte magic field holds `magic` as a zero-terminated text, exactly (letter case counts).
bool MagicMatches(std::string_view field, std::string_view magic);

// Encodes a picture as a Windows bitmap of 15 bits per pixel (5 per channel, alpha dropped).
void EncodeBmp15(TMemoryStream& stream, const TPixelBuffer& picture);

}  // namespace zuv
