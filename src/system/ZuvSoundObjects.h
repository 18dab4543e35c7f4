// The script objects of the sound channels: `snd` addresses a stream channel, `dsnd` a buffer
// channel, each by the number after the first comma of the object's name ("0_snd,3" is channel
// 3), which is how the elements of the built-in `snd` and `dsnd` arrays map to channels. The
// objects hold nothing themselves: the channels' state is saved in the sound part of the game.
#pragma once
#include <string>

#include "script/uZuvObjectManager.h"

namespace zuv {

// The channel number an object name gives (0 when there is none).
int SoundChannelOfName(const std::string& objectName);

// Puts the two kinds' factories and command tables into the kind table (calling it again
// changes nothing).
void RegisterSoundObjectKinds(TZuvObjectKindTable& table);

}  // namespace zuv
