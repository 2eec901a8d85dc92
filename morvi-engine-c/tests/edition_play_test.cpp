// The test edition's stages played as a player plays them, through the main program, the
// scheduler and the interrupt ports, steered by what the game state shows; the frames of each
// step are written as pictures for a person to look at (test-pictures/edition-*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/play_addr.hpp"
#include "edition.hpp"
#include "edition_input.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/render.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/run_pins.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using morvi::Addr;

using namespace slv_kit::input;

struct Game {
    std::unique_ptr<EngineCMachine> m = std::make_unique<EngineCMachine>(
        std::move(*EngineCMachine::build(slv_kit::edition_image())));
    MainProgram p = MainProgram::begin(*m, std::nullopt);
    EngineCDefaultHost host;
    int frame = 0;

    bool step(std::uint8_t joystick) {
        m->joystick = joystick;
        const auto result = m->run_frame(p, host);
        ++frame;
        EXPECT_TRUE(result) << "frame " << frame << ": " << result.error();
        if (frame % 250 == 0) pins.push_back({static_cast<std::uint64_t>(frame), digest()});
        return result.has_value();
    }
    // The machine's memory, colour memory and VIC registers every 250 frames.
    testkit::Pins pins;
    std::string digest() const {
        const auto ram = m->music.mem.all();
        std::vector<std::uint8_t> bytes(ram.begin(), ram.end());
        bytes.insert(bytes.end(), m->colour_ram.begin(), m->colour_ram.end());
        bytes.insert(bytes.end(), m->vic.begin(), m->vic.end());
        return testkit::bytes_digest(bytes);
    }
    // Fire for one frame in every 50, as a player answers the prompts.
    std::uint8_t prompts() const { return frame % 50 == 10 ? fire : released; }
    bool run_until(FlowKind kind, int limit) {
        for (int i = 0; i < limit && p.flow.kind != kind; ++i) {
            if (!step(prompts())) return false;
        }
        return p.flow.kind == kind;
    }
    // Stage 1's pictures belong to the first test: two test programs writing one picture at
    // once would race on its temporary file.
    bool pictures = true;
    void picture(const std::string& name) const {
        if (!pictures) return;
        std::vector<std::uint32_t> pixels(render::picture_width * render::picture_height);
        render::draw_tick(render::tick_view(*m), pixels);
        const auto written =
            testkit::write_png(testkit::picture_folder() / ("edition-" + name + ".png"), pixels,
                               render::picture_width, render::picture_height);
        EXPECT_TRUE(written) << written.error();
    }

    std::uint8_t ram(Addr a) const { return m->ram(a); }
    int x() const { return ram(sprite_x_0070) + ((ram(x_high_0088) & 1) ? 256 : 0); }
    // The map column under the player's left probe cell.
    int column() const { return ram(map_column_0021) - 39 + ram(probe_column_00db); }
    bool standing() const { return ram(vertical_0017) == 0; }
    int form() const { return ram(form_00fd); }
    int score() const {
        const auto bcd = [](std::uint8_t b) { return (b >> 4) * 10 + (b & 15); };
        return bcd(ram(0xcbf2)) * 10000 + bcd(ram(0xcbf1)) * 100 + bcd(ram(score_cbf0));
    }
    // The object slot (4-7) that shows one of the frames, or 0.
    int slot_showing(std::initializer_list<std::uint8_t> frames) const {
        for (int n = 4; n < 8; ++n) {
            if (!(ram(shown_007a) >> n & 1)) continue;
            for (const auto f : frames) {
                if (ram(static_cast<Addr>(0x0080 + n)) == f) return n;
            }
        }
        return 0;
    }
    int slot_x(int n) const {
        return ram(static_cast<Addr>(0x0070 + n)) + ((ram(x_high_0088) >> n & 1) ? 256 : 0);
    }
};

