/*
 * Answers requests for game data in two steps: ResolveDataName settles whether the data exist and
 * under which name, and OpenData then takes the bytes from the stream cache, the packs, the open
 * hook or a loose file, in that order. The state is one TDataLookupState, reached through State().
 * OpenDataPacks fills its packs and cache and, on success, installs its `source` as the current
 * data source; CloseDataPacks undoes this but leaves the hooks and the notice in place.
 */
#include "foundation/uDataLookup.h"

#include <array>
#include <memory>

#include "foundation/ErrorLogLib.h"
#include "foundation/uFilePack.h"
#include "foundation/uMisc.h"
#include "foundation/uServiceSlot.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

class TLookupSource : public TDataSource {
public:
    // The `zuv::` qualification is required: inside the class a plain OpenData would name this
    // member and call itself forever.
    TMemoryStreamPtr OpenData(const std::string& name) override { return zuv::OpenData(name); }
    std::string ResolveDataName(const std::string& name) override { return zuv::ResolveDataName(name); }
};

}  // namespace

struct TDataLookupState {
    // The global data source is a raw pointer and may point at the `source` member, so it is
    // withdrawn before that member dies. A source installed by someone else stays.
    ~TDataLookupState() {
        if (CurrentDataSource() == &source) SetDataSource(nullptr);
    }
    std::array<std::unique_ptr<THashFilePack>, kDataPackCount> packs;
    std::filesystem::path root;
    std::string error;
    TDataExistsHook existsHook;
    TDataOpenHook openHook;
    std::unique_ptr<TMemoryStreamCache> cache;
    void (*notice)(const std::string& name) = nullptr;
    TLookupSource source;
};

namespace {

TServiceSlot<TDataLookupState> gLookup;

TDataLookupState& State() { return gLookup.Get(); }

// Installed on every archive, so that a notice set later reaches packs opened earlier.
void ForwardChecksumFailure(const std::string& name) {
    if (State().notice) State().notice(name);
}

bool IsScriptName(const std::string& name) {
    const std::string lower = LowerCaseName(name);
    return lower.size() >= 2 && lower.compare(lower.size() - 2, 2, ".s") == 0;
}

bool LooseFileExists(const std::string& name) { return platform::GameFileExists(name); }

std::string ForLog(const std::string& text) {
    return platform::IsValidUtf8(text) ? platform::Utf8ToCp932(text) : text;
}

// Fetch works from the stream's current position, hence the rewind before it; the second rewind
// restores position 0, which OpenData owes its caller. Fetch returns a locked entry, and the
// immediate Release gives the lock back so that the entry can be evicted. The size limit also
// keeps the cast to int32_t in range.
void OfferToCache(TMemoryStream* stream, const std::string& name) {
    TMemoryStreamCache* cache = State().cache.get();
    if (!cache || !stream || stream->Size() > kStreamCacheEntryLimit) return;
    stream->Seek(0);
    auto cached = cache->Fetch(*stream, int32_t(stream->Size()), name);
    cache->Release(cached);
    stream->Seek(0);
}

}  // namespace

TServiceLifetime CreateDataLookupService() { return TServiceLifetime::Create(gLookup); }

bool OpenDataPacks(const std::string& root) {
    CloseDataPacks();
    TDataLookupState& st = State();
    st.error.clear();
    st.cache = std::make_unique<TMemoryStreamCache>(0);
    bool opened = false;
    for (int n = 0; n < kDataPackCount; ++n) {
        const std::string base = root + "data" + std::to_string(n);
        auto packPath = platform::FindGamePath(base + ".pack");
        std::error_code ec;
        if (!packPath || !platform::IsRegularFile(*packPath)) continue;
        st.root = std::filesystem::absolute(packPath->parent_path(), ec).lexically_normal();
        auto hashPath = platform::FindGamePath(base + ".hash");
        // A missing hash file becomes an empty path, which makes the pack use the archive's own
        // index. `true` keeps the archive file open between reads.
        auto pack = std::make_unique<THashFilePack>(*packPath, hashPath.value_or(std::filesystem::path()), true);
        // The first damaged pack ends the search: the data source is not installed, and packs with
        // lower numbers stay in `packs` until CloseDataPacks.
        if (pack->OpenFailed()) {
            st.error = ForLog(pack->OpenError());
            return false;
        }
        if (pack->Archive()) pack->Archive()->checksumFailureRoutine = &ForwardChecksumFailure;
        st.packs[size_t(n)] = std::move(pack);
        opened = true;
    }
    if (!opened) {
        st.error = "no data0.pack ... data15.pack in \"" + root + "\" under " + ForLog(platform::GameRoot().string());
        return false;
    }
    SetDataSource(&st.source);
    return true;
}

void CloseDataPacks() {
    TDataLookupState& st = State();
    for (auto& p : st.packs) p.reset();
    st.root.clear();
    st.cache.reset();
    if (CurrentDataSource() == &st.source) SetDataSource(nullptr);
}

