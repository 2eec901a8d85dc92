// The main program outside play: the intro's title set-up with the stored scores, the title's
// keys, the high-score screen with its storing of the scores, and the name entry.
#include <gtest/gtest.h>

#include <vector>

#include "detail/flow_addr.hpp"
#include "flow_rig.hpp"

namespace engine_c {

using namespace flow_addr;

namespace {

using morvi::Addr;
using slv_kit::FlowRig;

constexpr Addr name_cells = 0xcbd7;

TEST(Intro, TheTitleSetUpPrintsTheFormInHexAndTakesTheStoredScoresOnce) {
    std::vector<std::uint8_t> block(150);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        FlowRig r;
        r.set(score_block_5192 + 150, 0x77);  // the byte after the block stays
        const auto before = r.get(score_block_5192);
        r.p = MainProgram::begin(*r.m, stored ? std::optional(block) : std::nullopt);
        r.p.flow = flow_at(FlowKind::Intro, 14);
        r.step();
        EXPECT_FALSE(r.p.scores_in);
        EXPECT_EQ(r.get(form_00fd), 37);
        // Row 4, columns 2 and 3: the digits 2 and 5 of $25.
        EXPECT_EQ(r.get(screen_c800 + 40 * 4 + 2), 0x32);
        EXPECT_EQ(r.get(screen_c800 + 40 * 4 + 3), 0x35);
        EXPECT_EQ(r.get(score_block_5192), stored ? 1 : before);
        EXPECT_EQ(r.get(score_block_5192 + 149), stored ? 150 : r.get(score_block_5192 + 149));
        EXPECT_EQ(r.get(score_block_5192 + 150), 0x77);
        EXPECT_EQ(r.p.burn, 20000);
    }
}

TEST(Title, TheKeysChooseTheHighScoresOneOrTwoPlayersOrKeepPolling) {
    struct Case {
        const char* name;
        std::uint8_t row3, row7, fire;
        Flow next;
        std::uint8_t players_out;  // $02F5 after the step
        std::uint8_t wait;         // 1 polls again next frame, 5 blanks the display
    };
    const Case cases[] = {
        {"H", 0xdf, 0xff, 0, flow_at(FlowKind::GameOver, 10), 1, 0},
        {"2", 0xff, 0xf7, 0, flow_at(FlowKind::Title, 10), 0, 5},
        {"1", 0xff, 0xfe, 0, flow_at(FlowKind::Title, 10), 1, 5},
        {"fire", 0xff, 0xff, 0x10, flow_at(FlowKind::Title, 10), 1, 5},
        {"other key", 0xff, 0xbf, 0, flow_at(FlowKind::Title, 9), 0, 1},
        {"none", 0xff, 0xff, 0, flow_at(FlowKind::Title, 9), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig r;
        r.m->key_matrix[3] = c.row3;
        r.m->key_matrix[7] = c.row7;
        r.set(fire_0032, c.fire);
        r.p.flow = flow_at(FlowKind::Title, 9);
        r.step();
        EXPECT_EQ(r.p.flow, c.next);
        EXPECT_EQ(r.get(out_02f5), c.players_out);
        EXPECT_EQ(r.p.wait_kind, c.wait);
    }
}

TEST(Title, TheHighScoreKeyShowsTheTableWithoutMarkingThePlayerOut) {
    FlowRig r;
    r.set(0x02e1, 0);
    r.p.flow = flow_at(FlowKind::GameOver, 10);
    const auto seen = r.run_until(flow_at(FlowKind::GameOver, 7));
    ASSERT_FALSE(r.m->failure) << *r.m->failure;
    const std::vector<Flow> expected{
        flow_at(FlowKind::GameOver, 10), flow_at(FlowKind::GameOver, 11),
        flow_at(FlowKind::GameOver, 2), flow_at(FlowKind::GameOver, 3)};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), seen.begin()));
    EXPECT_EQ(r.get(players_out_02f4), 0);
    EXPECT_EQ(r.get(irq_vector_0314), 0x98);  // the key interrupt runs the table screen
    EXPECT_EQ(r.get(0x0315), 0x50);
}

