// TZuvGraphic: a script thread's screen. It owns the thread's band renderer and the screen
// transitions: it can freeze the picture (capture) and fade between the frozen picture and the
// live scene plainly, through a rule image, through a solid colour, or by playing a ".b"
// animation that carries the frozen picture; it decides each frame which image is presented; it
// writes its state and pictures into saved games and makes the box-filtered thumbnail.
//
// A transition at depth d ≠ 65535 is queued into the band renderer at d, so objects in front of
// it stay visible; at d = 65535 the scene renders normally and the transition is composed over
// the whole screen into a separate output image, which is presented instead.
//
// The layer above supplies the redraw of the thread's scene (the hook) and the image object that
// plays ".b" transitions (IZuvTransitionAnimation); without them nothing is redrawn and ".b"
// transitions end at once.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/uStream.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/DirectXPackLib.h"

namespace zuv {

// The image object that plays a ".b" transition, with its own sound channels.
class IZuvTransitionAnimation {
public:
    virtual ~IZuvTransitionAnimation() = default;
    virtual void Reset() = 0;
    // Loads the file (forced), moves at once to (0, 0) at depth 65500 with scale 100 %, replaces
    // the animation's first image by `first`, plays motion 0 from its start and shows it.
    virtual void Start(const std::string& file, const TARGB8888& first) = 0;
    virtual void ReplaceFirstImage(const TARGB8888& first) = 0;
    // The animation's length in ms (0 when unknown or empty).
    virtual int32_t Length() const = 0;
    virtual void SetSpeed(double speed) = 0;
    virtual void Update(int32_t ms) = 0;
    // True when every layer of the current motion has reached its last key (an empty animation
    // counts as finished).
    virtual bool MotionFinished() const = 0;
    virtual void Render(TARGB8888CellDraw& renderer, int32_t layerMask) = 0;
    virtual int32_t StreamChannel() const = 0;
    virtual int32_t BufferChannel() const = 0;
    virtual void SetStreamChannel(int32_t channel) = 0;
    virtual void SetBufferChannel(int32_t channel) = 0;
    // The object's saved state; LoadState must consume exactly what SaveState wrote.
    virtual void SaveState(TMemoryStream& stream) = 0;
    virtual bool LoadState(TMemoryStream& stream) = 0;
};

// Until an image object is supplied: keeps the channels, plays nothing, finishes at once.
std::unique_ptr<IZuvTransitionAnimation> MakeEmptyTransitionAnimation(int32_t streamChannel,
                                                                      int32_t bufferChannel);

enum class TTransitionState : uint8_t {
    kNone = 0,
    kCaptured = 1,
    kFadeIn = 2,
    kFadeOut = 3,
    kRuleFadeIn = 4,
    kRuleFadeOut = 5,
    kColorFade = 8,
    kAnimation = 9,
};

// The transition record, saved verbatim (2209 bytes).
struct TTransitionRecord {
    static constexpr size_t kSize = 2209;
    static constexpr size_t kNameBytes = 127;
    uint32_t background = 0xFF000000;
    uint8_t smooth = 0;
    std::string file;  // at most 127 bytes
    uint8_t state = 0;
    int32_t elapsed = 0;
    int32_t duration = 0;
    uint32_t colour = 0;
    uint32_t startColour = 0;
    uint8_t colourMode = 0;
    uint8_t bufferChannel = 0;
    uint8_t streamChannel = 0;
    int32_t depth = 65535;
    uint32_t pictureFlags = 0;  // byte 0: capture follows, byte 1: screen follows
    int32_t softness = 0;

    void Write(TMemoryStream& stream) const;
    // Throws EZuvError when the stream is short.
    void Read(TMemoryStream& stream);
};

class TZuvGraphic {
public:
    static constexpr int32_t kFullScreen = 65535;
    // Redraws the thread's scene into the screen image, drawing only what lies below the depth.
    using TRedrawHook = std::function<void(int32_t depthLimit)>;

    // The band renderer of the screen size; the transition animation takes the channel defaults
    // (two below each channel count).
    TZuvGraphic(int32_t width, int32_t height, int32_t streamChannels = 16, int32_t bufferChannels = 15);
    ~TZuvGraphic();

