// The frame's composition: when frames are drawn between ticks, the legacy scene's border,
// debris and palette, and the notices over the picture (network, toast, start prompt).
#include "morvi/app/main/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "morvi/render/framebuffer.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/render/wide.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

using main::Nanos;

constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t yellow = 0xFFEDF171;
constexpr std::uint32_t orange = 0xFF8E5029;

// Whether the text reads back in the colour on some row of the frame.
bool shows(std::span<const std::uint32_t> frame, std::string_view text, std::uint32_t colour) {
    // Scans every row from the top and stops at the first one where the text reads back in exactly
    // this colour.
    for (std::int64_t y = 0; y < framebuffer::height; ++y) {
        if (testkit::find_text(frame, y, text, colour)) return true;
    }
    return false;
}

// The row on which the text reads back, or -1.
std::int64_t row_of(std::span<const std::uint32_t> frame, std::string_view text,
                    std::uint32_t colour) {
    // Returns the topmost matching row, because the scan starts at row 0, so the tests' range
    // checks bound where the text first appears.
    for (std::int64_t y = 0; y < framebuffer::height; ++y) {
        if (testkit::find_text(frame, y, text, colour)) return y;
    }
    return -1;
}

// One input set for interpolation_alpha: snapshot count, open menu, exclusive multiple m, refresh
// rate, play mode and smooth motion; interpolates is whether an alpha is expected at all.
struct GateCase {
    const char* name;
    std::uint8_t snapshots;
    bool menu;
    std::uint32_t m;
    std::int32_t refresh_hz;
    PlayMode mode;
    bool smooth;
    bool interpolates;
};

// Windowed refreshes of 60, 144, 250 and 25 Hz expect an alpha. An exclusive display, windowed 100
// and 50 Hz, a refresh of 0, a single snapshot, an open menu, original mode or smooth motion off
// each expect none.
const GateCase gate_cases[] = {
    {"60 Hz window, enhanced, smooth", 2, false, 0, 60, PlayMode::Enhanced, true, true},
    {"144 Hz window", 2, false, 0, 144, PlayMode::Enhanced, true, true},
    {"250 Hz window is above the multiples", 2, false, 0, 250, PlayMode::Enhanced, true, true},
    {"25 Hz window", 2, false, 0, 25, PlayMode::Enhanced, true, true},
    {"100 Hz exclusive (m = 2)", 2, false, 2, 100, PlayMode::Enhanced, true, false},
    {"100 Hz window lines up with the ticks", 2, false, 0, 100, PlayMode::Enhanced, true, false},
    {"50 Hz window", 2, false, 0, 50, PlayMode::Enhanced, true, false},
    {"refresh unreadable", 2, false, 0, 0, PlayMode::Enhanced, true, false},
    {"one snapshot after a continue", 1, false, 0, 60, PlayMode::Enhanced, true, false},
    {"a menu is open", 2, true, 0, 60, PlayMode::Enhanced, true, false},
    {"original mode", 2, false, 0, 60, PlayMode::Original, true, false},
    {"smooth motion off", 2, false, 0, 60, PlayMode::Enhanced, false, false},
};

TEST(FrameInterpolation, GateAndAlpha) {
    for (const GateCase& c : gate_cases) {
        SCOPED_TRACE(c.name);
        main::LoopState loop;
        loop.snapshots_valid = c.snapshots;
        if (c.menu) loop.menu = MenuState::paused_menu();
        loop.settings.mode = c.mode;
        loop.settings.smooth_motion = c.smooth;
        main::TickClock clock;
        clock.m = c.m;
        clock.refresh_hz = c.refresh_hz;
        // The period follows m: a nonzero m takes the exclusive period (20 ms in the tick clock
        // tests), zero the windowed one (19.95 ms).
        clock.period_ns =
            c.m != 0 ? main::TickClock::exclusive_period_ns : main::TickClock::windowed_period_ns;
        // A quarter period owed, so any case that interpolates must give exactly 0.25.
        clock.owed = Nanos(clock.period_ns / 4);
        const auto alpha = main::interpolation_alpha(loop, clock);
        ASSERT_EQ(alpha.has_value(), c.interpolates);
        if (alpha) {
            EXPECT_DOUBLE_EQ(*alpha, 0.25);
        }
    }
    // Alpha is owed over the period, however much is owed.
    main::LoopState loop;
    loop.snapshots_valid = 2;
    loop.settings.mode = PlayMode::Enhanced;
    main::TickClock clock;
    clock.refresh_hz = 60;
    // The default clock is windowed, so alpha is owed / 19'950'000: 9'975'000 gives 0.5 and
    // 39'900'000 gives 2.0, which shows the value is not clamped to 1.
    for (const auto& [owed, alpha] :
         {std::pair{0, 0.0}, {9'975'000, 0.5}, {19'950'000, 1.0}, {39'900'000, 2.0}}) {
        clock.owed = Nanos(owed);
        EXPECT_DOUBLE_EQ(main::interpolation_alpha(loop, clock).value(), alpha) << owed;
    }
}

