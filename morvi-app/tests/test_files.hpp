// The files that the tests write and read back: bytes written as the program writes them, and
// a file's bytes as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/fileio.hpp"

namespace test_files {

inline void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(fileio::write_atomic(path, bytes));
}

// A view of a text's bytes, without a copy, for as long as the text lives (testkit::text_bytes
// gives a vector of its own).
inline std::span<const std::uint8_t> byte_view(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The text of a file; "<unreadable>", which no test expects, where it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    auto bytes = morvi::read_file(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

// The text of a file, empty where it cannot be read.
inline std::string read_or_empty(const std::filesystem::path& path) {
    auto bytes = morvi::read_file(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace test_files
