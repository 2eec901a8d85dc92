// The status line: texts, BCD fields and the header drawn through the store budget, the sky rows
// of the stage banner, and the stage's background colours.
#include "morvi/core/hud.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "detail/addr.hpp"
#include "detail/display_numbers.hpp"
#include "detail/game_image.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"

namespace {

using detail::GameImage;

constexpr std::uint64_t screen_cells = 1000;
constexpr std::uint64_t columns = 40;
constexpr std::uint8_t text_end = 0xff;
constexpr std::uint8_t glyph_colour = 1;
constexpr std::uint8_t digit_zero = 0x30;
constexpr std::uint8_t header_text = 4;
constexpr std::uint64_t stage_field = 0;  // every status-line value lies in field 0
constexpr auto last_display_stage = static_cast<std::uint32_t>(state::stage_count);
constexpr std::uint8_t absent_stage_byte = 0xff;  // a byte past the end of a ybx stage file

// A store done at once: into colour memory or screen memory.
void apply_store(GameState& s, bool colour, std::uint64_t cell, std::uint8_t value) {
    morvi::check(cell < screen_cells, "a screen store lies inside the 1000 cells");
    (colour ? s.color_ram : s.screen_ram)[cell] = value;
}

// One store through the log and the budget: done while the budget lasts, deferred after that.
void budget_store(GameState& s, bool colour, std::uint64_t cell, std::uint8_t value) {
    if (s.store_log && s.store_log->size() < hud::store_log_limit) {
        s.store_log->emplace_back(colour, cell, value);
    }
    if (!s.store_budget) {
        apply_store(s, colour, cell, value);
    } else if (*s.store_budget > 0) {
        *s.store_budget -= 1;
        apply_store(s, colour, cell, value);
    } else {
        s.store_deferred.emplace_back(colour, cell, value);
    }
}

// Byte i of the current ybx stage file; past its end 255.
std::uint8_t ybx_stage_byte(const YbxState& ybx, std::size_t i) {
    return i < ybx.mem.size() ? ybx.mem[i] : absent_stage_byte;
}

// One store of the sky rows' list.
struct SkyStore {
    bool colour;
    std::uint64_t cell;
    std::uint8_t value;
};

// The stores that draw the sky rows 2 to 4, in the game's order: black rows underground,
// otherwise the decoration clouds and white colour memory.
std::vector<SkyStore> sky_stores(const GameState& s, GameImage image) {
    std::vector<SkyStore> out;
    if (s.zp_1e != 0) {
        for (int n = 119; n >= 0; --n) {
            const auto cell = static_cast<std::uint64_t>(80 + n);
            out.push_back({false, cell, 0});
            out.push_back({true, cell, 0});
        }
        return out;
    }
    for (std::uint64_t n = 4; n >= 1; --n) {
        const std::uint8_t a = image.wrapped(addr::sky_left_a, n);
        const std::uint8_t b = image.wrapped(addr::sky_left_b, n);
        out.push_back({false, 80 + n, a});
        out.push_back({false, 134 + n, a});
        out.push_back({false, 120 + n, b});
        out.push_back({false, 174 + n, b});
    }
    for (std::uint64_t n = 5; n >= 1; --n) {
        out.push_back({false, 105 + n, image.wrapped(addr::sky_right_a, n)});
        out.push_back({false, 145 + n, image.wrapped(addr::sky_right_b, n)});
    }
    for (std::uint64_t n = 120; n >= 1; --n) out.push_back({true, 79 + n, 1});
    return out;
}

}  // namespace

