// The readers and writers of the records nested in a saved game: timings, the main line,
// the legacy lists, the register mirrors, the sound driver, the ybx hack and engine B. Each
// is the shared record machinery over that record's table.
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detail/snapshot_codec.hpp"
#include "detail/snapshot_tables.hpp"
#include "morvi/core/snapshot.hpp"

namespace snapshot {

using detail::read_value;
using detail::ValueCodec;
using detail::Writer;

namespace detail {

// Reads a JSON list of bytes into mem by address order. The whole list is parsed before the length
// is checked, so the error reports the real length: a list of 65537 bytes stores the first 65536
// and then fails with "invalid length 65537".
bool DriverMemory::read(JsonReader& in, morvi::Mem64& mem) {
    constexpr std::size_t size = 0x10000;
    std::size_t count = 0;
    const bool ok = read_list(in, [&] {
        std::uint8_t b = 0;
        if (!ValueCodec<std::uint8_t>::read(in, b)) return false;
        // Bytes past address 0xFFFF are still counted for the length message but never stored.
        if (count < size) mem.set(static_cast<morvi::Addr>(count), b);
        ++count;
        return true;
    });
    // A malformed byte or list returns here, before any length check.
    if (!ok) return false;
    if (count != size) {
        return in.fail_plain(
            fmt::format("invalid length {}, expected a driver memory of 65536 bytes", count));
    }
    return true;
}

// Emits all 65536 bytes as one flat array with a comma before each byte but the first, which is
// the exact shape that read accepts.
void DriverMemory::write(Writer& w, const morvi::Mem64& mem) {
    w.out.push_back('[');
    for (std::size_t a = 0; a < 0x10000; ++a) {
        if (a > 0) w.out.push_back(',');
        write_number(w, mem.byte(static_cast<morvi::Addr>(a)));
    }
    w.out.push_back(']');
}

// A backup is either JSON null (no backup) or a two-element tuple of 1000-byte arrays, screen
// memory first, then colour memory.
bool YbxBackupForm::read(JsonReader& in, std::optional<YbxBackup>& backup) {
    // A leading 'n' picks the null branch, and expect_literal then checks the whole word.
    if (in.peek() == 'n') {
        backup.reset();
        return in.expect_literal("null");
    }
    // The value is emplaced before its parts are read, so a failed read leaves backup holding a
    // partly filled value rather than empty.
    auto& b = backup.emplace();
    return read_counted(
        in, 2,
        [&](std::size_t i) {
            // Element 0 goes to screen memory and element 1 to colour memory, the same order in
            // which write builds its pair.
            auto& part = i == 0 ? b.screen_ram : b.color_ram;
            return ValueCodec<std::array<std::uint8_t, 1000>>::read(in, part);
        },
        refuse_short(in, "a tuple of size 2"));
}

// Mirrors read: null for no backup, else both arrays written as one pair so that the output is the
// two-element tuple that read expects.
void YbxBackupForm::write(Writer& w, const std::optional<YbxBackup>& backup) {
    if (!backup) {
        w.out += "null";
        return;
    }
    using Pair = std::pair<std::array<std::uint8_t, 1000>, std::array<std::uint8_t, 1000>>;
    ValueCodec<Pair>::write(w, Pair{backup->screen_ram, backup->color_ram});
}

}  // namespace detail

namespace {

// A stretch of a ring's records, each preceded by a comma unless it opens the array.
template <class It>
void write_stretch(std::string& out, It begin, It end, bool first) {
    // first tells whether the surrounding array is still empty. A caller can therefore write one
    // array in several stretches: a call with first true writes "a,b", and a later call with first
    // false writes ",c".
    Writer w{out};
    for (auto it = begin; it != end; ++it) {
        if (!first) out.push_back(',');
        first = false;
        // The codec is chosen from the element type with const and reference stripped, so const
        // iterators use the same codec as plain values.
        ValueCodec<std::remove_cvref_t<decltype(*it)>>::write(w, *it);
    }
}

}  // namespace

// Each reader below hands its type to read_value with that type's default codec; only the ones
// naming a second argument use another table.
morvi::Result<Screen> read_screen(JsonReader& in) { return read_value<Screen>(in); }

// Writers append to out and never clear it, so several records can be built into one string in
// turn.
void write_stage_timing(std::string& out, const StageTiming& timing) {
    Writer w{out};
    ValueCodec<StageTiming>::write(w, timing);
}
morvi::Result<StageTiming> read_stage_timing(JsonReader& in) { return read_value<StageTiming>(in); }
morvi::Result<std::deque<StageTiming>> read_restart_timing(JsonReader& in) {
    return read_value<std::deque<StageTiming>>(in);
}
morvi::Result<std::optional<StageTiming>> read_default_restart_timing(JsonReader& in) {
    return read_value<std::optional<StageTiming>>(in);
}

// The timing writers add no brackets; the caller opens and closes the array around one or more
// stretches.
void write_timeout_timing(std::string& out, std::deque<TimeoutTiming>::const_iterator begin,
                          std::deque<TimeoutTiming>::const_iterator end, bool first) {
    write_stretch(out, begin, end, first);
}
void write_warp_timing(std::string& out, std::deque<WarpTiming>::const_iterator begin,
                       std::deque<WarpTiming>::const_iterator end, bool first) {
    write_stretch(out, begin, end, first);
}
void write_exit_timing(std::string& out, std::deque<ExitTiming>::const_iterator begin,
                       std::deque<ExitTiming>::const_iterator end, bool first) {
    write_stretch(out, begin, end, first);
}
void write_bonus_timing(std::string& out, std::deque<BonusTiming>::const_iterator begin,
                        std::deque<BonusTiming>::const_iterator end, bool first) {
    write_stretch(out, begin, end, first);
}
morvi::Result<std::deque<TimeoutTiming>> read_timeout_timing(JsonReader& in) {
    return read_value<std::deque<TimeoutTiming>>(in);
}
morvi::Result<std::deque<WarpTiming>> read_warp_timing(JsonReader& in) {
    return read_value<std::deque<WarpTiming>>(in);
}
morvi::Result<std::deque<ExitTiming>> read_exit_timing(JsonReader& in) {
    return read_value<std::deque<ExitTiming>>(in);
}
morvi::Result<std::deque<BonusTiming>> read_bonus_timing(JsonReader& in) {
    return read_value<std::deque<BonusTiming>>(in);
}

void write_sprite_swap_timing(std::string& out, const SpriteSwapTiming& timing) {
    Writer w{out};
    ValueCodec<SpriteSwapTiming>::write(w, timing);
}
morvi::Result<SpriteSwapTiming> read_sprite_swap_timing(JsonReader& in) {
    return read_value<SpriteSwapTiming>(in);
}
morvi::Result<std::deque<SpriteSwapTiming>> read_swap_timing(JsonReader& in) {
    return read_value<std::deque<SpriteSwapTiming>>(in);
}

morvi::Result<MainLine> read_main_line(JsonReader& in) { return read_value<MainLine>(in); }
morvi::Result<WideStats> read_wide_stats(JsonReader& in) { return read_value<WideStats>(in); }

morvi::Result<std::vector<Enemy>> read_enemies(JsonReader& in) {
    return read_value<std::vector<Enemy>>(in);
}
morvi::Result<std::vector<EnemySpawn>> read_enemy_spawns(JsonReader& in) {
    return read_value<std::vector<EnemySpawn>>(in);
}
morvi::Result<std::vector<DebrisParticle>> read_particles(JsonReader& in) {
    return read_value<std::vector<DebrisParticle>>(in);
}
morvi::Result<std::vector<PowerupItem>> read_items(JsonReader& in) {
    return read_value<std::vector<PowerupItem>>(in);
}
morvi::Result<std::vector<Projectile>> read_projectiles(JsonReader& in) {
    return read_value<std::vector<Projectile>>(in);
}
morvi::Result<EnemyKind> read_enemy_kind(JsonReader& in) { return read_value<EnemyKind>(in); }
morvi::Result<EnemyState> read_enemy_state(JsonReader& in) { return read_value<EnemyState>(in); }
morvi::Result<VicFrame> read_vic_frame(JsonReader& in) { return read_value<VicFrame>(in); }

void write_driver(std::string& out, const Driver& driver) {
    Writer w{out};
    ValueCodec<Driver>::write(w, driver);
}
morvi::Result<Driver> read_driver(JsonReader& in) { return read_value<Driver>(in); }
// Sound split state is either null or a pair of drivers, read through the optional and pair
// codecs.
morvi::Result<std::optional<std::pair<Driver, Driver>>> read_split_sound(JsonReader& in) {
    return read_value<std::optional<std::pair<Driver, Driver>>>(in);
}

morvi::Result<std::optional<YbxState>> read_ybx(JsonReader& in) {
    return read_value<std::optional<YbxState>>(in);
}
morvi::Result<std::optional<EngineB>> read_engine_b(JsonReader& in) {
    return read_value<std::optional<EngineB>>(in);
}

// Writes through the optional type-record form rather than the default codec, the same form that
// read_type_record uses.
void write_type_record(std::string& out, const std::optional<engine_b::TypeRecord>& record) {
    Writer w{out};
    detail::OptionalTypeRecord::write(w, record);
}
morvi::Result<std::vector<std::optional<engine_b::TypeRecord>>> read_types(JsonReader& in) {
    // The list is read with the TypeRecords form instead of the default vector codec.
    return read_value<std::vector<std::optional<engine_b::TypeRecord>>, detail::TypeRecords>(in);
}
morvi::Result<std::optional<engine_b::TypeRecord>> read_type_record(JsonReader& in) {
    return read_value<std::optional<engine_b::TypeRecord>, detail::OptionalTypeRecord>(in);
}
morvi::Result<engine_b::Sprites> read_sprites(JsonReader& in) {
    return read_value<engine_b::Sprites>(in);
}
morvi::Result<engine_b::Water> read_water(JsonReader& in) {
    return read_value<engine_b::Water>(in);
}
morvi::Result<engine_b::Platforms> read_platforms(JsonReader& in) {
    return read_value<engine_b::Platforms>(in);
}

// Writes one "header" field of an enclosing object, with a comma unless it is the object's first
// field; the caller writes the braces.
void write_stage_header(std::string& out, const engine_b::StageHeader& header, bool first) {
    Writer w{out};
    if (!first) out.push_back(',');
    detail::write_key(w, "header");
    ValueCodec<engine_b::StageHeader>::write(w, header);
}
// Same pattern as write_stage_header for the "spawns" field, so the two can be emitted in either
// order by passing first accordingly.
void write_spawns(std::string& out, const std::vector<engine_b::Spawn>& spawns, bool first) {
    Writer w{out};
    if (!first) out.push_back(',');
    detail::write_key(w, "spawns");
    ValueCodec<std::vector<engine_b::Spawn>>::write(w, spawns);
}
morvi::Result<std::optional<std::pair<std::uint8_t, engine_b::Stage>>> read_loaded_stage(
    JsonReader& in) {
    return read_value<std::optional<std::pair<std::uint8_t, engine_b::Stage>>>(in);
}
morvi::Result<engine_b::Current> read_current(JsonReader& in) {
    return read_value<engine_b::Current>(in);
}
morvi::Result<engine_b::StageHeader> read_stage_header(JsonReader& in) {
    return read_value<engine_b::StageHeader>(in);
}
morvi::Result<std::vector<engine_b::Spawn>> read_spawns(JsonReader& in) {
    return read_value<std::vector<engine_b::Spawn>>(in);
}
morvi::Result<std::vector<engine_b::MapRecord>> read_map_records(JsonReader& in) {
    return read_value<std::vector<engine_b::MapRecord>>(in);
}

morvi::Result<std::optional<engine_b::RuvoMemory>> read_ruvo_memory(JsonReader& in) {
    return read_value<std::optional<engine_b::RuvoMemory>>(in);
}
// The same RuvoMemory type is read through two record tables: this one through the layout table,
// read_tables below through the tables table.
morvi::Result<engine_b::RuvoMemory> read_ruvo_layout(JsonReader& in) {
    return read_value<engine_b::RuvoMemory, detail::AsRecord<detail::RuvoLayoutDef>>(in);
}
morvi::Result<engine_b::RuvoMemory> read_tables(JsonReader& in) {
    return read_value<engine_b::RuvoMemory, detail::AsRecord<detail::RuvoTablesDef>>(in);
}

}  // namespace snapshot
