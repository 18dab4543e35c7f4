// The RIFF WAVE reader and the wave cache's loader on arbitrary bytes, as a whole stream and as
// an entry inside a larger one: it must fail cleanly and never read past the entry.
#include <cstddef>
#include <cstdint>

#include "audio/uWaveDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        zuv::TMemoryStream s(data, size);
        std::string pcm;
        zuv::ReadWave(s, 0, pcm);
    }
    if (size > 8) {
        // The first byte places the entry: an offset into the stream and a size short of its end.
        const size_t offset = data[0] % 8;
        zuv::TMemoryStream s(data, size);
        s.Seek(offset);
        zuv::TWaveDataManager cache(1 << 20);
        auto pcm = cache.Get(s, static_cast<int32_t>(size - offset - 1), "fuzz.wav");
        cache.Release(pcm);
    }
    return 0;
}
