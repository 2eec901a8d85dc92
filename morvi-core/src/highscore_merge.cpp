// How a table that the high-score program saves goes into the table that the score file holds
// now: the rows are the program's own, so their layout is learned from the program's insertion.
#include "morvi/core/highscore_merge.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace authentic {
namespace {

// How a row holds its score: three BCD bytes either way round, or six digit codes either way
// round (a digit's code is digit_base plus the digit).
enum class ScoreForm : std::uint8_t { BcdLowFirst, BcdHighFirst, DigitsHighFirst, DigitsLowFirst };

constexpr std::size_t bcd_width = 3;
constexpr std::size_t digits_width = 6;
constexpr std::uint8_t max_digit = 9;

// One reading of a table: `rows` rows of `row_size` bytes from `offset`, the program's new row
// at `index`, its score at `at` in a row in `form`. Bytes outside the rows are not the table's.
struct Layout {
    std::size_t offset = 0;
    std::size_t row_size = 0;
    std::size_t rows = 0;
    std::size_t index = 0;
    std::size_t at = 0;
    ScoreForm form = ScoreForm::BcdLowFirst;
    std::uint8_t digit_base = 0;

    std::size_t row_start(std::size_t row) const { return offset + row * row_size; }
    std::size_t end() const { return row_start(rows); }
};

using Digits = std::array<std::uint8_t, digits_width>;  // the highest digit first

Digits digits_of(const std::array<std::uint8_t, 3>& bcd) {
    Digits d{};
    for (std::size_t i = 0; i < bcd_width; ++i) {
        const std::uint8_t pair = bcd[bcd_width - 1 - i];
        d[2 * i] = static_cast<std::uint8_t>(pair >> 4);
        d[2 * i + 1] = static_cast<std::uint8_t>(pair & 0x0f);
    }
    return d;
}

// The bytes of a row.
std::span<const std::uint8_t> table_row(const ScoreTable& t, const Layout& l, std::size_t row) {
    return std::span<const std::uint8_t>(t).subspan(l.row_start(row), l.row_size);
}

// A row's score as a number, none when its bytes hold no score of the layout's form.
std::optional<std::uint32_t> row_score(std::span<const std::uint8_t> row, const Layout& l) {
    const auto bytes = row.subspan(l.at);
    Digits d{};
    switch (l.form) {
        case ScoreForm::BcdLowFirst:
        case ScoreForm::BcdHighFirst: {
            std::array<std::uint8_t, 3> bcd{bytes[0], bytes[1], bytes[2]};
            if (l.form == ScoreForm::BcdHighFirst) std::swap(bcd[0], bcd[2]);
            d = digits_of(bcd);
            break;
        }
        case ScoreForm::DigitsHighFirst:
        case ScoreForm::DigitsLowFirst:
            for (std::size_t k = 0; k < digits_width; ++k) {
                const std::uint8_t code =
                    bytes[l.form == ScoreForm::DigitsHighFirst ? k : digits_width - 1 - k];
                if (code < l.digit_base) return std::nullopt;
                d[k] = static_cast<std::uint8_t>(code - l.digit_base);
            }
            break;
    }
    std::uint32_t value = 0;
    for (const auto digit : d) {
        if (digit > max_digit) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint32_t score_value(const std::array<std::uint8_t, 3>& bcd) {
    std::uint32_t value = 0;
    for (const auto digit : digits_of(bcd)) value = value * 10 + digit;
    return value;
}

// Whether every row of the table holds a score and the scores never rise down the table.
bool in_score_order(const ScoreTable& t, const Layout& l) {
    std::optional<std::uint32_t> above;
    for (std::size_t row = 0; row < l.rows; ++row) {
        const auto score = row_score(table_row(t, l, row), l);
        if (!score || (above && *score > *above)) return false;
        above = score;
    }
    return true;
}

bool same_bytes(const ScoreTable& a, std::size_t a_from, const ScoreTable& b, std::size_t b_from,
                std::size_t count) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(a_from),
                      a.begin() + static_cast<std::ptrdiff_t>(a_from + count),
                      b.begin() + static_cast<std::ptrdiff_t>(b_from));
}

// Whether `after` is `from` with a row inserted at the layout's index: the rows above it and
// the bytes outside the rows unchanged, the rows below it moved down one, the last dropped.
bool is_insertion(const ScoreTable& from, const ScoreTable& after, const Layout& l) {
    const std::size_t at = l.row_start(l.index);
    const std::size_t moved = l.end() - at - l.row_size;
    return same_bytes(from, 0, after, 0, at) &&
           same_bytes(from, at, after, at + l.row_size, moved) &&
           same_bytes(from, l.end(), after, l.end(), score_table_size - l.end());
}

// The ways of reading `ours` as `start` with one row inserted, without the score's place:
// every offset, row size, row count and index that fit. For each row size a running count of
// the bytes that equal the byte one row further on keeps each test constant in time.
std::vector<Layout> insertions(const ScoreTable& start, const ScoreTable& ours) {
    std::vector<Layout> found;
    std::size_t first = 0;
    while (first < score_table_size && start[first] == ours[first]) ++first;
    if (first == score_table_size) return found;
    std::size_t last = score_table_size - 1;
    while (start[last] == ours[last]) --last;

    std::array<std::size_t, score_table_size + 1> moved_equal{};
    for (std::size_t size = 1; size <= score_table_size; ++size) {
        for (std::size_t x = 0; x + size < score_table_size; ++x) {
            moved_equal[x + 1] = moved_equal[x] + (start[x] == ours[x + size] ? 1 : 0);
        }
        for (std::size_t offset = 0; offset <= first; ++offset) {
            const std::size_t max_rows = (score_table_size - offset) / size;
            for (std::size_t index = 0; offset + index * size <= first && index < max_rows;
                 ++index) {
                // Rows from the one past the last changed byte on: the tail is unchanged.
                const std::size_t min_rows = std::max(index + 1, (last - offset) / size + 1);
                for (std::size_t rows = min_rows; rows <= max_rows; ++rows) {
                    const std::size_t from = offset + index * size;
                    const std::size_t to = offset + (rows - 1) * size;
                    if (moved_equal[to] - moved_equal[from] != to - from) break;
                    found.push_back({offset, size, rows, index, 0, ScoreForm::BcdLowFirst, 0});
                }
            }
        }
    }
    return found;
}

// The same insertion with every place and form of the score that the new row holds.
std::vector<Layout> with_score(const Layout& insertion, const ScoreTable& ours,
                               const std::array<std::uint8_t, 3>& score) {
    std::vector<Layout> found;
    const std::uint32_t wanted = score_value(score);
    const Digits digits = digits_of(score);
    constexpr std::array<ScoreForm, 4> forms{ScoreForm::BcdLowFirst, ScoreForm::BcdHighFirst,
                                             ScoreForm::DigitsHighFirst, ScoreForm::DigitsLowFirst};
    for (const auto form : forms) {
        const bool bcd = form == ScoreForm::BcdLowFirst || form == ScoreForm::BcdHighFirst;
        const std::size_t width = bcd ? bcd_width : digits_width;
        for (std::size_t at = 0; at + width <= insertion.row_size; ++at) {
            Layout l = insertion;
            l.at = at;
            l.form = form;
            if (!bcd) {
                // The code of the first digit gives the codes' base.
                const std::size_t p = l.row_start(l.index) + at;
                const std::size_t first = form == ScoreForm::DigitsHighFirst ? p : p + width - 1;
                if (ours[first] < digits[0]) continue;
                l.digit_base = static_cast<std::uint8_t>(ours[first] - digits[0]);
            }
            if (row_score(table_row(ours, l, l.index), l) == wanted) found.push_back(l);
        }
    }
    return found;
}

using RowBytes = std::vector<std::uint8_t>;

RowBytes row_bytes(const ScoreTable& t, const Layout& l, std::size_t row) {
    const auto bytes = table_row(t, l, row);
    return {bytes.begin(), bytes.end()};
}

// The file's table with the program's entry in it under one layout, none when the layout does
// not explain all four tables.
std::optional<ScoreTable> merge_under(const TableSave& s, const Layout& l) {
    const ScoreTable& theirs = *s.theirs;
    for (const ScoreTable* t : {&s.start, &s.before, &s.ours, &theirs}) {
        if (!in_score_order(*t, l)) return std::nullopt;
    }
    // Bytes outside the rows are the program's own, the same in every run's table.
    if (!same_bytes(s.start, 0, theirs, 0, l.offset) ||
        !same_bytes(s.start, l.end(), theirs, l.end(), score_table_size - l.end())) {
        return std::nullopt;
    }
    // An earlier save of this run put the same entry in at the same place.
    const std::uint32_t score = *row_score(table_row(s.ours, l, l.index), l);
    std::optional<RowBytes> earlier;
    if (s.before != s.start) {
        if (!is_insertion(s.start, s.before, l) ||
            row_score(table_row(s.before, l, l.index), l) != score) {
            return std::nullopt;
        }
        earlier = row_bytes(s.before, l, l.index);
    }

    std::vector<RowBytes> rows;
    for (std::size_t row = 0; row < l.rows; ++row) rows.push_back(row_bytes(theirs, l, row));
    if (earlier) {
        if (const auto it = std::ranges::find(rows, *earlier); it != rows.end()) rows.erase(it);
    }
    // Below every row of an equal or higher score: the rows that came in first stay first.
    // Every row holds a score: the file's table is in score order.
    std::size_t place = 0;
    while (place < rows.size() && *row_score(rows[place], l) >= score) ++place;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(place), row_bytes(s.ours, l, l.index));
    rows.resize(l.rows);

