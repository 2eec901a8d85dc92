// The iteration's one frame: the picture of the running game's screen, the notices and the open
// menu over it, presented through the viewport of the scaling setting.
#include "morvi/app/main/frame.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "morvi/app/main/display.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/main/shell.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/parallax.hpp"
#include "morvi/render/tiles.hpp"
#include "morvi/render/title.hpp"
#include "morvi/render/vic.hpp"

namespace main {
namespace {

// The legacy scene's fixed placement: the play area's left edge and the map's top row on screen.
constexpr std::int64_t scene_left = 40;
constexpr std::int64_t scene_top = 80;
constexpr std::uint8_t particle_colour = 8;  // orange debris
constexpr std::uint64_t item_sprite = 247;

// Colours of a legacy object's sprite, in the order `tiles::draw_sprite` takes them.
struct SpriteColours {
    std::uint8_t sprite;
    std::uint8_t mc0;
    std::uint8_t mc1;
};

// RollingEye and Crab share one set; a value outside the listed kinds reaches the line after the
// switch and gets Monster's colours.
SpriteColours enemy_colours(EnemyKind kind) {
    switch (kind) {
        case EnemyKind::Monster:
            return {1, 10, 2};
        case EnemyKind::RollingEye:
        case EnemyKind::Crab:
            return {7, 10, 2};
        case EnemyKind::Piranha:
            return {5, 10, 2};
        case EnemyKind::Dragon:
            return {3, 7, 0};
    }
    return {1, 10, 2};
}

// A screen position of the scene; a position left of or above the frame wraps, which the
// sprite drawing clips.
std::uint64_t scene_x(std::int64_t x, std::uint64_t scroll_x) {
    // Subtracts the scroll and adds the 40-pixel left offset: x 100 at scroll 90 lands at 50,
    // while x 10 at scroll 90 gives -40, which the cast turns into a huge unsigned value.
    return static_cast<std::uint64_t>(x - static_cast<std::int64_t>(scroll_x) + scene_left);
}
std::uint64_t scene_y(std::int64_t y) { return static_cast<std::uint64_t>(y + scene_top); }

void draw_object(std::span<std::uint32_t> frame, std::uint64_t sprite, float x, float y,
                 std::uint64_t scroll_x, SpriteColours c) {
    tiles::draw_sprite(frame, sprite, scene_x(static_cast<std::int64_t>(x), scroll_x),
                       scene_y(static_cast<std::int64_t>(y)), c.sprite, c.mc0, c.mc1);
}

// The stage's four palette bytes; stage 0 reads the first entry, a stage past the original
// game's last stage the last entry.
std::array<std::uint8_t, 4> stage_palette(std::uint32_t stage) {
    const auto& table = data::game_data().stage_palettes;
    constexpr auto last_stage = static_cast<std::uint32_t>(state::stage_count);
    // Stages are clamped to 1 through the stage count, then stage 3 reads bytes 8 to 11; a table
    // too short for the entry leaves all four bytes zero.
    const std::size_t at = 4 * (std::clamp<std::uint32_t>(stage, 1, last_stage) - 1);
    std::array<std::uint8_t, 4> bytes{};
    if (at + 4 <= table.size())
        std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(at), 4, bytes.begin());
    return bytes;
}

void draw_notice(std::span<std::uint32_t> frame, const OverlayLayout& layout, std::int64_t row,
                 std::string_view text, bool yellow) {
    menu_draw::draw_centered_panel(frame, layout.origin, layout.width, row, text, yellow);
}

}  // namespace

// Gives the fraction of a tick elapsed only when both snapshots are valid, no menu is open,
// Enhanced mode has smooth motion on, clock.m is zero and the refresh rate is known but
// tick_multiple gives 0 for it, as for 60 or 144 Hz.
std::optional<double> interpolation_alpha(const LoopState& loop, const TickClock& clock) {
    const bool display_between_ticks =
        clock.m == 0 && clock.refresh_hz > 0 && tick_multiple(clock.refresh_hz) == 0;
    if (loop.snapshots_valid != 2 || loop.menu || !display_between_ticks ||
        loop.settings.mode != PlayMode::Enhanced || !loop.settings.smooth_motion) {
        return std::nullopt;
    }
    const auto owed = clock.owed.count();
    // The count is treated as nanoseconds, like period_ns, and split into whole seconds and a
    // remainder before converting, so a large count keeps its fraction: 1'500'000'000 gives 1 +
    // 0.5.
    const double owed_s =
        static_cast<double>(owed / 1'000'000'000) + static_cast<double>(owed % 1'000'000'000) / 1e9;
    // With 5'000'000 owed and a period of 20'000'000, alpha is 0.005 / 0.02 = 0.25.
    return owed_s / (static_cast<double>(clock.period_ns) / 1e9);
}

