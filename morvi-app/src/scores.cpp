// Score tables and their files, and the judging of two-player games.
#include "morvi/app/scores.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include "morvi/app/errors.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/state.hpp"

namespace scores {
namespace {

// Longest name entry_name keeps; longer name fields are cut to this many characters.
constexpr std::size_t name_length = 8;
constexpr std::string_view save_failed_notice = "COULD NOT SAVE THE SCORES";

// An optional single "+" and one or more decimal digits, the whole field, within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view field) {
    // A value above the 32-bit maximum fails here, so the cast below never narrows.
    const auto value = text::parse_decimal(field, std::numeric_limits<std::uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// The first 8 characters of the name field, upper case; any character that a name cannot hold
// becomes a space. The line was checked to be valid UTF-8.
std::string entry_name(std::string_view field) {
    std::string name;
    // Each decoded character adds exactly one character to the name, so a multi-byte character
    // counts as one of the eight and becomes one space: "émile" gives " MILE".
    for (std::size_t pos = 0; pos < field.size() && name.size() < name_length;) {
        const auto decoded = utf8::decode(field, pos);
        pos += decoded.length;
        const char32_t c = decoded.code_point;
        if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) {
            name += static_cast<char>(c);
        } else if (c >= U'a' && c <= U'z') {
            name += static_cast<char>(c - U'a' + U'A');
        } else {
            name += ' ';
        }
    }
    return name;
}

// "{score} {stage} {name}", split at the first two spaces; the name may hold more spaces.
std::optional<ScoreEntry> parse_line(std::string_view line) {
    // A line that is not valid UTF-8 is dropped whole, so entry_name may assume every step decodes
    // a full character.
    if (!utf8::is_valid(line)) return std::nullopt;
    const auto first = line.find(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // An empty field (two spaces in a row, or a leading space) fails to parse, so "100  X" is
    // refused. Example: "1200 5 ANNA B" gives score 1200, stage 5, name "ANNA B".
    const auto score = parse_u32(line.substr(0, first));
    const auto stage = parse_u32(line.substr(first + 1, second - first - 1));
    if (!score || !stage) return std::nullopt;
    // An empty name field, as in "100 2 ", still makes an entry, with an empty name.
    return ScoreEntry{entry_name(line.substr(second + 1)), *score, *stage};
}

// Only a confirmed not_found counts as missing; any other status error leaves the file treated as
// present but unreadable, so it is not overwritten.
bool file_is_missing(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

// The error line is always printed; the menu notice is set only when a menu is given, and kept
// saves pass none.
void report_save_failure(const std::filesystem::path& path, std::string_view why, MenuState* menu) {
    main::print_error_line(fmt::format("could not save the scores to {}: {}", path.string(), why));
    if (menu) menu->notice = std::string(save_failed_notice);
}

using Positions = std::vector<std::optional<std::size_t>>;

// Positions line up index for index with the entries; a refused entry gets an empty position.
// Entries go in one after another, so an earlier one can push a later one down.
Positions insert_all(ScoreTable& table, std::span<const ScoreEntry> entries) {
    Positions positions;
    for (const ScoreEntry& entry : entries) positions.push_back(insert(table, entry));
    return positions;
}

// Writes the same "{score} {stage} {name}" lines that parse_line reads, in table order, so loading
// the file gives back the same table.
fileio::Rewritten file_bytes(const ScoreTable& table) {
    std::string file;
    for (const auto& entry : table.entries) {
        file += fmt::format("{} {} {}\n", entry.score, entry.stage, entry.name);
    }
    const auto bytes = text::as_bytes(file);
    return fileio::Rewritten(std::in_place, bytes.begin(), bytes.end());
}

std::string unread_text(std::string_view why) {
    return fmt::format("the file could not be read ({}), and saving would lose the scores in it",
                       why);
}

struct Saved {
    ScoreTable table;  // what the file holds now, or would hold after a failed write
    // Places of this call's own entries only; the earlier unsaved entries' places are dropped.
    Positions positions;
};

struct SaveFailure {
    std::string why;
    std::optional<std::string> unread_file;  // the file could not be read: why
    std::optional<Saved> unwritten;          // the file was read, its new table not written
};

// Reads the file as it is now, puts the entries in and writes it back, under the folder's lock.
morvi::Result<Saved, SaveFailure> save_under_lock(const std::filesystem::path& path,
                                                  std::span<const ScoreEntry> unsaved,
                                                  std::span<const ScoreEntry> entries,
                                                  std::chrono::milliseconds wait,
                                                  fileio::KeptSaves* kept) {
    // What the rewrite saw, to tell an unreadable file and a failed write from the rest.
    std::optional<std::string> unread;
    // Set only once the callback has merged a readable file, so after a failure it tells a failed
    // write apart from a failed read.
    std::optional<Saved> merged;
    const auto written = fileio::rewrite_under_lock(
        path, wait,
        [&]() -> morvi::Result<fileio::Rewritten> {
            // The file is read again inside the rewrite, so entries another run saved meanwhile
            // are merged in, not overwritten.
            Saved saved{load(path), {}};
            if (const auto& why = saved.table.unread_file) {
                unread = why;
                // A file that exists but cannot be read is never replaced, since its contents
                // would be lost.
                return morvi::fail(unread_text(*why));
            }
            (void)insert_all(saved.table, unsaved);
            saved.positions = insert_all(saved.table, entries);
            auto bytes = file_bytes(saved.table);
            merged = std::move(saved);
            return bytes;
        },
        kept);
    if (!written) {
        return morvi::Unexpected(
            SaveFailure{written.error(), std::move(unread), std::move(merged)});
    }
    return std::move(*merged);
}

// The run's entries that no save has written yet and that the table still shows; one that
// left the ten would be refused by the file as well.
void keep_unsaved(ScoreTable& table, std::span<const ScoreEntry> entries) {
    // Earlier unsaved entries come first, then this call's, matching the order save_under_lock
    // inserts them.
    std::vector<ScoreEntry> waiting = std::move(table.unsaved);
    waiting.insert(waiting.end(), entries.begin(), entries.end());
    // Each waiting entry uses up one equal shown entry, so two equal entries are both kept only if
    // the table shows two; ones that were refused or pushed out are dropped.
    std::vector<ScoreEntry> shown = table.entries;
    table.unsaved.clear();
    for (auto& entry : waiting) {
        const auto at = std::ranges::find(shown, entry);
        if (at == shown.end()) continue;
        shown.erase(at);
        table.unsaved.push_back(std::move(entry));
    }
}

// Entries that no save could write, kept with their file: each attempt puts them into what the
// file holds then.
fileio::KeptSave kept_entries(const std::filesystem::path& path, std::vector<ScoreEntry> entries) {
    // The path and entries are captured by value, so the rewrite does not depend on the table;
    // each call reloads the file and refuses an unreadable one.
    auto rewrite = [path, entries = std::move(entries)]() -> morvi::Result<fileio::Rewritten> {
        ScoreTable table = load(path);
        if (table.unread_file) return morvi::fail(unread_text(*table.unread_file));
        (void)insert_all(table, entries);
        return file_bytes(table);
    };
    return {path, std::move(rewrite),
            [path](const std::string& why) { report_save_failure(path, why, nullptr); }, nullptr};
}

}  // namespace

// Every character that is not a hex digit is dropped: "AB-12" gives "AB12".
std::string hex_digits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (ascii::is_hex_digit(c)) digits += c;
    }
    return digits;
}

// The scores file sits in the same folder as the controls file; without that path there is no
// scores file.
std::optional<std::filesystem::path> scores_path(std::string_view module_id) {
    auto path = datadir::controls_conf_path();
    if (!path) return std::nullopt;
    const std::string digits = ascii::lower(hex_digits(module_id));
    // Example: module id "3F-a0" gives "scores-3fa0.txt"; an id with no hex digits gives the
    // shared "scores.txt".
    path->replace_filename(digits.empty() ? "scores.txt" : "scores-" + digits + ".txt");
    return path;
}

// Never fails: a missing file gives an empty table with no reason, while a present file that
// cannot be read, or is too large, gives an empty table with unread_file set.
ScoreTable load(const std::filesystem::path& path) {
    ScoreTable table;
    const auto read = morvi::read_file_limited(path, max_file_size);
    if (!read) {
        if (!file_is_missing(path)) table.unread_file = read.error();
        return table;
    }
    if (!read->fits()) {
        table.unread_file = fmt::format("the file is larger than {} bytes", max_file_size);
        return table;
    }
    const std::string_view text(reinterpret_cast<const char*>(read->bytes.data()),
                                read->bytes.size());
    // A last line without a newline is still read; after a final newline start reaches the end, so
    // no empty line is parsed.
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        // A carriage return is stripped only before a newline; on an unterminated last line it
        // stays and becomes a trailing space in the name.
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        // Lines go through insert, so the file's order does not matter and zero scores and entries
        // beyond the kept places are dropped.
        if (auto entry = parse_line(line)) (void)insert(table, std::move(*entry));
        start = end + 1;
    }
    return table;
}

