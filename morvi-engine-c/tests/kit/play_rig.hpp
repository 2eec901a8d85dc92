// A machine over an empty 64 KB image with the edition's screen-row tables filled in, for the
// tests of the play routines: entry i of the row tables is screen row i - 1, as the edition's
// own tables are laid out, so that the text cursor's row index is one less than the entry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "detail/play_addr.hpp"
#include "fresh_machine.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/machine.hpp"

namespace slv_kit {

struct PlayRig {
    std::unique_ptr<engine_c::EngineCMachine> m;

    PlayRig() {
        m = fresh_machine();
        for (int i = 0; i < 32; ++i) {
            const auto row = static_cast<std::uint16_t>(0xc800 + 40 * (i - 1));
            set(static_cast<morvi::Addr>(engine_c::play_addr::line_table_low_8de2 + i),
                morvi::lo(row));
            set(static_cast<morvi::Addr>(engine_c::play_addr::line_table_high_8e00 + i),
                morvi::hi(row));
        }
        // The bit tables: byte n with only bit n set, and its complement.
        for (int n = 0; n < 8; ++n) {
            set(static_cast<morvi::Addr>(engine_c::play_addr::bit_set_4c37 + n),
                static_cast<std::uint8_t>(1 << n));
            set(static_cast<morvi::Addr>(engine_c::play_addr::bit_clear_4c3f + n),
                static_cast<std::uint8_t>(~(1 << n)));
        }
    }

    std::uint8_t get(morvi::Addr a) const { return m->ram(a); }
    void set(morvi::Addr a, std::uint8_t v) { m->set_ram(a, v); }
    std::uint16_t word(morvi::Addr a) const { return m->ram_word(a); }
    void set_word(morvi::Addr a, std::uint16_t w) { m->set_ram_word(a, w); }

    static morvi::Addr screen(int row, int column) {
        return static_cast<morvi::Addr>(engine_c::play_addr::screen_c800 + 40 * row + column);
    }
    std::uint8_t cell(int row, int column) const { return get(screen(row, column)); }
    void set_cell(int row, int column, std::uint8_t code) { set(screen(row, column), code); }
    // The attribute of a character code.
    void set_attribute(std::uint8_t code, std::uint8_t attribute) {
        set(static_cast<morvi::Addr>(engine_c::play_addr::attributes_be00 + code), attribute);
    }
    // Object type t's 21-byte record at $6000 + 32 t, reached through the pointer table.
    void set_type(std::uint8_t type, const std::array<std::uint8_t, 21>& record) {
        const auto a = static_cast<morvi::Addr>(0x6000 + 32 * type);
        set_word(static_cast<morvi::Addr>(engine_c::play_addr::type_table_42a8 + 2 * type), a);
        for (std::size_t k = 0; k < record.size(); ++k)
            set(static_cast<morvi::Addr>(a + k), record[k]);
    }
    // Byte k of slot n's table at `table`.
    std::uint8_t slot(morvi::Addr table, int n) const {
        return get(static_cast<morvi::Addr>(table + n));
    }
    void set_slot(morvi::Addr table, int n, std::uint8_t v) {
        set(static_cast<morvi::Addr>(table + n), v);
    }
    std::uint8_t colour(int row, int column) const {
        return m->colour_ram[static_cast<std::size_t>(40 * row + column)];
    }
};

}  // namespace slv_kit
