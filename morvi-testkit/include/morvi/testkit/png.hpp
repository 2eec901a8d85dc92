// Pictures for a person to look at after a test run: frames written as PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "morvi/base/result.hpp"

namespace testkit {

// Writes ARGB8888 pixels (row-major, `width` a row) as an 8-bit RGB PNG; alpha is dropped.
// The file is then read back and decoded: an error unless it gives the same size and pixels,
// so a test that asserts the result asserts a picture a person can open.
morvi::Result<void> write_png(const std::filesystem::path& path,
                              std::span<const std::uint32_t> argb, std::size_t width,
                              std::size_t height);

// The build's folder for such pictures ("test-pictures" beside the tests' temporary folders, or
// in the build folder when no test folder is given), created when missing.
std::filesystem::path picture_folder();

}  // namespace testkit