bool HasDataPack(int n) { return n >= 0 && n < kDataPackCount && State().packs[size_t(n)] != nullptr; }

// The pointer is borrowed: it dangles after CloseDataPacks, which OpenDataPacks also calls.
THashFilePack* DataPack(int n) { return HasDataPack(n) ? State().packs[size_t(n)].get() : nullptr; }

const std::string& DataPackError() { return State().error; }

const std::filesystem::path& DataRootPath() { return State().root; }

// For "\System\\etc\..\Game.dat" the loop drops the leading separator and the doubled one, giving
// "System\etc\..\Game.dat"; the second part then removes "etc" together with "..", which leaves
// "System\Game.dat". In "a\..\..\b" only the first ".." has a partner, so the result is "..\b".
std::string NormalizeDataName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t len = CharLength(name, i);
        if (len == 2) {
            out.append(name, i, 2);  // a trail byte "\" is part of its character, never a separator
            i += 2;
            continue;
        }
        const char c = name[i] == '/' ? '\\' : name[i];
        ++i;
        if (c == '\\') {
            if (out.empty()) continue;
            out += '\\';
            if (i < name.size() && name[i] == '\\') ++i;
            continue;
        }
        out += c;
    }
    if (out.find("..") == std::string::npos) return out;

    std::vector<std::string> items = SplitText(out, '\\');
    for (size_t i = 0; i < items.size();) {
        if (items[i] == ".." && i > 0 && items[i - 1] != "..") {
            // Erases the folder and the ".." after it. Stepping back puts `i` on the item that
            // followed them, so a further ".." is checked against its new neighbour.
            items.erase(items.begin() + long(i) - 1, items.begin() + long(i) + 1);
            --i;
        } else {
            ++i;
        }
    }
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) joined += '\\';
        joined += items[i];
    }
    return joined;
}

std::string PackEntryName(const std::string& name) { return LowerCaseName(NormalizeDataName(name)); }

std::string ResolveDataName(const std::string& name) {
    if (name.empty()) return std::string();
    const std::string n = NormalizeDataName(name);
    if (n.empty()) return std::string();
    // Loose scripts are never used, and one hides a packed script of the same name.
    if (LooseFileExists(n)) return IsScriptName(n) ? std::string() : n;
    TDataLookupState& st = State();
    for (int k = kDataPackCount - 1; k >= 0; --k)
        if (st.packs[size_t(k)] && st.packs[size_t(k)]->Contains(n)) return n;
    if (st.existsHook && st.existsHook(n)) return n;
    return std::string();
}

TMemoryStreamPtr OpenData(const std::string& name) {
    const std::string r = ResolveDataName(name);
    if (r.empty()) return nullptr;
    TDataLookupState& st = State();
    if (st.cache) {
        // The lookup takes no lock, since `hit` itself keeps the entry's object alive while the
        // caller's own stream is built from it.
        if (auto hit = st.cache->Lookup(r, false, true)) return std::make_unique<TMemoryStream>(hit->Bytes());
    }
    // The highest pack that contains the name decides: if its read gives null or raises, lower
    // packs are not tried. A pack also comes before a loose file of the same name, although
    // ResolveDataName tests the loose file first.
    for (int k = kDataPackCount - 1; k >= 0; --k) {
        THashFilePack* pack = st.packs[size_t(k)].get();
        if (!pack || !pack->Contains(r)) continue;
        TMemoryStreamPtr stream;
        try {
            stream = pack->Read(r);
        } catch (const EPackReadError& e) {
            // Caught here rather than by every loader: the game stops in its error state with the
            // entry named in the log, and the loader sees missing data.
            LogError(std::string(e.what()) + " (" + ForLog(e.Detail()) + ")");
            return nullptr;
        }
        OfferToCache(stream.get(), r);
        return stream;
    }
    // An installed open hook has the last word: even when it gives null, no loose file is tried.
    if (st.openHook) return st.openHook(r);
    if (IsScriptName(r)) return nullptr;
    std::string bytes;
    auto path = platform::FindGamePath(r);
    if (!path || !platform::ReadFileBytes(*path, bytes)) return nullptr;
    return std::make_unique<TMemoryStream>(std::move(bytes));
}

// Empty functions remove the hooks, since both are tested before they are called.
void SetDataHooks(TDataExistsHook exists, TDataOpenHook open) {
    State().existsHook = std::move(exists);
    State().openHook = std::move(open);
}

void SetChecksumFailureNotice(void (*notice)(const std::string& name)) { State().notice = notice; }

TMemoryStreamCache* StreamCache() { return State().cache.get(); }

void FlushStreamCache() {
    if (State().cache) State().cache->Flush();
}

TDataSource& DataLookupSource() { return State().source; }

}  // namespace zuv
