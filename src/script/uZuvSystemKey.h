// The system keys of a script thread: the bindings from input codes to system actions (click,
// menu, backlog, save, load, skip, ...) that the frame loop polls once per running frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

class IZuvInput;

struct TSystemKeyData {
    int32_t inputCode = 0;
    std::string actionName;
    std::string actionText;  // a label the engine runs instead of its built-in action
    std::string numberText;  // decimal text of the binding's number
    std::string reserved;    // kept empty; saved and loaded
};

class TZuvSystemKey {
public:
    explicit TZuvSystemKey(IZuvInput* input = nullptr) : input_(input) {}

    void SetInput(IZuvInput* input) { input_ = input; }
    // Appends a binding unless one with that input code exists.
    void AddKey(int32_t inputCode, const std::string& actionName, const std::string& actionText,
                const std::string& numberText);
    void DeleteKey(int32_t inputCode);
    // Removes every binding and clears the disabled flag.
    void ClearKeys();
    // The first binding, in order, whose input code the input reports as true; null when the
    // keys are disabled or nothing fires. A binding with an unknown action still stops the search.
    const TSystemKeyData* FindFiredKey() const;

    bool Disabled() const { return disabled_ != 0; }
    void SetDisabled(bool d) { disabled_ = d ? 1 : 0; }
    const std::vector<TSystemKeyData>& Keys() const { return keys_; }

    void SaveToStream(TMemoryStream& s) const;
    // Clears, then re-adds each saved binding with AddKey. Throws EZuvError on short or damaged
    // data (a count that the bytes left cannot hold included).
    void LoadFromStream(TMemoryStream& s);

private:
    IZuvInput* input_;
    std::vector<TSystemKeyData> keys_;
    uint8_t disabled_ = 0;
};

// The system actions a binding names (its action name, without regard to case).
enum class TKeyAction : uint8_t {
    None = 0,  // a name that is no action
    Click = 1,         // a click at the pointer
    KeyClick = 2,      // a click without a position (a decision key)
    SkipClick = 3,     // the same, with the frame counted as skipping
    Menu = 4,
    Log = 5,
    Screen = 6,
    Reset = 7,
    Exit = 8,
    Load = 9,
    Save = 10,
    View = 11,
    Config = 12,
    Minimize = 13,
    Auto = 14,
    Skip = 15,
    LogSkip = 16,
    SceneSkipLoad = 17,
    SceneSkipNoLoad = 18,
    QuickSave = 19,
    QuickLoad = 20,
    SelectLoad = 21,
    SceneReturn = 24,
    SelectLeft = 25,   // keyboard selection in a direction
    SelectRight = 26,
    SelectUp = 27,
    SelectDown = 28,
    SelectTabNext = 29,  // keyboard selection by tab number
    SelectTabPrev = 30,
    SelectTab100Next = 31,
    SelectTab100Prev = 32,
    Custom = 33,  // the binding's label, unless its number is locked
};

// The action of an action name (lower-cased first); None for a name that is not an action.
TKeyAction ActionCode(const std::string& actionName);

}  // namespace zuv
