// The animation reader and loader on arbitrary bytes: damaged counts, lengths, strings, blocks
// and embedded media must give an error, never a crash, an over-read or a huge allocation.
#include <cstddef>
#include <cstdint>

#include "animation/AnimationBmpLib.h"
#include "foundation/ErrorLogLib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetErrorLogFileName("");
    zuv::SetMaxPicturePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuv::ResetErrorLog();
    {
        zuv::TMemoryStream s(data, size);
        zuv::TABMPFile file;
        zuv::TABMPReadOptions raw;
        raw.raw = true;
        try {
            zuv::ReadAnimationFile(s, "fuzz.b", raw, file);
        } catch (const zuv::EZuvError&) {
        }
    }
    // Through the player, so the fix-ups and the media decoding run too (no cache between inputs).
    zuv::TMemoryStream s(data, size);
    zuv::TAnimationBMP player;
    player.Load(s, "fuzz.b");
    zuv::AnimationDataCache().Clear();
    return 0;
}
