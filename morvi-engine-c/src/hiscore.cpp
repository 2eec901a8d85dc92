// The high-score tables in the edition's memory: building, ranking and inserting entries.
#include "morvi/engine_c/hiscore.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "detail/addr.hpp"
#include "detail/ram.hpp"
#include "morvi/base/internal_error.hpp"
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

// An entry's score as its six digit codes, the most significant first.
using Score = std::array<std::uint8_t, score_codes>;

// Where a new score ranks, for the table in memory and for a block in a file alike: below an
// entry whose score is higher, above one whose score is equal or lower. The codes compare one
// by one from the first, as the edition compares them.
bool ranks_below(const Score& added, const Score& entry) { return entry > added; }

Score score_at(const EngineCMachine& m, Addr address) {
    Score score{};
    for (std::size_t i = 0; i < score.size(); ++i) score[i] = m.ram(at(address, i));
    return score;
}

// The score that an entry's bytes begin with.
Score score_in(std::span<const std::uint8_t> bytes) {
    Score score{};
    std::copy_n(bytes.begin(), score.size(), score.begin());
    return score;
}

// True when entry k's score is higher than the new one; an equal score is not.
bool entry_higher(const EngineCMachine& m, int k) {
    return ranks_below(score_at(m, addr::new_entry_0039), score_at(m, entry_address(m, k)));
}

// The same measures for places in a block.
constexpr auto entry_step = static_cast<std::size_t>(entry_size);
constexpr std::size_t saved_table_size = 125;  // $5192-$520E
constexpr std::size_t highest_stage_at = 125;  // $520F
constexpr std::size_t stored_game_at = 126;    // $5210-$5227: the flag and the game

using Places = hiscore::EntryPlaces;
using Entry = std::array<std::uint8_t, moved_bytes>;

Entry entry_in(std::span<const std::uint8_t> block, std::size_t place) {
    Entry entry{};
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(place), entry.size(), entry.begin());
    return entry;
}

// `insert_entry` on a block in a file rather than in the machine's memory.
void insert_into(std::vector<std::uint8_t>& block, const Places& places, const Entry& entry) {
    const Score added = score_in(entry);
    std::size_t rank = 0;
    for (std::size_t k = places.size(); k-- > 0;) {
        if (ranks_below(added, score_in(std::span(block).subspan(places[k])))) {
            rank = k + 1;
            break;
        }
    }
    if (rank == hiscore::no_place) return;
    for (std::size_t i = places.size() - 1; i > rank; --i) {
        const auto from = block.begin() + static_cast<std::ptrdiff_t>(places[i] - entry_step);
        std::copy_n(from, moved_bytes, block.begin() + static_cast<std::ptrdiff_t>(places[i]));
    }
    std::ranges::copy(entry, block.begin() + static_cast<std::ptrdiff_t>(places[rank]));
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
    const Addr table = which != 0 ? addr::score_block_5192 : addr::second_table_523e;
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

std::vector<std::uint8_t> saved_block(const EngineCMachine& machine) {
    std::vector<std::uint8_t> block(saved_block_size);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = machine.ram(at(addr::score_block_5192, i));
    return block;
}

void put_saved_block(EngineCMachine& machine, std::span<const std::uint8_t> block) {
    morvi::check(block.size() == saved_block_size, "a saved block holds 150 bytes");
    for (std::size_t i = 0; i < block.size(); ++i)
        machine.set_ram(at(addr::score_block_5192, i), block[i]);
}

std::optional<EntryPlaces> saved_places(const EngineCMachine& m) {
    Places places{};
    for (std::size_t k = 0; k < places.size(); ++k) {
        const std::size_t place = m.ram(at(addr::entry_offsets_52bb, k));
        if (place + moved_bytes > saved_table_size) return std::nullopt;
        if (k > 0 && place < entry_step) return std::nullopt;
        places[k] = place;
    }
    return places;
}

std::vector<std::uint8_t> merge_saved_blocks(const std::optional<EntryPlaces>& places,
                                             std::span<const std::uint8_t> base,
                                             std::span<const std::uint8_t> ours,
                                             std::span<const std::uint8_t> theirs) {
    morvi::check(base.size() == saved_block_size && ours.size() == saved_block_size &&
                     theirs.size() == saved_block_size,
                 "saved blocks hold 150 bytes");
    if (!places || std::ranges::equal(theirs, base)) return {ours.begin(), ours.end()};

    // Our new entries: those of our table that the table we started from did not hold.
    std::vector<Entry> before;
    for (const std::size_t place : *places) before.push_back(entry_in(base, place));
    std::vector<Entry> added;
    for (const std::size_t place : *places) {
        const Entry entry = entry_in(ours, place);
        if (const auto old = std::ranges::find(before, entry); old != before.end()) {
            before.erase(old);
        } else {
            added.push_back(entry);
        }
    }
    std::vector<std::uint8_t> merged(theirs.begin(), theirs.end());
    // The lowest first: a later insertion ranks above an equal score, as in our table.
    for (auto entry = added.rbegin(); entry != added.rend(); ++entry) {
        insert_into(merged, *places, *entry);
    }
    merged[highest_stage_at] = std::max(ours[highest_stage_at], theirs[highest_stage_at]);
    const auto game = [](std::span<const std::uint8_t> block) {
        return block.subspan(stored_game_at);
    };
    if (!std::ranges::equal(game(ours), game(base))) {
        std::ranges::copy(game(ours), merged.begin() + stored_game_at);
    }
    return merged;
}

}  // namespace hiscore

}  // namespace engine_c
