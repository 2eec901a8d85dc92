// The game program's main-loop pass of one frame, after the raster interrupt: the character
// set for drawing, the screen flash and colour cycle, the keyboard checks, the objects, the
// VIC sprite registers of the frame, the collisions, the pending effect and one music tick.
#include <algorithm>
#include <cstddef>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/enemy.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/tileanim.hpp"

namespace {

using morvi::Addr;
using morvi::wrap8;

// The character set at $C000 that the renderer draws the play field from.
constexpr std::size_t charset_size = 2048;

// Keyboard column selects of the three checks, and the row values that trigger them.
constexpr std::uint8_t select_pause = 0xfd;
constexpr std::uint8_t pause_rows = 0x7f;
constexpr std::uint8_t select_stage_skip = 0xe9;
constexpr std::uint8_t stage_skip_rows = 0x69;
constexpr std::uint8_t select_item = 0x7f;
constexpr std::uint8_t item_rows = 0xef;

// Held items that the item key uses: the freeze of the objects and the screen flash.
constexpr std::uint8_t item_freeze = 5;
constexpr std::uint8_t item_flash = 6;
constexpr std::uint8_t item_used = 4;
constexpr std::uint8_t freeze_frames = 4;
constexpr std::uint8_t flash_frames = 4;
constexpr std::uint8_t sfx_flash_start = 14;
constexpr std::uint8_t sfx_flash_defeat = 13;

// Object variables and data of the effects (indexes into en.v and en.d).
constexpr std::size_t v_freeze = 70;
constexpr std::size_t v_freeze_count = 71;
constexpr std::size_t v_flash = 73;
constexpr std::size_t d_flash_colours = 52;  // 44 flash colours from here
constexpr std::size_t flash_colour_last = 43;
constexpr std::size_t d_colour_cycle = 91;
constexpr std::uint8_t colour_cycle_length = 20;

// The engine-B value of image byte $77A6 with which the stage-skip keys step the background.
constexpr std::uint8_t stage_skip_bg_marker = 0xee;

// The keyboard rows seen with a column select: the AND of the rows of every selected column
// (a 0 bit selects). The select is left in the CIA's port A.
std::uint8_t read_keyboard(GameState& s, std::uint8_t select) {
    s.en.cia_pra = select;
    std::uint8_t rows = 0xff;
    for (std::size_t column = 0; column < s.en.kbd.size(); ++column) {
        if (!morvi::bit(select, static_cast<int>(column))) rows &= s.en.kbd[column];
    }
    return rows;
}

// Sprite 0 walks through the 20 colours at $2F84 while a sprite swap runs.
void cycle_colour(GameState& s) {
    auto& index = s.en.d[d_colour_cycle];
    index = wrap8(index + 1);
    if (index == colour_cycle_length) index = 0;
    s.en.vic_col[0] = static_cast<std::uint8_t>(
        detail::image_byte(detail::game_image(), addr::colour_cycle, index) & 0x0f);
    s.land_flag = 0;
}

// The objects of a frame in play.
void step_objects(GameState& s) {
    // While the field scrolls by a whole character only the shot moves.
    if (s.scroll_wrap_flag != 0) {
        if (s.engine_b) {
            engine_b::move_shot(s);
        } else {
            enemy::step_shot(s);
        }
        return;
    }
    if (s.st_0457 != 0) return;
    // A lift holds the joystick and carries the player down.
    if (!s.joystick_enabled) {
        s.carry_player_down();
        return;
    }
    if (s.music_paused != 0 || s.flag_0431 != 0) return;
    if (s.engine_b) {
        engine_b::step_objects(s);
        return;
    }
    enemy::run_object_steps(s);
}

// The keyboard checks and the objects. False when a key check ends the frame's play part
// (the caller goes on with the sprite registers).
bool check_keys_and_step_objects(GameState& s) {
    if (read_keyboard(s, select_pause) == pause_rows) {
        s.en.pause_157d = 0xff;
        s.en.sid_volume = 0;
        return false;
    }
    if (read_keyboard(s, select_stage_skip) == stage_skip_rows) {
        if (!s.engine_b) {
            s.st_046d = 0xff;
        } else if (detail::image_byte(detail::game_image(), addr::stage_skip_bg_b) ==
                   stage_skip_bg_marker) {
            s.en.vic_bg0 = wrap8(s.en.vic_bg0 + 1);
        }
        return false;
    }
    if (read_keyboard(s, select_item) == item_rows) {
        if (s.anim_counter == item_freeze) {
            s.anim_counter = item_used;
            s.en.v[v_freeze] = freeze_frames;
            s.en.v[v_freeze_count] = 0;
            enemy::stop_objects(s);
            return false;
        }
        if (s.anim_counter == item_flash) {
            s.anim_counter = item_used;
            s.en.v[v_flash] = flash_frames;
            s.sfx_queue = sfx_flash_start;
            s.en.d[d_flash_colours] = static_cast<std::uint8_t>(s.en.vic_bg0 | 0xf0);
            enemy::stop_objects(s);
            return false;
        }
    } else {
        // Any key state but the item key's ends the pause.
        s.en.pause_157d = 0;
    }
    step_objects(s);
    return true;
}

}  // namespace