// Whether screen cell (column, row) shows its glyph in the frame just run: its pixels differ
// from those of the same frame with a blank code in the cell, so a glyph in the colour of the
// background under it counts as not shown.
bool shows_glyph(const Game& g, int column, int row) {
    constexpr Addr screen = 0xc800;
    const auto cell = static_cast<Addr>(screen + 40 * row + column);
    const auto draw = [&](std::optional<std::uint8_t> code) {
        auto view = render::tick_view(*g.m);
        if (code) view.ram.set(cell, *code);
        std::vector<std::uint32_t> pixels(render::picture_width * render::picture_height);
        render::draw_tick(view, pixels);
        return pixels;
    };
    const auto as_shown = draw(std::nullopt);
    const auto blank = draw(std::uint8_t{0});
    // The window's cell (0, 0) lies at picture column 32, row 35.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const auto i = static_cast<std::size_t>(35 + 8 * row + y) * render::picture_width +
                           static_cast<std::size_t>(32 + 8 * column + x);
            if (as_shown[i] != blank[i]) return true;
        }
    }
    return false;
}

// Walks until the player's left cell stands on the map column.
bool walk_to(Game& g, int column, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
        const int c = g.column();
        if (c == column && g.standing()) return true;
        if (!g.step(c < column ? right : c > column ? left : released)) return false;
    }
    return false;
}

// A jump with up held for `hold` frames and the direction held throughout, until the player
// stands again.
bool jump(Game& g, std::uint8_t direction = released, int hold = 30) {
    for (int i = 0; i < hold; ++i) {
        if (!g.step(static_cast<std::uint8_t>(up & direction))) return false;
    }
    for (int i = 0; i < 200 && !g.standing(); ++i) {
        if (!g.step(direction)) return false;
    }
    return g.standing();
}

// Follows the pickup once it has risen out of its block until it raises the form.
bool collect_pickup(Game& g, int form) {
    for (int i = 0; i < 400 && g.form() < form; ++i) {
        const int n = g.slot_showing({pickup_frame});
        std::uint8_t j = released;
        if (n && g.ram(static_cast<Addr>(0x0222 + n)) >= 18) {
            const int d = g.slot_x(n) - g.x();
            j = d > 4 ? right : d < -4 ? left : released;
        }
        if (!g.step(j)) return false;
    }
    // The new form's sprite set is put in place before play goes on.
    return g.run_until(FlowKind::MainLoop, 200) && g.form() >= form;
}

// On to the exit (or the end of the stage), shooting ahead and jumping where the way is
// blocked, until the stage is left or a life is lost.
bool to_the_exit(Game& g, int limit = 3000) {
    int last = g.column();
    int still = 0;
    for (int i = 0; i < limit && g.p.flow.kind == FlowKind::MainLoop; ++i) {
        const int c = g.column();
        still = c == last ? still + 1 : 0;
        last = c;
        std::uint8_t j = i % 16 < 2 ? fire : right;
        if (still > 20 && g.standing()) j = up & right;
        if (!g.step(j)) return false;
    }
    return g.ram(stage_exit_0098) != 0 && g.ram(loss_0099) == 0;
}

