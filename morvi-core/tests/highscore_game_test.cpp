// The AUTHENTIC presentation's phases on the test game: title, pause, the in-game program's
// start screen and its choice of players, the start of a game with its timings, and the
// high-score phase with a small acme-built program: its memory, keys, saves and the way back.
#include "morvi/core/highscore_game.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/core/data.hpp"
#include "morvi/testkit/authentic_highscore.hpp"
#include "morvi/testkit/authentic_highscore_labels.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "morvi/testkit/title_picture.hpp"
#include "score_rows.hpp"

namespace {

using morvi::Addr;
using namespace score_rows;

// A presentation over the running game data, in the given phase.
std::unique_ptr<AuthenticGame> presentation() {
    // The in-game image comes from the game data installed when this runs, so every test installs
    // its test game before it makes a presentation.
    auto game = std::make_unique<AuthenticGame>();
    game->ingame_image = data::game_data().ingame;
    return game;
}

// Fetches the Game alternative of the presentation's phase. Any other phase is recorded as a test
// failure by the EXPECT_NE. The reference points into the phase variant, so it is valid only while
// the phase still holds a Game.
authentic::Game& game_phase(AuthenticGame& a) {
    auto* game = std::get_if<authentic::Game>(&a.phase);
    EXPECT_NE(game, nullptr);
    return *game;
}

// Same as game_phase, for the HighScore alternative. The returned reference stops being valid once
// a step moves the phase on to another alternative.
authentic::HighScore& high_score_phase(AuthenticGame& a) {
    auto* hs = std::get_if<authentic::HighScore>(&a.phase);
    EXPECT_NE(hs, nullptr);
    return *hs;
}

// ---------------------------------------------------------------- title, pause, start screen

TEST(AuthenticPhases, TitleThenFiftyPauseTicksThenTheStartScreen) {
    // The title machine is loaded from two files written into a temporary folder: the test game's
    // title program and the expected koala picture, under the names that load_title_assets reads.
    testkit::install_game();
    testkit::TempDir dir;
    ASSERT_TRUE(fileio::write_atomic(dir / "f_2.prg", testkit::TestGame::title_program()));
    ASSERT_TRUE(fileio::write_atomic(dir / "title_koala.bin", testkit::expected_title_koala()));
    auto machine = title::load_title_assets(dir.path());
    ASSERT_TRUE(machine.has_value()) << machine.error();

    auto a = presentation();
    a->phase = authentic::Title{std::move(*machine)};
    AuthenticInput idle;
    // Twelve idle ticks run the title before fire is held. Holding fire then has to end the title
    // within 40 ticks, or the assertion on the Pause phase below fails.
    for (int tick = 0; tick < 12; ++tick) a->step(idle);
    AuthenticInput fire;
    fire.fire = true;
    int ticks = 0;
    while (std::holds_alternative<authentic::Title>(a->phase) && ticks < 40) {
        a->step(fire);
        ++ticks;
    }
    // The pause starts with its counter at 0 on the tick that ends the title.
    ASSERT_TRUE(std::holds_alternative<authentic::Pause>(a->phase)) << "the title finished";
    EXPECT_EQ(std::get<authentic::Pause>(a->phase).pause_ticks, 0u);

    // Each further tick adds one to pause_ticks even with fire held, so fire does not shorten the
    // pause. Ticks 1 to pause_length - 1 all stay in Pause.
    for (std::uint32_t tick = 1; tick < authentic::pause_length; ++tick) {
        a->step(fire);
        ASSERT_EQ(std::get<authentic::Pause>(a->phase).pause_ticks, tick);
    }
    // The 50th tick builds the start screen without stepping it.
    a->step(idle);
    auto& game = game_phase(*a);
    EXPECT_TRUE(game.start_screen);
    // The expected state is a fresh state prepared for the title screen with hold_for_high_score
    // set. Equality with the phase's state shows that building the start screen ran no game step
    // on that tick.
    GameState fresh = GameState::create();
    fresh.prepare_title_screen();
    fresh.hold_for_high_score = true;
    EXPECT_TRUE(game.state == fresh)
        << "the start screen is not stepped on the tick that builds it";
}

TEST(AuthenticPhases, StartScreenShowsTheImageTextsOverStage39) {
    testkit::TestGame kit;
    const auto text = testkit::screen_codes("PRESS 1 OR 2");
    // The text goes to $15A7 in the test image. The $FF written after it is the byte at which the
    // image text stops.
    kit.set_bytes(0x15a7, text);
    kit.set_byte(static_cast<Addr>(0x15a7 + text.size()), 0xff);
    testkit::install_game(kit);

    GameState s = GameState::create();
    s.prepare_title_screen();
    for (std::size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        // The first text starts at row 1, column 10, which is cell 40 + 10.
        EXPECT_EQ(s.screen_ram[40 + 10 + i], text[i]);
        EXPECT_EQ(s.color_ram[40 + 10 + i], 5) << "rows 0 to 4 take colour 5 after the texts";
    }
    // prepare_title_screen also sets stage 2, pauses the music with $FF, and zeroes the timers and
    // the player position.
    EXPECT_EQ(s.stage, 2u);
    EXPECT_EQ(s.flag_0431, 0);
    EXPECT_EQ(s.music_paused, 0xff);
    EXPECT_TRUE(s.title_active);
    EXPECT_EQ(s.time, 0u);
    EXPECT_EQ(s.timer_subsecond, 0);
    EXPECT_EQ(s.player_x_low, 0);
    EXPECT_EQ(s.player_y_c64, 0);
}

TEST(AuthenticPhases, ImageTextStopsAtTheImageEndAndSkipsCellsPastTheScreen) {
    testkit::install_game();
    GameState s = GameState::create();
    s.store_log.emplace();
    // Sixteen bytes up to $FFFF and no $FF among them, placed so that the screen ends after
    // ten of them.
    std::vector<std::uint8_t> image(0x10000, 0);
    // Sixteen bytes, $01 to $10, from $FFF0 to $FFFF. None is $FF, so the text can only end at the
    // end of the image.
    for (int i = 0; i < 16; ++i)
        image[static_cast<std::size_t>(0xfff0 + i)] = static_cast<std::uint8_t>(i + 1);
    // Row 24, column 30 is cell 24 * 40 + 30 = 990. The screen has 1000 cells, so cells 990 to 999
    // take the first ten bytes and the last six are skipped.
    authentic::put_image_text(s, image, 0xfff0, 24, 30);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(s.screen_ram[990 + i], i + 1);
    ASSERT_TRUE(s.store_log);
    // Ten cells, each with a character and a colour, give the 20 logged stores.
    EXPECT_EQ(s.store_log->size(), 20u) << "a character and its colour for each cell on the screen";

    // Under a spent budget the stores wait, and the reading goes on.
    GameState budget = GameState::create();
    // Starting at row 0, column 0, all 16 bytes fall on the screen, giving 32 stores. A budget of
    // 3 lets three of them through and defers the other 29.
    budget.store_budget = 3;
    authentic::put_image_text(budget, image, 0xfff0, 0, 0);
    EXPECT_EQ(budget.store_deferred.size(), 2u * 16 - 3);
}

// One tick of start-screen keys and its result. By the table: one gives one player and two gives
// two players, with or without fire. One and two together give nothing, unless fire is also held,
// which gives one player. Fire alone gives one player, and nothing held gives nothing.
struct ChoiceCase {
    bool one, two, fire;
    int result;  // 0 nothing, 1 one player, 2 two players
};
constexpr ChoiceCase choice_cases[] = {
    {true, true, false, 0},  {true, true, true, 1},    {true, false, false, 1},
    {true, false, true, 1},  {false, true, false, 2},  {false, true, true, 2},
    {false, false, true, 1}, {false, false, false, 0},
};

TEST(AuthenticPhases, StartScreenKeysChooseTheGame) {
    testkit::install_game();
    for (const auto& c : choice_cases) {
        SCOPED_TRACE(testing::Message()
                     << "one " << c.one << " two " << c.two << " fire " << c.fire);
        auto a = presentation();
        // new_start_screen puts the presentation in the Game phase with the start screen showing,
        // so one step reads the keys.
        a->new_start_screen();
        AuthenticInput in;
        in.one = c.one;
        in.two = c.two;
        in.fire = c.fire;
        a->step(in);
        auto& game = game_phase(*a);
        EXPECT_EQ(game.start_screen, c.result == 0);
        if (c.result == 0) {
            EXPECT_TRUE(game.state.title_active);
            continue;
        }
        const bool two = c.result == 2;
        EXPECT_EQ(game.state.two_players, two);
        // A one-player game has active_player 1 and player_save byte 13 set to 1. A two-player
        // game has both at 0.
        EXPECT_EQ(game.state.active_player, two ? 0 : 1);
        EXPECT_EQ(game.state.player_save[13], two ? 0 : 1);
        EXPECT_FALSE(game.state.title_active);
    }
}

TEST(AuthenticPhases, StartGameSetsPlayersLivesAndTheAuthenticTimings) {
    testkit::TestGame kit;
    // The lives byte of the test image is set to 5, so the new game's lives can be told apart from
    // any default.
    kit.set_byte(testkit::lives_address, 5);
    testkit::install_game(kit);
    auto a = presentation();
    a->new_start_screen();
    // With false, start_game begins a one-player game: player_save byte 13 is 1, as in the
    // one-player key cases.
    a->start_game(false);
    const GameState& s = game_phase(*a).state;
    EXPECT_EQ(s.lives, 5u);
    EXPECT_EQ(s.lives_c64, 5);
    // Bytes 10 and 11 carry the 5 lives read from the image, and byte 13 is the one-player mark.
    EXPECT_EQ(s.player_save,
              (std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 5, 5, 0, 1, 0, 0}));
    EXPECT_EQ(s.player, 0);
    EXPECT_EQ(s.music_paused, 0);
    EXPECT_EQ(s.screen, Screen::InGame);
    EXPECT_FALSE(s.legacy_model);
    EXPECT_TRUE(s.banner_fire_skips);
    EXPECT_FALSE(s.confirm_banner);
    EXPECT_EQ(s.stage, 1u);

