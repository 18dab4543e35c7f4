// A motion movie shown as an ordinary picture: the image borrows the decoder's frame, and its
// BeforeDraw hook decodes the frame for the time the animation queued with each draw, so the
// renderer draws a movie like any other image.
#pragma once
#include <cstdint>

#include "animation/uMovieDecoder.h"
#include "graphics/ARGB8888Lib.h"

namespace zuv {

class TARGB8888Movie {
public:
    TARGB8888Movie();
    TARGB8888Movie(const TARGB8888Movie&) = delete;
    TARGB8888Movie& operator=(const TARGB8888Movie&) = delete;

    // Copies `length` bytes (no more than remain) from the stream, opens them as a movie and shows
    // its first frame. The decoder's answer.
    bool Open(TMemoryStream& stream, int32_t length);
    // Decodes the current frame if needed and answers the image showing it.
    TARGB8888* Picture();
    int32_t Duration() const { return decoder_.Duration(); }
    // Shows the frame at the time; the image's serial becomes the base serial plus the frame's
    // number, so the renderer sees a new picture whenever the frame changes.
    void ShowTime(int32_t milliseconds);

    TARGB8888& Image() { return image_; }
    TMotionMovie& Decoder() { return decoder_; }

private:
    void ShowDecoded(TPixelBuffer* picture);
    static void OnBeforeDraw(void* context, uint32_t value);
    static bool OnTransparencyQuery(void* context);

    TARGB8888 image_;
    TMotionMovie decoder_;
    uint32_t baseSerial_ = 0;
};

}  // namespace zuv
