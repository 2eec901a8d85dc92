// The synthetic test edition: a made-up 64 KB program with the edition's layout where the
// engine reads it (its BASIC start, the intro switch, a song for the music driver, a character
// set and a screen), packed by the kit's packer into a program file and put on disk images.
// The shipped digest of the known preview is the digest of this edition's unpacked image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "packer.hpp"

namespace slv_kit {

// The stretch of memory that the edition's program unpacks into. It starts above the stream,
// so the packed program's own BASIC line and stub stay below it.
inline constexpr morvi::Addr edition_bottom = 0x0b00;
inline constexpr morvi::Addr edition_top = 0xfffa;

// The memory whose stretch [edition_bottom, edition_top) the program holds.
const std::array<std::uint8_t, 0x10000>& edition_source();
// The packed stream and the program file that carries it.
const PackedStream& edition_stream();
const std::vector<std::uint8_t>& edition_program();
// The 64 KB image that loading the program gives.
const std::vector<std::uint8_t>& edition_image();

// The unpacked image with what a game through the main program reads besides: the screen-row
// tables, a message table of short texts, one stage record (a name, an empty map and an empty
// spawn list) for every ordinary stage, the death jump's speeds, the end flags of the sprite
// blocks and empty high-score tables. A player on this stage falls off the bottom of the
// screen, and any score gets into the tables.
const std::vector<std::uint8_t>& play_image();

// The play image's 150-byte score block ($5192-$5227) with a saved game of player 1 whose out
// flags say that both players are out (1 and 2: the stage start's AND test lets that game go
// on), as a damaged cslv_scores.bin would hand it in.
std::vector<std::uint8_t> scores_with_both_players_out();

// A short BASIC program file, not the edition's.
std::vector<std::uint8_t> short_program();

// A small packed program of the same format (its own contents), for tests that change its
// stub or stream: the file and the image that loading it gives. Its stream fills the file, so
// that the stream ends one above the file's last byte.
struct SmallProgram {
    std::array<std::uint8_t, 0x10000> source{};
    PackedStream stream;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> image;
};
SmallProgram small_program();
// A program that unpacks [$0801, $1000) down over its own BASIC line: the stretch repeats
// `block` (16 bytes), so one match ends the stream.
SmallProgram periodic_program(const std::array<std::uint8_t, 16>& block);

// Disk images with the given program files, in directory order.
std::vector<std::uint8_t> disk_d64(const std::vector<std::vector<std::uint8_t>>& programs);
std::vector<std::uint8_t> disk_g64(const std::vector<std::vector<std::uint8_t>>& programs);

}  // namespace slv_kit
