/*
 * Serves the `cfg` script commands from one compile-time table that maps a command name to a
 * handler, most entries being templates instantiated over a pointer to a TSystemData member. A
 * setter takes its arguments from the command, brings them into the form the setting allows where
 * a filter is given, stores them in SystemData and, depending on the setting, announces the change
 * through NotifySettingsChanged. A query copies a value from SystemData or DefaultSystemData into
 * the script's results. The handlers ignore the object they are called on, so the two process-wide
 * records are the state they share. No handler writes a settings file; changes stay in memory
 * until something else saves them.
 */
#include "system/SystemConfigObject.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvScriptLib.h"
#include "script/ZuvValueLib.h"
#include "system/SystemConfigLib.h"

namespace zuv {
namespace {

// Each text is placed between a command name and the offending name or number in a log line, which
// is why it brings its own separators.
struct TMessages {
    std::string unknownName = Cp932(u8"：指定された名前が登録されていません：");
    std::string noFont = Cp932(u8":指定された番号のフォントは存在しません。:");
    std::string noObject = Cp932(u8":指定されたオブジェクトが存在しません。:");
};

// Built on the first call, so the conversion does not depend on the order in which static objects
// of different source files are initialised.
const TMessages& Msg() {
    static const TMessages m;
    return m;
}

using TObject = TZuvObjectDataCustom;
using TField = int32_t TSystemData::*;

// These filters share one signature so that they can be passed as template arguments. Any non-zero
// value, negative ones included, becomes 1.
int32_t Bit(int32_t v) { return v != 0 ? 1 : 0; }
int32_t Same(int32_t v) { return v; }
int32_t Level(int32_t v) { return std::clamp(v, 0, 255); }
int32_t NonNegative(int32_t v) { return std::max(0, v); }
// Only a lower bound: 0 or a negative number gives 8192, while large values pass unchanged.
int32_t StreamLength(int32_t v) { return std::max(8192, v); }
int32_t FrameSkip(int32_t v) { return std::clamp(v, 0, 10); }
int32_t TrayMode(int32_t v) { return std::clamp(v, 0, 3); }

// How a setting's change is announced to the parts that follow the settings.
enum class TNotify { Never, Always, OnChange };

// Sets `field` and notifies when the value differs.
void SetNotifyOnChange(int32_t& field, int32_t v) {
    // An equal value returns before the hook, so a script that repeats the same setting does not
    // make the engine apply its settings again.
    if (field == v) return;
    field = v;
    NotifySettingsChanged();
}

// Announces even an unchanged value. The store has to come first, because the hook may read the
// new value from the record.
void SetNotify(int32_t& field, int32_t v) {
    field = v;
    NotifySettingsChanged();
}

// `\fs n`-style: element 1, held to the setting's range, into the live setting.
template <TField F, int32_t (*Filter)(int32_t), TNotify N>
void Put(TZuvCommand& c, TObject&) {
    int32_t& field = SystemData().*F;
    // The filter runs before the comparison in SetNotifyOnChange: `\fs 5` becomes 1, so with
    // FullScreen already 1 nothing is stored or announced.
    const int32_t v = Filter(c.Int(1));
    if constexpr (N == TNotify::OnChange)
        SetNotifyOnChange(field, v);
    else if constexpr (N == TNotify::Always)
        SetNotify(field, v);
    else
        field = v;
}

// `\?fs`: the live setting; `\dfs`: the game's recommended one.
template <TField F>
void Live(TZuvCommand& c, TObject&) { c.ReturnInt(SystemData().*F); }
template <TField F>
void Recommended(TZuvCommand& c, TObject&) { c.ReturnInt(DefaultSystemData().*F); }

// `\dfs` alone leaves the other results as they are.
void RecommendedFullScreen(TZuvCommand& c, TObject&) { c.Set(ResultInt, 0, DefaultSystemData().FullScreen); }

// Not an instance of Put because a change must also request a redraw. An unchanged value leaves
// before both the redraw and the notification.
void Interlace(TZuvCommand& c, TObject&) {
    TSystemData& r = SystemData();
    const int32_t v = Bit(c.Int(1));
    if (v == r.Interlace) return;
    r.Interlace = v;
    c.Script().Graphic().Redraw();
    NotifySettingsChanged();
}

// The volume field of a sound channel number: 0 music, 1 voice, 2 effects, 3..15 the extra
// channels. Null for any other number, which the channel commands ignore.
int32_t* VolumeOf(TSystemData& r, int32_t ch) {
    if (ch == 0) return &r.BGMVolume;
    if (ch == 1) return &r.VOICEVolume;
    if (ch == 2) return &r.SEVolume;
    // Channel 3 is ExVolume[0] and channel 15 is ExVolume[12]. The returned pointer leads into the
    // record itself, so a write through it changes the setting.
    if (ch >= 3 && ch < 3 + kExtraChannelCount) return &r.ExVolume[static_cast<size_t>(ch - 3)];
    return nullptr;
}

// Uses the same channel numbers as VolumeOf; keep the two in step, since scripts address a
// channel's volume and its mute by one number.
int32_t* MuteOf(TSystemData& r, int32_t ch) {
    if (ch == 0) return &r.BGMMute;
    if (ch == 1) return &r.VOICEMute;
    if (ch == 2) return &r.SEMute;
    if (ch >= 3 && ch < 3 + kExtraChannelCount) return &r.ExMute[static_cast<size_t>(ch - 3)];
    return nullptr;
}

// The channel number comes from the script: only the 16 channels that exist are touched, and
// the values are held to the ranges of the per-category commands.
template <int32_t* (*Of)(TSystemData&, int32_t), int32_t (*Filter)(int32_t)>
void PutChannel(TZuvCommand& c, TObject&) {
    // For example, `\vtv 4,300` stores 255 in ExVolume[1]. A channel that does not exist yields
    // null, and then nothing is stored or announced.
    if (int32_t* f = Of(SystemData(), c.Int(1))) SetNotify(*f, Filter(c.Int(2)));
}
template <int32_t* (*Of)(TSystemData&, int32_t)>
void LiveChannel(TZuvCommand& c, TObject&) {
    const int32_t* f = Of(SystemData(), c.Int(1));
    // An unknown channel reads as 0, which a script cannot tell from a real volume or mute of 0.
    c.ReturnInt(f ? *f : 0);
}

// The character of a `\cvv`-style command, or -1 after reporting an unknown name.
int ActorOf(TZuvCommand& c, const char* command) {
    const std::string name = c.Text(1);
    // The result is an index into ActorVolume and ActorMute as well as ActorList. Where a list
    // holds "*", as list 0 does at the built-in values, every name is found and the error below is
    // not reached.
    const int i = FindActor(name);
    if (i < 0) LogError(command + Msg().unknownName + name);
    return i;
}

using TActorField = std::array<int32_t, kActorCount> TSystemData::*;

template <TActorField F, const char* Command>
void PutActor(TZuvCommand& c, TObject&) {
    if (const int i = ActorOf(c, Command); i >= 0) (SystemData().*F)[static_cast<size_t>(i)] = c.Int(2);
}
// The queries clear the results even for an unknown name.
template <TActorField F, TSystemData& (*Record)(), const char* Command>
void ActorValue(TZuvCommand& c, TObject&) {
    c.ClearResults();
    // The name is looked up in SystemData's lists even when Record is DefaultSystemData, because
    // the voice table is loaded into the live record only. The index then applies to both records.
    if (const int i = ActorOf(c, Command); i >= 0) c.ReturnInt((Record().*F)[static_cast<size_t>(i)]);
}

// Named arrays are needed because a string literal cannot be a template argument, while an array
// with static storage can. The spelling is what the error log shows, so it should match the table
// entry.
constexpr char kCvv[] = "\\cvv", kAskCvv[] = "\\?cvv", kDcvv[] = "\\dcvv";
constexpr char kCvm[] = "\\cvm", kAskCvm[] = "\\?cvm", kDcvm[] = "\\dcvm";
constexpr char kFn2[] = "\\fn2", kFaa2[] = "\\faa2", kFst2[] = "\\fst2", kFsc2[] = "\\fsc2";

// The slot of a `\fn2`-style command, or -1 after reporting a slot outside 0..7.
int SlotOf(TZuvCommand& c, const char* command) {
    // The bounds test has to come before any use as an index, since the number comes straight from
    // the script.
    const int32_t slot = c.Int(1);
    if (slot >= 0 && slot < kFontSlotCount) return slot;
    LogError(command + Msg().noFont + IntegerText(slot));
    return -1;
}

using TFontField = int32_t TFontSetting::*;

int32_t AllBits(int32_t v) { return v; }
// Keeps the low 24 bits: $1FF8040 becomes $FF8040 and -1 becomes $FFFFFF. The settings file writes
// colours with at least six hexadecimal digits, which a value held this way fills exactly.
int32_t Rgb(int32_t v) { return v & 0xFFFFFF; }

// `\faa v0,…,v7`-style: every non-empty element sets its slot's field when it differs.
template <TFontField F>
void PutEachSlot(TZuvCommand& c, TObject&) {
    for (int i = 0; i < kFontSlotCount; ++i) {
        // Slot i is read from element i + 1. An omitted element keeps its slot, so `\faa ,2`
        // leaves slot 0 alone and sets slot 1 to 2. Each slot that changes sends its own
        // notification.
        if (!c.Given(static_cast<size_t>(i) + 1)) continue;
        const int32_t v = c.Int(static_cast<size_t>(i) + 1);
        SetNotifyOnChange(SystemData().Font[static_cast<size_t>(i)].*F, v);
    }
}

template <TFontField F, TSystemData& (*Record)()>
void EachSlot(TZuvCommand& c, TObject&) {
    const TSystemData& r = Record();
    c.ClearResults();
    // The result index equals the slot number, so a script always gets eight integers in slot
    // order.
    for (int i = 0; i < kFontSlotCount; ++i) c.Set(ResultInt, i, r.Font[static_cast<size_t>(i)].*F);
}

// `\faa2 slot,v`-style: one slot's field.
template <TFontField F, int32_t (*Filter)(int32_t), const char* Command>
void PutSlot(TZuvCommand& c, TObject&) {
    // Unlike the form that lists all slots, this one notifies even when the value stays the same.
    if (const int i = SlotOf(c, Command); i >= 0) SetNotify(SystemData().Font[static_cast<size_t>(i)].*F, Filter(c.Int(2)));
}

void PutFontNames(TZuvCommand& c, TObject&) {
    TSystemData& r = SystemData();
    for (int i = 0; i < kFontSlotCount; ++i) {
        if (!c.Given(static_cast<size_t>(i) + 1)) continue;
        const std::string name = c.Text(static_cast<size_t>(i) + 1);
        std::string& field = r.Font[static_cast<size_t>(i)].Name;
        // A name that CompareNames holds equal counts as unchanged: the old spelling stays and no
        // notification is sent.
        if (CompareNames(field, name) == 0) continue;
        field = name;
        NotifySettingsChanged();
    }
}

template <TSystemData& (*Record)()>
void FontNames(TZuvCommand& c, TObject&) {
    const TSystemData& r = Record();
    c.ClearResults();
    // A slot without a chosen font gives an empty string here, not the "none" that stands for it
    // in the settings file.
    for (int i = 0; i < kFontSlotCount; ++i) c.Set(ResultStr, i, r.Font[static_cast<size_t>(i)].Name);
}

void PutFontName(TZuvCommand& c, TObject&) {
    if (const int i = SlotOf(c, kFn2); i >= 0) {
        // Stored without comparing, so every valid call notifies. An empty text is accepted and
        // means that no font is chosen.
        SystemData().Font[static_cast<size_t>(i)].Name = c.Text(2);
        NotifySettingsChanged();
    }
}

// `\fnl slot,list`: the slot's list of installed faces into a list object.
void FontList(TZuvCommand& c, TObject&) {
    const int32_t slot = c.Int(1);
    const std::string name = c.Text(2);
    TZuvObjectDataCustom* o = c.Target().Objects().Find(name);
    if (!o) {
        LogError("\\fnl" + Msg().noObject + name);
        return;
    }
    // A missing object has been logged by now, whatever the slot was. A slot outside 0..7 or an
    // object of another kind ends the command silently.
    if (slot < 0 || slot >= kFontSlotCount || o->Kind() != kListObjectKind) return;
    // The kind code alone does not prove that the object offers the line interface, so the cast is
    // checked and a list without it stays as it is.
    if (auto* list = dynamic_cast<IZuvLineListObject*>(o)) list->AssignLines(SystemData().FontList[static_cast<size_t>(slot)]);
}

using D = TSystemData;
using N = TNotify;
// Function pointers rather than references, usable as the Record template argument. The handlers
// call them on each run and so follow whichever record is current then.
constexpr auto kLive = &SystemData;
constexpr auto kRecommended = &DefaultSystemData;

// Names carry no backslash. A plain name sets, a leading "?" reads the live value and a leading
// "d" the recommended one; not every setting has all three. For a new Put entry, choose the filter
// that keeps the field in range and the TNotify value that decides whether the engine is told.
constexpr auto kCommands = MakeCommandTable({
    {"fs", &Put<&D::FullScreen, Bit, N::OnChange>},
    {"?fs", &Live<&D::FullScreen>},
    {"dfs", &RecommendedFullScreen},
    {"cm", &Put<&D::ColorMode, Bit, N::Always>},
    {"?cm", &Live<&D::ColorMode>},
    {"dcm", &Recommended<&D::ColorMode>},
    {"sm", &Put<&D::SurfaceMemory, Bit, N::Never>},
    {"?sm", &Live<&D::SurfaceMemory>},
    {"dsm", &Recommended<&D::SurfaceMemory>},
    {"il", &Interlace},
    {"?il", &Live<&D::Interlace>},
    {"dil", &Recommended<&D::Interlace>},
    {"md", &Put<&D::MovieDecoder, Bit, N::Never>},
    {"?md", &Live<&D::MovieDecoder>},
    {"dmd", &Recommended<&D::MovieDecoder>},
    {"crc", &Put<&D::CRCCheck, Bit, N::Always>},
    {"?crc", &Live<&D::CRCCheck>},
    {"dcrc", &Recommended<&D::CRCCheck>},
    {"cs", &Put<&D::CacheSize, NonNegative, N::Always>},
    {"?cs", &Live<&D::CacheSize>},
    {"dcs", &Recommended<&D::CacheSize>},
    {"sb", &Put<&D::StreamLength, StreamLength, N::Never>},
    {"?sb", &Live<&D::StreamLength>},
    {"dsb", &Recommended<&D::StreamLength>},
    {"fps", &Put<&D::FPSLimit, ClampFPSLimit, N::Never>},
    {"?fps", &Live<&D::FPSLimit>},
    {"dfps", &Recommended<&D::FPSLimit>},
    {"sfs", &Put<&D::ScriptFrameSkip, FrameSkip, N::Never>},
    {"?sfs", &Live<&D::ScriptFrameSkip>},
    {"a43", &Put<&D::Force43AspectMode, Bit, N::Always>},
    {"?a43", &Live<&D::Force43AspectMode>},
    {"ttm", &Put<&D::TaskTrayMode, TrayMode, N::Never>},
    {"?ttm", &Live<&D::TaskTrayMode>},
    {"dttm", &Recommended<&D::TaskTrayMode>},
    {"ma", &Put<&D::MessageAlpha, Level, N::Always>},
    {"?ma", &Live<&D::MessageAlpha>},
    {"dma", &Recommended<&D::MessageAlpha>},
    {"ms", &Put<&D::MessageSpeed, Same, N::Never>},
    {"?ms", &Live<&D::MessageSpeed>},
    {"dms", &Recommended<&D::MessageSpeed>},
    {"mcw", &Put<&D::AutoPlayClickTime, Same, N::Never>},
    {"?mcw", &Live<&D::AutoPlayClickTime>},
    {"dmcw", &Recommended<&D::AutoPlayClickTime>},
    {"mtw", &Put<&D::AutoPlayWaitTime, Same, N::Never>},
    {"?mtw", &Live<&D::AutoPlayWaitTime>},
    {"dmtw", &Recommended<&D::AutoPlayWaitTime>},
    {"vb", &Put<&D::BGMVolume, Level, N::Always>},
    {"?vb", &Live<&D::BGMVolume>},
    {"dvb", &Recommended<&D::BGMVolume>},
    {"vv", &Put<&D::VOICEVolume, Level, N::Always>},
    {"?vv", &Live<&D::VOICEVolume>},
    {"dvv", &Recommended<&D::VOICEVolume>},
    {"vs", &Put<&D::SEVolume, Level, N::Always>},
    {"?vs", &Live<&D::SEVolume>},
    {"dvs", &Recommended<&D::SEVolume>},
    {"vbm", &Put<&D::BGMMute, Bit, N::Always>},
    {"?vbm", &Live<&D::BGMMute>},
    {"dvbm", &Recommended<&D::BGMMute>},
    {"vvm", &Put<&D::VOICEMute, Bit, N::Always>},
    {"?vvm", &Live<&D::VOICEMute>},
    {"dvvm", &Recommended<&D::VOICEMute>},
    {"vsm", &Put<&D::SEMute, Bit, N::Always>},
    {"?vsm", &Live<&D::SEMute>},
    {"dvsm", &Recommended<&D::SEMute>},
    {"vtv", &PutChannel<VolumeOf, Level>},
    {"?vtv", &LiveChannel<VolumeOf>},
    {"vtm", &PutChannel<MuteOf, Bit>},
    {"?vtm", &LiveChannel<MuteOf>},
    {"cvv", &PutActor<&D::ActorVolume, kCvv>},
    {"?cvv", &ActorValue<&D::ActorVolume, kLive, kAskCvv>},
    {"dcvv", &ActorValue<&D::ActorVolume, kRecommended, kDcvv>},
    {"cvm", &PutActor<&D::ActorMute, kCvm>},
    {"?cvm", &ActorValue<&D::ActorMute, kLive, kAskCvm>},
    {"dcvm", &ActorValue<&D::ActorMute, kRecommended, kDcvm>},
    {"fn", &PutFontNames},
    {"?fn", &FontNames<kLive>},
    {"dfn", &FontNames<kRecommended>},
    {"fn2", &PutFontName},
    {"faa", &PutEachSlot<&TFontSetting::AA>},
    {"?faa", &EachSlot<&TFontSetting::AA, kLive>},
    {"dfaa", &EachSlot<&TFontSetting::AA, kRecommended>},
    {"faa2", &PutSlot<&TFontSetting::AA, AllBits, kFaa2>},
    {"fst", &PutEachSlot<&TFontSetting::Style>},
    {"?fst", &EachSlot<&TFontSetting::Style, kLive>},
    {"dfst", &EachSlot<&TFontSetting::Style, kRecommended>},
    {"fst2", &PutSlot<&TFontSetting::Style, AllBits, kFst2>},
    {"fsc", &PutEachSlot<&TFontSetting::StyleColor>},
    {"?fsc", &EachSlot<&TFontSetting::StyleColor, kLive>},
    {"dfsc", &EachSlot<&TFontSetting::StyleColor, kRecommended>},
    {"fsc2", &PutSlot<&TFontSetting::StyleColor, Rgb, kFsc2>},
    {"fnl", &FontList},
});

}  // namespace

// The table is a template argument of the dispatcher, so what is registered is a plain function
// and no table object has to be kept alive by the caller.
void RegisterConfigObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(kConfigObjectKind, &RunCommandTable<kCommands>);
}

}  // namespace zuv
