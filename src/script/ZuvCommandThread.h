// Which thread a command of the general command sets works on. The system thread addresses its
// partner (the game thread) while its partner switch is set; some commands follow the switch
// and others always act on the thread that runs them. This is the one place that decides it.
#pragma once
#include <cstdint>

#include "script/ZuvCommandKit.h"

namespace zuv {

enum class TCommandThread : uint8_t { Executing, Target };

// For the kinds `sys`, `dat`, `sdat`, `list`, `misc` and `clip`:
// - `sys`: the settings block, the save texts and the version text are the target's; action
//   requests, the frame event, the frame time, the position query and the engine-wide values
//   (skip flag, auto-mode delay, caption, title) belong to the executing thread;
// - `dat` and `sdat`: the target;
// - `list`: the executing thread (its path object and object manager);
// - `misc` `\ptof` and `clip` `\cb`: the target's path object; every other command of these two
//   kinds the executing thread.
TCommandThread CommandThreadOf(uint8_t kind, int32_t code);

inline TZuvScript& CommandThread(const TZuvCommand& c, uint8_t kind) {
    return CommandThreadOf(kind, c.Code()) == TCommandThread::Target ? c.Target() : c.Script();
}

}  // namespace zuv
