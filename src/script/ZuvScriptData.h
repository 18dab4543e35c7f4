// The saveable state of a script thread: the thread holds its routines (one per active
// subroutine call, the last one current), each routine its control blocks (block 0 is the routine's
// base block) and its waits. The tree is written as the thread record of a saved game.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

// Block types (saved as one byte with each block).
enum class TBlockType : uint8_t {
    Neutral = 0,
    IfInSkip = 1,     // \if opened inside a skipped region
    IfRun = 2,        // \if branch being executed
    IfSkip = 3,       // \if branch being skipped
    ForInSkip = 4,    // \for opened inside a skipped region
    ForRun = 5,       // \for body being executed
    ForSkip = 6,      // \for body being skipped (condition false or \brk)
    ForContinue = 7,  // \for body skipped until the loop end tests again (\cnt)
    CaseInSkip = 8,   // \case opened inside a skipped region
    CaseRun = 9,      // \case arm being executed
    CaseSkip = 10,    // \case arm being skipped
    RoutineBase = 11, // a routine's base block; its position is the return point of \sub
};

// True for the block types that make their routine skip commands.
inline bool IsSkippingBlock(TBlockType type) {
    using B = TBlockType;
    return type == B::IfInSkip || type == B::IfSkip || type == B::ForInSkip || type == B::ForSkip ||
           type == B::ForContinue || type == B::CaseInSkip || type == B::CaseSkip;
}

// The state of a routine: running, or one of its waits. Saved as one byte with the routine.
enum class TRoutineState : uint8_t {
    Running = 0,
    Play = 1,         // \play: the stop ends in the next loop turn
    Stop = 2,         // \stop: the stop label runs every frame
    Wait = 3,         // \wait
    Click = 4,        // \clk
    Time = 5,         // \time: until the script clock reaches the wait time
    SoundTime = 6,    // \sndt: until a channel's position reaches it
    Message = 7,      // \msg: a window is typing
    MessagePage = 8,  // \msg: a window waits for a page click
    Button = 9,       // \btn
    Wave = 10,        // \wav: until a channel stops
};

inline constexpr int kMaxBlocks = 1024;
inline constexpr int kMaxRoutines = 1024;

class TScriptDataInterface {
public:
    virtual ~TScriptDataInterface() = default;
    virtual bool SaveToStream(TMemoryStream& s) = 0;
    // False on damaged or short data; never reads past the end.
    virtual bool LoadFromStream(TMemoryStream& s) = 0;
};

class TScriptDataListInterface : public TScriptDataInterface {
public:
    bool SaveToStream(TMemoryStream& s) override;
    bool LoadFromStream(TMemoryStream& s) override;
    virtual void Clear();
    virtual TScriptDataInterface* AddNew() = 0;

    int Count() const { return static_cast<int>(items_.size()); }
    TScriptDataInterface* Child(int i) const {
        return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)].get() : nullptr;
    }
    void Delete(int i);
    void DeleteLast();

protected:
    // The fewest bytes one saved child takes, to bound a count read from a save.
    virtual size_t MinChildBytes() const = 0;
    void Append(std::unique_ptr<TScriptDataInterface> child) { items_.push_back(std::move(child)); }

    std::vector<std::unique_ptr<TScriptDataInterface>> items_;
};

class TScriptBlockBase : public TScriptDataInterface {
public:
    bool SaveToStream(TMemoryStream& s) override;
    bool LoadFromStream(TMemoryStream& s) override;
    virtual void Clear();

    std::string file;
    TBlockType type = TBlockType::Neutral;
    std::string label;
    int32_t labelOffset = 0;
    int32_t column = 0;
};

class TScriptBlock : public TScriptBlockBase {
public:
    bool SaveToStream(TMemoryStream& s) override;
    bool LoadFromStream(TMemoryStream& s) override;
    void Clear() override;

    std::array<std::string, 8> values;
};

class TScriptRoutineBase : public TScriptDataListInterface {
public:
    TScriptDataInterface* AddNew() override;

protected:
    size_t MinChildBytes() const override;
};

class TScriptRoutine : public TScriptRoutineBase {
public:
    bool SaveToStream(TMemoryStream& s) override;
    bool LoadFromStream(TMemoryStream& s) override;
    void Clear() override;
    // Appends a block; reports when the routine then holds more than kMaxBlocks.
    TScriptDataInterface* AddNew() override;

    TScriptBlock* Block(int i) const { return static_cast<TScriptBlock*>(Child(i)); }
    TScriptBlock* LastBlock() const { return Block(Count() - 1); }
    TScriptBlock* PushBlock() { return static_cast<TScriptBlock*>(AddNew()); }
    // The highest index of a block of that type, or -1.
    int FindByType(TBlockType type) const;
    bool InSkippedRegion() const;

    std::array<std::string, 16> scope;
    TRoutineState state = TRoutineState::Running;
    int32_t waitTime = 0;
    int32_t extraTime = 0;
    std::string jumpLabel;
    int32_t soundChannel = 0;
    std::string stopLabel;
    std::string stopArgument;
};

class TScriptThreadBase : public TScriptDataListInterface {
public:
    TScriptDataInterface* AddNew() override;

protected:
    size_t MinChildBytes() const override;
};

class TScriptThread : public TScriptThreadBase {
public:
    explicit TScriptThread(std::string name = {}) : name(std::move(name)) {}
    // Appends a routine; reports when the thread then holds more than kMaxRoutines.
    TScriptDataInterface* AddNew() override;
    // The whole record is read into a new list first: a damaged record, one without a routine or
    // with a routine without its base block leaves the thread as it was and gives false.
    bool LoadFromStream(TMemoryStream& s) override;

    TScriptRoutine* Routine(int i) const { return static_cast<TScriptRoutine*>(Child(i)); }
    TScriptRoutine* Current() const { return Routine(Count() - 1); }
    TScriptRoutine* PushRoutine() { return static_cast<TScriptRoutine*>(AddNew()); }
    // The highest routine index whose base block's label equals the name (any ASCII case), or -1.
    int FindByLabel(const std::string& label) const;

    std::string name;
};

}  // namespace zuv