void draw_legacy_scene(const GameState& s, std::span<std::uint32_t> frame) {
    const auto [b0, b1, b2, b3] = stage_palette(s.stage);
    // The frame is first cleared to colour 0 when the fourth palette byte is nonzero, otherwise to
    // the low nibble of the first byte: 0x1B gives colour 11.
    std::ranges::fill(frame, framebuffer::c64_colour(b3 != 0 ? 0 : b0 & 15));
    parallax::draw_scene(frame, s.current_map, s.scroll_x, s.cloud_scroll_x, s.score, s.diamonds,
                         s.time, s.stage, b0, b1, b2, b3 != 0);

    // Enemies, projectiles, items, debris and the player are drawn in this order, so each
    // overdraws the ones before; the border goes last to cover anything outside the play area.
    for (const Enemy& e : s.enemies) {
        if (e.active)
            draw_object(frame, e.sprite_pointer, e.x, e.y, s.scroll_x, enemy_colours(e.enemy_type));
    }
    for (const Projectile& p : s.projectiles) {
        if (p.active) draw_object(frame, p.sprite_pointer, p.x, p.y, s.scroll_x, {1, 10, 2});
    }
    for (const PowerupItem& item : s.items) {
        if (item.active) draw_object(frame, item_sprite, item.x, item.y, s.scroll_x, {2, 1, 7});
    }
    for (const DebrisParticle& p : s.particles) {
        if (!p.active) continue;
        const std::int64_t x =
            static_cast<std::int64_t>(p.x) - static_cast<std::int64_t>(s.scroll_x);
        const std::int64_t top = static_cast<std::int64_t>(p.y) + scene_top;
        // Culling x to 0..300 and the top to 40..236 keeps each 3 x 3 square, after the offset,
        // within x 40..342 and y 40..238, inside the play area.
        if (x < 0 || x > 300 || top < 40 || top > 236) continue;
        framebuffer::fill_rect(frame, x + scene_left, top, 3, 3,
                               framebuffer::c64_colour(particle_colour));
    }
    // The player flickers while invulnerable.
    if ((s.invulnerable_timer & 2) == 0) {
        const auto frames = s.legacy_sprite_frames();
        const std::uint64_t x = scene_x(s.player_x, s.scroll_x);
        const std::uint64_t y = scene_y(s.player_y);
        // Three layers share one position; holding the breaker changes only the colours of the
        // first two.
        tiles::draw_sprite(frame, frames[0], x, y, s.has_breaker ? 13 : 7, 10, 2);
        tiles::draw_sprite(frame, frames[1], x, y, s.has_breaker ? 4 : 6, 10, 2);
        tiles::draw_sprite_white(frame, frames[2], x, y);
    }
    // The border around the 304 x 200 play area.
    const std::uint32_t black = framebuffer::opaque_black;
    // The top 40 rows, 32 rows from row 240, and 40 columns on each side starting at 0 and 344
    // leave the play area at x 40..343 and y 40..239.
    framebuffer::fill_rect(frame, 0, 0, framebuffer::width, 40, black);
    framebuffer::fill_rect(frame, 0, 240, framebuffer::width, 32, black);
    framebuffer::fill_rect(frame, 0, 40, 40, 200, black);
    framebuffer::fill_rect(frame, 344, 40, 40, 200, black);
}

// Returns true only when wide side panels were rendered. Intro, title, game-over, game-won and
// stage-clear screens, and a legacy in-game screen, draw and return false early; only a non-legacy
// in-game screen reaches the renderer below.
bool draw_picture(const LoopState& loop, const TickClock& clock, Framebuffer& frame,
                  WidePanels& panels) {
    const GameState& s = loop.state;
    switch (s.screen) {
        case Screen::Intro:
        case Screen::Title:
            framebuffer::draw_title_picture(frame.view());
            return false;
        case Screen::GameOver:
        case Screen::GameWon:
            std::ranges::fill(frame.pixels, framebuffer::opaque_black);
            return false;
        case Screen::InGame:
            if (!s.legacy_model) break;
            [[fallthrough]];
        case Screen::StageClear:
            draw_legacy_scene(s, frame.view());
            return false;
    }
    const GameState& shown = shown_game(loop);
    const bool wide = shown.wide_k != 0;
    // Both panel flags are set every frame before rendering: dim under a menu opened in game,
    // narrow for any scaling except Integer.
    panels.dim = loop.menu && loop.menu->in_game;
    panels.narrow = loop.settings.scaling != ScalingMode::Integer;
    WidePanels* side = wide ? &panels : nullptr;
    // The interpolated path draws from the two stored snapshots rather than from the shown game
    // state.
    if (const auto alpha = interpolation_alpha(loop, clock)) {
        vic::render_interpolated(frame.view(), side, RenderView::from_snapshot(loop.previous),
                                 RenderView::from_snapshot(loop.current), *alpha);
    } else {
        RenderView view = RenderView::from_state(shown);
        // cells must outlive render_view, because view.wide points at it.
        WideCells cells;
        if (wide) {
            cells = wide::side_cells(shown, loop.capture);
            view.wide = &cells;
        }
        vic::render_view(frame.view(), side, view);
    }
    // Behind the menus opened from PAUSED the game's side columns would distract.
    if (wide && loop.menu && loop.menu->in_game && loop.menu->screen != MenuScreen::Main &&
        loop.menu->screen != MenuScreen::QuitConfirm) {
        // Filled after rendering, so the side columns are black behind every in-game menu except
        // Main and QuitConfirm.
        std::ranges::fill(panels.left, framebuffer::opaque_black);
        std::ranges::fill(panels.right, framebuffer::opaque_black);
    }
    return wide;
}

