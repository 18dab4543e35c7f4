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

template <class T>
IZuvSavedState* SavedPart(T* part) {
    return dynamic_cast<IZuvSavedState*>(part);
}

bool SavePart(IZuvSavedState* part, TMemoryStream& s) { return !part || part->SaveState(s); }

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

void ShowReadError(TZuvScript& script, const std::string& file, const std::string& why) {
    LogLine("[ERROR]:" + file + ": " + why);
    script.MainWindow().ShowNotice(MessageText("ReadSaveFileError"), MessageText("OK"));
}

}  // namespace

bool WriteGameState(TZuvScript& s, TMemoryStream& state) {
    state.Seek(state.Size());
    s.SaveThreadRecord(state);
    s.Reader().SaveState(state);
    if (!s.Path().SaveToStream(state)) return false;
    if (!SavePart(SavedPart(s.Backlog()), state)) return false;
    if (!SavePart(SavedPart(&s.Sound()), state)) return false;
    if (!SavePart(SavedPart(&s.CursorImage()), state)) return false;
    if (!SavePart(SavedPart(&s.SystemCursorImage()), state)) return false;
    if (!SavePart(SavedPart(&s.Graphic()), state)) return false;
    s.SystemKey().SaveToStream(state);
    if (!SavePart(SavedPart(&s.Camera()), state)) return false;
    if (!SavePart(SavedPart(s.Video()), state)) return false;
    if (!SavePart(SavedPart(&s.TextDialog()), state)) return false;
    if (!s.Calc().ThreadStore().SaveToStream(state)) return false;
    if (!s.Calc().LocalStore().SaveToStream(state)) return false;
    // The block goes out with both markers set: this writer always adds the parts they announce.
    std::array<uint8_t, TZuvEngineSettings::kSize> block = s.Settings().Bytes();
    block[TZuvEngineSettings::kMarkerText] = 1;
    block[TZuvEngineSettings::kMarkerFlash] = 1;
    state.Write(block.data(), block.size());
    WriteWordString(state, "");
    state.Write(std::string(kInterpreterStateBytes, '\0'));
    return SavePart(SavedPart(s.Flash()), state);
}

bool ReadGameState(TZuvScript& s, TMemoryStream& state, std::string* why) {
    auto part = [&](IZuvSavedState* p, const char* name) {
        return !p || p->LoadState(state) || Fail(why, std::string("the ") + name + " record is damaged");
    };
    try {
        if (!s.LoadThreadRecord(state)) return Fail(why, "the thread record is damaged");
        if (!s.Reader().LoadState(state))
            return Fail(why, "the saved script position no longer exists (" + s.Reader().CurrentFile() + ")");
        if (!s.Path().LoadFromStream(state)) return Fail(why, "the path record is damaged");
        if (!part(SavedPart(s.Backlog()), "backlog")) return false;
        if (!part(SavedPart(&s.Sound()), "sound channel")) return false;
        if (!part(SavedPart(&s.CursorImage()), "cursor image")) return false;
        if (!part(SavedPart(&s.SystemCursorImage()), "system cursor image")) return false;
        if (!part(SavedPart(&s.Graphic()), "graphic object")) return false;
        s.SystemKey().LoadFromStream(state);
        if (!part(SavedPart(&s.Camera()), "camera")) return false;
        if (!part(SavedPart(s.Video()), "video player")) return false;
        if (!part(SavedPart(&s.TextDialog()), "text dialog")) return false;
        std::string error;
        if (!s.Calc().ThreadStore().LoadFromStream(state, &error)) return Fail(why, "thread variables: " + error);
        if (!s.Calc().LocalStore().LoadFromStream(state, &error)) return Fail(why, "local variables: " + error);
        TStreamReader r(state, "engine settings block");
        if (!s.Settings().SetBytes(r.Bytes(TZuvEngineSettings::kSize))) return Fail(why, "the settings block is short");
        // Files written before the later parts existed lack them; the markers tell.
        if (s.Settings().Byte(TZuvEngineSettings::kMarkerText) != 0) ReadWordString(r);
        r.Skip(kInterpreterStateBytes);
        if (s.Settings().Byte(TZuvEngineSettings::kMarkerFlash) != 0 && !part(SavedPart(s.Flash()), "Flash player"))
            return false;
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

    TMemoryStream state(data.State()->Bytes());
    s.Reset();
    std::string why;
    if (!ReadGameState(s, state, &why)) {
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
