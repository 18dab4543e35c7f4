// Script objects and the per-thread object manager. A script object is a named wrapper around one
// engine component (or none, for the command-only kinds). The manager owns every object of its
// thread, finds them by name without regard to ASCII case, and walks them each frame for drawing,
// updating, clicks, pointer moves and keyboard selection.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/uServiceSlot.h"
#include "foundation/uStream.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

class TZuvScript;

// A command split into its elements (element 0 is the command name; at least 9 elements).
using TCommandElements = std::vector<std::string>;

// Element i of a command, or the empty text past the elements given (handlers read fixed slots).
inline const std::string kNoCommandElement;
inline const std::string& Element(const TCommandElements& el, size_t i) {
    return i < el.size() ? el[i] : kNoCommandElement;
}

// A point an object offers to keyboard selection.
struct TSelectionPoint {
    int x = 0, y = 0;
    int32_t tab = 0;
};

class TZuvObjectDataCustom {
public:
    TZuvObjectDataCustom(std::string name, uint8_t kind, uint8_t group);
    virtual ~TZuvObjectDataCustom() = default;
    TZuvObjectDataCustom(const TZuvObjectDataCustom&) = delete;
    TZuvObjectDataCustom& operator=(const TZuvObjectDataCustom&) = delete;

    // The operations every kind may override, in their fixed order.
    virtual void Reset();
    virtual std::string StateText();
    virtual bool SaveState(TMemoryStream& s);
    virtual bool LoadState(TMemoryStream& s);
    virtual void Update(int32_t ms, int32_t layerMask);
    virtual void Draw(TARGB8888CellDraw& renderer, int32_t layerMask);
    virtual void MouseMove(int x, int y, int buttons, int32_t layerMask);
    virtual void Reserved() {}
    virtual bool Click(int x, int y, int32_t layerMask);
    virtual void Refresh() {}
    virtual void Restore() {}
    virtual int32_t Priority() const { return -10000; }
    virtual bool HitTest(int x, int y, int32_t layerMask);
    virtual bool BlocksLower() const { return false; }

    // Beyond those: exchanging the wrapped components with an object of the same kind (false
    // when the kind cannot be swapped), the kind name used in messages, and the point offered to
    // keyboard selection (false when the object offers none under that layer mask).
    virtual bool SwapContents(TZuvObjectDataCustom& other);
    virtual std::string KindName() const;
    virtual bool SelectionPoint(int32_t layerMask, TSelectionPoint& out);

    const std::string& Name() const { return name_; }
    uint8_t Kind() const { return kind_; }
    uint8_t Group() const { return group_; }
    void SetGroup(uint8_t g) { group_ = g; }
    uint32_t Hash() const { return hash_; }

    // The transform handed down by the manager (the camera, or the identity for screen-fixed
    // drawing), with the sine and cosine of its angle kept ready.
    void SetTransform(const TCameraTransform& t);
    const TCameraTransform& Transform() const { return transform_; }
    double AngleSin() const { return sin_; }
    double AngleCos() const { return cos_; }

private:
    std::string name_;
    uint8_t kind_;
    uint8_t group_;
    uint32_t hash_;
    TCameraTransform transform_;
    double sin_ = 0, cos_ = 1;
    bool retired_ = false;  // deleted from its manager; freed when the running dispatch ends
    friend class TZuvObjectManager;
};

// ---- Kinds -------------------------------------------------------------------------------------

using TObjectFactory = std::unique_ptr<TZuvObjectDataCustom> (*)(TZuvScript& script, const std::string& objectName);
// Answers whether the kind accepted the command; problems go to the error log.
using TObjectCommandHandler = bool (*)(TZuvScript& script, int32_t code, const TCommandElements& el,
                                       TZuvObjectDataCustom& object);

struct TZuvObjectKind {
    uint8_t code = 0;
    std::string name;  // lower-case creation name, also the kind name in messages
    uint8_t group = 0;
    TObjectFactory create = nullptr;
    TObjectCommandHandler handler = nullptr;
};

