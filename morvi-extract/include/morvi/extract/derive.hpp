// The data folder's files: derived from the extracted game, and checked against the built-in
// manifest of their sizes and digests.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/result.hpp"

// One file of the data folder as the manifest expects it.
struct ManifestEntry {
    std::string_view name;
    std::string_view sha256;  // sha256_hex of the file's bytes
    std::uint64_t size = 0;
    bool optional = false;  // the file may be absent
};

namespace derive {

// Every file of the data folder, sorted by name, with the built-in digests.
extern const std::array<ManifestEntry, 8> manifest;

// One derived file.
struct DerivedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool operator==(const DerivedFile&) const = default;
};

// The manifest row of a file name; any other name is an internal error (callers pass only
// manifest names).
const ManifestEntry& manifest_entry(std::string_view name);

// Makes the data files from the 64 KB game image, the title program (disk file "2", which is
// run until it has unpacked its picture) and the optional disk file "ATG". The list is sorted
// by name. Sizes and digests are not checked here: the writer of the folder verifies it.
morvi::Result<std::vector<DerivedFile>> derive_files(
    std::span<const std::uint8_t> image, std::span<const std::uint8_t> title_program,
    std::optional<std::span<const std::uint8_t>> atg);

// The folder's problems in manifest order ("missing {}", "{} has the wrong content"); empty
// means the folder is good. A file is never read beyond its manifest size.
std::vector<std::string> verify_folder(const std::filesystem::path& folder);

// The optional manifest files that are missing from the folder or do not match, in manifest
// order.
std::vector<std::string> missing_optional_files(const std::filesystem::path& folder);

}  // namespace derive