    // The start timing went to the stage start; the restart timing stays for later restarts.
    StageTiming start;
    start.post_fire = 37;
    start.swap_wait = 0;
    start.setup_wait = 2;
    start.death_wait = 28;
    start.banner_steps = {23, 23, 24, 23};
    start.vars_after = 0;
    EXPECT_EQ(authentic::start_timing(), start);
    StageTiming restart = start;
    restart.post_fire = 76;
    restart.death_wait = 23;
    EXPECT_EQ(authentic::restart_timing(), restart);
    // The game runs on the start timing. restart_timing is empty, and the restart values wait in
    // default_restart_timing.
    EXPECT_EQ(s.timing, start);
    EXPECT_TRUE(s.restart_timing.empty());
    ASSERT_TRUE(s.default_restart_timing);
    EXPECT_EQ(*s.default_restart_timing, restart);
    // The flags and banner values that both timings share.
    for (const auto& t : {start, restart}) {
        EXPECT_FALSE(t.death_late || t.header_cut || t.text_cut || t.text_music_cut || t.clear_cut);
        EXPECT_TRUE(t.tile_progress.empty());
        EXPECT_TRUE(t.end_pre && t.tail_pre);
        EXPECT_EQ(t.banner_lost, 1);
        EXPECT_EQ(t.banner_cut, 243u);
    }
}