// The kind table: creation by name and command routing by code. Every kind of the engine is
// registered from the start; a kind whose subsystem is not built yet creates a plain object and
// accepts no command, so scripts get the interpreter's "unknown command" report for it. The
// subsystem that builds a kind replaces its entry with Register (same code).
class TZuvObjectKindTable {
public:
    // The current table (uServiceSlot.h).
    static TZuvObjectKindTable& Instance();
    // A table holding only the interpreter's own kinds and the plain stand-ins, current while the
    // result lives; the assembly registers the other kinds into it.
    static TServiceLifetime CreateService();
    TZuvObjectKindTable();
    void Register(const TZuvObjectKind& kind);
    // Gives a registered kind its command handler (and its factory, when one is given); the kind
    // keeps its name and group. Setting the same handler again changes nothing.
    void SetCommands(uint8_t code, TObjectCommandHandler handler, TObjectFactory create = nullptr);
    const TZuvObjectKind* ByCode(uint8_t code) const;
    const TZuvObjectKind* ByName(const std::string& lowerName) const;
    // The kind name used in messages; "none" for an unknown code.
    std::string NameOf(uint8_t code) const;

private:
    std::vector<TZuvObjectKind> kinds_;  // indexed by code
};

// A plain object of a kind, with no behaviour of its own.
std::unique_ptr<TZuvObjectDataCustom> CreatePlainObject(uint8_t code, const std::string& objectName);
// A handler that accepts nothing.
bool RejectAllCommands(TZuvScript&, int32_t, const TCommandElements&, TZuvObjectDataCustom&);

// ---- Manager -----------------------------------------------------------------------------------

class TZuvObjectManager {
public:
    explicit TZuvObjectManager(TZuvScript* owner = nullptr);
    ~TZuvObjectManager();

    // False when the object is absent or its name exists already (the object is then freed).
    bool Add(std::unique_ptr<TZuvObjectDataCustom> object);
    int FindIndex(const std::string& name) const;
    TZuvObjectDataCustom* Find(const std::string& name) const;
    bool Delete(const std::string& name);
    void Clear();
    size_t Count() const { return objects_.size(); }
    TZuvObjectDataCustom* At(size_t i) const { return i < objects_.size() ? objects_[i].get() : nullptr; }

    void SetScreenSize(int w, int h) { screenW_ = w; screenH_ = h; }
    void SetCameraTransform(const TCameraTransform& t) { camera_ = t; }
    const TCameraTransform& CameraTransform() const { return camera_; }
    // Values <= 0 give the defaults 1 (along) and 10 (across).
    void SetSelectionWeights(int32_t along, int32_t across);
    int32_t WeightAlong() const { return weightAlong_; }
    int32_t WeightAcross() const { return weightAcross_; }

    // The click walk: returns the last object (in priority order) whose click accepted the point.
    TZuvObjectDataCustom* Click(int x, int y, uint16_t groupMask, int32_t layerMask);
    void MouseMove(int x, int y, int buttons, uint16_t groupMask, int32_t layerMask);
    std::vector<TZuvObjectDataCustom*> HitList(int x, int y, uint16_t groupMask, int32_t layerMask);
    void Draw(TARGB8888CellDraw& renderer, int32_t layerMask, uint16_t groupMask, bool screenFixed);
    void Update(int32_t ms, int32_t layerMask, uint16_t groupMask);

    // Keyboard selection from the pointer (px, py); true with the new pointer position when the
    // pointer should move.
    bool SelectInDirection(int dx, int dy, int px, int py, int32_t layerMask, int& outX, int& outY);
    bool SelectByTab(int step, int px, int py, int32_t layerMask, int& outX, int& outY);

    bool Swap(const std::string& a, const std::string& b);

    // The indices of the objects in priority order (sorted on demand).
    const std::vector<size_t>& PriorityOrder();

    // While a command runs on an object, deletions are deferred so that the object (and any other
    // the command removes) stays valid until the outermost dispatch ends.
    void BeginDispatch() { ++dispatchDepth_; }
    void EndDispatch();

private:
    static bool InMask(const TZuvObjectDataCustom& o, uint16_t mask);
    void ToObjectSpace(const TZuvObjectDataCustom& o, int x, int y, int& ox, int& oy) const;
    void Retire(std::unique_ptr<TZuvObjectDataCustom> o);
    std::vector<TZuvObjectDataCustom*> Snapshot(bool priorityOrder);
    std::vector<TSelectionPoint> Candidates(int32_t layerMask);

    TZuvScript* owner_;
    std::vector<std::unique_ptr<TZuvObjectDataCustom>> objects_;
    std::unordered_map<std::string, TZuvObjectDataCustom*> byName_;  // lower-cased names
    std::vector<size_t> order_;
    std::vector<int32_t> priorities_;
    size_t orderedCount_ = 0;
    bool dirty_ = true;
    TCameraTransform camera_;
    int32_t weightAlong_ = 1, weightAcross_ = 10;
    int screenW_ = 800, screenH_ = 600;
    int dispatchDepth_ = 0;
    std::vector<std::unique_ptr<TZuvObjectDataCustom>> graveyard_;
};

}  // namespace zuv
