/*
 * Writes and reads the nested state of a script thread as one flat run of bytes. A list writes its
 * child count and then its children in order, and loading appends fresh children and lets each
 * read itself. A derived type handles its base part first and its own fields after it, so the save
 * and load of a type must name the same fields in the same order. Stream errors thrown while
 * reading become a false result. The thread level loads into a temporary; the levels below it fill
 * themselves in place and may be left partly filled when they fail.
 */
#include "script/ZuvScriptData.h"

#include <functional>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

const std::string& BlockStackMessage() {
    static const std::string m = Cp932(u8"ブロックスタックが限界値を超えました。");
    return m;
}
const std::string& RoutineStackMessage() {
    static const std::string m = Cp932(u8"サブルーチンスタックが限界値を超えました。");
    return m;
}

// Reads a list body (count, then each child) without going through AddNew's stack report: a
// saved state deeper than the stack limits is refused as damaged.
bool LoadChildren(TMemoryStream& s, size_t minBytes, int limit,
                  const std::function<TScriptDataInterface*()>& append) {
    TStreamReader r(s, "script thread record");
    int32_t n = r.I32();
    // The count comes from the saved data, so it is tested before any child is built.
    if (n < 0 || n > limit) return false;
    // A count must also fit the bytes that remain, or a damaged one would cause a long run of
    // allocations. With at least 29 bytes per block, a count of 10 needs 290 bytes left. The
    // product is taken in 64 bits so that it cannot wrap.
    if (static_cast<uint64_t>(n) * minBytes > r.Remaining()) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!append()->LoadFromStream(s)) return false;
    return true;
}

}  // namespace

// ---- list --------------------------------------------------------------------------------------

bool TScriptDataListInterface::SaveToStream(TMemoryStream& s) {
    TStreamWriter w(s);
    w.I32(Count());
    for (auto& c : items_)
        if (!c->SaveToStream(s)) return false;
    return true;
}

bool TScriptDataListInterface::LoadFromStream(TMemoryStream& s) {
    Clear();
    try {
        // This general form calls the virtual AddNew, so a derived list builds its own child type;
        // the routine and the thread replace it with stricter versions.
        return LoadChildren(s, MinChildBytes(), 1 << 20, [this] { return AddNew(); });
    } catch (const EZuvError&) {
        return false;
    }
}

// Popping from the back destroys the newest child first, an order that the vector's own clear does
// not promise.
void TScriptDataListInterface::Clear() {
    while (!items_.empty()) items_.pop_back();
}

void TScriptDataListInterface::Delete(int i) {
    if (i >= 0 && i < Count()) items_.erase(items_.begin() + i);
}

void TScriptDataListInterface::DeleteLast() {
    if (!items_.empty()) items_.pop_back();
}

// ---- blocks ------------------------------------------------------------------------------------

bool TScriptBlockBase::SaveToStream(TMemoryStream& s) {
    TStreamWriter w(s);
    WriteWordString(s, file);
    w.U8(static_cast<uint8_t>(type));
    WriteWordString(s, label);
    w.I32(labelOffset);
    w.I32(column);
    return true;
}

bool TScriptBlockBase::LoadFromStream(TMemoryStream& s) {
    try {
        TStreamReader r(s, "script block");
        file = ReadWordString(s);
        type = static_cast<TBlockType>(r.U8());
        label = ReadWordString(s);
        labelOffset = r.I32();
        column = r.I32();
        return true;
    } catch (const EZuvError&) {
        return false;
    }
}

void TScriptBlockBase::Clear() {
    file.clear();
    type = TBlockType::Neutral;
    label.clear();
    labelOffset = 0;
    column = 0;
}

bool TScriptBlock::SaveToStream(TMemoryStream& s) {
    if (!TScriptBlockBase::SaveToStream(s)) return false;
    for (auto& v : values) WriteWordString(s, v);
    return true;
}

bool TScriptBlock::LoadFromStream(TMemoryStream& s) {
    if (!TScriptBlockBase::LoadFromStream(s)) return false;
    try {
        for (auto& v : values) v = ReadWordString(s);
        return true;
    } catch (const EZuvError&) {
        return false;
    }
}

void TScriptBlock::Clear() {
    TScriptBlockBase::Clear();
    for (auto& v : values) v.clear();
}

// ---- routines ----------------------------------------------------------------------------------

TScriptDataInterface* TScriptRoutineBase::AddNew() {
    // The list owns the block. The pointer handed back stays valid while the list grows, because
    // the vector holds owning pointers and not the blocks themselves, and it ends when the block
    // is deleted.
    Append(std::make_unique<TScriptBlock>());
    return items_.back().get();
}

