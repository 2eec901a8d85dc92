// The high-score routines: the new entry's codes, the rank with ties, and the insertion with
// the typed name into either table.
#include "morvi/engine_c/hiscore.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "detail/addr.hpp"
#include "fresh_machine.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

using namespace addr;

namespace {

using morvi::Addr;

// Two tables of five entries, 25 bytes apart, each with its six score codes and a marker in
// byte 21 that stays with the place.
std::unique_ptr<EngineCMachine> score_machine(const std::array<int, 5>& scores) {
    auto m = slv_kit::fresh_machine();
    for (int k = 0; k < 5; ++k)
        m->set_ram(static_cast<Addr>(0x52bb + k), static_cast<std::uint8_t>(25 * k));
    for (const Addr table : {Addr{0x5192}, Addr{0x523e}}) {
        for (int k = 0; k < 5; ++k) {
            const auto digits =
                std::to_string(1000000 + scores[static_cast<std::size_t>(k)]).substr(1);
            const auto entry = static_cast<Addr>(table + 25 * k);
            for (int i = 0; i < 6; ++i)
                m->set_ram(static_cast<Addr>(entry + i),
                           static_cast<std::uint8_t>(digits[static_cast<std::size_t>(i)]));
            m->set_ram(static_cast<Addr>(entry + 6), static_cast<std::uint8_t>('A' + k));
            m->set_ram(static_cast<Addr>(entry + 21), static_cast<std::uint8_t>(0xe0 + k));
        }
    }
    return m;
}

void set_score(EngineCMachine& m, std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
    m.set_ram(score_cbf2, high);
    m.set_ram(score_cbf1, middle);
    m.set_ram(score_cbf0, low);
}

int score_at(const EngineCMachine& m, Addr table, int k) {
    std::string digits;
    for (int i = 0; i < 6; ++i)
        digits += static_cast<char>(m.ram(static_cast<Addr>(table + 25 * k + i)));
    return std::stoi(digits);
}

TEST(HiScore, TheEntryHoldsTheScoreAndStageCodes) {
    struct Case {
        std::uint8_t stage;
        std::array<std::uint8_t, 2> codes;
        std::uint8_t column;
    };
    for (const auto c :
         {Case{7, {0x30, 0x37}, 2}, Case{42, {0x34, 0x32}, 2}, Case{0x80, {5, 14}, 6}}) {
        SCOPED_TRACE(int{c.stage});
        auto m = score_machine({5, 4, 3, 2, 1});
        set_score(*m, 0x01, 0x23, 0x45);
        m->set_ram(stage_00fc, c.stage);
        hiscore::build_entry(*m);
        const std::vector<std::uint8_t> digits{0x30, 0x31, 0x32, 0x33, 0x34, 0x35};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(m->ram(static_cast<Addr>(0x0039 + i)), digits[static_cast<std::size_t>(i)]);
        EXPECT_EQ(m->ram(new_stage_004c), c.codes[0]);
        EXPECT_EQ(m->ram(0x004d), c.codes[1]);
        EXPECT_EQ(m->ram(cursor_column_0024), c.column);
    }
}

TEST(HiScore, RankPlacesTiesAboveAndLowScoresNowhere) {
    struct Case {
        std::array<std::uint8_t, 3> score;
        std::uint8_t rank;
    };
    // The table: 500000, 400000, 300000, 200000, 100000.
    for (const auto c :
         {Case{{0x50, 0x00, 0x00}, 0}, Case{{0x99, 0x99, 0x99}, 0}, Case{{0x40, 0x00, 0x01}, 1},
          Case{{0x10, 0x00, 0x00}, 4}, Case{{0x09, 0x99, 0x99}, 5}}) {
        SCOPED_TRACE(int{c.rank});
        auto m = score_machine({500000, 400000, 300000, 200000, 100000});
        set_score(*m, c.score[0], c.score[1], c.score[2]);
        hiscore::build_entry(*m);
        hiscore::select_table(*m, 1);
        EXPECT_EQ(hiscore::find_rank(*m), c.rank);
        EXPECT_EQ(m->ram(rank_0049), c.rank);
    }
}

TEST(HiScore, SelectTablePointsAtEitherTable) {
    auto m = score_machine({5, 4, 3, 2, 1});
    hiscore::select_table(*m, 1);
    EXPECT_EQ(m->ram_word(pointer_0002), 0x5192);
    EXPECT_EQ(m->ram(0x0048), 0x51);
    EXPECT_EQ(m->ram_word(text_pointer_0004), 0x5192 - 25);
    hiscore::select_table(*m, 0);
    EXPECT_EQ(m->ram_word(pointer_0002), 0x523e);
    EXPECT_EQ(m->ram(0x0048), 0x52);
}

TEST(HiScore, InsertMovesTheEntriesBelowAndKeepsBytes21To24WithTheirPlaces) {
    auto m = score_machine({500000, 400000, 300000, 200000, 100000});
    set_score(*m, 0x50, 0x00, 0x00);  // ties the best
    m->set_ram(stage_00fc, 3);
    const std::string name = "ZOE..........";
    for (int i = 0; i < 13; ++i)
        m->set_ram(static_cast<Addr>(0xcbd6 + i),
                   static_cast<std::uint8_t>(name[static_cast<std::size_t>(i)]));
    hiscore::build_entry(*m);
    hiscore::select_table(*m, 1);
    hiscore::insert_entry(*m);
    const std::vector<int> expected{500000, 500000, 400000, 300000, 200000};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(score_at(*m, 0x5192, k), expected[static_cast<std::size_t>(k)]);
        EXPECT_EQ(m->ram(static_cast<Addr>(0x5192 + 25 * k + 21)), 0xe0 + k);
    }
    EXPECT_EQ(m->ram(score_block_5192 + 6), 'Z');
    EXPECT_EQ(m->ram(score_block_5192 + 8), 'E');
    EXPECT_EQ(m->ram(score_block_5192 + 9), 0);  // a dot is an empty place
    EXPECT_EQ(m->ram(score_block_5192 + 18), 0);
    EXPECT_EQ(m->ram(score_block_5192 + 19), 0x30);
    EXPECT_EQ(m->ram(score_block_5192 + 20), 0x33);
    EXPECT_EQ(m->ram(score_block_5192 + 25 + 6), 'A');  // the old best, one place down
    EXPECT_EQ(m->ram(moved_004a), 1);
    // The second table is a table of its own.
    EXPECT_EQ(score_at(*m, 0x523e, 1), 400000);
}