TEST(AuthenticPhases, ScriptedRunFromTheStartScreenIntoPlay) {
    testkit::install_game();
    auto a = presentation();
    a->phase = authentic::Pause{};
    AuthenticInput idle;
    // pause_length idle ticks end the pause and build the start screen. The five further idle
    // ticks leave it in place, because no choice key is held.
    for (std::uint32_t tick = 0; tick < authentic::pause_length; ++tick) a->step(idle);
    ASSERT_TRUE(game_phase(*a).start_screen);
    for (int tick = 0; tick < 5; ++tick) a->step(idle);
    ASSERT_TRUE(game_phase(*a).start_screen) << "nothing held: the start screen stays";
    AuthenticInput two;
    two.two = true;
    // Two held for a single tick starts a two-player game, leaving the start screen.
    a->step(two);
    ASSERT_FALSE(game_phase(*a).start_screen);
    EXPECT_EQ(game_phase(*a).state.player_save[13], 0) << "both players in the game";
    // The game now runs with its own step; walking right moves it on.
    AuthenticInput right;
    right.right = true;
    // After the start, ticks run the game's own step. Three hundred ticks holding right must leave
    // it in play with two players.
    for (int tick = 0; tick < 300; ++tick) a->step(right);
    const auto& s = game_phase(*a).state;
    EXPECT_EQ(s.screen, Screen::InGame);
    EXPECT_FALSE(s.title_active);
    EXPECT_TRUE(s.two_players);
}

// ---------------------------------------------------------------- the score area

