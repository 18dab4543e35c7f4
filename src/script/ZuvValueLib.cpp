/*
 * Variables live in list_ in the order they were declared, and index_ maps each folded name to
 * positions in that list. A look-up by name and level gives a position, and reads and writes
 * combine it with four indices to reach one element of a typed array. Removing a variable shifts
 * the later positions, so a position held by a caller is good only until the next removal, which
 * changes shapeStamp_. Object arrays call back through their owning store to create, free, save
 * and load objects, so their name, type, flag and level must be set before they are resized or
 * loaded. Loading rebuilds the store through the same append step as a declaration and empties it
 * again on damaged data.
 */
#include "script/ZuvValueLib.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvNameFold.h"

namespace zuv {

namespace {

// Message prefixes: callers append the variable or object name directly, which is why each text
// ends in a colon.
struct Messages {
    std::string readLocked = Cp932(u8"変数に読み込みロックがかかっています:");
    std::string readRange = Cp932(u8"範囲外の配列を読み込もうとしました:");
    std::string undeclared = Cp932(u8"変数が宣言されていません:");
    std::string writeLocked = Cp932(u8"変数に書き込みロックがかかっています:");
    std::string writeRange = Cp932(u8"範囲外の配列に書き込もうとしました:");
    std::string createFailed = Cp932(u8"Objectの生成に失敗しました：");
    std::string freeFailed = Cp932(u8"Objectの解放に失敗しました：");
    std::string tooLarge = Cp932(u8"配列の要素数が大きすぎます:");
};

// A function-local static is built on the first call and once only, even when several threads
// report at the same time.
const Messages& Msg() {
    static const Messages m;
    return m;
}

// Unsigned arithmetic wraps by definition, whereas overflow of int32_t is undefined; Position
// relies on this for wild indices from scripts.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Element count of four sizes (each taken as at least 1), or -1 when it passes the bound.
int64_t ElementCount(const int32_t s[4]) {
    // The bound is tested after every factor, so n is at most 2^22 before a multiplication by less
    // than 2^31 and the 64-bit product cannot overflow. Sizes 10, 5, 0, 0 count as 10*5*1*1 = 50.
    int64_t n = 1;
    for (int i = 0; i < 4; ++i) {
        n *= std::max<int32_t>(s[i], 1);
        if (n > kMaxElementCount) return -1;
    }
    return n;
}

}  // namespace

TReturnValue TReturnValue::Integer(int32_t n) { return {TValueKind::Integer, n, IntegerText(n)}; }

TReturnValue TReturnValue::Text(std::string t) {
    // The number has to be worked out before t is moved into the result, as the moved-from string
    // no longer holds the text.
    int32_t n = TextToInteger(t);
    return {TValueKind::Text, n, std::move(t)};
}

// Accumulates in 64 bits and stops as soon as the value passes 2^31, so a digit string of any
// length cannot overflow. A 0 result does not tell "0" apart from unusable text.
int32_t TextToInteger(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    // Covers both the empty text and a sign standing alone.
    if (i == text.size()) return 0;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
        // 2^31 itself must get through here because "-2147483648" is valid; the unsigned spelling
        // "2147483648" is turned down after the loop by the INT32_MAX test.
        if (v > int64_t(1) << 31) return 0;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return 0;
    return static_cast<int32_t>(v);
}

std::string IntegerText(int32_t n) {
    // The longest result, "-2147483648", has 11 characters, so to_chars cannot run out of room. It
    // writes no terminator, hence the length taken from r.ptr.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

void AssignIntegerText(std::string& text, int32_t n) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    // (clear and append is the shortest way into a string's own buffer)
    text.clear();
    text.append(buf, static_cast<size_t>(r.ptr - buf));
}

// ---------------------------------------------------------------------------------------------
// Element arrays

bool TValueArrayCustom::GetElement(int32_t index, TReturnValue&) const { return InRange(index); }

// Unlike TValue::WriteElement, the SetElement methods refuse a value of another kind rather than
// taking the matching field from it.
bool TValueArrayCustom::SetElement(int32_t index, const TReturnValue& value) {
    return InRange(index) && value.kind == elementKind_;
}

int32_t TValueArrayCustom::Position(const int32_t idx[4]) const {
    // Most addresses name a single variable or a list element.
    if ((idx[1] | idx[2] | idx[3]) == 0) return idx[0];
    // Works from the slowest index inwards. With sizes 3, 4, 1, 1 and indices 2, 1, 0, 0 it gives
    // 1 + 4*0 = 1 and then 2 + 3*1 = 5. A single index may exceed its own size: 5, 0, 0, 0 names
    // the same element.
    uint32_t p = U(idx[3]);
    p = U(idx[2]) + U(sizes[2]) * p;
    p = U(idx[1]) + U(sizes[1]) * p;
    p = U(idx[0]) + U(sizes[0]) * p;
    return static_cast<int32_t>(p);
}

void TValueArrayCustom::SaveShape(TMemoryStream& stream) const {
    TStreamWriter w(stream);
    for (int32_t s : sizes) w.I32(s);
    w.I32(count_);
}

// The order of checks matters: sizes are proved positive, their product bounded, the count matched
// to it, and the bytes confirmed present, all before a caller allocates anything. The caller's own
// reader then carries on in the same stream right after the count.
int32_t TValueArrayCustom::LoadShape(TMemoryStream& stream, size_t minBytes) {
    TStreamReader r(stream, "variable store");
    for (int32_t& s : sizes) {
        s = r.I32();
        if (s < 1) r.Fail("array size below 1 in variable " + variableName);
    }
    int64_t product = ElementCount(sizes);
    if (product < 0) r.Fail("array too large in variable " + variableName);
    int32_t count = r.I32();
    if (count != product)
        r.Fail("element count " + std::to_string(count) + " does not match the sizes of variable " +
               variableName);
    r.Need(static_cast<size_t>(count) * minBytes);
    return count;
}

// Existing elements keep their values and added ones start at 0. count_ must always equal
// items_.size(), since InRange tests count_ and the accessors then index items_ unchecked.
void TValueArrayInteger::SetCount(int32_t n) {
    n = std::max(n, 0);
    items_.resize(static_cast<size_t>(n), 0);
    count_ = n;
}

bool TValueArrayInteger::GetElement(int32_t index, TReturnValue& value) const {
    if (!Get(index, value.number)) return false;
    value.kind = TValueKind::Integer;
    // The text is left empty here; ReadElementInto is the path that can also supply the decimal
    // text.
    value.text.clear();
    return true;
}

bool TValueArrayInteger::SetElement(int32_t index, const TReturnValue& value) {
    return value.kind == elementKind_ && Put(index, value.number);
}

bool TValueArrayInteger::SaveToStream(TMemoryStream& stream) const {
    SaveShape(stream);
    TStreamWriter w(stream);
    for (int32_t v : items_) w.I32(v);
    return true;
}

void TValueArrayInteger::LoadFromStream(TMemoryStream& stream) {
    int32_t n = LoadShape(stream, 4);
    SetCount(n);
    TStreamReader r(stream, "variable store");
    for (int32_t& v : items_) v = r.I32();
}

void TValueArrayInteger::ResetElements() { std::fill(items_.begin(), items_.end(), 0); }

void TValueArrayString::SetCount(int32_t n) {
    n = std::max(n, 0);
    items_.resize(static_cast<size_t>(n));
    count_ = n;
}

bool TValueArrayString::GetElement(int32_t index, TReturnValue& value) const {
    if (!InRange(index)) return false;
    value.kind = TValueKind::Text;
    value.number = 0;
    value.text = items_[static_cast<size_t>(index)];
    return true;
}

// elementKind_ is Object when this runs for an object array, so the one method serves both classes
// and still demands the matching kind.
bool TValueArrayString::SetElement(int32_t index, const TReturnValue& value) {
    return value.kind == elementKind_ && Put(index, value.text);
}

bool TValueArrayString::SaveToStream(TMemoryStream& stream) const {
    SaveShape(stream);
    for (const std::string& s : items_) WriteWordString(&stream, s);
    return true;
}

void TValueArrayString::LoadFromStream(TMemoryStream& stream) {
    // The 2 is the least number of bytes a stored string takes, reached when it is empty.
    int32_t n = LoadShape(stream, 2);
    SetCount(n);
    for (std::string& s : items_) s = ReadWordString(stream);
}

void TValueArrayString::ResetElements() {
    for (std::string& s : items_) s.clear();
}

TValueArrayObject::~TValueArrayObject() {
    // Inside a destructor the call resolves to this class's own SetCount, which still has the
    // names and the owner it needs to free the objects.
    if (Owning()) SetCount(0);
}

void TValueArrayObject::SetCount(int32_t n) {
    n = std::max(n, 0);
    // Without ownership or a store to call back, elements are plain names: added ones are empty
    // and lost ones simply go.
    if (!Owning() || owner_ == nullptr) {
        TValueArrayString::SetCount(n);
        return;
    }
    const ObjectCallbacks& cb = owner_->Callbacks();
    if (n > count_) {
        items_.reserve(static_cast<size_t>(n));
        // Object names are built from level, variable and element position: variable "obj" at
        // level 2 with two elements gets "2_obj,0" and "2_obj,1".
        const std::string prefix = IntegerText(levelNumber) + "_" + variableName + ",";
        for (int32_t i = count_; i < n; ++i) {
            items_.push_back(prefix + IntegerText(i));
            // The count is raised before create runs, so the array already includes the new name
            // during the callback. If create fails, that is reported but the element stays,
            // keeping the count in step with the declared sizes.
            count_ = i + 1;
            if (!cb.create || !cb.create(typeName, variableName, items_.back()))
                owner_->Report(Msg().createFailed + items_.back());
        }
    } else {
        // All names stay in place until every free callback has run, because each callback is
        // handed a reference into items_. A failed free is reported and the element is dropped all
        // the same.
        for (int32_t i = n; i < count_; ++i) {
            const std::string& name = items_[static_cast<size_t>(i)];
            if (!cb.free || !cb.free(typeName, variableName, name)) owner_->Report(Msg().freeFailed + name);
        }
        items_.resize(static_cast<size_t>(n));
        count_ = n;
    }
}

bool TValueArrayObject::GetElement(int32_t index, TReturnValue& value) const {
    if (!InRange(index)) return false;
    value.kind = TValueKind::Object;
    value.number = 0;
    value.text = items_[static_cast<size_t>(index)];
    return true;
}

bool TValueArrayObject::SaveToStream(TMemoryStream& stream) const {
    SaveShape(stream);
    const bool owning = Owning() && owner_ != nullptr;
    for (const std::string& s : items_) {
        // Each name is followed at once by whatever the save callback writes for that object, and
        // LoadFromStream reads in the same alternation. A failing callback ends the save with the
        // earlier output still in the stream.
        WriteWordString(&stream, s);
        if (owning) {
            const ObjectCallbacks& cb = owner_->Callbacks();
            if (!cb.save || !cb.save(typeName, variableName, s, stream)) return false;
        }
    }
    return true;
}

void TValueArrayObject::LoadFromStream(TMemoryStream& stream) {
    int32_t n = LoadShape(stream, 2);
    const bool owning = Owning() && owner_ != nullptr;
    // The stored names are taken as they are, without create; an owning array has each object
    // made by the load callback. The count grows with every element read, so that a load that
    // fails half-way frees exactly the objects that were made.
    items_.clear();
    count_ = 0;
    items_.reserve(static_cast<size_t>(n));
    TStreamReader r(stream, "variable store");
    for (int32_t i = 0; i < n; ++i) {
        std::string name = ReadWordString(stream);
        if (owning) {
            const ObjectCallbacks& cb = owner_->Callbacks();
            // Fail throws before the name is added below, so the object that did not load is not
            // among those freed later.
            if (!cb.load || !cb.load(typeName, variableName, name, stream))
                r.Fail("object " + name + " of variable " + variableName + " could not be loaded");
        }
        items_.push_back(std::move(name));
        count_ = i + 1;
    }
}

void TValueArrayObject::ResetElements() {
    // The names of an owning array are its objects' names; emptying them would orphan the
    // objects (and make freeing them fail later), so only reference arrays are emptied.
    if (!Owning()) TValueArrayString::ResetElements();
}

const std::string& TValueData::Name() const {
    // The function returns a reference, so the fallback has to be an object that outlives the
    // call.
    static const std::string empty;
    return elements ? elements->variableName : empty;
}

// ---------------------------------------------------------------------------------------------
// Store

uint64_t TValue::NewStamp() {
    // Counting starts at 1, so a caller may use 0 for "nothing remembered". The atomic keeps
    // stamps distinct between stores on different threads; relaxed order is enough because only
    // uniqueness matters.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

TValue::TValue(ObjectCallbacks callbacks) : callbacks_(std::move(callbacks)) {
    // The array has no initialiser of its own; every level slot starts from the store's first
    // stamp.
    for (uint64_t& s : levelAddStamps_) s = addStamp_;
}

// Clearing here, in the destructor body, frees owned objects while callbacks_ and the other
// members still exist.
TValue::~TValue() { Clear(); }

void TValue::Report(const std::string& message) const {
    if (errorReport_) LogError(message);
}

// The result views either name or *buffer, so both must stay alive and unchanged for as long as
// the key is used.
std::string_view TValue::NameKey(std::string_view name, std::string* buffer) {
    // Names without capitals or double-byte characters are their own lower-cased form; most
    // names in scripts are, and this skips the case fold on every look-up of them.
    if (namefold::IsFolded(name)) return name;
    namefold::AssignFolded(*buffer, name);
    return *buffer;
}

void TValue::Append(std::unique_ptr<TValueData> data) {
    std::string key;
    // A variable without an array keeps an empty key, which leaves it out of the index: it holds a
    // position and is saved, but no name look-up finds it.
    if (data->elements) key = KeyOf(data->elements->variableName);
    const size_t hash = KeyHash(key);
    Append(std::move(data), std::move(key), hash);
}

void TValue::Append(std::unique_ptr<TValueData> data, std::string key, size_t keyHash) {
    addStamp_ = NewStamp();
    levelAddStamps_[LevelSlot(data->level)] = addStamp_;
    Entry e;
    e.key = std::move(key);
    e.keyHash = keyHash;
    // The position is the size before the push. As variables are only ever added at the end, each
    // position list stays ascending without sorting.
    const uint32_t pos = static_cast<uint32_t>(list_.size());
    if (!e.key.empty()) {
        std::vector<uint32_t>* at = index_.Find(e.key, keyHash);
        if (!at) at = &index_.Insert(e.key, {});
        at->push_back(pos);
    }
    e.data = std::move(data);
    list_.push_back(std::move(e));
}

void TValue::RemoveAt(size_t pos) {
    // Set before anything else changes, so positions remembered by callers already count as stale
    // when a free callback runs further down.
    shapeStamp_ = NewStamp();
    Entry gone = std::move(list_[pos]);
    list_.erase(list_.begin() + static_cast<ptrdiff_t>(pos));
    if (!gone.key.empty()) {
        // The removed position must leave its list before the shift below. Otherwise a same-named
        // variable moving down into pos would leave two equal entries that cannot be told apart.
        if (std::vector<uint32_t>* v = index_.Find(gone.key, gone.keyHash))
            v->erase(std::remove(v->begin(), v->end(), static_cast<uint32_t>(pos)), v->end());
    }
    // Every later variable moved down by one.
    for (size_t i = pos; i < list_.size(); ++i) {
        if (list_[i].key.empty()) continue;
        if (std::vector<uint32_t>* v = index_.Find(list_[i].key, list_[i].keyHash))
            for (uint32_t& p : *v)
                if (p == i + 1) p = static_cast<uint32_t>(i);
    }
    // The array (and with it any owned objects) goes only after the store is consistent again,
    // so a free callback that looks at the store sees it without the variable. Small integer
    // and text arrays are kept for reuse instead.
    const TValueArrayCustom* a = gone.data->elements.get();
    if (a && a->ElementKind() != TValueKind::Object && a->Count() <= kMaxSpareCount && spare_.size() < kMaxSpare)
        spare_.push_back(std::move(gone.data));
    else
        gone.data.reset();
}

void TValue::Reindex() {
    index_.Clear();
    for (size_t i = 0; i < list_.size(); ++i) {
        if (list_[i].key.empty()) continue;
        std::vector<uint32_t>* at = index_.Find(list_[i].key);
        if (!at) at = &index_.Insert(list_[i].key, {});
        at->push_back(static_cast<uint32_t>(i));
    }
}

// hash and textHash are computed from the key member, so key must stay declared before them in the
// struct; members are initialised in declaration order.
TVariableName::TVariableName(std::string_view n)
    : name(n), key(TValue::KeyOf(n)), hash(TValue::KeyHash(key)), textHash(static_cast<int32_t>(TextHash(key))) {}

bool TValue::DeclareVariable(std::string_view name, std::string_view typeName, int32_t s0, int32_t s1,
                             int32_t s2, int32_t s3, int level, TValueKind elementKind, int16_t access,
                             uint8_t referenceFlag) {
    if (name.empty()) return false;
    return DeclareVariable(TVariableName(name), typeName, s0, s1, s2, s3, level, elementKind, access,
                           referenceFlag);
}

bool TValue::DeclareVariable(const TVariableName& variable, std::string_view typeName, int32_t s0, int32_t s1,
                             int32_t s2, int32_t s3, int level, TValueKind elementKind, int16_t access,
                             uint8_t referenceFlag) {
    const std::string_view name = variable.name;
    if (name.empty()) return false;
    // Only the same name at the same level clashes. A name may exist at several levels at once,
    // and look-ups pick among them by level.
    if (FindKey(variable.key, variable.hash, level) >= 0) return false;
    if (elementKind != TValueKind::Integer && elementKind != TValueKind::Text && elementKind != TValueKind::Object) return false;
    int32_t sizes[4] = {s0, s1, s2, s3};
    for (int32_t& v : sizes) v = std::max<int32_t>(v, 1);
    // Taken before any array is made, so an oversized request fails without allocating. Beyond
    // 4194304 elements the result is -1.
    const int64_t count = ElementCount(sizes);
    if (count < 0) {
        Report(Msg().tooLarge + std::string(name));
        return false;
    }
    // A kept variable of the kind serves as well as a new one once it is emptied.
    std::unique_ptr<TValueData> data;
    if (elementKind != TValueKind::Object) {
        // Searches from the most recently kept variable backwards, so the erase tends to move few
        // entries.
        for (size_t i = spare_.size(); i-- > 0;) {
            if (spare_[i]->elements->ElementKind() != elementKind) continue;
            data = std::move(spare_[i]);
            spare_.erase(spare_.begin() + static_cast<ptrdiff_t>(i));
            // Resizing keeps whatever elements fit the new count, so without this reset the old
            // variable's values would show up in the new one.
            data->elements->ResetElements();
            break;
        }
    }
    if (!data) {
        data = std::make_unique<TValueData>();
        switch (elementKind) {
            case TValueKind::Integer: data->elements = std::make_unique<TValueArrayInteger>(this); break;
            case TValueKind::Text: data->elements = std::make_unique<TValueArrayString>(this); break;
            default: data->elements = std::make_unique<TValueArrayObject>(this); break;
        }
    }
    TValueArrayCustom& arr = *data->elements;
    // These fields must be filled in before SetCount: an object array reads its flag to decide on
    // ownership, and its level, name and type to name and create the objects.
    arr.variableName.assign(name);
    arr.typeName.assign(typeName);
    arr.referenceFlag = elementKind == TValueKind::Object ? referenceFlag : 0;
    arr.levelNumber = level;
    for (int i = 0; i < 4; ++i) arr.sizes[i] = sizes[i];
    data->level = static_cast<int16_t>(level);
    data->access = access;
    data->hash = variable.textHash;
    // Objects of an owning array are created here, before the variable is visible. (An owning
    // array is always new: SetCount makes its objects from an empty array.)
    arr.SetCount(static_cast<int32_t>(count));
    Append(std::move(data), variable.key, variable.hash);
    return true;
}

int TValue::FindVariable(std::string_view name, int level) const {
    std::string buffer;
    // buffer is a local that outlives the search, which is all the key view needs.
    return FindKey(NameKey(name, &buffer), level);
}

int TValue::FindKey(std::string_view key, size_t hash, int level) const {
    if (key.empty()) return -1;
    // A name whose variables have all been removed can still be found here with an empty position
    // list; the loop then has nothing to visit and the result is -1.
    const std::vector<uint32_t>* at = index_.Find(key, hash);
    if (!at) return -1;
    for (uint32_t pos : *at)
        if (list_[pos].data->level == level) return static_cast<int>(pos);
    return -1;
}

TReturnValue TValue::ReadElement(int index, const int32_t idx[4], bool force) const {
    TReturnValue v;
    ReadElementInto(index, idx, force, v);
    return v;
}

bool TValue::ReadElementInto(int index, const int32_t idx[4], bool force, TReturnValue& v, bool integerText) const {
    // Overwrites all three fields, so a value reused by the caller never keeps parts of an earlier
    // read after a failure.
    auto fail = [&v] {
        v.kind = TValueKind::Error;
        v.number = 0;
        v.text.clear();
        return false;
    };
    // A missing variable gives an error value without a message, while a lock or a bad position is
    // also reported.
    if (index < 0 || index >= Count() || !list_[static_cast<size_t>(index)].data->elements) return fail();
    const TValueData& d = *list_[static_cast<size_t>(index)].data;
    const TValueArrayCustom& a = *d.elements;
    if (!(d.access & vaRead) && !force) {
        Report(Msg().readLocked + a.variableName);
        return fail();
    }
    // The element classes are known by their kind, so their elements are read directly.
    const int32_t pos = a.Position(idx);
    const TValueKind kind = a.ElementKind();
    if (kind == TValueKind::Integer) {
        int32_t n;
        if (!static_cast<const TValueArrayInteger&>(a).Get(pos, n)) {
            Report(Msg().readRange + a.variableName);
            return fail();
        }
        v.kind = TValueKind::Integer;
        v.number = n;
        // When this is skipped the text still holds whatever the caller's value had before, so
        // such a caller must not rely on it.
        if (integerText) AssignIntegerText(v.text, n);
        return true;
    }
    // Object arrays derive from the string array, so this cast covers both remaining kinds.
    const std::string* t = static_cast<const TValueArrayString&>(a).Get(pos);
    if (!t) {
        Report(Msg().readRange + a.variableName);
        return fail();
    }
    v.kind = kind;
    v.text.assign(*t);
    // A text "12" also reads as the number 12, and "12a" as 0; an object name always has the
    // number 0.
    v.number = kind == TValueKind::Text ? TextToInteger(v.text) : 0;
    return true;
}

bool TValue::IncrementElement(int index, const int32_t idx[4], int32_t amount, std::string_view name) {
    // What a read gives up on.
    if (index < 0 || index >= Count() || !list_[static_cast<size_t>(index)].data->elements) return false;
    TValueData& d = *list_[static_cast<size_t>(index)].data;
    TValueArrayCustom& a = *d.elements;
    if (!(d.access & vaRead)) {
        Report(Msg().readLocked + a.variableName);
        return false;
    }
    const int32_t pos = a.Position(idx);
    // The range is tested before the write lock, so a bad position in a write-locked variable
    // gives the range message, just as a separate read would have.
    if (!a.InRange(pos)) {
        Report(Msg().readRange + a.variableName);
        return false;
    }
    // What the write gives up on; the position was in range for the read.
    if (!(d.access & vaWrite)) {
        Report(Msg().writeLocked + std::string(name));
        return false;
    }
    if (a.ElementKind() == TValueKind::Integer) {
        auto& ints = static_cast<TValueArrayInteger&>(a);
        // Added as unsigned so that overflow wraps: 2147483647 plus 1 becomes -2147483648. At does
        // no range check of its own and depends on the InRange test above.
        ints.Put(pos, static_cast<int32_t>(static_cast<uint32_t>(ints.At(pos)) + static_cast<uint32_t>(amount)));
    }
    return true;
}

bool TValue::WriteElement(int index, const int32_t idx[4], bool force, const TReturnValue& value,
                          std::string_view name) {
    // Writing to a missing variable is reported, unlike reading one, and the message uses the
    // caller's name because there is no array to take it from.
    if (index < 0 || index >= Count() || !list_[static_cast<size_t>(index)].data->elements) {
        Report(Msg().undeclared + std::string(name));
        return false;
    }
    TValueData& d = *list_[static_cast<size_t>(index)].data;
    TValueArrayCustom& a = *d.elements;
    if (!(d.access & vaWrite) && !force) {
        Report(Msg().writeLocked + std::string(name));
        return false;
    }
    // The kind is swapped, not converted: each array takes the field of its own kind.
    const int32_t pos = a.Position(idx);
    // The value's kind is not looked at. Text("7") written to an integer array stores 7,
    // Integer(5) written to a text array stores "5", and an error value stores 0 or an empty text.
    const bool stored = a.ElementKind() == TValueKind::Integer ? static_cast<TValueArrayInteger&>(a).Put(pos, value.number)
                                                     : static_cast<TValueArrayString&>(a).Put(pos, value.text);
    if (!stored) {
        Report(Msg().writeRange + std::string(name));
        return false;
    }
    return true;
}

bool TValue::WriteElementAt(int index, int32_t position, bool force, const TReturnValue& value,
                            std::string_view name) {
    // With the other indices zero, Position returns this number unchanged, so it runs across all
    // dimensions: with sizes 3 and 4, position 5 is the element at 2, 1.
    const int32_t idx[4] = {position, 0, 0, 0};
    return WriteElement(index, idx, force, value, name);
}

bool TValue::DeleteVariable(std::string_view name, int level, bool force) {
    int i = FindVariable(name, level);
    if (i < 0) return false;
    // Both refusals here are silent; the return value is the only sign. ResetVariable reports the
    // same situations.
    if (!(list_[static_cast<size_t>(i)].data->access & vaDelete) && !force) return false;
    RemoveAt(static_cast<size_t>(i));
    return true;
}

bool TValue::ResetVariable(std::string_view name, int level, bool force) {
    int i = FindVariable(name, level);
    if (i < 0) {
        Report(Msg().undeclared + std::string(name));
        return false;
    }
    TValueData& d = *list_[static_cast<size_t>(i)].data;
    if (!(d.access & vaWrite) && !force) {
        Report(Msg().writeLocked + std::string(name));
        return false;
    }
    // An owning object array is left as it is by this call, and the result is still true.
    d.elements->ResetElements();
    return true;
}

void TValue::DropLevels(int level) {
    // Locals are declared deepest last, so the usual case is a tail to cut off.
    while (!list_.empty() && list_.back().data->level > level) RemoveAt(list_.size() - 1);
    // Catches deeper variables that sit in front of shallower ones: with levels 1, 3, 1 and a
    // limit of 1 the tail loop stops at once and this pass removes the middle one. Going
    // backwards, a removal shifts only entries already visited.
    for (size_t i = list_.size(); i-- > 0;)
        if (list_[i].data->level > level) RemoveAt(i);
}

void TValue::Clear() {
    // Detach first: freeing objects may call back into the engine, which must then find an
    // empty store rather than one half torn down.
    std::vector<Entry> gone;
    gone.swap(list_);
    index_.Clear();
    spare_.clear();
    // Positions found earlier are void from here on. The add stamps may stay, since a name that
    // was absent is still absent in an empty store.
    shapeStamp_ = NewStamp();
    // Destroys the variables in declaration order; an owning array frees its objects as it goes.
    for (Entry& e : gone) e.data.reset();
}

bool TValue::SaveToStream(TMemoryStream& stream) const {
    TStreamWriter w(stream);
    w.U32(static_cast<uint32_t>(list_.size()));
    for (const Entry& e : list_) {
        const TValueData& d = *e.data;
        w.U16(static_cast<uint16_t>(d.level));
        w.U16(static_cast<uint16_t>(d.access));
        w.I32(d.hash);
        // Writes the same header fields as for a variable with an array, so the loader can read
        // one layout and decide from the kind byte whether array data follows.
        if (!d.elements) {
            w.U8(3);
            w.U8(1);
            w.I32(0);
            WriteWordString(&stream, "");
            WriteWordString(&stream, "");
            continue;
        }
        const TValueArrayCustom& a = *d.elements;
        w.U8(static_cast<uint8_t>(a.ElementKind()));
        w.U8(a.referenceFlag);
        w.I32(a.levelNumber);
        WriteWordString(&stream, a.variableName);
        WriteWordString(&stream, a.typeName);
        // Stops at the first failure, so after false the stream holds an incomplete record and the
        // leading count no longer matches its contents.
        if (!a.SaveToStream(stream)) return false;
    }
    return true;
}

bool TValue::LoadFromStream(TMemoryStream& stream, std::string* error) {
    Clear();
    try {
        TStreamReader r(stream, "variable store");
        // The 18 bytes are 2+2+4+1+1+4 for the fixed fields and 2 for each of two empty strings. A
        // count of 1000 therefore needs at least 18000 bytes left, which rules out absurd counts
        // before the loop starts.
        const uint32_t count = r.U32();
        // Every variable takes at least 18 bytes, even without an array.
        r.Need(static_cast<size_t>(count) * 18);
        for (uint32_t i = 0; i < count; ++i) {
            auto d = std::make_unique<TValueData>();
            d->level = static_cast<int16_t>(r.U16());
            d->access = static_cast<int16_t>(r.U16());
            d->hash = r.I32();
            const uint8_t kind = r.U8();
            const uint8_t ref = r.U8();
            const int32_t levelNumber = r.I32();
            std::string name = ReadWordString(stream);
            std::string type = ReadWordString(stream);
            std::unique_ptr<TValueArrayCustom> arr;
            // The stored byte is the element kind, or 3 for a variable without an array.
            switch (kind) {
                case static_cast<uint8_t>(TValueKind::Integer): arr = std::make_unique<TValueArrayInteger>(this); break;
                case static_cast<uint8_t>(TValueKind::Text): arr = std::make_unique<TValueArrayString>(this); break;
                case static_cast<uint8_t>(TValueKind::Object): arr = std::make_unique<TValueArrayObject>(this); break;
                case 3: break;
                default: r.Fail("unknown element kind " + std::to_string(kind) + " of variable " + name);
            }
            if (arr) {
                arr->variableName = std::move(name);
                arr->typeName = std::move(type);
                // The flag is meaningful for object arrays alone, so whatever the stream holds for
                // other kinds is replaced by 0, as in a declaration.
                arr->referenceFlag = kind == static_cast<uint8_t>(TValueKind::Object) ? ref : 0;
                arr->levelNumber = levelNumber;
                // The hash is derived from the name; a stored one that does not match would
                // only make the variable unreachable by name.
                d->hash = static_cast<int32_t>(TextHash(KeyOf(arr->variableName)));
                // Appended before its elements are read, so that a failure half-way through an
                // owning array still frees the objects already made when the store is cleared.
                TValueArrayCustom* raw = arr.get();
                d->elements = std::move(arr);
                Append(std::move(d));
                raw->LoadFromStream(stream);
            } else {
                // The name and type read for a variable without an array are not kept; they had to
                // be read to bring the stream to the next record.
                Append(std::move(d));
            }
        }
    } catch (const EZuvError& e) {
        // Clearing afterwards runs the array destructors, which free the objects loaded so far.
        // Exceptions of other types are not caught here and pass on to the caller.
        if (error) *error = e.what();
        Clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TReturnValue TValueStack::Pop() {
    // An expression that runs short of operands thus receives an error value to work with instead
    // of reading past an empty vector.
    if (items_.empty()) return TReturnValue::Error();
    // Moved out before the slot is removed, which hands over the text without copying it.
    TReturnValue v = std::move(items_.back());
    items_.pop_back();
    return v;
}

}  // namespace zuv
