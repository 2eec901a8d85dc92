// The iteration's one frame: the picture of the running game's screen, presented through the
// viewport of the scaling setting. Menus and notices are drawn over it by the menu drawing.
#include <SDL.h>

#include <algorithm>

#include "morvi/app/main_run.hpp"
#include "morvi/render/title.hpp"
#include "morvi/render/vic.hpp"

namespace main {

// Returns whether the wide side panels were drawn. Intro and Title get the title picture. A
// legacy-model game, and every screen not named here, get opaque black. Only a non-legacy InGame
// renders shown_game through the VIC renderer. The panels are dimmed while the in-game menu is
// open, and narrowed unless the scaling is Integer.
bool draw_picture(const LoopState& loop, Framebuffer& frame, WidePanels& panels) {
    const GameState& s = loop.state;
    switch (s.screen) {
        case Screen::Intro:
        case Screen::Title:
            framebuffer::draw_title_picture(frame.view());
            return false;
        case Screen::InGame:
            if (!s.legacy_model) break;
            [[fallthrough]];
        default:
            std::ranges::fill(frame.pixels, framebuffer::opaque_black);
            return false;
    }
    const GameState& shown = shown_game(loop);
    const bool wide = shown.wide_k != 0;
    panels.dim = loop.menu && loop.menu->in_game;
    panels.narrow = loop.settings.scaling != ScalingMode::Integer;
    RenderView view = RenderView::from_state(shown);
    WideCells cells;
    if (wide) {
        // The cells live on this stack frame, and view.wide points at them only for the
        // render_view call below.
        cells = wide::side_cells(shown, loop.capture);
        view.wide = &cells;
    }
    vic::render_view(frame.view(), wide ? &panels : nullptr, view);
    return wide;
}

morvi::Result<void> draw_frame(RunResources& run) {
    LoopState& loop = *run.loop;
    const GameState& s = loop.state;
    const bool wide = draw_picture(loop, run.frame, run.panels);

    // This is a game view only during non-legacy play with no menu open or with the in-game menu.
    // Wide panels reach the presenter only when both this and wide hold.
    const bool in_game_view =
        s.screen == Screen::InGame && !s.legacy_model && (!loop.menu || loop.menu->in_game);
    int out_w = 0;
    int out_h = 0;
    // Falls back to the framebuffer's size, as output_viewport does, so the viewport is never
    // computed from a zero size.
    if (SDL_GetRendererOutputSize(run.renderer, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) {
        out_w = static_cast<int>(framebuffer::width);
        out_h = static_cast<int>(framebuffer::height);
    }
    const Viewport viewport = Viewport::compute(static_cast<std::uint8_t>(loop.settings.scaling),
                                                in_game_view, static_cast<std::uint32_t>(out_w),
                                                static_cast<std::uint32_t>(out_h), wide);
    run.presenter->crt = loop.settings.crt == Crt::On;
    if (auto shown = present::present_frame(*run.presenter, run.renderer, viewport,
                                            wide && in_game_view, run.frame.view(), run.panels);
        !shown) {
        return shown;
    }
    SDL_RenderPresent(run.renderer);
    return {};
}

}  // namespace main
