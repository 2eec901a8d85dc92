// The command line: its splitting on Windows, the options, the job that they choose, and the
// fixed texts of --help and --version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvi/app/update.hpp"
#include "morvi/app/version.hpp"
#include "morvi/base/result.hpp"

struct DiskProblem;

namespace main {

using Path = std::filesystem::path;

// The whole text of --help, without a final newline.
extern const std::string_view usage_text;
// The line of --version, without a newline.
std::string version_line();

// What the command line hands to the run.
struct RunOptions {
    std::optional<Path> data_dir;
    std::optional<Path> disk_image;
    std::optional<std::string> module;  // a module file or id, taken as given
    std::optional<Path> module_file;
    std::optional<std::uint32_t> stage;  // 1..33
    bool debug = false;
    bool no_update_check = false;
    bool operator==(const RunOptions&) const = default;
};

// The options of --make-module.
struct MakeModuleArgs {
    Path input;
    Path output;
    std::string name;
    std::string author;
    std::string version;
    std::string description;
    std::optional<Path> title;
    // True while nothing but the input was given.
    bool at_default() const;
    bool operator==(const MakeModuleArgs&) const = default;
};

// The job the command line chooses.
namespace command {
struct Run {
    bool operator==(const Run&) const = default;
};
struct Import {
    Path file;
    bool operator==(const Import&) const = default;
};
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};
struct CheckUpdate {
    bool operator==(const CheckUpdate&) const = default;
};
struct MakeModule {
    MakeModuleArgs args;
    bool operator==(const MakeModule&) const = default;
};
struct ListModules {
    bool operator==(const ListModules&) const = default;
};
struct AddModule {
    Path file;
    bool operator==(const AddModule&) const = default;
};
}  // namespace command
using Command = std::variant<command::Run, command::Import, command::ShowHelp, command::ShowVersion,
                             command::CheckUpdate, command::MakeModule, command::ListModules,
                             command::AddModule>;

// A parsed command line: the job and the options (the import, module and run jobs read
// `data_dir`; only the run reads the rest).
struct CommandLine {
    Command command;
    RunOptions options;
    bool operator==(const CommandLine&) const = default;
};

// Splits a Windows command line (as UTF-8) by the platform's rules: the program name without
// escapes, then arguments with quotes and backslash runs. The first element is the program
// name; an empty line gives no elements.
std::vector<std::string> split_command_line(std::string_view line);

// The arguments after the program name, checked to be UTF-8; the error names the first that
// is not.
morvi::Result<std::vector<std::string>> arguments_from(int argc, const char* const* argv);

// Parses the arguments after the program name; the error is the usage error's message.
morvi::Result<CommandLine> parse_arguments(const std::vector<std::string>& args);

// A stage number from 1 to 33 ("+7" and "07" are 7), or the message that quotes the text.
morvi::Result<std::uint32_t> parse_stage_option(std::optional<std::string_view> text);

// Prints the usage error with its pointer to --help; the exit status 2.
int usage_error(std::string_view message);
// Runs the chosen job and gives the exit status.
int run_command(const CommandLine& line);
// --check-update: prints the check's text on standard output; 0 when the check worked, else 1.
int check_update_job(const std::function<update::CommandOutcome()>& check);

// Title, hint and, when there is one, the detail, on one line.
std::string disk_problem_line(const DiskProblem& problem);

}  // namespace main