// A legacy-model game as the scene draws it: no enemies, the player somewhere safe.
GameState legacy_game(std::uint32_t stage) {
    // Clearing enemies, items, projectiles and particles leaves only the background, status rows
    // and player. With scroll_x at 100, a particle at map x 100 lands on the play area's left
    // edge.
    GameState s = GameState::new_game();
    s.screen = Screen::InGame;
    s.legacy_model = true;
    s.stage = stage;
    s.scroll_x = 100;
    s.enemies.clear();
    s.items.clear();
    s.projectiles.clear();
    s.particles.clear();
    return s;
}

TEST(LegacyScene, BorderIsBlackAroundThePlayArea) {
    testkit::install_game();
    const GameState s = legacy_game(3);
    // The frame starts filled with testkit's paper colour, so any play-area pixel still equal to
    // paper would mean the scene skipped it.
    auto frame = testkit::filled_frame();
    main::draw_legacy_scene(s, frame.view());
    for (std::int64_t y = 0; y < framebuffer::height; ++y) {
        for (std::int64_t x = 0; x < framebuffer::width; ++x) {
            // The play area spans x 40 to 343 and y 40 to 239; everything outside it must be
            // opaque black.
            const bool border = y < 40 || y >= 240 || x < 40 || x >= 344;
            const std::uint32_t px = testkit::pixel_at(frame.view(), x, y);
            if (border) {
                ASSERT_EQ(px, framebuffer::opaque_black) << x << "," << y;
            } else {
                ASSERT_NE(px, testkit::paper) << x << "," << y;  // the scene covers the rest
            }
        }
    }
}

TEST(LegacyScene, DebrisIsAnOrangeBlockOnlyInsideItsBounds) {
    testkit::install_game();
    GameState s = legacy_game(3);
    // Keeping the player away means only particles can make the two drawings differ.
    s.player_x = 900;  // well off screen
    struct Particle {
        float x, y;  // in map coordinates; the scene adds -scroll_x + 40 and +80
        bool drawn;
    };
    // Screen x is x - 100 + 40 and top is y + 80. For example {100, 40} lands at (40, 120) and
    // {400, 156} at (340, 236). Each is drawn as a 3 by 3 block, hence the checks two pixels
    // further in.
    const Particle particles[] = {
        {100.0F, 40.0F, true},    // x - scroll 0: at the play area's left edge
        {400.0F, 156.0F, true},   // x - scroll 300, top 236: the last place drawn
        {401.0F, 60.0F, false},   // x - scroll 301
        {99.5F, 60.0F, false},    // truncates to 99: x - scroll -1
        {200.0F, -41.0F, false},  // top 39
        {200.0F, 157.0F, false},  // top 237
    };
    for (const Particle& p : particles) {
        s.particles.push_back({p.x, p.y, 0.0F, 0.0F, true});
    }
    // The inactive particle would land at (190, 180); that pixel is checked to match the plain
    // picture.
    s.particles.push_back({250.0F, 100.0F, 0.0F, 0.0F, false});  // inactive
    Framebuffer plain;
    {
        // The same state without particles gives the reference picture the debris is diffed
        // against.
        GameState without = s;
        without.particles.clear();
        main::draw_legacy_scene(without, plain.view());
    }
    Framebuffer frame;
    main::draw_legacy_scene(s, frame.view());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        if (frame.pixels[i] != plain.pixels[i]) ++changed;
    }
    // Two drawn particles of 9 pixels each change at most 18 pixels. Fewer is allowed, since some
    // block pixels may already be orange.
    EXPECT_LE(changed, 2u * 9u);
    EXPECT_EQ(testkit::pixel_at(frame.view(), 40, 120), orange);
    EXPECT_EQ(testkit::pixel_at(frame.view(), 42, 122), orange);
    EXPECT_EQ(testkit::pixel_at(frame.view(), 340, 236), orange);
    EXPECT_EQ(testkit::pixel_at(frame.view(), 342, 238), orange);
    // Nothing of the others: outside their bounds the pixels stay the scene's.
    for (const auto& [x, y] : {std::pair{341, 140}, {39, 140}, {140, 39}, {140, 237}, {190, 180}}) {
        EXPECT_EQ(testkit::pixel_at(frame.view(), x, y), testkit::pixel_at(plain.view(), x, y))
            << x << "," << y;
    }
}

