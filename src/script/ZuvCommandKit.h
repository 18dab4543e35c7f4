// The kit that command handlers are written with.
//
// A handler sees one command through TZuvCommand: its argument accessors evaluate the elements
// (with the defaults an empty element takes) and its result setters write the result variables
// by their typed names. Each object kind keeps its commands in a TCommandTable, a table of named
// handlers made and sorted at compile time and looked up by the packed command code:
//
//     void Add(TZuvCommand& c, TZuvObjectDataCustom&) { c.Target().Path().AddEntry(c.Text(1)); }
//     void IsLocked(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(c.Target().Path().Locked()); }
//     constexpr auto kPathCommands = MakeCommandTable({{"a", &Add}, {"?lk", &IsLocked}});
//     ...
//     table.SetCommands(TKindCode::kPath, &RunCommandTable<kPathCommands>);
//
// docs/ARCHITECTURE.md ("Object kinds and their commands") walks through adding a kind.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "script/ZuvBuiltinVariables.h"
#include "script/ZuvObjectKinds.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

// One command as its handler sees it.
class TZuvCommand {
public:
    TZuvCommand(TZuvScript& script, int32_t code, const TCommandElements& el) : script_(script), code_(code), el_(el) {}

    // The thread that runs the command.
    TZuvScript& Script() const { return script_; }
    // The thread the partner switch addresses (the partner when set, else this one).
    TZuvScript& Target() const { return script_.Target(); }
    int32_t Code() const { return code_; }
    const TCommandElements& Elements() const { return el_; }
    size_t Count() const { return el_.size(); }

    // ---- arguments -----------------------------------------------------------------------------
    // Element i as written; empty past the elements given.
    const std::string& Raw(size_t i) const { return Element(el_, i); }
    bool Given(size_t i) const { return !Raw(i).empty(); }
    // The value of element i at the current level (an empty element gives the integer 0).
    TReturnValue Value(size_t i) const { return script_.Evaluate(Raw(i)); }
    // The number of element i's value, or `otherwise` for an empty element. A text value gives
    // its number as the calculator makes it, as every command has always read it.
    int32_t Int(size_t i, int32_t otherwise = 0) const {
        return Given(i) ? script_.EvaluateNumber(Raw(i)).number : otherwise;
    }
    // The text of element i's value, or `otherwise` for an empty element.
    std::string Text(size_t i, const std::string& otherwise = {}) const {
        return Given(i) ? script_.Evaluate(Raw(i)).text : otherwise;
    }
    // A label argument: the element itself when it is longer than two bytes and begins with
    // "@@", else its value's text (empty for an empty element).
    std::string Label(size_t i) const { return script_.LabelArgument(Raw(i)); }
    // A pattern argument: the text between a leading "{" and its matching "}", literally;
    // otherwise the element's value's text.
    std::string Brace(size_t i) const { return script_.BraceArgument(Raw(i)); }
    // The value of element i when its kind is one of `kinds`; otherwise logs `error` followed by
    // the element as written (the form of the text's messages for an ill-typed argument) and
    // gives nothing.
    std::optional<TReturnValue> ValueOfKinds(size_t i, std::initializer_list<TValueKind> kinds,
                                             const std::string& error) const;
    // The name element i's value gives when it is a text or an object name; empty otherwise.
    std::string ObjectName(size_t i) const;
    // The object of the addressed thread (Target) that element i names; null when there is none.
    TZuvObjectDataCustom* Object(size_t i) const;
    // The same, but only of the given kind: for a missing object or one of another kind, logs
    // `error` followed by the element's name and gives null.
    TZuvObjectDataCustom* ObjectOfKind(size_t i, uint8_t kind, const std::string& error) const;
    // The numbers of the elements from `first` up to the first empty one.
    std::vector<int32_t> IntList(size_t first = 1) const;

