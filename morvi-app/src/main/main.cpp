// The program's entry point: the command line chooses one job and the job gives the status.
#include "morvi/app/main/main.hpp"

#include "morvi/app/main/cli.hpp"
#include "morvi/app/program.hpp"
#include "morvi/base/streams.hpp"

namespace main {

// One-shot jobs run without the run's error hook: an internal error there gets the standard
// diagnostic and status 101 from the default.
int main(int argc, char** argv) {
    // Before anything is opened: the program's lines must never reach a file or a connection
    // that took a closed stream's number, nor end the program when their reader has gone.
    morvi::prepare_standard_streams();
    const auto args = arguments_from(argc, argv);
    if (!args) return usage_error(args.error());
    const auto line = parse_arguments(*args);
    if (!line) return usage_error(line.error());
    return run_command(*line);
}

}  // namespace main

int program_main(int argc, char** argv) { return main::main(argc, argv); }
