// Reading ".b" animation files: the container versions "abmp10", "abmp11" and "abmp12" with their
// data block, layer versions 10-14, image and sound records; the legacy fix-ups of older files;
// the "*rep" layer copies; and the one-layer animation that shows a single picture.
//
// Every count, length and string is checked against the bytes that remain, so a damaged file
// gives an EZuvError that names the file and the part being read, never an over-read or a huge
// allocation.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimationBmpData.h"
#include "foundation/uStream.h"

namespace zuv {

class TABMPDataCache;

struct TABMPFile {
    uint8_t containerVersion = 12;  // 10, 11 or 12 ("abmpNN")
    TABMPDataPtr data;
    bool dataFromCache = false;  // found in the motion-data cache: already fixed up
    std::vector<TABMPMediaRecord> images;
    std::vector<TABMPMediaRecord> sounds;
};

struct TABMPReadOptions {
    // The motion-data cache the data block goes through (none: always read).
    TABMPDataCache* cache = nullptr;
    // Stored values only, for tools that show or rewrite a file as it is: kinds of layers 10 and
    // 11 are not remapped, "*rep" layers are not resolved and "abmp10" motions get no group flag.
    bool raw = false;
};

// Reads an animation file at the stream's position. False, with the position restored, when the
// stream does not begin with one of the three signatures. Throws EZuvError naming `fileName` when
// the file is damaged, and for "ABMP7" files, whose key layout the engine does not know.
bool ReadAnimationFile(TMemoryStream& stream, const std::string& fileName, const TABMPReadOptions& options,
                       TABMPFile& out);

// The name the motion-data cache keeps a file's data under: the file name with its extension,
// so that "x.b" and "x.png" never share an entry.
std::string AnimationDataKey(const std::string& fileName);

// The fix-ups of data read from "abmp10" and "abmp11" files (run once, before the data is shared):
// corner rectangles of layers older than version 13, blend numbering, anchors and sizes of
// scaled keys, and the group flag of "abmp10" motions. `imageSize` answers the width and height
// of image data n, (0, 0) when absent.
using TImageSizeQuery = std::function<std::pair<int32_t, int32_t>(size_t index)>;
void FixLegacyAnimation(TABMPData10& data, uint8_t containerVersion, const TImageSizeQuery& imageSize);

// Replaces each layer whose name holds "*rep,MOTION,LAYER" (numbers or names) by a copy of that
// layer, keeping its own name. A reference that names nothing leaves the layer as it is.
void ResolveRepeatLayers(TABMPData10& data);

// The one-layer animation of a single picture named `fileName`, of the given size; `length` is
// the picture's length in ms when it is a movie or a nested animation (0 otherwise).
TABMPDataPtr SinglePictureAnimation(const std::string& fileName, int32_t width, int32_t height, int32_t length);

}  // namespace zuv
