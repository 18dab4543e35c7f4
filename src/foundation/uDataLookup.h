// The data lookup: turns a relative game-data name such as "System\etc\Game.dat" into bytes. It
// normalises the name, searches the open packs from the highest number down, consults the hooks
// through which the engine serves virtual "$$$" names, and falls back to loose files under the
// game root only while those hooks are absent. Small results stay in the stream cache.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/uCache.h"
#include "foundation/uDataSource.h"
#include "foundation/uServiceSlot.h"
#include "foundation/uStream.h"

namespace zuv {

class THashFilePack;

inline constexpr int kDataPackCount = 16;
// Streams larger than this are never kept in the stream cache.
inline constexpr size_t kStreamCacheEntryLimit = 0x200000;

// Opens "data0.pack" … "data15.pack" (and their ".hash" indexes) in the folder `root`, an engine
// name under the game root such as "GameData\". False when no pack exists, or at once when a pack
// exists but is damaged (the reason is in DataPackError). On success the lookup becomes the
// current data source (uDataSource.h).
bool OpenDataPacks(const std::string& root);
// Releases every pack and the stream cache, and stops being the current data source.
void CloseDataPacks();
bool HasDataPack(int n);
THashFilePack* DataPack(int n);
// Why the last OpenDataPacks failed (file and reason), for the start-up notice and the log.
const std::string& DataPackError();
// The real folder that holds the packs; empty until a pack was found. Movie files live under it.
const std::filesystem::path& DataRootPath();

// "/" counts as "\", leading separators go, a doubled backslash collapses, and "x\.." pairs are
// removed (leading ".." stay). Letter case is kept.
std::string NormalizeDataName(const std::string& name);
// The form in which pack indexes store a name: normalised and lower-cased.
std::string PackEntryName(const std::string& name);
// The name under which the data exist, or the empty text.
std::string ResolveDataName(const std::string& name);
// A new stream owned by the caller, positioned at 0, or null. A pack entry that cannot be read is
// reported through LogError (naming the entry) and gives null, so no caller has to expect the
// pack read exception.
TMemoryStreamPtr OpenData(const std::string& name);

// Virtual names served by the engine ("$$$…"). Once installed, loose files are only reachable
// through them.
using TDataExistsHook = std::function<bool(const std::string& name)>;
using TDataOpenHook = std::function<TMemoryStreamPtr(const std::string& name)>;
void SetDataHooks(TDataExistsHook exists, TDataOpenHook open);

// Called with the entry name when a pack entry fails its checksum (start-up installs the notice
// that ends the process). Applies to packs already open and to packs opened later.
void SetChecksumFailureNotice(void (*notice)(const std::string& name));

// Null until the packs are opened; created with capacity 0.
TMemoryStreamCache* StreamCache();
void FlushStreamCache();

// The lookup as a data source, for the script reader and every other loader.
TDataSource& DataLookupSource();

// A fresh lookup (no packs, no hooks, no cache, no notice), current while the result lives; its
// end closes the packs and stops it being the current data source.
TServiceLifetime CreateDataLookupService();

}  // namespace zuv
