// The program's entry point: the command line chooses one job and the job gives the status.
#include "morvi/app/main.hpp"

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "morvi/app/main_cli.hpp"
#include "morvi/app/main_errors.hpp"
#include "morvi/app/program.hpp"
#include "morvi/base/internal_error.hpp"

namespace main {
namespace {

// A one-shot job has no window to report in: the standard diagnostic, then status 101.
void one_shot_internal_error(std::string_view text, const std::source_location& where) {
    morvi::print_internal_error(text, where);
    std::fflush(nullptr);
    std::_Exit(internal_error_status);
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = arguments_from(argc, argv);
    if (!args) return usage_error(args.error());
    const auto line = parse_arguments(*args);
    if (!line) return usage_error(line.error());
    if (!std::holds_alternative<command::Run>(line->command)) {
        morvi::set_internal_error_hook(one_shot_internal_error);
    }
    return run_command(*line);
}

}  // namespace main

int program_main(int argc, char** argv) { return main::main(argc, argv); }
