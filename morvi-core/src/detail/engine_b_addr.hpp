// Addresses of a construction-set game's program image that engine B's stage loading reads.
#pragma once

#include <array>
#include <utility>

#include "morvi/base/bytes.hpp"

namespace addr::engine_b {

using morvi::Addr;

// The 11 bytes that follow a monster set's two hexadecimal digits in its file names; the stage
// files' 14 bytes are addr::stage_file_name.
inline constexpr Addr monster_file_name = 0x91d7;
// Rooms (stages 100 and up): the word at rooms + 2 (stage - 100) is the room's address.
inline constexpr Addr rooms = 0x3bf1;

// The engine's stage-colour code is recognised by these instruction bytes (CMP #, LDA #,
// LDY #, CMP abs,X and LDY abs,X); the code patches the colours only where all of them stand.
// clang-format off
inline constexpr std::array<std::pair<Addr, std::uint8_t>, 17> colour_code{{
    {0x30ac, 0xc9}, {0x30ca, 0xc9}, {0x30fa, 0xc9}, {0x310b, 0xc9},
    {0x30b0, 0xa9}, {0x30c2, 0xa9}, {0x30ce, 0xa9}, {0x30d1, 0xa9},
    {0x30fe, 0xa9}, {0x3101, 0xa9}, {0x310f, 0xa9}, {0x3112, 0xa9},
    {0x30b2, 0xa0}, {0x30c4, 0xa0}, {0x30f0, 0xa0},
    {0x30e2, 0xdd},
    {0x30e7, 0xbc},
}};
// clang-format on
// The operands of that code, named by the first table entry each one sets: the stage that a
// test compares with, the value for that stage (_a) and the value for every other (_b).
inline constexpr Addr colour_208_stage = 0x30ad;  // colours 208 to 210, and 211
inline constexpr Addr colour_208_a = 0x30b1;
inline constexpr Addr colour_211_a = 0x30b3;
inline constexpr Addr colour_208_b = 0x30c3;
inline constexpr Addr colour_211_b = 0x30c5;
inline constexpr Addr colour_161_stage = 0x30cb;  // colours 161 to 165 and 243 to 247
inline constexpr Addr colour_161_a = 0x30cf;
inline constexpr Addr colour_161_b = 0x30d2;
inline constexpr Addr colour_143_stage_1 = 0x2d15;  // colour 143: two stages of its own
inline constexpr Addr colour_143_a1 = 0x2d18;
inline constexpr Addr colour_143_stage_2 = 0x2d14;
inline constexpr Addr colour_143_a2 = 0x2d17;
inline constexpr Addr colour_143_b = 0x30f1;
inline constexpr Addr colour_249_stage = 0x30fb;  // colours 249 and 250
inline constexpr Addr colour_249_a = 0x30ff;
inline constexpr Addr colour_249_b = 0x3102;
inline constexpr Addr class_223_stage = 0x310c;  // classes 223 to 227
inline constexpr Addr class_223_a = 0x3110;
inline constexpr Addr class_223_b = 0x3113;

// An engine image's own stage-dependent patches, made before a stage is loaded: the stage whose
// start raises the shot power to the value at power_value, and the stage test of the byte that
// the engine writes at the word patch_target (the value for patch_stage, or for any other).
inline constexpr Addr power_stage = 0x9a2f;
inline constexpr Addr power_value = 0x9a39;
inline constexpr Addr patch_skip_stage = 0x9a3d;
inline constexpr Addr patch_stage = 0x9a41;
inline constexpr Addr patch_value_a = 0x9a45;
inline constexpr Addr patch_value_b = 0x9a48;
inline constexpr Addr patch_target = 0x9a4a;

// Load addresses of the module's files, and the VIC bank that sprite memory stands for.
inline constexpr Addr stage_file_load = 0x83f0;
inline constexpr Addr monster_file_load = 0x7505;
inline constexpr Addr sprite_file_load = 0xfb80;
inline constexpr Addr sprite_bank = 0xc000;

// Tables and cells that the engine's objects read while a stage runs.
inline constexpr Addr chasing_stage = 0x86f7;  // the stage on which the boss chases the player
inline constexpr Addr power_types = 0x8ecf;    // the type of kind 11 for each power level
inline constexpr Addr row_heights = 0x3205;    // spawn height of each row, less 29
inline constexpr Addr other_bits = 0x8d59;     // per slot: the collision bits left after it

// The last cell of the screen ($C800 on) that the object probes read, and the byte before the
// screen that a probe above the top row reaches.
inline constexpr Addr screen_last = 0xcbe7;
inline constexpr Addr ceiling_top = 0xc7ff;

}  // namespace addr::engine_b
