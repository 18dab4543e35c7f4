// The named cache of decoded sound data: a file's bytes and name in, one memory stream of raw PCM
// in the engine's output format (44100 Hz, 16-bit signed, stereo interleaved) out, kept under the
// name so that the next request for it costs nothing. ".wav" files go through the RIFF reader,
// ".ogg" files through the whole-file decode; any other extension, and any file that cannot be
// decoded, gives no stream. The animation player takes its sounds from here.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/uCache.h"
#include "foundation/uServiceSlot.h"

namespace zuv {

// Reads a RIFF WAVE file from the stream's position, within `entrySize` bytes (0: to the end of
// the stream): 16-bit PCM, one or two channels, 44100 or 22050 Hz, with only "fmt ", "fact" and
// "data" chunks after the header. False, with nothing in `pcm`, for anything else; a "data" chunk
// that claims more than the entry holds is cut to what it holds.
bool ReadWave(TMemoryStream& source, size_t entrySize, std::string& pcm);

class TWaveDataManager : public TCache<TMemoryStream> {
public:
    explicit TWaveDataManager(int32_t capacity = 0) : TCache(capacity) {}

    // The cached stream for the name, or one decoded from the next `size` bytes (0: the rest of
    // the source); null when it cannot be decoded. The source ends up past the entry either way.
    TObjectPtr Get(TMemoryStream& source, int32_t size, const std::string& name) { return Fetch(source, size, name); }

    TObjectPtr LoadObject(TMemoryStream& source, int32_t size, const std::string& name) override;
    int32_t SizeOfObject(const TMemoryStream& object) const override;
};

// The one wave-data cache of the engine (capacity 0 until the cache setting sizes it).
TWaveDataManager& WaveDataManager();
// An empty wave-data cache, current while the result lives (uServiceSlot.h).
TServiceLifetime CreateWaveDataService();

}  // namespace zuv