TEST(HiScore, InsertAtTheLastPlaceOrNowhere) {
    auto m = score_machine({500000, 400000, 300000, 200000, 100000});
    set_score(*m, 0x15, 0x00, 0x00);
    hiscore::build_entry(*m);
    hiscore::select_table(*m, 0);
    hiscore::insert_entry(*m);
    EXPECT_EQ(score_at(*m, 0x523e, 3), 200000);
    EXPECT_EQ(score_at(*m, 0x523e, 4), 150000);
    EXPECT_EQ(score_at(*m, 0x5192, 4), 100000);  // the saved block is untouched

    set_score(*m, 0x00, 0x00, 0x01);
    hiscore::build_entry(*m);
    hiscore::select_table(*m, 0);
    const auto work =
        std::vector<std::uint8_t>(m->music.mem.all().begin(), m->music.mem.all().end());
    hiscore::insert_entry(*m);
    for (Addr a = 0x5192; a < 0x5192 + 300; ++a) ASSERT_EQ(m->ram(a), work[a]) << a;
}

constexpr std::array<int, 5> start_table{500000, 400000, 300000, 200000, 100000};

// A run's saved block after it inserted a score (three BCD bytes) under a name.
std::vector<std::uint8_t> block_with(const std::array<std::uint8_t, 3>& score, char initial) {
    auto m = score_machine(start_table);
    set_score(*m, score[0], score[1], score[2]);
    m->set_ram(stage_00fc, 2);
    m->set_ram(0xcbd6, static_cast<std::uint8_t>(initial));
    hiscore::build_entry(*m);
    hiscore::select_table(*m, 1);
    hiscore::insert_entry(*m);
    return hiscore::saved_block(*m);
}

