/*
 * Keeps an ordered list of bindings with at most one per input code, and answers which of them
 * fires now. FindFiredKey asks the input about each code in list order, and ActionCode turns the
 * action name of a binding into the value to act on. The disabled flag belongs to the same state:
 * it silences the whole list, is saved with it and is reset by ClearKeys. Loading goes through
 * AddKey, so the one-per-code rule also holds for saved data.
 */
#include "script/uZuvSystemKey.h"

#include <algorithm>

#include "foundation/uMisc.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

void TZuvSystemKey::AddKey(int32_t inputCode, const std::string& actionName, const std::string& actionText,
                           const std::string& numberText) {
    // The earlier binding wins; to rebind a code, call DeleteKey first. The new binding then goes
    // to the end of the order.
    for (auto& k : keys_)
        if (k.inputCode == inputCode) return;
    keys_.push_back(TSystemKeyData{inputCode, actionName, actionText, numberText, {}});
}

void TZuvSystemKey::DeleteKey(int32_t inputCode) {
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const TSystemKeyData& k) { return k.inputCode == inputCode; });
    if (it != keys_.end()) keys_.erase(it);
}

void TZuvSystemKey::ClearKeys() {
    keys_.clear();
    disabled_ = 0;
}

const TSystemKeyData* TZuvSystemKey::FindFiredKey() const {
    if (disabled_ || !input_) return nullptr;
    // The result points into keys_, so adding, deleting, clearing or loading bindings can
    // invalidate it.
    for (auto& k : keys_)
        if (input_->Query(k.inputCode)) return &k;
    return nullptr;
}

void TZuvSystemKey::SaveToStream(TMemoryStream& s) const {
    TStreamWriter w(s);
    // LoadFromStream reads in exactly this order, so a change here needs the same change there.
    w.U8(disabled_);
    w.I32(static_cast<int32_t>(keys_.size()));
    for (auto& k : keys_) {
        w.I32(k.inputCode);
        WriteWordString(s, k.actionName);
        WriteWordString(s, k.actionText);
        WriteWordString(s, k.numberText);
        WriteWordString(s, k.reserved);
    }
}

void TZuvSystemKey::LoadFromStream(TMemoryStream& s) {
    TStreamReader r(s, "system keys");
    uint8_t disabled = r.U8();
    // The count is checked before use: with 30 bytes left, 2 bindings (24 bytes) pass and 3 (36
    // bytes) fail.
    int32_t n = r.I32();
    // A binding takes at least its code and four empty word strings.
    if (n < 0 || static_cast<uint64_t>(n) * 12 > r.Remaining()) r.Fail("binding count out of range");
    std::vector<TSystemKeyData> loaded;
    for (int32_t i = 0; i < n; ++i) {
        TSystemKeyData k;
        k.inputCode = r.I32();
        k.actionName = ReadWordString(s);
        k.actionText = ReadWordString(s);
        k.numberText = ReadWordString(s);
        k.reserved = ReadWordString(s);
        loaded.push_back(std::move(k));
    }
    // The old bindings are dropped only once all the new ones are read, so a failed load changes
    // nothing. ClearKeys also resets the disabled flag, so the loaded value must be set after it.
    ClearKeys();
    disabled_ = disabled;
    for (auto& k : loaded) AddKey(k.inputCode, k.actionName, k.actionText, k.numberText);
}

TKeyAction ActionCode(const std::string& actionName) {
    using A = TKeyAction;
    static constexpr struct {
        const char* name;
        TKeyAction action;
    } kActions[] = {
        {"click", A::Click},
        {"keyclick", A::KeyClick},
        {"skipclick", A::SkipClick},
        {"menu", A::Menu},
        {"log", A::Log},
        {"screen", A::Screen},
        {"reset", A::Reset},
        {"exit", A::Exit},
        {"load", A::Load},
        {"save", A::Save},
        {"view", A::View},
        {"config", A::Config},
        {"minimize", A::Minimize},
        {"auto", A::Auto},
        {"skip", A::Skip},
        {"logskip", A::LogSkip},
        {"sceneskipload", A::SceneSkipLoad},
        {"sceneskipnoload", A::SceneSkipNoLoad},
        {"quicksave", A::QuickSave},
        {"quickload", A::QuickLoad},
        {"selectload", A::SelectLoad},
        {"scenereturn", A::SceneReturn},
        {"selectleft", A::SelectLeft},
        {"selectright", A::SelectRight},
        {"selectup", A::SelectUp},
        {"selectdown", A::SelectDown},
        {"selecttabnext", A::SelectTabNext},
        {"selecttabprev", A::SelectTabPrev},
        {"selecttab100next", A::SelectTab100Next},
        {"selecttab100prev", A::SelectTab100Prev},
        {"custom", A::Custom},
    };
    // The table is compared with the lower-cased name, so a new row must be spelled in lower case
    // to be found.
    const std::string name = LowerCaseName(actionName);
    for (const auto& a : kActions)
        if (name == a.name) return a.action;
    return A::None;
}

}  // namespace zuv
