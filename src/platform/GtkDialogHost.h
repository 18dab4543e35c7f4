// The dialog host of real runs: GTK 3 modal dialogs. GTK is started on the first dialog; where it
// cannot start (no display) every dialog answers as if closed.
#pragma once
#include <memory>

#include "platform/DialogHost.h"

namespace zuv::platform {

std::unique_ptr<IDialogHost> MakeGtkDialogHost();

}  // namespace zuv::platform
