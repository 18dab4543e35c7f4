/*
 * Passes the arguments after the program name to RunZuvFont and returns its exit code.
 */
#include <iostream>

#include "FontTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zuv::fonttool::RunZuvFont(args, std::cout, std::cerr);
}
