/*
 * Owns the script's objects and passes drawing, timing, mouse events and selection on to them; a
 * separate table maps kind codes to names, groups, factories and command handlers. The objects sit
 * in one list in order of creation, with a name index beside it and a cached priority order
 * derived from it. Click, MouseMove, Draw and Update walk a copied list inside a dispatch, so an
 * object deleted by a callback stays allocated until the outermost dispatch ends. Draw and Update
 * hand the camera to the objects, while pointer positions are taken back through it before hit
 * tests.
 */
#include "script/uZuvObjectManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "foundation/uMisc.h"
#include "script/ZuvObjectKinds.h"

namespace zuv {

// ---- TZuvObjectDataCustom ----------------------------------------------------------------------

TZuvObjectDataCustom::TZuvObjectDataCustom(std::string name, uint8_t kind, uint8_t group)
    : name_(std::move(name)), kind_(kind), group_(group), hash_(static_cast<uint32_t>(TextHash(LowerCaseName(name_)))) {}

void TZuvObjectDataCustom::Reset() { SetTransform(TCameraTransform{}); }
std::string TZuvObjectDataCustom::StateText() { return {}; }
// The base has no state, so saving and loading succeed without touching the stream.
bool TZuvObjectDataCustom::SaveState(TMemoryStream&) { return true; }
bool TZuvObjectDataCustom::LoadState(TMemoryStream&) { return true; }
void TZuvObjectDataCustom::Update(int32_t, int32_t) {}
void TZuvObjectDataCustom::Draw(TARGB8888CellDraw&, int32_t) {}
void TZuvObjectDataCustom::MouseMove(int, int, int, int32_t) {}
// False here and from HitTest and SelectionPoint keeps a plain object from taking clicks, covering
// others or being picked by keyboard.
bool TZuvObjectDataCustom::Click(int, int, int32_t) { return false; }
bool TZuvObjectDataCustom::HitTest(int, int, int32_t) { return false; }
bool TZuvObjectDataCustom::SwapContents(TZuvObjectDataCustom&) { return false; }
std::string TZuvObjectDataCustom::KindName() const { return TZuvObjectKindTable::Instance().NameOf(kind_); }
bool TZuvObjectDataCustom::SelectionPoint(int32_t, TSelectionPoint&) { return false; }

void TZuvObjectDataCustom::SetTransform(const TCameraTransform& t) {
    // The angle counts whole turns: 0.25 becomes pi/2, giving a sine of 1 and a cosine of about 0.
    // Both are recomputed only on a change, because Draw and Update set the transform on each
    // object they reach. The comparison must come before transform_ is overwritten.
    if (t.angle != transform_.angle) {
        double a = t.angle * 2.0 * std::numbers::pi;
        sin_ = std::sin(a);
        cos_ = std::cos(a);
    }
    transform_ = t;
}

// ---- Kind table --------------------------------------------------------------------------------

namespace {

struct TKindRow {
    uint8_t code;
    const char* name;
    uint8_t group;
};

// 35, the plug-in kind, is named by each plug-in.
using K = TKindCode;
using G = TObjectGroup;
// The table's constructor uses each code as an index into kinds_ and kPlainFactories without a
// check, so a new row needs a code below TKindCode::kLimit. Names are matched exactly by ByName
// and must be lower case.
constexpr TKindRow kKinds[] = {
    {K::kSys, "sys", G::kNone},         {K::kDat, "dat", G::kNone},          {K::kSdat, "sdat", G::kNone},
    {K::kSnd, "snd", G::kNone},         {K::kDsnd, "dsnd", G::kNone},        {K::kImg, "img", G::kImage},
    {K::kMsg, "msg", G::kMessage},      {K::kBtn, "btn", G::kButton},        {K::kBar, "bar", G::kButton},
    {K::kEff, "eff", G::kEffect},       {K::kScsr, "scsr", G::kSystemCursor}, {K::kCsr, "csr", G::kCursor},
    {K::kLog, "log", G::kNone},         {K::kCam, "cam", G::kCamera},        {K::kRep, "rep", G::kNone},
    {K::kPath, "path", G::kNone},       {K::kShow, "show", G::kShow},        {K::kFlash, "flash", G::kNone},
    {K::kSimg, "simg", G::kSystemImage}, {K::kSbtn, "sbtn", G::kSystemButton}, {K::kFile, "file", G::kNone},
    {K::kTcp, "tcp", G::kNone},         {K::kDlg, "dlg", G::kNone},          {K::kSlog, "slog", G::kNone},
    {K::kFlog, "flog", G::kNone},       {K::kMath, "math", G::kNone},        {K::kList, "list", G::kNone},
    {K::kCfg, "cfg", G::kNone},         {K::kMisc, "misc", G::kNone},        {K::kInp, "inp", G::kNone},
    {K::kSkey, "skey", G::kNone},       {K::kClip, "clip", G::kNone},        {K::kDlgs, "dlgs", G::kNone},
    {K::kExt, "ext", G::kExtend},
};

// A factory is not told which kind it should make, so there is one instance of this function per
// code.
template <uint8_t Code>
std::unique_ptr<TZuvObjectDataCustom> CreatePlain(TZuvScript&, const std::string& objectName) {
    return CreatePlainObject(Code, objectName);
}

template <size_t... I>
constexpr auto MakeFactories(std::index_sequence<I...>) {
    return std::array<TObjectFactory, sizeof...(I)>{&CreatePlain<static_cast<uint8_t>(I)>...};
}

constexpr auto kPlainFactories = MakeFactories(std::make_index_sequence<TKindCode::kLimit>{});

}  // namespace

// The kinds the interpreter implements itself (ZuvScriptObjectKinds.cpp).
void RegisterInterpreterKinds(TZuvObjectKindTable& table);

// The group comes from the kind table. A code without a named entry still gives an object, in
// group 0.
std::unique_ptr<TZuvObjectDataCustom> CreatePlainObject(uint8_t code, const std::string& objectName) {
    const TZuvObjectKind* k = TZuvObjectKindTable::Instance().ByCode(code);
    return std::make_unique<TZuvObjectDataCustom>(objectName, code, k ? k->group : 0);
}

// Default handler that accepts no command; SetCommands also puts it in place of a null handler.
bool RejectAllCommands(TZuvScript&, int32_t, const TCommandElements&, TZuvObjectDataCustom&) { return false; }

namespace {
TServiceSlot<TZuvObjectKindTable> gKinds;
}

TZuvObjectKindTable& TZuvObjectKindTable::Instance() { return gKinds.Get(); }

TServiceLifetime TZuvObjectKindTable::CreateService() { return TServiceLifetime::Create(gKinds); }

TZuvObjectKindTable::TZuvObjectKindTable() {
    kinds_.resize(kPlainFactories.size());
    for (const TKindRow& r : kKinds) {
        TZuvObjectKind& k = kinds_[r.code];
        k.code = r.code;
        k.name = r.name;
        k.group = r.group;
        k.create = kPlainFactories[r.code];
        k.handler = &RejectAllCommands;
    }
    // Runs after the plain rows are filled in, so whatever it sets for a code wins over them.
    RegisterInterpreterKinds(*this);
}

// Replaces the whole entry, name and group included, unlike SetCommands. Growing the table may
// move its entries, so don't keep a pointer from ByCode or ByName across this call.
void TZuvObjectKindTable::Register(const TZuvObjectKind& kind) {
    if (kind.code >= kinds_.size()) kinds_.resize(kind.code + 1u);
    kinds_[kind.code] = kind;
}

// Leaves the name and group alone, and a null factory keeps the present one. A code that is new to
// the table therefore stays invisible to ByCode until Register gives it a name.
void TZuvObjectKindTable::SetCommands(uint8_t code, TObjectCommandHandler handler, TObjectFactory create) {
    if (code >= kinds_.size()) kinds_.resize(code + 1u);
    TZuvObjectKind& k = kinds_[code];
    k.code = code;
    k.handler = handler ? handler : &RejectAllCommands;
    if (create) k.create = create;
}

const TZuvObjectKind* TZuvObjectKindTable::ByCode(uint8_t code) const {
    // An empty name marks an unused slot, left by resizing or by SetCommands alone.
    if (code >= kinds_.size() || kinds_[code].name.empty()) return nullptr;
    return &kinds_[code];
}

// Stricter than ByCode, since the kind must also have a factory. If two kinds share a name, the
// lower code is found.
const TZuvObjectKind* TZuvObjectKindTable::ByName(const std::string& lowerName) const {
    if (lowerName.empty()) return nullptr;
    for (const TZuvObjectKind& k : kinds_)
        if (!k.name.empty() && k.create && k.name == lowerName) return &k;
    return nullptr;
}

std::string TZuvObjectKindTable::NameOf(uint8_t code) const {
    const TZuvObjectKind* k = ByCode(code);
    return k ? k->name : std::string("none");
}

// ---- TZuvObjectManager -------------------------------------------------------------------------

TZuvObjectManager::TZuvObjectManager(TZuvScript* owner) : owner_(owner) {}

TZuvObjectManager::~TZuvObjectManager() {
    // With the depth at zero, Clear frees the objects directly instead of moving them to the
    // graveyard. Those retired earlier, in a dispatch that has not ended, are freed after it.
    dispatchDepth_ = 0;
    Clear();
    graveyard_.clear();
}

// Takes ownership whatever the result: a duplicate name retires the new object, so the caller must
// not use it after false. Names differing only in case, such as "Logo" and "logo", collide.
bool TZuvObjectManager::Add(std::unique_ptr<TZuvObjectDataCustom> object) {
    if (!object) return false;
    std::string key = LowerCaseName(object->Name());
    if (byName_.count(key)) {
        Retire(std::move(object));
        return false;
    }
    // The raw pointer has to be read before the next line moves the object away.
    byName_.emplace(std::move(key), object.get());
    objects_.push_back(std::move(object));
    dirty_ = true;
    return true;
}

// The index follows creation order and holds only until a deletion, which shifts later objects
// down by one.
int TZuvObjectManager::FindIndex(const std::string& name) const {
    TZuvObjectDataCustom* o = Find(name);
    if (!o) return -1;
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].get() == o) return static_cast<int>(i);
    return -1;
}

