// Random bytes as a button's own block behind a sound window state (the window's state has its
// own readers): a damaged block is refused and leaves the button reset; whatever is accepted
// holds no click longer than a click does, saves again and reads back to the same flags, and
// survives its updates, looks and clicks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scene/ButtonLib.h"
#include "scene/ImageAnimation.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string window = [] {
        InstallImageAnimationPlayer();
        TButtonLib b;
        b.LoadRect(0, 0, 40, 20, 0xFF336699);
        b.SetTextArea(2, 2, 38, 18);
        b.Show();
        b.AddText("OK");
        TMemoryStream s;
        if (!b.TMessageLib::SaveState(s)) std::abort();
        return s.Bytes();
    }();

    TButtonLib button;
    TMemoryStream in(window + std::string(reinterpret_cast<const char*>(data), size));
    if (!button.LoadState(in)) {
        if (button.Checked() || button.Locked() || button.ClickCounter() != 0) std::abort();
        return 0;
    }
    if (button.ClickCounter() < 0 || button.ClickCounter() > TButtonLib::kClickHold) std::abort();
    TMemoryStream out;
    if (!button.SaveState(out)) std::abort();
    TButtonLib again;
    out.Seek(0);
    if (!again.LoadState(out) || again.Checked() != button.Checked() || again.Locked() != button.Locked() ||
        again.ClickCounter() != button.ClickCounter())
        std::abort();
    for (int32_t buttons : {0, 8}) {
        button.SetPointer(-1, buttons, 10, 10);
        button.Update(16);
        button.Click(-1, 10, 10);
    }
    button.SetChecked(!button.Checked());
    button.SetLocked(!button.Locked());
    return 0;
}