std::optional<std::size_t> insert(ScoreTable& table, ScoreEntry entry) {
    if (entry.score == 0) return std::nullopt;
    std::size_t position = 0;
    // Equal scores are passed over, so a new tie ranks below the older ones: inserting 300 into
    // 500, 300, 300 gives position 3.
    while (position < table.entries.size() && table.entries[position].score >= entry.score) {
        ++position;
    }
    // An entry that would land past the last kept place is refused and the table is left
    // unchanged.
    if (position >= max_entries) return std::nullopt;
    table.entries.insert(table.entries.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(entry));
    // The insert may leave one entry too many; the lowest one is cut off.
    if (table.entries.size() > max_entries) table.entries.resize(max_entries);
    return position;
}

Positions record(ScoreTable& table, std::span<const ScoreEntry> entries, std::string_view module_id,
                 MenuState* menu, std::chrono::milliseconds wait, fileio::KeptSaves* kept) {
    const auto path = scores_path(module_id);
    // Without a scores path the entries only go into the table in memory and are not kept for a
    // later save.
    if (!path) return insert_all(table, entries);
    auto saved = save_under_lock(*path, table.unsaved, entries, wait, kept);
    if (!saved) {
        const SaveFailure& failure = saved.error();
        report_save_failure(*path, failure.why, menu);
        // Keeps the reason the file could not be read, for later saves and the menu.
        if (failure.unread_file) table.unread_file = failure.unread_file;
        Positions positions;
        if (failure.unwritten) {
            // The table shows what the file would hold; this run's entries wait in it.
            table.entries = failure.unwritten->table.entries;
            table.unread_file.reset();
            positions = failure.unwritten->positions;
        } else {
            // Nothing was read, so this run's entries go into the table it already had.
            positions = insert_all(table, entries);
        }
        keep_unsaved(table, entries);
        return positions;
    }
    // The table becomes the merged contents just written, so entries that were waiting now live
    // only in its entries.
    table = std::move(saved->table);
    return std::move(saved->positions);
}