TZuvObjectDataCustom* TZuvObjectManager::Find(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto it = byName_.find(LowerCaseName(name));
    return it == byName_.end() ? nullptr : it->second;
}

// The name is not read after Retire, so a caller may pass a reference to the object's own name.
bool TZuvObjectManager::Delete(const std::string& name) {
    TZuvObjectDataCustom* o = Find(name);
    if (!o) return false;
    byName_.erase(LowerCaseName(name));
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i].get() == o) {
            // The object leaves the list before it can be freed, so objects_ holds no empty entry
            // while a destructor runs.
            std::unique_ptr<TZuvObjectDataCustom> owned = std::move(objects_[i]);
            objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
            Retire(std::move(owned));
            break;
        }
    }
    dirty_ = true;
    return true;
}

// Also puts the selection weights and camera back to their defaults, but keeps the screen size.
// Called during a dispatch, it only marks the objects as retired, and the running loop then skips
// them.
void TZuvObjectManager::Clear() {
    byName_.clear();
    // Free from the last to the first, as the objects were made in order.
    while (!objects_.empty()) {
        std::unique_ptr<TZuvObjectDataCustom> o = std::move(objects_.back());
        objects_.pop_back();
        Retire(std::move(o));
    }
    order_.clear();
    priorities_.clear();
    orderedCount_ = 0;
    dirty_ = true;
    weightAlong_ = 1;
    weightAcross_ = 10;
    camera_ = TCameraTransform{};
}

