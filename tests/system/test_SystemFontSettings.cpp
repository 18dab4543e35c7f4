/*
 * Checks that applying a settings record gives each font slot the name and glyph style set for it,
 * and that the name finally used is written back into the record.
 */
#include <gtest/gtest.h>

#include "graphics/ARGB8888Font.h"
#include "platform/SystemFonts.h"
#include "system/SystemConfigLib.h"
#include "system/SystemFontSettings.h"

namespace zuv {
namespace {

TEST(SystemFontSettings, EverySlotTakesItsSettingAndTheChosenNameIsStoredBack) {
    auto pattern = platform::MakePatternFontRasterizer();
    // The raw pointer is borrowed from pattern, so the previous rasterizer has to be put back
    // before pattern goes out of scope.
    platform::IFontRasterizer* previous = SetFontRasterizer(pattern.get());
    TSystemData record;
    record.DefaultFont = "fallback";
    for (int i = 0; i < kFontSlotCount; ++i) {
        record.Font[size_t(i)] = {" face" + std::to_string(i) + " ", i & 3, 2, 0x00FF00};
        record.FontList[size_t(i)] = {"face" + std::to_string(i)};
        record.FontListFlag[size_t(i)] = {"0"};
    }
    // With no candidates to match, slot 5 must end up on DefaultFont instead of its own face5.
    record.FontList[5].clear();
    ApplyFontSettings(record);
    for (int i = 0; i < kFontSlotCount; ++i) {
        const std::string want = i == 5 ? "fallback" : "face" + std::to_string(i);
        EXPECT_EQ(record.Font[size_t(i)].Name, want);
        ASSERT_NE(FontSlot(i).System(), nullptr);
        EXPECT_EQ(FontSlot(i).Name(), want);
        EXPECT_EQ(FontSlot(i).System()->Style(), BuildGlyphStyle(i & 3, 0x00FF00));
    }
    InstallSystemFontLister();
    SetFontRasterizer(previous);
    for (int i = 0; i < kFontSlotCount; ++i) FontSlot(i).SetSystemFont("x", DefaultGlyphStyle(), 2);
}

}  // namespace
}  // namespace zuv
