// The message window as a script object (`msg`), the window host over a script thread, and the
// message commands that the window kinds share (buttons run them after the image commands).
#pragma once
#include <memory>
#include <string>

#include "scene/ImageLibObjects.h"
#include "scene/MessageLib.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

class TZuvCommand;
class TZuvObjectKindTable;
class TZuvScript;

// A window's engine around it, answered from its thread: the configured message speed and
// auto-mode times, the shared auto-mode counter, the thread's sound channels and backlog data,
// the per-actor voice settings and the skip state.
class TMessageScriptHost : public IMessageWindowHost {
public:
    explicit TMessageScriptHost(TZuvScript& script) : script_(script) {}
    TZuvScript& Script() const { return script_; }

    int32_t ConfiguredSpeed() const override;
    int32_t AutoPlayCharTime() const override;
    int32_t AutoPlayClickTime() const override;
    void AddAutoPlay(int32_t ms) override;
    TSSound* VoiceChannels() override;
    IZuvBacklogData* Backlog() override;
    int32_t ActorVolume(int32_t index) const override;
    bool ActorMuted(int32_t index) const override;
    bool Skipping() const override;
    int32_t MessageAlpha() const override;

private:
    TZuvScript& script_;
};

// Holds the host ahead of the image object, so the window never sees a host not yet made. The
// host lives apart from the script object and goes with the window when two windows swap, so a
// window never answers to an object that has been freed.
struct TMessageHostHolder {
    explicit TMessageHostHolder(TZuvScript& script) : host(std::make_unique<TMessageScriptHost>(script)) {}
    std::unique_ptr<TMessageScriptHost> host;
};

class TZuvObjectDataMessage : private TMessageHostHolder, public TZuvObjectDataImage, public IZuvMessageWindowObject {
public:
    // Makes the window (a TMessageLib or a class derived from it) over the object's host.
    using TWindowFactory = std::unique_ptr<TMessageLib> (*)(IMessageWindowHost& host, IZuvSound& sound);

    TZuvObjectDataMessage(TZuvScript& script, const std::string& name, uint8_t kind, uint8_t group,
                          TWindowFactory make);
    ~TZuvObjectDataMessage() override;

    TMessageLib& Message() { return static_cast<TMessageLib&>(Image()); }
    TMessageScriptHost& Host() { return *host; }

    bool SaveState(TMemoryStream& s) override { return Message().SaveState(s); }
    bool LoadState(TMemoryStream& s) override { return Message().LoadState(s); }
    // The message click: typing shows at once, a full page scrolls.
    bool Click(int x, int y, int32_t layerMask) override;
    bool SwapContents(TZuvObjectDataCustom& other) override;
    int MessageWindowState() const override;
};

// Runs a command of the message set on a window; false when the set has no such command.
bool RunMessageLibCommand(TZuvCommand& command, TMessageLib& window);

// The `msg` kind: windows that follow the configured message speed.
void RegisterMessageObjectKind(TZuvObjectKindTable& table);

}  // namespace zuv
