// The program's entry point: the command line chooses one job and the job gives the status.
#include "morvi/app/main/main.hpp"

#include "morvi/app/main/cli.hpp"
#include "morvi/app/program.hpp"

namespace main {

// One-shot jobs run without the run's error hook: an internal error there gets the standard
// diagnostic and status 101 from the default.
int main(int argc, char** argv) {
    const auto args = arguments_from(argc, argv);
    if (!args) return usage_error(args.error());
    const auto line = parse_arguments(*args);
    if (!line) return usage_error(line.error());
    return run_command(*line);
}

}  // namespace main

int program_main(int argc, char** argv) { return main::main(argc, argv); }
