// How a table that the AUTHENTIC presentation's high-score program saves goes into the table
// that its score file holds, which other runs on the same configuration folder save to as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace authentic {

// A saved table: load address $36F7, then the 120 bytes $36F7-$376E.
inline constexpr std::size_t score_file_size = 122;
// The program's table, the part of the score area that it saves.
inline constexpr std::size_t score_table_size = score_file_size - 2;
using ScoreTable = std::array<std::uint8_t, score_table_size>;

// One SAVE of the high-score program to a score file that other runs on the same
// configuration folder save to as well.
struct TableSave {
    ScoreTable start{};                   // the table the program started from
    ScoreTable before{};                  // what it saved last; `start` before its first save
    ScoreTable ours{};                    // what it saves now
    std::optional<ScoreTable> theirs;     // the file's table now; none: no saved table there
    std::array<std::uint8_t, 3> score{};  // the finished game's score, BCD, low byte first
};
struct SaveOutcome {
    std::optional<ScoreTable> write;  // none: the file stays as it is
    bool replaced = false;            // the file's table could not be merged; `ours` replaces it
};

// What one SAVE writes. When the file holds no table, what the program saved last, or what it
// saves now, the program's table goes in; when the program changed nothing since its last save,
// the file stays. Otherwise the program's entry goes into the file's table. The table's layout,
// which only the program knows, is learned from how it changed `start` into `ours`: one row
// inserted, the rows below moved down one, the last dropped, the bytes outside the rows kept;
// the new row holds the finished game's score (three BCD bytes either way round, or six digit
// codes either way round); the rows of every table, the file's too, fall in score order, and
// the file's bytes outside the rows are the program's. A layout counts only where a row of
// `start` is seen lower down in `ours` or in the file's table, in place of another row: nothing
// else shows how long the rows are. The entry goes below every row of the file's table with an
// equal or higher score, the rows below it moving down and the last dropping off, once the row of
// the program's previous save (the same entry, its name changed since) has left. When no layout
// counts, or two merge differently, the program's table replaces the file's (`replaced`).
SaveOutcome merge_score_table(const TableSave& save);

}  // namespace authentic
