// Saved games: the files that keep a running game across a quit, the identity of the game data
// they belong to, the housekeeping that offers them to the menu, saving on quit and CONTINUE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "morvi/base/result.hpp"

struct Driver;
struct GameState;
struct MenuState;

// One saved game that CONTINUE offers, copied from its header line.
struct SavedGameRow {
    std::uint32_t stage = 0;
    std::uint32_t score = 0;
    std::uint32_t other_score = 0;
    std::uint8_t players = 1;  // 1 or 2
    std::uint8_t player = 0;   // the player in play, whose score `score` is

    bool operator==(const SavedGameRow&) const = default;
};

// Why a saved game was refused; it is deleted, never moved aside.
enum class RemovalReason : std::uint8_t {
    OldVersion = 0,
    OtherGameData = 1,
    Damaged = 2,
};

// The header line at the front of a saved game, its keys in this order.
struct Header {
    std::string app;  // the writing program's version; never compared
    std::uint32_t format = 0;
    std::string module;  // the module id text, empty for the original game
    std::string data;    // the data fingerprint, 16 lower-case hexadecimal digits
    std::uint8_t players = 1;
    std::uint32_t stage = 0;
    std::uint32_t score = 0;
    std::uint8_t player = 0;
    std::uint32_t other_score = 0;  // may be missing: 0

    bool operator==(const Header&) const = default;
};

// What a saved game must match to be continued: the module and everything the engines run on.
struct GameIdentity {
    std::string module;  // the active module's id text, unchanged
    std::string data;    // FNV-1a 64 fingerprint as 16 lower-case hexadecimal digits

    bool operator==(const GameIdentity&) const = default;
};

namespace suspend {

// The format number that this program writes and accepts, and the version it writes.
inline constexpr std::uint32_t saved_format = 8;
inline constexpr std::string_view app_version = "0.6.1";

// The notice of a removal, also printed on standard error.
std::string_view removal_text(RemovalReason reason);

// --- names and places ---

// "suspend[-M]-Np.bin": M the module id's hexadecimal digits lower-cased, N 2 for two players
// and 1 for any other count.
std::string saved_game_file_name(std::string_view module_id, std::uint8_t players);
// The pre-player-count name of a module's one saved game: "suspend[-M].bin".
std::string legacy_file_name(std::string_view module_id);
// Beside controls.conf; none without a configuration folder.
std::optional<std::filesystem::path> saved_game_path(std::string_view module_id,
                                                     std::uint8_t players);

// --- the header line and the score bytes ---

// Reads a header line: an object (unknown keys skipped, `other_score` may be missing) or an
// array of 8 or 9 fields, and nothing but white space after it.
morvi::Result<Header> parse_header(std::string_view text);
// The compact header line, keys in declaration order, without the line feed.
std::string write_header(const Header& header);
// The value of three packed decimal bytes, lowest two digits first; nibbles are not checked.
std::uint32_t bcd_score(std::uint8_t low, std::uint8_t middle, std::uint8_t high);
// The header of a game as it is saved now.
Header header_of(const GameState& game, const GameIdentity& identity);

// --- identity ---

// FNV-1a 64 over length-prefixed items: the six data files, the rule variant byte, then the
// engine-B files (after the item "b") and the ybx files (after "t") when they are active.
GameIdentity game_identity(std::string_view module_id);

// --- the gzip stream ---

// One gzip member with the fixed header bytes, deflate at the fastest level, and the CRC-32 and
// length trailer.
morvi::Result<std::vector<std::uint8_t>> gzip_compress(
    std::span<const std::span<const std::uint8_t>> pieces);

// A saved game opened for reading: the file through a gzip decompressor, read forwards.
class SavedGameReader {
public:
    // Opens a regular file without blocking; an error text otherwise.
    static morvi::Result<SavedGameReader> open(const std::filesystem::path& path);
    SavedGameReader(SavedGameReader&&) noexcept;
    SavedGameReader& operator=(SavedGameReader&&) noexcept;
    ~SavedGameReader();

    // The decompressed bytes up to and including the first line feed, at most `limit` of them;
    // fewer when the stream ends first.
    morvi::Result<std::vector<std::uint8_t>> read_line(std::size_t limit);
    // Everything that is left up to the end of the gzip member, whose CRC-32 and length are
    // then checked, and the end of the file. More than `limit` bytes are an error.
    morvi::Result<std::vector<std::uint8_t>> read_rest(std::size_t limit);

private:
    struct State;
    explicit SavedGameReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// --- housekeeping ---

// The row of an accepted saved game and its reader, positioned after the header line.
struct AcceptedHeader {
    SavedGameRow row;
    SavedGameReader reader;
};

// Checks one saved game against the running game: Damaged, OldVersion or OtherGameData, in
// that order of tests, or the accepted row.
std::variant<AcceptedHeader, RemovalReason> read_header(const std::filesystem::path& path,
                                                        const GameIdentity& identity);
// Moves a legacy file to its current name, deletes every saved game of the module that cannot
// be continued (saying why on standard error and as the menu's first notice), and returns the
// rows of the rest, the one-player row first.
std::vector<SavedGameRow> tidy_saved_games(std::string_view module_id, MenuState* menu);
// Deletes the one-player and the two-player saved game of a module; errors are ignored.
void remove_saved_games(std::string_view module_id);

// --- saving and continuing ---

// Stores copies of the main loop's split-mode drivers (music, effects) in the game.
void store_split_sound(const std::pair<Driver, Driver>& drivers, GameState& game);
// Writes the saved game of a running game; the path written, or an error text.
morvi::Result<std::filesystem::path> save_game(std::string_view module_id,
                                               const GameIdentity& identity, const GameState& game);

// The decompressed content of a saved game may hold at most this much after its header line:
// a real body is a few megabytes, so a file that expands further is damaged.
inline constexpr std::size_t max_body_size = std::size_t{32} << 20;

// A continued game with the row of its header.
struct ResumedGame {
    std::unique_ptr<GameState> game;
    SavedGameRow row;
};
// Reads the saved game at `path` back into a game that fits the running game data and module;
// the file is deleted afterwards whatever the outcome.
std::variant<ResumedGame, RemovalReason> resume_game(std::string_view module_id,
                                                     const std::filesystem::path& path);

}  // namespace suspend
