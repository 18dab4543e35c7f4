// Ogg stream data on arbitrary bytes: open, loop comments, fills across loops and the end,
// seeks, the silence skip, the equaliser and gain control, and the whole-file decode. Nothing may
// crash, over-read, hang or allocate beyond the whole-file cap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/OggDataLib.h"

// libvorbisfile itself loses a few bytes (its serial-number list) on some damaged chained files;
// that is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte steers the run; the rest is the file.
    const uint8_t steer = size > 0 ? data[size - 1] : 0;
    zuv::TOggData ogg(16384);
    std::string error;
    if (ogg.Open(std::make_unique<zuv::TMemoryStream>(data, size), &error)) {
        if (steer & 1) ogg.SetBandGain(steer % 256, 0, 0.25);
        if (steer & 2) ogg.SetGainControl(1411, 329, 3.0, 1.0);
        if (steer & 4) ogg.SetVolume(0.05, 2.0);
        if (steer & 8) ogg.SkipSilence(steer);
        ogg.Play((steer & 16) != 0);
        std::vector<int16_t> half(4096);
        for (int i = 0; i < 6; ++i) {
            ogg.FillNext(0);
            if (i == 2) ogg.SeekTime(ogg.TotalTime() * (steer / 255.0));
        }
        ogg.HeardPosition();
        ogg.Level(steer % 3);
        ogg.Close();
    }
    std::vector<int16_t> pcm;
    zuv::DecodeWholeOgg(zuv::TMemoryStream(data, size), pcm);
    return 0;
}
