// The command line: the Windows splitter, the option table, the choice of the job and the
// fixed texts of --help and --version.
#include "morvi/app/main/cli.hpp"

#include <fmt/format.h>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/core/state.hpp"

namespace main {

// The text lists --version twice, and parse_arguments tells the two apart: before any
// --make-module value it shows the version, and after one it is the module's version.
const std::string_view usage_text =
    "Dreamhop (native port)\n"
    "\n"
    "USAGE:\n"
    "    morvi-app [OPTIONS] [FILE]\n"
    "\n"
    "FILE is your disk image (.g64, .d64) or a ROM module (.mrom). Dropping it on the program "
    "works too.\n"
    "\n"
    "FIRST START:\n"
    "    --import FILE      import the game data from your disk image and exit\n"
    "    --data DIR         keep the game data in DIR\n"
    "\n"
    "PLAY:\n"
    "    --stage N          start in stage N (1 to 33), without the menu\n"
    "    --module FILE|ID   play this ROM module this time only\n"
    "    --debug            F1 lives, F2 invulnerable, F3/F4 previous/next stage\n"
    "\n"
    "ROM MODULES (these exit when done):\n"
    "    --list-modules     list the installed modules\n"
    "    --add-module FILE  add a module or a hack's disk image\n"
    "    --make-module INPUT -o OUT.mrom --name NAME [--author A] [--version V] "
    "[--description D] [--title F_2.PRG]\n"
    "                       make a module from a modified game: a hack's disk image, a 64K "
    "image or RAM dump,\n"
    "                       a PRG of disk file 1, a VICE snapshot (.vsf) or a .bps patch. Needs "
    "your game data.\n"
    "\n"
    "UPDATES:\n"
    "    --check-update     check for updates and exit\n"
    "    --no-update-check  never check for updates (also OPTIONS > GENERAL > UPDATE CHECK)\n"
    "\n"
    "OTHER:\n"
    "    -h, --help         show this text\n"
    "    -V, --version      show the version\n"
    "\n"
    "Game data (taken from your disk image on the first start):\n"
    "    Linux    ~/.local/share/morvi-native/data\n"
    "    macOS    ~/Library/Application Support/morvi-native/data\n"
    "    Windows  %APPDATA%\\morvi-native\\data\n"
    "    or a data folder next to the program.\n"
    "Settings, controls and high scores: the morvi-native folder in your configuration "
    "directory.\n"
    "Needs SDL2 (Fedora: sdl2-compat, Debian/Ubuntu: libsdl2-2.0-0, macOS: brew install sdl2).";

std::string version_line() {
    return fmt::format("morvi-app {} (build {})", program_version, build_text);
}

// The input is not checked here, because --make-module sets make_seen whenever it sets the input.
bool MakeModuleArgs::at_default() const {
    return output.empty() && name.empty() && author.empty() && version.empty() &&
           description.empty() && !title;
}

namespace {

// Only space and tab separate arguments; any other white space stays inside one.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The extension of the last path component ("\" and "/" both separate; trailing separators are
// ignored), folded to lower case; empty when there is none.
std::string extension_of(std::string_view arg) {
    while (!arg.empty() && (arg.back() == '/' || arg.back() == '\\')) arg.remove_suffix(1);
    const auto slash = arg.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? arg : arg.substr(slash + 1);
    const auto dot = name.rfind('.');
    // For example, "C:\games\DISK.G64" gives "g64", "archive.tar.gz" gives "gz", and ".hidden",
    // "..", "dir/" and "name" all give an empty extension.
    if (name == ".." || dot == std::string_view::npos || dot == 0) return {};
    return ascii::lower(name.substr(dot + 1));
}

// The text with each broken UTF-8 sequence shown as U+FFFD.
std::string with_replacements(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = utf8::decode(text, pos);
        // Both valid and broken sequences advance by the decoded length, and each broken one adds
        // a single U+FFFD.
        out += decoded.valid ? text.substr(pos, decoded.length) : "\uFFFD";
        pos += decoded.length;
    }
    return out;
}

// True when the text consists of Unicode white space only (or is empty).
bool is_all_white_space(std::string_view text) { return text::trim_white_space(text).empty(); }

// The whole argument list as the parse reads it, one argument at a time.
class ArgumentReader {
public:
    // The reader keeps a reference to the list, so the list must outlive it; parse_arguments keeps
    // both for the whole parse.
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}
    bool done() const { return next_ >= args_.size(); }
    // take does no bounds check, so callers ask done() first.
    const std::string& take() { return args_[next_++]; }
    // The value of an option: the next argument whatever it looks like; none when it is missing
    // or empty.
    std::optional<std::string> value() {
        if (done()) return std::nullopt;
        const std::string& v = take();
        // An empty value counts as missing, so `--data ""` fails with that option's message. A
        // value starting with '-' is accepted as it is, so "--name -x" sets the name to "-x".
        if (v.empty()) return std::nullopt;
        return v;
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
};

}  // namespace

