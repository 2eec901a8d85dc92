// The whole game state in its saved form: the writer of the object form, the readers of the
// object and array forms, and the checks that a state read back must pass before it runs.
// The state's own list of its 206 fields gives the keys and the order; the table below adds
// what an absent key gives.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "detail/player_move_tables.hpp"
#include "detail/snapshot_codec.hpp"
#include "detail/snapshot_tables.hpp"
#include "morvi/core/player_move.hpp"
#include "morvi/core/scroll.hpp"
#include "morvi/core/snapshot.hpp"

namespace snapshot {

namespace {

using detail::Absent;
using detail::ValueCodec;
using detail::Writer;

constexpr std::size_t field_count = state::field_count;

// The fields that an object may leave out; every other field is required. The None fields
// still need their element in the array form; the Default fields may end it.
constexpr std::pair<std::string_view, Absent> optional_fields[] = {
    {"vars_save_pending", Absent::None},
    {"death_hold", Absent::Default},
    {"death_go", Absent::Default},
    {"store_budget", Absent::None},
    {"lives_deferred", Absent::None},
    {"sprites_after_copy", Absent::Default},
    {"music_deferred", Absent::Default},
    {"chain_cut", Absent::Default},
    {"music_resume", Absent::Default},
    {"store_log", Absent::None},
    {"split_sound", Absent::None},
    {"default_restart_timing", Absent::None},
    {"engine_b", Absent::None},
    {"ybx", Absent::None},
    {"wide_k", Absent::Default},
    {"wide_left", Absent::Default},
    {"wide_left_colour", Absent::Default},
    {"wide_stage", Absent::Default},
    {"wide_stage_colour", Absent::Default},
    {"wide_right", Absent::Default},
    {"wide_stats", Absent::Default},
};

// What the readers and the writer do with a field of type T, reached through a table by
// the field's place: each type's codec is then one function, not a copy inlined for each of
// the 206 fields, which kept the whole module slow to compile.
struct FieldOps {
    bool (*read)(JsonReader&, void*);
    void (*reset)(void*);
    void (*write)(Writer&, const void*);
};

template <class T>
constexpr FieldOps ops_of{
    [](JsonReader& in, void* at) { return ValueCodec<T>::read(in, *static_cast<T*>(at)); },
    [](void* at) { *static_cast<T*>(at) = T{}; },
    [](Writer& w, const void* at) { ValueCodec<T>::write(w, *static_cast<const T*>(at)); },
};

// The key, place, absence rule and operations of each field, and the keys sorted for matching.
struct FieldTable {
    std::array<std::string_view, field_count> keys{};
    std::array<Absent, field_count> absent{};
    std::array<const FieldOps*, field_count> ops{};
    std::array<std::pair<std::string_view, std::size_t>, field_count> sorted{};
};

const FieldTable& fields() {
    static const FieldTable table = [] {
        FieldTable t;
        GameState probe;
        std::size_t i = 0;
        GameState::for_each_field(probe, [&](const char* name, const auto& value) {
            t.keys[i] = name;
            t.ops[i] = &ops_of<std::remove_cvref_t<decltype(value)>>;
            ++i;
        });
        for (i = 0; i < field_count; ++i) {
            t.absent[i] = Absent::Required;
            for (const auto& [key, rule] : optional_fields) {
                if (key == t.keys[i]) t.absent[i] = rule;
            }
            t.sorted[i] = {t.keys[i], i};
        }
        std::sort(t.sorted.begin(), t.sorted.end());
        return t;
    }();
    return table;
}

// The field that `key` names, or field_count; no allocation per key.
std::size_t field_index(std::string_view key) {
    const auto& sorted = fields().sorted;
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                     [](const std::pair<std::string_view, std::size_t>& e,
                                        std::string_view k) { return e.first < k; });
    return it != sorted.end() && it->first == key ? it->second : field_count;
}

// Where each field of the state lies, in the table's order.
template <class State, class Place>
std::array<Place, field_count> places(State& s) {
    std::array<Place, field_count> at{};
    std::size_t i = 0;
    GameState::for_each_field(s, [&](const char*, auto& value) { at[i++] = &value; });
    return at;
}

}  // namespace

morvi::Result<std::string> write_game_state(const GameState& state) {
    const auto& table = fields();
    const auto at = places<const GameState, const void*>(state);
    std::string out;
    Writer w{out};
    std::string_view not_finite;
    out.push_back('{');
    for (std::size_t i = 0; i < field_count; ++i) {
        if (i > 0) out.push_back(',');
        detail::write_key(w, table.keys[i]);
        const bool finite_before = w.finite;
        table.ops[i]->write(w, at[i]);
        if (finite_before && !w.finite) not_finite = table.keys[i];
    }
    out.push_back('}');
    if (!w.finite) {
        return morvi::fail(
            fmt::format("the game state holds a number that is not finite in `{}`", not_finite));
    }
    return out;
}

