/*
 * Joins a script thread to its graphic object and supplies the player for ".b" transitions. The
 * constructor sizes the graphic object with the thread's sound channel counts, then gives it a
 * hook that redraws the thread and an image-backed animation. Saving, loading and thumbnails are
 * then passed on to that graphic object. The hook keeps a reference to the script, so the script
 * must outlive any redraw made through it.
 */
#include "system/ZuvGraphicService.h"

#include "foundation/ErrorLogLib.h"
#include "scene/ImageLib.h"
#include "script/ZuvScriptLib.h"

namespace zuv {

namespace {

// The image object that plays ".b" transitions. Its channels outlive its resets: they are the
// effect object's settings.
class TImageTransitionAnimation final : public IZuvTransitionAnimation {
public:
    TImageTransitionAnimation(int32_t streamChannels, int32_t bufferChannels)
        : image_(streamChannels, bufferChannels), stream_(image_.StreamChannel()), buffer_(image_.BufferChannel()) {}

    void Reset() override {
        // The kept channels are put back after the image's own reset, so they hold whatever the
        // reset does to them.
        image_.Reset();
        ApplyChannels();
    }
    void Start(const std::string& file, const TARGB8888& first) override {
        // Only the first file slot is used; the others stay empty names.
        std::array<std::string, TImageLib::kFileCount> names{};
        names[0] = file;
        image_.Load(names, true);
        image_.MoveTo(0, 0, 65500, 100, 100, 0, 0);
        // The picture is swapped after Load, which supplies the animation, and before PlayMotion
        // and Show, so the motion starts with it in place.
        if (IImageAnimation* a = image_.Animation()) a->ReplaceFirstImage(first);
        image_.PlayMotion(0, true);
        ApplyChannels();
        image_.Show();
    }
    void ReplaceFirstImage(const TARGB8888& first) override {
        if (IImageAnimation* a = image_.Animation()) a->ReplaceFirstImage(first);
    }
    int32_t Length() const override {
        const IImageAnimation* a = image_.Animation();
        return a ? a->FrameCount() : 0;
    }
    void SetSpeed(double speed) override {
        if (IImageAnimation* a = image_.Animation()) a->SetSpeed(float(speed));
    }
    void Update(int32_t ms) override { image_.Update(ms); }
    bool MotionFinished() const override {
        const IImageAnimation* a = image_.Animation();
        // An image without an animation counts as finished, so a caller waiting for the end is not
        // held up. Length() gives 0 in that case.
        return !a || a->AtEnd();
    }
    void Render(TARGB8888CellDraw& renderer, int32_t layerMask) override {
        image_.Render(renderer, layerMask, 0, 1, 1, 0, 0);
    }
    int32_t StreamChannel() const override { return stream_; }
    int32_t BufferChannel() const override { return buffer_; }
    void SetStreamChannel(int32_t c) override {
        stream_ = c;
        image_.SetStreamChannel(c);
    }
    void SetBufferChannel(int32_t c) override {
        buffer_ = c;
        image_.SetBufferChannel(c);
    }
    void SaveState(TMemoryStream& stream) override { image_.SaveState(stream); }
    bool LoadState(TMemoryStream& stream) override {
        // A failed load leaves stream_ and buffer_ as they were. After a good one they take the
        // loaded channels; otherwise the next ApplyChannels would put the old ones back.
        if (!image_.LoadState(stream)) return false;
        stream_ = image_.StreamChannel();
        buffer_ = image_.BufferChannel();
        return true;
    }

private:
    void ApplyChannels() {
        image_.SetStreamChannel(stream_);
        image_.SetBufferChannel(buffer_);
    }
    // Must stay declared before stream_ and buffer_: members are initialised in declaration order,
    // and the constructor reads both from image_.
    TImageLib image_;
    int32_t stream_, buffer_;
};

}  // namespace

TZuvGraphicService::TZuvGraphicService(TZuvScript& script, int32_t width, int32_t height)
    : graphic_(width, height, script.Sound().StreamChannelCount(), script.Sound().BufferChannelCount()) {
    graphic_.SetRedrawHook([&script](int32_t depthLimit) { script.ThreadDraw(false, true, nullptr, depthLimit); });
    graphic_.SetTransitionAnimation(std::make_unique<TImageTransitionAnimation>(graphic_.StreamChannelCount(),
                                                                                graphic_.BufferChannelCount()));
}

bool TZuvGraphicService::SaveState(TMemoryStream& stream) {
    graphic_.SaveTransitionState(stream);
    return true;
}

bool TZuvGraphicService::LoadState(TMemoryStream& stream) {
    std::string why;
    if (graphic_.LoadTransitionState(stream, &why)) return true;
    // The reason goes to the log here, since the caller learns only that loading failed.
    LogLine("[ERROR]:saved graphic state: " + why);
    return false;
}

bool TZuvGraphicService::CaptureThumbnail(int32_t width, int32_t height, TPixelBuffer& picture) {
    TARGB8888 thumbnail;
    graphic_.MakeThumbnail(width, height, thumbnail);
    // An empty thumbnail returns false before the caller's picture is touched.
    if (thumbnail.Empty()) return false;
    // Sized from the thumbnail actually made, not from the requested width and height, so the row
    // copies below fit.
    picture.Allocate(thumbnail.Width(), thumbnail.Height());
    for (int32_t y = 0; y < thumbnail.Height(); ++y)
        std::copy_n(thumbnail.Row(y), size_t(thumbnail.Width()), picture.Row(y));
    return true;
}

// The result can be null, so callers must test it before use.
TZuvGraphic* GraphicOf(TZuvScript& script) { return script.Graphic().Screen(); }

}  // namespace zuv
