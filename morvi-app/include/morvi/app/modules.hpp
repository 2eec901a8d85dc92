// The application's side of ROM modules: the installed modules, loading the game with one, and
// the rows of the game list that the menu shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/module/container.hpp"

// One installed module in the ROM MODULES list. The texts are upper case and limited to the
// font's characters.
struct ModuleRow {
    std::string id;  // the module id, 16 lower-case hexadecimal digits
    std::string title;
    std::string author;
    std::string version;
    std::string description;
    bool changes_code = false;  // noted "MAY NOT PLAY AS INTENDED"
    bool is_preview = false;    // the edition preview, noted "NO WIDESCREEN OR NETWORK"

    bool operator==(const ModuleRow&) const = default;
};

struct Settings;

// One installed module, as the modules folder holds it.
struct ModuleEntry {
    // Changed code ranges outside the family's known changes; absent when the module was not
    // applied to the player's game data.
    std::optional<std::size_t> code_changes;
    std::string id;  // 16 lower-case hexadecimal digits
    ModuleMeta meta;
    std::filesystem::path path;
    std::optional<std::string> engine;  // "b", "t", or "c" for the edition preview
    std::size_t file_count = 0;
};

namespace modules {

// Exactly 16 ASCII hexadecimal digits, either letter case.
bool is_module_id(std::string_view text);
// "original" in any letter case; callers test the length (8) first.
bool is_original(std::string_view text);
// The 64-bit number a hexadecimal id spells (an optional leading '+'), big-endian: the form the
// network hello carries. Empty text gives 0; a lone sign, a non-digit or more than 64 bits give
// all ones.
std::array<std::uint8_t, 8> parse_module_id(std::string_view text);

// Title order: names ASCII upper-cased, byte by byte, a prefix first; equal names by id.
bool compare_titles(const ModuleEntry& a, const ModuleEntry& b);

// Every module file of the folder in title order; with a data folder each is applied to the
// player's data to count its unexplained code changes. Unreadable, damaged and foreign files
// are left out; never fails.
std::vector<ModuleEntry> list_modules(const std::filesystem::path& folder,
                                      const std::optional<std::filesystem::path>& data_folder);

// The command line's module option: an id, or an id's first 4 or more digits.
std::optional<ModuleEntry> find_module(const std::filesystem::path& folder, std::string_view text);

// Deletes an installed module (or the stored edition preview) by its id.
morvi::Result<void> remove_module(const std::filesystem::path& folder, std::string_view id);

// The installed file of an id as given. Ids are compared without letter case, as a player on a
// case-blind file system would see them: the exact name, then the lower-case name, then a scan
// of the folder.
std::optional<std::filesystem::path> module_file_path(const std::filesystem::path& folder,
                                                      std::string_view id,
                                                      std::string_view extension);

struct LoadedGame {
    std::string id;                     // empty: the original game
    std::optional<std::string> notice;  // "ROM MODULE COULD NOT BE LOADED"
};

// Puts the game data of the run in place: the player's data changed by the module `id`, or the
// original game when there is none or it cannot be loaded. Fails only when the original game
// data itself cannot be loaded.
morvi::Result<LoadedGame> load_game(const std::optional<std::filesystem::path>& modules_folder,
                                    const std::optional<std::string>& id,
                                    const std::filesystem::path& data_folder, Settings& settings);

}  // namespace modules