TEST(LegacyScene, StageZeroUsesTheFirstStagesPaletteAndAFlickeringPlayerHides) {
    testkit::install_game();
    Framebuffer first;
    Framebuffer zero;
    main::draw_legacy_scene(legacy_game(1), first.view());
    main::draw_legacy_scene(legacy_game(0), zero.view());
    // The status rows show the stage number; below them the two pictures are the same.
    const auto below_status = [](const Framebuffer& f) {
        // Skips the first 56 rows of 384 pixels, the status rows where the stage number differs,
        // and compares the rest.
        return std::vector<std::uint32_t>(f.pixels.begin() + 56 * 384, f.pixels.end());
    };
    EXPECT_EQ(below_status(zero), below_status(first));

    GameState shown = legacy_game(1);
    // The three drawings differ only in invulnerable_timer, so any difference between them is the
    // player.
    shown.scroll_x = 0;
    GameState flickering = shown;
    flickering.invulnerable_timer = 2;
    GameState steady = shown;
    steady.invulnerable_timer = 1;
    Framebuffer with_player;
    Framebuffer without;
    Framebuffer odd;
    main::draw_legacy_scene(shown, with_player.view());
    main::draw_legacy_scene(flickering, without.view());
    main::draw_legacy_scene(steady, odd.view());
    // Timer 2 changes the picture from timer 0 while timer 1 leaves it identical, so the player is
    // hidden at 2 and drawn at 1.
    EXPECT_NE(with_player.pixels, without.pixels);
    EXPECT_EQ(with_player.pixels, odd.pixels);
}

// The frame of a game in play with no menu, notices drawn over a plain picture.
class Notices : public testing::Test {
protected:
    // Each test gets a fresh LoopState, so sessions, toasts and menus set by one test do not leak
    // into the next.
    void SetUp() override { loop_ = std::make_unique<main::LoopState>(); }

    Framebuffer draw(const main::OverlayLayout& layout) {
        // The black background makes notice text the only non-black pixels, which lets the
        // no-notice case demand an all-black frame.
        Framebuffer frame = testkit::filled_frame(framebuffer::opaque_black);
        main::draw_notices(*loop_, layout, now_, frame.view());
        return frame;
    }

    // An emplaced session makes the loop a network game; only the two ready flags are set here.
    void waiting_network_game(bool own_ready, bool other_ready) {
        loop_->session.emplace();
        loop_->session->own_ready = own_ready;
        loop_->session->other_ready = other_ready;
    }

    std::unique_ptr<main::LoopState> loop_;
    // Starting 100 s after the epoch lets tests set shown_at in the past without going below
    // Instant{}.
    main::Instant now_ = main::Instant{} + std::chrono::seconds(100);
};