    void SetRedrawHook(TRedrawHook hook) { redraw_ = std::move(hook); }
    // Replaces the transition animation (null: the empty one with the current channels).
    void SetTransitionAnimation(std::unique_ptr<IZuvTransitionAnimation> animation);
    IZuvTransitionAnimation& TransitionAnimation() { return *animation_; }

    void SetScreenSize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    TARGB8888CellDraw& Renderer() { return renderer_; }
    const TARGB8888& Capture() const { return capture_; }
    const TARGB8888& Output() const { return output_; }
    const TTransitionRecord& Record() const { return record_; }
    TTransitionState State() const { return TTransitionState(record_.state); }
    bool FullPresent() const { return fullPresent_; }

    // --- transitions ----------------------------------------------------------------------
    void CaptureScreen(int32_t depth);
    void EndTransition();
    void StartFade(bool in, int32_t duration, int32_t depth);
    // Softness outside 0-7 becomes 3. The rule picture's blue channel becomes the capture's
    // alpha; a missing or unreadable picture leaves the alpha as it is.
    void StartRuleFade(bool in, int32_t duration, int32_t depth, int32_t softness, const std::string& file);
    void StartColorFade(int32_t duration, int32_t depth, uint8_t mode, uint32_t colour);
    void StartAnimationTransition(int32_t duration, int32_t depth, const std::string& file);
    void UpdateTransition(int32_t ms);
    // h = elapsed × 255 div duration (0 when the duration is below 1), limited to 0-255.
    int32_t Progress() const;

    // --- settings of the effect object --------------------------------------------------------
    void SetSmooth(bool on) { record_.smooth = on ? 1 : 0; }
    bool Smooth() const { return record_.smooth != 0; }
    void SetBackground(uint32_t colour) { record_.background = colour | 0xFF000000u; }
    uint32_t Background() const { return record_.background; }
    int32_t StreamChannelCount() const { return streamChannels_; }
    int32_t BufferChannelCount() const { return bufferChannels_; }
    // False (nothing changes) for a channel outside 0 to count − 1.
    bool SetStreamChannel(int32_t channel);
    bool SetBufferChannel(int32_t channel);

    // --- frames -------------------------------------------------------------------------------
    void ComposeFrame(bool interlace, int32_t depthLimit);
    // The output image while a full-screen fade is composed into it, else the screen image.
    const TARGB8888& PresentedImage() const;
    TDirectXPack::TFrame Frame() const;
    // Presents the frame (the output image whole, or the changed bands; all of them when `full`
    // or the full-present flag asks), then clears the flag.
    void Present(TDirectXPack& display, bool full);
    // The whole screen to be redrawn and presented.
    void MarkAllDirty();

    // --- pictures and saves -------------------------------------------------------------------
    // The presented image, opaque, as a bitmap.
    void SaveScreenPicture(TMemoryStream& stream) const;
    void SaveTransitionState(TMemoryStream& stream);
    // False, or EZuvError, when the record or a picture is damaged; the graphic is then reset.
    bool LoadTransitionState(TMemoryStream& stream, std::string* why = nullptr);
    void ResetGraphic();
    // The scene redrawn, then reduced into a tw × th picture by box averaging (sizes are limited
    // to the screen; an empty picture for sizes below 1).
    void MakeThumbnail(int32_t tw, int32_t th, TARGB8888& thumbnail);

private:
    void Redraw(int32_t depthLimit);
    void ResetAnimation();
    void ApplyRuleFile();
    void ComposeOutput(bool interlace);
    void Begin(TTransitionState state, int32_t duration, int32_t depth);

    int32_t width_ = 0, height_ = 0;
    int32_t streamChannels_, bufferChannels_;
    TARGB8888CellDraw renderer_;
    TARGB8888 capture_, output_;
    std::unique_ptr<IZuvTransitionAnimation> animation_;
    TTransitionRecord record_;
    bool fullPresent_ = true;
    TRedrawHook redraw_;
};

// The reduction of MakeThumbnail on its own: boxes of (W div tw) × (H div th) source pixels whose
// top-left corners step by W × 1024 div tw and H × 1024 div th, each channel averaged as
// (sum × k) >> 12 with k = trunc(4096 / box size); boxes of more than 4096 pixels divide exactly.
void DownscaleInto(const TARGB8888& source, int32_t tw, int32_t th, TARGB8888& thumbnail);

}  // namespace zuv