TEST(AuthenticScoreArea, SavedTableWinsOverTheDiskWhichWinsOverTheImage) {
    // An in-game image whose score area at $36F7 holds $11 throughout. Each byte of the built area
    // then shows its source: image $11, disk table $22, saved table $33.
    std::vector<std::uint8_t> ingame(0x10000);
    for (std::size_t i = 0; i < authentic::score_area_size; ++i) ingame[0x36f7 + i] = 0x11;
    // A score file of `size` bytes filled with `fill`, headed by a two-byte load address. With the
    // default first byte, the address is $F7, $36, that is $36F7.
    auto file = [](std::size_t size, std::uint8_t fill, std::uint8_t first = 0xf7) {
        std::vector<std::uint8_t> f(size, fill);
        f[0] = first;
        f[1] = 0x36;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> atg;
        std::optional<std::vector<std::uint8_t>> saved;
        std::uint8_t head;  // area bytes 0..119
    };
    // A file counts only when it is 122 bytes (two address bytes and 120 table bytes) and loads at
    // $36F7. A saved file that fails either check gives way to the disk table, and a 121-byte disk
    // table gives way to the image.
    const Case cases[] = {
        {"image only", {}, std::nullopt, 0x11},
        {"disk table", file(122, 0x22), std::nullopt, 0x22},
        {"all three", file(122, 0x22), file(122, 0x33), 0x33},
        {"saved 121 bytes", file(122, 0x22), file(121, 0x33), 0x22},
        {"saved 123 bytes", file(122, 0x22), file(123, 0x33), 0x22},
        {"saved with another load address", file(122, 0x22), file(122, 0x33, 0xf8), 0x22},
        {"disk table of 121 bytes", file(121, 0x22), std::nullopt, 0x11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto area = authentic::build_score_area(ingame, c.atg, c.saved);
        EXPECT_TRUE(std::all_of(area.begin(), area.begin() + 120,
                                [&](std::uint8_t b) { return b == c.head; }));
        EXPECT_TRUE(std::all_of(area.begin() + 120, area.end(), [](std::uint8_t b) {
            return b == 0x11;
        })) << "the last 120 bytes always come from the image";
    }
}

// ---------------------------------------------------------------- the high-score phase

namespace labels = testkit::authentic_highscore_labels;

// The test game with the small high-score program, installed; the stage display numbers of
// engine B and ybx hold their own marks.
testkit::TestGame high_score_game() {
    testkit::TestGame kit;
    testkit::put_authentic_highscore(kit);
    // Marks at index 5 of three tables: $8F99 for engine B, $6F00 for ybx and $9FAE for the
    // original. The stage test reads at $9FAE + 5 which table a game's stage byte came from. The
    // $D3 at $9FAE + 300 is what a stage-300 game shows at $9FAE + 255.
    kit.set_byte(0x8f99 + 5, 0xb5);
    kit.set_byte(0x6f00 + 5, 0xc5);
    kit.set_byte(0x9fae + 5, 0x05);
    kit.set_byte(static_cast<Addr>(0x9fae + 300), 0xd3);
    return kit;
}

// A finished game on stage 5 with a score, a picture and colours of its own.
GameState finished_game(bool game_over) {
    // Every field is set to a value of its own, so the memory test can trace where each lands. The
    // screen cells carry their index (cell 999 holds 999 & $FF = $E7), the colours are $0E, and
    // sprite bytes 0, 2047 and 2048 are marked.
    GameState s = GameState::create();
    s.stage = 5;
    s.score_bcd = {0x50, 0x34, 0x12};
    s.player = 1;
    s.game_over = game_over;
    // A game not over sets high_score_due instead. The Return test shows that this case sends the
    // end of the program back to the stage, not to the start screen.
    s.high_score_due = !game_over;
    for (std::size_t i = 0; i < s.screen_ram.size(); ++i)
        s.screen_ram[i] = static_cast<std::uint8_t>(i);
    s.color_ram.fill(0x0e);
    s.sprite_mem[0] = 0xab;
    s.sprite_mem[2047] = 0xcd;
    s.sprite_mem[2048] = 0xef;
    s.scroll_fine = 0x0d;
    // The three background colours differ in their low nibbles (6, 7 and 8), which are what the
    // machine's colour registers keep.
    s.en.vic_bg0 = 0x16;
    s.en.vic_bg1 = 0x27;
    s.vic_bg2 = 0x38;
    return s;
}

TEST(AuthenticHighScore, EnteringBuildsTheProgramsMemoryFromTheFinishedGame) {
    testkit::install_game(high_score_game());
    auto a = presentation();
    a->score_area.fill(0x44);
    // A key wait of 3 is set, so the test can see entering put it back to no_key_wait.
    a->key_wait_ticks = 3;
    a->enter_high_score(finished_game(true));
    auto& hs = high_score_phase(*a);
    const auto& m = *hs.machine;
    EXPECT_EQ(a->key_wait_ticks, authentic::no_key_wait);
    // The program starts at $325E. Sprite bytes 0 to 2047 fill $C000 to $C7FF, and byte 2048 is
    // not carried. The screen starts at $C800 (cell 0 holds 0) and ends at $CBE7 with cell 999.
    // The score's BCD goes to $0435 to $0437, and the stage to $0020.
    EXPECT_EQ(m.pc, 0x325e);
    EXPECT_EQ(m.mem.byte(0x325e), 0x78) << "the program comes from the driver's memory (SEI)";
    EXPECT_EQ(m.mem.byte(0x36f7), 0x44);
    EXPECT_EQ(m.mem.byte(0x37e6), 0x44);
    EXPECT_EQ(m.mem.byte(0xc000), 0xab);
    EXPECT_EQ(m.mem.byte(0xc7ff), 0xcd);
    EXPECT_EQ(m.mem.byte(0xc800), 0);
    EXPECT_EQ(m.mem.byte(0xcbe7), 999 & 0xff);
    EXPECT_EQ(m.mem.byte(0x0435), 0x50);
    EXPECT_EQ(m.mem.byte(0x0436), 0x34);
    EXPECT_EQ(m.mem.byte(0x0437), 0x12);
    EXPECT_EQ(m.mem.byte(0x0020), 5);
    EXPECT_EQ(m.mem.byte(0x9fae + 5), 0x05);
    EXPECT_EQ(m.mem.byte(0x1568), 1);
    EXPECT_EQ(m.mem.byte(0x0401), 0);
    EXPECT_EQ(m.mem.byte(0x00c6), 0);
    EXPECT_EQ(m.mem.byte(0x0000), 0x2f);
    EXPECT_EQ(m.mem.byte(0x0001), 0x37);
    EXPECT_EQ(m.mem.byte(0x01f1), 0x63);
    EXPECT_EQ(m.mem.byte(0x01f2), 0x0c);
    EXPECT_EQ(m.colour_ram[999], 0x0e);
    EXPECT_EQ(m.colour_ram[1000], 0);
    EXPECT_EQ(m.vic[0x16], 0x15) << "$D016 = $10 | fine scroll";
    EXPECT_EQ(m.vic[0x21], 0x06);
    EXPECT_EQ(m.vic[0x22], 0x07);
    EXPECT_EQ(m.vic[0x23], 0x08);
    // The background latch takes the same value as VIC register $21.
    EXPECT_EQ(m.bg_latch, 0x06);
    ASSERT_TRUE(hs.lines);
    EXPECT_EQ(hs.game.stage, 5u) << "the finished game rides along unstepped";
}

// Another run on the same folder saved its table after this one started: the program inserts
// into the table the file holds when the phase begins; a file of the wrong form is passed over
// as at the start.
TEST(AuthenticHighScore, EnteringTakesTheTableTheScoreFileHoldsNow) {
    testkit::install_game(high_score_game());
    testkit::TempDir dir;
    // A 122-byte score file loading at $36F7 with every table byte $77. The wrong-form copy
    // changes the load address to $3736.
    std::vector<std::uint8_t> other_run(122, 0x77);
    other_run[0] = 0xf7;
    other_run[1] = 0x36;
    auto wrong_form = other_run;
    wrong_form[1] = 0x37;
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> file;
        std::uint8_t table;
    };
    const Case cases[] = {{"saved by another run", other_run, 0x77},
                          {"of the wrong form", wrong_form, 0x44},
                          {"missing", std::nullopt, 0x44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path. The file is removed first and written again only when the case
        // has one.
        const auto path = dir / "authentic_scores.prg";
        std::filesystem::remove(path);
        if (c.file) {
            ASSERT_TRUE(fileio::write_atomic(path, *c.file));
        }
        auto a = presentation();
        a->score_area.fill(0x44);
        a->scores_path = path;
        a->enter_high_score(finished_game(true));
        const auto& m = *high_score_phase(*a).machine;
        // Only the first 120 area bytes, $36F7 to $376E, come from the file. From $376F on, the
        // presentation's own $44 stays.
        EXPECT_EQ(m.mem.byte(0x36f7), c.table);
        EXPECT_EQ(m.mem.byte(0x376e), c.table);
        EXPECT_EQ(m.mem.byte(0x376f), 0x44) << "the second half is the program's own";
        // The presentation's own score_area also takes the file's table, as its byte 119 shows.
        EXPECT_EQ(a->score_area[119], c.table);
    }
}

TEST(AuthenticHighScore, StageByteComesFromTheTableOfTheGamesEngine) {
    testkit::install_game(high_score_game());
    struct Case {
        const char* what;
        bool engine_b, ybx;
        std::uint32_t stage;
        Addr at;
        std::uint8_t shown;
    };
    const Case cases[] = {
        {"original", false, false, 5, 0x9fae + 5, 0x05},
        {"engine B", true, false, 5, 0x9fae + 5, 0xb5},
        {"ybx", false, true, 5, 0x9fae + 5, 0xc5},
        {"engine B before ybx", true, true, 5, 0x9fae + 5, 0xb5},
        {"stage past 255", false, false, 300, 0x9fae + 255, 0xd3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = presentation();
        GameState s = finished_game(true);
        s.stage = c.stage;
        // engine_b and ybx are emplaced default states. Their presence alone picks the stage
        // table, engine B first when both are there.
        if (c.engine_b) s.engine_b.emplace();
        if (c.ybx) s.ybx.emplace();
        a->enter_high_score(std::move(s));
        const auto& m = *high_score_phase(*a).machine;
        // The stage byte at $0020 is capped at 255, so stage 300 gives 255.
        EXPECT_EQ(m.mem.byte(0x0020), std::min<std::uint32_t>(c.stage, 255));
        EXPECT_EQ(m.mem.byte(c.at), c.shown);
    }
}

// Inputs of a tick with the given keys of a small key map held.
struct Keys {
    // Host keys held on one tick: 'a', 's' and Return (13) answer through key_held, and F1 travels
    // in its own field.
    bool a = false, s = false, ret = false, f1 = false;
    AuthenticInput input() const {
        AuthenticInput in;
        in.f1 = f1;
        // The lambda captures a copy of the Keys object, so the input keeps answering after the
        // temporary Keys is gone.
        in.key_held = [*this](std::uint32_t key) {
            return (key == 'a' && a) || (key == 's' && s) || (key == 13 && ret);
        };
        return in;
    }
};

// Host keys 'a', 's' and Return mapped for the program. Per the tests, 'a' leaves $41 at
// labels::seen, 's' makes the program save, and Return ends it.
const std::vector<KeyMapEntry> small_key_map{{'a', 1, 2}, {'s', 1, 5}, {13, 0, 1}};

std::unique_ptr<AuthenticGame> running_program(bool game_over,
                                               std::optional<std::filesystem::path> scores,
                                               std::array<std::uint8_t, 3> score = {0x50, 0x34,
                                                                                    0x12}) {
    // Installs the high-score game, then enters the phase with a finished game of the given score.
    // Three idle ticks bring the program to its key-wait loop, where key_wait_ticks reads 0, as
    // the F1 test checks.
    testkit::install_game(high_score_game());
    auto a = presentation();
    a->key_map = small_key_map;
    a->scores_path = std::move(scores);
    GameState finished = finished_game(game_over);
    finished.score_bcd = score;
    a->enter_high_score(std::move(finished));
    for (int tick = 0; tick < 3; ++tick) a->step(Keys{}.input());
    return a;
}

// Presses the keys for one tick, then lets go for one.
void press(AuthenticGame& a, const Keys& keys) {
    // One tick held and one released, so the program sees each key go down and come up again.
    a.step(keys.input());
    a.step(Keys{}.input());
}

TEST(AuthenticHighScore, F1ReachesTheProgramOnlyWithin25TicksOfItsKeyWait) {
    auto a = running_program(true, std::nullopt);
    EXPECT_EQ(a->key_wait_ticks, 0u) << "the program waits for a key";
    Keys f1;
    f1.f1 = true;
    a->step(f1.input());
    // The F1 press sets bit $10 of key-matrix row 0.
    EXPECT_EQ(high_score_phase(*a).machine->key_matrix[0], 0x10) << "F1 is the C64's F1 key";
    a->step(Keys{}.input());
    // On release, the program has recorded F1 as $85 at labels::seen.
    EXPECT_EQ(high_score_phase(*a).machine->mem.byte(labels::seen), 0x85);

    // The program left its key-wait loop: from 25 ticks on F1 is no longer its key.
    while (a->key_wait_ticks < 24) a->step(Keys{}.input());
    a->step(f1.input());
    EXPECT_EQ(high_score_phase(*a).machine->key_matrix[0], 0x10) << "24 ticks: still its key";
    EXPECT_EQ(a->key_wait_ticks, 25u);
    a->step(f1.input());
    EXPECT_EQ(high_score_phase(*a).machine->key_matrix[0], 0);
    EXPECT_EQ(a->key_wait_ticks, 26u);

    // Another key brings it back to the loop, and F1 is its key again.
    Keys letter;
    letter.a = true;
    press(*a, letter);
    // 'a' is seen as $41, and taking a key puts the program back in its loop, so the count returns
    // to 0.
    EXPECT_EQ(high_score_phase(*a).machine->mem.byte(labels::seen), 0x41);
    EXPECT_EQ(a->key_wait_ticks, 0u);
    a->step(f1.input());
    EXPECT_EQ(high_score_phase(*a).machine->key_matrix[0], 0x10);
}

TEST(AuthenticHighScore, JoystickAndItemBits) {
    auto a = running_program(true, std::nullopt);
    AuthenticInput in;
    in.jump = in.duck = in.left = in.right = in.fire = in.item = true;
    a->step(in);
    const auto& m = *high_score_phase(*a).machine;
    // The five joystick inputs fill bits 0 to 4, giving $1F.
    EXPECT_EQ(m.joystick, 0x1f);
    EXPECT_EQ(m.key_matrix[7], 0x10) << "the item action is the C64's SPACE key";
}

TEST(AuthenticHighScore, SavesLandInTheScoreFileTheLaterOneWinning) {
    testkit::TempDir dir;
    // The config folder does not exist yet, and the save has to make it for the file to be there.
    const auto path = dir / "config" / "authentic_scores.prg";
    auto a = running_program(true, path);
    Keys save;
    save.s = true;
    press(*a, save);
    const auto file = morvi::read_file(path);
    ASSERT_TRUE(file.has_value()) << file.error();
    // 122 bytes: the load address $F7, $36 and the 120-byte table.
    ASSERT_EQ(file->size(), 122u);
    EXPECT_EQ((*file)[0], 0xf7);
    EXPECT_EQ((*file)[1], 0x36);
    EXPECT_EQ((*file)[2], 0x50) << "the new row heads the empty table";
    EXPECT_EQ((*file)[3], 0x34);
    EXPECT_EQ((*file)[5], 5) << "the stage";
    EXPECT_EQ((*file)[7], 0x21) << "the second save, after the program changed the row's name";
    EXPECT_FALSE(a->notice);
    // Saves go to the score file, not into the machine's saved_files list.
    EXPECT_TRUE(high_score_phase(*a).machine->saved_files.empty());
}

// Two runs on one configuration folder reach the high-score program from the same file; each
// saves its entry in turn, and the file keeps both, in the order of their scores. The program
// saves twice, its row's name changed in between, so the later save of each run replaces its
// own earlier row rather than adding one.
TEST(AuthenticHighScore, TwoRunsSavingInTurnKeepBothEntries) {
    testkit::TempDir dir;
    const auto path = dir / "config" / "authentic_scores.prg";
    // Both runs start from a file holding the shipped table.
    ASSERT_TRUE(fileio::write_atomic(path, score_file(table_of(shipped_rows()))));
    // Scores are BCD, low byte first: {$00, $50, $08} is 85000, and {$00, $50, $05} is 55000.
    auto a = running_program(true, path, {0x00, 0x50, 0x08});  // 85000
    auto b = running_program(true, path, {0x00, 0x50, 0x05});  // 55000
    Keys save;
    save.s = true;
    Keys ret;
    ret.ret = true;
    // Standard error is captured to check that neither merge prints a notice.
    testing::internal::CaptureStderr();
    press(*a, save);
    press(*b, save);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");

    // Each program's row has its name changed by the second save.
    const auto both =
        with(with(shipped_rows(), 2, {0x085000, 5, 1, "!"}), 6, {0x055000, 5, 1, "!"});
    const auto file = morvi::read_file(path);
    ASSERT_TRUE(file.has_value()) << file.error();
    ASSERT_EQ(file->size(), 122u);
    EXPECT_EQ(rows_text(std::span(*file).subspan(2)), rows_text(table_of(both)))
        << "both entries, the two lowest rows dropped";

    // The running program keeps its own table; the run that saved last shows the file's, with
    // both entries, once the program has ended.
    const auto own = high_score_phase(*b).machine->mem.range(0x36f7, 120);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(rows_text(*own), rows_text(table_of(with(shipped_rows(), 5, {0x055000, 5, 1, "!"}))));
    // Return ends b's program. The presentation then holds the file's merged table in its first
    // 120 bytes.
    press(*b, ret);
    EXPECT_EQ(rows_text(std::span(b->score_area).first(120)), rows_text(table_of(both)));
}

// A table in the file that no layout explains alongside the program's (here its rows out of
// score order) is replaced, and standard error says so once.
TEST(AuthenticHighScore, TableThatCannotBeMergedIsReplacedAndSaidSo) {
    testkit::TempDir dir;
    const auto path = dir / "config" / "authentic_scores.prg";
    ASSERT_TRUE(fileio::write_atomic(path, score_file(table_of(shipped_rows()))));
    // The program starts from the shipped table. The file is then replaced by rows out of score
    // order before the save.
    auto a = running_program(true, path, {0x00, 0x50, 0x05});
    ASSERT_TRUE(fileio::write_atomic(path, score_file(table_of(disordered()))));
    Keys save;
    save.s = true;
    testing::internal::CaptureStderr();
    press(*a, save);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, fmt::format("morvi-app: the high scores that another run saved in {} were "
                               "replaced: the high-score program's table could not be merged "
                               "with them\n",
                               path.string()));
    const auto file = morvi::read_file(path);
    ASSERT_TRUE(file.has_value()) << file.error();
    // The file now holds only the program's own table: the shipped rows with 55000 at index 5.
    EXPECT_EQ(rows_text(std::span(*file).subspan(2)),
              rows_text(table_of(with(shipped_rows(), 5, {0x055000, 5, 1, "!"}))));
    EXPECT_FALSE(a->notice) << "the table was saved";
}

TEST(AuthenticHighScore, FailedSaveTellsStandardErrorAndLeavesANotice) {
    testkit::TempDir dir;
    // A plain file stands where the config folder should go, so making the folder and writing the
    // score file fail.
    const auto blocker = dir / "not-a-folder";
    ASSERT_TRUE(fileio::write_atomic(blocker, std::vector<std::uint8_t>{1}));
    auto a = running_program(true, blocker / "authentic_scores.prg");
    Keys save;
    save.s = true;
    testing::internal::CaptureStderr();
    press(*a, save);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("morvi-app: could not save the high scores to "), std::string::npos) << err;
    EXPECT_EQ(a->notice, "COULD NOT SAVE THE HIGH SCORES");
    // The failure leaves the program running and shows the notice.
    EXPECT_TRUE(std::holds_alternative<authentic::HighScore>(a->phase)) << "the program runs on";
}