// Needs a non-null object. The mark makes running loops pass over it; outside a dispatch the
// parameter itself frees it on return.
void TZuvObjectManager::Retire(std::unique_ptr<TZuvObjectDataCustom> o) {
    o->retired_ = true;
    if (dispatchDepth_ > 0)
        graveyard_.push_back(std::move(o));
    // else: freed here
}

void TZuvObjectManager::EndDispatch() {
    // Dispatches nest: going from depth 2 to 1 frees nothing, as the outer loop may still hold
    // pointers to the dead objects. A surplus call at depth 0 is ignored.
    if (dispatchDepth_ > 0 && --dispatchDepth_ == 0) {
        // Destroying an object may not reach back into the manager, but take the list first.
        auto dead = std::move(graveyard_);
        graveyard_.clear();
        dead.clear();
    }
}

void TZuvObjectManager::SetSelectionWeights(int32_t along, int32_t across) {
    weightAlong_ = along <= 0 ? 1 : along;
    weightAcross_ = across <= 0 ? 10 : across;
}

bool TZuvObjectManager::InMask(const TZuvObjectDataCustom& o, uint16_t mask) {
    uint8_t g = o.Group();
    // Bit g of the mask selects group g, so group 0 needs bit 0. Groups above 15 have no bit and
    // never match.
    return g <= 15 && (mask >> g & 1u) != 0;
}