    ScoreTable merged = theirs;
    for (std::size_t row = 0; row < l.rows; ++row) {
        std::copy(rows[row].begin(), rows[row].end(),
                  merged.begin() + static_cast<std::ptrdiff_t>(l.row_start(row)));
    }
    return merged;
}

// Whether a row of `from` stands lower in `to`, where `from` held another row: a row that
// moved shows how long the rows are and where they begin. A change that stays inside one row
// shows neither, and neither do rows that equal the row above them.
bool rows_moved(const ScoreTable& from, const ScoreTable& to, const Layout& l) {
    for (std::size_t row = 1; row < l.rows; ++row) {
        const auto now = table_row(to, l, row);
        if (std::ranges::equal(now, table_row(from, l, row))) continue;
        for (std::size_t above = 0; above < row; ++above) {
            if (std::ranges::equal(now, table_row(from, l, above))) return true;
        }
    }
    return false;
}

// The merged table when the layouts that explain the tables, and that some moved rows show,
// merge them alike.
std::optional<ScoreTable> merge_tables(const TableSave& s) {
    std::optional<ScoreTable> merged;
    for (const auto& insertion : insertions(s.start, s.ours)) {
        if (!rows_moved(s.start, s.ours, insertion) && !rows_moved(s.start, *s.theirs, insertion)) {
            continue;
        }
        for (const auto& layout : with_score(insertion, s.ours, s.score)) {
            const auto candidate = merge_under(s, layout);
            if (!candidate) continue;
            if (merged && *merged != *candidate) return std::nullopt;
            merged = candidate;
        }
    }
    return merged;
}

}  // namespace

SaveOutcome merge_score_table(const TableSave& save) {
    if (!save.theirs || *save.theirs == save.before || *save.theirs == save.ours) {
        return {save.ours, false};
    }
    if (save.ours == save.before) return {};
    const auto merged = merge_tables(save);
    if (!merged) return {save.ours, true};
    if (*merged == *save.theirs) return {};
    return {*merged, false};
}

}  // namespace authentic