// Stage 1 from the title to its exit as a player plays it, with a picture of each step.
void play_stage_one(Game& g) {
    ASSERT_TRUE(g.run_until(FlowKind::StageStart, 3000));
    ASSERT_TRUE(g.run_until(FlowKind::MainLoop, 600));
    EXPECT_EQ(g.ram(stage_00fc), 1);
    EXPECT_EQ(g.ram(lives_00fb), 5);
    g.picture("stage1-1-start");

    // A prize block: a prize flies out and counts as a collectible, worth 25 points.
    ASSERT_TRUE(walk_to(g, 10));
    ASSERT_TRUE(jump(g));
    EXPECT_EQ(g.ram(collectibles_00fe), 1);
    EXPECT_EQ(g.score(), 25);
    g.picture("stage1-2-prize-block");

    // Two special blocks: each lets a pickup rise, and each pickup raises the form.
    ASSERT_TRUE(walk_to(g, 22));
    ASSERT_TRUE(jump(g));
    ASSERT_TRUE(collect_pickup(g, 1));
    g.picture("stage1-3-first-pickup");
    ASSERT_TRUE(walk_to(g, 34));
    ASSERT_TRUE(jump(g));
    ASSERT_TRUE(collect_pickup(g, 2));
    EXPECT_EQ(g.form(), 2);

    // From form 2 the player shoots: the walker that comes from the right is defeated.
    bool walker_seen = false;
    const int before = g.score();
    for (int i = 0; i < 400; ++i) {
        const int w = g.slot_showing(
            {walker_frames[0], walker_frames[1], walker_frames[2], walker_frames[3]});
        walker_seen = walker_seen || w != 0;
        if (walker_seen && w == 0) break;
        if (i == 8) g.picture("stage1-4-shot");
        ASSERT_TRUE(g.step(i % 20 < 2 ? fire : (g.column() < 40 ? right : released)));
    }
    ASSERT_TRUE(walker_seen);
    EXPECT_GE(g.score() - before, 50);
    EXPECT_EQ(g.p.flow.kind, FlowKind::MainLoop);

    // Over the spikes on the moving platform: onto it from the edge, a ride, off on the far
    // side. The map has scrolled through two screens on the way.
    for (int i = 0; i < 600 && g.column() < 73; ++i) {
        ASSERT_TRUE(g.step(i % 16 < 2 ? fire : right));
    }
    ASSERT_TRUE(walk_to(g, 73));
    EXPECT_GT(g.ram(map_column_0021), 39 + 40);
    bool boarded = false;
    for (int i = 0; i < 400 && !boarded; ++i) {
        const int n = g.slot_showing({platform_frame});
        const int d = n ? g.slot_x(n) - g.x() : 0;
        if (n && d >= 20 && d <= 28 && g.ram(static_cast<Addr>(0x0268 + n)) == 1) {
            for (int k = 0; k < 60 && !boarded; ++k) {
                ASSERT_TRUE(g.step(k < 12 ? (up & right) : (k < 24 ? right : released)));
                boarded = g.ram(riding_001f) != 0;
            }
        } else {
            ASSERT_TRUE(g.step(released));
        }
    }
    ASSERT_TRUE(boarded);
    const int boarded_at = g.column();
    const int ridden = g.ram(ridden_slot_0022);
    for (int i = 0; i < 200; ++i) {
        if (i > 10 && g.ram(static_cast<Addr>(0x0268 + ridden)) == 1) break;
        if (i == 20) g.picture("stage1-5-riding");
        ASSERT_TRUE(g.step(released));
        ASSERT_NE(g.ram(riding_001f), 0) << "fell off the platform after " << i << " frames";
    }
    EXPECT_GT(g.column(), boarded_at);
    ASSERT_TRUE(jump(g, right, 20));
    EXPECT_GE(g.column(), 86);
    EXPECT_EQ(g.p.flow.kind, FlowKind::MainLoop);

    // On to the exit: the exit cell asks to leave the stage, and no life was lost on the way.
    ASSERT_TRUE(to_the_exit(g));
    g.picture("stage1-6-exit");
    EXPECT_EQ(g.ram(lives_00fb), 5);
}

TEST(EditionPlay, TheFirstStageIsPlayedFromTheTitleToItsExitAndTheSecondBegins) {
    Game g;
    play_stage_one(g);
    if (HasFatalFailure()) return;
    // The stage clear with its time bonus, then stage 2's caption and its play.
    const int at_clear = g.score();
    bool bonus_seen = false;
    for (int i = 0; i < 4000 && g.p.flow.kind != FlowKind::StageStart; ++i) {
        if (g.p.flow.kind == FlowKind::Bonus && !bonus_seen && g.score() > at_clear) {
            g.picture("stage1-7-bonus");
            bonus_seen = true;
        }
        ASSERT_TRUE(g.step(g.prompts()));
    }
    EXPECT_TRUE(bonus_seen);
    EXPECT_EQ(g.ram(stage_00fc), 2);
    ASSERT_TRUE(g.run_until(FlowKind::MainLoop, 1000));
    g.picture("stage2-1-start");
    EXPECT_EQ(g.ram(lives_00fb), 5);
}

