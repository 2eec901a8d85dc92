// The self-updater's last step: the program file beside its new version, and what an update
// leaves behind until the next start.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "morvi/app/update.hpp"

namespace update {

namespace {

namespace fs = std::filesystem;

// What the system says of a program file that was replaced while it ran.
constexpr std::string_view deleted_mark = " (deleted)";

}  // namespace

morvi::Result<fs::path> program_path() {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return morvi::fail(std::generic_category().message(errno));
    if (static_cast<std::size_t>(length) == buffer.size()) {
        return morvi::fail(std::generic_category().message(ENAMETOOLONG));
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

}  // namespace update