morvi::Result<GameState> read_game_state_map(JsonReader& in) {
    const auto& table = fields();
    GameState s;
    const auto at = places<GameState, void*>(s);
    std::bitset<field_count> filled;
    bool first = true;
    while (true) {
        int c = in.peek();
        if (c < 0) return morvi::fail((in.fail("end of input inside an object"), in.error()));
        if (c == '}') break;
        if (!first) {
            if (c != ',') {
                in.fail("expected a comma or a closing brace");
                return morvi::fail(in.error());
            }
            in.consume();
            c = in.peek();
            if (c < 0 || c == '}') {
                in.fail(c < 0 ? "end of input where a value was expected" : "trailing comma");
                return morvi::fail(in.error());
            }
        }
        first = false;
        if (c != '"') return morvi::fail((in.fail("key must be a string"), in.error()));
        in.consume();
        std::string_view key;
        if (!in.read_string(key)) return morvi::fail(in.error());
        const std::size_t index = field_index(key);
        if (index < field_count && filled[index]) {
            return morvi::fail(fmt::format("duplicate field `{}`", table.keys[index]));
        }
        if (in.peek() < 0)
            return morvi::fail((in.fail("end of input inside an object"), in.error()));
        if (!in.take(':')) return morvi::fail((in.fail("expected a colon"), in.error()));
        if (index == field_count) {
            // Keys that name no field take no levels, however deep their values go.
            if (!in.skip_value(false)) return morvi::fail(in.error());
            continue;
        }
        if (!table.ops[index]->read(in, at[index])) return morvi::fail(in.error());
        filled[index] = true;
    }
    for (std::size_t i = 0; i < field_count; ++i) {
        if (filled[i]) continue;
        if (table.absent[i] == Absent::Required) {
            return morvi::fail(fmt::format("missing field `{}`", table.keys[i]));
        }
        table.ops[i]->reset(at[i]);
    }
    return s;
}

morvi::Result<GameState> read_game_state_seq(JsonReader& in) {
    const auto& table = fields();
    GameState s;
    const auto at = places<GameState, void*>(s);
    bool ended = false;
    for (std::size_t i = 0; i < field_count; ++i) {
        if (!ended) {
            int c = in.peek();
            if (c == ']') {
                ended = true;
            } else if (i > 0) {
                if (c != ',') {
                    in.fail(c < 0 ? "end of input inside an array"
                                  : "expected a comma or a closing bracket");
                    return morvi::fail(in.error());
                }
                in.consume();
                c = in.peek();
                if (c == ']') return morvi::fail((in.fail("trailing comma"), in.error()));
            }
        }
        if (ended) {
            if (table.absent[i] != Absent::Default) {
                return morvi::fail(
                    fmt::format("invalid length {}, expected struct GameState with {} elements", i,
                                field_count));
            }
            table.ops[i]->reset(at[i]);
            continue;
        }
        if (!table.ops[i]->read(in, at[i])) return morvi::fail(in.error());
    }
    return s;
}

morvi::Result<GameState> read_game_state_body(std::string_view text) {
    JsonReader in(text);
    const int c = in.peek();
    if (c != '{' && c != '[') {
        in.fail(c < 0 ? "the saved game has no body" : "expected an object or an array");
        return morvi::fail(in.error());
    }
    in.consume();
    if (!in.enter()) return morvi::fail(in.error());
    auto state = c == '{' ? read_game_state_map(in) : read_game_state_seq(in);
    if (!state) return state;
    const char close = c == '{' ? '}' : ']';
    if (!in.take(close)) {
        const int next = in.peek();
        if (next == ',') {
            in.consume();
            in.fail(in.peek() == close ? "trailing comma" : "trailing characters");
        } else {
            in.fail(next < 0 ? "end of input inside the game state" : "trailing characters");
        }
        return morvi::fail(in.error());
    }
    in.leave();
    if (!in.at_end()) return morvi::fail((in.fail("trailing characters"), in.error()));
    return state;
}

