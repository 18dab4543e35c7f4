// Loads random script bytes and reads out every command as the interpreter does. The input holds
// up to four files separated by NUL bytes ("a.s", "b.s", "sub\c.s", "sub\d.s", so include lines
// find each other); the first byte chooses replacement rules. The saved state goes through a round
// trip, and the raw input is also offered as a damaged saved state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMemoryDataSource.h"
#include "script/ZuvReaderLib.h"

using namespace zuv;

namespace {
void ReadOut(TZuvReader& reader) {
    // Each command moves the column on or steps a line, so a line yields at most one command per
    // byte of its prepared text (rules and prefixes make it longer) plus one; the bound only
    // catches a reader that never reaches its end.
    size_t bound = 10;
    for (const std::string& line : reader.Lines()) bound += 4 * line.size() + 300;
    for (size_t i = 0; i < bound; ++i) {
        const std::string command = reader.ReadCommand();
        const auto elements = SplitArguments(command, ',', 9);
        if (elements.size() < 9) std::abort();
        if (reader.AtEnd()) return;
    }
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        SetErrorLogFileName("");
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    ResetErrorLog();
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char* const names[] = {"a.s", "b.s", "sub\\c.s", "sub\\d.s"};
    TMemoryDataSource files;
    for (const char* name : names) {
        const size_t cut = rest.find('\0');
        files.add(name, std::string(rest.substr(0, cut)));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }

    TZuvReader reader(&files);
    if (flags & 1) reader.AddReplace("a", "\\x", 0);
    if (flags & 2) reader.AddReplace("m/^[^\\\\@]/", "\\msg,", 1);
    if (flags & 4) reader.AddReplace("s/(\\w+)/<$1>/g", "", 2);
    if (flags & 8) reader.AddReplace("m/,/", "\\p,", 3);
    if (flags & 16) reader.SetTextLinePrefix("\\t,");
    if (flags & 32) reader.SetEmptyLinePrefix("\\e");
    reader.OnLineEnter = [](const std::string& key, int32_t) {
        if (key.empty()) std::abort();
    };
    reader.LoadScript("a.s", true);
    if (!reader.Labels().empty()) reader.JumpToLabel(reader.Labels().back().name, 0, 0);
    ReadOut(reader);
    (void)reader.PositionText();

    TMemoryStream saved;
    reader.SaveState(saved);
    saved.Seek(0);
    TZuvReader restored(&files);
    restored.LoadState(saved);
    ReadOut(restored);

    TMemoryStream damaged(std::string(reinterpret_cast<const char*>(data), size));
    try {
        restored.LoadState(damaged);
        ReadOut(restored);
    } catch (const EZuvError&) {
    }
    return 0;
}
