// The commands every image-based kind shares, and the kinds `img`, `simg`, `csr` and `scsr`.
#include "scene/ImageLibCommands.h"

#include <algorithm>
#include <cmath>

#include "foundation/ErrorLogLib.h"
#include "foundation/uKeyValueText.h"
#include "platform/TextCodec.h"
#include "scene/ImageLibObjects.h"
#include "script/ZuvCommandKit.h"

namespace zuv {

namespace {

// Turns script commands into calls on a TImageLib. A small function per command reads its numbered
// arguments, changes the picture or writes results, and kImageCommands ties it to its name.
// RunImageLibCommand looks the code up there, and both image objects and cursor images end in it;
// RunImageObjectCommand handles "?hit" beforehand because that needs the object itself.
// RegisterImageObjectKinds connects these paths to the four object kinds. The message texts are
// kept in code page 932 for the log.
struct TMessages {
    std::string loadFailed = Cp932(u8"\\l：画像のロードに失敗：");
    std::string streamChannel = Cp932(u8"\\sc:範囲外のチャンネルを指定しました");
    std::string bufferChannel = Cp932(u8"\\dc:範囲外のチャンネルを指定しました");
    std::string notList = Cp932(u8"\\mem:list型を引数に指定してください");
};
// The texts are converted once, on the first call, so nothing depends on the order in which
// globals are initialised at program start.
const TMessages& Msg() {
    static const TMessages m;
    return m;
}

using TImageCommand = TObjectCommand<TImageLib>;

// Queries read a single layer, so they clamp a number outside 0 to 255, while the setting commands
// take it as all layers through AllLayers. Layer 300 therefore sets every layer, but a query for
// it reads layer 255.
int32_t Layer(int32_t layer) { return std::clamp(layer, 0, 255); }
bool AllLayers(int32_t layer) { return layer < 0 || layer > 255; }

// ---- loading and visibility ------------------------------------------------------------------

void Load(TZuvCommand& c, TImageLib& im) {
    std::array<std::string, TImageLib::kFileCount> names;
    // Arguments count from 1 and file slots from 0, so argument 1 is the main file and arguments 2
    // to 8 are its companions.
    for (size_t i = 0; i < names.size(); ++i) names[i] = c.Text(i + 1);
    // Not forced, so naming the files already loaded leaves the running picture as it is.
    if (!im.Load(names, false))
        // A picture that fails to load is reported, and the script goes on without it.
        LogLine("[ERROR]:" + Msg().loadFailed + names[0] + ":" + names[1]);
    // Reached after a failed load as well as after a successful one.
    if (c.Script().Config().loadTimeInvalidity) c.Script().FreezeTime();
}
void LoadRect(TZuvCommand& c, TImageLib& im) {
    // The colour arrives as a signed number and keeps its bits: -1 becomes 0xFFFFFFFF.
    im.LoadRect(c.Int(1), c.Int(2), c.Int(3), c.Int(4), uint32_t(c.Int(5)));
}
void ResetImage(TZuvCommand&, TImageLib& im) { im.Reset(); }
// A nonzero argument shows the picture directly; otherwise Enable also plays "*Enable" if the
// picture was disabled.
void Enable(TZuvCommand& c, TImageLib& im) { c.Int(1) != 0 ? im.Show() : im.Enable(); }
// A nonzero argument hides at once, while 0 lets the "*Disable" motion play first where the
// animation has one.
void Disable(TZuvCommand& c, TImageLib& im) { c.Int(1) != 0 ? im.Hide() : im.Disable(); }
void Motion(TZuvCommand& c, TImageLib& im) {
    // The type of the argument decides: a number is a motion index, anything else a motion name.
    // Both forms restart a motion that is already current; index -1 and unknown names do nothing.
    const TReturnValue v = c.Value(1);
    if (v.kind == TValueKind::Integer)
        im.PlayMotion(v.number, true);
    else
        im.PlayMotionNamed(v.text, true);
}

// ---- moves and placement ---------------------------------------------------------------------

void Move(TZuvCommand& c, TImageLib& im) { im.MoveTo(c.Int(1), c.Int(2), c.Int(3), 100, 100, 0, c.Int(4)); }
void MoveScaled(TZuvCommand& c, TImageLib& im) {
    // Arguments 4 and 5 are scales in percent, which moves the time to argument 6. The rotation
    // target is set to 0.
    im.MoveTo(c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5), 0, c.Int(6));
}
// The new opacity comes first, then the time in milliseconds; time 0 applies it at once.
void Fade(TZuvCommand& c, TImageLib& im) { im.FadeTo(c.Int(1), c.Int(2)); }
void Curve(TZuvCommand& c, TImageLib& im) {
    // Only the low byte is kept, so 257 selects curve 1. The parameter defaults to 100 and is held
    // between 0 and 200. Both are read on each Update, so a change also bends a move that is
    // already running.
    im.curveType = uint8_t(c.Int(1) & 0xFF);
    im.curveParameter = std::clamp(c.Int(2, 100), 0, 200);
}
void Align(TZuvCommand& c, TImageLib& im) {
    // The values are stored unchecked; AlignOffset treats anything other than 1 and 2 as 0.
    im.alignH = c.Int(1);
    im.alignV = c.Int(2);
}
void HitRect(TZuvCommand& c, TImageLib& im) {
    // Equal x values or equal y values switch the extra hit area off, because Update then adds
    // none.
    im.hitX1 = c.Int(1), im.hitY1 = c.Int(2), im.hitX2 = c.Int(3), im.hitY2 = c.Int(4);
}
void HoverRect(TZuvCommand& c, TImageLib& im) {
    // These coordinates count from the picture's top left corner, and the second corner lies just
    // outside the area. Equal x or y values lift the restriction, so the picture is drawn wherever
    // the pointer is.
    im.hoverX1 = c.Int(1), im.hoverY1 = c.Int(2), im.hoverX2 = c.Int(3), im.hoverY2 = c.Int(4);
}
// Without an argument the eight low layer bits are set again. A mask of 0 shuts the pointer out,
// since HitTest and SetPointer find no common bit.
void InputMask(TZuvCommand& c, TImageLib& im) { im.inputMask = c.Int(1, 255); }
// With 0 the picture is not drawn, though it stays visible in its state and goes on being updated.
void OutputMask(TZuvCommand& c, TImageLib& im) { im.outputMask = c.Int(1, 255); }
// Only the value 1 switches this on; other nonzero numbers switch it off, as with "tmp" and "ost".
void Blocking(TZuvCommand& c, TImageLib& im) { im.pointerBlocking = c.Int(1) == 1; }
void NavPoint(TZuvCommand& c, TImageLib& im) {
    // The offset (0, 0) withdraws the picture from keyboard and pad selection.
    im.navDx = c.Int(1);
    im.navDy = c.Int(2);
}
void NavOrder(TZuvCommand& c, TImageLib& im) { im.navOrder = c.Int(1); }
void UserInts(TZuvCommand& c, TImageLib& im) {
    // An argument that is left out keeps its old value, so one number can be changed without
    // knowing the other three.
    for (size_t i = 0; i < 4; ++i)
        if (c.Given(i + 1)) im.userInts[i] = c.Int(i + 1);
}
void UserStrings(TZuvCommand& c, TImageLib& im) {
    // Keeps the texts within the 63 bytes the header allows; substr counts bytes, not characters.
    for (size_t i = 0; i < 4; ++i)
        if (c.Given(i + 1)) im.userStrings[i] = c.Text(i + 1).substr(0, 63);
}

// ---- sound and playback ----------------------------------------------------------------------

void Volume(TZuvCommand& c, TImageLib& im) { im.SetVolume(c.Int(1)); }
void Category(TZuvCommand& c, TImageLib& im) { im.SetSoundCategory(c.Int(1)); }
void StreamChannel(TZuvCommand& c, TImageLib& im) {
    // The setter refuses a number outside the channel range and changes nothing, so the script
    // continues with the old channel after the log entry.
    if (!im.SetStreamChannel(c.Int(1))) LogError(Msg().streamChannel);
}
void BufferChannel(TZuvCommand& c, TImageLib& im) {
    if (!im.SetBufferChannel(c.Int(1))) LogError(Msg().bufferChannel);
}
void LevelGain(TZuvCommand& c, TImageLib& im) { im.SetLevelGain(c.Int(1)); }
// The argument is a percentage, so 250 plays at two and a half times the normal speed.
// SetSpeedPercent limits it to 0 to 10000.
void Speed(TZuvCommand& c, TImageLib& im) { im.SetSpeedPercent(c.Int(1)); }
void Hold(TZuvCommand& c, TImageLib& im) { im.hold = c.Int(1) == 1; }
void SoundSync(TZuvCommand& c, TImageLib& im) {
    // The three values are set together, so leaving out the loop arguments replaces the earlier
    // ones. A loop length of 0 or less means the sound position is used without folding.
    im.soundSync = c.Int(1) == 1;
    im.loopStart = c.Int(2);
    im.loopLength = c.Int(3);
}
void LayerClock(TZuvCommand& c, TImageLib& im) {
    const int32_t layer = c.Int(1), ms = c.Int(2);
    if (IImageAnimation* a = im.Animation()) {
        // -1 stands for all layers in the calls to the animation.
        const int l = AllLayers(layer) ? -1 : layer;
        a->SetLayerTime(l, float(ms));
        // Setting a layer's time also removes its wait; a wait that should remain has to be given
        // again afterwards with "lst".
        a->SetLayerWait(l, 0);
    }
}
void LayerHold(TZuvCommand& c, TImageLib& im) {
    const int32_t layer = c.Int(1), value = c.Int(2);
    if (IImageAnimation* a = im.Animation()) a->SetLayerWait(AllLayers(layer) ? -1 : layer, float(value));
}
void Filter(TZuvCommand& c, TImageLib& im) {
    const int32_t index = c.Int(1);
    const std::string text = c.Text(2);
    // The text stays with the picture and is applied again after later loads; an index outside 0
    // to 15 is ignored.
    im.SetFilterText(index, text);
}
void Memo(TZuvCommand& c, TImageLib& im) {
    TZuvObjectDataCustom* list = c.Object(1);
    // A missing object and one of another kind are reported alike, and then neither the list nor
    // the result is touched.
    if (!list || list->Kind() != TKindCode::kList) {
        LogError(Msg().notList);
        return;
    }
    const std::string memo = im.Animation() ? im.Animation()->MemoText() : std::string();
    // The kind check alone does not give access to the lines, so the cast looks for the list
    // interface. The same text is also returned as the result, and it is empty without an
    // animation.
    if (auto* lines = dynamic_cast<IZuvLineListObject*>(list)) lines->AssignLines(SplitTextLines(memo));
    c.ReturnText(memo);
}

// ---- queries ---------------------------------------------------------------------------------

void Ints(TZuvCommand& c, std::initializer_list<int64_t> values, bool clear = true) {
    // Clears the earlier results first, so a query that returns two numbers does not leave a third
    // from an older command behind. The values then fill the integer results from slot 0 in the
    // order listed.
    if (clear) c.ClearResults();
    int i = 0;
    for (int64_t v : values) c.Set(ResultInt, i++, int32_t(v));
}

// Reports where the fade is heading, not the opacity at this moment.
void QAlpha(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.AlphaTarget()); }
void QEnabled(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.Enabled() ? 1 : 0); }
void GEnabled(TZuvCommand& c, TImageLib& im) {
    // The commands whose names start with "g" write slot 0 and do not clear the other results,
    // unlike the "?" queries that clear before they fill several slots.
    c.Set(ResultInt, 0, im.Enabled() ? 1 : 0);
    c.Set(ResultStr, 0, im.Enabled() ? "Enable" : "Disable");
}
void GFile(TZuvCommand& c, TImageLib& im) {
    // The number tells whether a main file is loaded, and the text gives its name as resolved by
    // Load, or the whole text for a solid rectangle.
    c.Set(ResultInt, 0, im.FileName(0).empty() ? 0 : 1);
    c.Set(ResultStr, 0, im.FileName(0));
}
void QFiles(TZuvCommand& c, TImageLib& im) {
    c.ClearResults();
    // Reports the first five of the eight file slots.
    for (int i = 0; i < 5; ++i) c.Set(ResultStr, i, im.FileName(i));
}
void MotionResult(TZuvCommand& c, TImageLib& im) {
    const IImageAnimation* a = im.Animation();
    // Shared by "gm" and "?m", where only the latter clears the results first. Without an
    // animation it gives motion 0 and an empty name.
    const int m = a ? a->CurrentMotion() : 0;
    c.Set(ResultInt, 0, m);
    c.Set(ResultStr, 0, a ? a->MotionName(m) : std::string());
}
void QMotion(TZuvCommand& c, TImageLib& im) {
    c.ClearResults();
    MotionResult(c, im);
}
void QCurve(TZuvCommand& c, TImageLib& im) { Ints(c, {im.curveType, im.curveParameter}); }
void QPosition(TZuvCommand& c, TImageLib& im) {
    // Each argument picks an edge for one axis: 0 for left or top, 1 for the centre, 2 for right
    // or bottom. All three results describe the target of a move, so they are the same from its
    // start to its end.
    const int32_t a = c.Int(1), b = c.Int(2);
    Ints(c, {im.EdgeX(a), im.EdgeY(b), im.TargetZ()});
}
void QPositionScaled(TZuvCommand& c, TImageLib& im) {
    const int32_t a = c.Int(1), b = c.Int(2);
    // The scales are raw units in which 2000 is 100 %, although "p2" takes percent.
    Ints(c, {im.EdgeX(a), im.EdgeY(b), im.TargetZ(), im.TargetScaleX(), im.TargetScaleY()});
}
void GX(TZuvCommand& c, TImageLib& im) { c.Set(ResultInt, 0, im.EdgeX(c.Int(1))); }
void GY(TZuvCommand& c, TImageLib& im) { c.Set(ResultInt, 0, im.EdgeY(c.Int(1))); }
void GZ(TZuvCommand& c, TImageLib& im) { c.Set(ResultInt, 0, im.TargetZ()); }
void QVolume(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.Volume()); }
void QStream(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.StreamChannel()); }
void QBuffer(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.BufferChannel()); }
void QSize(TZuvCommand& c, TImageLib& im) {
    // Without an argument the size of the whole animation is given, with one the size of that
    // image. The current scale is not included.
    const bool indexed = c.Given(1);
    const int32_t index = c.Int(1);
    c.ClearResults();
    const IImageAnimation* a = im.Animation();
    if (!a) return;
    int32_t w = a->Width(), h = a->Height();
    // When the index has no image, the results stay cleared, so a script does not mistake the
    // overall size for that of the image.
    if (indexed && !a->ImageSize(index, w, h)) return;
    c.Set(ResultInt, 0, w);
    c.Set(ResultInt, 1, h);
}
void QInputMask(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.inputMask); }
void QOutputMask(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.outputMask); }
void QBlocking(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.pointerBlocking ? 1 : 0); }
void QUserInts(TZuvCommand& c, TImageLib& im) {
    Ints(c, {im.userInts[0], im.userInts[1], im.userInts[2], im.userInts[3]});
}
void QUserStrings(TZuvCommand& c, TImageLib& im) {
    c.ClearResults();
    for (int i = 0; i < 4; ++i) c.Set(ResultStr, i, im.userStrings[size_t(i)]);
}
void QNavPoint(TZuvCommand& c, TImageLib& im) { Ints(c, {im.navDx, im.navDy}); }
void QNavOrder(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.navOrder); }
void QAlign(TZuvCommand& c, TImageLib& im) { Ints(c, {im.alignH, im.alignV}); }
// Rounding matters because the speed is a float: the one nearest to 0.29 times 100 falls just
// short of 29, and cutting it off would return 28.
void QSpeed(TZuvCommand& c, TImageLib& im) { c.ReturnInt(int32_t(std::lround(double(im.Speed()) * 100))); }
void QHold(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.hold ? 1 : 0); }
void QSoundSync(TZuvCommand& c, TImageLib& im) { Ints(c, {im.soundSync ? 1 : 0, im.loopStart, im.loopLength}); }
void QLayerClock(TZuvCommand& c, TImageLib& im) {
    const int32_t layer = Layer(c.Int(1));
    const IImageAnimation* a = im.Animation();
    // Rounded to whole milliseconds for the script; without an animation the answer is 0.
    c.ReturnInt(a ? int32_t(std::lround(a->LayerTime(layer))) : 0);
}
void QLayerHold(TZuvCommand& c, TImageLib& im) {
    const int32_t layer = Layer(c.Int(1));
    const IImageAnimation* a = im.Animation();
    c.ReturnInt(a ? int32_t(std::lround(a->LayerWait(layer))) : 0);
}
void QFilter(TZuvCommand& c, TImageLib& im) {
    const int32_t index = c.Int(1);
    // The range is checked here because FilterText indexes its array without a check; a wrong
    // index gives an empty text.
    c.ReturnText(index >= 0 && index < TImageLib::kFilterCount ? im.FilterText(index) : std::string());
}
void QLevelGain(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.LevelGain()); }
void QCategory(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.SoundCategory()); }
void QFrames(TZuvCommand& c, TImageLib& im) { c.ReturnInt(im.Animation() ? im.Animation()->FrameCount() : 0); }

