// Script values and variable stores.
//
// A script value (TReturnValue) carries an integer and a text side by side; which of the two counts
// is told by its kind. A variable store (TValue) holds the variables of one scope (shared, thread or
// routine-local); every variable is an array of one to four dimensions of integers, texts or object
// names. Object arrays either own their objects (the store creates and frees them through the
// object callbacks that the interpreter supplies) or only hold names.
//
// Variables are kept in declaration order (that order is saved with a game) and found through a
// hash index on the lower-cased name, so a look-up costs the same with ten variables or ten
// thousand.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/uStream.h"
#include "script/ZuvTextTable.h"

namespace zuv {

// Kinds of a TReturnValue, and of the elements of a variable (saved as one byte with it).
enum class TValueKind : uint8_t {
    Integer = 0,
    Text = 1,
    Object = 2,
    Operand = 3,  // unevaluated operand text; never leaves the calculator
    Error = 4,    // no value
};

// Access flags of a variable.
enum : int16_t {
    vaRead = 1,
    vaWrite = 2,
    vaDelete = 4,
    vaAll = 7,
};

// Store ids as LookupVariable reports them.
enum : int {
    vsNone = 0,
    vsShared = 1,
    vsThread = 2,
    vsLocal = 3,
};

struct TReturnValue {
    TValueKind kind = TValueKind::Integer;
    int32_t number = 0;
    std::string text;

    TReturnValue() = default;
    TReturnValue(TValueKind k, int32_t n, std::string t) : kind(k), number(n), text(std::move(t)) {}
    static TReturnValue Error() { return {TValueKind::Error, 0, {}}; }
    // An integer whose text is its decimal form.
    static TReturnValue Integer(int32_t n);
    static TReturnValue Text(std::string t);
    bool IsError() const { return kind == TValueKind::Error; }
};

// A parsed variable address: name, four indices (index 0 varies fastest) and the operand prefix.
struct TValueAdr {
    std::string name;
    int32_t index[4] = {0, 0, 0, 0};
    uint8_t prefix = 0;  // '+', '-', '^' or 0
};

// Integer value of a text that is entirely a decimal number: an optional sign and at least one
// digit, nothing else, within the 32-bit range. Any other text gives 0.
int32_t TextToInteger(std::string_view text);

// Decimal text of a number.
std::string IntegerText(int32_t n);
// The same into `text`, whose capacity is reused.
void AssignIntegerText(std::string& text, int32_t n);

// Largest element count of one variable. Scripts of this kind of game hold tables of hundreds or
// thousands of elements; anything near this bound is a mistake or damaged data, and refusing it
// keeps a bad declaration or save from allocating gigabytes.
inline constexpr int64_t kMaxElementCount = int64_t(1) << 22;

// The object callbacks of a store, each given the type name, the variable name and the object
// name. The interpreter's object manager supplies them; an unset callback counts as failing.
struct ObjectCallbacks {
    std::function<bool(const std::string& type, const std::string& var, const std::string& object)> create;
    std::function<bool(const std::string& type, const std::string& var, const std::string& object)> free;
    std::function<bool(const std::string& type, const std::string& var, const std::string& object,
                       TMemoryStream& stream)> save;
    std::function<bool(const std::string& type, const std::string& var, const std::string& object,
                       TMemoryStream& stream)> load;
};

class TValue;

// Base of the element arrays. The sizes s0..s3 are each at least 1 and count = s0*s1*s2*s3.
class TValueArrayCustom {
public:
    TValueArrayCustom(TValueKind elementKind, TValue* owner) : elementKind_(elementKind), owner_(owner) {}
    virtual ~TValueArrayCustom() = default;
    TValueArrayCustom(const TValueArrayCustom&) = delete;
    TValueArrayCustom& operator=(const TValueArrayCustom&) = delete;