TEST(GameOver, UpStoresTheScoresWhileSpaceF1AndFireGoOnWithoutThem) {
    struct Case {
        const char* name;
        std::uint8_t joystick;
        std::uint8_t key;
        bool goes_on;
        bool stores;
    };
    const Case cases[] = {
        {"up", 0xfe, 64, true, true},        {"fire", 0xef, 64, true, false},
        {"space", 0xff, 60, true, false},    {"F1", 0xff, 4, true, false},
        {"nothing", 0xff, 64, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig r;
        r.m->joystick = c.joystick;
        r.set(key_00cb, c.key);
        r.set(score_block_5192, 0x42);
        r.p.flow = flow_at(FlowKind::GameOver, 7);
        r.step();
        EXPECT_EQ(r.p.flow,
                  c.goes_on ? flow_at(FlowKind::GameOver, 8) : flow_at(FlowKind::GameOver, 7));
        ASSERT_EQ(r.p.scores_out.has_value(), c.stores);
        if (c.stores) {
            ASSERT_EQ(r.p.scores_out->size(), 150u);
            EXPECT_EQ(r.p.scores_out->front(), 0x42);
        }
        if (c.goes_on) {
            r.step();
            EXPECT_EQ(r.p.flow, flow_at(FlowKind::StageRestart));
        }
    }
}

// The table that the title's H key shows marks no player out, so it does not lead on to the
// stage start as a game's table does: fire starts a new game through the title's new-game
// set-up, and the other ways on go back to the title.
TEST(GameOver, TheTableFromTheTitleStartsANewGameOnFireAndGoesBackToTheTitleOtherwise) {
    struct Case {
        const char* name;
        std::uint8_t joystick;
        std::uint8_t key;
        bool new_game;
    };
    const Case cases[] = {
        {"fire", 0xef, 64, true},
        {"up", 0xfe, 64, false},
        {"space", 0xff, 60, false},
        {"F1", 0xff, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig r;
        r.set(intro_call_1d10, 0xad);  // the intro has been shown
        r.set(saved_flag_5210, 0);
        // What the last game left: no lives, stage 3.
        r.set(lives_00fb, 0x99);
        r.set(stage_00fc, 3);
        // Full tables, so that no name is asked for.
        for (const Addr table : {score_block_5192, Addr{0x523e}}) {
            for (int i = 0; i < 6; ++i) r.set(static_cast<Addr>(table + 100 + i), 0x39);
        }
        r.m->key_matrix[3] = 0xdf;  // H on the title
        r.p.flow = flow_at(FlowKind::Title, 9);
        r.run_until(flow_at(FlowKind::GameOver, 7));
        ASSERT_FALSE(r.m->failure) << *r.m->failure;
        r.m->key_matrix[3] = 0xff;
        r.m->joystick = c.joystick;
        r.set(key_00cb, c.key);
        r.step();
        ASSERT_EQ(r.p.flow, flow_at(FlowKind::GameOver, 8));
        r.grant();
        r.step();
        EXPECT_EQ(r.p.table_exit, TableExit::StageRestart);
        if (!c.new_game) {
            EXPECT_EQ(r.p.flow, flow_at(FlowKind::Title));
            continue;
        }
        // As fire on the title: the display goes off, then the new game's set-up.
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::Title, 10));
        EXPECT_EQ(r.p.wait_kind, 5);
        EXPECT_EQ(r.p.wait_param, 0);
        r.grant();
        r.step();
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::StageNext));
        EXPECT_EQ(r.get(lives_00fb), 5);
        EXPECT_EQ(r.get(stage_00fc), 0);  // StageNext makes it stage 1
        EXPECT_EQ(r.get(probe_routine_8e9f), 0xa5);
        EXPECT_EQ(r.get(out_02f5), 1);  // one player, as H set it
    }
}

// The name entry at its input step with the cursor at `cursor` and the cell there holding
// `code`.
FlowRig entry_at(std::uint8_t cursor, std::uint8_t code) {
    FlowRig r;
    r.p.flow = flow_at(FlowKind::Entry, 1);
    r.set(entry_cursor_0048, cursor);
    r.set(static_cast<Addr>(name_cells + cursor), code);
    return r;
}

