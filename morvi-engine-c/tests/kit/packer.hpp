// A packer of our own for the edition's program format, for tests and benchmarks: packs a
// stretch of a 64 KB image backwards into the depacker's stream and wraps it in a program
// file with the loader stub, so that the loader finds, moves and unpacks it as it would the
// preview's own program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"

namespace slv_kit {

using morvi::Addr;
using ImageView = std::span<const std::uint8_t, 0x10000>;

// Where the stream's first byte lies: taking the byte below it ends the unpacking.
inline constexpr Addr stream_bottom = 0x0a01;

// The ways in which the stream's bytes are read, as the depacker tells them apart.
enum class Form : std::uint8_t {
    Literal256,          // control $00: 256 literal bytes
    Pair,                // $01-$3F: two bytes from an offset of up to 63
    Triple,              // $40-$7F: three bytes, an offset byte, up to 63 literals
    Quad,                // $80-$BE: four bytes, up to 62 literals, a long offset
    QuadMoreLiterals,    // $BF: four bytes, a literal count byte, a long offset
    CountedLength,       // $C0-$C4: a length byte over 0-4 pages, literals, a long offset
    DirectLength,        // $C5-$FF: a length of 5-63, literals, a long offset
    OffsetByteFlat,      // long offset in one byte before the output crossed a page
    OffsetByteCrossed,   // long offset in one byte after it
    OffsetTwoBytesLow,   // long offset in two bytes, high byte 0 (after crossing)
    OffsetTwoBytesHigh,  // long offset in two bytes, high byte 1 (after crossing)
};
inline constexpr std::size_t form_count = 11;

struct PackedStream {
    std::vector<std::uint8_t> bytes;  // memory order: bytes[0] lies at stream_bottom
    std::uint8_t first_literals = 0;  // the stub's count of the first literal run
    Addr out_end = 0;                 // the output position the stub starts from
    std::array<int, form_count> forms{};
    int uses(Form f) const { return forms[static_cast<std::size_t>(f)]; }
};

// Packs image[bottom, top). Internal error when the stream, placed from stream_bottom up,
// would be overwritten before the depacker has read it.
PackedStream pack(ImageView image, Addr bottom, Addr top);

// The stub's tail move: 256 bytes from each source to its target, interleaved.
struct TailMove {
    Addr source_1 = 0x0900;
    Addr target_1 = 0x0100;
    Addr source_2 = 0x0a01;
    Addr target_2 = 0xe000;
};

// The program file, load address $0801 first: a BASIC line "SYS 2064", the loader stub with
// its parameters and tail move, the stream from stream_bottom on, and filler after it up to
// `length` bytes (at least 4096, which the loader requires).
std::vector<std::uint8_t> program_file(const PackedStream& stream, const TailMove& tail = {},
                                       std::size_t length = 4096);

// The image that loading the program file gives when the stream unpacks `unpacked`: the file
// placed at $0801, the tail move, then unpacked[bottom, top) over it.
std::vector<std::uint8_t> expected_image(std::span<const std::uint8_t> file, const TailMove& tail,
                                         ImageView unpacked, Addr bottom, Addr top);

// Offsets into a program file of the stub's parameters (file offset = address - $07FF).
inline constexpr std::size_t file_offset(Addr a) { return static_cast<std::size_t>(a) - 0x07ff; }

}  // namespace slv_kit
