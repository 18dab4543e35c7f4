// The `cfg` script object: scripts read and change the live settings (SystemData) and read the
// game's recommended ones (DefaultSystemData). Every `cfg` object in scope accepts the commands;
// the object itself holds nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/ZuvObjectKinds.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

class TZuvScript;

inline constexpr uint8_t kConfigObjectKind = TKindCode::kCfg;
inline constexpr uint8_t kListObjectKind = TKindCode::kList;

// `\fnl` hands a font slot's list to list objects through IZuvLineListObject
// (ZuvScriptServices.h); a list object that does not offer it is left alone.

// Puts the handler into the object kind table (the kind keeps its name, group and factory).
// The engine calls it once at set-up; calling it again changes nothing.
void RegisterConfigObjectKind(TZuvObjectKindTable& table);

}  // namespace zuv
