// The ".argb" container: a colour picture and a separate alpha mask in one file.
//
//   0  16  magic "ARGBSaveData1", zero-padded (compared without regard to letter case)
//   16  1  type 0-4
//   17  4  length L1 of part 1 (signed; 0 or less: none)
//   21  4  length L2 of part 2 (same)
//   25     part 1, then part 2
//
//   type 0: BMP                      alpha as the bitmap gives it (0 below 32 bits)
//   type 1: PNG                      alpha from its alpha channel, else 255
//   type 2: colour JPEG + grey JPEG  alpha = the mask's grey level
//   type 3: colour JPEG + PNG        alpha = the mask's green channel
//   type 4: PNG (alpha unused) + grey JPEG
#pragma once
#include <cstdint>
#include <string_view>

#include "foundation/uStream.h"
#include "graphics/uImageFile.h"

namespace zuv {

constexpr size_t kArgbHeaderSize = 25;

// Reads a container from the stream's position. False (nothing decoded) when the magic does not
// match or the type is above 4; EZuvError when a length passes the end of the data or a part
// cannot be decoded. A mask of another size than its picture is applied over the area both
// share; pixels outside it keep alpha 0.
bool DecodeArgbSaveFile(TMemoryStream& stream, TPictureTarget& target);

// Writes a container of the given type around two ready-made parts (either may be empty).
void WriteArgbContainer(TMemoryStream& out, uint8_t type, std::string_view part1,
                        std::string_view part2);
// Writes a picture as a container of the given type (0-4), encoding the parts from the pixels:
// the colour from the colour channels and the mask from the alpha channel. `quality` is for the
// JPEG parts. Authoring tools and tests use it; the engine only reads containers.
void WriteArgbSaveFile(TMemoryStream& out, uint8_t type, const TPixelBuffer& picture, int quality);

}  // namespace zuv