namespace {

// The first index of the state that would address a table of the engines outside its size, or
// an empty text. Each rule admits every value that play itself leaves in the field.
std::string index_problem(const GameState& s) {
    using player_move::apex_frames;
    using player_move::max_momentum;
    using player_move::rise_frames;
    // The walk step reads its tables at scroll_subpixel + player_momentum; the scroll keeps the
    // sub-step at 0..3, and the momentum stays at most 32 (255 in engine B's water, which the
    // walk turns into 0 before a step).
    constexpr std::uint8_t last_sub_step = 3;
    static_assert(last_sub_step + max_momentum < player_move::WALK_STEPS.size());
    static_assert(last_sub_step + max_momentum < player_move::SKY_STEPS.size());
    if (s.scroll_subpixel > last_sub_step) {
        return fmt::format("scroll_subpixel {} is above {}", s.scroll_subpixel, last_sub_step);
    }
    if (s.player_momentum > max_momentum && s.player_momentum != 0xff) {
        return fmt::format("player_momentum {} is above {}", s.player_momentum, max_momentum);
    }
    // The jump reads its table at the ascent index while rising and at rise_frames plus the
    // descent index at the apex; a fall back below the jump's height leaves the ascent index at
    // 255 on the ground.
    static_assert(rise_frames + apex_frames < player_move::JUMP_STEPS.size());
    const bool ascent_spent = s.jump_ascent_idx == 0xff && s.jump_state != player_move::rising;
    if (s.jump_ascent_idx > rise_frames && !ascent_spent) {
        return fmt::format("jump_ascent_idx {} lies outside the jump table", s.jump_ascent_idx);
    }
    if (s.jump_phase != 0 && s.jump_descent_idx > apex_frames) {
        return fmt::format("jump_descent_idx {} lies outside the apex", s.jump_descent_idx);
    }
    // A column copy counts its steps up to the end of the copy.
    if (s.scroll_copy_done > scroll::copy_steps) {
        return fmt::format("scroll_copy_done {} is above {}", s.scroll_copy_done,
                           scroll::copy_steps);
    }
    // The legacy model keeps its spawn lists and maps for the original game's stages.
    if (s.legacy_model && !s.engine_b && !s.ybx && (s.stage < 1 || s.stage > state::stage_count)) {
        return fmt::format("legacy stage {} is not 1 to {}", s.stage, state::stage_count);
    }
    // The character animation scans its eight slots from the one below anim_9d[0].
    constexpr std::size_t anim_slots = 8;
    constexpr std::uint8_t anim_scan_start = anim_slots;
    if (!s.anim_9d.empty() && s.anim_9d[0] > anim_scan_start) {
        return fmt::format("the animation scan starts at slot {}", s.anim_9d[0]);
    }
    // The slots of the animation count their frames down from the slot's frame count.
    for (std::size_t slot = 0; slot < anim_slots; ++slot) {
        const std::size_t frame_at = anim_slots * slot + 1;
        const std::size_t count_at = anim_slots * slot + 2;
        if (count_at < s.anim_9d.size() && s.anim_060d[frame_at] > s.anim_9d[count_at]) {
            return fmt::format("animation slot {} is at frame {} of {}", slot,
                               s.anim_060d[frame_at], s.anim_9d[count_at]);
        }
    }
    // The item and crumble steps walk their slot tables of eight entries down from these.
    constexpr std::size_t item_slot = 2;
    constexpr std::size_t crumble_slot = 6;
    constexpr std::uint8_t slot_entries = 8;
    for (const std::size_t at : {item_slot, crumble_slot}) {
        if (s.en.v[at] >= slot_entries) {
            return fmt::format("object variable {} holds slot {}", at, s.en.v[at]);
        }
    }
    // Deferred stores go into screen or colour memory.
    for (const auto& [colour, cell, value] : s.store_deferred) {
        if (cell >= s.screen_ram.size()) return fmt::format("a deferred store at cell {}", cell);
    }
    return {};
}

}  // namespace

morvi::Result<void> check_runnable(const GameState& s) {
    const auto sized = [](std::string_view what, std::size_t size, std::size_t expected) {
        return size == expected ? std::string()
                                : fmt::format("{} holds {} bytes, not {}", what, size, expected);
    };
    std::string problem;
    const auto note = [&](std::string text) {
        if (problem.empty()) problem = std::move(text);
    };
    note(sized("current_map", s.current_map.size(), state::map_size));
    note(sized("sprite_mem", s.sprite_mem.size(), state::sprite_mem_size));
    note(sized("sprite_swap", s.sprite_swap.size(), state::sprite_swap_size));
    note(sized("anim_9d", s.anim_9d.size(), state::anim_9d_size));
    // The frame latch and the renderer copy these in whole.
    note(sized("draw_clouds", s.en.vic_frame.draw_clouds.size(), VicFrame{}.draw_clouds.size()));
    note(sized("draw_chars", s.en.vic_frame.draw_chars.size(), VicFrame{}.draw_chars.size()));
    if (s.ybx) {
        // Loading a stage copies a whole stage file into it.
        note(sized("the ybx stage memory", s.ybx->mem.size(), YbxState{}.mem.size()));
        if (s.ybx->mode > 2) note(fmt::format("ybx mode {} is not 0, 1 or 2", s.ybx->mode));
    }
    if (s.engine_b && s.engine_b->ruvo) {
        note(sized("the engine memory", s.engine_b->ruvo->mem.size(), 0x10000));
    }
    // The per-player save area holds two players.
    if (s.player > 1) note(fmt::format("player {} is not 0 or 1", s.player));
    note(index_problem(s));
    if (problem.empty()) return {};
    return morvi::fail(std::move(problem));
}

}  // namespace snapshot