// The title's H key shows the high-score table, which marks no player out. Up leaves it for
// the title; fire starts a new game as fire on the title does: stage 1, five lives, no score,
// and a player who walks.
TEST(EditionPlay, TheTitlesHighScoreTableLeadsBackToTheTitleOrWithFireIntoANewGame) {
    Game g;
    const auto at_title = [&g] {
        for (int i = 0; i < 3000 && !(g.p.flow == flow_at(FlowKind::Title, 9)); ++i) {
            if (!g.step(g.p.flow.kind == FlowKind::Intro ? g.prompts() : released)) return false;
        }
        return g.p.flow == flow_at(FlowKind::Title, 9);
    };
    const auto show_table = [&g] {
        g.m->key_matrix[3] = 0xdf;  // H
        const bool pressed = g.step(released);
        g.m->key_matrix[3] = 0xff;
        for (int i = 0; pressed && i < 600 && !(g.p.flow == flow_at(FlowKind::GameOver, 7)); ++i) {
            if (!g.step(released)) return false;
        }
        return g.p.flow == flow_at(FlowKind::GameOver, 7);
    };
    ASSERT_TRUE(at_title());
    ASSERT_TRUE(show_table());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(g.step(released));
    g.picture("title-high-scores");

    ASSERT_TRUE(g.step(up));
    ASSERT_TRUE(at_title()) << "up did not lead back to the title";

    ASSERT_TRUE(show_table());
    ASSERT_TRUE(g.step(fire));
    ASSERT_TRUE(g.step(released));
    ASSERT_TRUE(g.run_until(FlowKind::MainLoop, 1500));
    EXPECT_EQ(g.ram(stage_00fc), 1);
    EXPECT_EQ(g.ram(lives_00fb), 5);
    EXPECT_EQ(g.score(), 0);
    const int column = g.column();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(g.step(right));
    EXPECT_GT(g.column(), column) << "the player does not walk";
    g.picture("new-game-from-the-table");
}

// Stage 3's room: in through the entrance in the floor, across the room to its lift, up on it
// and back onto the stage, where the entrance has turned into crumbling floor.
void visit_room(Game& g) {
    constexpr Addr room_state = room_state_00c8;
    constexpr Addr riding_lift = riding_lift_02e0;
    constexpr Addr lift_y = static_cast<Addr>(sprite_y_0078 + 5);
    constexpr std::uint8_t entrance = 0x8f;
    for (int i = 0; i < 300 && g.ram(room_state) == 0; ++i) ASSERT_TRUE(g.step(right));
    ASSERT_NE(g.ram(room_state), 0) << "the entrance did not lead into the room";
    for (int i = 0; i < 1000 && !(g.p.flow.kind == FlowKind::MainLoop && g.ram(room_state) == 0x80);
         ++i) {
        ASSERT_TRUE(g.step(released));
    }
    ASSERT_EQ(g.ram(room_state), 0x80);
    EXPECT_EQ(g.ram(0xcfff), 101);    // the first room of the stage's count
    EXPECT_EQ(g.ram(stage_00fc), 3);  // the stage number is the stage's again
    const int gems = g.ram(collectibles_00fe);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(g.step(released));
    g.picture("stage3-2-room");

    // Across the room, over its gem, onto the lift, which rises with the player.
    for (int i = 0; i < 600 && g.ram(riding_lift) == 0; ++i) ASSERT_TRUE(g.step(right));
    ASSERT_EQ(g.ram(riding_lift), 0xff) << "the player did not board the lift";
    EXPECT_GT(g.ram(collectibles_00fe), gems);
    const int boarded_y = g.ram(lift_y);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(g.step(released));
    EXPECT_LT(g.ram(lift_y), boarded_y);
    EXPECT_EQ(g.ram(sprite_y_0078), g.ram(lift_y) - 18);  // the player rides on top
    g.picture("stage3-3-lift");

    // Back on the stage where the player went in, the entrance sealed behind.
    for (int i = 0; i < 1000 && !(g.p.flow.kind == FlowKind::MainLoop && g.ram(room_state) == 0);
         ++i) {
        ASSERT_TRUE(g.step(released));
    }
    ASSERT_EQ(g.ram(room_state), 0);
    EXPECT_EQ(g.ram(stage_00fc), 3);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(g.step(released));
    g.picture("stage3-4-back-from-the-room");
    int sealed = 0;
    for (Addr a = 0xc800; a < 0xcbe8; ++a) {
        EXPECT_NE(g.ram(a), entrance) << "an entrance cell is left at $" << std::hex << a;
        const auto code = g.ram(a);
        if (code == 0x52 || code == 0x53 || code == 0x2e || code == 0x2f) ++sealed;
    }
    EXPECT_GE(sealed, 1) << "no crumbling floor where the entrance was";
    EXPECT_EQ(g.p.flow.kind, FlowKind::MainLoop);
}

