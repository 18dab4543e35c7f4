// Writes motion movies (".m") in the layout TMotionMovie reads: the authoring tool and the tests
// use it, so what they write is what the engine plays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "animation/uMovieDecoder.h"
#include "graphics/uImageFile.h"

namespace zuv {

// The picture data of one frame in the given encoding (the bytes after the record head).
// JPEG encodings use `quality`; encoding 1 stores the picture's luminance.
std::string EncodeMovieFrame(const TPixelBuffer& picture, int32_t encoding, int quality);

class TMovieWriter {
public:
    // One record as stored; tests use it to build damaged files.
    struct TRecord {
        int32_t frame = 0;
        int32_t link = 0;  // frames, not bytes: relative record number of the picture, 0 = own
        int32_t encoding = kMovieJpeg;
        std::string data;
        uint32_t value = 0;
        // When set, stored instead of the computed distances.
        bool rawDistances = false;
        int32_t next = 0;
        int32_t previous = 0;
        int32_t linkBytes = 0;
    };

    int32_t quality = 85;
    int32_t duration = 0;         // milliseconds; 0 = frames at 30 per second
    int32_t indexSpacing = 10;    // an index entry every this many frames (0: no index)
    bool linkRepeats = true;      // a frame equal to an earlier one links to it
    std::string sound;            // kept in the file, not played

    // Adds a frame encoded with `encoding`; returns its frame number.
    int32_t AddFrame(const TPixelBuffer& picture, int32_t encoding);
    // Adds a frame that shows the picture of an earlier frame.
    int32_t AddRepeat(int32_t earlierFrame);
    void AddRecord(TRecord record);
    int32_t FrameCount() const { return int32_t(records_.size()); }

    // The whole file.
    std::string Finish() const;

private:
    std::vector<TRecord> records_;
    std::vector<uint64_t> hashes_;  // of each frame's picture and encoding, for linkRepeats
    std::vector<int32_t> owners_;   // the frame holding each frame's picture
};

}  // namespace zuv
