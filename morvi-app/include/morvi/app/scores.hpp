// High-score tables, one per game, in small text files of the configuration folder, and the
// result of a two-player game with the two entries that it hands to the table.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/fileio.hpp"

struct GameState;
struct MenuState;

// One high-score entry: a name of at most 8 characters of A-Z, 0-9 and space.
struct ScoreEntry {
    std::string name;
    std::uint32_t score = 0;
    std::uint32_t stage = 0;

    bool operator==(const ScoreEntry&) const = default;
};

// At most ten entries, best score first, equal scores in the order they came in, none with
// score 0. Entries come in only through `scores::insert`, which keeps that order.
struct ScoreTable {
    std::vector<ScoreEntry> entries;
    // The scores file existed but could not be read (the reason). Its entries are unknown, so
    // saving this table would destroy them: saves are held back and reported instead.
    std::optional<std::string> unread_file;
    // Entries of this run shown in `entries` that no save could write to the file yet; the
    // next save tries them again, and so do leaving the table and the end of the run.
    std::vector<ScoreEntry> unsaved;

    bool operator==(const ScoreTable&) const = default;
};

// The end of a two-player game as the RESULT screen shows it.
struct TwoPlayerResult {
    std::uint8_t rule = 0;               // the winner rule it was judged by (the `winner` setting)
    std::optional<std::uint8_t> winner;  // index into entries; none for a draw
    std::array<ScoreEntry, 2> entries;   // MORVI (the first player), then FENLA
    std::string text;                    // e.g. "FENLA WINS 7000 TO 5000"

    bool operator==(const TwoPlayerResult&) const = default;
};

namespace scores {

inline constexpr std::size_t max_entries = 10;
// A scores file holds ten short lines; anything much larger is not one.
inline constexpr std::size_t max_file_size = 1 << 20;

// The text without every character other than 0-9, A-F and a-f.
std::string hex_digits(std::string_view text);

// The scores file of a game in the configuration folder: "scores.txt" for the original game
// (the empty id) and for an id without hexadecimal digits, else "scores-{digits}.txt" with the
// id's hexadecimal digits in lower case. Only those digits reach the file name, so no id can
// lead elsewhere. None without a configuration folder.
std::optional<std::filesystem::path> scores_path(std::string_view module_id);

// Reads a scores file; never fails. A missing file is an empty table. A file that exists but
// cannot be read (or is larger than max_file_size) is an empty table marked `unread_file`.
// Lines that are not valid UTF-8 or not "{score} {stage} {name}" are skipped one by one.
ScoreTable load(const std::filesystem::path& path);

// Puts the entry after every entry with a score at least as high and cuts the table to ten.
// The position it took (0 = best), or none when it was refused (score 0, or not in the ten);
// a refused entry leaves the table unchanged.
std::optional<std::size_t> insert(ScoreTable& table, ScoreEntry entry);

// Puts this run's entries into the game's scores file and into the table. Another run on the
// same configuration folder may have saved since this one read the file, so the entries go
// into what the file holds now, one after the other by the rule of `insert`, together with the
// entries that earlier saves could not write, and the file is written back atomically; all
// under the folder's lock, so that two runs saving at once keep both their scores. The saves
// that `kept` holds for files of the same folder go in first, under the same lock. The table
// then shows the file's new contents. The result holds the position each entry took as it went
// in (none: refused).
// A failure, or a save held back because the file could not be read, is reported on standard
// error and, when a menu is open, as its notice "COULD NOT SAVE THE SCORES"; the entries then
// go into the table alone, to be saved next time. Without a configuration folder they go into
// the table alone and nothing else happens. Another run holding the folder's lock longer than
// `wait` fails the save.
std::vector<std::optional<std::size_t>> record(
    ScoreTable& table, std::span<const ScoreEntry> entries, std::string_view module_id,
    MenuState* menu, std::chrono::milliseconds wait = fileio::save_lock_wait,
    fileio::KeptSaves* kept = nullptr);

// Tries again to save the entries that earlier saves could not write (`table.unsaved`), as
// `record` does with no new entry and no menu, so that they do not end with the run. With none
// waiting, the saves that `kept` holds are written alone. A failure is reported on standard
// error.
void save_unsaved(ScoreTable& table, std::string_view module_id,
                  std::chrono::milliseconds wait = fileio::save_lock_wait,
                  fileio::KeptSaves* kept = nullptr);

// The run leaves the table behind (a module switch, a module's game stopped): its unsaved
// entries are tried again, and those that still cannot be written go with their file into
// `kept`, to go in with a later save or at the end of the run. The table keeps none.
void leave_table(ScoreTable& table, std::string_view module_id, fileio::KeptSaves& kept,
                 std::chrono::milliseconds wait = fileio::save_lock_wait);

// The winner rule as a byte: 0 the higher score wins and the stage breaks a tie; 1, and any
// other byte, the furthest stage wins and the score breaks a tie.
inline constexpr std::uint8_t rule_higher_score = 0;
inline constexpr std::uint8_t rule_furthest_stage = 1;

// Judges two entries (MORVI's first) by the rule and words the result.
TwoPlayerResult two_player_result(std::uint8_t rule, std::span<const ScoreEntry, 2> entries);

}  // namespace scores

namespace highscore {

// The two players' entries of a game: the player in play from the live score and stage, the
// other from the save area. MORVI (player 0) first, then FENLA.
std::array<ScoreEntry, 2> two_player_entries(const GameState& state);

TwoPlayerResult two_player_result(std::uint8_t rule, const GameState& state);

}  // namespace highscore
