// The menu's picture: the background of each screen, the screen routine it picks, and the tail
// every screen shares.
#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "menu_draw/screens.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/update.hpp"
#include "morvi/app/version.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/render/title.hpp"

namespace {

// The update line is cut to this many characters; the panel holds it in the full frame.
constexpr std::size_t update_line_chars = 46;

bool on_title_menu(const MenuState& menu) {
    return menu.screen == MenuScreen::Main && !menu.in_game;
}

// The bottom panel's message: the menu's notice in the font's characters, cut to what the view
// holds, or the missing sound device on the screens where volumes are set.
std::optional<std::string> panel_message(const MenuState& menu, const hints::Area& view) {
    if (menu.notice) {
        const std::int64_t room =
            view.is_full_frame() ? 40 : std::max<std::int64_t>(0, view.w / 8 - 4);
        return text::take_chars(text::to_font_text(*menu.notice), static_cast<std::size_t>(room));
    }
    const bool volume_screen =
        menu.screen == MenuScreen::Options || menu.screen == MenuScreen::Sound;
    if (volume_screen && !menu.sound_device) return "NO SOUND DEVICE FOUND";
    return std::nullopt;
}

// The title menu's line about a newer version while there is something to say or do about it;
// the checks themselves stay quiet. The release's tag comes from the network, so the line is
// held to the font's characters.
std::optional<std::string> update_line(const MenuState& menu, const MenuDrawContext& context) {
    using namespace update_status;
    const auto& status = menu.update_status;
    if (!on_title_menu(menu) || std::holds_alternative<None>(status) ||
        std::holds_alternative<Checking>(status) || std::holds_alternative<UpToDate>(status)) {
        return std::nullopt;
    }
    const auto line = update::menu_text(status, context.using_controller ? "X" : "U");
    if (!line) return std::nullopt;
    return text::take_chars(text::to_font_text(*line), update_line_chars);
}

// The version text, the hint bar, and the message, update line or controls strip above the bar.
void draw_tail(std::span<std::uint32_t> frame, const MenuState& menu,
               const MenuDrawContext& context) {
    const auto& view = context.view;
    std::optional<std::string> version;
    if (on_title_menu(menu)) version = "V" + std::string(main::program_version);

    const auto message = panel_message(menu, view);
    // Outside the full frame the panel with the message takes the bar's place.
    std::vector<HintItem> items;
    if (!message || view.is_full_frame()) items = hints::hints_for_screen(menu, context);
    hints::draw_hint_bar(frame, view, items, version);

    const auto update = update_line(menu, context);
    const std::int64_t panel_top = view.is_full_frame() ? 224 : view.y + view.h - 14;
    if (message) {
        menu_draw::draw_centered_panel(frame, view.x, view.w, panel_top, *message, true);
    } else if (update) {
        menu_draw::draw_centered_panel(frame, view.x, view.w, panel_top, *update, true);
    } else if (menu.screen == MenuScreen::Main) {
        menu_draw::screens::draw_controls_strip(frame, menu, context);
    }
}

}  // namespace

namespace menu_draw {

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
            std::fill(frame.begin(), frame.end(), 0xFF000000u);
            break;
    }
    draw_menu(frame, menu, context);
}

void draw_menu(std::span<std::uint32_t> frame, const MenuState& menu,
               const MenuDrawContext& context) {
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
    draw_tail(frame, menu, context);
}

}  // namespace menu_draw
