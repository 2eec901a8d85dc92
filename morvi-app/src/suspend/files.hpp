// File helpers that housekeeping and CONTINUE share.
#pragma once

#include <filesystem>
#include <system_error>

namespace suspend::detail {

// Deletes a saved game's file; a folder of that name is left alone, and errors are ignored.
inline void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
    std::filesystem::remove(path, ec);
}

}  // namespace suspend::detail
