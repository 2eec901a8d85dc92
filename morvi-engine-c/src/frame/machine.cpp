// The edition's machine record: building it from the unpacked image, the row latches, the
// stores and loads through computed addresses, and the default host.
#include "morvi/engine_c/machine.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "detail/addr.hpp"
#include "morvi/base/internal_error.hpp"

namespace engine_c {

namespace {

using morvi::Addr;

constexpr int screen_rows = 25;
constexpr int row_length = 40;
constexpr int top_row_bytes = 2 * row_length;

}  // namespace

morvi::Result<EngineCMachine> EngineCMachine::build(std::span<const std::uint8_t> image) {
    // The image must be exactly Mem64::size bytes; any other length fails with its size in the
    // message.
    if (image.size() != morvi::Mem64::size) {
        return morvi::fail(
            fmt::format("the edition's memory image has {} bytes, not 65536", image.size()));
    }
    EngineCMachine m;
    m.music.mem = morvi::Mem64(image);
    // Rows 0-1 stand latched from the start, as a frame's end would leave them.
    for (int i = 0; i < top_row_bytes; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Rows 0 and 1 are the first 80 screen bytes at c800; colour bytes keep only their low
        // nibble.
        m.top_rows_screen[k] = m.ram(static_cast<Addr>(addr::screen_c800 + i));
        m.screen_latch[k] = m.top_rows_screen[k];
        m.top_rows_colour[k] = m.colour_ram[k] & 0x0f;
        m.colour_latch[k] = m.top_rows_colour[k];
    }
    return m;
}

// Latches rows first to end-1 and marks each in latched_rows. The check bounds first from below
// and end from above only.
void EngineCMachine::latch_rows(int first, int end) {
    morvi::check(first >= 0 && end <= screen_rows, "screen rows to latch out of 0-24");
    for (int r = first; r < end; ++r) {
        latched_rows |= 1u << r;
        for (int c = 0; c < row_length; ++c) {
            const auto k = static_cast<std::size_t>(row_length * r + c);
            screen_latch[k] = ram(static_cast<Addr>(addr::screen_c800 + k));
            colour_latch[k] = colour_ram[k] & 0x0f;
        }
    }
}

void EngineCMachine::c64_store(Addr a, std::uint8_t v) {
    // Colour RAM keeps only the low nibble; other writes in $D000-$DFFF are dropped, and every
    // other address goes to RAM.
    if (a >= addr::colour_ram_d800 && a < addr::colour_ram_d800 + colour_ram.size()) {
        colour_ram[a - addr::colour_ram_d800] = v & 0x0f;
    } else if (a < 0xd000 || a > 0xdfff) {
        set_ram(a, v);
    }
}

std::uint8_t EngineCMachine::c64_load(Addr a) const {
    if (a >= addr::colour_ram_d800 && a < addr::colour_ram_d800 + colour_ram.size()) {
        // Colour bytes read back with the high nibble set: a stored 5 reads as 0xF5.
        return static_cast<std::uint8_t>(colour_ram[a - addr::colour_ram_d800] | 0xf0);
    }
    return ram(a);
}

std::uint32_t EngineCDefaultHost::unported_subroutine(EngineCMachine& machine, Addr address,
                                                      std::uint32_t registers) {
    // Only the first failure message is kept; the registers come back unchanged.
    if (!machine.failure) machine.failure = fmt::format("no native port of ${:04X}", address);
    return registers;
}

void EngineCDefaultHost::unported_irq(EngineCMachine& machine, Addr vector, const EngineCLayout&) {
    if (!machine.failure)
        machine.failure = fmt::format("no native port of the IRQ ${:04X}", vector);
}

}  // namespace engine_c
