// Building a stage or room in the edition's memory: the stage record with its name and its
// graphics and code variants, the map drawn from shape records, and the window of the map on
// the screen.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"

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
