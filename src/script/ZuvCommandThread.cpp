/*
 * Maps a command's kind and code to the thread it works on, with no state of its own. For `sys`
 * the table names the codes that stay on the executing thread, so a `sys` code missing from it
 * goes to the target; `misc` and `clip` work the other way round and name just their one target
 * command.
 */
#include "script/ZuvCommandThread.h"

#include "script/ZuvObjectKinds.h"

namespace zuv {
namespace {

constexpr int32_t kSysExecuting[] = {
    Cmd("c"),  Cmd("e"),   Cmd("h"),   Cmd("l"),   Cmd("m"),   Cmd("s"),   Cmd("ee"),   Cmd("rr"),  Cmd("ql"),
    Cmd("qs"), Cmd("rsr"), Cmd("fm"),  Cmd("r"),   Cmd("eve"), Cmd("?eve"), Cmd("?mt"), Cmd("?mrd"), Cmd("skp"),
    Cmd("ap"), Cmd("?ap"), Cmd("fc"),  Cmd("?fc"), Cmd("tc"),  Cmd("?tc"),
};

bool Listed(const int32_t* first, const int32_t* last, int32_t code) {
    for (; first != last; ++first)
        if (*first == code) return true;
    return false;
}

}  // namespace

TCommandThread CommandThreadOf(uint8_t kind, int32_t code) {
    switch (kind) {
    case TKindCode::kSys:
        return Listed(std::begin(kSysExecuting), std::end(kSysExecuting), code) ? TCommandThread::Executing
                                                                               : TCommandThread::Target;
    case TKindCode::kDat:
    case TKindCode::kSdat: return TCommandThread::Target;
    case TKindCode::kMisc: return code == Cmd("ptof") ? TCommandThread::Target : TCommandThread::Executing;
    case TKindCode::kClip: return code == Cmd("cb") ? TCommandThread::Target : TCommandThread::Executing;
    // `list` is decided here, as is a kind without a case of its own.
    default: return TCommandThread::Executing;
    }
}

}  // namespace zuv
