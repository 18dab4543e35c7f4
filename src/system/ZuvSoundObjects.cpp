/*
 * Turns script commands on sound objects into calls on the thread's sound system. An object keeps
 * just a channel number, parsed once from its name, and a reference to its script; names, volumes
 * and play states are read from the channel whenever they are asked for. A command is looked up by
 * its text in one of two tables, and its handler fetches the sound system, acts on the object's
 * channel and puts any answer into the command's results. Stream and buffer channels are separate
 * sets, so the two kinds have their own handlers even where the command names agree. The
 * registration at the end makes all this reachable.
 */
#include "system/ZuvSoundObjects.h"

#include <algorithm>
#include <cmath>

#include "foundation/ErrorLogLib.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/uZuvPath.h"
#include "system/ZuvSoundService.h"

namespace zuv {

// The number is read by hand so that text after the digits is ignored and a name without digits
// after the comma gives 0. For "0_snd,12" the comma is at index 5, reading starts at index 6, and
// n goes 1, then 12. The result is not checked against the channel counts here.
int SoundChannelOfName(const std::string& objectName) {
    const size_t comma = objectName.find(',');
    if (comma == std::string::npos) return 0;
    int64_t n = 0;
    bool negative = false;
    size_t i = comma + 1;
    // One optional sign is consumed before the digits; "-3" gives -3 and "+3" gives 3.
    if (i < objectName.size() && (objectName[i] == '-' || objectName[i] == '+')) negative = objectName[i++] == '-';
    // The bound on n stops the loop once 100000 is reached. The largest possible result is
    // therefore 999999 (99999 * 10 + 9), which fits the int returned below however many digits the
    // name has.
    for (; i < objectName.size() && objectName[i] >= '0' && objectName[i] <= '9' && n < 100000; ++i)
        n = n * 10 + (objectName[i] - '0');
    return static_cast<int>(negative ? -n : n);
}

namespace {

// Shared base of both kinds: it fixes the channel at construction and leaves the choice between
// streams and buffers to the derived classes.
class TZuvObjectDataSoundBase : public TZuvObjectDataCustom {
public:
    TZuvObjectDataSoundBase(const std::string& name, uint8_t kind, TZuvScript& script)
        : TZuvObjectDataCustom(name, kind, TObjectGroup::kNone), channel(SoundChannelOfName(name)), script_(script) {}
    // Asked anew on each call instead of being kept, so callers must test the pointer each time.
    TSound* Sound() const { return SoundOf(script_); }
    // Constant for the object's life: swapping two objects exchanges what their channels hold,
    // while each object goes on addressing the same number.
    const int channel;

protected:
    // A reference only, so the script must outlive the object.
    TZuvScript& script_;
};

class TZuvObjectDataSound final : public TZuvObjectDataSoundBase {
public:
    TZuvObjectDataSound(const std::string& name, TZuvScript& script) : TZuvObjectDataSoundBase(name, TKindCode::kSnd, script) {}
    // Builds one line from the live channel, for example "file(a.wav)state(2)vol(255)type(0)";
    // without a sound system the text is empty.
    std::string StateText() override {
        TSound* s = Sound();
        if (!s) return {};
        const TStreamRecord& r = s->Streams().Record(channel);
        return "file(" + r.name + ")state(" + std::to_string(s->Streams().Status(channel)) + ")vol(" +
               std::to_string(r.volume) + ")type(" + std::to_string(r.category) + ")";
    }
    // Only another object of this same kind can be swapped, since the channel numbers of the two
    // kinds index different sets. For any other object, or without a sound system, it returns
    // false and changes nothing.
    bool SwapContents(TZuvObjectDataCustom& other) override {
        auto* o = dynamic_cast<TZuvObjectDataSound*>(&other);
        TSound* s = Sound();
        if (!o || !s) return false;
        s->Streams().Swap(channel, o->channel);
        return true;
    }
};

class TZuvObjectDataDirectSound final : public TZuvObjectDataSoundBase {
public:
    TZuvObjectDataDirectSound(const std::string& name, TZuvScript& script)
        : TZuvObjectDataSoundBase(name, TKindCode::kDsnd, script) {}
    std::string StateText() override {
        TSound* s = Sound();
        if (!s) return {};
        const TBufferRecord& r = s->Buffers().Record(channel);
        return "file(" + r.name + ")state(" + std::to_string(s->Buffers().Status(channel)) + ")vol(" +
               std::to_string(r.volume) + ")type(" + std::to_string(r.category) + ")";
    }
    // Same contract as the stream version, but the exchange is between buffer channels; a stream
    // object fails the cast and gives false.
    bool SwapContents(TZuvObjectDataCustom& other) override {
        auto* o = dynamic_cast<TZuvObjectDataDirectSound*>(&other);
        TSound* s = Sound();
        if (!o || !s) return false;
        s->Buffers().Swap(channel, o->channel);
        return true;
    }
};

std::unique_ptr<TZuvObjectDataCustom> CreateSound(TZuvScript& s, const std::string& name) {
    return std::make_unique<TZuvObjectDataSound>(name, s);
}
std::unique_ptr<TZuvObjectDataCustom> CreateDirectSound(TZuvScript& s, const std::string& name) {
    return std::make_unique<TZuvObjectDataDirectSound>(name, s);
}

// The status is the index into the names, so their order must match the channel status values.
// Clamping keeps the index inside the array: -1 gives "NoFile" and 7 gives "LoopPlay".
const char* StatusName(int status) {
    static const char* const kNames[] = {"NoFile", "Stop", "Play", "LoopPlay"};
    return kNames[std::clamp(status, 0, 3)];
}

// 0 nothing or stopped, 1 playing once, 2 repeating.
int32_t PlayState(int status) { return status == 2 ? 1 : status == 3 ? 2 : 0; }

// The name to load: as the path object finds it, else as written (the load then reports it).
std::string Resolve(TZuvCommand& c, const std::string& name) {
    const std::string found = c.Script().Path().FindFile(name, true, true);
    return found.empty() ? name : found;
}

// Called after successful and failed loads alike, so with loadTimeInvalidity set the script's time
// is frozen in both cases.
void AfterLoad(TZuvCommand& c) {
    if (c.Script().Config().loadTimeInvalidity) c.Script().FreezeTime();
}

// Each handler acts on the thread's sound system; with the inert stand-in there is none and the
// command changes nothing.
#define ZUV_SOUND_OR_RETURN(o)     \
    TSound* sound = (o).Sound();   \
    if (!sound) return;            \
    const int ch = (o).channel

// ---- snd ---------------------------------------------------------------------------------------
namespace snd {
using O = TZuvObjectDataSound;

void Reset(TZuvCommand&, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Streams().Reset(ch);
}
void Load(TZuvCommand& c, O& o) {
    static const std::string kFailed = Cp932(u8"\\l：サウンドデータのロードに失敗：");
    ZUV_SOUND_OR_RETURN(o);
    const std::string name = c.Text(1);
    // The channel gets the resolved path, while the log shows the name as the script wrote it.
    if (!sound->Streams().Load(ch, Resolve(c, name), 0, false, 0)) LogError(kFailed + name);
    AfterLoad(c);
}
void Play(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // Only the value 1 asks for repetition; any other number plays once.
    sound->Streams().Play(ch, c.Int(1) == 1);
}
void Stop(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // Any non-zero argument pauses the channel instead of stopping it.
    if (c.Int(1) != 0) sound->Streams().Pause(ch);
    else sound->Streams().Stop(ch);
}
void Volume(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Streams().SetVolume(ch, c.Int(1), c.Int(2));
}
void Category(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Streams().SetCategory(ch, c.Int(1));
}
void Seek(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Streams().Seek(ch, c.Int(1));
}
void Skip(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Streams().SkipSilence(ch, c.Int(1));
}
void Swap(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    (void)ch;
    // Both channels come from the arguments, so the object's own number plays no part.
    // Out-of-range numbers are pulled to the nearest end: -1 becomes 0, and anything too large
    // becomes the last channel.
    sound->Streams().Swap(std::clamp(c.Int(1), 0, kStreamChannelCount - 1), std::clamp(c.Int(2), 0, kStreamChannelCount - 1));
}
void GainControl(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // Arguments 2 to 4 count as a set: writing any one of them drops the fixed values 255, 50 and
    // 7 for all three. Argument 1 is passed on in both forms, and comes third among the values.
    if (c.Given(2) || c.Given(3) || c.Given(4))
        sound->Streams().SetGainControl(ch, c.Int(2), c.Int(3), c.Int(1), c.Int(4));
    else
        sound->Streams().SetGainControl(ch, 255, 50, c.Int(1), 7);
}
// Five numbers give the four-point curve (p0-p3 and the fade), nine the eight-point one; the
// form is chosen by how many leading elements are written.
void Equaliser(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // Counts the elements written without a gap from the first on, stopping at ten; with 1, 2 and
    // 4 written the count is 2.
    size_t written = 0;
    while (written < 10 && c.Given(written + 1)) ++written;
    if (written >= 9) {
        // A tenth element fits neither form, so the command leaves the equaliser alone.
        if (c.Given(10)) return;
        std::array<int32_t, 8> p{};
        // Elements 1 to 8 become p[0] to p[7]; the ninth is the fade, which the call takes ahead
        // of the points.
        for (size_t i = 0; i < 8; ++i) p[i] = c.Int(i + 1);
        sound->Streams().SetEqualiser8(ch, c.Int(9), p);
    } else {
        // A seventh element is too many for the short form and too few for the long one, so seven
        // or eight numbers change nothing.
        if (c.Given(7)) return;
        std::array<int32_t, 4> p{};
        for (size_t i = 0; i < 4; ++i) p[i] = c.Int(i + 1);
        sound->Streams().SetEqualiser4(ch, c.Int(5), p);
    }
}
void GetFile(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    const std::string& name = sound->Streams().Record(ch).name;
    // Gives two answers at once: whether the channel has a file name, as 1 or 0, and the name
    // itself.
    c.Set(ResultInt, 0, name.empty() ? 0 : 1);
    c.Set(ResultStr, 0, name);
}
void FileName(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ReturnText(sound->Streams().Record(ch).name);
}
void GetPlay(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    const int status = sound->Streams().Status(ch);
    // The number is the raw status, unlike `?p`, which folds it to 0, 1 or 2: a repeating channel
    // gives 3 here and 2 there.
    c.Set(ResultInt, 0, status);
    c.Set(ResultStr, 0, StatusName(status));
}
void IsPlaying(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ReturnInt(PlayState(sound->Streams().Status(ch)));
}
void GetCategory(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ReturnInt(sound->Streams().Record(ch).category);
}
void GetTotal(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.Set(ResultInt, 0, sound->Streams().TotalTime(ch));
    c.Set(ResultStr, 0, std::string());
}
void Total(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ClearResults();
    c.Set(ResultInt, 0, sound->Streams().TotalTime(ch));
}
void StoredVolume(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ReturnInt(sound->Streams().Record(ch).volume);
}
void GetVolume(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // Scales the stream's target volume by 255 and rounds to nearest, so 0.5 gives 127.5 and then
    // 128. `?v` reads the volume kept in the channel's record instead.
    c.Set(ResultInt, 0, static_cast<int32_t>(std::lround(sound->Streams().Stream(ch).TargetVolume() * 255)));
    c.Set(ResultStr, 0, std::string());
}
void Position(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ReturnInt(sound->Streams().Position(ch));
}
void Heard(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // The same heard position that the sound service reports to the interpreter; `?sk` returns the
    // channel's Position instead.
    c.ReturnInt(sound->Streams().HeardPosition(ch));
}
void Level(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    const int which = c.Int(1);
    // The scale here is 256, not the 255 used for volumes: a level of 1.0 gives 256 and 0.5 gives
    // 128.
    c.ReturnInt(static_cast<int32_t>(std::lround(sound->Streams().Level(ch, which) * 256)));
}
void GetGainControl(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    const TStreamRecord& r = sound->Streams().Record(ch);
    // Clearing first leaves only the four numbers set below as results.
    c.ClearResults();
    c.Set(ResultInt, 0, r.agcTarget);
    c.Set(ResultInt, 1, r.agcGain);
    c.Set(ResultInt, 2, r.agcRate);
    c.Set(ResultInt, 3, r.agcFloor);
}

// Several names may share a handler, as "t" and "vtn" do. Close names can still differ: "gf" also
// sets a number while "?l" returns the text alone, and "gv" and "?v" read different volumes.
constexpr auto kCommands = MakeCommandTable<O>({
    {"i", &Reset},          {"l", &Load},          {"p", &Play},           {"s", &Stop},
    {"v", &Volume},         {"t", &Category},      {"vtn", &Category},     {"sk", &Seek},
    {"sv", &Skip},          {"sw", &Swap},         {"agc", &GainControl},  {"eq", &Equaliser},
    {"gf", &GetFile},       {"?l", &FileName},     {"gp", &GetPlay},       {"?p", &IsPlaying},
    {"?t", &GetCategory},   {"?vtn", &GetCategory}, {"gt", &GetTotal},     {"tt", &Total},
    {"?tt", &Total},        {"?v", &StoredVolume}, {"gv", &GetVolume},     {"?sk", &Position},
    {"?nt", &Heard},        {"?nv", &Level},       {"?agc", &GetGainControl},
});
}  // namespace snd

// ---- dsnd --------------------------------------------------------------------------------------
namespace dsnd {
using O = TZuvObjectDataDirectSound;

void Reset(TZuvCommand&, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Buffers().Reset(ch);
}
void Load(TZuvCommand& c, O& o) {
    static const std::string kFailed = Cp932(u8"\\l:サウンドデータのロードに失敗：");
    ZUV_SOUND_OR_RETURN(o);
    const std::string name = c.Text(1);
    // Follows the same steps as the stream load but passes a different last argument, so the two
    // calls are not interchangeable.
    if (!sound->Buffers().Load(ch, Resolve(c, name), 0, false, 2)) LogError(kFailed + name);
    AfterLoad(c);
}
void Play(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Buffers().Play(ch, c.Int(1) == 1, 0);
}
// Takes no argument into account: unlike the stream command, this one has no pausing form.
void Stop(TZuvCommand&, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Buffers().Stop(ch);
}
void Volume(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Buffers().SetVolume(ch, c.Int(1));
}
void Category(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    sound->Buffers().SetCategory(ch, c.Int(1));
}
void GetFile(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // Serves both "gf" and "?l", so here "gf" returns the name without the 1 or 0 that the stream
    // kind adds.
    c.ReturnText(sound->Buffers().Record(ch).name);
}
void GetPlay(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    const int status = sound->Buffers().Status(ch);
    c.Set(ResultInt, 0, status);
    c.Set(ResultStr, 0, StatusName(status));
}
void GetCategory(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ReturnInt(sound->Buffers().Record(ch).category);
}
void GetVolume(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    // Both "?v" and "gv" give the recorded volume for buffers.
    c.ReturnInt(sound->Buffers().Record(ch).volume);
}
void IsPlaying(TZuvCommand& c, O& o) {
    ZUV_SOUND_OR_RETURN(o);
    c.ReturnInt(PlayState(sound->Buffers().Status(ch)));
}

// "\\?l" and "\\?p" are written with a second backslash; the command code drops it, so they
// arrive here as "?l" and "?p".
constexpr auto kCommands = MakeCommandTable<O>({
    {"i", &Reset},        {"l", &Load},         {"p", &Play},          {"s", &Stop},
    {"v", &Volume},       {"mv", &Volume},      {"t", &Category},      {"vtn", &Category},
    {"gf", &GetFile},     {"gp", &GetPlay},     {"?t", &GetCategory},  {"?vtn", &GetCategory},
    {"?v", &GetVolume},   {"gv", &GetVolume},   {"?l", &GetFile},      {"?p", &IsPlaying},
});
}  // namespace dsnd

#undef ZUV_SOUND_OR_RETURN

}  // namespace

// Ties each kind code to its command table and factory. The codes must be those the object
// constructors pass to their base, because a table's handlers expect objects of their own class.
void RegisterSoundObjectKinds(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kSnd, &RunCommandTable<snd::kCommands>, &CreateSound);
    table.SetCommands(TKindCode::kDsnd, &RunCommandTable<dsnd::kCommands>, &CreateDirectSound);
}

}  // namespace zuv
