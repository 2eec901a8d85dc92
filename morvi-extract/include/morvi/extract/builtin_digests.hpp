// The built-in digests of the game's files, each 64 lower-case hexadecimal digits. Their values
// come from the digests file that the build is configured with (see the README).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace digests {

// Disk files "1" (the in-game program) and "2" (the title program).
extern const std::string_view file1;
extern const std::string_view file2;
// The 64 KB image made from file "1".
extern const std::string_view image;
// Whole-file digests of two known good disk images.
extern const std::string_view disk1;
extern const std::string_view disk2;
// The data folder's files.
extern const std::string_view atg_prg;
extern const std::string_view collision_table_bin;
extern const std::string_view colortable_bin;
extern const std::string_view f_2_prg;
extern const std::string_view ingame_bin;
extern const std::string_view stage1_map_bin;
extern const std::string_view stage_palettes_bin;
extern const std::string_view title_koala_bin;
// Not a digest: the 30 bytes of a fire-to-jump routine that some hacks call from $9F7F and
// keep at $3F00; while a game holds them there, fire also holds up.
extern const std::array<std::uint8_t, 30> fire_jump_routine;

}  // namespace digests