void save_unsaved(ScoreTable& table, std::string_view module_id, std::chrono::milliseconds wait,
                  fileio::KeptSaves* kept) {
    // Waiting entries are retried through record with no new entries; otherwise any kept saves are
    // written.
    if (!table.unsaved.empty()) {
        (void)record(table, {}, module_id, nullptr, wait, kept);
    } else if (kept && !kept->empty()) {
        kept->write(wait);
    }
}

void leave_table(ScoreTable& table, std::string_view module_id, fileio::KeptSaves& kept,
                 std::chrono::milliseconds wait) {
    save_unsaved(table, module_id, wait, &kept);
    // Entries that still could not be written are handed to the kept saves with their path, and
    // the table's list is emptied; without a path they stay in the table.
    if (table.unsaved.empty()) return;
    if (const auto path = scores_path(module_id)) {
        kept.keep(kept_entries(*path, std::exchange(table.unsaved, {})));
    }
}

TwoPlayerResult two_player_result(std::uint8_t rule, std::span<const ScoreEntry, 2> entries) {
    const bool by_score = rule == rule_higher_score;
    // Under the score rule, score decides and stage breaks ties; under any other rule the two
    // swap, and std::pair compares them in that order.
    const auto primary = [&](const ScoreEntry& e) { return by_score ? e.score : e.stage; };
    const auto secondary = [&](const ScoreEntry& e) { return by_score ? e.stage : e.score; };

    TwoPlayerResult result{rule, std::nullopt, {entries[0], entries[1]}, {}};
    const auto key0 = std::pair(primary(entries[0]), secondary(entries[0]));
    const auto key1 = std::pair(primary(entries[1]), secondary(entries[1]));
    // A draw needs both values equal; the text shows only the deciding value.
    if (key0 == key1) {
        result.text = by_score ? fmt::format("A DRAW AT {}", entries[0].score)
                               : fmt::format("A DRAW AT STAGE {}", entries[0].stage);
        return result;
    }
    const std::uint8_t winner = key0 > key1 ? 0 : 1;
    result.winner = winner;
    const ScoreEntry& w = entries[winner];
    const ScoreEntry& l = entries[1 - winner];
    const bool primaries_differ = key0.first != key1.first;
    if (by_score) {
        // Example, score rule: both at 1200, stages 5 and 4, player 0 wins and the text is "MORVI
        // WINS ON STAGE 5 TO 4".
        result.text = primaries_differ
                          ? fmt::format("{} WINS {} TO {}", w.name, w.score, l.score)
                          : fmt::format("{} WINS ON STAGE {} TO {}", w.name, w.stage, l.stage);
    } else {
        result.text = primaries_differ
                          ? fmt::format("{} WINS STAGE {} TO {}", w.name, w.stage, l.stage)
                          : fmt::format("{} WINS ON SCORE {} TO {}", w.name, w.score, l.score);
    }
    return result;
}

}  // namespace scores

