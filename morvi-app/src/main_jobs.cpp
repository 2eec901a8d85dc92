// The jobs of the command line: help, version, the import of a disk image, and the run; each
// prints its result and gives the exit status.
#include <fmt/format.h>

#include <cstdio>
#include <type_traits>
#include <variant>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/main_cli.hpp"
#include "morvi/core/datadir.hpp"

namespace main {
namespace {

// Jobs whose subsystems this build does not have yet say so, and fail.
int not_in_this_build(std::string_view what) {
    fmt::print(stderr, "morvi-app: {} is not part of this build yet\n", what);
    return 1;
}

int import_job(const Path& file, const RunOptions& options) {
    const auto folder = options.data_dir ? options.data_dir : data::default_folder();
    if (!folder) {
        fmt::print(stderr,
                   "morvi-app: there is no folder for the game data. Give one with --data DIR.\n");
        return 1;
    }
    if (const auto problem = firstrun::import_disk_image(file, *folder)) {
        fmt::print(stderr, "morvi-app: {}\n", disk_problem_line(*problem));
        return 1;
    }
    fmt::print("Game data extracted to {}. You can start the game now.\n", folder->string());
    return 0;
}

// The run up to where this build ends: it finds the game data as the start-up does, then says
// that the window is still missing.
int run_job(const RunOptions& options) {
    if (const auto found = datadir::find_data_folder(options.data_dir)) {
        fmt::print("Game data: {}\n", found->string());
    } else if (const auto folder = datadir::data_folder_or_default(options.data_dir)) {
        fmt::print("No game data found. Asking for the disk image; the data will go to {}\n",
                   folder->string());
        std::fflush(stdout);
        fmt::print(stderr,
                   "morvi-app: the first-start screen is not part of this build yet; import your "
                   "disk image with: morvi-app --import FILE\n");
        return 1;
    } else {
        fmt::print(stderr, "morvi-app: {}\n", datadir::no_data_folder_error());
        return 1;
    }
    std::fflush(stdout);
    return not_in_this_build("the game window");
}

}  // namespace

int usage_error(std::string_view message) {
    fmt::print(stderr, "morvi-app: {}\nTry 'morvi-app --help'.\n", message);
    return 2;
}

int run_command(const CommandLine& line) {
    return std::visit(
        [&line](const auto& job) -> int {
            using Job = std::decay_t<decltype(job)>;
            if constexpr (std::is_same_v<Job, command::ShowHelp>) {
                fmt::print("{}\n", usage_text);
                return 0;
            } else if constexpr (std::is_same_v<Job, command::ShowVersion>) {
                fmt::print("{}\n", version_line());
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
                return run_job(line.options);
            }
        },
        line.command);
}

}  // namespace main
