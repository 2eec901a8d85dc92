// The menu's picture: the background of each screen, the screen routine it picks, and the tail
// every screen shares.
#include "morvi/app/menu_draw.hpp"

#include <algorithm>

#include "detail/menu_draw_screens.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/render/title.hpp"

namespace menu_draw {

// The background goes down first and draw_menu paints over it. On the main menu the title uses the
// title picture, while paused uses a dimmed copy of the frame; the quit confirm is only offered
// while paused, so it dims as well.
void draw_menu_frame(std::span<std::uint32_t> frame, const MenuState& menu,
                     const MenuDrawContext& context) {
    switch (menu.screen) {
        case MenuScreen::Main:
            if (menu.in_game) {
                dim_picture(frame);
            } else {
                framebuffer::draw_title_picture(frame);
            }
            break;
        case MenuScreen::QuitConfirm:
            dim_picture(frame);
            break;
        default:
            // Every other screen starts from a frame filled with one solid value.
            std::fill(frame.begin(), frame.end(), 0xFF000000u);
            break;
    }
    draw_menu(frame, menu, context);
}

void draw_menu(std::span<std::uint32_t> frame, const MenuState& menu,
               const MenuDrawContext& context) {
    // Each group of screens shares a single routine; the Result screen is drawn by the main menu's
    // routine, over the filled background that draw_menu_frame gives it.
    switch (menu.screen) {
        case MenuScreen::Main:
        case MenuScreen::QuitConfirm:
        case MenuScreen::Result:
            screens::draw_main(frame, menu, context);
            break;
        case MenuScreen::Options:
        case MenuScreen::Video:
        case MenuScreen::Sound:
        case MenuScreen::General:
            screens::draw_options(frame, menu, context);
            break;
        case MenuScreen::Controls:
        case MenuScreen::Keyboard:
        case MenuScreen::Controller:
            screens::draw_controls(frame, menu, context);
            break;
        case MenuScreen::NetworkGame:
        case MenuScreen::Hosting:
        case MenuScreen::JoinGame:
            screens::draw_network(frame, menu, context);
            break;
        case MenuScreen::RomModules:
        case MenuScreen::RomModule:
        case MenuScreen::RemoveConfirm:
            screens::draw_modules(frame, menu, context);
            break;
        case MenuScreen::HighScores:
        case MenuScreen::NewHighScore:
            screens::draw_scores(frame, menu, context);
            break;
    }
    // The shared tail (version text, message, hint bar, update line, bottom panel) follows here.
}

}  // namespace menu_draw