TEST(Entry, UpAndDownRollTheCodesRoundThroughTheGapsOfTheCharacterSet) {
    struct Case {
        std::uint8_t from;
        bool up;
        std::uint8_t to;
    };
    const Case cases[] = {{57, true, 1},  {38, true, 48},  {48, false, 38}, {1, false, 0},
                          {0, false, 57}, {0x2e, true, 1}, {10, true, 11},  {10, false, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.from} << (c.up ? " up" : " down"));
        auto r = entry_at(3, c.from);
        r.m->joystick = c.up ? 0xfe : 0xfd;
        r.step();
        EXPECT_EQ(r.get(roll_new_0041), c.to);
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::Entry, 8));
        EXPECT_EQ(r.p.wait_kind, 6);
        EXPECT_EQ(r.get(glyph_roll_0044), c.up ? 0xff : 1);
        r.grant();
        r.step();  // the roll has ended: the code is stored at the cursor
        EXPECT_EQ(r.get(name_cells + 3), c.to);
        EXPECT_EQ(r.get(entry_cursor_0048), 3);
    }
}

TEST(Entry, TypedKeysReturnDeleteAndIgnoredCharacters) {
    {
        SCOPED_TRACE("return ends the entry at once");
        auto r = entry_at(4, 1);
        r.m->byte_queue.push_back(13);
        r.step();
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::Entry, 9));
        EXPECT_EQ(r.p.wait_kind, 0);
    }
    {
        SCOPED_TRACE("delete at position 0 only blanks the first cell");
        auto r = entry_at(0, 5);
        r.m->byte_queue.push_back(20);
        r.step();
        EXPECT_EQ(r.get(name_cells), 0x2e);
        EXPECT_EQ(r.get(entry_cursor_0048), 0);
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::Entry, 1));
        EXPECT_EQ(r.p.wait_kind, 0);
    }
    {
        SCOPED_TRACE("delete further on rolls the cell before away");
        auto r = entry_at(2, 5);
        r.set(name_cells + 1, 9);
        r.m->byte_queue.push_back(20);
        r.step();
        EXPECT_EQ(r.get(name_cells + 2), 0x2e);
        EXPECT_EQ(r.get(entry_cursor_0048), 1);
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::Entry, 7));
        r.grant();
        r.step();
        EXPECT_EQ(r.get(name_cells + 1), 0x2e);
    }
    {
        SCOPED_TRACE("a letter becomes its screen code");
        auto r = entry_at(0, 0x2e);
        r.m->byte_queue.push_back('C');
        r.step();
        EXPECT_EQ(r.get(roll_new_0041), 3);
        EXPECT_EQ(r.p.wait_kind, 6);
        EXPECT_EQ(r.get(entry_cursor_0048), 0);  // the glyph rolls in at the cursor
    }
    for (const std::uint8_t k :
         {std::uint8_t{92}, std::uint8_t{200}, std::uint8_t{60}, std::uint8_t{47}}) {
        SCOPED_TRACE(testing::Message() << "ignored " << int{k});
        auto r = entry_at(0, 0x2e);
        for (int i = 0; i < 11; ++i) r.set(static_cast<Addr>(0x4e51 + i), 0);
        r.m->byte_queue.push_back(k);
        const auto ram_before = r.get(roll_new_0041);
        r.step();
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::Entry, 1));
        EXPECT_EQ(r.p.wait_kind, 0);
        EXPECT_EQ(r.get(roll_new_0041), ram_before);
        EXPECT_TRUE(r.m->byte_queue.empty());
    }
    {
        SCOPED_TRACE("a listed character takes its replacement");
        auto r = entry_at(0, 0x2e);
        for (int i = 0; i < 11; ++i) r.set(static_cast<Addr>(0x4e51 + i), 0);
        r.set(replaced_4e51 + 4, 95);
        r.set(replacements_4e5c + 4, 30);
        r.m->byte_queue.push_back(95);
        r.step();
        EXPECT_EQ(r.get(roll_new_0041), 30);
    }
}