TEST_F(Notices, NetworkGameAsksForReadinessAndTellsTheOthers) {
    struct Case {
        bool own_ready, other_ready, other_paused;
        const char* notice;   // yellow on the notice row
        bool other_is_ready;  // white on the prompt row
    };
    // In the game view the yellow notice must sit in rows 224 to 239, and the white ready line
    // above row 224. When both players are ready and none is paused, nothing is drawn.
    const Case cases[] = {
        {false, false, false, "PRESS JUMP OR FIRE WHEN READY", false},
        {false, true, false, "PRESS JUMP OR FIRE WHEN READY", true},
        {true, false, false, "WAITING FOR THE OTHER PLAYER", false},
        {true, true, true, "OTHER PLAYER PAUSED", false},
        {true, true, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.own_ready << c.other_ready << c.other_paused);
        waiting_network_game(c.own_ready, c.other_ready);
        loop_->session->other_paused = c.other_paused;
        const Framebuffer frame = draw(main::game_view_layout);
        if (c.notice) {
            const auto row = row_of(frame.view(), c.notice, yellow);
            EXPECT_GE(row, 224);
            EXPECT_LT(row, 240);
        } else {
            EXPECT_TRUE(std::ranges::all_of(
                frame.pixels, [](std::uint32_t p) { return p == framebuffer::opaque_black; }));
        }
        const auto ready_row = row_of(frame.view(), "THE OTHER PLAYER IS READY", white);
        EXPECT_EQ(ready_row >= 0, c.other_is_ready);
        if (c.other_is_ready) {
            EXPECT_LT(ready_row, 224);  // above the notice in the game view
        }
    }
}

