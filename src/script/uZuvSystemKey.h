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

// The action code of an action name (lower-cased first); 0 for a name that is not an action.
int ActionCode(const std::string& actionName);

}  // namespace zuv