namespace hud {

void put_char(GameState& state, std::uint64_t cell, std::uint8_t code) {
    if (cell >= screen_cells) return;
    budget_store(state, false, cell, code);
    budget_store(state, true, cell, text_colour);
}

void print_text(GameState& state, std::uint8_t text, std::uint64_t column, std::uint64_t row) {
    const GameImage image = detail::game_image();
    const auto pointer = static_cast<morvi::Addr>(addr::text_pointers + 2 * text);
    const morvi::Addr at = morvi::word(image.wrapped(pointer), image.wrapped(pointer, 1));
    write_image_text(state, at, row * columns + column);
}

void write_image_text(GameState& state, std::uint16_t at, std::uint64_t cell) {
    const GameImage image = detail::game_image();
    for (std::uint64_t i = 0; i < max_text_codes; ++i) {
        const std::uint8_t code = image.wrapped(at, i);
        if (code == text_end) return;
        put_char(state, cell + i, code);
    }
}

void print_bcd_field(GameState& state, std::span<const std::uint8_t> bytes, std::uint64_t field,
                     std::uint64_t position) {
    const GameImage image = detail::game_image();
    std::uint64_t field_address = 0;
    if (state.engine_b) {
        // Engine B splits the table: high bytes at $9FD3 + f, low bytes in the row table.
        field_address =
            morvi::word(image.wrapped(static_cast<morvi::Addr>(addr::field_low_engine_b | field)),
                        image.wrapped(addr::status_fields, field));
    } else {
        field_address = morvi::word(image.wrapped(addr::status_fields, 2 * field),
                                    image.wrapped(addr::status_fields, 2 * field + 1));
    }
    // Cells before the screen wrap to huge numbers, which put_char ignores.
    std::uint64_t cell = position + field_address - addr::screen_ram;
    for (const std::uint8_t b : bytes) {
        put_char(state, cell, morvi::wrap8(digit_zero + (b >> 4)));
        put_char(state, cell + 1, morvi::wrap8(digit_zero + (b & 0x0f)));
        cell += 2;
    }
}

void print_status_values(GameState& state) {
    const std::array<std::uint8_t, 3> score{state.score_bcd[2], state.score_bcd[1],
                                            state.score_bcd[0]};
    print_bcd_field(state, score, stage_field, score_position);
    const std::array<std::uint8_t, 1> diamonds{state.diamonds_bcd};
    print_bcd_field(state, diamonds, stage_field, diamonds_position);
    if (state.engine_b) {
        const std::array<std::uint8_t, 2> time{state.timer_seconds_high, state.timer_seconds_low};
        print_bcd_field(state, time, stage_field, time_position_engine_b);
    } else {
        // The hundreds digit at cell 74 comes from the raster-interrupt frame.
        const std::array<std::uint8_t, 1> time{state.timer_seconds_low};
        print_bcd_field(state, time, stage_field, time_position);
    }
}

void draw_status_line(GameState& state) {
    const GameImage image = detail::game_image();
    if (state.music_paused == 0) {
        // Kept: the game's header drawing was cut short by its raster interrupt; the stores
        // past the budget appear a frame later.
        state.store_budget = state.timing.header_cut;
        print_text(state, state.player, 1, 0);
        print_text(state, header_text, 8, 0);
        budget_store(state, false, diamond_glyph_cell, diamond_glyph);
        budget_store(state, true, diamond_glyph_cell, glyph_colour);
        const std::array<std::uint8_t, 1> stage_shown{detail::display_number(state, state.stage)};
        state.warp_stage_id = stage_shown[0];
        print_bcd_field(state, stage_shown, stage_field, stage_position);
        const std::array<std::uint8_t, 1> lives_shown{
            detail::display_number(state, state.lives_c64)};
        if (state.store_budget && *state.store_budget == 0) {
            state.lives_deferred = lives_shown[0];
        } else {
            state.stage_text_157b = lives_shown[0];
        }
        print_bcd_field(state, lives_shown, stage_field, lives_position);
        // With a stepwise first screen the values are printed when that drawing ends.
        if (state.hazard_hit == 0 && state.timing.tile_progress.empty()) {
            print_status_values(state);
        }
        state.store_budget.reset();
    }
    state.transform_step = morvi::wrap8(state.prev_scroll - state.scroll_fine) & 7;
    if (state.ybx || state.engine_b) {
        state.warp_stage_id = detail::display_number(state, state.stage);
    } else if (state.stage == 0) {
        state.warp_stage_id = image.wrapped(addr::display_number_stage_0);
    } else if (state.stage < last_display_stage) {
        state.warp_stage_id = detail::display_number(state, state.stage);
    } else {
        state.warp_stage_id = image.wrapped(addr::display_number_last);
    }
}

void flush_deferred_stores(GameState& state) {
    if (state.lives_deferred) state.stage_text_157b = *state.lives_deferred;
    state.lives_deferred.reset();
    const auto deferred = std::exchange(state.store_deferred, {});
    for (const auto& [colour, cell, value] : deferred) apply_store(state, colour, cell, value);
}

}  // namespace hud

void GameState::setup_hud(std::uint64_t first, std::uint64_t last) {
    const auto stores = sky_stores(*this, detail::game_image());
    const std::uint64_t end = std::min<std::uint64_t>(last, stores.size());
    for (std::uint64_t i = first; i < end; ++i) {
        const auto& store = stores[i];
        apply_store(*this, store.colour, store.cell, store.value);
    }
}

void GameState::set_stage_colours() {
    if (engine_b) {
        const auto& header = engine_b->current.header;
        zp_1e = header.underground;
        en.vic_bg0 = static_cast<std::uint8_t>(header.bg[0] & 0x0f);
        en.vic_bg1 = static_cast<std::uint8_t>(header.bg[1] & 0x0f);
        vic_bg2 = static_cast<std::uint8_t>(header.bg[2] & 0x0f);
        // The four diamond tiles' colours: from the stage's diamond scheme, or with the engine
        // image from the high nibbles of the background bytes.
        auto& colours = engine_b->colours;
        if (!engine_b->ruvo) {
            const GameImage image = detail::game_image();
            const std::uint8_t scheme = header.diamond_scheme;
            colours[166] = image.wrapped(addr::diamond_colour_a, scheme);
            colours[167] = image.wrapped(addr::diamond_colour_b, scheme);
            colours[168] = image.wrapped(addr::diamond_colour_b, scheme);
            colours[169] = image.wrapped(addr::diamond_colour_c, scheme);
        } else {
            colours[169] = static_cast<std::uint8_t>(header.bg[0] >> 4);
            colours[167] = static_cast<std::uint8_t>(header.bg[2] >> 4);
            colours[168] = static_cast<std::uint8_t>(header.bg[2] >> 4);
        }
        return;
    }
    if (ybx) {
        en.vic_bg0 = ybx_stage_byte(*ybx, 0);
        en.vic_bg1 = ybx_stage_byte(*ybx, 1);
        vic_bg2 = ybx_stage_byte(*ybx, 2);
        zp_1e = ybx_stage_byte(*ybx, 3);
        return;
    }
    const GameImage image = detail::game_image();
    zp_1e = image.wrapped(addr::stage_underground, stage);
    en.vic_bg0 = image.wrapped(addr::stage_bg0, stage);
    en.vic_bg1 = image.wrapped(addr::stage_bg1, stage);
    vic_bg2 = image.wrapped(hud::stage_bg2_table, stage);
}
