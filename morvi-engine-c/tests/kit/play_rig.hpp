// A machine over an empty 64 KB image with the edition's screen-row tables filled in, for the
// tests of the play routines: entry i of the row tables is screen row i - 1, as the edition's
// own tables are laid out, so that the text cursor's row index is one less than the entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/machine.hpp"

namespace slv_kit {

struct PlayRig {
    std::unique_ptr<EngineCMachine> m;

    PlayRig() {
        m = std::make_unique<EngineCMachine>(
            std::move(*EngineCMachine::build(std::vector<std::uint8_t>(0x10000, 0))));
        for (int i = 0; i < 32; ++i) {
            const auto row = static_cast<std::uint16_t>(0xc800 + 40 * (i - 1));
            set(static_cast<morvi::Addr>(0x8de2 + i), morvi::lo(row));
            set(static_cast<morvi::Addr>(0x8e00 + i), morvi::hi(row));
        }
    }

    std::uint8_t get(morvi::Addr a) const { return m->ram(a); }
    void set(morvi::Addr a, std::uint8_t v) { m->set_ram(a, v); }
    std::uint16_t word(morvi::Addr a) const { return m->ram_word(a); }
    void set_word(morvi::Addr a, std::uint16_t w) { m->set_ram_word(a, w); }

    static morvi::Addr screen(int row, int column) {
        return static_cast<morvi::Addr>(0xc800 + 40 * row + column);
    }
    std::uint8_t cell(int row, int column) const { return get(screen(row, column)); }
    void set_cell(int row, int column, std::uint8_t code) { set(screen(row, column), code); }
    // The attribute of a character code.
    void set_attribute(std::uint8_t code, std::uint8_t attribute) {
        set(static_cast<morvi::Addr>(0xbe00 + code), attribute);
    }
    std::uint8_t colour(int row, int column) const {
        return m->colour_ram[static_cast<std::size_t>(40 * row + column)];
    }
};

}  // namespace slv_kit
