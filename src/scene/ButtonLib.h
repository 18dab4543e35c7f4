// TButtonLib: a button. It is a window whose caption shows at once and which reacts to the
// pointer: hover, press, click, checked and locked looks are named motions of its animation, a
// click is counted for a few updates so that scripts polling once a frame see it, and it can be
// checked (a toggle, or the chosen entry of a selection) or locked (shown but not clickable).
// The look follows the order locked, then checked, then plain. The engine's own screens attach
// click and check handlers; scripts reach buttons through the `btn` and `sbtn` kinds
// (ButtonLibObjects.h).
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/uStream.h"
#include "scene/MessageLib.h"

namespace zuv {

// What a button is built on: a message window whose captions are typed at once.
using TButtonBase = TMessageLib;

class TButtonLib : public TButtonBase {
public:
    // The button's own block, saved after the window's state.
    static constexpr size_t kBlockSize = 132;
    // Updates for which a click stays visible to \?bc and \gbc.
    static constexpr int32_t kClickHold = 4;

    using THandler = std::function<void(TButtonLib&)>;

    // Without a host the button runs as a window on its own would (silent, no backlog).
    explicit TButtonLib(IMessageWindowHost* host = nullptr, int32_t streamChannels = 16, int32_t bufferChannels = 15);

    // ---- overrides of the window's virtual operations ---------------------------------------
    // The look after the pointer (value 8 of `buttons`: the main button is held): locked looks
    // first, then checked looks, then the plain pointer looks.
    void RefreshPointerLook(int32_t buttons) override;
    void Reset() override;
    void Update(int32_t elapsed) override;

    // ---- the button ---------------------------------------------------------------------------
    // A click at (x, y) offered with a layer mask: refused unless the button is enabled, the
    // mask meets its input mask, it is not locked and the point hits it. An accepted click plays
    // "*OnCheckClick" (checked) or "*OnClick" (restarted, when the animation has it), holds the
    // click counter for kClickHold updates and runs the click handler.
    bool Click(int32_t layerMask, int32_t x, int32_t y);
    // Only a change is acted on: the look is refreshed (no pointer button held) and the check or
    // uncheck handler runs.
    void SetChecked(bool checked);
    void SetLocked(bool locked);
    bool Checked() const { return checked_ != 0; }
    bool Locked() const { return locked_ != 0; }
    int32_t ClickCounter() const { return clickCounter_; }
    // The script's poll (\?bc): true while a click is held, which then ends after the next update.
    bool PollClick();
    // The input object's take (\gbc): true while a click is held, which then ends at once.
    bool TakeClick();

    // The window's state, then the block: checked, locked, the click counter and reserved
    // zeroes. No handler runs on load. A damaged or short state fails (the button is reset).
    bool SaveState(TMemoryStream& stream) override;
    bool LoadState(TMemoryStream& stream) override;
    void WriteBlock(TStreamWriter& w) const;
    void ReadBlock(TStreamReader& r);

    // Set by the engine's own screens, never by scripts.
    THandler onCheck, onUncheck, onClick;

private:
    // Plays the first motion of a, b, c that the animation has, never restarting it.
    void PlayFirst(const char* a, const char* b, const char* c);

    uint8_t checked_ = 0, locked_ = 0;
    int32_t clickCounter_ = 0;
};

}  // namespace zuv
