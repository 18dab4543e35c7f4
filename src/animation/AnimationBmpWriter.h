// Writes ".b" animation files in the layouts the reader takes, with the engine's own byte-pair
// compressor: the authoring tool and the tests use it, so what they write is what the engine
// plays. Every container, data and layer version can be written, so that tests can make the
// older files the engine still accepts.
#pragma once
#include <string>

#include "animation/AnimationBmpReader.h"

namespace zuv {

// The whole file for `file` (its containerVersion, the data with its version and each layer's
// version, the image and sound records), with every value stored as given: what a raw read gives
// back. Throws EZuvError naming the motion, layer, key and field when something cannot be stored
// in the chosen versions: a count above 255, a string above 65535 bytes, a length or text in
// "abdata10", a stacking flag in "ablayer10", or bytes 57-91 of a key other than their legacy
// values in layers 10-13.
std::string WriteAnimationFile(const TABMPFile& file);

}  // namespace zuv
