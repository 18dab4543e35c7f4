// TMessageLib: a message window. An image object that also owns a text canvas onto which a
// marked-up text is typed character by character (MessageLibLayout.h does the typing and the
// layout); the window adds the text layer's fade, drawing the canvas as one quad (or through the
// "*messurface" layers of its animation), the page-wait motions, the line's voice through the
// sound channels, the hand-off of finished messages to the backlog data, and its saved state.
// Buttons derive from it: a button is a window whose captions are typed at once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStream.h"
#include "scene/ImageLib.h"
#include "scene/MessageLibLayout.h"

namespace zuv {

class TSSound;
class IZuvBacklogData;

// What a window needs from the engine around it beyond typing: the voice channels, the voice
// settings, the skip state and the backlog data. The defaults suit a window on its own (silent,
// no backlog).
class IMessageWindowHost : public IMessageLayoutHost {
public:
    // The stream channels the voices play in; null when the game runs silent.
    virtual TSSound* VoiceChannels() { return nullptr; }
    // The backlog data finished messages go to, and that names the actors' voice indexes.
    virtual IZuvBacklogData* Backlog() { return nullptr; }
    // The configured volume (0-255) and mute of an actor's voices by the actor's voice index.
    virtual int32_t ActorVolume(int32_t index) const {
        (void)index;
        return 255;
    }
    virtual bool ActorMuted(int32_t index) const {
        (void)index;
        return false;
    }
    // True while the engine skips (voices are then not started).
    virtual bool Skipping() const { return false; }
    // The alpha (0-255) of the animation layers named for messages.
    virtual int32_t MessageAlpha() const { return 255; }
};

class TMessageLib : public TImageLib {
public:
    static constexpr int32_t kFullLevel = 1024;

    // Without a host the window runs silent and keeps no backlog.
    explicit TMessageLib(IMessageWindowHost* host = nullptr, int32_t streamChannels = 16, int32_t bufferChannels = 15);
    ~TMessageLib() override;

    // ---- the image object's virtual operations --------------------------------------------------
    void Reset() override;
    // The image's update, the text layer's fade, typing, then the page-wait motions.
    void Update(int32_t elapsed) override;
    // The image, then the text layer (when no picture is loaded; else the animation draws the
    // canvas in its "*messurface" layers).
    void Render(TARGB8888CellDraw& renderer, int32_t layerMask, double rotation, double zoomY, double zoomX,
                double offsetY, double offsetX) override;
    void Show() override;
    void Hide() override;
    void Enable() override;
    void Disable() override;

    // ---- the text ------------------------------------------------------------------------------
    // Appends marked-up text (each CR a new line); an enabled window fades its text layer in.
    virtual void AddText(std::string_view text);
    // Appends "[tag]" in lower case.
    void AddTag(std::string_view tag);
    // Types pending text at once.
    void Flush();
    // Flushes, empties the page and begins it again with the state tags; fades out the actor's
    // playing voice (unless loading) and hides the text layer until text or a show brings it.
    virtual void Clear();
    // Fades out the playing voice of the window's actor, as clearing the page does; for a window
    // going away while the game runs.
    void FadeVoice();
    // The click, when `layerMask` meets the input mask: typing shows everything at once, a full
    // page scrolls by a line. True when it did either.
    bool Advance(int32_t layerMask = -1);
    TMessageState State() const { return layout_.state; }
    int32_t CharDelay() const { return layout_.CharDelay(); }

    // False, changing nothing, for an area larger than any picture may be.
    bool SetTextArea(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetVertical(bool vertical);
    void SetTextFadeTime(int32_t ms);

    // The state tags the backlog styles its display with: "p,x,y", "s,w,h", "c,$%8x", "pi,p,s",
    // "f,n", "rc,$%8x", "rf,n", "rpi,a,b", "rs,w,h", "rp,a,b", "spd,n" and "w,n" (not while
    // flushing).
    enum class TStateTag : uint8_t { kP, kS, kC, kPi, kF, kRc, kRf, kRpi, kRs, kRp, kSpd, kW };
    void AddStateTag(TStateTag tag, int32_t a, int32_t b = 0);

    // ---- voice and backlog -----------------------------------------------------------------------
    // Remembers the voice file (the found name, else the given one) and, unless the actor is
    // muted, `play` is false or the engine skips, plays it once in the window's stream channel.
    void PlayVoice(const std::string& file, bool play);
    // Hands the backlog text (with the actor and voice) to the backlog data when it shows
    // anything, then empties it.
    void LogMessage();
    bool HasVisibleBacklogText() const { return HasVisibleText(layout_.BacklogText()); }

    // ---- saving --------------------------------------------------------------------------------
    // The image's state, the 668-byte text record and the four texts. Loading re-types the page
    // up to where it was; false (the window then reset) for a damaged or short state.
    virtual bool SaveState(TMemoryStream& stream);
    virtual bool LoadState(TMemoryStream& stream);

    // ---- parts ---------------------------------------------------------------------------------
    TMessageLayout& Layout() { return layout_; }
    const TMessageLayout& Layout() const { return layout_; }
    const TARGB8888& Canvas() const { return layout_.Canvas(); }
    int32_t TextLevel() const { return layout_.level; }
    // Whether the text layer is drawn as the window's own quad this frame.
    bool DrawsTextLayer(int32_t layerMask) const;

protected:
    // For kinds that show their captions at once (buttons): no backlog, no page-end pause, waits
    // ignored, the default delay -1. Call from the derived constructor before its own reset.
    void TypeCaptionsAtOnce();
    // After typing each frame: "*OnScroll" while the page waits, "*OffScroll" once it goes on.
    virtual void UpdatePageMotions();
    IMessageWindowHost& Host() { return *host_; }

private:
    void SetLevel(int64_t level);

    IMessageWindowHost defaultHost_;
    IMessageWindowHost* host_;
    TMessageLayout layout_;
    bool keepsBacklog_ = true;
};

}  // namespace zuv
