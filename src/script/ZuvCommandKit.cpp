/*
 * Evaluates a command's arguments in the running thread but looks object names up in the addressed
 * one; an unusable argument gives an empty result.
 */
#include "script/ZuvCommandKit.h"

#include "foundation/ErrorLogLib.h"

namespace zuv {

std::optional<TReturnValue> TZuvCommand::ValueOfKinds(size_t i, std::initializer_list<TValueKind> kinds,
                                                      const std::string& error) const {
    // Evaluated once and kept, since an expression can change variables; an empty element arrives
    // as integer 0, so it passes when Integer is among the kinds.
    TReturnValue v = Value(i);
    for (TValueKind k : kinds)
        if (v.kind == k) return v;
    LogError(error + Raw(i));
    return std::nullopt;
}

std::string TZuvCommand::ObjectName(size_t i) const {
    if (!Given(i)) return {};
    TReturnValue v = Value(i);
    return v.kind == TValueKind::Text || v.kind == TValueKind::Object ? std::move(v.text) : std::string();
}

TZuvObjectDataCustom* TZuvCommand::Object(size_t i) const {
    const std::string name = ObjectName(i);
    return name.empty() ? nullptr : Target().Objects().Find(name);
}

TZuvObjectDataCustom* TZuvCommand::ObjectOfKind(size_t i, uint8_t kind, const std::string& error) const {
    const std::string name = ObjectName(i);
    TZuvObjectDataCustom* o = name.empty() ? nullptr : Target().Objects().Find(name);
    if (o && o->Kind() == kind) return o;
    // A value that is neither text nor object leaves the name empty, so nothing follows the error
    // text.
    LogError(error + name);
    return nullptr;
}

std::vector<int32_t> TZuvCommand::IntList(size_t first) const {
    std::vector<int32_t> out;
    // From first = 1, the elements x, 4, 7, empty, 9 give 4 and 7; the 9 is not evaluated.
    for (size_t i = first; i < el_.size() && !el_[i].empty(); ++i) out.push_back(script_.EvaluateNumber(el_[i]).number);
    return out;
}

}  // namespace zuv
