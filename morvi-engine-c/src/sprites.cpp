// The sprite sequencer line by line, its spans and collisions, and the routines that place
// the player's and the objects' sprites.
#include "morvi/engine_c/sprites.hpp"

#include <cstdlib>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::bit;

// Lines in one frame; `advance` wraps `line` at this count, so `step_line` only ever reaches a
// target below it.
constexpr int lines_per_frame = 312;
// Sprites further apart than this never meet: their masks are at most 48 pixels wide.
constexpr int collision_reach = 47;

// Reads VIC register `r` from the register file by index.
std::uint8_t reg(VicFile vic, int r) { return vic[static_cast<std::size_t>(r)]; }

// The sprite's pixels on the line, leftmost in bit 0: 24, or 48 when expanded in X.
std::uint64_t pixel_mask(const std::array<std::uint8_t, 3>& data, bool multicolour, bool x_expand) {
    // Bit p stands for pixel p counted from the left, so a mask shifted right by d lines up with a
    // sprite that starts d pixels further right.
    std::uint32_t bits = 0;  // leftmost pixel in bit 0
    for (int p = 0; p < 24; ++p) {
        const int byte = p / 8;
        const int shift = 7 - p % 8;
        // `shift & ~1` picks the bit pair that holds pixel p. For example, pixels 0 and 1 both
        // test bits 7-6, so a byte of $40 (pair 01) sets both of them.
        if (multicolour) {
            // A pair of bits that is not 00 covers both its pixels.
            if ((data[static_cast<std::size_t>(byte)] >> (shift & ~1)) & 0x03) bits |= 1u << p;
        } else if ((data[static_cast<std::size_t>(byte)] >> shift) & 1) {
            bits |= 1u << p;
        }
    }
    if (!x_expand) return bits;
    std::uint64_t wide = 0;
    for (int p = 0; p < 24; ++p) {
        // Each pixel p becomes bits 2p and 2p+1, which doubles the mask to 48 bits.
        if ((bits >> p) & 1) wide |= std::uint64_t{3} << (2 * p);
    }
    return wide;
}

}  // namespace

void SpriteUnit::check_dma(VicFile vic) {
    const auto y = static_cast<std::uint8_t>(line & 0xff);
    for (int n = 0; n < 8; ++n) {
        auto& s = sprite[static_cast<std::size_t>(n)];
        const bool y_expanded = bit(reg(vic, vic_reg::sprite_y_expand_d017), n);
        // `expand` flips on every line while the sprite is Y-expanded and stays at 1 otherwise.
        // `advance` moves `mcbase` on only when `expand` is 1, so an expanded sprite shows each
        // row on two lines.
        s.expand = y_expanded ? static_cast<std::uint8_t>(s.expand ^ 1) : 1;
        if (bit(reg(vic, vic_reg::sprite_enable_d015), n) && y == reg(vic, vic_reg::sprite_y(n)) &&
            s.dma == 0) {
            s.dma = 1;
            s.mcbase = 0;
            // Starting DMA at 0 means the first `advance` leaves `mcbase` alone and the expanded
            // sprite's first row is shown twice.
            if (y_expanded) s.expand = 0;
        }
    }
}

void SpriteUnit::check_display(VicFile vic) {
    const auto y = static_cast<std::uint8_t>(line & 0xff);
    for (int n = 0; n < 8; ++n) {
        auto& s = sprite[static_cast<std::size_t>(n)];
        // `mc` takes this line's row offset, which `collide_line` then uses to fetch the row's
        // three bytes.
        s.mc = s.mcbase;
        if (s.dma == 0) {
            s.display = 0;
        } else if (y == reg(vic, vic_reg::sprite_y(n))) {
            s.display = 1;
        }
    }
}