const std::vector<size_t>& TZuvObjectManager::PriorityOrder() {
    // The order is reused until something marks it dirty. A priority changed by an object itself
    // is not noticed here before that.
    if (!dirty_ && orderedCount_ == objects_.size()) return order_;
    size_t n = objects_.size();
    priorities_.resize(n);
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        priorities_[i] = objects_[i]->Priority();
        order_[i] = i;
    }
    // Selection of the highest priority for each position, searched from the last position
    // backwards and replaced only by a strictly higher one. Ties therefore come out in this
    // particular order (which decides who gets a click), so no library sort is used here.
    for (size_t i = 0; i < n; ++i) {
        // Example: three objects of equal priority come out as 2, 0, 1, not in plain reverse
        // order, because each swap also moves the entry it displaces. Priorities 5, 9, 5 give 1,
        // 2, 0.
        size_t best = n - 1;
        for (size_t j = n - 1; j > i; --j) {
            if (priorities_[order_[j - 1]] > priorities_[order_[best]]) best = j - 1;
        }
        std::swap(order_[i], order_[best]);
    }
    orderedCount_ = n;
    dirty_ = false;
    return order_;
}

// Undoes the camera in reverse: measure from the screen centre, turn back, divide by the zoom,
// then remove the offset. On an 800 by 600 screen with zoom 2, no rotation and camera x 50, the
// point (500, 300) is 100 right of the centre, becomes 50, and ends as 50 + 400 - 50 = 400, so
// (400, 300).
void TZuvObjectManager::ToObjectSpace(const TZuvObjectDataCustom& o, int x, int y, int& ox, int& oy) const {
    if (o.Priority() >= kScreenFixedPriority) {
        ox = x;
        oy = y;
        return;
    }
    const double cx = screenW_ / 2.0, cy = screenH_ / 2.0;
    double u = x - cx, v = y - cy;
    // Whole turns such as 1.0 or -2.0 leave the point in place and skip the rotation.
    if (camera_.angle != std::floor(camera_.angle)) {
        double a = -camera_.angle * 2.0 * std::numbers::pi;
        double c = std::cos(a), s = std::sin(a);
        double ru = u * c - v * s, rv = u * s + v * c;
        u = ru;
        v = rv;
    }
    // A vanishing zoom would divide by zero; a mirrored (negative) zoom is kept.
    double sx = std::fabs(camera_.sx) < 0.0001 ? 0.001 : camera_.sx;
    double sy = std::fabs(camera_.sy) < 0.0001 ? 0.001 : camera_.sy;
    u /= sx;
    v /= sy;
    double px = u + cx - camera_.x, py = v + cy - camera_.y;
    auto clampInt = [](double d) {
        // Written as a negated comparison so that NaN also lands on the lower limit. Both limits
        // fit an int, which keeps the cast in range.
        if (!(d > -1e9)) return -1000000000;
        if (d > 1e9) return 1000000000;
        return static_cast<int>(std::lround(d));
    };
    ox = clampInt(px);
    oy = clampInt(py);
}