// file, type, label, offset, column and eight values, all texts empty.
size_t TScriptRoutineBase::MinChildBytes() const { return 2 + 1 + 2 + 4 + 4 + 8 * 2; }

TScriptDataInterface* TScriptRoutine::AddNew() {
    TScriptDataInterface* b = TScriptRoutineBase::AddNew();
    // The block is already in the list when this is tested: the 1024th passes quietly, the 1025th
    // is reported and still returned.
    if (Count() > kMaxBlocks) LogError(BlockStackMessage());
    return b;
}

bool TScriptRoutine::SaveToStream(TMemoryStream& s) {
    if (!TScriptDataListInterface::SaveToStream(s)) return false;
    TStreamWriter w(s);
    for (auto& name : scope) WriteWordString(s, name);
    w.U8(static_cast<uint8_t>(state));
    w.I32(waitTime);
    w.I32(extraTime);
    WriteWordString(s, jumpLabel);
    w.I32(soundChannel);
    WriteWordString(s, stopLabel);
    WriteWordString(s, stopArgument);
    return true;
}

bool TScriptRoutine::LoadFromStream(TMemoryStream& s) {
    Clear();
    try {
        // The qualified AddNew skips the override above, and the limit passed here takes the place
        // of its report.
        if (!LoadChildren(s, MinChildBytes(), kMaxBlocks, [this] { return TScriptRoutineBase::AddNew(); }))
            return false;
        TStreamReader r(s, "script routine");
        for (auto& name : scope) name = ReadWordString(s);
        state = static_cast<TRoutineState>(r.U8());
        waitTime = r.I32();
        extraTime = r.I32();
        jumpLabel = ReadWordString(s);
        soundChannel = r.I32();
        stopLabel = ReadWordString(s);
        stopArgument = ReadWordString(s);
        return true;
    } catch (const EZuvError&) {
        return false;
    }
}

void TScriptRoutine::Clear() {
    TScriptDataListInterface::Clear();
    for (auto& name : scope) name.clear();
    state = TRoutineState::Running;
    waitTime = 0;
    extraTime = 0;
    jumpLabel.clear();
    soundChannel = 0;
    stopLabel.clear();
    stopArgument.clear();
}

int TScriptRoutine::FindByType(TBlockType type) const {
    // Searching from the end finds the innermost open block of the type.
    for (int i = Count() - 1; i >= 0; --i)
        if (Block(i)->type == type) return i;
    return -1;
}

bool TScriptRoutine::InSkippedRegion() const {
    // One skipping block at any depth is enough, so a block opened inside a skipped region cannot
    // switch execution back on.
    for (auto& b : items_)
        if (IsSkippingBlock(static_cast<TScriptBlock*>(b.get())->type)) return true;
    return false;
}

// ---- threads -----------------------------------------------------------------------------------

TScriptDataInterface* TScriptThreadBase::AddNew() {
    Append(std::make_unique<TScriptRoutine>());
    return items_.back().get();
}

// A block count, sixteen empty scope names, state, times, three empty texts and the channel.
size_t TScriptThreadBase::MinChildBytes() const { return 4 + 16 * 2 + 1 + 4 + 4 + 2 + 4 + 2 + 2; }

TScriptDataInterface* TScriptThread::AddNew() {
    TScriptDataInterface* r = TScriptThreadBase::AddNew();
    if (Count() > kMaxRoutines) LogError(RoutineStackMessage());
    return r;
}

bool TScriptThread::LoadFromStream(TMemoryStream& s) {
    TScriptThread loaded;
    size_t start = s.Position();
    bool ok;
    try {
        ok = LoadChildren(s, MinChildBytes(), kMaxRoutines, [&loaded] { return loaded.TScriptThreadBase::AddNew(); });
    } catch (const EZuvError&) {
        ok = false;
    }
    if (ok && loaded.Count() == 0) ok = false;
    for (int i = 0; ok && i < loaded.Count(); ++i)
        if (loaded.Routine(i)->Count() == 0) ok = false;
    if (!ok) {
        // The stream goes back to where the record began, so a failed load leaves its position
        // unchanged too.
        s.Seek(start);
        return false;
    }
    // The old routines are destroyed here, so pointers to them taken earlier are no longer valid.
    // The thread's name is not part of the record and stays.
    items_ = std::move(loaded.items_);
    return true;
}

int TScriptThread::FindByLabel(const std::string& label) const {
    std::string want = LowerCaseName(label);
    for (int i = Count() - 1; i >= 0; --i) {
        TScriptBlock* base = Routine(i)->Block(0);
        if (base && LowerCaseName(base->label) == want) return i;
    }
    return -1;
}

}  // namespace zuv