TEST_F(Notices, TheToastHidesTheNetworkNoticesForOneAndAHalfSeconds) {
    waiting_network_game(false, true);
    // Shown one nanosecond short of 1.5 s ago, the toast still shows and still hides both network
    // lines.
    loop_->toast = {main::Toast::sound_off, now_ - Nanos(1'499'999'999)};
    Framebuffer frame = draw(main::full_view_layout);
    const auto row = row_of(frame.view(), "SOUND OFF", white);
    EXPECT_GE(row, 240);  // the full view's notice row
    EXPECT_FALSE(shows(frame.view(), "PRESS JUMP OR FIRE WHEN READY", yellow));
    EXPECT_FALSE(shows(frame.view(), "THE OTHER PLAYER IS READY", white));

    // At exactly 1.5 s the toast is gone and the readiness notice returns.
    loop_->toast.shown_at = now_ - Nanos(1'500'000'000);
    frame = draw(main::full_view_layout);
    EXPECT_FALSE(shows(frame.view(), "SOUND OFF", white));
    EXPECT_TRUE(shows(frame.view(), "PRESS JUMP OR FIRE WHEN READY", yellow));

    // A menu hides every notice.
    loop_->toast.shown_at = now_;
    // A fresh toast would show again, so its absence here is due only to the menu.
    loop_->menu = MenuState::paused_menu();
    frame = draw(main::full_view_layout);
    EXPECT_FALSE(shows(frame.view(), "SOUND OFF", white));
}

TEST_F(Notices, StartPromptWhileTheStageBannerWaitsForJumpOrFire) {
    loop_->state.screen = Screen::InGame;
    loop_->state.confirm_banner = true;
    // The prompt needs the game screen, confirm_banner set and the Restart line in its Banner
    // phase; it then appears in rows 208 to 223.
    loop_->state.main = main_line::Restart{restart_phase::Banner{}};
    Framebuffer frame = draw(main::game_view_layout);
    const auto row = row_of(frame.view(), "PRESS JUMP OR FIRE", white);
    EXPECT_GE(row, 208);
    EXPECT_LT(row, 224);

    // Each change removes one condition and the prompt must vanish. Unary plus turns the
    // captureless lambdas into plain function pointers so the initializer list has a single
    // element type.
    for (const auto& change :
         {+[](GameState& s) { s.confirm_banner = false; },
          +[](GameState& s) { s.game_over = true; },
          +[](GameState& s) { s.main = main_line::Restart{restart_phase::Gap{}}; }}) {
        GameState saved = loop_->state;
        change(loop_->state);
        frame = draw(main::game_view_layout);
        EXPECT_FALSE(shows(frame.view(), "PRESS JUMP OR FIRE", white));
        // Restoring the saved state keeps each change from adding to the next one.
        loop_->state = saved;
    }
}

}  // namespace

namespace {

bool all_black(const std::vector<std::uint32_t>& pixels) {
    return std::ranges::all_of(pixels,
                               [](std::uint32_t p) { return p == framebuffer::opaque_black; });
}

// A game started with WIDESCREEN ON, after its first tick.
std::unique_ptr<main::LoopState> wide_game_in_play(main::TickClock& clock) {
    // NEW GAME with value 0 starts a one-player game. The clock is made to owe a full period so
    // run_tick runs as a real tick would.
    auto loop = std::make_unique<main::LoopState>();
    loop->settings.widescreen = Widescreen::On;
    loop->pending.new_game = 0;
    // Owing exactly one period makes this call run the tick that starts the game.
    clock.owed = Nanos(clock.period_ns);
    main::run_tick(*loop, clock);
    return loop;
}

TEST(FramePicture, WideSidePanelsStayOnPausedAndGoBlackBehindItsOtherScreens) {
    testkit::install_game();
    testkit::TempDir config;
    // XDG_CONFIG_HOME points at the temporary folder for the test's lifetime, so the run's config
    // files land there.
    testkit::EnvScope env{{{"XDG_CONFIG_HOME", config.path().string()}}};
    main::TickClock clock;
    const auto loop = wide_game_in_play(clock);
    ASSERT_EQ(loop->state.screen, Screen::InGame);
    ASSERT_NE(loop->state.wide_k, 0);

    Framebuffer frame;
    WidePanels panels;
    loop->menu = MenuState::paused_menu();
    // On the paused menu's main screen the panels are dimmed but keep their content.
    EXPECT_TRUE(main::draw_picture(*loop, clock, frame, panels));
    EXPECT_TRUE(panels.dim);
    EXPECT_FALSE(all_black(panels.left) && all_black(panels.right));
    // On the Options screen both side panels go fully black.
    loop->menu->screen = MenuScreen::Options;
    EXPECT_TRUE(main::draw_picture(*loop, clock, frame, panels));
    EXPECT_TRUE(all_black(panels.left));
    EXPECT_TRUE(all_black(panels.right));
}

TEST(FramePicture, TheWideStatusRowDimsWholeBehindPausedAndVideoAsTheFramesDoes) {
    testkit::install_game();
    testkit::TempDir config;
    testkit::EnvScope env{{{"XDG_CONFIG_HOME", config.path().string()}}};
    main::TickClock clock;
    const auto loop = wide_game_in_play(clock);
    ASSERT_NE(loop->state.wide_k, 0);
    // The status line's background, dimmed as the menu dims the frame.
    const std::uint8_t bg0 = RenderView::from_state(loop->state).bg0 & 15;
    const std::uint32_t dimmed = framebuffer::c64_colour(DIM_COLOURS[bg0]);
    // If dimming left the colour unchanged, the checks below could not tell a dimmed row from an
    // undimmed one.
    ASSERT_NE(dimmed, framebuffer::c64_colour(bg0));

    for (const MenuScreen screen : {MenuScreen::Main, MenuScreen::Video}) {
        SCOPED_TRACE(static_cast<int>(screen));
        loop->menu = MenuState::paused_menu();
        loop->menu->screen = screen;
        Framebuffer frame;
        WidePanels panels;
        ASSERT_TRUE(main::draw_picture(*loop, clock, frame, panels));
        const Bindings bindings;
        const ScoreTable scores;
        // Default bindings and an empty score table are enough for these two screens; the menu is
        // drawn in the game view's menu area.
        const MenuDrawContext context{bindings, scores, std::nullopt, 0,
                                      main::game_view_layout.menu_area};
        // Drawing the menu frame dims the picture under it, which the status row check below
        // relies on.
        menu_draw::draw_menu_frame(frame.view(), *loop->menu, context);
        // Without widescreen the frame's status row is the whole row, dimmed with the rest.
        EXPECT_EQ(testkit::pixel_at(frame.view(), 32, 36), dimmed);
        WidePicture wide;
        // compose_picture joins the frame and the side panels into one wide picture, where the
        // status row must continue across both panels.
        wide::compose_picture(wide, frame.pixels, panels);
        // The status row runs over the side panels: its cells left and right of the texts
        // are the same dimmed background.
        for (std::size_t y = 36; y <= 51; ++y) {
            for (const std::size_t x : {40u, 47u, 432u, 439u}) {
                EXPECT_EQ(wide.pixels[y * wide::picture_width + x], dimmed) << x << "," << y;
            }
        }
        if (screen == MenuScreen::Main) {
            // Only the main screen's wide picture is saved as a PNG, and the test checks only that
            // the write succeeded.
            const auto path = testkit::picture_folder() / "frame_paused_widescreen.png";
            EXPECT_TRUE(
                testkit::write_png(path, wide.pixels, wide::picture_width, wide::picture_height)
                    .has_value());
        }
    }
}

}  // namespace