// `phase` records how much of the current line has already run: 1 after the collision pass, 2
// after the DMA check, 3 after the display check. A repeat call for the same line runs only the
// steps still missing. For any other target the lines wrap through the frame's end, and the target
// line is left with all three steps done.
void SpriteUnit::step_line(std::uint16_t target, VicFile vic, const morvi::Mem64& ram) {
    auto advance = [&] {
        line = static_cast<std::uint16_t>((line + 1) % lines_per_frame);
        phase = 0;
        for (auto& s : sprite) {
            if (s.expand != 1) continue;
            // Rows lie 3 bytes apart from offset 0 to 60, which makes 21 rows. DMA stops once the
            // row at 60 has been passed.
            const bool last_row = s.mcbase == 60;
            s.mcbase = static_cast<std::uint8_t>((s.mcbase + 3) & 0x3f);
            if (last_row) s.dma = 0;
        }
    };
    if (line == target) {
        if (phase == 0) {
            phase = 1;
            // The collision pass comes before this line's DMA and display checks, so it uses the
            // `display` and `mc` that were set on the line before.
            sprites::collide_line(*this, vic, ram);
        }
        if (phase < 2) {
            phase = 2;
            check_dma(vic);
        }
        if (phase < 3) {
            phase = 3;
            check_display(vic);
        }
        return;
    }
    // Finish the current line, then run whole lines up to the target.
    if (phase == 0) sprites::collide_line(*this, vic, ram);
    if (phase < 2) check_dma(vic);
    if (phase < 3) check_display(vic);
    advance();
    while (line != target) {
        sprites::collide_line(*this, vic, ram);
        check_dma(vic);
        check_display(vic);
        advance();
    }
    phase = 1;
    sprites::collide_line(*this, vic, ram);
    phase = 2;
    check_dma(vic);
    phase = 3;
    check_display(vic);
}

namespace sprites {

void collide_line(SpriteUnit& unit, VicFile vic, const morvi::Mem64& ram) {
    struct Drawn {
        int sprite;
        int x;
        std::uint64_t mask;
    };
    std::array<Drawn, 8> drawn{};
    int count = 0;
    for (int n = 0; n < 8; ++n) {
        const auto& s = unit.sprite[static_cast<std::size_t>(n)];
        if (s.display != 1) continue;
        const std::uint64_t pointer =
            ram.byte(static_cast<Addr>(unit.pointers + static_cast<unsigned>(n)));
        // Each pointer selects a 64-byte block inside the bank, and the row lies at `mc` bytes
        // into that block. For example, pointer $80 with `mc` 6 reads bank + $2000 + 6.
        const std::uint64_t at = unit.bank + 64 * pointer + 3u * (s.mc / 3u);
        const std::array<std::uint8_t, 3> data{ram.byte(static_cast<Addr>(at)),
                                               ram.byte(static_cast<Addr>(at + 1)),
                                               ram.byte(static_cast<Addr>(at + 2))};
        const int x = morvi::sprite_x9(reg(vic, vic_reg::sprite_x(n)),
                                       reg(vic, vic_reg::sprite_x_high_d010), n);
        const bool multicolour = bit(reg(vic, vic_reg::sprite_multicolour_d01c), n);
        const bool x_expand = bit(reg(vic, vic_reg::sprite_x_expand_d01d), n);
        // Spans are kept only while `record` is 1. Each span holds the line, the 9-bit X, the
        // row's bytes, the colour nibble and the multicolour, X-expand and priority bits.
        if (unit.record == 1) {
            unit.spans.push_back(SpriteSpan{
                unit.line, static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(n), data,
                static_cast<std::uint8_t>(reg(vic, vic_reg::sprite_colour(n)) & 0x0f),
                static_cast<std::uint8_t>(multicolour), static_cast<std::uint8_t>(x_expand),
                static_cast<std::uint8_t>(bit(reg(vic, vic_reg::sprite_priority_d01b), n))});
        }
        drawn[static_cast<std::size_t>(count++)] = {n, x, pixel_mask(data, multicolour, x_expand)};
    }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const auto& a = drawn[static_cast<std::size_t>(i)];
            const auto& b = drawn[static_cast<std::size_t>(j)];
            const int distance = std::abs(a.x - b.x);
            if (distance > collision_reach) continue;
            const auto& left = a.x <= b.x ? a : b;
            const auto& right = a.x <= b.x ? b : a;
            // Shifting the left mask by the distance lines it up with the right sprite's pixels.
            // For example, at X 100 and 110 the left sprite's pixel 10 falls on the right sprite's
            // bit 0. A hit ORs both sprites' bits into `collisions`, and nothing here clears them.
            if (((left.mask >> distance) & right.mask) != 0) {
                unit.collisions =
                    static_cast<std::uint8_t>(unit.collisions | (1 << a.sprite) | (1 << b.sprite));
            }
        }
    }
}