// Callbacks may add or delete objects without disturbing a loop over this copy; added ones are
// first seen on the next pass. The pointers are only sure to stay valid inside a dispatch, so
// callers begin one first.
std::vector<TZuvObjectDataCustom*> TZuvObjectManager::Snapshot(bool priorityOrder) {
    std::vector<TZuvObjectDataCustom*> list;
    list.reserve(objects_.size());
    if (priorityOrder) {
        for (size_t idx : PriorityOrder()) list.push_back(objects_[idx].get());
    } else {
        for (auto& o : objects_) list.push_back(o.get());
    }
    return list;
}

// Runs from the highest priority down and does not stop when an object takes the click. If several
// take it, the last one called is returned.
TZuvObjectDataCustom* TZuvObjectManager::Click(int x, int y, uint16_t groupMask, int32_t layerMask) {
    TZuvObjectDataCustom* taken = nullptr;
    bool blocked = false;
    BeginDispatch();
    for (TZuvObjectDataCustom* o : Snapshot(true)) {
        if (o->retired_ || !InMask(*o, groupMask)) continue;
        // Objects below a blocking one are still called, but with kMissedPoint, so they learn of
        // the click without being hit.
        int ox = kMissedPoint, oy = kMissedPoint;
        if (!blocked) ToObjectSpace(*o, x, y, ox, oy);
        if (o->Click(ox, oy, layerMask)) taken = o;
        // Tested after the object's own Click, so the blocker itself gets the real point. The
        // object may have been deleted by that Click, but the dispatch keeps it allocated.
        if (!blocked && o->BlocksLower() && o->HitTest(ox, oy, layerMask)) blocked = true;
    }
    // Must come before EndDispatch, which may free the object and leave the caller a dangling
    // pointer.
    if (taken && taken->retired_) taken = nullptr;
    EndDispatch();
    return taken;
}

void TZuvObjectManager::MouseMove(int x, int y, int buttons, uint16_t groupMask, int32_t layerMask) {
    bool blocked = false;
    BeginDispatch();
    for (TZuvObjectDataCustom* o : Snapshot(true)) {
        if (o->retired_ || !InMask(*o, groupMask)) continue;
        // As in Click, covered objects still hear of the move, at kMissedPoint.
        int ox = kMissedPoint, oy = kMissedPoint;
        if (!blocked) ToObjectSpace(*o, x, y, ox, oy);
        o->MouseMove(ox, oy, buttons, layerMask);
        if (!blocked && o->BlocksLower() && o->HitTest(ox, oy, layerMask)) blocked = true;
    }
    EndDispatch();
}

// Lists hits from the highest priority down and ends with the first blocker, which is included. It
// walks the live order without a dispatch, so HitTest must not add or delete objects.
std::vector<TZuvObjectDataCustom*> TZuvObjectManager::HitList(int x, int y, uint16_t groupMask, int32_t layerMask) {
    std::vector<TZuvObjectDataCustom*> hits;
    for (size_t idx : PriorityOrder()) {
        TZuvObjectDataCustom* o = objects_[idx].get();
        if (!InMask(*o, groupMask)) continue;
        int ox, oy;
        ToObjectSpace(*o, x, y, ox, oy);
        if (!o->HitTest(ox, oy, layerMask)) continue;
        hits.push_back(o);
        if (o->BlocksLower()) break;
    }
    return hits;
}