// A save that another run's lock held off past the wait stays with the presentation: it goes
// into the file as it is then when the next high-score program starts, or when the
// presentation ends; when the lock is still held then, it waits with the run's kept saves.
TEST(AuthenticHighScore, ASaveThatCouldNotBeWrittenGoesInLater) {
    using namespace std::chrono_literals;
    Keys save;
    save.s = true;
    Keys ret;
    ret.ret = true;
    enum class Then : std::uint8_t { NextProgram, End, EndStillHeld };
    for (const Then then : {Then::NextProgram, Then::End, Then::EndStillHeld}) {
        SCOPED_TRACE(then == Then::NextProgram ? "the next program starts"
                     : then == Then::End       ? "the presentation ends"
                                               : "the presentation ends, the lock still held");
        testkit::TempDir dir;
        const auto path = dir / "config" / "authentic_scores.prg";
        ASSERT_TRUE(fileio::write_atomic(path, score_file(table_of(shipped_rows()))));
        auto a = running_program(true, path, {0x00, 0x50, 0x08});
        // A 20 ms wait lets the save give up quickly while the test holds the folder lock.
        a->save_wait = 20ms;
        fileio::KeptSaves kept;
        // The saves that could not be written at all end up in this local list.
        a->kept_saves = &kept;
        {
            // The lock is held only inside this block, across the press, and released when the
            // block ends.
            const auto held = fileio::FolderLock::take(path.parent_path(), 1s);
            ASSERT_TRUE(held) << held.error();
            testing::internal::CaptureStderr();
            press(*a, save);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("another program kept the folder locked for 20 ms"),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(a->notice, "COULD NOT SAVE THE HIGH SCORES");
        EXPECT_EQ(a->unsaved.size(), 1u) << "the program's two saves wait as one";
        // Return ends the program. The save still waits in unsaved while the phase is back to
        // Game.
        press(*a, ret);
        ASSERT_TRUE(std::holds_alternative<authentic::Game>(a->phase));
        if (then == Then::NextProgram) {
            // Entering the next high-score program writes the waiting save into the file first.
            a->enter_high_score(finished_game(true));
        } else if (then == Then::End) {
            // finish_saves writes the waiting save when the presentation ends.
            a->finish_saves();
        } else {
            {
                // With the lock held again, finish_saves cannot write. The save moves to the kept
                // list and the file keeps the shipped table.
                const auto held = fileio::FolderLock::take(path.parent_path(), 1s);
                ASSERT_TRUE(held) << held.error();
                testing::internal::CaptureStderr();
                a->finish_saves();
                testing::internal::GetCapturedStderr();
            }
            EXPECT_TRUE(a->unsaved.empty());
            EXPECT_EQ(kept.size(), 1u);
            EXPECT_EQ(morvi::read_file(path).value_or(std::vector<std::uint8_t>{}),
                      score_file(table_of(shipped_rows())));
            // The presentation is dropped, then the kept list is written with the lock free.
            a.reset();
            kept.write(1s);
        }
        EXPECT_TRUE(kept.empty());
        const auto file = morvi::read_file(path);
        ASSERT_TRUE(file.has_value()) << file.error();
        // All three paths end with 85000 at index 2 of the file's table.
        EXPECT_EQ(rows_text(std::span(*file).subspan(2)),
                  rows_text(table_of(with(shipped_rows(), 2, {0x085000, 5, 1, "!"}))));
        if (a) {
            EXPECT_TRUE(a->unsaved.empty());
        }
    }
}

TEST(AuthenticHighScore, WithoutAConfigurationFolderNothingIsSaved) {
    auto a = running_program(true, std::nullopt);
    Keys save;
    save.s = true;
    press(*a, save);
    // Without a scores path, no save reaches the file or the machine's list, and no notice is
    // shown.
    EXPECT_TRUE(high_score_phase(*a).machine->saved_files.empty());
    EXPECT_FALSE(a->notice);
}

TEST(AuthenticHighScore, AfterAGameOverTheStartScreenReturnsWithTheTableKept) {
    auto a = running_program(true, std::nullopt);
    Keys ret;
    ret.ret = true;
    a->step(ret.input());
    auto& game = game_phase(*a);
    EXPECT_TRUE(game.start_screen);
    EXPECT_TRUE(game.state.title_active);
    // Leaving the program clears the key wait again.
    EXPECT_EQ(a->key_wait_ticks, authentic::no_key_wait);
    // The program put the score, stage and player in the first row of its empty table.
    EXPECT_EQ(a->score_area[0], 0x50);
    EXPECT_EQ(a->score_area[1], 0x34);
    EXPECT_EQ(a->score_area[2], 0x12);
    EXPECT_EQ(a->score_area[3], 5);
    EXPECT_EQ(a->score_area[4], 1);
    // Byte 239 is the table's second half, which the program keeps for itself.
    EXPECT_EQ(a->score_area[239], 1) << "one character taken";
}

TEST(AuthenticHighScore, WithoutAGameOverTheStageRestartsWithTheProgramsSound) {
    auto a = running_program(false, std::nullopt);
    auto& m = *high_score_phase(*a).machine;
    // Marks in the program's memory show which bytes return to the game's sound: $00A4 and $4A7F
    // come back, $4A80 does not.
    m.mem.set(0x00a4, 0x5a);
    m.mem.set(0x4a7f, 0xa5);
    m.mem.set(0x4a80, 0x77);
    Keys ret;
    ret.ret = true;
    a->step(ret.input());
    auto& game = game_phase(*a);
    EXPECT_FALSE(game.start_screen);
    const GameState& s = game.state;
    EXPECT_FALSE(s.high_score_due);
    EXPECT_EQ(s.stage, 5u);
    EXPECT_EQ(s.sound.mem.byte(0x00a4), 0x5a);
    EXPECT_EQ(s.sound.mem.byte(0x4a7f), 0xa5);
    EXPECT_NE(s.sound.mem.byte(0x4a80), 0x77) << "only the driver's regions come back";
    // The program's row carries stage 5 in byte 3.
    EXPECT_EQ(a->score_area[3], 5);
}

TEST(AuthenticHighScore, ProgramErrorIsToldAndTheGameGoesOn) {
    testkit::TestGame kit = high_score_game();
    // A jump to $A000 at the program's start sends it out of the translated code on the first
    // step.
    kit.set_bytes(0x325e, std::vector<std::uint8_t>{0x4c, 0x00, 0xa0});  // JMP $A000
    testkit::install_game(kit);
    auto a = presentation();
    a->score_area.fill(0x66);
    a->enter_high_score(finished_game(false));
    testing::internal::CaptureStderr();
    a->step(Keys{}.input());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "morvi-app: AUTHENTIC high score screen stopped: the program left the translated "
              "code at $A000\n");
    auto& game = game_phase(*a);
    EXPECT_FALSE(game.start_screen);
    // score_area is read back from the machine's memory, which still holds the $66 placed when the
    // phase was entered.
    EXPECT_EQ(a->score_area[0], 0x66) << "read back as the memory holds it";
}

}  // namespace
