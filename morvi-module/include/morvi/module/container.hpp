// The ROM module file (.mrom): a ZIP archive of a manifest, BPS patches against the player's
// own data, a readme and files of the hack's disk, and its form in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/result.hpp"

struct zip;  // an open archive of the ZIP reader

// One file of the hack's C64 disk, named as the disk stores it (no character-set conversion).
struct DiskFile {
    std::vector<std::uint8_t> name;  // 1 to 16 bytes
    std::vector<std::uint8_t> data;  // at most 32,768 bytes
    friend bool operator==(const DiskFile&, const DiskFile&) = default;
};

// The order of disk files: their names byte by byte, a name that begins another first.
bool disk_name_less(const DiskFile& a, const DiskFile& b);

// The manifest, module.json. Lengths count characters of the UTF-8 text.
struct ModuleMeta {
    std::string name;         // not only white space; at most 24 characters
    std::string author;       // at most 24 characters
    std::string version;      // at most 12 characters
    std::string description;  // at most 200 characters
    std::string base;         // SHA-256 text of the ingame.bin that the patches were made against
    std::optional<std::string> url;     // when present: 1 to 200 characters
    std::optional<std::string> engine;  // when present: 1 to 16 of a-z and 0-9 ("b", "t")
    std::uint64_t format = 1;           // 1, or 2 with disk files or an engine

    // The manifest of a new module: no base, url or engine yet, format 1.
    static ModuleMeta create(std::string name, std::string author, std::string version,
                             std::string description);
    friend bool operator==(const ModuleMeta&, const ModuleMeta&) = default;
};

// The contents of one module file. At least one patch is present (an empty one counts).
struct Module {
    ModuleMeta meta;
    std::vector<DiskFile> disk_files;  // sorted by name, unique; empty in format 1
    std::optional<std::vector<std::uint8_t>> ingame_bps;
    std::optional<std::vector<std::uint8_t>> f2_bps;
    std::optional<std::string> readme;
    friend bool operator==(const Module&, const Module&) = default;
};

namespace container {

inline constexpr std::size_t max_file_size = 1048576;  // the whole file, and each member
inline constexpr std::size_t max_disk_files = 256;
inline constexpr std::size_t max_disk_file_name = 16;
inline constexpr std::size_t max_disk_file_size = 32768;
inline constexpr std::size_t max_disk_data = 524288;  // all disk files together

// Reads a whole module file held in memory; the message names the first fault.
morvi::Result<Module> read_module(std::span<const std::uint8_t> bytes);

// The module file's bytes. Equal modules give identical files (fixed dates and modes), so a
// module travels between players byte for byte. The callers pass modules that check_meta and
// the disk-file limits accept.
std::vector<std::uint8_t> write_module(const Module& module);

// The manifest rules, in their order; the first failure gives its message.
morvi::Result<void> check_meta(const ModuleMeta& meta);

// One member by its exact name: absent without a fault, or its bytes read through the size
// limit, or a message naming the member.
morvi::Result<std::optional<std::vector<std::uint8_t>>> read_entry(zip* archive,
                                                                   std::string_view name);

// A text of the manifest: a string is copied; an absent key or null gives "" when optional.
morvi::Result<std::string> json_string(const nlohmann::json& manifest, std::string_view key,
                                       bool required);

// The disk-file name of a "files/" member: "%" and two hexadecimal digits stand for a byte.
std::optional<std::vector<std::uint8_t>> decode_entry_name(std::string_view member_name);

// A name in messages: between double quotes, with backslash escapes for quotes, backslashes,
// tab, line breaks and the zero byte, and "\u{hex}" for other characters that would not show.
std::string quoted_name(std::string_view text);

// The member name of a disk file: bytes outside 0x21-0x7E and % / : \ become "%XX".
std::string encode_entry_name(std::span<const std::uint8_t> disk_name);

}  // namespace container