std::vector<int> scores_of(const std::vector<std::uint8_t>& block) {
    auto m = score_machine(start_table);
    hiscore::put_saved_block(*m, block);
    std::vector<int> out;
    for (int k = 0; k < 5; ++k) out.push_back(score_at(*m, 0x5192, k));
    return out;
}

// Two runs of the preview on one folder start from the same file and save in turn: whichever
// saves last, its entry goes into the table the other wrote, by the insertion's own rule.
TEST(HiScore, TheSavedBlocksOfTwoRunsKeepBothNewEntries) {
    const auto m = score_machine(start_table);
    const auto base = hiscore::saved_block(*m);
    struct Case {
        const char* name;
        std::array<std::uint8_t, 3> first, second;
        std::vector<int> scores;
        std::vector<char> initials;  // of the first three places
    };
    const Case cases[] = {
        {"higher first",
         {0x45, 0, 0},
         {0x35, 0, 0},
         {500000, 450000, 400000, 350000, 300000},
         {'A', 'F', 'B'}},
        {"lower first",
         {0x35, 0, 0},
         {0x45, 0, 0},
         {500000, 450000, 400000, 350000, 300000},
         {'A', 'S', 'B'}},
        // Equal scores: the later save ranks above, as a later insertion does.
        {"equal",
         {0x40, 0, 0},
         {0x40, 0, 0},
         {500000, 400000, 400000, 400000, 300000},
         {'A', 'S', 'F'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = block_with(c.first, 'F');
        const auto second = block_with(c.second, 'S');
        // The first save finds the file as both runs read it.
        const auto file = hiscore::merge_saved_blocks(hiscore::saved_places(*m), base, first, base);
        EXPECT_EQ(file, first);
        const auto merged =
            hiscore::merge_saved_blocks(hiscore::saved_places(*m), base, second, file);
        EXPECT_EQ(scores_of(merged), c.scores);
        for (std::size_t k = 0; k < c.initials.size(); ++k) {
            EXPECT_EQ(merged[25 * k + 6], c.initials[k]) << k;
        }
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(merged[static_cast<std::size_t>(25 * k + 21)], 0xe0 + k);
        }
    }
}

// The highest stage reached is the larger one; the stored game is the one that a run changed.
TEST(HiScore, TheMergedBlockKeepsTheHigherStageAndTheChangedStoredGame) {
    const auto m = score_machine(start_table);
    auto base = hiscore::saved_block(*m);
    base[125] = 3;
    auto stored = base;  // a run that stored a game and reached stage 5
    stored[125] = 5;
    stored[126] = 0xff;
    stored[140] = 0x42;
    auto played = base;  // a run that reached stage 7 and stored nothing
    played[125] = 7;

    const auto kept = hiscore::merge_saved_blocks(hiscore::saved_places(*m), base, played, stored);
    EXPECT_EQ(kept[125], 7);
    EXPECT_EQ(kept[126], 0xff);
    EXPECT_EQ(kept[140], 0x42);
    const auto ours = hiscore::merge_saved_blocks(hiscore::saved_places(*m), base, stored, played);
    EXPECT_EQ(ours[125], 7);
    EXPECT_EQ(ours[126], 0xff);
    EXPECT_EQ(ours[140], 0x42);

    // Entry places outside the saved table: nothing is merged, our block stands.
    auto odd = score_machine(start_table);
    odd->set_ram(0x52bf, 110);
    EXPECT_EQ(hiscore::merge_saved_blocks(hiscore::saved_places(*odd), base, played, stored),
              played);
}

}  // namespace

}  // namespace engine_c