// Goes in creation order, not priority order. Objects at or above kScreenFixedPriority are skipped
// unless screenFixed is set.
void TZuvObjectManager::Draw(TARGB8888CellDraw& renderer, int32_t layerMask, uint16_t groupMask, bool screenFixed) {
    BeginDispatch();
    for (TZuvObjectDataCustom* o : Snapshot(false)) {
        if (o->retired_ || !InMask(*o, groupMask)) continue;
        if (o->Priority() < kScreenFixedPriority) {
            o->SetTransform(camera_);
            o->Draw(renderer, layerMask);
        } else if (screenFixed) {
            o->SetTransform(TCameraTransform{});
            o->Draw(renderer, layerMask);
            // Puts the camera back, so that between draws the object holds the same transform as
            // after Update.
            o->SetTransform(camera_);
        }
    }
    EndDispatch();
}

void TZuvObjectManager::Update(int32_t ms, int32_t layerMask, uint16_t groupMask) {
    BeginDispatch();
    for (TZuvObjectDataCustom* o : Snapshot(false)) {
        if (o->retired_ || !InMask(*o, groupMask)) continue;
        o->SetTransform(camera_);
        o->Update(ms, layerMask);
    }
    EndDispatch();
    // Priorities may have changed during the pass, and the cached order cannot tell, so it is
    // rebuilt on next use.
    dirty_ = true;
}

// Points come in creation order, which SelectByTab relies on to settle equal tab numbers.
std::vector<TSelectionPoint> TZuvObjectManager::Candidates(int32_t layerMask) {
    // Groups 1, 2, 3, 7 and 8: images, message windows, buttons and scroll bars, system images
    // and system buttons.
    constexpr uint16_t kSelectable = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 7) | (1u << 8);
    std::vector<TSelectionPoint> points;
    for (auto& o : objects_) {
        if (!InMask(*o, kSelectable)) continue;
        TSelectionPoint p;
        if (o->SelectionPoint(layerMask, p)) points.push_back(p);
    }
    return points;
}

bool TZuvObjectManager::SelectInDirection(int dx, int dy, int px, int py, int32_t layerMask, int& outX, int& outY) {
    if (dx == 0 && dy == 0) return false;
    const bool horizontal = dy == 0, vertical = dx == 0;
    // A straight move weighs distance along it with weightAlong_ and sideways distance with
    // weightAcross_; a diagonal uses weightAlong_ for both. With weights 1 and 10, a point 100
    // right and 20 down scores 100 + 200 = 300 on a move to the right.
    const int64_t wx = horizontal || !vertical ? weightAlong_ : weightAcross_;
    const int64_t wy = vertical || !horizontal ? weightAlong_ : weightAcross_;
    auto score = [&](const TSelectionPoint& p) {
        int64_t ax = std::llabs(int64_t(p.x) - px), ay = std::llabs(int64_t(p.y) - py);
        return ax * wx + ay * wy;
    };
    const TSelectionPoint* best = nullptr;
    int64_t bestScore = 0;
    const TSelectionPoint* nearest = nullptr;
    int64_t nearestScore = 0;
    std::vector<TSelectionPoint> points = Candidates(layerMask);
    for (const TSelectionPoint& p : points) {
        if (p.x < 0 || p.y < 0 || p.x >= screenW_ || p.y >= screenH_) continue;
        int64_t ddx = int64_t(p.x) - px, ddy = int64_t(p.y) - py;
        // A point within 3 pixels on both axes counts as the current position, so the selection
        // does not stay put.
        if (std::llabs(ddx) <= 3 && std::llabs(ddy) <= 3) continue;
        int64_t s = score(p);
        // Kept for points in any direction, as the fallback when none lies ahead.
        if (!nearest || s < nearestScore) {
            nearest = &p;
            nearestScore = s;
        }
        // A positive product means equal signs: dx -1 and ddx -40 give 40. A point level with the
        // start on a requested axis does not count as ahead.
        bool inDirection = (dx == 0 || ddx * dx > 0) && (dy == 0 || ddy * dy > 0);
        if (!inDirection) continue;
        // A candidate almost on the line of movement is preferred strongly.
        bool onAxis = (horizontal && std::llabs(ddy) < 3) || (vertical && std::llabs(ddx) < 3);
        // For example, 100 right and 2 down scores 102 / 4 = 25 instead of 120.
        if (onAxis) s = (std::llabs(ddx) + std::llabs(ddy)) / 4;
        if (!best || s < bestScore) {
            best = &p;
            bestScore = s;
        }
    }
    if (!best) {
        // The fallback is refused when very close. On a horizontal move with weights 1 and 10, a
        // point 4 pixels straight below scores 40 and is refused, while one at 5 pixels scores 50
        // and is taken.
        if (!nearest || nearestScore < 50) return false;
        best = nearest;
    }
    outX = best->x;
    outY = best->y;
    return true;
}

