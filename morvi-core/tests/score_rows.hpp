// Tables of the small high-score program of the AUTHENTIC tests, row by row: its rows hold
// the score's six digits as BCD (low byte first), the stage, the player and a name of seven.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "morvi/core/highscore_merge.hpp"

namespace score_rows {

// A row of the small program's table: the score's six digits as hex, stage, player, name.
struct Row {
    std::uint32_t score = 0;
    std::uint8_t stage = 0;
    std::uint8_t player = 0;
    std::string name;
};

inline std::array<std::uint8_t, 3> bcd(std::uint32_t score) {
    return {static_cast<std::uint8_t>(score & 0xff), static_cast<std::uint8_t>(score >> 8 & 0xff),
            static_cast<std::uint8_t>(score >> 16 & 0xff)};
}

inline std::array<std::uint8_t, 12> row_bytes(const Row& r) {
    std::array<std::uint8_t, 12> out{};
    const auto score = bcd(r.score);
    std::copy(score.begin(), score.end(), out.begin());
    out[3] = r.stage;
    out[4] = r.player;
    for (std::size_t i = 0; i < 7; ++i)
        out[5 + i] = i < r.name.size() ? static_cast<std::uint8_t>(r.name[i]) : 0x20;
    return out;
}

using authentic::ScoreTable;

// A table of the given rows from the top, the rest left zero.
inline ScoreTable table_of(const std::vector<Row>& rows) {
    ScoreTable t{};
    for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
        const auto bytes = row_bytes(rows[i]);
        std::copy(bytes.begin(), bytes.end(), t.begin() + static_cast<std::ptrdiff_t>(12 * i));
    }
    return t;
}

inline std::vector<std::uint8_t> score_file(const ScoreTable& t) {
    std::vector<std::uint8_t> f(122);
    f[0] = 0xf7;
    f[1] = 0x36;
    std::copy(t.begin(), t.end(), f.begin() + 2);
    return f;
}

// A full table as a game ships it: 100000 down to 10000.
inline std::vector<Row> shipped_rows() {
    std::vector<Row> rows;
    for (std::uint32_t i = 0; i < 10; ++i) {
        const std::uint32_t tens = 10 - i;
        rows.push_back({(tens / 10) << 20 | (tens % 10) << 16, static_cast<std::uint8_t>(tens), 0,
                        "SHIP" + std::to_string(i)});
    }
    return rows;
}

// The rows with one more at `at`, the last of ten dropping off.
inline std::vector<Row> with(std::vector<Row> rows, std::size_t at, const Row& row) {
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
    if (rows.size() > 10) rows.resize(10);
    return rows;
}

// A table's rows as text, for messages that show which rows differ.
inline std::vector<std::string> rows_text(std::span<const std::uint8_t> table) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at + 12 <= table.size(); at += 12) {
        rows.push_back(
            fmt::format("{:02x}{:02x}{:02x} {} {} {}", table[at + 2], table[at + 1], table[at],
                        table[at + 3], table[at + 4],
                        std::string(table.begin() + static_cast<std::ptrdiff_t>(at + 5),
                                    table.begin() + static_cast<std::ptrdiff_t>(at + 12))));
    }
    return rows;
}

// A full table with its first and last rows swapped: in no score order.
inline std::vector<Row> disordered() {
    auto rows = shipped_rows();
    std::swap(rows[0], rows[9]);
    return rows;
}

}  // namespace score_rows
