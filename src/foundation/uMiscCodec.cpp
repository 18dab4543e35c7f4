#include "foundation/uMiscCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ZuvFormatConstants.h"

namespace zuv {
namespace {

uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void AppendLE32(std::string& out, uint32_t v) {
    uint8_t b[4];
    StoreLE32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// ---- Byte pair compressor ----------------------------------------------------------------------
// The exact stream matters (other programs compare it), so the pair statistics, the code search and
// the table encoding follow the classic block-wise byte pair encoder step for step.

constexpr int kBlockSize = 8192;
constexpr int kMaxDistinct = 200;
constexpr int kPairSlots = 8192;
constexpr int kMinPairCount = 3;

class TPairCompressor {
public:
    explicit TPairCompressor(std::string_view in) : in_(in) {}

    std::string Run() {
        std::string out;
        out.reserve(in_.size() / 2 + 64);
        AppendLE32(out, kPairMagic);
        AppendLE32(out, 1);  // 16-bit block lengths
        AppendLE32(out, static_cast<uint32_t>(in_.size()));
        // An empty input still gets one (empty) block, so every stream has at least one table.
        do {
            ReadBlock();
            Substitute();
            WriteBlock(out);
        } while (pos_ < in_.size());
        return out;
    }

private:
    // The slot of a pair: start at a XOR (b * 32) and probe upward. After a full round (every slot
    // holds some other pair, possible once ~8190 distinct pairs were counted) the pair gets no slot
    // and its count update is skipped, where probing would otherwise never end.
    int Lookup(uint8_t a, uint8_t b) {
        int index = a ^ (b << 5);
        for (int probes = 0; probes < kPairSlots; ++probes) {
            if ((left_[index] == a && right_[index] == b) || count_[index] == 0) {
                left_[index] = a;
                right_[index] = b;
                return index;
            }
            index = (index + 1) & (kPairSlots - 1);
        }
        return -1;
    }
    void Increase(int index) {
        if (index >= 0 && count_[index] < 255) ++count_[index];
    }
    void Decrease(int index) {
        if (index >= 0 && count_[index] > 1) --count_[index];
    }

    void ReadBlock() {
        count_.fill(0);
        for (int c = 0; c < 256; ++c) {
            leftCode_[c] = uint8_t(c);
            rightCode_[c] = 0;  // doubles as "occurs in the block" for literal codes
        }
        size_ = 0;
        int distinct = 0;
        while (size_ < kBlockSize && distinct < kMaxDistinct && pos_ < in_.size()) {
            uint8_t c = uint8_t(in_[pos_++]);
            if (size_ > 0) Increase(Lookup(buffer_[size_ - 1], c));
            buffer_[size_++] = c;
            if (!rightCode_[c]) {
                rightCode_[c] = 1;
                ++distinct;
            }
        }
    }

    void Substitute() {
        int code = 256;
        for (;;) {
            for (--code; code >= 0; --code)
                if (leftCode_[code] == code && !rightCode_[code]) break;
            if (code < 0) break;

            // The first slot holding the highest count: the maximum first (a loop the compiler
            // vectorises), then the first slot that holds it.
            uint8_t best = 0;
            for (int i = 0; i < kPairSlots; ++i) best = std::max(best, count_[i]);
            if (best < kMinPairCount) break;
            const int bestSlot = int(static_cast<const uint8_t*>(std::memchr(count_.data(), best, kPairSlots)) -
                                     count_.data());
            const uint8_t leftCh = left_[bestSlot], rightCh = right_[bestSlot];

            // Left to right: bytes between occurrences move down in one piece; each occurrence
            // becomes the code, with the neighbouring pair counts adjusted.
            const int oldSize = size_ - 1;
            uint8_t* const b = buffer_.data();
            int w = 0, r = 0;
            while (r < oldSize) {
                int next = oldSize;
                for (const uint8_t* p = static_cast<const uint8_t*>(std::memchr(b + r, leftCh, size_t(oldSize - r)));
                     p; p = static_cast<const uint8_t*>(std::memchr(p + 1, leftCh, size_t(b + oldSize - (p + 1))))) {
                    if (p[1] == rightCh) {
                        next = int(p - b);
                        break;
                    }
                    if (p + 1 >= b + oldSize) break;
                }
                if (w != r) std::memmove(b + w, b + r, size_t(next - r));
                w += next - r;
                r = next;
                if (r >= oldSize) break;
                if (r > 0) {
                    Decrease(Lookup(b[w - 1], leftCh));
                    Increase(Lookup(b[w - 1], uint8_t(code)));
                }
                if (r < oldSize - 1) {
                    Decrease(Lookup(rightCh, b[r + 2]));
                    Increase(Lookup(uint8_t(code), b[r + 2]));
                }
                b[w++] = uint8_t(code);
                r += 2;
                --size_;
            }
            if (r == oldSize) b[w] = b[r];  // the last byte was not part of a pair

            leftCode_[code] = leftCh;
            rightCode_[code] = rightCh;
            int slot = Lookup(leftCh, rightCh);
            if (slot >= 0) count_[slot] = 1;
        }
    }

    void WriteBlock(std::string& out) {
        auto put = [&out](int v) { out.push_back(char(uint8_t(v))); };
        auto isPair = [this](int c) { return leftCode_[c] != c; };
        for (int c = 0; c < 256;) {
            int len;
            if (!isPair(c)) {
                len = 1;
                ++c;
                while (len < 127 && c < 256 && !isPair(c)) {
                    ++len;
                    ++c;
                }
                put(len + 127);
                len = 0;
                if (c == 256) break;
            } else {
                len = 0;
                ++c;
                while ((len < 127 && c < 256 && isPair(c)) ||
                       (len < 125 && c < 254 && isPair(c + 1))) {
                    ++len;
                    ++c;
                }
                put(len);
                c -= len + 1;
            }
            for (int i = 0; i <= len; ++i, ++c) {
                put(leftCode_[c]);
                if (isPair(c)) put(rightCode_[c]);
            }
        }
        put(size_ & 0xFF);
        put(size_ >> 8);
        out.append(reinterpret_cast<const char*>(buffer_.data()), size_t(size_));
    }

    std::string_view in_;
    size_t pos_ = 0;
    std::array<uint8_t, kPairSlots> left_{}, right_{}, count_{};
    std::array<uint8_t, 256> leftCode_{}, rightCode_{};
    std::array<uint8_t, kBlockSize> buffer_{};
    int size_ = 0;
};

// ---- Byte pair expander ------------------------------------------------------------------------

// A table without cycles nests at most 256 pairs deep, so its stack never holds more than 257
// codes; a deeper stack can only come from a cyclic (damaged) table.
constexpr int kExpandStack = 512;

// The expansions of the pair codes of one block that are at most kShortExpansion bytes long,
// worked out when a code is first met, so that most codes cost one copy instead of a walk. Longer
// expansions, and codes caught in a cycle, are left to the stack walk.
constexpr size_t kShortExpansion = 128;

class TShortExpansions {
public:
    TShortExpansions(const std::array<uint8_t, 256>& left, const std::array<uint8_t, 256>& right)
        : left_(left), right_(right) {}
    void Reset() { state_.fill(kUnknown); }
    // False when the code's expansion is long or never ends.
    bool Of(uint8_t code, const uint8_t*& bytes, size_t& length) {
        Resolve(code);
        if (state_[code] != kShort) return false;
        bytes = text_[code].data();
        length = length_[code];
        return true;
    }

private:
    enum : uint8_t { kUnknown, kVisiting, kShort, kLong };
    void Resolve(uint8_t c) {
        if (state_[c] != kUnknown) return;
        if (left_[c] == c) {
            state_[c] = kShort;
            text_[c][0] = c;
            length_[c] = 1;
            return;
        }
        state_[c] = kVisiting;  // met again below: a cycle, which counts as long
        const uint8_t l = left_[c], r = right_[c];
        Resolve(l);
        Resolve(r);
        if (state_[l] == kShort && state_[r] == kShort && size_t(length_[l]) + length_[r] <= kShortExpansion) {
            std::memcpy(text_[c].data(), text_[l].data(), length_[l]);
            std::memcpy(text_[c].data() + length_[l], text_[r].data(), length_[r]);
            length_[c] = uint8_t(length_[l] + length_[r]);
            state_[c] = kShort;
        } else {
            state_[c] = kLong;
        }
    }
    const std::array<uint8_t, 256>& left_;
    const std::array<uint8_t, 256>& right_;
    // Only entries whose state says so are ever read, so the tables need no clearing per block.
    std::array<uint8_t, 256> state_{};
    std::array<uint8_t, 256> length_;
    std::array<std::array<uint8_t, kShortExpansion>, 256> text_;
};

bool Expand(std::string_view in, std::string& out) {
    out.clear();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    size_t pos = 0;
    if (n < 4) return false;
    uint32_t declared;
    bool shortLengths;
    if (LoadLE32(p) == kPairMagic) {
        if (n < 12) return false;
        shortLengths = (LoadLE32(p + 4) & 1) != 0;
        declared = LoadLE32(p + 8);
        pos = 12;
    } else {
        declared = LoadLE32(p);
        shortLengths = false;
        pos = 4;
    }
    if (declared > kPairExpandLimit) return false;
    // The compressor's blocks hold at most kBlockSize bytes, and a block that yields anything takes
    // at least kMinYieldingBlock bytes (the shortest complete table, a 16-bit length, one code):
    // a declaration beyond what the remaining bytes could ever hold is damage, known at once, and
    // so is a block that yields more than one block of the compressor holds.
    constexpr size_t kMinYieldingBlock = 6;
    auto mostFrom = [](size_t packed) { return uint64_t(packed / kMinYieldingBlock) * kBlockSize; };
    if (declared > mostFrom(n - pos)) return false;
    // Grow as data arrive rather than trusting the declaration up front.
    out.reserve(std::min<size_t>(declared, n * 4 + 4096));

    std::array<uint8_t, 256> left, right{};
    std::array<uint8_t, kExpandStack> stack;
    TShortExpansions shorts(left, right);
    while (pos < n) {
        if (declared - out.size() > mostFrom(n - pos)) return false;
        // This block's output may reach neither the declared length nor past one compressor block.
        const size_t limit = std::min<size_t>(declared, out.size() + kBlockSize);
        for (int c = 0; c < 256; ++c) left[c] = uint8_t(c);
        int c = 0;
        int count = p[pos++];
        for (;;) {
            if (count > 127) {
                c += count - 127;
                count = 0;
                if (c > 256) return false;  // a literal run past the last code
            }
            if (c == 256) break;
            if (c + count + 1 > 256) return false;  // a record run past the last code
            for (int i = 0; i <= count; ++i, ++c) {
                if (pos >= n) return false;
                left[c] = p[pos++];
                if (left[c] != c) {
                    if (pos >= n) return false;
                    right[c] = p[pos++];
                }
            }
            if (c == 256) break;
            if (pos >= n) return false;
            count = p[pos++];
        }
        size_t blockLength;
        if (shortLengths) {
            if (n - pos < 2) return false;
            blockLength = size_t(p[pos]) | (size_t(p[pos + 1]) << 8);
            pos += 2;
        } else {
            if (n - pos < 4) return false;
            blockLength = LoadLE32(p + pos);
            pos += 4;
        }
        if (blockLength > n - pos) return false;
        shorts.Reset();
        for (size_t k = 0; k < blockLength; ++k) {
            const uint8_t code = p[pos + k];
            if (left[code] == code) {
                if (out.size() >= limit) return false;
                out.push_back(char(code));
                continue;
            }
            const uint8_t* bytes;
            size_t length;
            if (shorts.Of(code, bytes, length)) {
                if (limit - out.size() < length) return false;
                out.append(reinterpret_cast<const char*>(bytes), length);
                continue;
            }
            int sp = 0;
            stack[sp++] = code;
            while (sp > 0) {
                uint8_t x = stack[--sp];
                if (left[x] == x) {
                    if (out.size() >= limit) return false;
                    out.push_back(char(x));
                } else {
                    if (sp + 2 > kExpandStack) return false;
                    stack[sp++] = right[x];
                    stack[sp++] = left[x];
                }
            }
        }
        pos += blockLength;
    }
    // Missing data is damage as much as surplus data; a partial result would pass for whole.
    return out.size() == declared;
}

}  // namespace

std::string PairCompressBytes(std::string_view input) { return TPairCompressor(input).Run(); }

TMemoryStreamPtr PairCompress(const TMemoryStream& input) {
    return std::make_unique<TMemoryStream>(PairCompressBytes(input.Bytes()));
}

bool PairExpandBytes(std::string_view input, std::string& output) {
    if (Expand(input, output)) return true;
    output.clear();
    return false;
}

TMemoryStreamPtr PairExpand(const TMemoryStream& input) {
    std::string out;
    if (!PairExpandBytes(input.Bytes(), out)) return nullptr;
    return std::make_unique<TMemoryStream>(std::move(out));
}

TMemoryStreamPtr PairCodec(TMemoryStreamPtr input, bool expand) {
    if (!input) return nullptr;
    TMemoryStreamPtr result = expand ? PairExpand(*input) : PairCompress(*input);
    input.reset();
    return result;
}

// ---- Scramblers and checksums ------------------------------------------------------------------

void BlockScramble(void* buffer, size_t length, bool unscramble, uint32_t key) {
    const size_t units = length / 8;
    if (units == 0) return;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    const uint32_t k = (uint32_t(length) + key) ^ format::kScrambleMask;
    uint32_t s0 = format::kScrambleSeed, s1 = format::kScrambleSeed;
    uint32_t c0 = k, c1 = k;
    for (size_t u = 0; u < units; ++u, p += 8) {
        const uint32_t in0 = LoadLE32(p), in1 = LoadLE32(p + 4);
        s0 = (s0 + format::kScrambleStep) ^ c0;
        s1 = (s1 + format::kScrambleStep) ^ c1;
        const uint32_t out0 = in0 ^ s0, out1 = in1 ^ s1;
        StoreLE32(p, out0);
        StoreLE32(p + 4, out1);
        // The chain is the plain unit in both directions.
        c0 = unscramble ? out0 : in0;
        c1 = unscramble ? out1 : in1;
    }
}

std::string TextScramble(std::string_view text, uint32_t key) {
    std::string out(text);
    const uint32_t m = (uint32_t(text.size()) + (key ^ format::kTextScrambleKey)) & 0xFF;
    for (size_t i = 1; i <= out.size(); ++i) {
        const uint32_t pos = uint32_t(i);
        out[i - 1] = char(uint8_t(out[i - 1]) ^ uint8_t(((pos ^ m) + pos) & 0xFF));
    }
    return out;
}

uint32_t UnitChecksum(const void* buffer, size_t length) {
    // Four 16-bit lanes side by side in one 64-bit word; additions must not carry between lanes.
    constexpr uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
    constexpr uint64_t kTop = 0x8000800080008000ull;
    constexpr uint64_t kSaltStep = 0x0307030703070307ull;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    const size_t units = length / 8;
    uint64_t acc = 0, salt = 0;
    auto add16 = [](uint64_t a, uint64_t b) { return ((a & kLow15) + (b & kLow15)) ^ ((a ^ b) & kTop); };
    for (size_t u = 0; u < units; ++u, p += 8) {
        uint64_t unit = uint64_t(LoadLE32(p)) | (uint64_t(LoadLE32(p + 4)) << 32);
        salt = add16(salt, kSaltStep);
        acc = add16(acc, unit ^ salt);
    }
    return uint32_t(acc) ^ uint32_t(acc >> 32);
}

bool WriteSealedBlock(const TMemoryStream* source, TMemoryStream* destination) {
    if (!source || !destination) return false;
    const std::string& payload = source->Bytes();
    if (payload.size() > 0xFFFFFFFFu) return false;
    TStreamWriter w(*destination);
    w.U32(kSealedMagic);
    w.U32(UnitChecksum(payload.data(), payload.size()));
    w.U32(uint32_t(payload.size()));
    w.Bytes(payload);
    return true;
}

TMemoryStreamPtr ReadSealedBlock(TMemoryStream& stream) {
    if (stream.Remaining() < 12) return nullptr;
    TStreamReader r(stream, "sealed block");
    if (r.U32() != kSealedMagic) return nullptr;
    const uint32_t checksum = r.U32();
    const uint32_t length = r.U32();
    if (length > r.Remaining()) return nullptr;
    auto out = std::make_unique<TMemoryStream>(r.Bytes(length));
    if (UnitChecksum(out->Data(), out->Size()) != checksum) return nullptr;
    out->Seek(0);
    return out;
}

std::string Crc16Hex(std::string_view text) {
    uint32_t reg = 0;
    for (unsigned char byte : text) {
        for (int bit = 0; bit < 8; ++bit) {
            const uint32_t carry = reg & 1;
            reg = (reg >> 1) | (uint32_t((byte >> bit) & 1) << 15);
            if (carry) reg ^= 0x8408;
        }
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    for (int i = 0; i < 4; ++i) out[size_t(i)] = kDigits[(reg >> (12 - 4 * i)) & 0xF];
    return out;
}

// ---- Colour words ------------------------------------------------------------------------------

uint32_t SwapRedBlue(uint32_t color) {
    return 0x02000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

uint32_t BlendColor(uint32_t a, uint32_t b, int t) {
    // Outside 0..255 a channel would spill into its neighbour.
    const uint32_t tt = uint32_t(std::clamp(t, 0, 255));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (255 - tt) + cb * tt) / 255) << shift;
    }
    return out;
}

uint32_t MultiplyColor(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) / 255) << shift;
    return out;
}

uint32_t AddColor(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<uint32_t>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF), 255) << shift;
    return out;
}

}  // namespace zuv
