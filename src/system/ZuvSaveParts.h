// What a saved game needs from the parts of a script thread that other subsystems supply (the
// backlog data, sound channels, cursor images, graphic object, camera, video player, text dialog
// and Flash player). The game state holds one record per part in a fixed order; a part object
// that implements IZuvSavedState writes and reads its own record there, in the format of the
// subsystem that owns it. A part that does not implement it (the inert stand-ins, or a
// subsystem that has no saved state yet) writes nothing and reads nothing at its place.
//
// Every record is read from a stream that holds the rest of the game state behind it, so a
// record must consume exactly what it wrote.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/uStream.h"
#include "script/ZuvScriptServices.h"  // IZuvSavedState, which parts below this layer implement

namespace zuv {

class TPixelBuffer;

// Offered by the graphic object: the picture of the screen for a save's thumbnail.
class IZuvThumbnailSource {
public:
    virtual ~IZuvThumbnailSource() = default;
    // Draws the screen scaled to width x height into `picture`; false when there is nothing to show.
    virtual bool CaptureThumbnail(int32_t width, int32_t height, TPixelBuffer& picture) = 0;
};

// Offered by the backlog data: the newest text, whose beginning a save shows as its excerpt.
class IZuvBacklogExcerpt {
public:
    virtual ~IZuvBacklogExcerpt() = default;
    virtual std::string NewestText() const = 0;
};

}  // namespace zuv
