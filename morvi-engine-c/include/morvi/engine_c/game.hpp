// Building a stage or room in the edition's memory: the stage record with its name and its
// graphics and code variants, the map drawn from shape records, and the window of the map on
// the screen. And the pictures between two ticks: the motion of the screen and the sprites
// read from two views, and the current view drawn moved back part of the way.
#pragma once

#include <cstdint>
#include <span>

#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/render.hpp"

namespace engine_c {

struct EngineCMachine;
struct MainProgram;
struct Flow;

namespace screens {

// Clears the map buffer and enters Level(1) as a call returning to `return_to`; Level's wait
// after the map resumes the edition at `level_resume`.
void clear_map(MainProgram& program, EngineCMachine& machine, std::uint16_t level_resume,
               const Flow& return_to);
// Reads the stage record of stage $00FC, prints an ordinary stage's name (outside rooms) and
// puts the stage's colours and variants in place; true when it printed the name.
bool setup_stage(EngineCMachine& machine);
// Copies 16 bytes from the address in the word at `zp` to `destination` and moves the word
// on by 16.
void copy_16(EngineCMachine& machine, morvi::Addr zp, morvi::Addr destination);
// Draws the shape records from the word at $0002 into the map buffer, up to the end record.
// Records that run through the whole memory without one fail the frame.
void build_map(EngineCMachine& machine);
// Exchanges map rows 4-23 (columns 0-39) with screen rows 5-24 and colours the screen.
void swap_window(EngineCMachine& machine);
// Draws the map window from `column` onto screen rows 5-24 with its colours.
void draw_window(EngineCMachine& machine, std::uint8_t column);

}  // namespace screens

namespace game {

// A detected horizontal shift of the screen in pixels; content moved right is positive.
struct ShiftResult {
    bool valid = false;
    std::int64_t shift = 0;
};

// A sprite's top span.
struct SpritePosition {
    bool found = false;
    std::int64_t x = 0;
    std::int64_t line = 0;
};

// The shift of screen rows [first_row, end_row) between the two views: a move of one
// character, or none, from the cells, and the fine scroll from `fine_cell` ($0067 for the
// play field, $0068 for the upper strip).
ShiftResult detect_char_shift(const SlvView& previous, const SlvView& current, int first_row,
                              int end_row, morvi::Addr fine_cell);
// Sprite `sprite`'s topmost span in the view (its spans, or those its registers give).
SpritePosition find_sprite_span(const SlvView& view, int sprite);

// What decides whether a picture between two ticks is blended.
struct BlendSetting {
    bool menu_open = false;
    int refresh_multiple = 0;  // m: the tick runs on the display's own rate when not 0
    int refresh_rate = 0;      // Hz; 0 when it cannot be read
    bool enhanced = false;     // the setting `mode` is enhanced
    bool smooth_motion = false;
    bool have_views = false;  // a previous and a current view exist
};
bool blending_applies(const BlendSetting& setting);

// The current view as the picture stood at `fraction` (time owed / tick period) of the way
// from the previous tick: the play field, the upper strip and the sprites moved back by
// (1 - fraction) of their motion; the current view unchanged where the motion cannot be told.
void draw_blended(const SlvView& previous, const SlvView& current, double fraction,
                  std::span<std::uint32_t> picture);
// The current view as the tick drew it: with its register files, else its spans, else its
// registers.
void draw_unchanged(const SlvView& current, std::span<std::uint32_t> picture);

}  // namespace game

}  // namespace engine_c