// The sign of step gives the direction, with 0 going backwards, and a size of 100 or more jumps
// between groups of a hundred tab numbers. The outputs are written only on success.
bool TZuvObjectManager::SelectByTab(int step, int px, int py, int32_t layerMask, int& outX, int& outY) {
    std::vector<TSelectionPoint> points = Candidates(layerMask);
    if (points.empty()) return false;
    std::stable_sort(points.begin(), points.end(),
                     [](const TSelectionPoint& a, const TSelectionPoint& b) { return a.tab < b.tab; });
    int current = -1;
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::abs(points[i].x - px) <= 2 && std::abs(points[i].y - py) <= 2) {
            current = static_cast<int>(i);
            break;
        }
    }
    const int n = static_cast<int>(points.size());
    int target;
    // When the pointer is on no candidate, the nearest one is chosen and step is ignored.
    if (current < 0 || n == 1) {
        double bestD = 0;
        target = 0;
        for (int i = 0; i < n; ++i) {
            double d = std::hypot(double(points[i].x) - px, double(points[i].y) - py);
            if (i == 0 || d < bestD) {
                bestD = d;
                target = i;
            }
        }
    } else {
        // Rounds down for negative tabs too: 250 is in group 2, -1 and -100 in group -1, and -101
        // in group -2. Plain division would put -1 into group 0.
        auto group = [](int32_t tab) { return tab >= 0 ? tab / 100 : -((-int64_t(tab) + 99) / 100); };
        bool oneGroup = true;
        for (int i = 1; i < n; ++i)
            if (group(points[i].tab) != group(points[0].tab)) oneGroup = false;
        int dir = step > 0 ? 1 : -1;
        // The single-group case must step singly, as the search below would never find another
        // group and would loop forever.
        if (std::abs(step) < 100 || oneGroup) {
            // Adding n keeps the index from going negative: with n = 5, stepping back from 0 gives
            // (-1 + 5) % 5 = 4.
            target = ((current + dir) % n + n) % n;
        } else {
            // The first candidate of the next (or previous) group of a hundred, wrapping around.
            int64_t g = group(points[current].tab);
            int i = current;
            do {
                i = ((i + dir) % n + n) % n;
            } while (group(points[i].tab) == g);
            // Going backwards enters a group at its end, so walk to its start. With tabs 100, 101,
            // 200, 201 and a jump back from 201, the search stops at 101 and this moves on to 100.
            int64_t tg = group(points[i].tab);
            while (i > 0 && group(points[i - 1].tab) == tg) --i;
            target = i;
        }
    }
    outX = points[target].x;
    outY = points[target].y;
    return true;
}

// Only two different objects of the same kind can swap. The name index and list positions stay as
// they are, but the priority order is rebuilt in case the exchange affected it.
bool TZuvObjectManager::Swap(const std::string& a, const std::string& b) {
    TZuvObjectDataCustom* oa = Find(a);
    TZuvObjectDataCustom* ob = Find(b);
    if (!oa || !ob || oa == ob || oa->Kind() != ob->Kind()) return false;
    bool ok = oa->SwapContents(*ob);
    if (ok) dirty_ = true;
    return ok;
}

}  // namespace zuv
