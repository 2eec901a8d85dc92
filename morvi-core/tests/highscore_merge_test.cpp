// How a table that the AUTHENTIC high-score program saves goes into the one that the score
// file holds: the cases of the small program's table, and a layout of another program's own.
#include "morvi/core/highscore_merge.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "score_rows.hpp"

namespace {

using namespace score_rows;
using authentic::ScoreTable;

const Row ann{0x085000, 5, 1, "ANN"};
const Row bob{0x055000, 5, 2, "BOB"};
const Row bobby{0x055000, 5, 2, "BOBBY"};
const Row cat{0x055000, 6, 1, "CAT"};
const Row dot{0x025000, 3, 2, "DOT"};
const Row eve{0x015000, 2, 1, "EVE"};

struct MergeCase {
    const char* what;
    Row entry;  // the finished game's
    std::vector<Row> ours;
    std::optional<std::vector<Row>> theirs;   // none: the file holds no table
    std::optional<std::vector<Row>> written;  // none: the file stays as it is
    bool replaced = false;
    std::optional<std::vector<Row>> before{};  // none: the program's first save
    std::vector<Row> start = shipped_rows();
};

const std::vector<Row> shipped = shipped_rows();
const std::vector<Row> ann_then_bob = with(with(shipped, 2, ann), 6, bob);
std::vector<Row> renamed_top() {
    auto rows = with(shipped, 5, bob);
    rows[0].name = "SHIPX";
    return rows;
}

const MergeCase merge_cases[] = {
    {.what = "no table in the file",
     .entry = bob,
     .ours = with(shipped, 5, bob),
     .theirs = std::nullopt,
     .written = with(shipped, 5, bob)},
    {.what = "the file holds the table the program started from",
     .entry = bob,
     .ours = with(shipped, 5, bob),
     .theirs = shipped,
     .written = with(shipped, 5, bob)},
    {.what = "the file holds the program's table",
     .entry = bob,
     .ours = with(shipped, 5, bob),
     .theirs = with(shipped, 5, bob),
     .written = with(shipped, 5, bob)},
    {.what = "another run's entry above",
     .entry = bob,
     .ours = with(shipped, 5, bob),
     .theirs = with(shipped, 2, ann),
     .written = ann_then_bob},
    {.what = "another run's entry below",
     .entry = ann,
     .ours = with(shipped, 2, ann),
     .theirs = with(shipped, 5, bob),
     .written = ann_then_bob},
    {.what = "an equal score saved first stays first",
     .entry = cat,
     .ours = with(shipped, 5, cat),
     .theirs = with(shipped, 5, bob),
     .written = with(with(shipped, 5, bob), 6, cat)},
    {.what = "the entry no longer makes the table",
     .entry = dot,
     .ours = with(shipped, 8, dot),
     .theirs = ann_then_bob,
     .written = std::nullopt},
    {.what = "the last place goes to another run's entry above",
     .entry = eve,
     .ours = with(shipped, 9, eve),
     .theirs = with(shipped, 2, ann),
     .written = std::nullopt},
    {.what = "nothing new since the program's last save",
     .entry = bob,
     .ours = with(shipped, 5, bob),
     .theirs = ann_then_bob,
     .written = std::nullopt,
     .before = with(shipped, 5, bob)},
    {.what = "a later save replaces the run's earlier row",
     .entry = bobby,
     .ours = with(shipped, 5, bobby),
     .theirs = ann_then_bob,
     .written = with(with(shipped, 2, ann), 6, bobby),
     .before = with(shipped, 5, bob)},
    {.what = "the file's table is in no score order",
     .entry = bob,
     .ours = with(shipped, 5, bob),
     .theirs = disordered(),
     .written = with(shipped, 5, bob),
     .replaced = true},
    {.what = "the program changed another row too",
     .entry = bob,
     .ours = renamed_top(),
     .theirs = with(shipped, 2, ann),
     .written = renamed_top(),
     .replaced = true},
    // An empty table moves no row, so nothing shows how long a row is.
    {.what = "an empty table",
     .entry = bob,
     .ours = {bob},
     .theirs = std::vector<Row>{ann},
     .written = std::vector<Row>{bob},
     .replaced = true,
     .start = {}},
};

TEST(AuthenticScoreMerge, EntryGoesIntoTheFilesTableByScoreOrTheProgramsTableReplacesIt) {
    for (const auto& c : merge_cases) {
        SCOPED_TRACE(c.what);
        authentic::TableSave save;
        save.start = table_of(c.start);
        save.before = c.before ? table_of(*c.before) : save.start;
        save.ours = table_of(c.ours);
        if (c.theirs) save.theirs = table_of(*c.theirs);
        save.score = bcd(c.entry.score);
        const auto outcome = authentic::merge_score_table(save);
        EXPECT_EQ(outcome.replaced, c.replaced);
        ASSERT_EQ(outcome.write.has_value(), c.written.has_value());
        if (c.written) {
            EXPECT_EQ(rows_text(*outcome.write), rows_text(table_of(*c.written)));
        }
    }
}

// The layout comes from the program's own change, whatever it is: here four bytes before the
// rows, eight rows of 14 bytes (a name of six, the score as six digit codes high digit first, the
// stage and a spare byte), and four bytes after them.
struct Entry {
    std::uint32_t score;  // decimal
    std::string name;
    std::uint8_t stage;
};

ScoreTable digit_table(const std::vector<Entry>& entries) {
    ScoreTable t{};
    t.fill(0xee);
    auto out = t.begin() + 4;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto text = fmt::format("{:.<6}{:06}", entries[i].name, entries[i].score);
        out = std::copy(text.begin(), text.end(), out);
        *out++ = entries[i].stage;
        *out++ = 0;
    }
    return t;
}

std::vector<Entry> put(std::vector<Entry> entries, std::size_t at, const Entry& e) {
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), e);
    entries.resize(8);
    return entries;
}

TEST(AuthenticScoreMerge, LayoutIsLearnedFromTheProgramsChange) {
    std::vector<Entry> start;
    for (std::uint8_t i = 0; i < 8; ++i) {
        start.push_back(
            {80000u - 10000u * i, "OLD" + std::to_string(i), static_cast<std::uint8_t>(9 - i)});
    }
    const Entry ours{45000, "OURS", 3};
    const Entry theirs{75000, "THEIRS", 4};
    authentic::TableSave save;
    save.start = digit_table(start);
    save.before = save.start;
    save.ours = digit_table(put(start, 4, ours));
    save.theirs = digit_table(put(start, 1, theirs));
    save.score = bcd(0x045000);
    const auto outcome = authentic::merge_score_table(save);
    EXPECT_FALSE(outcome.replaced);
    ASSERT_TRUE(outcome.write);
    EXPECT_EQ(*outcome.write, digit_table(put(put(start, 1, theirs), 5, ours)));
}

}  // namespace
