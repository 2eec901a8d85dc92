// The open-file dialog through the desktop's chooser program: zenity, else kdialog when zenity
// cannot start or fails. Each is started with posix_spawnp and an argument array, its standard
// output read through a pipe with a cap until it exits, and its exit status tells a choice from
// a cancel.
#include "morvi/app/filedialog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "morvi/app/firstrun.hpp"
#include "morvi/base/streams.hpp"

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

// What one chooser gave: it could not be started or failed (the next one is tried), or it
// answered with a path or with nothing (the player cancelled).
struct ChooserRun {
    bool answered = false;
    std::optional<fs::path> chosen;
};

// How often the chooser's output and exit are looked at while it runs.
constexpr int poll_ms = 20;

// Takes what the pipe holds now; false once it is closed, broken or over the cap.
bool take_output(int fd, std::string& output) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got <= 0) return false;
        if (output.size() + static_cast<std::size_t>(got) > max_output) {
            output.assign(max_output + 1, '\0');
            return false;
        }
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

ChooserRun run_chooser(const std::vector<std::string>& args) {
    std::array<int, 2> pipe_fds{};
    if (::pipe2(pipe_fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return {};
    // The chooser's end blocks as a program expects; only ours is read without blocking.
    ::fcntl(pipe_fds[1], F_SETFL, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const morvi::ChildSignals signals;
    const int spawned =
        ::posix_spawnp(&pid, argv[0], &actions, signals.attributes(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return {};
    }
    // The chooser's exit ends the wait, not the end of its output: a helper that it leaves
    // running may hold the pipe open for as long as it likes.
    std::string output;
    int out_fd = pipe_fds[0];
    const auto stop_reading = [&out_fd] {
        // Closing our end lets a chooser that still writes end on the broken pipe.
        ::close(out_fd);
        out_fd = -1;
    };
    int status = 0;
    pid_t ended = 0;
    for (;;) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended < 0 && errno == EINTR) continue;
        if (ended != 0) break;
        if (out_fd >= 0) {
            pollfd readable{out_fd, POLLIN, 0};
            (void)::poll(&readable, 1, poll_ms);
            if (!take_output(out_fd, output)) stop_reading();
        } else {
            ::usleep(poll_ms * 1000);
        }
    }
    // What the chooser wrote before it ended is in the pipe already.
    if (out_fd >= 0) {
        (void)take_output(out_fd, output);
        stop_reading();
    }
    if (ended != pid || !WIFEXITED(status)) return {};
    // 1 is how the choosers tell a cancel; any other failure lets the next one try.
    if (WEXITSTATUS(status) == 1) return {true, std::nullopt};
    if (WEXITSTATUS(status) != 0) return {};
    if (output.size() > max_output) return {true, std::nullopt};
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
    // A chooser that cannot be started or fails is skipped; the first one that answered has
    // the say.
    for (const auto& command : chooser_commands(kind, start_folder())) {
        auto run = run_chooser(command);
        if (run.answered) return std::move(run.chosen);
    }
    return std::nullopt;
}

}  // namespace filedialog
