/*
 * Passes the arguments, without the program name, to RunZuvAnim.
 */
#include <iostream>

#include "AnimTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zuv::animtool::RunZuvAnim(args, std::cout, std::cerr);
}
