/*
 * Joins a movie decoder to an image: each queued draw time becomes a seek, a decode and a fresh
 * borrow of the decoder's pixels. The image owns no pixels, so every path that may change the
 * decoder's picture ends in ShowDecoded.
 */
#include "animation/uARGB8888Movie.h"

#include <algorithm>

namespace zuv {

TARGB8888Movie::TARGB8888Movie() {
    baseSerial_ = image_.Serial();
    image_.SetBeforeDraw(OnBeforeDraw, this);
    image_.SetTransparencyQuery(OnTransparencyQuery, this);
}

void TARGB8888Movie::OnBeforeDraw(void* context, uint32_t value) {
    static_cast<TARGB8888Movie*>(context)->ShowTime(int32_t(value));
}

bool TARGB8888Movie::OnTransparencyQuery(void* context) {
    return static_cast<TARGB8888Movie*>(context)->decoder_.HasAlpha();
}

void TARGB8888Movie::ShowDecoded(TPixelBuffer* picture) {
    if (picture && !picture->Empty())
        image_.BorrowPixels(picture->Data(), picture->PictureWidth(), picture->PictureHeight());
    else
        image_.BorrowPixels(nullptr);
}

bool TARGB8888Movie::Open(TMemoryStream& stream, int32_t length) {
    const size_t n = std::min(size_t(std::max<int32_t>(length, 0)), stream.Remaining());
    auto copy = std::make_unique<TMemoryStream>();
    copy->Bytes() = stream.Bytes().substr(stream.Position(), n);
    stream.Skip(n);
    decoder_.Close();
    // Lets go of the old pixels before a new movie can resize the buffer behind them.
    image_.BorrowPixels(nullptr);
    const bool ok = decoder_.Open(std::move(copy));
    ShowDecoded(decoder_.Decode());
    return ok;
}

TARGB8888* TARGB8888Movie::Picture() {
    ShowDecoded(decoder_.Decode());
    return &image_;
}

void TARGB8888Movie::ShowTime(int32_t milliseconds) {
    decoder_.SeekTime(milliseconds);
    ShowDecoded(decoder_.Decode());
    // The number comes from the record that held the picture, so a repeat of frame 3 keeps serial
    // baseSerial_ + 3.
    if (decoder_.LastDecodedFrame() >= 0)
        image_.SetSerial(baseSerial_ + uint32_t(decoder_.LastDecodedFrame()));
}

}  // namespace zuv
