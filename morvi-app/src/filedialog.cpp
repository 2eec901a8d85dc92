// The open-file dialog through the desktop's chooser program: zenity, else kdialog. Each is
// started with posix_spawnp and an argument array, its standard output read through a pipe
// with a cap, and its exit status tells a choice from a cancel.
#include "morvi/app/filedialog.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "morvi/app/firstrun.hpp"

extern char** environ;

namespace filedialog {
namespace {

namespace fs = std::filesystem;

// A chosen path is one line; anything longer than this is not a path.
constexpr std::size_t max_output = 65536;

std::string pattern_list(const KindText& text, std::string_view separator) {
    std::string out;
    for (const auto extension : text.extensions) {
        if (!out.empty()) out += separator;
        out += "*.";
        out += extension;
    }
    return out;
}

// What one chooser gave: it could not be started, or it ran and gave a path or nothing (the
// player cancelled, or it failed or printed no path).
struct ChooserRun {
    bool started = false;
    std::optional<fs::path> chosen;
};

ChooserRun run_chooser(const std::vector<std::string>& args) {
    std::array<int, 2> pipe_fds{};
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return {};
    }
    std::string output;
    bool too_long = false;
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto got = ::read(pipe_fds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (output.size() + static_cast<std::size_t>(got) > max_output) {
            too_long = true;
            break;
        }
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Closing our end first lets a chooser that still writes end on the broken pipe.
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (too_long || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {true, std::nullopt};
    if (!output.empty() && output.back() == '\n') output.pop_back();
    if (!output.empty() && output.back() == '\r') output.pop_back();
    if (output.empty()) return {true, std::nullopt};
    return {true, fs::path(output)};
}

}  // namespace

KindText kind_text(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::GameDisk:
            return {"Choose your Dreamhop disk image",
                    "C64 disk image (.g64, .d64)",
                    {"g64", "G64", "d64", "D64"}};
        case FileDialogKind::RomModule:
            return {"Choose a ROM module", "ROM module (.mrom)", {"mrom", "MROM"}};
        case FileDialogKind::PreviewDisk:
            return {
                "Choose the Silvara preview disk image", "C64 disk image (.d64)", {"d64", "D64"}};
    }
    return {"Choose a file", "All files", {"*"}};
}

std::optional<fs::path> start_folder() {
    const auto home = firstrun::home_folder();
    if (!home) return std::nullopt;
    // Absolute, so that the folder can never pass for an option of the chooser.
    std::error_code error;
    auto folder = fs::absolute(*home, error);
    if (error) return std::nullopt;
    const auto downloads = folder / "Downloads";
    if (fs::is_directory(downloads, error)) return downloads;
    return folder;
}

std::vector<std::vector<std::string>> chooser_commands(FileDialogKind kind,
                                                       const std::optional<fs::path>& start) {
    const auto text = kind_text(kind);
    std::vector<std::string> zenity{
        "zenity",
        "--file-selection",
        "--title=" + std::string(text.title),
        "--file-filter=" + std::string(text.filter_name) + " | " + pattern_list(text, " "),
        "--file-filter=All files | *",
    };
    // A trailing separator opens the chooser inside the folder.
    if (start) zenity.push_back("--filename=" + (*start / "").string());
    const std::vector<std::string> kdialog{
        "kdialog",
        "--getopenfilename",
        start ? start->string() : std::string("."),
        pattern_list(text, " ") + "|" + std::string(text.filter_name) + "\n*|All files",
        "--title",
        std::string(text.title),
    };
    return {zenity, kdialog};
}

std::optional<fs::path> choose_file(FileDialogKind kind) {
    // A chooser that cannot be started is skipped; the first one that ran has answered.
    for (const auto& command : chooser_commands(kind, start_folder())) {
        auto run = run_chooser(command);
        if (run.started) return std::move(run.chosen);
    }
    return std::nullopt;
}

}  // namespace filedialog
