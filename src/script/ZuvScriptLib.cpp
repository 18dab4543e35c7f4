/*
 * Runs a script thread frame by frame. Step takes input, moves the clocks and waits on, updates
 * the objects, and then reads and executes commands until a wait, an action request, a draw wait,
 * an error, the end of the script or the frame's command limit stops it. A command's text is split
 * into a form and offered to control flow, jumps, labels, built-in commands and lastly the objects
 * in the current routine's scope. Results go back to the script through built-in variables in the
 * calculator's thread store. A command may push, pop or replace routines, so the frame loop
 * fetches the current routine again after each one. Initialise has to succeed first; it calls
 * Reset, which creates the base routine that the rest relies on.
 */
#include "script/ZuvScriptLib.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataSource.h"
#include "foundation/uMisc.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"
#include "script/ZuvObjectKinds.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptCommands.h"
#include "script/uLabelLog.h"
#include "script/uZuvPath.h"
#include "script/uZuvSystemKey.h"

namespace zuv {
namespace {

// The frame counter and the script clock stop at this value and do not wrap round.
constexpr int32_t kClockLimit = 268435455;
// The input code of the left button held down (key 1 with the "held" query kind).
constexpr int32_t kLeftButtonHeld = 262145;

struct TMessages {
    std::string undefinedObject = Cp932(u8"未定義のオブジェクト：");
    std::string undefinedCommand = Cp932(u8"未定義の命令：");
    std::string noScope = Cp932(u8"オブジェクトが指定されていません。\\scpで指定してください。");
    std::string threadName = Cp932(u8"[スレッド名]:");
    std::string filePosition = Cp932(u8"[ファイル上の位置]:");
    std::string lineSuffix = Cp932(u8"行)");
    std::string detailPosition = Cp932(u8"[現在の詳細な位置]:");
};

// The texts are converted on the first call and then kept, so references to them stay good.
const TMessages& Msg() {
    static const TMessages m;
    return m;
}

// The sum is formed in 64 bits before it is cut down, so two large times cannot overflow:
// INT32_MAX plus 16 with a limit of INT32_MAX gives INT32_MAX.
int32_t AddClamped(int32_t a, int32_t b, int32_t limit) {
    int64_t v = int64_t(a) + int64_t(b);
    if (v > limit) v = limit;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

// The states whose wait time is a countdown; the clock and sound-position waits hold a target.
bool CountsDown(TRoutineState state) {
    return state == TRoutineState::Play || state == TRoutineState::Stop || state == TRoutineState::Wait || state == TRoutineState::Click || state == TRoutineState::Button;
}

}  // namespace

// Packs a command name into an integer, the first byte lowest. For \clk the bytes 0x63, 0x6C and
// 0x6B give 0x6B6C63, and \CLK gives the same code. Backslashes, blanks and control bytes are
// passed over, and a name with nothing else in it gives 0.
int32_t CommandCode(const std::string& element0) {
    // The name folding touches ASCII capitals only (never a trail byte), so it is done here on
    // the fly instead of through a lowered copy.
    uint32_t code = 0;
    int n = 0;
    bool trail = false;
    for (unsigned char b : element0) {
        if (trail) {
            trail = false;
        } else if (IsLeadByte(b)) {
            trail = true;
        } else if (b >= 'A' && b <= 'Z') {
            b = static_cast<unsigned char>(b + 32);
        }
        if (b == '\\' || b < 0x21) continue;
        // Four bytes fill the integer, so a fifth counted byte makes the name invalid: \abcde
        // gives -1, while \abcd still fits.
        if (n == 4) return -1;
        code |= static_cast<uint32_t>(b) << (8 * n);
        ++n;
    }
    return static_cast<int32_t>(code);
}

// ---- lifecycle ---------------------------------------------------------------------------------

TZuvScript::TZuvScript(std::string threadName) : thread_(std::move(threadName)) {}

TZuvScript::~TZuvScript() {
    closing_ = true;
    // The stores free their objects through the callbacks into the manager, so the calculator
    // goes first.
    calc_.reset();
    objects_.reset();
}

bool TZuvScript::Initialise(const TZuvScriptParts& parts) {
    // The folder test comes before any member is set, so a failure leaves the script uninitialised
    // and the other methods that check for that do nothing.
    if (!platform::GameFolderExists("SaveData") && !platform::MakeGameFolder("SaveData")) {
        IZuvMainWindow& w = parts.mainWindow ? *parts.mainWindow : NullMainWindow();
        w.ShowNotice(MessageText("SaveDirectoryERROR"), MessageText("OK"));
        return false;
    }
    // Window, sound and input get null objects when absent, so they can be called without a test.
    // The parts from the partner to the read log stay as given and may be null.
    mainWindow_ = parts.mainWindow ? parts.mainWindow : &NullMainWindow();
    sound_ = parts.sound ? parts.sound : &NullSound();
    input_ = parts.input ? parts.input : &NullInput();
    partner_ = parts.partner;
    plugins_ = parts.plugins;
    flash_ = parts.flash;
    video_ = parts.video;
    backlog_ = parts.backlog;
    pathLog_ = parts.pathLog;
    readLog_ = parts.readLog;
    // Skip flag and auto delay live in this block; scripts that are handed the same one see each
    // other's changes.
    shared_ = parts.shared ? parts.shared : &ownShared_;

    reader_ = std::make_unique<TZuvReader>();
    // The reader calls back on entering a line, which is how text gets recorded and how skipping
    // of read text finds its end.
    reader_->OnLineEnter = [this](const std::string& key, int32_t offset) { ReadTextRule(key, offset); };

    path_ = std::make_unique<TZuvPath>();
    path_->existsHook = [](const std::string& name) {
        TDataSource* src = CurrentDataSource();
        return src && !src->ResolveDataName(name).empty();
    };
    path_->usedHook = [this](const std::string& name) {
        if (fileUsedHook) fileUsedHook(name);
    };
    // The base folder is that of the file holding the current label, asked for anew on each call
    // because the script moves between files. Without a label it is empty.
    path_->baseFolderHook = [this]() -> std::string {
        std::string label = reader_->CurrentLabel();
        if (label.empty()) return {};
        std::string file = reader_->LabelFile(label);
        return DirectoryPart(file);
    };
    path_->SetQuiet(config_.fileErrorQuiet);

    systemKey_ = std::make_unique<TZuvSystemKey>(input_);
    // Parts set through the setters before this point are kept; the gaps are filled with null
    // versions, as Reset calls several of them without a test.
    if (!graphic_) graphic_ = MakeNullGraphic();
    if (!cursor_) cursor_ = MakeNullCursorImage();
    if (!systemCursor_) systemCursor_ = MakeNullCursorImage();
    if (!camera_) camera_ = MakeNullCamera();
    if (!textDialog_) textDialog_ = MakeNullTextDialog();
    objects_ = std::make_unique<TZuvObjectManager>(this);
    // This needs the graphic part, so the manager is built after it.
    objects_->SetScreenSize(graphic_->ScreenWidth(), graphic_->ScreenHeight());

    // The calculator reaches the objects through these callbacks alone, so the value stores need
    // not know the manager. The variable name is not used by the object side.
    ObjectCallbacks cb;
    cb.create = [this](const std::string& type, const std::string& var, const std::string& object) {
        return ObjectCreate(type, var, object);
    };
    cb.free = [this](const std::string&, const std::string&, const std::string& object) { return ObjectFree(object); };
    cb.save = [this](const std::string&, const std::string&, const std::string& object, TMemoryStream& s) {
        return ObjectSave(object, s);
    };
    cb.load = [this](const std::string& type, const std::string&, const std::string& object, TMemoryStream& s) {
        return ObjectLoad(type, object, s);
    };
    calc_ = std::make_unique<TZuvCalculation>(cb);

    // Reset returns at once while this is false, so it has to be set before the call below.
    initialised_ = true;
    if (!partner_ && loadSystemData) loadSystemData(*this);
    Reset();
    // With a partner, this calculator is pointed at the partner's shared store, so both scripts
    // work on the same shared variables.
    if (partner_) calc_->SetSharedOverride(&partner_->Calc().SharedStore());
    return true;
}

void TZuvScript::SetGraphic(std::unique_ptr<IZuvGraphic> g) {
    graphic_ = g ? std::move(g) : MakeNullGraphic();
    // Before Initialise there is no manager yet; Initialise then passes the screen size on itself.
    if (objects_) objects_->SetScreenSize(graphic_->ScreenWidth(), graphic_->ScreenHeight());
}
void TZuvScript::SetCamera(std::unique_ptr<IZuvCamera> c) { camera_ = c ? std::move(c) : MakeNullCamera(); }
void TZuvScript::SetCursorImages(std::unique_ptr<IZuvCursorImage> cursor, std::unique_ptr<IZuvCursorImage> systemCursor) {
    cursor_ = cursor ? std::move(cursor) : MakeNullCursorImage();
    systemCursor_ = systemCursor ? std::move(systemCursor) : MakeNullCursorImage();
}
void TZuvScript::SetTextDialog(std::unique_ptr<IZuvTextDialog> d) { textDialog_ = d ? std::move(d) : MakeNullTextDialog(); }

void TZuvScript::Reset() {
    if (!initialised_) return;
    // A command running on objects compares this number before and after each handler, and a
    // change tells it that the state it was working on is gone.
    ++stateGeneration_;
    clickCoolDown_ = 0;
    frameCount_ = 0;
    pendingTime_ = 0;
    extraFrameEvent_.clear();
    // A forced query looks at the disk now and does not wait for its turn.
    SelectSaveExists(true);
    input_->Reset();
    DeclareBuiltins();
    reader_->Reset();
    reader_->ClearReplace();
    path_->Clear();
    graphic_->Reset();
    camera_->Reset();
    cursor_->Reset();
    systemCursor_->Reset();
    systemKey_->ClearKeys();
    thread_.Clear();
    // The thread must hold a routine at all times, since Dispatch and Step use the current one
    // without a null test. Its base block is what a saved record needs to be accepted on loading.
    TScriptRoutine* r = thread_.PushRoutine();
    r->PushBlock()->type = TBlockType::RoutineBase;
    // This also clears the skip flag in the shared block, which resetting the settings below would
    // not touch.
    EndSkipMode();
    settings_.SetDefaults();
    carriedTime_ = 0;
    drawWaitFrames_ = 0;
    timeFreezeFrames_ = 0;
    graphic_->Redraw();
}

void TZuvScript::DeclareBuiltins() {
    TValue& b = calc_->ThreadStore();
    // The stores are emptied before the manager. Clearing a variable may call back to free its
    // object, and what is then still left in the manager goes with it.
    b.Clear();
    calc_->LocalStore().Clear();
    objects_->Clear();
    // The remembered positions belong to the old contents of the store.
    builtinIndex_.fill({});
    selfValid_ = false;

    constexpr int16_t kReadOnly = vaRead;
    constexpr int16_t kReadWrite = vaRead | vaWrite;
    auto declare = [&b](const char* name, const char* type, int32_t count, TValueKind kind, int16_t access, uint8_t ref) {
        b.DeclareVariable(name, type, count, 1, 1, 1, 0, kind, access, ref);
    };
    static const char* const kObjectKinds[] = {"sys",  "dat", "sdat", "eff",  "csr",  "scsr", "log",  "cam",
                                               "rep",  "path", "show", "flash", "tcp", "dlg",  "flog", "math",
                                               "cfg",  "misc", "inp",  "skey", "clip", "dlgs", "ext"};
    // Here the variable name and its type are the same word, so one table serves for both.
    for (const char* k : kObjectKinds) declare(k, k, 1, TValueKind::Object, kReadOnly, 0);
    // There is one element per channel of the sound part, and at least one even when it reports
    // none, so the array is never empty.
    declare("snd", "snd", std::max(1, sound_->StreamChannelCount()), TValueKind::Object, kReadOnly, 0);
    declare("dsnd", "dsnd", std::max(1, sound_->BufferChannelCount()), TValueKind::Object, kReadOnly, 0);
    declare("llog", "slog", 1, TValueKind::Object, kReadOnly, 0);
    // CallLabel saves and restores exactly 16 elements of these three result arrays; a change of
    // size here has to be made there as well.
    declare("ResultInt", "int", 16, TValueKind::Integer, kReadWrite, 0);
    declare("ResultStr", "str", 16, TValueKind::Text, kReadWrite, 0);
    declare("ResultObj", "obj", 16, TValueKind::Object, kReadWrite, 1);
    declare("ResultStopInt", "int", 1, TValueKind::Integer, kReadWrite, 0);
    declare("ResultClkInt", "int", 1, TValueKind::Integer, kReadWrite, 0);
    declare("ResultBtn", "obj", 1, TValueKind::Object, kReadWrite, 1);
    declare("ResultBtnInt", "int", 4, TValueKind::Integer, kReadWrite, 0);
    declare("ResultBtnStr", "str", 4, TValueKind::Text, kReadWrite, 0);
    declare("NULL", "obj", 1, TValueKind::Object, kReadOnly, 1);
    declare("NIL", "obj", 1, TValueKind::Object, kReadOnly, 1);
    declare("#quot", "str", 1, TValueKind::Text, kReadOnly, 0);
    declare("_SelectSaveFilename", "str", 1, TValueKind::Text, kReadOnly, 0);
    declare("_BackUpSaveFilename", "str", 1, TValueKind::Text, kReadOnly, 0);
    declare("_QuickSaveFilename", "str", 1, TValueKind::Text, kReadOnly, 0);
    declare("SelfFilePath", "str", 1, TValueKind::Text, kReadOnly, 0);
    declare("SelfFileName", "str", 1, TValueKind::Text, kReadOnly, 0);
    // In the order of their bits.
    static const char* const kLocks[kLockBitCount] = {"_lkScreen", "_lkSave", "_lkLoad",  "_lkConfig",
                                                      "_lkLog",    "_lkView", "_lkAuto",  "_lkSkip",
                                                      "_lkJump",   "_lkMenu", "_lkReset", "_lkMinimize"};
    // The index is cast to the lock bit, so the name table and the enumeration must keep the same
    // order. Scripts combine these variables to build a lock mask.
    for (int i = 0; i < kLockBitCount; ++i) {
        declare(kLocks[i], "int", 1, TValueKind::Integer, kReadOnly, 0);
        SetResultInt(kLocks[i], 0, LockBitValue(static_cast<TLockBit>(i)));
    }
    static const char* const kCategories[] = {"_stBGM", "_stVOICE", "_stSE"};
    // The values are the positions in the table: 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        declare(kCategories[i], "int", 1, TValueKind::Integer, kReadOnly, 0);
        SetResultInt(kCategories[i], 0, i);
    }
    SetResultStr("#quot", 0, "\"");
    SetResultStr("_SelectSaveFilename", 0, "SelectSaveData.svd");
    SetResultStr("_BackUpSaveFilename", 0, "BackUpSaveData.svd");
    SetResultStr("_QuickSaveFilename", 0, "QuickSaveData.svd");
}

// ---- objects -----------------------------------------------------------------------------------

bool TZuvScript::CreateObject(const std::string& kindName, const std::string& objectName) {
    // Kinds are looked up in lower case, so a script may write the name in any case.
    std::string kind = LowerCaseName(kindName);
    if (plugins_) {
        // A plug-in registered under a built-in kind's name replaces that kind.
        if (auto o = plugins_->CreateObject(kind, objectName)) return objects_->Add(std::move(o));
    }
    const TZuvObjectKind* k = TZuvObjectKindTable::Instance().ByName(kind);
    // A kind may be known and still have no creator, in which case it cannot be made from a
    // script.
    if (!k || !k->create) return false;
    auto o = k->create(*this, objectName);
    return o && objects_->Add(std::move(o));
}

bool TZuvScript::ObjectCreate(const std::string& type, const std::string&, const std::string& object) {
    return CreateObject(type, object);
}

// Freeing an object that is already gone succeeds: a reset empties the manager while a shared
// variable may still name an object it owned, and clearing that variable later is no error.
bool TZuvScript::ObjectFree(const std::string& object) {
    // The answer is false only when there is no manager at all.
    if (!objects_) return false;
    objects_->Delete(object);
    return true;
}

bool TZuvScript::ObjectSave(const std::string& object, TMemoryStream& s) {
    // A variable naming an object that no longer exists makes the save fail here.
    TZuvObjectDataCustom* o = objects_->Find(object);
    return o && o->SaveState(s);
}

bool TZuvScript::ObjectLoad(const std::string& type, const std::string& object, TMemoryStream& s) {
    // The object has to exist before its state can be read into it. Creation hands ownership to
    // the manager, so it is then found again by name.
    if (!CreateObject(type, object)) return false;
    TZuvObjectDataCustom* o = objects_->Find(object);
    return o && o->LoadState(s);
}

// ---- results -----------------------------------------------------------------------------------

int TZuvScript::VariableIndex(TBuiltinVariable v) {
    TValue& b = calc_->ThreadStore();
    // A remembered position holds while the store has lost no variable (removals shift the ones
    // behind; a load rebuilds the store), and a name not found stays absent while nothing is
    // declared. The stamps of another store never match.
    TIndexCache& e = builtinIndex_[static_cast<size_t>(v)];
    // A found position is kept until the shape stamp changes. An absent name has a second
    // condition: a new declaration changes the add stamp and forces another search.
    if (!e.known || e.shape != b.ShapeStamp() || (e.index < 0 && e.adds != b.AddStamp())) {
        e.known = true;
        e.index = b.FindVariable(BuiltinVariableName(v), 0);
        e.shape = b.ShapeStamp();
        e.adds = b.AddStamp();
    }
    return e.index;
}

void TZuvScript::WriteResult(TBuiltinVariable v, int index, const TReturnValue& value) {
    calc_->ThreadStore().WriteElementAt(VariableIndex(v), index, true, value, BuiltinVariableName(v));
}

void TZuvScript::SetResult(TIntVariable v, int index, int32_t value) {
    WriteResult(v.id, index, TReturnValue::Integer(value));
}

void TZuvScript::SetResult(TTextVariable v, int index, const std::string& value) {
    WriteResult(v.id, index, TReturnValue::Text(value));
}

void TZuvScript::SetResult(TObjectVariable v, int index, const std::string& value) {
    WriteResult(v.id, index, TReturnValue(TValueKind::Object, 0, value));
}

// The name is searched for on each call, with no remembered position. That suits names written
// rarely; the typed SetResult forms go through VariableIndex.
void TZuvScript::WriteByName(std::string_view name, int index, const TReturnValue& value) {
    TValue& b = calc_->ThreadStore();
    b.WriteElementAt(b.FindVariable(name, 0), index, true, value, name);
}

void TZuvScript::SetResultInt(std::string_view name, int index, int32_t value) {
    WriteByName(name, index, TReturnValue::Integer(value));
}

void TZuvScript::SetResultStr(std::string_view name, int index, const std::string& value) {
    WriteByName(name, index, TReturnValue::Text(value));
}

void TZuvScript::SetResultObj(std::string_view name, int index, const std::string& value) {
    WriteByName(name, index, TReturnValue(TValueKind::Object, 0, value));
}

void TZuvScript::ClearResults() {
    TValue& b = calc_->ThreadStore();
    // The elements go back to their initial values while the declarations stay, so the remembered
    // positions remain good.
    for (TBuiltinVariable v : {ResultStr.id, ResultInt.id, ResultObj.id}) {
        int i = VariableIndex(v);
        if (i >= 0) b.Variable(i).elements->ResetElements();
    }
}

// ---- execution ---------------------------------------------------------------------------------

void TZuvScript::ExecuteLine(const std::string& text) {
    for (const std::string& piece : SplitText(text, '\\', true, 0, true)) {
        if (piece.empty()) continue;
        // Splitting takes the backslash off, and the command code path accepts a text only with
        // its mark in front, so it is put back.
        ExecuteCommand("\\" + piece);
    }
}

void TZuvScript::ExecuteCommand(const std::string& text) { ExecuteCommandText(text); }

const TZuvScript::TCommandForm& TZuvScript::FormOf(std::string_view t, bool* kept) {
    *kept = true;
    uint64_t hash;
    if (const TCommandForm* stored = commandForms_.Find(t, &hash)) return *stored;
    auto split = [&](TCommandForm& f) -> TCommandForm& {
        // The form holds its own copy of the text, because the view may point into a reader buffer
        // that the command itself changes.
        f.text.assign(t);
        SplitArguments(f.text, ',', 9, f.elements);
        f.code = CommandCode(f.elements[0]);
        // Zero is the unknown handler, so the first dispatch of this form tries the handlers in
        // turn and records the one that took it.
        f.handler = 0;
        f.builtin = nullptr;
        return f;
    };
    // Forms in use by running commands must stay, so the store is emptied only between commands.
    if (commandForms_.MetBefore(t, hash) && commandForms_.MakeRoom(commandDepth_ != 0))
        return split(commandForms_.Keep(t, hash, std::make_unique<TCommandForm>()));
    // Not kept: the depth's own form, overwritten by the next such command at this depth.
    *kept = false;
    if (commandDepth_ >= commandScratch_.size()) commandScratch_.push_back(std::make_unique<TCommandForm>());
    return split(*commandScratch_[commandDepth_]);
}

// Gives true when an error is raised, after writing its context to the log. The note lets a line
// that runs again, such as a loop body, skip trimming, lookup and splitting.
bool TZuvScript::ExecuteCommandText(std::string_view text, TZuvReader::TCommandNote* note) {
    const TCommandForm* form;
    // A note points into the form store, so it is good only while the store's epoch is the one it
    // was made in; emptying the store makes older notes stale at once.
    if (note && note->value && note->epoch == commandForms_.Epoch()) {
        // (A note is only ever made for a command, so the text is one.)
        form = static_cast<const TCommandForm*>(note->value);
    } else {
        const std::string_view t = TrimBlanks(text);
        // Text without a leading mark is no command and is passed over, but an error raised
        // earlier is still handed on.
        if (t.empty() || (t[0] != '\\' && t[0] != '@')) return ErrorRaised();
        // From here on the command works on its own copy (the kept form or the scratch one).
        bool kept;
        form = &FormOf(t, &kept);
        // The note stays with this command of this line; the form, while the store keeps it.
        if (note && kept) *note = {form, commandForms_.Epoch()};
    }
    // The destructor lowers the depth again even when a handler throws. A depth left too high
    // would keep the store from being emptied from then on.
    struct TDepth {
        size_t& depth;
        explicit TDepth(size_t& d) : depth(d) { ++depth; }
        ~TDepth() { --depth; }
    };
    {
        // The depth is raised after the form has been found, so FormOf sees the number of commands
        // already running, without this one.
        const TDepth depth(commandDepth_);
        Dispatch(*form);
    }
    if (!ErrorRaised()) return false;
    ReportErrorContext();
    return true;
}

namespace {
// Which handler takes a command (TCommandForm::handler).
enum : uint8_t { hkUnknown, hkControlFlow, hkJump, hkLabel, hkBuiltin, hkObjects };
}  // namespace

void TZuvScript::Dispatch(const TCommandForm& form) {
    const TCommandElements& el = form.elements;
    const int32_t code = form.code;
    // The handler is known from an earlier run, so the search is skipped. Control-flow forms take
    // the long path, where their handler is the first one asked anyway.
    if (form.handler > hkControlFlow) {
        // Inside a skipped region the control-flow handler takes every other command and ignores it.
        if (CurrentRoutine()->InSkippedRegion()) return;
        switch (form.handler) {
        case hkJump: TZuvScriptCommands::Jump(*this, code, el); return;
        case hkLabel: TZuvScriptCommands::Label(*this, el); return;
        case hkBuiltin: TZuvScriptCommands::RunBuiltin(form.builtin, *this, code, el); return;
        default: DispatchToObjects(code, el, form.text); return;
        }
    }
    // The handlers in their order; the one that takes the command outside a skipped region is
    // the one that always will.
    const bool skipping = CurrentRoutine()->InSkippedRegion();
    uint8_t taker;
    if (TZuvScriptCommands::ControlFlow(*this, code, el))
        taker = skipping ? hkUnknown : hkControlFlow;
    else if (TZuvScriptCommands::Jump(*this, code, el))
        taker = hkJump;
    else if (TZuvScriptCommands::Label(*this, el))
        taker = hkLabel;
    else if (const TBuiltinCommand run = TZuvScriptCommands::FindBuiltin(code)) {
        TZuvScriptCommands::RunBuiltin(run, *this, code, el);
        form.builtin = run;
        taker = hkBuiltin;
    } else {
        DispatchToObjects(code, el, form.text);
        taker = hkObjects;
    }
    // The form is still there after the command, even if that ran others: the store is not emptied
    // while a command is running.
    form.handler = taker;
}

bool TZuvScript::DispatchToObjects(int32_t code, const TCommandElements& el, const std::string& text) {
    TZuvScript& owner = Target();
    TZuvObjectManager& manager = owner.Objects();
    // Work on a copy: a command may change the scope, delete objects or replace the whole
    // thread state (loading a game), and must never run on what it freed.
    const std::array<std::string, 16> scope = CurrentRoutine()->scope;
    // The script and its target are watched separately, since a command may reset or load either
    // of them.
    const uint64_t myGeneration = stateGeneration_, ownerGeneration = owner.stateGeneration_;
    const TZuvObjectKindTable& kinds = TZuvObjectKindTable::Instance();
    int i = 0;
    manager.BeginDispatch();
    // The scope list ends at its first empty name; names behind a gap are not reached.
    for (; i < 16 && !scope[i].empty(); ++i) {
        TZuvObjectDataCustom* o = manager.Find(scope[i]);
        if (!o) {
            // A missing object is reported and the rest of the scope still gets the command.
            LogError(Msg().undefinedObject + scope[i]);
            continue;
        }
        const TZuvObjectKind* k = kinds.ByCode(o->Kind());
        // A kind without a table entry or handler counts as a refusal, just like a handler that
        // gives false.
        bool accepted = k && k->handler && k->handler(*this, code, el, *o);
        if (!accepted) LogError(Msg().undefinedCommand + o->Name() + "(" + o->KindName() + ")." + text);
        if (stateGeneration_ != myGeneration || owner.stateGeneration_ != ownerGeneration) {
            // Without this step, a command that replaces the state from the first object would
            // leave the counter at 0 and be reported below as having no scope.
            ++i;
            break;
        }
    }
    manager.EndDispatch();
    if (i == 0) LogError(Msg().noScope);
    return true;
}

// With run set this is a full frame. Without it the objects keep moving but no command is read,
// and the time is put aside so that the clock and the waits catch up in the next full frame.
void TZuvScript::Step(int32_t frameMs, bool /*draw*/, bool run) {
    if (!initialised_) return;
    frameCount_ = AddClamped(frameCount_, 1, kClockLimit);
    ClearActionRequest();
    if (!run) {
        int32_t t = timeFreezeFrames_ > 0 ? 0 : frameMs;
        // The time is saved and also spent on the objects below; the full frame later subtracts it
        // again for them.
        pendingTime_ = AddClamped(pendingTime_, t, INT32_MAX);
        if (actionRequest_ == TActionRequest::None && t > 0) ThreadUpdate(t);
        return;
    }
    HandleFrameInput(frameMs);

    // After a paused frame of 16 ms, a full frame of 16 ms gives 32 here. The script clock and a
    // countdown move on by 32, while the objects get 32 - 16 = 16, having had the rest already.
    int32_t t = AddClamped(frameMs, pendingTime_, INT32_MAX);
    settings_.SetScriptClock(AddClamped(settings_.ScriptClock(), t, kClockLimit));
    if (drawWaitFrames_ > 0) --drawWaitFrames_;
    // The count is lowered before it is tested, so a value of 3 gives two frames without time and
    // lets the third pass. The script clock was advanced above and runs on regardless.
    if (timeFreezeFrames_ > 0) {
        --timeFreezeFrames_;
        if (timeFreezeFrames_ > 0) t = 0;
    }
    frameTime_ = t;
    // Time left over from a wait that ended early is added after the frame time has been stored,
    // and is used up once.
    t = AddClamped(t, carriedTime_, INT32_MAX);
    carriedTime_ = 0;
    // Only positive countdowns move, and they stop at 0. An unlimited wait holds a negative number
    // and so is left alone.
    if (TScriptRoutine* r = CurrentRoutine(); r && r->waitTime > 0 && CountsDown(r->state)) {
        r->waitTime = std::max(0, r->waitTime - t);
        r->extraTime = std::max(0, r->extraTime - t);
    }
    if (actionRequest_ == TActionRequest::None && t - pendingTime_ > 0) ThreadUpdate(t - pendingTime_);
    pendingTime_ = 0;

    // The frame event runs before the frame's own commands, even when the script is in a wait. The
    // first label wins where it exists; the second is the fallback.
    CallLabel("@@!OnFrameEvent", "@@OnFrameEvent");
    if (!extraFrameEvent_.empty()) CallLabel(extraFrameEvent_);

    // A limit of zero or less still lets one command through, or the script would stand still for
    // good.
    const int32_t limit = std::max<int32_t>(settings_.CommandsPerFrame(), 1);
    // One turn is either one command or one test of the current wait. A wait that has ended uses
    // up a turn and the loop then goes on reading in the same frame.
    for (int32_t i = 0;; ++i) {
        if (i >= limit || drawWaitFrames_ > 0 || actionRequest_ != TActionRequest::None) break;
        TScriptRoutine* r = CurrentRoutine();
        bool raised;
        if (r->state == TRoutineState::Running) {
            // The view and the note belong to the command just read and are passed on before the
            // reader moves.
            const std::string_view command = reader_->ReadCommandView();
            raised = ExecuteCommandText(command, reader_->LastCommandNote());
        } else {
            TestWait(*r);
            raised = ErrorRaised();
        }
        // The command may have returned from, entered or replaced routines, so the earlier pointer
        // must not be used again.
        r = CurrentRoutine();
        // The play state does not end the loop, because its wait is over in the very next turn.
        // Other waits hold until a later frame.
        if ((r->state != TRoutineState::Running && r->state != TRoutineState::Play) || raised) break;
        if (reader_->AtEnd()) break;
    }
    if (shared_->skipFlag) shared_->autoModeDelay = 0;
}

void TZuvScript::TestWait(TScriptRoutine& r) {
    switch (r.state) {
    case TRoutineState::Play:
        // The script sees how much of the time was still left.
        SetResult(ResultStopInt, 0, r.waitTime);
        r.waitTime = 0;
        // An unlimited stop leaves -1 here; that is no time to carry over.
        if (r.extraTime > 0) carriedTime_ = AddClamped(carriedTime_, r.extraTime, INT32_MAX);
        r.extraTime = 0;
        r.state = TRoutineState::Running;
        break;
    case TRoutineState::Stop:
        // A countdown that has reached 0 ends the stop. A negative value is an unlimited stop,
        // which goes on calling its label.
        if (r.waitTime == 0) {
            r.state = TRoutineState::Running;
        } else {
            SetResult(ResultStopInt, 0, r.waitTime);
            // The argument is copied first and put on the new routine after the call. The grown
            // count shows that the call really pushed one; if it did not, the current routine
            // keeps its own argument.
            std::string argument = r.stopArgument;
            int before = thread_.Count();
            CallSubroutine(r.stopLabel, {}, {}, 0, nullptr);
            if (thread_.Count() > before) CurrentRoutine()->stopArgument = argument;
        }
        break;
    case TRoutineState::Wait:
    case TRoutineState::Click:
        // Zero is the end of a countdown. A click wait without a limit is negative and is left to
        // Click.
        if (r.waitTime == 0) r.state = TRoutineState::Running;
        break;
    case TRoutineState::Time:
        if (settings_.ScriptClock() >= r.waitTime) r.state = TRoutineState::Running;
        break;
    case TRoutineState::SoundTime: {
        int ch = r.soundChannel;
        bool inRange = ch >= 0 && ch < sound_->StreamChannelCount();
        int st = inRange ? sound_->StreamChannelState(ch) : 0;
        // The order of the tests matters: a channel outside the range gets state 0, so the first
        // test ends the wait and the position of a bad channel is never asked for.
        if ((st != 2 && st != 3) || sound_->StreamChannelPositionMs(ch) >= r.waitTime) r.state = TRoutineState::Running;
        break;
    }
    case TRoutineState::Message:
    case TRoutineState::MessagePage: {
        int worst = 0;
        for (size_t i = 0; i < objects_->Count(); ++i) {
            auto* w = dynamic_cast<IZuvMessageWindowObject*>(objects_->At(i));
            if (w) worst = std::max(worst, w->MessageWindowState() == 2 ? 2 : w->MessageWindowState() == 1 ? 1 : 0);
        }
        // The most demanding window decides: one waiting for a page click outweighs one still
        // typing, and the wait ends when no window is in either state.
        r.state = worst == 2 ? TRoutineState::MessagePage : worst == 1 ? TRoutineState::Message : TRoutineState::Running;
        break;
    }
    case TRoutineState::Button:
        if (r.waitTime == 0) {
            // A timed-out choice leaves an empty object name and zero, which tells the script that
            // no button was pressed.
            r.state = TRoutineState::Running;
            SetResult(ResultBtn, 0, {});
            SetResult(ResultBtnInt, 0, 0);
            SetResult(ResultBtnStr, 0, {});
        }
        break;
    case TRoutineState::Wave: {
        int ch = r.soundChannel;
        // A channel number outside the set counts as not playing, so the wait cannot hang.
        bool inRange = ch >= 0 && ch < sound_->StreamChannelCount();
        int st = inRange ? sound_->StreamChannelState(ch) : 0;
        if (st != 2 && st != 3) r.state = TRoutineState::Running;
        break;
    }
    default:
        r.state = TRoutineState::Running;
        break;
    }
}

// Hands a click to whatever the current wait accepts. A system button is asked first and can take
// the click before the script sees it; in a state with no case here the click has no effect on the
// script.
void TZuvScript::Click(int x, int y, bool /*automatic*/) {
    if (!initialised_) return;
    // The pause of 4 frames is set in advance and cleared again wherever the click is taken, so it
    // remains only after a click that found nothing to do.
    clickCoolDown_ = 4;
    shared_->autoModeDelay = 0;
    const int32_t inputMask = settings_.InputLayerMask();
    // A click from a key or an automatic mode carries no position, so it cannot hit a system
    // button and goes straight to the wait.
    if (!(x == kNoClickPosition && y == kNoClickPosition)) {
        TZuvObjectDataCustom* o = objects_->Click(x, y, TGroupMask::kSystemButtonClick, inputMask);
        if (auto* sb = dynamic_cast<IZuvSystemButtonObject*>(o); sb && sb->SystemButtonClick(*this)) {
            clickCoolDown_ = 0;
            return;
        }
    }
    TScriptRoutine& r = *CurrentRoutine();
    switch (r.state) {
    case TRoutineState::Stop:
        if (objects_->Click(x, y, TGroupMask::kButtonClick, inputMask)) clickCoolDown_ = 0;
        break;
    case TRoutineState::Click:
        // The unused time of the wait is carried into the next frame, so that skipping a wait does
        // not put the script behind its timing.
        if (r.extraTime > 0) carriedTime_ = AddClamped(carriedTime_, r.extraTime, INT32_MAX);
        SetResult(ResultClkInt, 0, r.waitTime);
        r.waitTime = 0;
        r.extraTime = 0;
        r.state = TRoutineState::Running;
        clickCoolDown_ = 0;
        break;
    case TRoutineState::Time:
    case TRoutineState::SoundTime: {
        // What is reported is the point the wait was measured against: the script clock, or the
        // channel's position, with 0 for a channel outside the range.
        int32_t at = settings_.ScriptClock();
        if (r.state == TRoutineState::SoundTime) {
            int ch = r.soundChannel;
            at = ch >= 0 && ch < sound_->StreamChannelCount() ? sound_->StreamChannelPositionMs(ch) : 0;
        }
        SetResult(ResultClkInt, 0, at);
        // These waits can be broken off only when they name a label to jump to; without one the
        // click just records the time.
        if (!r.jumpLabel.empty()) {
            // The label is copied because the jump may change or remove the routine that holds it.
            std::string label = r.jumpLabel;
            r.state = TRoutineState::Running;
            clickCoolDown_ = 0;
            TZuvScriptCommands::JumpTo(*this, label, false);
        }
        break;
    }
    case TRoutineState::Message:
    case TRoutineState::MessagePage:
        // Message windows are asked on all layers, whatever the input layer mask says.
        if (objects_->Click(x, y, TGroupMask::kMessageClick, kAllLayers)) clickCoolDown_ = 0;
        break;
    case TRoutineState::Button: {
        if (SkipMode() >= TSkipMode::View && SkipMode() <= TSkipMode::ReadSkip && config_.playModeAutoCancel) EndSkipMode();
        TZuvObjectDataCustom* o = objects_->Click(x, y, TGroupMask::kButtonClick, inputMask);
        // The wait ends only when the object hit is a button. Its name and four pairs of values
        // are copied into the results before the script goes on.
        if (auto* b = dynamic_cast<IZuvButtonObject*>(o)) {
            SetResult(ResultBtn, 0, o->Name());
            for (int i = 0; i < 4; ++i) {
                SetResult(ResultBtnInt, i, b->ButtonInt(i));
                SetResult(ResultBtnStr, i, b->ButtonStr(i));
            }
            r.state = TRoutineState::Running;
            clickCoolDown_ = 0;
        }
        break;
    }
    case TRoutineState::Wave:
        r.state = TRoutineState::Running;
        clickCoolDown_ = 0;
        break;
    default:
        break;
    }
}

// Runs an event label to its end in the middle of other code. The three result arrays are saved
// and put back around it, so the interrupted command sequence does not notice. If neither label
// exists nothing happens.
void TZuvScript::CallLabel(const std::string& label, const std::string& alternative,
                           const std::optional<std::string>& argument) {
    if (!initialised_) return;
    std::string use;
    if (!label.empty() && reader_->FindLabel(label) >= 0)
        use = label;
    else if (!alternative.empty() && reader_->FindLabel(alternative) >= 0)
        use = alternative;
    else
        return;

    TValue& b = calc_->ThreadStore();
    auto save = [&](TBuiltinVariable name) {
        // An array that is not found leaves 16 default values, which restore then passes over.
        std::vector<TReturnValue> v(16);
        int idx = VariableIndex(name);
        if (idx >= 0) {
            for (int i = 0; i < 16; ++i) {
                const int32_t pos[4] = {i, 0, 0, 0};
                v[i] = b.ReadElement(idx, pos, true);
            }
        }
        return v;
    };
    std::vector<TReturnValue> savedInt = save(ResultInt.id);
    std::vector<TReturnValue> savedStr = save(ResultStr.id);
    std::vector<TReturnValue> savedObj = save(ResultObj.id);

    // The event is finished when the thread is back at this number of routines.
    const int count = thread_.Count();
    const std::string arg = argument.value_or(std::string());
    if (CallSubroutine(use, {}, {}, 0, &arg)) {
        // An event that never returns is cut off; one that runs off the end of the script has
        // nothing more to read.
        for (int n = 0; n < 10001 && thread_.Count() > count && !ErrorRaised(); ++n) {
            const std::string_view command = reader_->ReadCommandView();
            ExecuteCommandText(command, reader_->LastCommandNote());
            if (reader_->AtEnd()) break;
        }
        if (thread_.Count() > count) {
            // The event did not return: continue the interrupted code where it stood.
            TScriptBlock* base = thread_.Routine(count)->Block(0);
            if (base) {
                reader_->LoadScript(base->file, false);
                reader_->JumpToLabel(base->label, base->labelOffset, base->column);
            }
            // The position was read from the base block before this line destroys it.
            PopRoutinesTo(count);
        }
    }

    auto restore = [&](TBuiltinVariable name, const std::vector<TReturnValue>& v) {
        // The position is asked for again, since the event may have changed the store.
        int idx = VariableIndex(name);
        if (idx < 0) return;
        for (int i = 0; i < 16; ++i) b.WriteElementAt(idx, i, true, v[i], BuiltinVariableName(name));
    };
    restore(ResultInt.id, savedInt);
    restore(ResultStr.id, savedStr);
    restore(ResultObj.id, savedObj);
}

void TZuvScript::ReportErrorContext() {
    const TMessages& m = Msg();
    LogLine("");
    LogLine(m.threadName + thread_.name);
    std::string top = reader_->CurrentFile();
    std::string label = reader_->CurrentLabel();
    int32_t offset = reader_->LabelOffset();
    // The label can belong to another file than the one being read. Its line would then be
    // meaningless for this file, so the routine's blocks are searched from the innermost outwards
    // for a label that does lie in it.
    if (!label.empty() && reader_->LabelFile(label) != LowerCaseName(top)) {
        label.clear();
        offset = 0;
        TScriptRoutine* r = CurrentRoutine();
        for (int i = r ? r->Count() - 1 : -1; i >= 0; --i) {
            TScriptBlock* b = r->Block(i);
            if (!b->label.empty() && reader_->LabelFile(b->label) == LowerCaseName(top)) {
                label = b->label;
                offset = b->labelOffset;
                break;
            }
        }
    }
    // The label's line and the offset from it are added, plus one: a label line of 10 and an
    // offset of 4 give 15. Without a usable label the line is 0.
    int32_t line = label.empty() ? 0 : reader_->LabelFileLine(label) + offset + 1;
    std::string where, lineText;
    // The folders are tried from Data15 down to Data0, so the copy with the highest number is the
    // one named. If no such file exists, the place and the line stay blank in the log.
    for (int n = 15; n >= 0 && !top.empty(); --n) {
        std::string candidate = "GameData\\Data" + std::to_string(n) + "\\" + top;
        if (platform::GameFileExists(candidate)) {
            where = candidate;
            lineText = std::to_string(line);
            break;
        }
    }
    LogLine(m.filePosition + where + " (" + lineText + m.lineSuffix);
    LogLine(m.detailPosition + reader_->PositionText());
}

// ---- frame parts -------------------------------------------------------------------------------

void TZuvScript::AddCarriedTime(int32_t ms) { carriedTime_ = AddClamped(carriedTime_, ms, INT32_MAX); }

void TZuvScript::RequestAction(TActionRequest request, const std::string& text) {
    actionRequest_ = request;
    actionText_ = text;
}

void TZuvScript::ClearActionRequest() {
    actionRequest_ = TActionRequest::None;
    actionText_.clear();
}

void TZuvScript::EndSkipMode() {
    settings_.SetSkipMode(TSkipMode::Normal);
    // The skip mode can be ended before Initialise has chosen a shared block, hence the test.
    if (shared_) shared_->skipFlag = false;
}

bool TZuvScript::SelectSaveExists(bool force) {
    // The disk is asked on the first query and then once in 40; the answers between repeat the
    // last result and may be that much out of date.
    if (force || selectSaveQueries_ % 40 == 0) selectSaveExists_ = platform::GameFileExists("SaveData\\SelectSaveData.svd");
    ++selectSaveQueries_;
    return selectSaveExists_;
}

void TZuvScript::ReadTextRule(const std::string& key, int32_t offset) {
    if (!readLog_ || !readTextRecording_) return;
    // The line is recorded in any mode, as the call comes first in the condition. Its result
    // matters only in the read-skip mode, where true ends the skipping at this line.
    if (readLog_->SetNumber(key, offset, false) && settings_.SkipMode() == TSkipMode::ReadSkip) EndSkipMode();
}

// Turns keys and pointer into clicks, selections or one action request, in this order: mode
// changes caused by the key, pointer movement, the action, and last the automatic clicks. The mode
// is read again after each step that may have ended it.
void TZuvScript::HandleFrameInput(int32_t frameMs) {
    ClearActionRequest();
    input_->SetCursorShown(settings_.Byte(TZuvEngineSettings::kCursorShown) != 0);
    input_->SetCursorHideTime(settings_.Int(TZuvEngineSettings::kCursorHideTime));
    objects_->SetSelectionWeights(settings_.Int(TZuvEngineSettings::kSelectWeightAlong),
                                  settings_.Int(TZuvEngineSettings::kSelectWeightAcross));
    TSkipMode mode = settings_.SkipMode();
    // The flag is set afresh from the mode each frame, so a value set by a single skip click lasts
    // until the next frame.
    shared_->skipFlag = mode == TSkipMode::Skip || mode == TSkipMode::ReadSkip;
    shared_->autoModeDelay = std::max(0, shared_->autoModeDelay - std::max(0, frameMs));

    if (clickCoolDown_ > 0) --clickCoolDown_;
    using A = TKeyAction;
    A action = A::None;
    if (const TSystemKeyData* key = systemKey_->FindFiredKey()) {
        action = ActionCode(key->actionName);
        // A key whose name gives no action leaves the text and number of the last one untouched.
        if (action != A::None) {
            actionText_ = key->actionText;
            keyNumber_ = TextToInteger(key->numberText);
        }
    }
    if (action != A::None) {
        const bool clickAction = action == A::Click || action == A::KeyClick || action == A::SkipClick;
        if (mode == TSkipMode::View) {
            // In the view mode any key that has an action just brings the normal display back; the
            // action itself is dropped.
            EndSkipMode();
            action = A::None;
        } else if (config_.playModeAutoCancel) {
            // With automatic cancelling, auto mode ends but the key still does its work, and click
            // actions leave the mode running. In the two skip modes the key ends the skipping and
            // is used up by that.
            if (mode == TSkipMode::Auto && !clickAction) {
                EndSkipMode();
            } else if (mode == TSkipMode::Skip || mode == TSkipMode::ReadSkip) {
                EndSkipMode();
                action = A::None;
            }
        }
    }
    mode = settings_.SkipMode();
    if (mode != TSkipMode::View) {
        const int32_t inputMask = settings_.InputLayerMask();
        uint16_t groups = TGroupMask::kPointerMove;
        const TRoutineState st = CurrentRoutine()->state;
        // Objects that react to the pointer only while the script waits for a choice get the move
        // in these two states alone.
        if (st == TRoutineState::Stop || st == TRoutineState::Button) groups |= TGroupMask::kPointerMoveWaiting;
        int buttons = input_->Query(kLeftButtonHeld) ? 8 : 0;
        objects_->MouseMove(input_->PointerX(), input_->PointerY(), buttons, groups, inputMask);
        // A request is made only while its lock bit is clear.
        auto request = [&](TLockBit bit, TActionRequest req) {
            if (!settings_.Locked(bit)) actionRequest_ = req;
        };
        // Selecting from the keyboard moves the real pointer onto the object found, so the hover
        // handling of the next frame picks it up. Without a target the pointer stays.
        auto select = [&](int dx, int dy) {
            int nx = 0, ny = 0;
            if (objects_->SelectInDirection(dx, dy, input_->PointerX(), input_->PointerY(), inputMask, nx, ny))
                input_->SetPointerPosition(nx, ny);
        };
        auto selectByTab = [&](int step) {
            int nx = 0, ny = 0;
            if (objects_->SelectByTab(step, input_->PointerX(), input_->PointerY(), inputMask, nx, ny))
                input_->SetPointerPosition(nx, ny);
        };
        using L = TLockBit;
        using R = TActionRequest;
        switch (action) {
        case A::Click: Click(input_->PointerX(), input_->PointerY(), false); break;
        case A::KeyClick: Click(kNoClickPosition, kNoClickPosition, false); break;
        case A::SkipClick:
            Click(kNoClickPosition, kNoClickPosition, false);
            // The click comes first and the flag after it, so this frame's commands run as if
            // skipping.
            shared_->skipFlag = true;
            break;
        case A::Menu: request(L::Menu, R::Menu); break;
        case A::Log: request(L::Log, R::Backlog); break;
        case A::Screen: request(L::Screen, R::Screen); break;
        case A::Reset: request(L::Reset, R::Reset); break;
        // Leaving the program has no lock of its own and goes by the reset lock.
        case A::Exit: request(L::Reset, R::Exit); break;
        case A::Load: request(L::Load, R::Load); break;
        case A::Save: request(L::Save, R::Save); break;
        case A::View: request(L::View, R::View); break;
        case A::Config: request(L::Config, R::Config); break;
        case A::Minimize: request(L::Minimize, R::Minimize); break;
        case A::Auto: request(L::Auto, R::Auto); break;
        case A::Skip: request(L::Skip, R::Skip); break;
        case A::LogSkip: request(L::Skip, R::ReadSkip); break;
        case A::QuickSave: request(L::Save, R::QuickSave); break;
        case A::QuickLoad: request(L::Load, R::QuickLoad); break;
        case A::SelectLoad: request(L::Load, R::SelectLoad); break;
        case A::SceneReturn: request(L::Jump, R::SceneReturn); break;
        case A::SelectLeft: select(-1, 0); break;
        case A::SelectRight: select(1, 0); break;
        case A::SelectUp: select(0, -1); break;
        case A::SelectDown: select(0, 1); break;
        case A::SelectTabNext: selectByTab(1); break;
        case A::SelectTabPrev: selectByTab(-1); break;
        case A::SelectTab100Next: selectByTab(100); break;
        case A::SelectTab100Prev: selectByTab(-100); break;
        case A::Custom:
            // One shared bit between the key's number and the mask blocks it: with a mask of 6,
            // the numbers 2 and 5 are blocked and 8 passes.
            if ((settings_.CustomLockMask() & keyNumber_) == 0) actionRequest_ = R::Custom;
            break;
        default: break;
        }
    }
    // A mode whose lock bit is set ends at once.
    mode = settings_.SkipMode();
    if ((mode == TSkipMode::View && settings_.Locked(TLockBit::View)) ||
        (mode == TSkipMode::Auto && settings_.Locked(TLockBit::Auto)) ||
        ((mode == TSkipMode::Skip || mode == TSkipMode::ReadSkip) && settings_.Locked(TLockBit::Skip)))
        EndSkipMode();
    mode = settings_.SkipMode();
    TScriptRoutine* r = CurrentRoutine();
    if (mode == TSkipMode::Auto) {
        // Auto mode clicks once the delay has run out, no voice is playing, and the wait has no
        // countdown still going. A timed click wait of 500 ms is left to run down.
        if (shared_->autoModeDelay == 0 && (r->state == TRoutineState::Click || r->state == TRoutineState::MessagePage) && r->waitTime < 1 &&
            !sound_->VoicePlaying())
            Click(kNoClickPosition, kNoClickPosition, true);
    } else if (mode == TSkipMode::Skip || mode == TSkipMode::ReadSkip) {
        // This relies on the order of the states: running, play and stop come before the plain
        // wait and get no click.
        if (r->state >= TRoutineState::Wait) Click(kNoClickPosition, kNoClickPosition, true);
    }
}

// Moves the visible side on by the given time. The camera goes before the objects because they
// take its new transform below.
void TZuvScript::ThreadUpdate(int32_t ms) {
    const int32_t inputMask = settings_.InputLayerMask();
    const TSkipMode mode = settings_.SkipMode();
    // In the view mode the real pointer position is not used; the system buttons alone get a move,
    // to a fixed position.
    if (mode == TSkipMode::View) objects_->MouseMove(4096, 4096, 0, GroupBit(TObjectGroup::kSystemButton), inputMask);
    if (systemButtonUpdate) systemButtonUpdate(*this, ms);
    camera_->UpdateCamera(ms);
    const char* look = "*Default";
    if (TScriptRoutine* r = CurrentRoutine()) {
        bool normal = mode == TSkipMode::Normal, automatic = mode == TSkipMode::Auto;
        switch (r->state) {
        case TRoutineState::Wait: if (normal) look = "*OnWait"; break;
        case TRoutineState::Click:
            // A negative time means the wait holds until a click, so the cursor invites one. A
            // timed click wait keeps the default look.
            if (r->waitTime < 0 && normal) look = "*OnClick";
            else if (r->waitTime < 0 && automatic) look = "*OnAuto";
            break;
        case TRoutineState::MessagePage:
            if (automatic) look = "*OnAuto";
            else if (normal) look = "*OnScroll";
            break;
        case TRoutineState::Message: if (normal) look = "*OnMessage"; break;
        case TRoutineState::Button: look = "*OnButton"; break;
        case TRoutineState::Wave: if (normal) look = "*OnWave"; break;
        default: break;
        }
    }
    // A cursor image need not have each of these motions; one that lacks it falls back to the
    // default.
    if (!cursor_->PlayMotion(look, false)) cursor_->PlayMotion("*Default", false);
    cursor_->Update(ms, inputMask);
    // A refresh asked for is played once, with restart, and then forgotten.
    if (!cursorRefresh_.empty()) {
        systemCursor_->PlayMotion(cursorRefresh_, true);
        cursorRefresh_.clear();
    }
    systemCursor_->Update(ms, inputMask);
    objects_->SetCameraTransform(camera_->Current());
    objects_->Update(ms, inputMask, mode == TSkipMode::View ? TGroupMask::kUpdateInView : TGroupMask::kUpdate);
    graphic_->UpdateTransition(ms);
}

// Drawing has two halves that can also be called on their own: filling the renderer's queue, and
// composing the frame from it.
void TZuvScript::ThreadDraw(bool interlace, bool cursor, const TCameraTransform* camera, int depthLimit) {
    QueueDraw(cursor, camera);
    ComposeDraw(interlace, depthLimit);
}

void TZuvScript::QueueDraw(bool cursor, const TCameraTransform* camera) {
    const int32_t drawMask = settings_.DrawLayerMask();
    if (settings_.SkipMode() == TSkipMode::View) cursor = false;
    // Without a renderer nothing is queued, but the objects still receive the camera transform.
    TARGB8888CellDraw* renderer = graphic_->Renderer();
    if (cursor && renderer) {
        cursor_->Draw(*renderer, drawMask);
        systemCursor_->Draw(*renderer, drawMask);
    }
    // A camera with position and both sx and sy at zero counts as not given, and the script's own
    // camera is used in its place.
    bool given = camera && (camera->x != 0 || camera->y != 0 || camera->sx != 0 || camera->sy != 0);
    objects_->SetCameraTransform(given ? *camera : camera_->Current());
    if (renderer) objects_->Draw(*renderer, drawMask, TGroupMask::kDraw, true);
}

void TZuvScript::ComposeDraw(bool interlace, int depthLimit) { graphic_->ComposeFrame(interlace, depthLimit); }

// ---- thread record -----------------------------------------------------------------------------

void TZuvScript::SaveThreadRecord(TMemoryStream& s) { thread_.SaveToStream(s); }

bool TZuvScript::LoadThreadRecord(TMemoryStream& s) {
    // After a failure the thread is still the old one, so the state is marked as replaced only
    // once the load has succeeded.
    if (!thread_.LoadFromStream(s)) return false;
    MarkStateReplaced();
    return true;
}

}  // namespace zuv