    virtual void SetCount(int32_t n) = 0;
    virtual bool GetElement(int32_t index, TReturnValue& value) const;
    virtual bool SetElement(int32_t index, const TReturnValue& value);
    // The array part of the store record: sizes, count and elements.
    virtual bool SaveToStream(TMemoryStream& stream) const = 0;
    // Reads the array part back; on damaged data throws EZuvError (the store turns it into a
    // failed load). Never allocates more than the bytes that remain can fill.
    virtual void LoadFromStream(TMemoryStream& stream) = 0;

    // Sets every element to the kind's empty value.
    virtual void ResetElements() = 0;

    // Checks 0 <= index < count.
    bool InRange(int32_t index) const { return index >= 0 && index < count_; }
    // Element position of four indices; wraps as 32-bit arithmetic, so only the whole position is
    // ever range-checked.
    int32_t Position(const int32_t idx[4]) const;

    std::string variableName;
    std::string typeName;
    uint8_t referenceFlag = 0;
    int32_t levelNumber = 0;
    int32_t sizes[4] = {1, 1, 1, 1};

    TValueKind ElementKind() const { return elementKind_; }
    int32_t Count() const { return count_; }

protected:
    // Reads s0..s3 and the count and checks them against each other and against the bytes that
    // remain (each element takes at least minBytes). Returns the count.
    int32_t LoadShape(TMemoryStream& stream, size_t minBytes);
    void SaveShape(TMemoryStream& stream) const;

    TValueKind elementKind_;
    int32_t count_ = 0;
    TValue* owner_;
};

class TValueArrayInteger : public TValueArrayCustom {
public:
    explicit TValueArrayInteger(TValue* owner = nullptr) : TValueArrayCustom(TValueKind::Integer, owner) {}
    void SetCount(int32_t n) override;
    bool GetElement(int32_t index, TReturnValue& value) const override;
    bool SetElement(int32_t index, const TReturnValue& value) override;
    bool SaveToStream(TMemoryStream& stream) const override;
    void LoadFromStream(TMemoryStream& stream) override;
    void ResetElements() override;
    int32_t At(int32_t i) const { return items_[static_cast<size_t>(i)]; }
    // Element access without a TReturnValue in between; false when the index is out of range.
    bool Get(int32_t index, int32_t& n) const {
        if (!InRange(index)) return false;
        n = items_[static_cast<size_t>(index)];
        return true;
    }
    bool Put(int32_t index, int32_t n) {
        if (!InRange(index)) return false;
        items_[static_cast<size_t>(index)] = n;
        return true;
    }

private:
    std::vector<int32_t> items_;
};

class TValueArrayString : public TValueArrayCustom {
public:
    explicit TValueArrayString(TValue* owner = nullptr) : TValueArrayCustom(TValueKind::Text, owner) {}
    void SetCount(int32_t n) override;
    bool GetElement(int32_t index, TReturnValue& value) const override;
    bool SetElement(int32_t index, const TReturnValue& value) override;
    bool SaveToStream(TMemoryStream& stream) const override;
    void LoadFromStream(TMemoryStream& stream) override;
    void ResetElements() override;
    // Element access without a TReturnValue in between; false when the index is out of range.
    const std::string* Get(int32_t index) const {
        return InRange(index) ? &items_[static_cast<size_t>(index)] : nullptr;
    }
    bool Put(int32_t index, const std::string& text) {
        if (!InRange(index)) return false;
        items_[static_cast<size_t>(index)] = text;
        return true;
    }

protected:
    TValueArrayString(TValueKind kind, TValue* owner) : TValueArrayCustom(kind, owner) {}
    std::vector<std::string> items_;
};

// Object names. An owning array (reference flag 0) creates an object for every element it gains
// and frees the object of every element it loses; a reference array only holds names.
class TValueArrayObject : public TValueArrayString {
public:
    explicit TValueArrayObject(TValue* owner = nullptr) : TValueArrayString(TValueKind::Object, owner) {}
    ~TValueArrayObject() override;
    void SetCount(int32_t n) override;
    bool GetElement(int32_t index, TReturnValue& value) const override;
    bool SaveToStream(TMemoryStream& stream) const override;
    void LoadFromStream(TMemoryStream& stream) override;
    void ResetElements() override;
    bool Owning() const { return referenceFlag == 0; }
    const std::string& Name(int32_t i) const { return items_[static_cast<size_t>(i)]; }
};

// A variable name prepared once for declarations and look-ups that repeat (the engine's own
// variables): the look-up key with its hashes.
struct TVariableName {
    explicit TVariableName(std::string_view name);
    std::string name;
    std::string key;
    size_t hash;
    int32_t textHash;
};

// One variable.
struct TValueData {
    int16_t level = 0;
    int16_t access = vaAll;
    int32_t hash = 0;
    std::unique_ptr<TValueArrayCustom> elements;  // null for a variable without an array