// Maps each command name to its function while compiling. A new command needs both a function of
// this signature and an entry here, otherwise RunImageLibCommand reports it as unknown.
constexpr auto kImageCommands = MakeCommandTable<TImageLib>({
    {"l", &Load},          {"fr", &LoadRect},       {"i", &ResetImage},      {"e", &Enable},
    {"d", &Disable},       {"m", &Motion},          {"p", &Move},            {"p2", &MoveScaled},
    {"a", &Fade},          {"mm", &Curve},          {"alg", &Align},         {"ss", &HitRect},
    {"ds", &HoverRect},    {"in", &InputMask},      {"out", &OutputMask},    {"mi", &Blocking},
    {"sp", &NavPoint},     {"tab", &NavOrder},      {"ui", &UserInts},       {"us", &UserStrings},
    {"v", &Volume},        {"vtn", &Category},      {"sc", &StreamChannel},  {"dc", &BufferChannel},
    {"wim", &LevelGain},   {"ps", &Speed},          {"tmp", &Hold},          {"ost", &SoundSync},
    {"lsk", &LayerClock},  {"lst", &LayerHold},     {"flt", &Filter},        {"mem", &Memo},
    {"?a", &QAlpha},       {"?e", &QEnabled},       {"ge", &GEnabled},       {"gf", &GFile},
    {"?l", &QFiles},       {"?m", &QMotion},        {"gm", &MotionResult},   {"?mm", &QCurve},
    {"?p", &QPosition},    {"?p2", &QPositionScaled}, {"gx", &GX},           {"gy", &GY},
    {"gz", &GZ},           {"?v", &QVolume},        {"?sc", &QStream},       {"?dc", &QBuffer},
    {"?wh", &QSize},       {"?in", &QInputMask},    {"?out", &QOutputMask},  {"?mi", &QBlocking},
    {"?ui", &QUserInts},   {"?us", &QUserStrings},  {"?sp", &QNavPoint},     {"?tab", &QNavOrder},
    {"?alg", &QAlign},     {"?ps", &QSpeed},        {"?tmp", &QHold},        {"?ost", &QSoundSync},
    {"?lsk", &QLayerClock}, {"?lst", &QLayerHold},  {"?flt", &QFilter},      {"?wim", &QLevelGain},
    {"?vtn", &QCategory},  {"?tt", &QFrames},
});

