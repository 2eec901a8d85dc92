// Whole-file reads and the one safe way to write a user file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/result.hpp"

namespace morvi {

// Reads a whole file. The error is the system's text of the I/O error alone (the caller adds
// the file's name the way its message wants it).
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

}  // namespace morvi

namespace fileio {

// Writes the bytes to `path` through `path` + ".tmp" and a rename, creating missing parent
// folders. The path holds either the old file or the complete new one, also after a power
// loss: the temporary file is flushed before the rename and the folder after it. On failure
// the temporary file is removed and the error is the system's text.
morvi::Result<void> write_atomic(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes);

}  // namespace fileio
