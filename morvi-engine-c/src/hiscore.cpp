// The high-score tables in the edition's memory: building, ranking and inserting entries.
#include "morvi/engine_c/hiscore.hpp"

#include "detail/addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/text.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using ram::at;

constexpr int entry_size = 25;
constexpr int score_codes = 6;
constexpr int name_length = 13;
constexpr int moved_bytes = 21;  // score, name and stage; the rest stays with its place
constexpr std::uint8_t empty_place = 0x2e;

Addr entry_address(const EngineCMachine& m, int k) {
    return at(m.ram_word(addr::pointer_0002), m.ram(at(addr::entry_offsets_52bb, k)));
}

// True when entry k's score is higher than the new one; an equal score is not.
bool entry_higher(const EngineCMachine& m, int k) {
    const Addr entry = entry_address(m, k);
    for (int i = 0; i < score_codes; ++i) {
        const std::uint8_t theirs = m.ram(at(entry, i));
        const std::uint8_t ours = m.ram(at(addr::new_entry_0039, i));
        if (theirs != ours) return theirs > ours;
    }
    return false;
}

}  // namespace

namespace hiscore {

void build_entry(EngineCMachine& machine) {
    machine.set_ram_word(addr::text_pointer_0004, addr::new_entry_0039);
    machine.set_ram(addr::cursor_column_0024, 0);
    for (const Addr digits : {addr::score_cbf2, addr::score_cbf1, addr::score_cbf0}) {
        const std::uint8_t b = machine.ram(digits);
        const std::uint8_t column = machine.ram(addr::cursor_column_0024);
        text::store_indirect(machine, addr::text_pointer_0004, column, text::digit_code(b >> 4));
        text::store_indirect(machine, addr::text_pointer_0004, morvi::wrap8(column + 1),
                             text::digit_code(b & 0x0f));
        machine.set_ram(addr::cursor_column_0024, morvi::wrap8(column + 2));
    }
    const std::uint8_t stage = machine.ram(addr::stage_00fc);
    if (stage & 0x80) {
        // A special stage shows as the codes 5 and 14.
        machine.set_ram(addr::new_stage_004c, 5);
        machine.set_ram(at(addr::new_stage_004c, 1), 14);
        return;
    }
    machine.set_ram_word(addr::text_pointer_0004, addr::new_stage_004c);
    machine.set_ram(addr::cursor_column_0024, 0);
    text::print_number(machine, stage);
}

void select_table(EngineCMachine& machine, std::uint8_t which) {
    const Addr table = which != 0 ? addr::saved_table_5192 : addr::second_table_523e;
    machine.set_ram_word(addr::pointer_0002, table);
    machine.set_ram(addr::table_high_0048, morvi::hi(table));
    machine.set_ram_word(addr::text_pointer_0004, at(table, -entry_size));
}

std::uint8_t find_rank(EngineCMachine& machine) {
    // From the last entry up: the first entry that is higher ends the climb below it.
    for (int k = entries - 1; k >= 0; --k) {
        machine.set_ram(addr::rank_0049, static_cast<std::uint8_t>(k + 1));
        if (entry_higher(machine, k)) return static_cast<std::uint8_t>(k + 1);
    }
    machine.set_ram(addr::rank_0049, 0);
    return 0;
}

void insert_entry(EngineCMachine& machine) {
    const std::uint8_t rank = find_rank(machine);
    if (rank == no_place) return;
    for (int i = entries - 1; i > rank; --i) {
        machine.set_ram(addr::moved_004a, static_cast<std::uint8_t>(i));
        const Addr entry = entry_address(machine, i);
        for (int b = 0; b < moved_bytes; ++b) {
            machine.set_ram(at(entry, b), machine.ram(at(entry, b - entry_size)));
        }
    }
    const Addr entry = entry_address(machine, rank);
    for (int i = 0; i < score_codes; ++i) {
        machine.set_ram(at(entry, i), machine.ram(at(addr::new_entry_0039, i)));
    }
    for (int i = 0; i < name_length; ++i) {
        const std::uint8_t code = machine.ram(at(addr::name_cells_cbd6, i));
        machine.set_ram(at(entry, score_codes + i), code == empty_place ? 0 : code);
    }
    for (int i = 0; i < 2; ++i) {
        machine.set_ram(at(entry, score_codes + name_length + i),
                        machine.ram(at(addr::new_stage_004c, i)));
    }
}

}  // namespace hiscore

}  // namespace engine_c