// \?hit [x, y]: whether the object is among those the manager finds under the point.
bool HitQuery(TZuvCommand& c, TZuvObjectDataCustom& object) {
    TZuvScript& t = c.Target();
    // Each coordinate falls back to the pointer on its own, so a script may give only x and keep
    // the pointer's y.
    const int32_t x = c.Given(1) ? c.Int(1) : t.Input().PointerX();
    const int32_t y = c.Given(2) ? c.Int(2) : t.Input().PointerY();
    const std::vector<TZuvObjectDataCustom*> hits = t.Objects().HitList(x, y, TGroupMask::kDraw, t.Settings().InputLayerMask());
    // The object counts wherever it stands in the list, so it need not be the first one found. The
    // comparison is by address, which tells apart objects that share a name.
    c.ReturnInt(std::find(hits.begin(), hits.end(), &object) != hits.end() ? 1 : 0);
    return true;
}

bool ImageKindCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom& object) {
    TZuvCommand c(s, code, el);
    // The cast is unchecked. It holds because this handler is registered only for the kinds whose
    // creator below makes a TZuvObjectDataImage.
    return RunImageObjectCommand(c, static_cast<TZuvObjectDataImage&>(object));
}

// The cursor kinds address the thread's own cursor images.
template <bool System>
bool CursorKindCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom&) {
    TZuvScript& t = s.Target();
    TZuvCommand c(s, code, el);
    // The object argument is ignored; the target thread decides whose cursor is changed, and the
    // template flag chooses between its system cursor and its ordinary one.
    return (System ? t.SystemCursorImage() : t.CursorImage()).RunImageCommand(c);
}