// The shots and hits the boss takes until it is defeated; steps toward it and fires.
bool defeat_boss(Game& g) {
    constexpr std::uint8_t boss_frame = 0x50;
    bool seen = false;
    for (int i = 0; i < 2000 && g.p.flow.kind == FlowKind::MainLoop; ++i) {
        const int n = g.slot_showing({boss_frame});
        if (n) seen = true;
        if (seen && (n == 0 || g.ram(static_cast<Addr>(0x1800 + n)) != 0)) return true;
        if (i == 150) g.picture("stage3-2-boss");
        // Keeps a shot's distance: backs off when it comes close, closes in when it is far.
        std::uint8_t j = right;
        if (n) {
            const int d = g.slot_x(n) - g.x();
            j = d < 48 ? left : d > 80 ? right : released;
        }
        if (!g.step(i % 12 < 2 && j != left ? fire : j)) return false;
    }
    return false;
}

// The machine every 250 frames of the whole game below. A change that moves these updates them
// in the same commit and says why (the failure prints the new table).
const testkit::Pins whole_game_pins{
    {250, "acd8152e39857e52"},  {500, "168030bfc12895e0"},  {750, "55d9f08df1961a20"},
    {1000, "b9980386f6305124"}, {1250, "0d694dd072bb6d81"}, {1500, "220b90d5798b9a3e"},
    {1750, "394f938ccd7ef41b"}, {2000, "c6237dc15f261286"}, {2250, "3134eca81f78f18c"},
    {2500, "41b9f6bd8f47a3a3"}, {2750, "5b187e7226b09559"},
};

