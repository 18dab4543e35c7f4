/*
 * Decodes WAV and Ogg entries into one PCM form for a shared cache. LoadObject picks the decoder
 * by the extension of the name and not by the contents, and returns null when decoding fails.
 * ReadWave reads the source in place and moves it past the sound data, while the Ogg path decodes
 * from a separate stream made over the entry's bytes. When the entry size is known, LoadObject
 * therefore sets the final position itself.
 */
#include "audio/uWaveDataManager.h"

#include <algorithm>
#include <cstring>

#include "audio/OggDataLib.h"
#include "foundation/uLowerCase.h"
#include "foundation/uMiscText.h"

namespace zuv {
namespace {

// Reads n little-endian bytes, at most 4, from the highest down: 44 AC 00 00 gives 0xAC44 = 44100.
uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The file's id is lower-cased before comparing, so want must be given in lower case and with all
// four characters, as in "fmt " with its space.
bool SameId(const uint8_t* id, const char* want) { return LowerCaseAscii(std::string(reinterpret_cast<const char*>(id), 4)) == want; }

std::string Extension(const std::string& name) { return std::string(ExtensionPart(name, "\\/")); }

}  // namespace

bool ReadWave(TMemoryStream& source, size_t entrySize, std::string& pcm) {
    pcm.clear();
    const size_t begin = std::min(source.Position(), source.Size());
    const size_t available = source.Size() - begin;
    const size_t size = entrySize == 0 ? available : std::min(entrySize, available);
    const uint8_t* p = source.Data() + begin;
    size_t at = 0;
    // at never passes size, so the subtraction cannot wrap, whereas at + n could for a huge n.
    auto need = [&](size_t n) { return size - at >= n; };
    int channels = 0, bits = 0, format = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    while (need(4)) {
        const uint8_t* id = p + at;
        at += 4;
        if (SameId(id, "riff")) {
            // The RIFF length is stepped over unread, since the entry size already bounds the
            // walk.
            if (!need(8) || !SameId(p + at + 4, "wave")) return false;
            at += 8;
        } else if (SameId(id, "fmt ")) {
            if (!need(4)) return false;
            const uint32_t chunk = Le(p + at, 4);
            at += 4;
            // 16 bytes cover every field read below, the last being two bytes at offset 14. A
            // longer chunk is skipped by its own length.
            if (chunk < 16 || !need(chunk)) return false;
            format = int(Le(p + at, 2));
            channels = int(Le(p + at + 2, 2));
            rate = Le(p + at + 4, 4);
            bits = int(Le(p + at + 14, 2));
            at += chunk;
            if (format != 1 || (channels != 1 && channels != 2) || (rate != 44100 && rate != 22050) || bits != 16)
                return false;
            haveFormat = true;
        } else if (SameId(id, "fact")) {
            if (!need(4)) return false;
            const uint32_t chunk = Le(p + at, 4);
            at += 4;
            if (!need(chunk)) return false;
            at += chunk;
        } else if (SameId(id, "data")) {
            // Without a format the channel count is still 0, and the frame division below would
            // divide by it.
            if (!haveFormat || !need(4)) return false;
            size_t n = Le(p + at, 4);
            at += 4;
            n = std::min(n, size - at);  // a size larger than the file would read past it
            const size_t frameBytes = size_t(channels) * 2;
            const size_t frames = n / frameBytes;
            // A 22050 Hz frame is written twice to reach 44100 Hz. 1001 bytes of mono at that rate
            // are 500 frames, the odd byte being dropped, and give 500 * 2 * 4 = 4000 bytes.
            const size_t repeat = rate == 22050 ? 2 : 1;
            if (frames * repeat * 4 > size_t(kMaxWholeFileBytes)) return false;
            pcm.resize(frames * repeat * 4);
            const uint8_t* src = p + at;
            auto* dst = reinterpret_cast<uint8_t*>(pcm.data());
            if (channels == 2 && repeat == 1) {
                std::memcpy(dst, src, frames * 4);
            } else {
                for (size_t f = 0; f < frames; ++f) {
                    uint8_t frame[4];
                    frame[0] = src[f * frameBytes];
                    frame[1] = src[f * frameBytes + 1];
                    // A mono sample goes to both the left and the right side.
                    frame[2] = channels == 2 ? src[f * frameBytes + 2] : frame[0];
                    frame[3] = channels == 2 ? src[f * frameBytes + 3] : frame[1];
                    for (size_t r = 0; r < repeat; ++r) std::memcpy(dst + (f * repeat + r) * 4, frame, 4);
                }
            }
            at += n;
            source.Seek(begin + at);
            return true;
        } else {
            return false;
        }
    }
    // The end came before any "data" chunk: there is no sound to give.
    return false;
}

TWaveDataManager::TObjectPtr TWaveDataManager::LoadObject(TMemoryStream& source, int32_t size, const std::string& name) {
    const size_t start = source.Position();
    const size_t entry = size > 0 ? size_t(size) : 0;
    const std::string ext = Extension(name);
    TObjectPtr result;
    if (ext == ".wav") {
        std::string pcm;
        if (ReadWave(source, entry, pcm)) result = std::make_shared<TMemoryStream>(std::move(pcm));
    } else if (ext == ".ogg") {
        // Clamping the start keeps the subtractions below from wrapping when the position lies
        // past the end.
        const size_t begin = std::min(start, source.Size());
        const size_t length = entry == 0 ? source.Size() - begin : std::min(entry, source.Size() - begin);
        std::vector<int16_t> pcm;
        if (DecodeWholeOgg(TMemoryStream(source.Data() + begin, length), pcm))
            result = std::make_shared<TMemoryStream>(pcm.data(), pcm.size() * 2);
    }
    // Runs after a failed decode too, so that the caller can go on with the next entry.
    if (size > 0) source.Seek(start + size_t(size));
    return result;
}

int32_t TWaveDataManager::SizeOfObject(const TMemoryStream& object) const {
    // The size is capped because the cache counts in int32_t.
    return static_cast<int32_t>(std::min<size_t>(object.Size(), INT32_MAX));
}

namespace {
TServiceSlot<TWaveDataManager> gWaveData;
}

TWaveDataManager& WaveDataManager() { return gWaveData.Get(); }

TServiceLifetime CreateWaveDataService() { return TServiceLifetime::Create(gWaveData); }

}  // namespace zuv
