// zuvanim: builds ".b" animations from a readable JSON description, prints the description of
// any ".b" (so build -> dump -> build gives the same bytes), and checks a ".b" for every problem
// the engine's loader and player would meet.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "animation/AnimationBmpReader.h"

namespace zuv::animtool {

// The command line without the program name; the exit status.
int RunZuvAnim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The description of a file as JSON text. Embedded media are written into `mediaDir` (when not
// empty) and referenced relative to `baseDir`; without a media folder only their sizes are shown.
std::string DescribeAnimation(const TABMPFile& file, const std::string& mediaDir, const std::string& baseDir);
// The file a description gives; media paths are relative to `baseDir`. Throws EZuvError naming
// `descName` and the field when the description is wrong.
TABMPFile ParseDescription(const std::string& json, const std::string& descName, const std::string& baseDir);
// Every problem of the file `name`, one line each; empty when the engine plays it cleanly.
std::vector<std::string> CheckAnimation(const std::string& bytes, const std::string& name);

}  // namespace zuv::animtool
