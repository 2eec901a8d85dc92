// The jobs of the command line: help, version, the import of a disk image, and the run; each
// prints its result and gives the exit status.
#include <fmt/format.h>

#include <cstdio>
#include <type_traits>
#include <variant>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/cli.hpp"
#include "morvi/app/main/errors.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/core/datadir.hpp"

namespace main {
namespace {

// Jobs whose subsystems this build does not have yet say so, and fail.
int not_in_this_build(std::string_view what) {
    print_error_line(fmt::format("{} is not part of this build yet", what));
    return 1;
}

int import_job(const Path& file, const RunOptions& options) {
    const auto folder = options.data_dir ? options.data_dir : data::default_folder();
    if (!folder) {
        print_error_line("there is no folder for the game data. Give one with --data DIR.");
        return 1;
    }
    if (const auto problem = firstrun::import_disk_image(file, *folder)) {
        print_error_line(disk_problem_line(*problem));
        return 1;
    }
    print_info_line(
        fmt::format("Game data extracted to {}. You can start the game now.", folder->string()));
    return 0;
}

}  // namespace

int usage_error(std::string_view message) {
    print_error_line(fmt::format("{}\nTry 'morvi-app --help'.", message));
    return 2;
}

int run_command(const CommandLine& line) {
    return std::visit(
        [&line](const auto& job) -> int {
            using Job = std::decay_t<decltype(job)>;
            if constexpr (std::is_same_v<Job, command::ShowHelp>) {
                print_info_line(usage_text);
                return 0;
            } else if constexpr (std::is_same_v<Job, command::ShowVersion>) {
                print_info_line(version_line());
                return 0;
            } else if constexpr (std::is_same_v<Job, command::Import>) {
                return import_job(job.file, line.options);
            } else if constexpr (std::is_same_v<Job, command::CheckUpdate>) {
                return not_in_this_build("the update check");
            } else if constexpr (std::is_same_v<Job, command::MakeModule> ||
                                 std::is_same_v<Job, command::ListModules> ||
                                 std::is_same_v<Job, command::AddModule>) {
                return not_in_this_build("ROM module support");
            } else {
                const RunOptions& options = line.options;
                return run_with_error_report([&options] { return run(options); });
            }
        },
        line.command);
}

}  // namespace main
