// The ybx plug-in: the stage menu that chooses the order of the stage files, the choice and
// load of a stage's file, and the stage-file window through which the game reads it.
#include "morvi/core/features/ybx.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "detail/screen.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"

namespace {

// The menu: its text over the first 256 cells, yellow, the highlighted row white, the rest of
// the screen blank and black.
constexpr std::size_t menu_text_cells = 256;
constexpr std::uint8_t menu_text_colour = 7;
constexpr std::uint8_t menu_highlight_colour = 1;
constexpr std::uint8_t menu_entries = 3;
constexpr std::uint8_t last_mode = 2;
// Stage files are numbered from 1 in stage order, the second series from 101; a file's name
// is the one byte 64 + its number.
constexpr int second_series = 100;
constexpr int name_offset = 64;
constexpr std::uint8_t window_end_byte = 0xff;

// The number of the stage file that stage s plays in stage order `mode`.
std::uint8_t stage_file_number(std::uint8_t s, std::uint8_t mode) {
    switch (mode) {
        case 0:
            return s;
        case 1:
            // Odd stages play the first series in turn, even stages the second.
            return morvi::wrap8(s % 2 == 1 ? (s + 1) / 2 : s / 2 + second_series);
        default:
            return morvi::wrap8(s + second_series);
    }
}

}  // namespace

bool YbxState::in_window(morvi::Addr address) const {
    return address >= window_start && std::size_t{address} - window_start < mem.size();
}

std::uint8_t YbxState::read(morvi::Addr address) const {
    return in_window(address) ? mem[address - window_start] : window_end_byte;
}

namespace features::ybx {

void show_menu(GameState& state, std::uint8_t entry) {
    morvi::check(entry < menu_entries, "the ybx stage menu has three entries");
    morvi::check(state.ybx.has_value(), "the ybx stage menu belongs to a ybx game");
    // The menu's text comes from the game image; nothing of it is the plug-in's own.
    const detail::GameImage image = detail::game_image();
    for (std::size_t cell = 0; cell < menu_text_cells; ++cell) {
        state.screen_ram[cell] = image.wrapped(addr::ybx_menu_text, cell);
    }
    std::fill(state.screen_ram.begin() + menu_text_cells, state.screen_ram.end(), 0);
    std::fill_n(state.color_ram.begin(), menu_text_cells, menu_text_colour);
    std::fill(state.color_ram.begin() + menu_text_cells, state.color_ram.end(), 0);
    std::fill_n(state.color_ram.begin() + static_cast<std::ptrdiff_t>(entry * screen::columns),
                screen::columns, menu_highlight_colour);
    // Black background and no sprites while the menu is shown.
    state.en.vic_bg0 = 0;
    state.en.vic_me = 0;
    state.en.vic_frame.me = 0;
    state.ybx->menu = entry;
    state.latch_vic_frame();
}

void confirm_menu(GameState& state, std::uint8_t mode) {
    if (!state.ybx || !state.ybx->menu) return;
    state.ybx->mode = std::min(mode, last_mode);
    state.ybx->menu.reset();
    // The screen as it was before the menu covered it.
    if (auto backup = std::exchange(state.ybx->backup, std::nullopt)) {
        state.screen_ram = backup->screen_ram;
        state.color_ram = backup->color_ram;
    }
    state.start_stage(state.stage);
}

void load_stage_file(GameState& state) {
    morvi::check(state.ybx.has_value(), "ybx stage files belong to a ybx game");
    YbxState& y = *state.ybx;
    if (!y.features) return;
    const auto number = stage_file_number(static_cast<std::uint8_t>(state.stage & 0xff), y.mode);
    const auto name = static_cast<char>(morvi::wrap8(number + name_offset));
    const auto& files = y.features->files;
    const auto file = std::ranges::find_if(
        files, [&](const Features::Entry& e) { return e.first == std::string_view(&name, 1); });
    // Kept: a stage without a file plays the stage file that is loaded already.
    if (file == files.end()) return;
    // A longer file is cut to the window; a shorter one leaves the rest of the memory as it was.
    const std::size_t count = std::min(file->second.size(), y.mem.size());
    std::copy_n(file->second.begin(), count, y.mem.begin());
}

}  // namespace features::ybx
