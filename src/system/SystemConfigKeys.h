// The keys of the user settings (group B) in the order they are appended to a new file, each with
// its field, the value a file without the key gives, and how the value is written. The reader
// and the saver both walk this one list, so they cannot disagree about a key.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "system/SystemConfigLib.h"

namespace zuv::config {

enum class TKeyForm : uint8_t {
    Decimal,      // written in decimal
    Color,        // written "$" and six upper-case hexadecimal digits
    FontName,     // text; "none" stands for the empty name
    ActorVolume,  // decimal; the line is dropped while the value is 255
    ActorMute,    // decimal; the line is dropped while the value is 0
};

inline std::string IndexedKey(const char* head, int i, const char* tail = "") {
    return std::string(head) + std::to_string(i) + tail;
}

// Calls visit(key, field, missingValue, form) for every group B key. `Record` is TSystemData or
// const TSystemData; `field` is an int32_t or (for font names) a std::string of the record.
template <class Record, class Visit>
void VisitUserKeys(Record& r, Visit&& visit) {
    static_assert(std::is_same_v<std::remove_const_t<Record>, TSystemData>);
    using F = TKeyForm;
    visit(std::string("FullScreen"), r.FullScreen, 0, F::Decimal);
    visit(std::string("SurfaceMemory"), r.SurfaceMemory, 0, F::Decimal);
    visit(std::string("ColorMode"), r.ColorMode, 1, F::Decimal);
    visit(std::string("FPSLimit"), r.FPSLimit, 40, F::Decimal);
    visit(std::string("StreamLength"), r.StreamLength, 0x20000, F::Decimal);
    visit(std::string("Interlace"), r.Interlace, 0, F::Decimal);
    visit(std::string("CacheSize"), r.CacheSize, 0, F::Decimal);
    visit(std::string("MovieDecoder"), r.MovieDecoder, 1, F::Decimal);
    visit(std::string("CRCCheck"), r.CRCCheck, 1, F::Decimal);
    visit(std::string("TaskTrayMode"), r.TaskTrayMode, 0, F::Decimal);
    visit(std::string("ForceDirectSoundMode"), r.ForceDirectSoundMode, 0, F::Decimal);
    visit(std::string("ScriptFrameSkip"), r.ScriptFrameSkip, 0, F::Decimal);
    visit(std::string("Force43AspectMode"), r.Force43AspectMode, 1, F::Decimal);
    for (int i = 0; i < kFontSlotCount; ++i) {
        auto& f = r.Font[static_cast<size_t>(i)];
        visit(IndexedKey("Font[", i, "].Name"), f.Name, 0, F::FontName);
        visit(IndexedKey("Font[", i, "].Style"), f.Style, 0, F::Decimal);
        visit(IndexedKey("Font[", i, "].AA"), f.AA, 1, F::Decimal);
        visit(IndexedKey("Font[", i, "].StyleColor"), f.StyleColor, 0, F::Color);
    }
    visit(std::string("BGMVolume"), r.BGMVolume, 255, F::Decimal);
    visit(std::string("VOICEVolume"), r.VOICEVolume, 255, F::Decimal);
    visit(std::string("SEVolume"), r.SEVolume, 255, F::Decimal);
    visit(std::string("BGMMute"), r.BGMMute, 0, F::Decimal);
    visit(std::string("VOICEMute"), r.VOICEMute, 0, F::Decimal);
    visit(std::string("SEMute"), r.SEMute, 0, F::Decimal);
    for (int i = 0; i < kExtraChannelCount; ++i)
        visit(IndexedKey("ExVolume[", i, "]"), r.ExVolume[static_cast<size_t>(i)], 255, F::Decimal);
    for (int i = 0; i < kExtraChannelCount; ++i)
        visit(IndexedKey("ExMute[", i, "]"), r.ExMute[static_cast<size_t>(i)], 0, F::Decimal);
    visit(std::string("MessageSpeed"), r.MessageSpeed, 20, F::Decimal);
    visit(std::string("MessageAlpha"), r.MessageAlpha, 255, F::Decimal);
    visit(std::string("AutoPlayWaitTime"), r.AutoPlayWaitTime, 100, F::Decimal);
    visit(std::string("AutoPlayClickTime"), r.AutoPlayClickTime, 3000, F::Decimal);
    for (int i = 0; i < kActorCount; ++i)
        visit(IndexedKey("ActorVolume[", i, "]"), r.ActorVolume[static_cast<size_t>(i)], 255, F::ActorVolume);
    for (int i = 0; i < kActorCount; ++i)
        visit(IndexedKey("ActorMute[", i, "]"), r.ActorMute[static_cast<size_t>(i)], 0, F::ActorMute);
}

}  // namespace zuv::config
