/*
 * Passes the command line, minus the program name, to RunZuvPack.
 */
#include <iostream>

#include "PackCommands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return zuv::pack::RunZuvPack(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        // Escaped standard exceptions report like a failed command: exit code 1.
        std::cerr << "zuvpack: " << e.what() << "\n";
        return 1;
    }
}
