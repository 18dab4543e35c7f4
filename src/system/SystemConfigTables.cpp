// The character voice table and the font choice table, and the character look-up over them.
#include <algorithm>
#include <optional>

#include "foundation/uKeyValueText.h"
#include "foundation/uMisc.h"
#include "system/SystemConfigKeys.h"
#include "system/SystemConfigLib.h"
#include "system/SystemConfigText.h"

namespace zuv {
namespace {

// The static sits inside a function, so it is built on first use and needs no order among static
// initialisers. It stays empty until SetInstalledFontLister fills it.
TInstalledFontLister& FontLister() {
    static TInstalledFontLister lister;
    return lister;
}

// The view borrows the stream's bytes. The position is capped at the size because substr throws
// when its start lies past the end.
std::string_view RestOf(const TMemoryStream& stream) {
    const std::string& bytes = stream.Bytes();
    return std::string_view(bytes).substr(std::min(stream.Position(), bytes.size()));
}

// The text after the last single-byte "\" or ":" (a path written in the table names a file).
std::string FileNamePart(std::string_view value) {
    size_t start = 0;
    // Steps by whole characters, since the second byte of a double-byte character can equal "\".
    // "C:\fonts\a.ttf" gives "a.ttf", and a value ending in "\" gives an empty name.
    for (size_t i = 0; i < value.size();) {
        const size_t n = CharLength(value, i);
        if (n == 1 && (value[i] == '\\' || value[i] == ':')) start = i + 1;
        // A length of 0 still advances by one byte, or the loop would never end.
        i += n == 0 ? 1 : n;
    }
    return std::string(value.substr(start));
}

}  // namespace

void SetInstalledFontLister(TInstalledFontLister lister) { FontLister() = std::move(lister); }

void LoadVoiceTable(TSystemData& record, TMemoryStream& stream) {
    const config::TSettings text(RestOf(stream));
    stream.Seek(stream.Size());
    for (int i = 0; i < kActorCount; ++i) {
        auto& list = record.ActorList[static_cast<size_t>(i)];
        // Cleared before the look-up, so a reload drops old names and an actor without a key ends
        // with an empty list.
        list.clear();
        if (const auto v = text.Find(config::IndexedKey("act[", i, "]")))
            for (std::string& name : SplitText(*v, ',', true, 0, true))
                if (!name.empty()) list.push_back(std::move(name));
    }
}

void LoadVoiceTable(TMemoryStream& stream) { LoadVoiceTable(SystemData(), stream); }

void LoadFontTable(TSystemData& record, TMemoryStream& stream) {
    const config::TSettings text(RestOf(stream));
    stream.Seek(stream.Size());
    for (int i = 0; i < kFontSlotCount; ++i) {
        auto& names = record.FontList[static_cast<size_t>(i)];
        auto& flags = record.FontListFlag[static_cast<size_t>(i)];
        names.clear();
        flags.clear();
        for (int j = 0; j < kFontListEntries; ++j) {
            const auto v = text.Find("font[" + std::to_string(i) + "].list[" + std::to_string(j) + "]");
            // A gap in the numbering is skipped and does not end the list.
            if (!v) continue;
            const std::string name = FileNamePart(*v);
            if (name.empty()) continue;
            std::optional<TInstalledFonts> installed;
            if (SameKey(name, "system")) installed = TInstalledFonts::All;
            else if (SameKey(name, "system_fix")) installed = TInstalledFonts::Fixed;
            else if (SameKey(name, "system_pro")) installed = TInstalledFonts::Proportional;
            if (!installed) {
                names.push_back(name);
                // Names and flags grow in step, one flag per name at the same index: "1" for a
                // name written in the table, "0" for one supplied by the lister.
                flags.push_back("1");
                continue;
            }
            if (!FontLister()) continue;
            for (std::string& font : FontLister()(*installed)) {
                names.push_back(std::move(font));
                flags.push_back("0");
            }
        }
    }
}

void LoadFontTable(TMemoryStream& stream) { LoadFontTable(SystemData(), stream); }

// The lowest actor index wins. A "*" entry matches every name, so actors after it are never
// reached; -1 means no match.
int FindActor(const TSystemData& record, std::string_view name) {
    for (int i = 0; i < kActorCount; ++i)
        for (const std::string& n : record.ActorList[static_cast<size_t>(i)])
            if (n == "*" || CompareNames(n, name) == 0) return i;
    return -1;
}

int FindActor(std::string_view name) { return FindActor(SystemData(), name); }

}  // namespace zuv
