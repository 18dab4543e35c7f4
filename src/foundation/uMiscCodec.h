// Byte codecs shared by every stored format of the engine: the block-wise byte pair compressor,
// the keyed block scrambler, the short-text scrambler, the 8-byte-unit checksum, the sealed block
// built on it, the script CRC, and the colour-word helpers. None keeps state between calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStream.h"

namespace zuv {

// Declared lengths above this are refused by the expander (and never produced by the compressor's
// callers), so a damaged header cannot ask for a huge allocation.
inline constexpr uint32_t kPairExpandLimit = 0x4000000;
inline constexpr uint32_t kPairMagic = 0xFF435031;    // "1PC\xFF"
inline constexpr uint32_t kSealedMagic = 0xFD324D4E;  // "NM2\xFD"

// Compresses the whole stream (from its start, whatever its position). The result is positioned at 0.
TMemoryStreamPtr PairCompress(const TMemoryStream& input);
std::string PairCompressBytes(std::string_view input);
// Expands a compressed stream (the whole stream, from its start). Null when the stream is damaged:
// a declared length above the limit or beyond what a compressed stream of this size can hold, a
// block yielding more than one block of the compressor (8192 bytes), a pair table that runs past
// its codes or refers to itself in a cycle, a block that ends early, or output that is longer or
// shorter than declared. Damage is found as the blocks are expanded, never after the whole output.
TMemoryStreamPtr PairExpand(const TMemoryStream& input);
bool PairExpandBytes(std::string_view input, std::string& output);
// Expands (expand = true) or compresses the stream, consuming it. Null when expanding fails.
TMemoryStreamPtr PairCodec(TMemoryStreamPtr input, bool expand);

// Scrambles (unscramble = false) or restores the whole 8-byte units of the buffer in place; the
// trailing length mod 8 bytes are never touched.
void BlockScramble(void* buffer, size_t length, bool unscramble, uint32_t key);
// Self-inverse scrambler for short texts (entry names, script texts).
std::string TextScramble(std::string_view text, uint32_t key);
// Checksum over the whole 8-byte units of the buffer (trailing bytes ignored).
uint32_t UnitChecksum(const void* buffer, size_t length);

// The sealed block: magic, checksum, length and payload. Write copies the whole source stream
// from its start; false when either stream is null.
bool WriteSealedBlock(const TMemoryStream* source, TMemoryStream* destination);
// Reads a sealed block at the stream's position. Null on a wrong magic, a payload that the stream
// does not hold, or a checksum mismatch; otherwise a new stream positioned at 0.
TMemoryStreamPtr ReadSealedBlock(TMemoryStream& stream);

// Four upper-case hexadecimal digits of the script CRC-16 of the text ("abc" gives "11ED").
std::string Crc16Hex(std::string_view text);

// Colour words are 0xAARRGGBB.
uint32_t SwapRedBlue(uint32_t color);
uint32_t BlendColor(uint32_t a, uint32_t b, int t);
uint32_t MultiplyColor(uint32_t a, uint32_t b);
uint32_t AddColor(uint32_t a, uint32_t b);

}  // namespace zuv