// The first word is the program name and gets simpler rules than the arguments after it; the
// result holds it as its first element, even when it is empty.
std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> out;
    if (line.empty()) return out;
    std::size_t i = 0;
    const std::size_t n = line.size();

    // The program name: quotes only toggle quoting, nothing escapes.
    std::string name;
    bool quoted = false;
    for (; i < n; ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && is_blank(c)) {
            break;
        } else {
            name += c;
        }
    }
    out.push_back(std::move(name));
    while (i < n && is_blank(line[i])) ++i;

    std::string current;
    bool in_quotes = false;
    while (i < n) {
        const char c = line[i];
        // An unquoted blank ends the argument even when it is empty, so `a "" b` gives "a", "",
        // "b". The run of blanks after it is skipped.
        if (is_blank(c) && !in_quotes) {
            out.push_back(std::move(current));
            current.clear();
            while (i < n && is_blank(line[i])) ++i;
        } else if (c == '\\') {
            std::size_t run = 0;
            while (i < n && line[i] == '\\') ++run, ++i;
            if (i < n && line[i] == '"') {
                // Only a run of backslashes that ends at a quote is halved. `\\\"` gives one
                // backslash and a literal quote, `\\"` gives one backslash with the quote still
                // toggling, and `\\x` keeps both backslashes.
                current.append(run / 2, '\\');
                // An odd run escapes the quote; an even one leaves it to act as a quote.
                if (run % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(run, '\\');
            }
        } else if (c == '"' && in_quotes) {
            if (i + 1 == n) break;  // the line ends inside quotes: the argument is kept
            // Inside quotes, a doubled quote adds one quote and stays quoted, so `"a""b"` gives
            // a"b.
            if (line[i + 1] == '"') {
                current += '"';
                i += 2;
            } else {
                in_quotes = false;
                ++i;
            }
        } else if (c == '"') {
            in_quotes = true;
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    // A pending argument is kept when it has text or quoting is still open, so a trailing `""`
    // gives an empty argument.
    if (!current.empty() || in_quotes) out.push_back(std::move(current));
    return out;
}

morvi::Result<std::vector<std::string>> arguments_from(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // argv[0] is skipped, and the error message counts arguments from 1 to match argv.
    for (int i = 1; i < argc; ++i) {
        std::string arg(argv[i]);
        if (!utf8::is_valid(arg)) {
            return morvi::fail(
                fmt::format("argument {} is not valid UTF-8: '{}'", i, with_replacements(arg)));
        }
        args.push_back(std::move(arg));
    }
    return args;
}

morvi::Result<std::uint32_t> parse_stage_option(std::optional<std::string_view> text) {
    // A missing value becomes the empty text, which the parse refuses, so the message shows ''.
    const std::string_view given = text.value_or("");
    const auto refuse = [given] {
        return morvi::fail(fmt::format("--stage needs a number from 1 to {}, not '{}'",
                                       state::stage_count, given));
    };
    const auto value = text::parse_decimal(given, state::stage_count);
    // parse_decimal is given stage_count as its bound, and the check for 1 refuses 0.
    if (!value || *value < 1) return refuse();
    return static_cast<std::uint32_t>(*value);
}

morvi::Result<CommandLine> parse_arguments(const std::vector<std::string>& args) {
    // Run is the job unless one of the job options below chooses another.
    CommandLine out{command::Run{}, {}};
    RunOptions& options = out.options;
    MakeModuleArgs make;
    bool make_seen = false;
    bool list_modules = false;
    std::optional<Path> add_module;
    std::optional<Path> import;
    const auto needs_value = [](const std::string& option) {
        return morvi::fail(fmt::format("{} needs a value", option));
    };

    ArgumentReader reader(args);
    while (!reader.done()) {
        const std::string& arg = reader.take();
        // These three end the parse at once. Later arguments are not read, and only the options
        // collected so far go with the job.
        if (arg == "-h" || arg == "--help") return CommandLine{command::ShowHelp{}, options};
        if (arg == "-V") return CommandLine{command::ShowVersion{}, options};
        if (arg == "--check-update") return CommandLine{command::CheckUpdate{}, options};
        if (arg == "--version" && !make_seen && make.at_default()) {
            return CommandLine{command::ShowVersion{}, options};
        }
        // A value option: the setter of the field it fills and its message when the value is
        // missing.
        const auto take_value = [&reader, &arg, &needs_value](
                                    auto&& set, std::optional<std::string> message =
                                                    std::nullopt) -> morvi::Result<void> {
            auto v = reader.value();
            if (!v) {
                if (message) return morvi::fail(*message);
                return needs_value(arg);
            }
            set(std::move(*v));
            return {};
        };
        morvi::Result<void> taken;
        if (arg == "--import") {
            taken = take_value([&](std::string v) { import = Path(v); },
                               "--import needs the path of a .g64 or .d64 file");
        } else if (arg == "--data") {
            taken = take_value([&](std::string v) { options.data_dir = Path(v); },
                               "--data needs a folder");
        } else if (arg == "--stage" || arg.starts_with("--stage=")) {
            std::optional<std::string> given;
            if (arg == "--stage") {
                // Unlike value(), take() passes an empty or dash-led argument on to the number
                // parse, which refuses it with the text shown.
                if (!reader.done()) given = reader.take();
            } else {
                given = arg.substr(std::string_view("--stage=").size());
            }
            auto stage = parse_stage_option(given);
            if (!stage) return morvi::fail(stage.error());
            options.stage = *stage;
        } else if (arg == "--module") {
            taken = take_value([&](std::string v) { options.module = std::move(v); });
        } else if (arg == "--debug") {
            options.debug = true;
        } else if (arg == "--no-update-check") {
            options.no_update_check = true;
        } else if (arg == "--list-modules") {
            list_modules = true;
        } else if (arg == "--add-module") {
            taken = take_value([&](std::string v) { add_module = Path(v); });
        } else if (arg == "--make-module") {
            taken = take_value([&](std::string v) {
                make.input = Path(v);
                make_seen = true;
            });
        } else if (arg == "-o" || arg == "--output") {
            taken = take_value([&](std::string v) { make.output = Path(v); });
        } else if (arg == "--name") {
            taken = take_value([&](std::string v) { make.name = std::move(v); });
        } else if (arg == "--author") {
            taken = take_value([&](std::string v) { make.author = std::move(v); });
        } else if (arg == "--module-version" || arg == "--version") {
            taken = take_value([&](std::string v) { make.version = std::move(v); });
        } else if (arg == "--description") {
            taken = take_value([&](std::string v) { make.description = std::move(v); });
        } else if (arg == "--title") {
            taken = take_value([&](std::string v) { make.title = Path(v); });
        } else if (arg.starts_with("-psn_")) {
            // A process serial number that one system's launcher adds; not the player's.
        } else {
            // A FILE: the first disk image and the first module file; anything else is unknown.
            const std::string ext = arg.starts_with("-") ? std::string() : extension_of(arg);
            // Text starting with '-' gets no extension, so an unknown option ends as an unknown
            // argument. A second disk image or module file is refused the same way.
            if (!options.disk_image && (ext == "g64" || ext == "d64")) {
                options.disk_image = Path(arg);
            } else if (!options.module_file && ext == "mrom") {
                options.module_file = Path(arg);
            } else {
                return morvi::fail(fmt::format("unknown argument '{}'", arg));
            }
        }
        if (!taken) return morvi::fail(taken.error());
    }

    // When several jobs are asked for, only one runs: --make-module first, then --add-module,
    // --list-modules and --import.
    if (make_seen) {
        // A name of only Unicode white space counts as missing.
        if (make.output.empty() || is_all_white_space(make.name)) {
            return morvi::fail("--make-module needs -o OUT.mrom and --name NAME");
        }
        out.command = command::MakeModule{std::move(make)};
    } else if (!make.at_default()) {
        return morvi::fail(
            "-o, --name, --author, --version, --description and --title belong to --make-module");
    } else if (add_module) {
        out.command = command::AddModule{*add_module};
    } else if (list_modules) {
        out.command = command::ListModules{};
    } else if (import) {
        out.command = command::Import{*import};
    }
    return out;
}

std::string disk_problem_line(const DiskProblem& problem) {
    // Without a detail, the line ends after the hint, with no trailing space.
    if (problem.detail.empty()) return fmt::format("{} {}", problem.title, problem.hint);
    return fmt::format("{} {} {}", problem.title, problem.hint, problem.detail);
}

}  // namespace main