void place_player(EngineCMachine& m) {
    // The three sprites stack downwards from the player's Y: the bottom one's gap first, the
    // middle one's with the carry of that sum.
    m.vic[vic_reg::sprite_y(0)] = m.ram(addr::player_y_0079);
    // For example, Y 200 plus a gap of 70 gives 14 with a carry, and that carry is then added into
    // the middle sprite's sum.
    const auto bottom =
        morvi::adc(m.vic[vic_reg::sprite_y(0)], m.ram(addr::player_top_gap_3543), false);
    m.vic[vic_reg::sprite_y(2)] = bottom.value;
    m.vic[vic_reg::sprite_y(1)] =
        morvi::adc(m.vic[vic_reg::sprite_y(2)], m.ram(addr::player_middle_gap_3548), bottom.carry)
            .value;
    // The X high register is copied whole from RAM, so its bits for the other sprites come from
    // there as well.
    m.vic[vic_reg::sprite_x_high_d010] = m.ram(addr::player_x_high_0072);
    m.vic[vic_reg::sprite_x(0)] = m.ram(addr::player_x_0071);
    m.vic[vic_reg::sprite_x(1)] = m.ram(addr::player_x_0071);
    m.vic[vic_reg::sprite_x(2)] = m.ram(addr::player_x_0071);
    for (int k = 0; k < 3; ++k) {
        m.set_ram(static_cast<Addr>(addr::sprite_pointers_cbf8 + k),
                  m.ram(static_cast<Addr>(addr::player_frames_0080 + k)));
    }
    m.vic[vic_reg::sprite_colour(0)] = m.ram(addr::player_colour_00dc);
    m.vic[vic_reg::sprite_colour(2)] = m.ram(addr::player_colour_00dd);
    // This only sets bit 2 (sprite 2's multicolour bit); it never clears it.
    if (m.ram(addr::form_sprite_001d) == 0)
        m.vic[vic_reg::sprite_multicolour_d01c] =
            static_cast<std::uint8_t>(m.vic[vic_reg::sprite_multicolour_d01c] | 4);
}

void place_objects(EngineCMachine& m) {
    for (int k = 4; k >= 0; --k) {
        // Object frames 0-4 fill sprite pointers 3-7.
        m.set_ram(static_cast<Addr>(addr::sprite_pointers_cbf8 + 3 + k),
                  m.ram(static_cast<Addr>(addr::object_frames_0083 + k)));
    }
    // Bits 4-7: the object sprites 4-7 whose Y lies in 45-65.
    std::uint8_t rows = 0;
    for (int k = 0; k < 4; ++k) {
        const auto y = m.ram(static_cast<Addr>(addr::object_y_007c + k));
        // The range is inclusive at both ends. Object k sets bit 4+k.
        if (y >= 45 && y <= 65) rows = static_cast<std::uint8_t>(rows | (0x10 << k));
    }
    // Only objects that are both shown and in range count, and the shift turns them into a table
    // index of 0-15. For example, objects 0 and 2 give $50, then index 5.
    const auto index = static_cast<std::uint8_t>((m.ram(addr::shown_007a) & rows) >> 4);
    m.set_ram(addr::object_row_flag_30b2,
              m.ram(static_cast<Addr>(addr::object_row_table_345f + index)));
}

void set_next_irq(EngineCMachine& machine, std::uint8_t line, std::uint16_t vector) {
    // Only the low 8 bits of the raster compare are written here. The IRQ vector is then pointed
    // at `vector`.
    machine.vic[vic_reg::compare_d012] = line;
    machine.set_ram_word(addr::irq_vector_fffe, vector);
}

}  // namespace sprites

}  // namespace engine_c