// One pass of the game program's main loop.
void GameState::run_main_logic() {
    // The character set as the renderer draws it this frame.
    morvi::check(sprite_mem.size() >= charset_size, "sprite memory holds the character set");
    morvi::check(en.vic_frame.draw_chars.size() == charset_size,
                 "the drawn character set is 2048 bytes");
    std::copy_n(sprite_mem.begin(), charset_size, en.vic_frame.draw_chars.begin());

    if (en.v[v_flash] != 0) {
        // Screen flash: the background flickers and one object per frame is defeated,
        // slots 7, 6, 5, 4 for a flash started at 4.
        const std::uint8_t before = en.v[v_flash];
        const std::uint8_t left = wrap8(before - 1);
        en.v[v_flash] = left;
        en.vic_bg0 = static_cast<std::uint8_t>(
            en.d[d_flash_colours + std::min<std::size_t>(left, flash_colour_last)] & 0x0f);
        enemy::defeat_object(*this, std::uint64_t{before} + 3);
        sfx_queue = sfx_flash_defeat;
    } else if (zp_1d != 0) {
        cycle_colour(*this);
    } else if (check_keys_and_step_objects(*this)) {
        if (zp_1d != 0) {
            cycle_colour(*this);
        } else {
            land_flag = 0;
        }
    }

    // The sprite registers of the frame: the player's three sprites, then the five objects.
    auto& frame = en.vic_frame;
    frame.xy = {player_x_low,  player_y_c64,   sprite_head_x,
                sprite_head_y, sprite_dress_x, sprite_dress_y};
    std::copy(en.spr_xy.begin(), en.spr_xy.end(), frame.xy.begin() + 6);
    frame.xy[16] = sprite_x_msb;
    if (scroll_wrap_flag == 0) {
        // A pending effect starts now; bit 7 marks none.
        if (sfx_queue < 0x80) {
            sound.call(sound_driver::effect_entry, sfx_queue, 0, 0, false);
            sfx_queue = 0xff;
        }
        frame.ptr = {sprite_0_frame, sprite_1_frame, sprite_2_frame};
        std::copy(en.spr_ptr.begin(), en.spr_ptr.end(), frame.ptr.begin() + 3);
    }
    frame.me = en.vic_me;
    frame.mmc = en.vic_mmc;

    en.vic_d01e |= enemy::sprite_collisions(*this);

    // Music: ticks lost during a stage start are skipped one per frame.
    if (lost_ticks != 0) {
        --lost_ticks;
        return;
    }
    if (scroll_wrap_flag == 0 && en.pause_157d == 0) tileanim::step_counters(*this);
    // Kept: during a character scroll the music plays even while paused.
    if (scroll_wrap_flag != 0 || en.pause_157d == 0) {
        sound.call(sound_driver::play_entry, 0, 0, 0, false);
        ++sound_ticks;
    }
}