// True for a non-legacy in-game screen with no menu open or with a menu opened in game; draw_frame
// passes it to output_viewport and uses it when presenting wide panels.
bool shows_game_view(const LoopState& loop) {
    const GameState& s = loop.state;
    return s.screen == Screen::InGame && !s.legacy_model && (!loop.menu || loop.menu->in_game);
}

void draw_notices(const LoopState& loop, const OverlayLayout& layout, Instant now,
                  std::span<std::uint32_t> frame) {
    // No notice is drawn while any menu is open. A visible toast replaces the network session
    // notices, since both use the notice row.
    if (loop.menu) return;
    const bool toast = loop.toast.visible(now);
    if (loop.session && !toast) {
        const NetSession& session = *loop.session;
        if (session.own_ready && session.other_ready) {
            if (session.other_paused && !session.end_text) {
                draw_notice(frame, layout, layout.notice_row, other_paused_notice, true);
            }
        } else {
            draw_notice(frame, layout, layout.notice_row,
                        session.own_ready ? waiting_notice : press_when_ready_notice, true);
            if (!session.own_ready && session.other_ready) {
                draw_notice(frame, layout, layout.prompt_row, other_ready_notice, false);
            }
        }
    }
    if (toast) draw_notice(frame, layout, layout.notice_row, loop.toast.text, false);

    const GameState& s = loop.state;
    const auto* restart = std::get_if<main_line::Restart>(&s.main);
    // The start prompt appears only in the restart banner phase, with confirm_banner set and the
    // game not over.
    if (s.game_over || !s.confirm_banner || !restart ||
        !std::holds_alternative<restart_phase::Banner>(restart->phase)) {
        return;
    }
    // The prompt sits under the middle of what the picture shows, or of the span when blank.
    const auto span =
        menu_draw::find_picture_span(frame, std::min(layout.notice_row, layout.prompt_row));
    if (span.found) {
        menu_draw::draw_panel(frame, layout.origin, layout.width, span.centre, layout.prompt_row,
                              start_prompt, false);
    } else {
        draw_notice(frame, layout, layout.prompt_row, start_prompt, false);
    }
}

MenuDrawContext menu_context(const LoopState& loop, const ControllerState& controller,
                             const OverlayLayout& layout, Instant started, Instant now) {
    return menu_draw_context(loop.bindings, loop.scores, controller, layout.menu_area, started,
                             now);
}

// The picture comes first because its wide result feeds the viewport, whose kind picks the layout
// for the notices and the menu drawn over the picture; presenting comes last.
morvi::Result<void> draw_frame(RunResources& run) {
    LoopState& loop = *run.loop;
    const Instant now = Clock::now();
    const bool wide = draw_picture(loop, run.clock, run.frame, run.panels);

    const bool game_view = shows_game_view(loop);
    const Viewport viewport = output_viewport(
        run.renderer, static_cast<std::uint8_t>(loop.settings.scaling), game_view, wide);
    const OverlayLayout& layout = viewport.is_game_view() ? game_view_layout : full_view_layout;

    draw_notices(loop, layout, now, run.frame.view());
    if (loop.menu) {
        // The menu is given the loop's current settings each frame, before it is drawn.
        loop.menu->settings = loop.settings;
        menu_draw::draw_menu_frame(run.frame.view(), *loop.menu,
                                   menu_context(loop, run.controller, layout, run.started, now));
    }
    // present_output is told of wide panels only when the game view is shown as well.
    return present_output(*run.presenter, run.renderer, viewport, loop.settings.crt,
                          wide && game_view, run.frame.view(), run.panels);
}

}  // namespace main
