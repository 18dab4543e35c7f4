/*
 * Applies a record's font choices to the font slots and lets the font table ask the rasterizer for
 * installed faces; the lister must be in place before LoadFontTable runs, or the table's "system"
 * entries add no names.
 */
#include "system/SystemFontSettings.h"

#include "graphics/ARGB8888Font.h"
#include "platform/SystemFonts.h"
#include "system/SystemConfigLib.h"

namespace zuv {

void ApplyFontSettings(TSystemData& record) {
    SetDefaultFontFace(record.DefaultFont);
    for (int i = 0; i < kFontSlotCount; ++i) {
        TFontSetting& f = record.Font[size_t(i)];
        // The slot gets pointers to the record's own name and flag lists, so the font table should
        // be loaded first.
        TFontSlotSettings s{f.Name, f.Style, f.AA, f.StyleColor, &record.FontList[size_t(i)],
                            &record.FontListFlag[size_t(i)]};
        ApplyFontSlotSettings(i, s, record.DefaultFont);
        f.Name = s.Name;
    }
}

void InstallSystemFontLister() {
    SetInstalledFontLister([](TInstalledFonts kind) {
        using TPitch = platform::IFontRasterizer::TPitch;
        const TPitch pitch = kind == TInstalledFonts::Fixed ? TPitch::Fixed
                             : kind == TInstalledFonts::Proportional ? TPitch::Proportional
                                                                     : TPitch::Any;
        return FontRasterizer().ListFaces(pitch);
    });
}

}  // namespace zuv
