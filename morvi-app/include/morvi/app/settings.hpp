// The user's settings and their file, settings.conf in the configuration folder: read by fixed
// per-key rules that never fail, written whole and atomically after every change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/core/menu_sounds.hpp"

// The enumerations are numbered in the order of their file words; other code stores and
// compares these numbers.
enum class ScalingMode : std::uint8_t { Integer = 0, NoBorder = 1, Fill = 2 };
enum class Widescreen : std::uint8_t { On = 0, Off = 1 };
enum class Crt : std::uint8_t { Off = 0, On = 1 };
enum class WinnerRule : std::uint8_t { Score = 0, Furthest = 1 };
enum class Display50Hz : std::uint8_t { Off = 0, Auto = 1 };
enum class PlayMode : std::uint8_t { Original = 0, Enhanced = 1 };
enum class Presentation : std::uint8_t { Modern = 0, Authentic = 1 };
enum class UpdateCheck : std::uint8_t { Off = 0, Auto = 1 };
enum class ModuleSort : std::uint8_t { Popular = 0, Name = 1, LastPlayed = 2 };

// The 23 settings in the order of the file. A default-constructed record holds the defaults.
struct Settings {
    bool fullscreen = false;
    std::uint8_t volume = 10;  // 0 to 10
    bool muted = false;
    ScalingMode scaling = ScalingMode::NoBorder;
    Widescreen widescreen = Widescreen::Off;
    Crt crt = Crt::Off;
    WinnerRule winner = WinnerRule::Score;
    Display50Hz display_50hz = Display50Hz::Auto;
    std::uint8_t music_volume = 10;    // 0 to 10
    std::uint8_t effects_volume = 10;  // 0 to 10
    PlayMode mode = PlayMode::Original;
    bool smooth_motion = true;
    Presentation presentation = Presentation::Modern;
    MenuSounds menu_sounds = MenuSounds::Soft;
    UpdateCheck update_check = UpdateCheck::Auto;
    std::uint64_t last_update_check = 0;  // seconds since 1970-01-01 00:00 UTC
    std::string update_seen;              // a release tag
    std::string module;                   // the module that plays at start; empty: the original
    std::vector<std::string> favorites;   // module ids, 16 lower-case hex digits each
    ModuleSort module_sort = ModuleSort::Popular;
    std::map<std::string, std::uint64_t> last_played;  // game id -> seconds since 1970
    std::map<std::string, std::uint32_t> progress;     // game id -> highest stage reached
    std::string last_address;                          // last typed in JOIN GAME

    // Reads a file's whole content; never fails: bad lines and values fall back by key.
    static Settings parse(std::string_view file);
    // The file's text: the header and one line per key, LF line ends.
    std::string render() const;
    morvi::Result<void> save(const std::filesystem::path& path) const;

    // The id's time of last play (an empty id stores nothing).
    void set_last_played(std::string_view id, std::uint64_t time);
    // The width of the side columns the widescreen setting gives a game, in characters.
    std::uint8_t wide_width() const;

    bool operator==(const Settings&) const = default;
};

struct MenuState;

namespace main {

// Saves the main loop's settings after a change. Without a configuration folder it does
// nothing; a failed write is told on standard error and, with a menu open, as its notice.
void save_settings(const Settings& settings, MenuState* menu);

}  // namespace main

namespace settings {

// settings.conf beside controls.conf; none without a configuration folder.
std::optional<std::filesystem::path> settings_path();

// The record from the file at the path; the defaults, silently, without a path or when the
// file is missing, unreadable, too large or not UTF-8.
Settings load(const std::optional<std::filesystem::path>& path);

// The text of a preference file (settings.conf, controls.conf); none without a path or when
// the file is missing, unreadable, too large or not UTF-8, which callers take as "use the
// defaults" without a word.
std::optional<std::string> read_preference_file(const std::optional<std::filesystem::path>& path);

// A trimmed id, lower-cased: 16 hexadecimal digits or "original"; none for anything else.
std::optional<std::string> normalize_module_id(std::string_view text);

// The accepted (id, number) pairs of a last_played or progress value, in file order.
std::vector<std::pair<std::string, std::uint64_t>> parse_id_counts(std::string_view value);
std::vector<std::pair<std::string, std::uint32_t>> parse_id_counts_u32(std::string_view value);

}  // namespace settings
