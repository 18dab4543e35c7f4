// The commands of zuvpack, the tool that packs a game folder into an archive the engine reads,
// lists and extracts archives, and verifies them. main() only hands its arguments over, so tests
// run the same commands in-process.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace zuv::pack {

// Exit codes: 0 done, 1 the command failed (the reason is on `err`), 2 bad usage.
int RunZuvPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zuv::pack
