// The test game's title picture and the packing that its title program unpacks. The build packs
// the picture and the title music with pack_title_picture into the assembled title program,
// so the program, expected_title_koala() and the kit's title music cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/result.hpp"

namespace testkit {

// Title program (disk file "2"): size with its load address, load address, entry, and the
// address that it reaches when the picture is unpacked.
inline constexpr std::size_t title_program_size = 20088;
inline constexpr morvi::Addr title_load_address = 0x0801;
inline constexpr morvi::Addr title_entry = 0x0810;
inline constexpr morvi::Addr title_unpacked_at = 0x080E;
// The picture in Koala Painter layout: 8000 bytes of bitmap, 1000 of screen memory, 1000 of
// colour memory and the background colour, unpacked to $2000-$4710.
inline constexpr morvi::Addr title_picture_address = 0x2000;
inline constexpr std::size_t koala_size = 10001;
// The title music runs from $9B19 on; the title program keeps it $4400 lower ($5719 on), and
// the title machine copies $4C00-$88FF of the program up to $9000-$CCFF for it.
inline constexpr morvi::Addr title_music_address = 0x9b19;
inline constexpr morvi::Addr title_music_offset = 0x4400;

// The multicolour title picture: rainbow stripes, the game's name in block letters with a
// shadow, a checker band and hills.
std::vector<std::uint8_t> expected_title_koala();

// What the title program unpacks from $2000 on: the picture, zeros, and the title music (its
// bytes from title_music_address on) at title_music_address - title_music_offset.
std::vector<std::uint8_t> title_unpacked(std::span<const std::uint8_t> koala,
                                         std::span<const std::uint8_t> music);

// The packed form, a stream of tokens ended by $00:
//   $01-$7F n: n literal bytes follow;
//   $80-$FF t: copy (t AND $7F) + 2 bytes from the output, starting at the distance given by
//              the next two bytes (little-endian, 1 or more) behind the output position.
// Copies may overlap their own output (a distance of 1 repeats a byte).
std::vector<std::uint8_t> pack_title_picture(std::span<const std::uint8_t> picture);
// The reverse; fails on a stream that is cut short, refers before its output's start or
// grows past 64 KB.
morvi::Result<std::vector<std::uint8_t>> unpack_title_picture(std::span<const std::uint8_t> packed);

}  // namespace testkit
