// The self-updater's last step: the new program saved beside the running one and swapped in,
// the release page where the program must not replace itself, and what an update leaves
// behind until the next start.
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "morvi/app/errors.hpp"
#include "morvi/app/update.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/streams.hpp"

extern char** environ;

namespace update {

namespace {

namespace fs = std::filesystem;
using namespace install_outcome;

// What the system says of a program file that was replaced while it ran.
constexpr std::string_view deleted_mark = " (deleted)";

// Folders whose programs a package manager keeps up to date.
constexpr std::array<std::string_view, 9> package_managed_folders{
    "/usr/bin", "/usr/lib",   "/usr/libexec", "/usr/sbin", "/bin",
    "/sbin",    "/nix/store", "/snap",        "/app"};

std::string system_text(int error) { return std::generic_category().message(error); }

bool permission_denied(int error) { return error == EACCES || error == EPERM; }

// The new program gets the running program's permission bits, so that it can be started.
fs::perms program_mode(const fs::path& program) {
    std::error_code error;
    const auto status = fs::status(program, error);
    if (error) return fs::perms(0755);
    return status.permissions() & fs::perms::all;
}

InstallOutcome swap_failed(const fs::path& fresh, int error) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    if (permission_denied(error)) return OpenPage{};
    return Failed{fmt::format("could not install the new version: {}", system_text(error))};
}

}  // namespace

morvi::Result<fs::path> program_path() {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return morvi::fail(system_text(errno));
    if (static_cast<std::size_t>(length) == buffer.size()) {
        return morvi::fail(system_text(ENAMETOOLONG));
    }
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    // After an update in this run the running file has lost its name to the new version, and
    // the name is the program's place.
    if (path.ends_with(deleted_mark)) path.resize(path.size() - deleted_mark.size());
    return fs::path(path);
}

fs::path new_program_path(const fs::path& program) {
    return program.parent_path() / ("." + program.filename().string() + ".new");
}

fs::path old_program_path(const fs::path& program) {
    return program.parent_path() / (program.filename().string() + ".old");
}

void remove_leftovers(const fs::path& program) {
    std::error_code ignored;
    fs::remove(old_program_path(program), ignored);
    fs::remove(new_program_path(program), ignored);
}

void remove_leftovers() {
    if (const auto program = program_path()) remove_leftovers(*program);
}

bool is_package_managed(const fs::path& program) {
    for (const std::string_view folder : package_managed_folders) {
        const fs::path prefix(folder);
        auto p = program.begin();
        bool inside = true;
        for (const auto& part : prefix) {
            if (p == program.end() || *p != part) {
                inside = false;
                break;
            }
            ++p;
        }
        if (inside) return true;
    }
    return false;
}

InstallOutcome replace_program(const fs::path& program, std::span<const std::uint8_t> bytes) {
    const fs::path fresh = new_program_path(program);
    const fs::path old = old_program_path(program);
    std::error_code ignored;
    if (const auto saved = fileio::write_flushed(fresh, bytes, program_mode(program)); !saved) {
        fs::remove(fresh, ignored);
        if (permission_denied(saved.error()) || saved.error() == EROFS) return OpenPage{};
        return Failed{
            fmt::format("could not save the new version: {}", system_text(saved.error()))};
    }
    // A leftover of an earlier update; the link that follows decides whether it mattered.
    fs::remove(old, ignored);
    // The old program keeps a second name, then one rename puts the new one in its place: at
    // no moment is the program's name empty.
    if (::link(program.c_str(), old.c_str()) != 0) return swap_failed(fresh, errno);
    if (::rename(fresh.c_str(), program.c_str()) != 0) {
        const int error = errno;
        fs::remove(old, ignored);
        return swap_failed(fresh, error);
    }
    fileio::sync_folder(program.parent_path());
    return Installed{};
}

void open_in_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                         fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const morvi::ChildSignals signals;
    const int started =
        ::posix_spawnp(&pid, "xdg-open", &actions, signals.attributes(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return;
    // Nobody waits for the browser; a detached thread collects its exit so no zombie stays.
    try {
        std::thread([pid] { (void)::waitpid(pid, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
    }
}

void open_release_page(const Release& release, const ProjectLocation& location,
                       const PageOpener& open) {
    main::print_info_line(fmt::format(
        "Version {} is available, but the game cannot install it here. Download it from {}",
        release.tag, release.page_url));
    if (!location.web_prefix.empty() && release.page_url.starts_with(location.web_prefix)) {
        open(release.page_url);
    }
}

void open_release_page(const Release& release) {
    open_release_page(release, project_location(), open_in_browser);
}

}  // namespace update