TEST(EditionPlay, TheLastStagesBossAndTrophyEndTheGameWithItsTalliesAndANameEntry) {
    Game g;
    g.pictures = false;
    play_stage_one(g);
    if (HasFatalFailure()) return;
    g.pictures = true;
    ASSERT_TRUE(g.run_until(FlowKind::StageStart, 4000));
    ASSERT_TRUE(g.run_until(FlowKind::MainLoop, 1000));

    // Stage 2 to its exit, its walkers shot on the way.
    ASSERT_TRUE(to_the_exit(g));
    g.picture("stage2-2-exit");
    ASSERT_TRUE(g.run_until(FlowKind::StageStart, 4000));
    EXPECT_EQ(g.ram(stage_00fc), 3);
    ASSERT_TRUE(g.run_until(FlowKind::MainLoop, 1000));
    g.picture("stage3-1-start");
    visit_room(g);
    if (HasFatalFailure()) return;

    // The boss: four sprites in a square, defeated by the shots that count its kind up.
    const int before = g.score();
    ASSERT_TRUE(defeat_boss(g));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(g.step(released));
    EXPECT_GE(g.score() - before, 2000);
    g.picture("stage3-3-boss-defeated");

    // The trophy ends the stage and the game: the tallies, GAME OVER and the name entry.
    ASSERT_TRUE(to_the_exit(g));
    EXPECT_NE(g.ram(exit_code_02d6), 0);
    bool tallies = false;
    for (int i = 0; i < 6000 && g.p.flow.kind != FlowKind::Entry; ++i) {
        if (g.p.flow.kind == FlowKind::GameEnd && !tallies && g.p.flow.step > 6) {
            g.picture("stage3-4-tallies");
            tallies = true;
        }
        ASSERT_TRUE(g.step(g.prompts()));
    }
    EXPECT_TRUE(tallies);
    ASSERT_EQ(g.p.flow.kind, FlowKind::Entry);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(g.step(released));
    for (const std::uint8_t c : {std::uint8_t{'K'}, std::uint8_t{'I'}, std::uint8_t{'T'}}) {
        g.m->byte_queue.push_back(c);
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(g.step(released));
    }
    g.picture("stage3-5-name-entry");
    // Every typed letter stands in the name's cells, in order, and can be seen there.
    constexpr Addr name_cells = 0xcbd7;
    std::vector<std::uint8_t> typed;
    for (int i = 0; i < 11; ++i) {
        const std::uint8_t code = g.ram(static_cast<Addr>(name_cells + i));
        if (code < 1 || code > 26) continue;
        typed.push_back(code);
        EXPECT_TRUE(shows_glyph(g, 23 + i, 24)) << "the letter in name cell " << i;
    }
    EXPECT_EQ(typed, (std::vector<std::uint8_t>{11, 9, 20}));  // K, I, T
    // The tables as the screen showed them, before the entry is inserted.
    std::vector<std::vector<std::uint8_t>> shown_entries;
    for (const Addr table : {Addr{0x5192}, Addr{0x523e}}) {
        for (int k = 0; k < 5; ++k) {
            const auto at = static_cast<Addr>(table + 25 * k);
            std::vector<std::uint8_t> entry;
            for (int i = 0; i < 19; ++i) entry.push_back(g.ram(static_cast<Addr>(at + i)));
            shown_entries.push_back(entry);
        }
    }
    g.m->byte_queue.push_back(13);
    ASSERT_TRUE(g.run_until(FlowKind::GameOver, 400));
    for (int i = 0; i < 400 && !(g.p.flow == flow_at(FlowKind::GameOver, 7)); ++i) {
        ASSERT_TRUE(g.step(released));
    }
    g.picture("stage3-6-high-scores");
    // Both tables' entries stand on the screen, score and name, each on its own row, and
    // their score digits can be seen.
    std::vector<int> rows_used;
    for (std::size_t e = 0; e < shown_entries.size(); ++e) {
        const auto& entry = shown_entries[e];
        bool found = false;
        for (int row = 0; row < 24 && !found; ++row) {
            if (std::ranges::find(rows_used, row) != rows_used.end()) continue;
            for (int column = 0; column + 19 <= 40 && !found; ++column) {
                found = true;
                for (int i = 0; i < 19 && found; ++i) {
                    found = g.ram(static_cast<Addr>(0xc800 + 40 * row + column + i)) ==
                            entry[static_cast<std::size_t>(i)];
                }
                if (!found) continue;
                rows_used.push_back(row);
                for (int i = 0; i < 6; ++i) {
                    EXPECT_TRUE(shows_glyph(g, column + i, row))
                        << "entry " << e << " digit " << i << " at row " << row;
                }
            }
        }
        EXPECT_TRUE(found) << "entry " << e % 5 << " of the " << (e < 5 ? "saved" : "second")
                           << " table is not on the screen";
    }
    // Up keeps the table: the score block is handed out for the scores file.
    ASSERT_TRUE(g.step(up));
    ASSERT_TRUE(g.p.scores_out);
    // The name stands in the saved table's best entry: the entry line's space before the
    // places, then K, I, T from the first place on, then empty places to the name's end.
    const auto& out = *g.p.scores_out;
    const std::vector<std::uint8_t> name(out.begin() + 6, out.begin() + 19);
    EXPECT_EQ(name, (std::vector<std::uint8_t>{0x20, 11, 9, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g.pins, whole_game_pins) << "the whole game moved; its pins now:\n"
                                       << testkit::pins_source(g.pins);

    // Back at the title, H shows both tables with the new entry at their top: the score, the
    // space before the name, then the name.
    for (int i = 0; i < 1500 && !(g.p.flow == flow_at(FlowKind::Title, 9)); ++i) {
        ASSERT_TRUE(g.step(released));
    }
    ASSERT_EQ(g.p.flow, flow_at(FlowKind::Title, 9));
    g.m->key_matrix[3] = 0xdf;  // H
    ASSERT_TRUE(g.step(released));
    g.m->key_matrix[3] = 0xff;
    for (int i = 0; i < 600 && !(g.p.flow == flow_at(FlowKind::GameOver, 7)); ++i) {
        ASSERT_TRUE(g.step(released));
    }
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(g.step(released));
    g.picture("stage3-7-title-high-scores");
    int shown = 0;
    for (Addr a = 0xc800; a + 4 < 0xc800 + 1000; ++a) {
        const auto at = [&](int i) { return g.ram(static_cast<Addr>(a + i)); };
        if (at(0) >= 0x30 && at(0) <= 0x39 && at(1) == 0x20 && at(2) == 11 && at(3) == 9 &&
            at(4) == 20) {
            ++shown;
        }
    }
    EXPECT_EQ(shown, 2) << "the typed name does not follow its score in both tables";
}

}  // namespace

}  // namespace engine_c