    const std::string& Name() const;
};

// A variable store.
class TValue {
public:
    explicit TValue(ObjectCallbacks callbacks = {});
    ~TValue();
    TValue(const TValue&) = delete;
    TValue& operator=(const TValue&) = delete;

    // Errors are logged only while this is on (it is after creation).
    void SetErrorReport(bool on) { errorReport_ = on ? 1 : 0; }
    bool ErrorReport() const { return errorReport_ != 0; }
    const ObjectCallbacks& Callbacks() const { return callbacks_; }
    void SetCallbacks(ObjectCallbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Declares a variable; false when the name is empty or already exists at that level, the
    // kind is not 0..2, or the element count is out of bounds (that one is reported). Sizes below
    // 1 count as 1. Owning object arrays create their objects here. A declared variable is the
    // last of the store (index Count() - 1).
    bool DeclareVariable(std::string_view name, std::string_view typeName, int32_t s0, int32_t s1,
                         int32_t s2, int32_t s3, int level, TValueKind elementKind, int16_t access,
                         uint8_t referenceFlag);
    bool DeclareVariable(const TVariableName& name, std::string_view typeName, int32_t s0, int32_t s1,
                         int32_t s2, int32_t s3, int level, TValueKind elementKind, int16_t access,
                         uint8_t referenceFlag);
    // Index of the variable of that name (any letter case) at that level, or -1.
    int FindVariable(std::string_view name, int level) const;
    int FindVariable(const TVariableName& name, int level) const { return FindKey(name.key, name.hash, level); }
    // The same for a name already folded by NameKey, so that one fold serves several stores.
    int FindKey(std::string_view key, int level) const { return FindKey(key, KeyHash(key), level); }
    // The same again with the key's KeyHash given, so that callers that keep keys hash them once.
    int FindKey(std::string_view key, size_t hash, int level) const;
    static size_t KeyHash(std::string_view key) { return TextKeyHash(key); }
    // The look-up key of a name (its LowerCaseName): the name itself when folding would not
    // change it, else the folded form kept in *buffer.
    static std::string_view NameKey(std::string_view name, std::string* buffer);
    static std::string KeyOf(std::string_view name) {
        std::string buffer;
        return std::string(NameKey(name, &buffer));
    }

    TReturnValue ReadElement(int index, const int32_t idx[4], bool force) const;
    // The same into `value` (its text's capacity reused); false where ReadElement gives an error
    // (and then `value` is that error). Without `integerText` the text of an integer element is
    // left as it was, for callers that make it only when it is used.
    bool ReadElementInto(int index, const int32_t idx[4], bool force, TReturnValue& value,
                         bool integerText = true) const;
    // Adds amount to an element as reading it and writing it back would: the same checks and
    // messages in the same order; only integer elements change (a text keeps its text, an object
    // its name). name is used in the write messages.
    bool IncrementElement(int index, const int32_t idx[4], int32_t amount, std::string_view name);
    // name is used in the message when index is -1.
    bool WriteElement(int index, const int32_t idx[4], bool force, const TReturnValue& value,
                      std::string_view name);
    // Convenience for the engine's own setters: element i (a position) of a variable.
    bool WriteElementAt(int index, int32_t position, bool force, const TReturnValue& value,
                        std::string_view name);

    // Removes the variable (freeing owned objects) when deletable or forced.
    bool DeleteVariable(std::string_view name, int level, bool force);
    // Sets every element to its kind's empty value when writable or forced.
    bool ResetVariable(std::string_view name, int level, bool force);
    // Removes every variable whose level is above the given one.
    void DropLevels(int level);
    // Removes every variable.
    void Clear();

    bool SaveToStream(TMemoryStream& stream) const;
    // Clears the store and reads it back. On damaged data the store is left empty, false is
    // returned and the reason goes to *error.
    bool LoadFromStream(TMemoryStream& stream, std::string* error = nullptr);

    int Count() const { return static_cast<int>(list_.size()); }
    // The element kind of the variable at the index; TValueKind::Error when there is none with an array.
    TValueKind ElementKindAt(int index) const {
        if (index < 0 || index >= Count() || !list_[static_cast<size_t>(index)].data->elements) return TValueKind::Error;
        return list_[static_cast<size_t>(index)].data->elements->ElementKind();
    }

    // Stamps for callers that remember look-up results. The shape stamp changes with every
    // removal (positions shift, variables go), the add stamps with every declaration (one for
    // all, one per level; levels share a stamp when they fall on the same slot). A position
    // found by FindKey stays right while the shape stamp stays; a name not found stays absent
    // while the add stamp of its level stays. Stamps are unique across all stores, so a stamp
    // remembered from one store never matches another.
    uint64_t ShapeStamp() const { return shapeStamp_; }
    uint64_t AddStamp() const { return addStamp_; }
    uint64_t LevelAddStamp(int level) const { return levelAddStamps_[LevelSlot(level)]; }
    const TValueData& Variable(int index) const { return *list_[static_cast<size_t>(index)].data; }
    TValueData& Variable(int index) { return *list_[static_cast<size_t>(index)].data; }

    // Logs a message when error reports are on.
    void Report(const std::string& message) const;

private:
    struct Entry {
        std::unique_ptr<TValueData> data;
        std::string key;  // lower-cased name; empty for a variable without an array
        size_t keyHash = 0;
    };

    void Append(std::unique_ptr<TValueData> data);
    void Append(std::unique_ptr<TValueData> data, std::string key, size_t keyHash);
    void RemoveAt(size_t pos);
    void Reindex();

    static uint64_t NewStamp();
    static size_t LevelSlot(int level) { return static_cast<uint32_t>(level) % kLevelSlots; }
    static constexpr size_t kLevelSlots = 64;

    uint8_t errorReport_ = 1;
    uint64_t shapeStamp_ = NewStamp();
    uint64_t addStamp_ = shapeStamp_;
    uint64_t levelAddStamps_[kLevelSlots];
    ObjectCallbacks callbacks_;
    std::vector<Entry> list_;
    // Lower-cased name -> positions in list_, ascending.
    // A name whose variables are all gone keeps its (empty) entry, so that routines declaring
    // and dropping the same locals again and again do not allocate for it each time.
    TTextTable<std::vector<uint32_t>> index_;
    // Integer and text variables that went, kept for the next declarations of their kind (the
    // locals of subroutine calls come and go with every call).
    std::vector<std::unique_ptr<TValueData>> spare_;
    static constexpr size_t kMaxSpare = 16;
    static constexpr int32_t kMaxSpareCount = 256;
};

// The calculator's evaluation stack.
class TValueStack {
public:
    explicit TValueStack(size_t minimum = 8) : minimum_(minimum) { items_.reserve(minimum); }
    void Push(const TReturnValue& v) { items_.push_back(v); }
    void Push(TReturnValue&& v) { items_.push_back(std::move(v)); }
    // Popping an empty stack gives a value of kind 4.
    TReturnValue Pop();
    size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }

private:
    size_t minimum_;
    std::vector<TReturnValue> items_;
};

}  // namespace zuv
