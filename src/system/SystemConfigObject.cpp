#include "system/SystemConfigObject.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvScriptLib.h"
#include "script/ZuvValueLib.h"
#include "system/SystemConfigLib.h"

namespace zuv {
namespace {

struct TMessages {
    std::string unknownName = Cp932(u8"：指定された名前が登録されていません：");
    std::string noFont = Cp932(u8":指定された番号のフォントは存在しません。:");
    std::string noObject = Cp932(u8":指定されたオブジェクトが存在しません。:");
};

const TMessages& Msg() {
    static const TMessages m;
    return m;
}

int32_t NumberOf(TZuvScript& s, const TCommandElements& el, size_t i) {
    return Element(el, i).empty() ? 0 : s.Evaluate(Element(el, i)).number;
}

std::string TextOf(TZuvScript& s, const TCommandElements& el, size_t i) {
    return Element(el, i).empty() ? std::string() : s.Evaluate(Element(el, i)).text;
}

int32_t Bit(int32_t v) { return v != 0 ? 1 : 0; }

bool Get(TZuvScript& s, int32_t v) {
    s.ClearResults();
    s.SetResult(ResultInt, 0, v);
    return true;
}

// The volume field of a sound channel number: 0 music, 1 voice, 2 effects, 3..15 the extra
// channels. Null for any other number, which the channel commands ignore.
int32_t* VolumeOf(TSystemData& r, int32_t ch) {
    if (ch == 0) return &r.BGMVolume;
    if (ch == 1) return &r.VOICEVolume;
    if (ch == 2) return &r.SEVolume;
    if (ch >= 3 && ch < 3 + kExtraChannelCount) return &r.ExVolume[static_cast<size_t>(ch - 3)];
    return nullptr;
}

int32_t* MuteOf(TSystemData& r, int32_t ch) {
    if (ch == 0) return &r.BGMMute;
    if (ch == 1) return &r.VOICEMute;
    if (ch == 2) return &r.SEMute;
    if (ch >= 3 && ch < 3 + kExtraChannelCount) return &r.ExMute[static_cast<size_t>(ch - 3)];
    return nullptr;
}

// Sets `field` and notifies when the value differs.
void SetNotifyOnChange(int32_t& field, int32_t v) {
    if (field == v) return;
    field = v;
    NotifySettingsChanged();
}

void SetNotify(int32_t& field, int32_t v) {
    field = v;
    NotifySettingsChanged();
}

// The character of a `\cvv`-style command, or -1 after reporting an unknown name.
int ActorOf(TZuvScript& s, const TCommandElements& el, const char* command) {
    const std::string name = TextOf(s, el, 1);
    const int i = FindActor(name);
    if (i < 0) LogError(command + Msg().unknownName + name);
    return i;
}

// The slot of a `\fn2`-style command, or -1 after reporting a slot outside 0..7.
int SlotOf(TZuvScript& s, const TCommandElements& el, const char* command) {
    const int32_t slot = NumberOf(s, el, 1);
    if (slot >= 0 && slot < kFontSlotCount) return slot;
    LogError(command + Msg().noFont + IntegerText(slot));
    return -1;
}

// `\faa v0,…,v7`-style: every non-empty element sets its slot's field when it differs.
template <class Field>
void SetEachSlot(TZuvScript& s, const TCommandElements& el, Field field, int32_t mask = -1) {
    for (int i = 0; i < kFontSlotCount; ++i) {
        if (Element(el, static_cast<size_t>(i) + 1).empty()) continue;
        const int32_t v = NumberOf(s, el, static_cast<size_t>(i) + 1) & mask;
        SetNotifyOnChange(field(SystemData().Font[static_cast<size_t>(i)]), v);
    }
}

template <class Field>
bool GetEachSlot(TZuvScript& s, const TSystemData& r, Field field) {
    s.ClearResults();
    for (int i = 0; i < kFontSlotCount; ++i) s.SetResult(ResultInt, i, field(r.Font[static_cast<size_t>(i)]));
    return true;
}

bool FontNames(TZuvScript& s, const TSystemData& r) {
    s.ClearResults();
    for (int i = 0; i < kFontSlotCount; ++i) s.SetResult(ResultStr, i, r.Font[static_cast<size_t>(i)].Name);
    return true;
}

int32_t& AA(TFontSetting& f) { return f.AA; }
int32_t& Style(TFontSetting& f) { return f.Style; }
int32_t& StyleColor(TFontSetting& f) { return f.StyleColor; }
int32_t AAOf(const TFontSetting& f) { return f.AA; }
int32_t StyleOf(const TFontSetting& f) { return f.Style; }
int32_t StyleColorOf(const TFontSetting& f) { return f.StyleColor; }

}  // namespace

bool ConfigObjectCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom&) {
    TSystemData& c = SystemData();
    const TSystemData& d = DefaultSystemData();
    auto n = [&](size_t i) { return NumberOf(s, el, i); };
    switch (code) {
    case Cmd("fs"): SetNotifyOnChange(c.FullScreen, Bit(n(1))); return true;
    case Cmd("?fs"): return Get(s, c.FullScreen);
    case Cmd("dfs"): s.SetResult(ResultInt, 0, d.FullScreen); return true;  // leaves the other results
    case Cmd("cm"): SetNotify(c.ColorMode, Bit(n(1))); return true;
    case Cmd("?cm"): return Get(s, c.ColorMode);
    case Cmd("dcm"): return Get(s, d.ColorMode);
    case Cmd("sm"): c.SurfaceMemory = Bit(n(1)); return true;
    case Cmd("?sm"): return Get(s, c.SurfaceMemory);
    case Cmd("dsm"): return Get(s, d.SurfaceMemory);
    case Cmd("il"): {
        const int32_t v = Bit(n(1));
        if (v != c.Interlace) {
            c.Interlace = v;
            s.Graphic().Redraw();
            NotifySettingsChanged();
        }
        return true;
    }
    case Cmd("?il"): return Get(s, c.Interlace);
    case Cmd("dil"): return Get(s, d.Interlace);
    case Cmd("md"): c.MovieDecoder = Bit(n(1)); return true;
    case Cmd("?md"): return Get(s, c.MovieDecoder);
    case Cmd("dmd"): return Get(s, d.MovieDecoder);
    case Cmd("crc"): SetNotify(c.CRCCheck, Bit(n(1))); return true;
    case Cmd("?crc"): return Get(s, c.CRCCheck);
    case Cmd("dcrc"): return Get(s, d.CRCCheck);
    case Cmd("cs"): SetNotify(c.CacheSize, std::max(0, n(1))); return true;
    case Cmd("?cs"): return Get(s, c.CacheSize);
    case Cmd("dcs"): return Get(s, d.CacheSize);
    case Cmd("sb"): c.StreamLength = std::max(8192, n(1)); return true;
    case Cmd("?sb"): return Get(s, c.StreamLength);
    case Cmd("dsb"): return Get(s, d.StreamLength);
    case Cmd("fps"): c.FPSLimit = ClampFPSLimit(n(1)); return true;
    case Cmd("?fps"): return Get(s, c.FPSLimit);
    case Cmd("dfps"): return Get(s, d.FPSLimit);
    case Cmd("sfs"): c.ScriptFrameSkip = std::clamp(n(1), 0, 10); return true;
    case Cmd("?sfs"): return Get(s, c.ScriptFrameSkip);
    case Cmd("a43"): SetNotify(c.Force43AspectMode, Bit(n(1))); return true;
    case Cmd("?a43"): return Get(s, c.Force43AspectMode);
    case Cmd("ttm"): c.TaskTrayMode = std::clamp(n(1), 0, 3); return true;
    case Cmd("?ttm"): return Get(s, c.TaskTrayMode);
    case Cmd("dttm"): return Get(s, d.TaskTrayMode);
    case Cmd("ma"): SetNotify(c.MessageAlpha, std::clamp(n(1), 0, 255)); return true;
    case Cmd("?ma"): return Get(s, c.MessageAlpha);
    case Cmd("dma"): return Get(s, d.MessageAlpha);
    case Cmd("ms"): c.MessageSpeed = n(1); return true;
    case Cmd("?ms"): return Get(s, c.MessageSpeed);
    case Cmd("dms"): return Get(s, d.MessageSpeed);
    case Cmd("mcw"): c.AutoPlayClickTime = n(1); return true;
    case Cmd("?mcw"): return Get(s, c.AutoPlayClickTime);
    case Cmd("dmcw"): return Get(s, d.AutoPlayClickTime);
    case Cmd("mtw"): c.AutoPlayWaitTime = n(1); return true;
    case Cmd("?mtw"): return Get(s, c.AutoPlayWaitTime);
    case Cmd("dmtw"): return Get(s, d.AutoPlayWaitTime);
    case Cmd("vb"): SetNotify(c.BGMVolume, std::clamp(n(1), 0, 255)); return true;
    case Cmd("?vb"): return Get(s, c.BGMVolume);
    case Cmd("dvb"): return Get(s, d.BGMVolume);
    case Cmd("vv"): SetNotify(c.VOICEVolume, std::clamp(n(1), 0, 255)); return true;
    case Cmd("?vv"): return Get(s, c.VOICEVolume);
    case Cmd("dvv"): return Get(s, d.VOICEVolume);
    case Cmd("vs"): SetNotify(c.SEVolume, std::clamp(n(1), 0, 255)); return true;
    case Cmd("?vs"): return Get(s, c.SEVolume);
    case Cmd("dvs"): return Get(s, d.SEVolume);
    case Cmd("vbm"): SetNotify(c.BGMMute, Bit(n(1))); return true;
    case Cmd("?vbm"): return Get(s, c.BGMMute);
    case Cmd("dvbm"): return Get(s, d.BGMMute);
    case Cmd("vvm"): SetNotify(c.VOICEMute, Bit(n(1))); return true;
    case Cmd("?vvm"): return Get(s, c.VOICEMute);
    case Cmd("dvvm"): return Get(s, d.VOICEMute);
    case Cmd("vsm"): SetNotify(c.SEMute, Bit(n(1))); return true;
    case Cmd("?vsm"): return Get(s, c.SEMute);
    case Cmd("dvsm"): return Get(s, d.SEMute);
    // The channel number comes from the script: only the 16 channels that exist are touched,
    // and the values are held to the ranges of the per-category commands.
    case Cmd("vtv"):
        if (int32_t* f = VolumeOf(c, n(1))) SetNotify(*f, std::clamp(n(2), 0, 255));
        return true;
    case Cmd("?vtv"): {
        const int32_t* f = VolumeOf(c, n(1));
        return Get(s, f ? *f : 0);
    }
    case Cmd("vtm"):
        if (int32_t* f = MuteOf(c, n(1))) SetNotify(*f, Bit(n(2)));
        return true;
    case Cmd("?vtm"): {
        const int32_t* f = MuteOf(c, n(1));
        return Get(s, f ? *f : 0);
    }
    case Cmd("cvv"):
        if (const int i = ActorOf(s, el, "\\cvv"); i >= 0) c.ActorVolume[static_cast<size_t>(i)] = n(2);
        return true;
    case Cmd("?cvv"):
        s.ClearResults();
        if (const int i = ActorOf(s, el, "\\?cvv"); i >= 0) Get(s, c.ActorVolume[static_cast<size_t>(i)]);
        return true;
    case Cmd("dcvv"):
        s.ClearResults();
        if (const int i = ActorOf(s, el, "\\dcvv"); i >= 0) Get(s, d.ActorVolume[static_cast<size_t>(i)]);
        return true;
    case Cmd("cvm"):
        if (const int i = ActorOf(s, el, "\\cvm"); i >= 0) c.ActorMute[static_cast<size_t>(i)] = n(2);
        return true;
    case Cmd("?cvm"):
        s.ClearResults();
        if (const int i = ActorOf(s, el, "\\?cvm"); i >= 0) Get(s, c.ActorMute[static_cast<size_t>(i)]);
        return true;
    case Cmd("dcvm"):
        s.ClearResults();
        if (const int i = ActorOf(s, el, "\\dcvm"); i >= 0) Get(s, d.ActorMute[static_cast<size_t>(i)]);
        return true;
    case Cmd("fn"):
        for (int i = 0; i < kFontSlotCount; ++i) {
            if (Element(el, static_cast<size_t>(i) + 1).empty()) continue;
            const std::string name = TextOf(s, el, static_cast<size_t>(i) + 1);
            std::string& field = c.Font[static_cast<size_t>(i)].Name;
            if (CompareNames(field, name) == 0) continue;
            field = name;
            NotifySettingsChanged();
        }
        return true;
    case Cmd("?fn"): return FontNames(s, c);
    case Cmd("dfn"): return FontNames(s, d);
    case Cmd("fn2"):
        if (const int i = SlotOf(s, el, "\\fn2"); i >= 0) {
            c.Font[static_cast<size_t>(i)].Name = TextOf(s, el, 2);
            NotifySettingsChanged();
        }
        return true;
    case Cmd("faa"): SetEachSlot(s, el, AA); return true;
    case Cmd("?faa"): return GetEachSlot(s, c, AAOf);
    case Cmd("dfaa"): return GetEachSlot(s, d, AAOf);
    case Cmd("faa2"):
        if (const int i = SlotOf(s, el, "\\faa2"); i >= 0) SetNotify(c.Font[static_cast<size_t>(i)].AA, n(2));
        return true;
    case Cmd("fst"): SetEachSlot(s, el, Style); return true;
    case Cmd("?fst"): return GetEachSlot(s, c, StyleOf);
    case Cmd("dfst"): return GetEachSlot(s, d, StyleOf);
    case Cmd("fst2"):
        if (const int i = SlotOf(s, el, "\\fst2"); i >= 0) SetNotify(c.Font[static_cast<size_t>(i)].Style, n(2));
        return true;
    case Cmd("fsc"): SetEachSlot(s, el, StyleColor); return true;
    case Cmd("?fsc"): return GetEachSlot(s, c, StyleColorOf);
    case Cmd("dfsc"): return GetEachSlot(s, d, StyleColorOf);
    case Cmd("fsc2"):
        if (const int i = SlotOf(s, el, "\\fsc2"); i >= 0)
            SetNotify(c.Font[static_cast<size_t>(i)].StyleColor, n(2) & 0xFFFFFF);
        return true;
    case Cmd("fnl"): {
        const int32_t slot = n(1);
        const std::string name = TextOf(s, el, 2);
        TZuvObjectDataCustom* o = s.Target().Objects().Find(name);
        if (!o) {
            LogError("\\fnl" + Msg().noObject + name);
            return true;
        }
        if (slot < 0 || slot >= kFontSlotCount || o->Kind() != kListObjectKind) return true;
        if (auto* list = dynamic_cast<IZuvLineListObject*>(o)) list->AssignLines(c.FontList[static_cast<size_t>(slot)]);
        return true;
    }
    default: return false;
    }
}

void RegisterConfigObjectKind() {
    TZuvObjectKindTable& table = TZuvObjectKindTable::Instance();
    TZuvObjectKind kind;
    if (const TZuvObjectKind* k = table.ByCode(kConfigObjectKind)) kind = *k;
    kind.code = kConfigObjectKind;
    if (kind.name.empty()) kind.name = "cfg";
    kind.handler = &ConfigObjectCommand;
    table.Register(kind);
}

}  // namespace zuv