namespace highscore {
namespace {

// Player 0 and player 1, in the order of the entries.
constexpr std::array<std::string_view, 2> player_names{"MORVI", "FENLA"};

// Six BCD digits, least significant pair first.
std::uint32_t bcd_score(std::uint8_t low, std::uint8_t mid, std::uint8_t high) {
    // Example: bytes 0x50, 0x12, 0x00 give 50 + 1200 + 0 = 1250.
    return morvi::bcd_value(low) + 100u * morvi::bcd_value(mid) + 10000u * morvi::bcd_value(high);
}

}  // namespace

std::array<ScoreEntry, 2> two_player_entries(const GameState& state) {
    std::array<ScoreEntry, 2> entries;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        auto& entry = entries[p];
        entry.name = player_names[p];
        // The player whose turn it is has live score and stage in the state; the other player's
        // values come from the save area.
        if (state.player == p) {
            entry.score = bcd_score(state.score_bcd[0], state.score_bcd[1], state.score_bcd[2]);
            entry.stage = state.stage;
        } else {
            // The save area interleaves the two players: score pairs at p, 2 + p and 4 + p,
            // the stage at 8 + p.
            const auto& save = state.player_save;
            entry.score = bcd_score(save[p], save[2 + p], save[4 + p]);
            entry.stage = save[8 + p];
        }
    }
    return entries;
}

TwoPlayerResult two_player_result(std::uint8_t rule, const GameState& state) {
    return scores::two_player_result(rule, two_player_entries(state));
}

}  // namespace highscore