    // ---- results -------------------------------------------------------------------------------
    // Resets every element of ResultInt, ResultStr and ResultObj.
    void ClearResults() const { script_.ClearResults(); }
    void Set(TIntVariable v, int index, int32_t value) const { script_.SetResult(v, index, value); }
    void Set(TTextVariable v, int index, const std::string& value) const { script_.SetResult(v, index, value); }
    void Set(TObjectVariable v, int index, const std::string& value) const { script_.SetResult(v, index, value); }
    // A query's answer: clears the results, then sets element 0 of ResultInt, ResultStr or
    // ResultObj. (Arguments are read before the answer is given, so an argument that reads a
    // result still sees the old one.)
    void ReturnInt(int32_t value) const {
        script_.ClearResults();
        script_.SetResult(ResultInt, 0, value);
    }
    void ReturnText(const std::string& value) const {
        script_.ClearResults();
        script_.SetResult(ResultStr, 0, value);
    }
    void ReturnObject(const std::string& name) const {
        script_.ClearResults();
        script_.SetResult(ResultObj, 0, name);
    }

private:
    TZuvScript& script_;
    int32_t code_;
    const TCommandElements& el_;
};

// The packed code of a command name written in a table: lower case, one to four bytes. Any other
// name is refused when the table is compiled.
consteval int32_t CommandNameCode(const char* name) {
    int n = 0;
    while (name[n]) {
        const unsigned char b = static_cast<unsigned char>(name[n]);
        if (b < 0x21 || b == '\\' || (b >= 'A' && b <= 'Z') || b >= 0x80) throw "a command name is lower-case ASCII";
        ++n;
    }
    if (n == 0 || n > 4) throw "a command name has one to four bytes";
    return Cmd(name);
}

// A named handler. `Handler` is the function type of the table's handlers.
template <class Handler>
struct TCommandEntry {
    const char* name = "";
    Handler run = nullptr;
    int32_t code = 0;

    constexpr TCommandEntry() = default;
    consteval TCommandEntry(const char* n, Handler r) : name(n), run(r), code(CommandNameCode(n)) {}
};

// The entry of a command in entries sorted by code; null when there is none.
template <class Handler>
constexpr const TCommandEntry<Handler>* FindCommand(std::span<const TCommandEntry<Handler>> entries, int32_t code) {
    auto it = std::lower_bound(entries.begin(), entries.end(), code,
                               [](const TCommandEntry<Handler>& e, int32_t c) { return e.code < c; });
    return it != entries.end() && it->code == code ? &*it : nullptr;
}

// The handlers of one kind (or one section of the built-in commands), sorted by code.
template <class Handler, size_t N>
class TCommandTable {
public:
    using TEntry = TCommandEntry<Handler>;

    consteval explicit TCommandTable(const TEntry (&entries)[N]) {
        std::copy(entries, entries + N, entries_.begin());
        std::sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) { return a.code < b.code; });
        for (size_t i = 1; i < N; ++i)
            if (entries_[i].code == entries_[i - 1].code) throw "a command name appears twice in its table";
    }

    constexpr const TEntry* Find(int32_t code) const { return FindCommand(Entries(), code); }
    constexpr std::span<const TEntry> Entries() const { return entries_; }

private:
    std::array<TEntry, N> entries_{};
};

// The handler type of an object kind whose objects are of class `Object`.
template <class Object = TZuvObjectDataCustom>
using TObjectCommand = void (*)(TZuvCommand& command, Object& object);

// A kind's table: MakeCommandTable({{"a", &Add}, ...}), or MakeCommandTable<TMyObject>(...) for
// handlers that take the kind's own object class.
template <class Object = TZuvObjectDataCustom, size_t N>
consteval TCommandTable<TObjectCommand<Object>, N> MakeCommandTable(const TCommandEntry<TObjectCommand<Object>> (&entries)[N]) {
    return TCommandTable<TObjectCommand<Object>, N>(entries);
}

namespace detail {
template <class Table>
struct TTableObject;
template <class Object, size_t N>
struct TTableObject<TCommandTable<TObjectCommand<Object>, N>> {
    using type = Object;
};
}  // namespace detail

// The kind's command handler over its table: the kind accepts exactly the commands of its
// table. Objects reach a kind's handler only when they carry its code, and only the kind's own
// factory makes objects with that code, so the object is of the table's class.
template <const auto& Table>
bool RunCommandTable(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom& object) {
    using Object = typename detail::TTableObject<std::remove_cvref_t<decltype(Table)>>::type;
    const auto* entry = Table.Find(code);
    if (!entry) return false;
    TZuvCommand command(s, code, el);
    entry->run(command, static_cast<Object&>(object));
    return true;
}

}  // namespace zuv
