// The game state of a thread and the save and load of games.
#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/GameFiles.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvPath.h"
#include "script/uZuvSystemKey.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSaveParts.h"

namespace zuv {
namespace {

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

void ShowReadError(TZuvScript& script, const std::string& file, const std::string& why) {
    LogLine("[ERROR]:" + file + ": " + why);
    script.MainWindow().ShowNotice(MessageText("ReadSaveFileError"), MessageText("OK"));
}

template <class T>
IZuvSavedState* SavedPart(T* part) {
    return dynamic_cast<IZuvSavedState*>(part);
}

// ---- the parts of a game state ------------------------------------------------------------------
//
// One table, walked in order by both the writer and the reader, so the two cannot disagree and a
// new part is one row. A row is either a part of the engine's own (always present, in its
// owner's format) or a part that another subsystem owns: the thread hands it out as an
// IZuvSavedState, or as nothing while the subsystem has no saved state. In the framed layout such
// a record is its length (32 bits) and its bytes; length 0 is an empty record, which leaves the
// part as the thread's reset left it. That is what lets a save made before a subsystem filled its
// part load after it does.

struct TPartContext {
    TZuvScript& script;
    TMemoryStream& state;
    std::string* why;
};

struct TSavedPartRow {
    const char* name;
    // A subsystem's part (null for the engine's own).
    IZuvSavedState* (*subsystem)(TZuvScript&);
    // The engine's own part.
    bool (*save)(TPartContext&);
    bool (*load)(TPartContext&);
    // Whether a stored state holds the part (the markers of the settings block); null: always.
    bool (*stored)(TZuvScript&);
};

bool Marked(TZuvScript& s, size_t marker) { return s.Settings().Byte(marker) != 0; }

constexpr TSavedPartRow kSavedParts[] = {
    {"thread record", nullptr,
     [](TPartContext& c) { return c.script.SaveThreadRecord(c.state), true; },
     [](TPartContext& c) { return c.script.LoadThreadRecord(c.state) || Fail(c.why, "the thread record is damaged"); },
     nullptr},
    {"reader", nullptr,
     [](TPartContext& c) { return c.script.Reader().SaveState(c.state), true; },
     [](TPartContext& c) {
         return c.script.Reader().LoadState(c.state) ||
                Fail(c.why, "the saved script position no longer exists (" + c.script.Reader().CurrentFile() + ")");
     },
     nullptr},
    {"path", nullptr, [](TPartContext& c) { return c.script.Path().SaveToStream(c.state); },
     [](TPartContext& c) { return c.script.Path().LoadFromStream(c.state) || Fail(c.why, "the path record is damaged"); },
     nullptr},
    {"backlog", [](TZuvScript& s) { return SavedPart(s.Backlog()); }, nullptr, nullptr, nullptr},
    {"sound channel", [](TZuvScript& s) { return SavedPart(&s.Sound()); }, nullptr, nullptr, nullptr},
    {"cursor image", [](TZuvScript& s) { return SavedPart(&s.CursorImage()); }, nullptr, nullptr, nullptr},
    {"system cursor image", [](TZuvScript& s) { return SavedPart(&s.SystemCursorImage()); }, nullptr, nullptr, nullptr},
    {"graphic object", [](TZuvScript& s) { return SavedPart(&s.Graphic()); }, nullptr, nullptr, nullptr},
    {"system key", nullptr,
     [](TPartContext& c) { return c.script.SystemKey().SaveToStream(c.state), true; },
     [](TPartContext& c) { return c.script.SystemKey().LoadFromStream(c.state), true; },
     nullptr},
    {"camera", [](TZuvScript& s) { return SavedPart(&s.Camera()); }, nullptr, nullptr, nullptr},
    {"video player", [](TZuvScript& s) { return SavedPart(s.Video()); }, nullptr, nullptr, nullptr},
    {"text dialog", [](TZuvScript& s) { return SavedPart(&s.TextDialog()); }, nullptr, nullptr, nullptr},
    {"thread variables", nullptr, [](TPartContext& c) { return c.script.Calc().ThreadStore().SaveToStream(c.state); },
     [](TPartContext& c) {
         std::string error;
         return c.script.Calc().ThreadStore().LoadFromStream(c.state, &error) || Fail(c.why, "thread variables: " + error);
     },
     nullptr},
    {"local variables", nullptr, [](TPartContext& c) { return c.script.Calc().LocalStore().SaveToStream(c.state); },
     [](TPartContext& c) {
         std::string error;
         return c.script.Calc().LocalStore().LoadFromStream(c.state, &error) || Fail(c.why, "local variables: " + error);
     },
     nullptr},
    {"engine settings block", nullptr,
     [](TPartContext& c) {
         // The block goes out with both markers set: this writer always adds the parts they announce.
         std::array<uint8_t, TZuvEngineSettings::kSize> block = c.script.Settings().Bytes();
         block[TZuvEngineSettings::kMarkerText] = 1;
         block[TZuvEngineSettings::kMarkerFlash] = 1;
         c.state.Write(block.data(), block.size());
         return true;
     },
     [](TPartContext& c) {
         TStreamReader r(c.state, "engine settings block");
         return c.script.Settings().SetBytes(r.Bytes(TZuvEngineSettings::kSize)) || Fail(c.why, "the settings block is short");
     },
     nullptr},
    // Files written before the current text and the Flash player existed lack them; the markers tell.
    {"current text", nullptr, [](TPartContext& c) { return WriteWordString(c.state, ""), true; },
     [](TPartContext& c) { return ReadWordString(c.state), true; },
     [](TZuvScript& s) { return Marked(s, TZuvEngineSettings::kMarkerText); }},
    {"interpreter state", nullptr,
     [](TPartContext& c) { return c.state.Write(std::string(kInterpreterStateBytes, '\0')), true; },
     [](TPartContext& c) { return TStreamReader(c.state, "interpreter state").Skip(kInterpreterStateBytes), true; },
     nullptr},
    {"Flash player", [](TZuvScript& s) { return SavedPart(s.Flash()); }, nullptr, nullptr,
     [](TZuvScript& s) { return Marked(s, TZuvEngineSettings::kMarkerFlash); }},
};

bool SaveSubsystemPart(IZuvSavedState* part, TMemoryStream& state, bool framed) {
    if (!framed) return !part || part->SaveState(state);
    const size_t at = state.Size();
    TStreamWriter(state).U32(0);
    if (part && !part->SaveState(state)) return false;
    const size_t length = state.Size() - at - 4;
    if (length > UINT32_MAX) return false;
    state.Seek(at);
    TStreamWriter(state).U32(static_cast<uint32_t>(length));
    state.Seek(state.Size());
    return true;
}

bool LoadSubsystemPart(IZuvSavedState* part, TPartContext& c, const char* name, bool framed) {
    const auto damaged = [&] { return Fail(c.why, std::string("the ") + name + " record is damaged"); };
    if (!framed) return !part || part->LoadState(c.state) || damaged();
    TStreamReader r(c.state, name);
    const uint32_t length = r.U32();
    if (length > c.state.Remaining()) return damaged();
    // A part without a saved state of its own skips what a build with one wrote.
    if (length == 0 || !part) return r.Skip(length), true;
    TMemoryStream record(r.Bytes(length));
    return (part->LoadState(record) && record.Remaining() == 0) || damaged();
}

}  // namespace

bool WriteGameState(TZuvScript& s, TMemoryStream& state, TGameStateLayout layout) {
    const bool framed = layout == TGameStateLayout::FramedParts;
    state.Seek(state.Size());
    TPartContext c{s, state, nullptr};
    for (const TSavedPartRow& row : kSavedParts) {
        const bool ok = row.subsystem ? SaveSubsystemPart(row.subsystem(s), state, framed) : row.save(c);
        if (!ok) return false;
    }
    return true;
}

bool ReadGameState(TZuvScript& s, TMemoryStream& state, std::string* why, TGameStateLayout layout) {
    const bool framed = layout == TGameStateLayout::FramedParts;
    TPartContext c{s, state, why};
    try {
        for (const TSavedPartRow& row : kSavedParts) {
            if (row.stored && !row.stored(s)) continue;
            const bool ok = row.subsystem ? LoadSubsystemPart(row.subsystem(s), c, row.name, framed) : row.load(c);
            if (!ok) return false;
        }
        return true;
    } catch (const EZuvError& e) {
        return Fail(why, e.what());
    }
}

bool SaveGame(TZuvScript& s, const std::string& name, bool compress) {
    std::string file;
    if (!SaveFileName(name, file)) return false;
    SaveSystemData(s, kSystemDataFile);
    SaveSystemData(s, kSystemDataBackup);

    s.Settings().SetByte(TZuvEngineSettings::kMarkerText, 1);
    s.Settings().SetByte(TZuvEngineSettings::kMarkerFlash, 1);
    TMemoryStream state;
    if (!WriteGameState(s, state)) return false;

    TZuvSaveData data(SystemData().CodeKey);
    std::string texts[4];
    for (int i = 0; i < 4; ++i) texts[i] = s.Settings().Text(TZuvEngineSettings::kSaveText1 + 64 * static_cast<size_t>(i), 64);
    std::string excerpt;
    if (auto* backlog = dynamic_cast<IZuvBacklogExcerpt*>(s.Backlog())) excerpt = backlog->NewestText();
    data.Prepare(texts[0], texts[1], texts[2], texts[3], excerpt);
    data.SetState(state);
    if (auto* screen = dynamic_cast<IZuvThumbnailSource*>(&s.Graphic())) {
        TPixelBuffer picture;
        const TSystemData& c = SystemData();
        if (c.ThumWidth > 0 && c.ThumHeight > 0 && c.ThumWidth <= kMaxPictureSide && c.ThumHeight <= kMaxPictureSide &&
            screen->CaptureThumbnail(c.ThumWidth, c.ThumHeight, picture))
            data.SetThumbnail(picture);
    }
    return data.SaveToFile(file, true, compress);
}

bool LoadGame(TZuvScript& s, const std::string& name) {
    std::string file;
    if (!SaveFileName(name, file) || !platform::GameFileExists(file)) return false;
    SaveSystemData(s, kSystemDataFile);
    TZuvSaveData data(SystemData().CodeKey);
    if (!data.LoadFromFile(file, true, false) || !data.State()) {
        ShowReadError(s, file, data.LastError());
        return false;
    }
    // The running game, to put back when the save cannot be restored whole.
    TMemoryStream running;
    const bool haveRunning = WriteGameState(s, running);
    const std::string frameEvent = s.ExtraFrameEventLabel();

    const uint8_t layoutByte = data.StateLayoutByte();
    if (layoutByte > static_cast<uint8_t>(kCurrentStateLayout)) {
        ShowReadError(s, file, "the state layout " + std::to_string(layoutByte) + " is not known to this engine");
        return false;
    }
    TMemoryStream state(data.State()->Bytes());
    s.Reset();
    std::string why;
    if (!ReadGameState(s, state, &why, static_cast<TGameStateLayout>(layoutByte))) {
        s.Reset();
        running.Seek(0);
        std::string ignored;
        if (haveRunning && ReadGameState(s, running, &ignored))
            s.SetExtraFrameEventLabel(frameEvent);
        else
            s.Reset();
        ShowReadError(s, file, why);
        return false;
    }
    s.Graphic().Redraw();
    s.EndSkipMode();
    return true;
}

}  // namespace zuv