template <uint8_t Kind, uint8_t Group>
std::unique_ptr<TZuvObjectDataCustom> CreateImageObject(TZuvScript& s, const std::string& name) {
    // Kind and group are template arguments, so that each kind gets a plain function with the
    // two-parameter signature the table expects.
    return std::make_unique<TZuvObjectDataImage>(s, name, Kind, Group);
}

}  // namespace

bool RunImageLibCommand(TZuvCommand& command, TImageLib& image) {
    const auto* entry = kImageCommands.Find(command.Code());
    // False means the name is not an image command, which leaves the caller free to try commands
    // of its own.
    if (!entry) return false;
    entry->run(command, image);
    return true;
}

bool RunImageObjectCommand(TZuvCommand& command, TZuvObjectDataImage& object) {
    // Checked before the table because the search compares whole objects, and a TImageLib does not
    // know which object it belongs to. Cursor images bypass this function and so do not have
    // "?hit".
    if (command.Code() == Cmd("?hit")) return HitQuery(command, object);
    return RunImageLibCommand(command, object.Image());
}

bool TCursorImage::RunImageCommand(TZuvCommand& command) { return RunImageLibCommand(command, image_); }

void RegisterImageObjectKinds(TZuvObjectKindTable& table) {
    // The two picture kinds share one command handler and differ only in the kind and group their
    // creator passes on.
    table.SetCommands(TKindCode::kImg, &ImageKindCommand, &CreateImageObject<TKindCode::kImg, TObjectGroup::kImage>);
    table.SetCommands(TKindCode::kSimg, &ImageKindCommand,
                      &CreateImageObject<TKindCode::kSimg, TObjectGroup::kSystemImage>);
    // The cursor kinds are registered without a creator, because they act on images the thread
    // already has.
    table.SetCommands(TKindCode::kCsr, &CursorKindCommand<false>);
    table.SetCommands(TKindCode::kScsr, &CursorKindCommand<true>);
}

}  // namespace zuv
