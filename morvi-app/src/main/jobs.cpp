// The jobs of the command line: help, version, the import of a disk image, listing and adding
// ROM modules, and the run; each prints its result and gives the exit status.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/cli.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/module_make.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/module/apply.hpp"

namespace main {
namespace {

// Picks the folder from --data when given, else the default, which may itself be absent. The
// import reports a problem only on failure, so an empty result means success. Failures give status
// 1 and success gives 0.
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

// The kind of an installed module as the list job names it.
std::string module_kind(const ModuleEntry& entry) {
    // The checks run in order: engine "c", engine "t", any other engine, then no engine but some
    // files. For example, engine "t" with 12 files gives "YBX game, 12 stage files". An entry with
    // no engine and no files gets an empty text, which the list then leaves out.
    if (entry.engine == "c") return "Silvara preview, local only";
    if (entry.engine == "t") return fmt::format("YBX game, {} stage files", entry.file_count);
    if (entry.engine) {
        return fmt::format("construction-set game, {} stage and monster files", entry.file_count);
    }
    if (entry.file_count > 0) return fmt::format("{} files", entry.file_count);
    return "";
}

// Only the modules folder is required. The data folder is passed on as found, present or not. An
// empty list still succeeds with status 0.
int list_modules_job(const RunOptions& options) {
    const auto folder = datadir::modules_folder();
    if (!folder) {
        print_error_line("there is no folder for the modules.");
        return 1;
    }
    const auto data_folder = datadir::find_data_folder(options.data_dir);
    const auto entries = modules::list_modules(*folder, data_folder);
    std::string text = fmt::format("ROM modules in {}:", folder->string());
    // An empty list still prints its heading, followed by a hint on how to add a module.
    if (entries.empty()) text += "\n  none. Add one with: morvi-app FILE.mrom";
    for (const auto& e : entries) {
        const std::string kind = module_kind(e);
        // Each module on one line, whatever its stored texts hold. The author's part stays
        // when the author is empty, so that a script finds every field where it looks.
        text +=
            fmt::format("\n  {}  {}{}  by {}{}{}", e.id, text::terminal_text(e.meta.name),
                        e.meta.version.empty() ? "" : "  V" + text::terminal_text(e.meta.version),
                        text::terminal_text(e.meta.author),
                        e.code_changes.value_or(0) != 0 ? "  (changes game code)" : "",
                        kind.empty() ? "" : "  (" + kind + ")");
    }
    // The heading and every module line go out as one info line, joined by newlines.
    print_info_line(text);
    return 0;
}

// Both the modules folder and the game data must exist before anything is installed. Each failure
// prints one line and gives status 1.
int add_module_job(const Path& file, const RunOptions& options) {
    const auto folder = datadir::modules_folder();
    if (!folder) {
        print_error_line("there is no folder for the modules.");
        return 1;
    }
    const auto data_folder = datadir::find_data_folder(options.data_dir);
    if (!data_folder) {
        print_error_line(
            "the game data is not there yet: import your .g64 or .d64 first (morvi-app "
            "--import FILE).");
        return 1;
    }
    // The install needs the data folder as well as the modules folder. It returns either the new
    // entry or an error text.
    const auto entry = modules::install_file(*folder, file, *data_folder);
    if (!entry) {
        // The error text goes through terminal_text, as the module's own texts do, with the file
        // name in front.
        print_error_line(fmt::format("{}: {}", file.string(), text::terminal_text(entry.error())));
        return 1;
    }
    print_info_line(
        fmt::format("Added ROM module {} ({})", text::terminal_text(entry->meta.name), entry->id));
    return 0;
}

// What the made module changes, as the make job reports it.
std::string change_report(const modules::MadeModule& made) {
    // At most this many ranges are listed one by one. For example, 15 ranges print 12 lines
    // followed by "... and 3 more".
    constexpr std::size_t listed_ranges = 12;
    const auto& applied = made.applied;
    // A module with an engine and a variant other than variant_ybx returns here. Its report counts
    // disk_files and never looks at the code ranges.
    if (made.module.meta.engine && applied.variant != apply::variant_ybx) {
        return fmt::format(
            "It is a game of the 4K8 construction-set engine, with {} stage, monster and treasure "
            "room files from the disk. The port plays it with its native version of that engine.",
            made.module.disk_files.size());
    }
    // Nothing changed at all means data only.
    if (applied.changed.empty()) return "It changes game data only.";
    // Changes without code ranges belong to a family the port supports, which variant_family
    // names.
    const auto ranges = module::code_changes(applied);
    if (ranges.empty()) {
        return fmt::format(
            "It changes game code the way {} hacks do; the port supports that family, so it "
            "plays as intended.",
            apply::variant_family(applied.variant));
    }
    // The byte total sums every range, including those past the listed ones.
    std::size_t bytes = 0;
    for (const auto& r : ranges) bytes += r.length;
    std::string text = fmt::format(
        "It changes game CODE: {} range(s), {} bytes. The port runs its own version of the code, "
        "so these changes have no effect and the module may not play as intended:",
        ranges.size(), bytes);
    for (std::size_t k = 0; k < ranges.size() && k < listed_ranges; ++k) {
        // The end is inclusive: start $1000 with length 16 prints $1000..$100F.
        text += fmt::format("\n  ${:04X}..${:04X} ({} bytes)", ranges[k].start,
                            ranges[k].start + ranges[k].length - 1, ranges[k].length);
    }
    if (ranges.size() > listed_ranges) {
        text += fmt::format("\n  ... and {} more", ranges.size() - listed_ranges);
    }
    return text;
}

// The input file that the output names, through whatever path; none when they differ.
std::optional<Path> input_named_by_output(const MakeModuleArgs& args) {
    // The title file, when given, is checked as well as the input.
    std::vector<Path> inputs{args.input};
    if (args.title) inputs.push_back(*args.title);
    for (const auto& input : inputs) {
        // The error_code form keeps a missing output file from throwing: it simply compares
        // unequal.
        std::error_code ec;
        // The check compares the files themselves rather than path spellings, so two different
        // paths to one file still match.
        if (std::filesystem::equivalent(args.output, input, ec)) return input;
    }
    return std::nullopt;
}

// The checks run before any reading: output against inputs, then the data folder, then the
// originals. Every failure goes to exit_with_error, and status 0 comes only at the end.
int make_module_job(const MakeModuleArgs& args, const RunOptions& options) {
    // The module would replace the very file it is made from.
    if (const auto input = input_named_by_output(args)) {
        exit_with_error(fmt::format(
            "-o {} is the input file {}: the module would replace it. Give -o another file name.",
            text::terminal_text(args.output.string()), text::terminal_text(input->string())));
    }
    const auto data_folder = datadir::find_data_folder(options.data_dir);
    if (!data_folder) {
        exit_with_error(
            "a module is made against your original game data, which was not found. Start the "
            "game once to extract it, or give the folder with --data DIR.");
    }
    // The pair read here supplies the first two arguments of make_from_file.
    const auto originals = datadir::read_originals(*data_folder);
    if (!originals) exit_with_error(originals.error());
    const auto meta = ModuleMeta::create(args.name, args.author, args.version, args.description);
    const auto made =
        modules::make_from_file(originals->first, originals->second, args.input, args.title, meta);
    if (!made) exit_with_error(text::terminal_text(made.error()));
    // The serialized bytes are written below, and their count is reported.
    const auto bytes = container::write_module(made->module);
    // Through a temporary file beside it: a failed write leaves an earlier module whole.
    if (auto written = fileio::write_atomic(args.output, bytes); !written) {
        exit_with_error(fmt::format("cannot write {}: {}", args.output.string(), written.error()));
    }
    print_info_line(fmt::format("ROM module '{}' ({}) written to {} ({} bytes)",
                                text::terminal_text(made->module.meta.name), made->applied.id,
                                args.output.string(), bytes.size()));
    print_info_line(change_report(*made));
    print_info_line(fmt::format("Add it with: morvi-app {}", args.output.string()));
    return 0;
}

}  // namespace

// Status 2 marks a bad command line, apart from the 1 that a failed job gives.
int usage_error(std::string_view message) {
    print_error_line(fmt::format("{}\nTry 'morvi-app --help'.", message));
    return 2;
}

// The check comes in as a function, which run_command supplies. Its text prints in either case,
// and only success gives 0.
int check_update_job(const std::function<update::CommandOutcome()>& check) {
    const update::CommandOutcome outcome = check();
    print_info_line(outcome.text);
    return outcome.success ? 0 : 1;
}

// The command line holds a variant with one job. Each alternative type selects its own branch at
// compile time. Any type not named above falls to the last branch, which runs the game through
// run_with_error_report.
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
                return check_update_job([] { return update::check_update_command(); });
            } else if constexpr (std::is_same_v<Job, command::ListModules>) {
                return list_modules_job(line.options);
            } else if constexpr (std::is_same_v<Job, command::AddModule>) {
                return add_module_job(job.file, line.options);
            } else if constexpr (std::is_same_v<Job, command::MakeModule>) {
                return make_module_job(job.args, line.options);
            } else {
                // The lambda keeps a reference to the options, which live in line for the whole
                // call.
                const RunOptions& options = line.options;
                return run_with_error_report([&options] { return run(options); });
            }
        },
        line.command);
}

}  // namespace main
