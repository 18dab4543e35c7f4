// Buttons as script objects: `btn` (ordinary buttons, reported to button waits and \gbc) and
// `sbtn` (system buttons, whose first user string names an engine action and whose second is
// its action text). The system-button pass keeps the system buttons' locked and checked flags
// in step with the thread's locks and modes once per advancing frame; a click on one sets the
// thread's action request.
#pragma once
#include <memory>
#include <string>

#include "scene/ButtonLib.h"
#include "scene/ImageLibObjects.h"
#include "scene/MessageLibObjects.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

class TZuvObjectKindTable;


// A button answers to its thread as a message window does, but is no message window to the
// message waits, and a click on it is the button's click, not the window's.
class TZuvObjectDataButton : private TMessageHostHolder, public TZuvObjectDataImage, public IZuvButtonObject {
public:
    TZuvObjectDataButton(TZuvScript& script, const std::string& name, uint8_t kind, uint8_t group);

    TButtonLib& Button() { return static_cast<TButtonLib&>(Image()); }
    const TButtonLib& Button() const { return static_cast<const TButtonLib&>(Image()); }

    bool SaveState(TMemoryStream& s) override { return Button().SaveState(s); }
    bool LoadState(TMemoryStream& s) override { return Button().LoadState(s); }
    bool Click(int x, int y, int32_t layerMask) override { return Button().Click(layerMask, x, y); }
    bool SwapContents(TZuvObjectDataCustom& other) override;

    int32_t ButtonInt(int index) const override;
    std::string ButtonStr(int index) const override;
    bool TakeClick() override { return Button().TakeClick(); }
};

// Which system functions a thread offers now: the frame loop's availability tests.
class IZuvSystemFunctionTests {
public:
    virtual ~IZuvSystemFunctionTests() = default;
    virtual bool ViewAvailable(TZuvScript& t) = 0;
    virtual bool AutoAvailable(TZuvScript& t) = 0;
    virtual bool SkipAvailable(TZuvScript& t) = 0;
    virtual bool ReadSkipAvailable(TZuvScript& t) = 0;
    virtual bool SelectLoadAvailable(TZuvScript& t) = 0;
};

class TZuvObjectDataSysButton final : public TZuvObjectDataButton, public IZuvSystemButtonObject {
public:
    TZuvObjectDataSysButton(TZuvScript& script, const std::string& name, uint8_t kind, uint8_t group)
        : TZuvObjectDataButton(script, name, kind, group) {}

    // Acts on a click the button accepted by its word: false for an unknown word.
    bool SystemButtonClick(TZuvScript& script) override;
    // Sets locked and checked from the thread's settings block and the tests.
    void FollowSettings(TZuvScript& script, IZuvSystemFunctionTests& tests);
};

// The system-button pass over the thread's `sbtn` objects, in creation order.
void RunSystemButtonPass(TZuvScript& script, IZuvSystemFunctionTests& tests);

// The `btn` and `sbtn` kinds.
void RegisterButtonObjectKinds(TZuvObjectKindTable& table);

}  // namespace zuv
