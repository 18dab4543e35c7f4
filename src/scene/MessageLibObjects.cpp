/*
 * Answers a message window's questions from its script thread and ties that window to a script
 * object. The host reads each answer from the script when asked and keeps no copy of its own.
 * Since the window is built over its host, construction and swapping keep the two paired.
 */
#include "scene/MessageLibObjects.h"

#include <algorithm>

#include "audio/uSoundLib.h"
#include "script/ZuvScriptLib.h"

namespace zuv {

int32_t TMessageScriptHost::ConfiguredSpeed() const { return script_.Config().messageSpeed; }

int32_t TMessageScriptHost::AutoPlayCharTime() const {
    const TZuvScriptConfig& c = script_.Config();
    // The larger time wins: a message speed of 30 with a wait time of 80 gives 80 per character.
    return std::max(c.messageSpeed, c.autoPlayWaitTime);
}

int32_t TMessageScriptHost::AutoPlayClickTime() const { return script_.Config().autoModeWait; }

void TMessageScriptHost::AddAutoPlay(int32_t ms) {
    int32_t& delay = script_.Shared().autoModeDelay;
    // Added in 64 bits so the sum cannot wrap; it stops at INT32_MAX, and a negative step stops at
    // 0.
    delay = int32_t(std::clamp<int64_t>(int64_t(delay) + ms, 0, INT32_MAX));
}

TSSound* TMessageScriptHost::VoiceChannels() {
    TSound* sound = script_.Sound().SoundSystem();
    return sound ? &sound->Streams() : nullptr;
}

IZuvBacklogData* TMessageScriptHost::Backlog() { return script_.Backlog(); }

int32_t TMessageScriptHost::ActorVolume(int32_t index) const {
    const auto& v = script_.Config().actorVolume;
    return index >= 0 && size_t(index) < v.size() ? v[size_t(index)] : 255;
}

bool TMessageScriptHost::ActorMuted(int32_t index) const {
    const auto& m = script_.Config().actorMute;
    // Only the value 1 mutes; an index outside the list counts as not muted.
    return index >= 0 && size_t(index) < m.size() && m[size_t(index)] == 1;
}

bool TMessageScriptHost::Skipping() const { return script_.Shared().skipFlag; }

int32_t TMessageScriptHost::MessageAlpha() const { return std::clamp(script_.Config().messageAlpha, 0, 255); }

TZuvObjectDataMessage::TZuvObjectDataMessage(TZuvScript& script, const std::string& name, uint8_t kind,
                                             uint8_t group, TWindowFactory make)
    : TMessageHostHolder(script), TZuvObjectDataImage(name, kind, group, make(*host, script.Sound())) {
    ConnectImageSound(Image(), &script.Sound());
}

// A window deleted or reset away while the game runs takes its actor's voice with it, as a new
// page would. When the thread itself is going away, the sound system may already be gone.
TZuvObjectDataMessage::~TZuvObjectDataMessage() {
    // The window still exists here, because the image base is destroyed after this body.
    if (!host->Script().Closing()) Message().FadeVoice();
}

bool TZuvObjectDataMessage::Click(int, int, int32_t layerMask) { return Message().Advance(layerMask); }

bool TZuvObjectDataMessage::SwapContents(TZuvObjectDataCustom& other) {
    auto* o = dynamic_cast<TZuvObjectDataMessage*>(&other);
    // The hosts change places only after the image part has swapped, so a refusal leaves both
    // hosts where they were.
    if (!o || !TZuvObjectDataImage::SwapContents(other)) return false;
    std::swap(host, o->host);
    return true;
}

int TZuvObjectDataMessage::MessageWindowState() const {
    return int(static_cast<const TMessageLib&>(Image()).State());
}

}  // namespace zuv
