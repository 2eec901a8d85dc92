// The application's side of ROM modules: the installed modules, loading the game with one, and
// the rows of the game list that the menu shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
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

// The menu's notice when a module cannot be played, and the message where no modules folder
// exists.
inline constexpr std::string_view not_loaded_notice = "ROM MODULE COULD NOT BE LOADED";
inline constexpr std::string_view no_folder_text = "there is no folder for the modules";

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

// The Silvara preview's module id: the first 16 digits of the known preview's digest. It names
// the stored disk image and stands for the preview wherever a module id does.
std::string slv_preview_id();
// The stored image keeps this name whether the player gave a D64 or a G64: the loader tells
// them apart by their contents.
inline constexpr std::string_view slv_preview_extension = ".d64";
// Keeps the player's disk image of the known preview, unchanged, as the preview id and ".d64"
// in the folder; a file that is not that preview is refused with the loader's text.
morvi::Result<ModuleEntry> add_slv_preview(const std::filesystem::path& folder,
                                           const std::filesystem::path& path);
// The preview's fixed entry for the stored disk image at `path`.
ModuleEntry slv_preview_info(const std::filesystem::path& path);
// The stored disk image of the preview when it is a regular file; nothing is read.
std::optional<std::filesystem::path> find_slv_preview(const std::filesystem::path& folder);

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

struct MenuState;
enum class ModuleSort : std::uint8_t;

namespace modules {

// A file the player hands over is at most this large; a module from a network peer 1 MiB.
inline constexpr std::uint64_t max_input_file = 8388608;

// The player's file, read whole within the input limit.
morvi::Result<std::vector<std::uint8_t>> read_input_file(const std::filesystem::path& path);
// A module file by its extension ("mrom", any case) or by its ZIP start "PK".
bool is_module_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// "cannot store the module in {path}: {error}".
std::string store_error_text(const std::filesystem::path& path, std::string_view error);
// The name of a module made from a hack, from its file name: capitals, digits and single
// blanks, at most 24 characters, "MY MODULE" when nothing is left.
std::string default_module_name(const std::filesystem::path& path);

// Installs the player's file: a module file is applied to the player's data and stored as this
// program writes it; the preview's disk image is kept as the preview; a hack is made into a
// module first.
morvi::Result<ModuleEntry> install_file(const std::filesystem::path& folder,
                                        const std::filesystem::path& path,
                                        const std::filesystem::path& data_folder);
// Installs a module received from a network peer; an installed file of the same id is kept.
morvi::Result<ModuleEntry> install_received(const std::filesystem::path& folder,
                                            std::span<const std::uint8_t> bytes,
                                            const std::filesystem::path& data_folder);
// A module file named on the command line: installed, told on standard output (or the failure
// on standard error with the notice), and with `remember` kept as the setting `module`.
std::optional<std::string> add_from_command_line(const std::optional<std::filesystem::path>& folder,
                                                 const std::filesystem::path& data_folder,
                                                 std::optional<std::string>& notice,
                                                 const std::filesystem::path& path,
                                                 Settings& settings, bool remember);

// One known module and how popular it is.
struct Popularity {
    std::string id;
    std::uint32_t number = 0;
};
// The built-in table: the edition preview alone, as no other module's id can be known here.
const std::vector<Popularity>& popularity_table();
std::optional<std::uint32_t> popularity(std::string_view id,
                                        const std::vector<Popularity>& table = popularity_table());

// What the order of the game list reads of the settings.
struct GameOrder {
    const std::vector<std::string>& favorites;
    ModuleSort sort;
    const std::map<std::string, std::uint64_t>& last_played;
    const std::vector<Popularity>& table = popularity_table();
};
// Favourites first, then the sort mode, then the title order.
bool compare_games(const GameOrder& order, const ModuleEntry& a, const ModuleEntry& b);
// The rows of the ROM MODULES screen; empty without a modules folder.
std::vector<ModuleRow> build_game_list(const std::optional<std::filesystem::path>& folder,
                                       const std::filesystem::path& data_folder,
                                       const Settings& settings);
// A file dropped on the window or chosen in the open-file dialog: installed (with `preview`, as
// the edition preview's disk image alone), the rows rebuilt and, with a menu open, the new module
// selected on ROM MODULES (or the failure shown there).
void add_dropped_file(const std::optional<std::filesystem::path>& folder,
                      const std::filesystem::path& data_folder, const std::filesystem::path& path,
                      const Settings& settings, MenuState* menu, std::vector<ModuleRow>& rows,
                      bool preview = false);

// An installation of a dropped or chosen file that has ended, with what it gave.
struct DroppedFile {
    std::filesystem::path path;
    morvi::Result<ModuleEntry> installed;
};
// What `add_dropped_file` does once the file is installed or refused: the report, the rows
// rebuilt and the menu brought up to date.
void finish_dropped_file(const DroppedFile& done,
                         const std::optional<std::filesystem::path>& folder,
                         const std::filesystem::path& data_folder, const Settings& settings,
                         MenuState* menu, std::vector<ModuleRow>& rows);

// Installs dropped and chosen files on a worker thread, one at a time in the order they came:
// making a module of a hack boots the game in the runner, which takes seconds, and the window
// keeps drawing and taking input meanwhile. The main loop polls it once per iteration.
class DropInstaller {
public:
    DropInstaller();
    DropInstaller(DropInstaller&&) noexcept;
    DropInstaller& operator=(DropInstaller&&) noexcept;
    ~DropInstaller();

    // Queues the file; it starts at once when nothing else is being installed. With `preview`
    // the file can only become the edition preview.
    void add(const std::filesystem::path& folder, const std::filesystem::path& data_folder,
             const std::filesystem::path& path, bool preview = false);
    // The installation that ended since the last call, if one did; the next queued one starts.
    // A worker that ended without a result (an internal error) gives a failure.
    std::optional<DroppedFile> poll();
    // An installation is running or waiting.
    bool busy() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace modules
