// The program's entry point.
#include "morvi/app/main.hpp"

#include <cstdio>

#include "morvi/app/program.hpp"

namespace main {

int main(int /*argc*/, char** /*argv*/) {
    // The command line and the window join here; until then the program says so and stops.
    std::fputs("morvi-app: this build cannot play yet: it has no command line and no window\n",
               stderr);
    return 1;
}

}  // namespace main

int program_main(int argc, char** argv) { return main::main(argc, argv); }
