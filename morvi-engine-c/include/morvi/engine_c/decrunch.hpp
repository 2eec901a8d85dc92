// The edition's program loader: finds the packed main program among the preview disk's program
// files, checks its loader stub, performs the stub's tail move, unpacks the stream backwards
// with a port of the edition's depacker and holds the 64 KB result against the preview digest.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/result.hpp"

namespace engine_c::decrunch {

using morvi::Addr;

inline constexpr std::size_t image_size = 0x10000;
using Image = std::array<std::uint8_t, image_size>;
using ImageView = std::span<const std::uint8_t, image_size>;

// The loader's only two failure texts.
inline constexpr std::string_view not_the_disk = "this is not the Silvara disk image";
inline constexpr std::string_view unknown_version =
    "this version of the preview is not known. Use the demo 2.0 disk image";

// The SHA-256 of the known preview's unpacked image (a build constant, see the README).
std::string_view preview_digest();

// The depacker's registers and the one 64 KB image that the stream is read from and written
// to. Every position is a 16-bit address and wraps as on the 6502.
struct DecrunchState {
    Addr read = 0;             // the packed stream, moving down
    Addr out = 0;              // one above the lowest byte written so far
    Addr source = 0;           // one above the block that the next copy reads
    std::uint8_t count = 0;    // low byte of the next copy's length
    std::uint8_t pages = 0;    // whole 256-byte pages of the next copy's length
    std::uint8_t pending = 0;  // literal run that follows a match
    std::uint8_t crossed = 0;  // set once the output's high byte was first decremented
    // Bytes taken from the stream and bytes copied so far. The edition's depacker has no step
    // limit; a stream whose literal runs step over the end address would wrap through memory
    // for ever, so the work is bounded.
    std::uint64_t work = 0;
    Image image{};
};

// More work than any stream can need: every byte of memory read once as stream and written
// once as output, twice over.
inline constexpr std::uint64_t work_bound = 4 * image_size;

enum class Ending : std::uint8_t {
    Finished,  // a byte was taken at $0A00
    TooLong,   // the work bound was passed first
};

// The whole load: the unpacked image (exactly 65536 bytes) or one of the two texts above.
morvi::Result<std::vector<std::uint8_t>> load_slv_program(std::span<const std::uint8_t> disk);
// The load without the digest: the image of the first program file that unpacks, or
// `not_the_disk`. For making the digest of an owner's preview disk.
morvi::Result<std::vector<std::uint8_t>> unpack_slv_disk(std::span<const std::uint8_t> disk);

// The candidate checks, the tail move and the unpacking of one program file (load address
// first) in a fresh zeroed image: the depacker's final state with the unpacked image, or
// nullptr when the loader passes the file over.
std::unique_ptr<DecrunchState> unpack_program(std::span<const std::uint8_t> file);

// The number of the SYS statement that opens the first BASIC line, when there is one below
// 65536.
std::optional<std::uint16_t> parse_sys_address(ImageView image);

// The little-endian word at base + offset (both bytes' addresses wrap at $FFFF).
std::uint16_t read_word(ImageView image, Addr base, std::uint16_t offset);

// Runs the depacker from a prepared state until a byte is taken at $0A00, or until the work
// bound is passed.
Ending decrunch(DecrunchState& state);

// The depacker's block copy of pages x 256 + count bytes, from the block ending at `source`
// to the block ending at `out`, from the top down; literal runs and matches alike.
void copy_match(DecrunchState& state);

}  // namespace engine_c::decrunch