// A typed name fills the places from the first, as letters chosen with the joystick do, and
// the table takes it from the cell before the places: the entry line's space.
TEST(Entry, ATypedNameTakesThePlacesFromTheFirstBehindTheEntryLinesSpace) {
    FlowRig r;
    for (int i = 0; i < 6; ++i) r.set(static_cast<Addr>(0x0039 + i), 0x39);  // 999999
    r.p.call(flow_at(FlowKind::Entry), flow_at(FlowKind::GameOver, 6));
    r.step();
    EXPECT_EQ(r.get(name_cells - 1), 0x20);
    for (const std::uint8_t k : {std::uint8_t{'K'}, std::uint8_t{'I'}, std::uint8_t{'T'}}) {
        r.m->byte_queue.push_back(k);
        r.step();  // the glyph rolls in
        r.grant();
        r.run_until(flow_at(FlowKind::Entry, 1), 4);
        ASSERT_TRUE(r.p.flow == flow_at(FlowKind::Entry, 1) && r.m->byte_queue.empty());
    }
    EXPECT_EQ(r.get(name_cells), 11);
    EXPECT_EQ(r.get(name_cells + 1), 9);
    EXPECT_EQ(r.get(name_cells + 2), 20);
    EXPECT_EQ(r.get(entry_cursor_0048), 3);  // the next free place
    r.m->byte_queue.push_back(13);
    r.run_until(flow_at(FlowKind::GameOver, 6));
    ASSERT_FALSE(r.m->failure) << *r.m->failure;
    // Both tables' best entry: the score, then the name behind its space, empty places as 0.
    for (const Addr table : {score_block_5192, Addr{0x523e}}) {
        SCOPED_TRACE(table);
        const std::vector<std::uint8_t> expected{0x39, 0x39, 0x39, 0x39, 0x39, 0x39,
                                                 0x20, 11,   9,    20,   0,    0};
        std::vector<std::uint8_t> entry;
        for (int i = 0; i < 12; ++i) entry.push_back(r.get(static_cast<Addr>(table + i)));
        EXPECT_EQ(entry, expected);
    }
}

TEST(Entry, ALetterTypedAtTheLastPlaceStaysThere) {
    auto r = entry_at(10, 0x2e);
    r.m->byte_queue.push_back('Z');
    r.step();
    r.grant();
    r.run_until(flow_at(FlowKind::Entry, 1), 4);
    EXPECT_EQ(r.get(name_cells + 10), 26);
    EXPECT_EQ(r.get(entry_cursor_0048), 10);
}

// The entry empties the keyboard buffer as it begins: keys typed in play or on the screens
// before never reach the name, and fire is read at once.
TEST(Entry, KeysTypedBeforeTheEntryAreDropped) {
    FlowRig r;
    r.m->byte_queue = {'X', 'X', ' ', 'A', 13};
    r.set(key_count_00c6, 5);
    r.p.flow = flow_at(FlowKind::Entry);
    r.step();
    EXPECT_TRUE(r.m->byte_queue.empty());
    EXPECT_EQ(r.get(key_count_00c6), 0);
    ASSERT_EQ(r.p.flow, flow_at(FlowKind::Entry, 1));
    r.m->joystick = 0xef;
    r.step();
    EXPECT_EQ(r.get(entry_latch_004e), 0x10);  // the fire latch
}

TEST(Entry, FireLatchesThenMovesToTheEndMarkThenEndsTheEntry) {
    auto r = entry_at(3, 1);
    r.set(entry_latch_004e, 0);
    r.m->joystick = 0xef;
    r.step();
    EXPECT_EQ(r.get(entry_latch_004e), 0x10);
    EXPECT_EQ(r.get(entry_cursor_0048), 3);
    EXPECT_EQ(r.p.wait_kind, 4);
    r.grant();
    r.step();
    EXPECT_EQ(r.get(entry_cursor_0048), 10);
    EXPECT_EQ(r.p.flow, flow_at(FlowKind::Entry, 1));
    r.grant();
    r.step();
    EXPECT_EQ(r.p.flow, flow_at(FlowKind::Entry, 9));
    EXPECT_EQ(r.p.wait_kind, 4);
}

}  // namespace

}  // namespace engine_c
