// The status line: BCD fields, texts, the header under its store budget and the flush, the sky
// rows, the stage colours, and the tile colour table.
#include "morvi/core/hud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using morvi::Addr;

// A bare record over the installed kit game: empty screen, no driver calls needed.
GameState fresh_state() {
    GameState s;
    s.music_paused = 0;
    return s;
}

std::vector<std::uint8_t> screen(const GameState& s, std::size_t first, std::size_t count) {
    return {s.screen_ram.begin() + static_cast<std::ptrdiff_t>(first),
            s.screen_ram.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

TEST(StatusLine, ScoreDiamondsAndTimePrintAsDigitsInColour7) {
    testkit::install_game();
    auto s = fresh_state();
    s.score_bcd = {0x56, 0x34, 0x12};  // 123456
    s.diamonds_bcd = 0x07;
    s.timer_seconds_low = 0x99;
    s.timer_seconds_high = 0x03;
    hud::print_status_values(s);
    EXPECT_EQ(screen(s, 42, 6), (std::vector<std::uint8_t>{0x31, 0x32, 0x33, 0x34, 0x35, 0x36}));
    EXPECT_EQ(screen(s, 54, 2), (std::vector<std::uint8_t>{0x30, 0x37}));
    EXPECT_EQ(screen(s, 74, 3), (std::vector<std::uint8_t>{0x00, 0x39, 0x39}));  // no hundreds
    for (const std::size_t cell : {42u, 47u, 54u, 55u, 75u, 76u}) EXPECT_EQ(s.color_ram[cell], 7);
    EXPECT_EQ(s.color_ram[74], 0);
}

TEST(StatusLine, EngineBPrintsFourTimeDigitsThroughItsSplitFieldTable) {
    testkit::TestGame game;
    // Field 0's address: high byte at $9FD3, low byte at $9BA0 OR 0.
    game.set_byte(0x9fd3, 0xc8);
    game.set_byte(0x9ba0, 0x28);  // $C828: one row lower than the original's field 0
    testkit::install_game(game);
    auto s = fresh_state();
    s.engine_b.emplace();
    s.timer_seconds_high = 0x03;
    s.timer_seconds_low = 0x45;
    hud::print_status_values(s);
    EXPECT_EQ(screen(s, 40 + 74, 4), (std::vector<std::uint8_t>{0x30, 0x33, 0x34, 0x35}));
}

TEST(StatusLine, TextsStopAtFFAndCellsPastTheScreenAreDropped) {
    testkit::TestGame game;
    const std::uint8_t codes[] = {1, 2, 3};
    game.set_text(4, 0x8800, codes);
    testkit::install_game(game);
    auto s = fresh_state();
    s.store_log.emplace();
    hud::print_text(s, 4, 38, 24);  // cells 998, 999, then 1000 (ignored, not logged)
    EXPECT_EQ(s.screen_ram[998], 1);
    EXPECT_EQ(s.screen_ram[999], 2);
    EXPECT_EQ(s.color_ram[999], 7);
    EXPECT_EQ(*s.store_log, (std::vector<DeferredStore>{
                                {false, 998, 1}, {true, 998, 7}, {false, 999, 2}, {true, 999, 7}}));
}

TEST(StatusLine, TextReadsOnPastTheTopOfMemoryAndStopsAtItsBound) {
    testkit::TestGame game;
    const std::uint8_t no_end[] = {1, 2, 3, 4};
    game.set_bytes(0xfffc, no_end);
    const std::uint8_t pointer[] = {0xfc, 0xff};
    game.set_bytes(0x9bd2 + 2 * 3, pointer);
    testkit::install_game(game);
    auto s = fresh_state();
    s.screen_ram.fill(0x20);
    s.store_log.emplace();
    // $FFFC..$FFFF, then page 0 on (all zero in the kit's image), which holds no end byte
    // before the bound.
    hud::print_text(s, 3, 0, 0);
    EXPECT_EQ(screen(s, 0, 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(s.screen_ram[hud::max_text_codes - 1], 0);
    EXPECT_EQ(s.screen_ram[hud::max_text_codes], 0x20);
    EXPECT_EQ(s.store_log->size(), 2 * hud::max_text_codes);
}

TEST(StatusLine, HeaderBudgetDefersTheRestToTheFlush) {
    testkit::install_game();
    auto drawn = [](std::optional<std::uint64_t> cut) {
        auto s = fresh_state();
        s.timing.header_cut = cut;
        s.stage = 12;
        s.lives_c64 = 3;
        s.score_bcd = {0x56, 0x34, 0x12};
        s.store_log.emplace();
        hud::draw_status_line(s);
        return s;
    };
    const auto whole = drawn(std::nullopt);
    EXPECT_TRUE(whole.store_deferred.empty());
    EXPECT_EQ(whole.stage_text_157b, 0x03);
    EXPECT_EQ(whole.warp_stage_id, 0x12);
    // "LUNA  " at cell 1, the diamond glyph in white, stage, lives and score in field 0.
    EXPECT_EQ(screen(whole, 1, 4), (std::vector<std::uint8_t>{12, 21, 14, 1}));
    EXPECT_EQ(whole.screen_ram[51], 0xf7);
    EXPECT_EQ(whole.color_ram[51], 1);
    EXPECT_EQ(screen(whole, 69, 2), (std::vector<std::uint8_t>{0x31, 0x32}));
    EXPECT_EQ(screen(whole, 61, 2), (std::vector<std::uint8_t>{0x30, 0x33}));
    EXPECT_EQ(screen(whole, 42, 6),
              (std::vector<std::uint8_t>{0x31, 0x32, 0x33, 0x34, 0x35, 0x36}));

    auto cut = drawn(3);
    EXPECT_FALSE(cut.store_budget.has_value());
    // Done: "L" and its colour, then "U"; everything after waits.
    std::array<std::uint8_t, 1000> screen_done{};
    std::array<std::uint8_t, 1000> colour_done{};
    screen_done[1] = 12;
    colour_done[1] = 7;
    screen_done[2] = 21;
    EXPECT_EQ(cut.screen_ram, screen_done);
    EXPECT_EQ(cut.color_ram, colour_done);
    EXPECT_EQ(cut.lives_deferred, std::optional<std::uint8_t>(0x03));
    EXPECT_EQ(cut.stage_text_157b, 0);
    // Every store is logged, done or deferred, and the deferred ones are the log's tail.
    EXPECT_EQ(*cut.store_log, *whole.store_log);
    ASSERT_EQ(cut.store_deferred.size() + 3, cut.store_log->size());
    EXPECT_TRUE(std::equal(cut.store_deferred.begin(), cut.store_deferred.end(),
                           cut.store_log->begin() + 3));

    hud::flush_deferred_stores(cut);
    EXPECT_TRUE(cut.store_deferred.empty());
    EXPECT_FALSE(cut.lives_deferred.has_value());
    EXPECT_EQ(cut.stage_text_157b, 0x03);
    EXPECT_EQ(cut.screen_ram, whole.screen_ram);
    EXPECT_EQ(cut.color_ram, whole.color_ram);
    EXPECT_EQ(*cut.store_log, *whole.store_log);  // the flush logs nothing
}

TEST(StatusLine, HeaderWaitsForThePowerOnFramesAndStageValuesForTheFirstScreen) {
    testkit::install_game();
    auto paused = fresh_state();
    paused.music_paused = 255;
    paused.prev_scroll = 2;
    paused.scroll_fine = 5;
    hud::draw_status_line(paused);
    EXPECT_EQ(paused.screen_ram, (std::array<std::uint8_t, 1000>{}));
    EXPECT_EQ(paused.transform_step, 5);  // (2 - 5) AND 7

    auto stepwise = fresh_state();
    stepwise.timing.tile_progress = {100};
    stepwise.score_bcd = {0x01, 0, 0};
    hud::draw_status_line(stepwise);
    EXPECT_EQ(stepwise.screen_ram[47], 0);  // the score waits for the first screen
    EXPECT_EQ(stepwise.screen_ram[69], 0x30);
}

TEST(StatusLine, ShownStageNumberAfterTheHeader) {
    testkit::install_game();
    struct Case {
        std::uint32_t stage;
        std::uint8_t shown;
    };
    // Stage 0 shows as 1; from stage 33 on the table's last entry.
    for (const auto c :
         {Case{0, 0x01}, Case{1, 0x01}, Case{32, 0x32}, Case{33, 0x33}, Case{40, 0x33}}) {
        SCOPED_TRACE(c.stage);
        auto s = fresh_state();
        s.music_paused = 1;
        s.stage = c.stage;
        hud::draw_status_line(s);
        EXPECT_EQ(s.warp_stage_id, c.shown);
    }
}

TEST(StatusLine, PutCharLogIsBounded) {
    testkit::install_game();
    auto s = fresh_state();
    s.store_log.emplace(hud::store_log_limit - 1, DeferredStore{false, 0, 0});
    hud::put_char(s, 5, 0x41);
    EXPECT_EQ(s.store_log->size(), hud::store_log_limit);
    EXPECT_EQ(s.store_log->back(), (DeferredStore{false, 5, 0x41}));
    EXPECT_EQ(s.color_ram[5], 7);  // the store itself is still made
}

TEST(StatusLine, FlushOfACellPastTheScreenStops) {
    auto s = fresh_state();
    s.store_deferred = {{true, 1000, 1}};
    EXPECT_THROW(hud::flush_deferred_stores(s), morvi::InternalError);
}

TEST(StatusLine, SkyRowsApplyTheirListFromFirstToLast) {
    testkit::TestGame game;
    for (int i = 0; i < 21; ++i)
        game.set_byte(static_cast<Addr>(0x93c8 + i), static_cast<std::uint8_t>(0xa0 + i));
    testkit::install_game(game);

    auto part = fresh_state();
    part.setup_hud(3, 5);
    std::array<std::uint8_t, 1000> expected{};
    expected[178] = 0xa7;  // entry 3: b(4) = $93CF into cell 174 + 4
    expected[83] = 0xa2;   // entry 4: a(3) = $93CA into cell 80 + 3
    EXPECT_EQ(part.screen_ram, expected);
    EXPECT_EQ(part.color_ram, (std::array<std::uint8_t, 1000>{}));

    auto all = fresh_state();
    all.setup_hud(0, UINT64_MAX);
    EXPECT_EQ(all.screen_ram[81], 0xa0);  // a(1) = $93C8
    EXPECT_EQ(all.screen_ram[135], 0xa0);
    EXPECT_EQ(all.screen_ram[121], 0xa4);  // b(1) = $93CC
    EXPECT_EQ(all.screen_ram[106], 0xab);  // right cloud a(1) = $93D3
    EXPECT_EQ(all.screen_ram[150], 0xb4);  // b(5) = $93DC
    EXPECT_EQ(all.screen_ram[80], 0);
    for (std::size_t cell = 80; cell < 200; ++cell) EXPECT_EQ(all.color_ram[cell], 1) << cell;

    auto underground = fresh_state();
    underground.screen_ram.fill(9);
    underground.color_ram.fill(9);
    underground.zp_1e = 1;
    underground.setup_hud(0, UINT64_MAX);
    for (std::size_t cell = 0; cell < 1000; ++cell) {
        const std::uint8_t want = (cell >= 80 && cell < 200) ? 0 : 9;
        EXPECT_EQ(underground.screen_ram[cell], want) << cell;
        EXPECT_EQ(underground.color_ram[cell], want) << cell;
    }
}

TEST(StageColours, FromTheImageEngineBOrTheYbxStageFile) {
    testkit::TestGame game;
    for (int i = 0; i < 0x1c; ++i)
        game.set_byte(static_cast<Addr>(0x91e4 + i), static_cast<std::uint8_t>(0x10 + i));
    testkit::install_game(game);

    // The original: the stage's bytes, unmasked (the kit keeps junk in the high nibbles).
    auto s = fresh_state();
    s.stage = 5;
    s.set_stage_colours();
    const auto p = game.stage_palette(4);
    EXPECT_EQ(s.en.vic_bg0, p.sky);
    EXPECT_EQ(s.en.vic_bg1, p.colour1);
    EXPECT_EQ(s.vic_bg2, p.colour2);
    EXPECT_EQ(s.zp_1e, p.dark);

    // Engine B: the header's low nibbles, and the diamond colours by scheme or high nibbles.
    auto b = fresh_state();
    b.engine_b.emplace();
    auto& header = b.engine_b->current.header;
    header.underground = 1;
    header.bg = {0x96, 0x2e, 0x5b};
    header.diamond_scheme = 2;
    b.engine_b->colours[166] = 0x77;
    b.set_stage_colours();
    EXPECT_EQ(std::tuple(b.zp_1e, b.en.vic_bg0, b.en.vic_bg1, b.vic_bg2), std::tuple(1, 6, 14, 11));
    const auto& colours = b.engine_b->colours;
    EXPECT_EQ(colours[166], game.byte(0x91e6));
    EXPECT_EQ(colours[167], game.byte(0x91ef));
    EXPECT_EQ(colours[168], game.byte(0x91ef));
    EXPECT_EQ(colours[169], game.byte(0x91f8));
    b.engine_b->ruvo.emplace();
    b.engine_b->colours[166] = 0x77;
    b.set_stage_colours();
    EXPECT_EQ(std::tuple(colours[166], colours[167], colours[168], colours[169]),
              std::tuple(0x77, 5, 5, 9));

    // ybx: the stage file's first four bytes; missing ones read as 255.
    auto y = fresh_state();
    y.ybx.emplace();
    y.ybx->mem = {3, 4};
    y.set_stage_colours();
    EXPECT_EQ(std::tuple(y.en.vic_bg0, y.en.vic_bg1, y.vic_bg2, y.zp_1e),
              std::tuple(3, 4, 255, 255));
}

TEST(TileColours, SampleEntries) {
    EXPECT_EQ(TILE_COLOURS[0x00], 1);
    EXPECT_EQ(TILE_COLOURS[0x1f], 24);
    EXPECT_EQ(TILE_COLOURS[0x4c], 56);
    EXPECT_EQ(TILE_COLOURS[0xb7], 154);
    EXPECT_EQ(TILE_COLOURS[0xf2], 47);
    EXPECT_EQ(TILE_COLOURS[0xff], 7);
}

}  // namespace
