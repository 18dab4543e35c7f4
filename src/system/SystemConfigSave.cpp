// Writing the user settings file back. The file is the user's: every line the engine does not
// own (comments, keys of other groups, lines without "=") stays where it was, and the previous
// version is kept beside it as ".bak".
#include <cstdio>
#include <unordered_set>

#include "foundation/uKeyValueText.h"
#include "foundation/uMiscText.h"
#include "platform/GameFiles.h"
#include "system/SystemConfigKeys.h"
#include "system/SystemConfigLib.h"
#include "system/SystemConfigText.h"

namespace zuv {
namespace {

std::string ColorText(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%06X", static_cast<unsigned>(static_cast<uint32_t>(v)));
    return buf;
}

// The folder part of an engine name without its last single-byte "\" or "/", or empty.
std::string FolderOf(const std::string& name) {
    const std::string_view folder = DirectoryPart(name, "\\/");
    return std::string(folder.substr(0, folder.empty() ? 0 : folder.size() - 1));
}

}  // namespace

std::string BuildUserSettingsText(const TSystemData& record, std::string_view previous) {
    TKeyValueText text(previous);
    std::vector<std::string>& lines = text.Lines();
    config::TSettingsLookup index(text);
    // Keys whose lines go: every line of such a key, so that a later duplicate cannot take over.
    std::unordered_set<std::string> dropped;
    auto set = [&](const std::string& key, std::string_view value) {
        if (const auto line = index.Line(key)) {
            std::string_view k, v;
            SplitKeyValueLine(lines[*line], k, v);
            lines[*line].resize(k.size() + 1);
            lines[*line].append(value);
            return;
        }
        index.Add(key, lines.size());
        lines.push_back(key + "=" + std::string(value));
    };
    config::VisitUserKeys(record, [&](const std::string& key, const auto& field, int32_t, config::TKeyForm form) {
        using F = config::TKeyForm;
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::string>) {
            set(key, field.empty() ? std::string_view("none") : std::string_view(field));
        } else {
            if ((form == F::ActorVolume && field == 255) || (form == F::ActorMute && field == 0)) {
                dropped.insert(LowerCaseAscii(key));
                return;
            }
            set(key, form == F::Color ? ColorText(field) : std::to_string(field));
        }
    });
    if (!dropped.empty()) {
        std::erase_if(lines, [&](const std::string& line) {
            std::string_view k, v;
            return SplitKeyValueLine(line, k, v) && dropped.count(LowerCaseAscii(k)) != 0;
        });
    }
    return text.Text();
}

bool SaveUserSettingsFile(const TSystemData& record, const std::string& fileName) {
    std::string previous;
    const bool existed = platform::GameFileExists(fileName) && platform::ReadGameFile(fileName, previous);
    if (existed) platform::WriteGameFileAtomic(fileName + ".bak", previous);
    const std::string folder = FolderOf(fileName);
    if (!folder.empty() && !platform::GameFolderExists(folder)) platform::MakeGameFolder(folder);
    return platform::WriteGameFileAtomic(fileName, BuildUserSettingsText(record, previous));
}

}  // namespace zuv
