// The field tables of every record in a saved game and the variant names of its
// enumerations: key, member and what an absent key gives, in the saved form's order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>

#include "detail/snapshot_codec.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/features/ybx.hpp"
#include "morvi/core/mainloop.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/timing.hpp"

namespace snapshot::detail {

using enum Absent;

// --- enumerations ---

template <>
struct VariantNames<Screen> {
    // Each string is the name the saved form uses for one variant of this enumeration. The array
    // length, 6 here, is the number of names the table holds.
    static constexpr std::array<std::string_view, 6> names{"Intro",      "Title",    "InGame",
                                                           "StageClear", "GameOver", "GameWon"};
};
template <>
struct VariantNames<EnemyKind> {
    // Five names, one for each kind of enemy that a saved game can record.
    static constexpr std::array<std::string_view, 5> names{"Monster", "RollingEye", "Crab",
                                                           "Piranha", "Dragon"};
};
template <>
struct VariantNames<DeathArcPhase> {
    // "Wait" appears here and in WarpPhase. Each specialization is a separate table, so a name
    // only has to be unique within its own enumeration.
    static constexpr std::array<std::string_view, 4> names{"Rise", "Fall", "Drop", "Wait"};
};
template <>
struct VariantNames<RestartPhase> {
    // Six restart phases. Only the Banner phase has a record of its own below, and it shares its
    // shape with the exit and warp banners.
    static constexpr std::array<std::string_view, 6> names{"PostFire", "Swap",  "Banner",
                                                           "Gap",      "Setup", "Sync"};
};
template <>
struct VariantNames<ExitPhase> {
    static constexpr std::array<std::string_view, 5> names{"Cleared", "Bonus", "Count", "Banner",
                                                           "Final"};
};
template <>
struct VariantNames<WarpPhase> {
    static constexpr std::array<std::string_view, 3> names{"Wait", "ToBanner", "Banner"};
};
template <>
struct VariantNames<BonusPhase> {
    // Nine bonus phases. Of these, only Swap has a record defined in this file.
    static constexpr std::array<std::string_view, 9> names{
        "SlotWait", "Decomp", "Swap", "Sync", "Rise", "Prep", "DecompBack", "FinSync", "Fin"};
};
template <>
struct VariantNames<MainLine> {
    // Eleven lines of the main loop. DeathArc and SpriteSwap have records of the same names
    // further down.
    static constexpr std::array<std::string_view, 11> names{
        "Loop",    "DeathArc", "DeathLate", "DeathEnd",   "Restart", "StageExit",
        "Timeout", "Warp",     "Bonus",     "SpriteSwap", "Ending"};
};
template <>
struct VariantNames<DriverCall> {
    // Three kinds of driver call. Call and Limited have records below; Limited is Call plus a step
    // count.
    static constexpr std::array<std::string_view, 3> names{"Call", "Limited", "Resume"};
};

// --- stage, exit, warp, time-out, bonus and sprite-swap timing ---

template <>
struct RecordDef<StageTiming> {
    using T = StageTiming;
    // The record's name in the saved form. Here it matches the type name, but BannerDef and
    // TypeRecordBox show that the two can differ.
    static constexpr std::string_view name = "StageTiming";
    // Keys are listed in the saved form's order. death_late and header_cut take None, and the nine
    // fields from text_cut through fine_cut take Default. The rest, including skip_inc and
    // tail_pre after them, have no absent rule in this table.
    static constexpr auto fields = std::tuple{
        field("post_fire", &T::post_fire),
        field("swap_wait", &T::swap_wait),
        field("banner_steps", &T::banner_steps),
        field("setup_wait", &T::setup_wait),
        field("death_wait", &T::death_wait),
        field("death_late", &T::death_late, None),
        field("death_step_late", &T::death_step_late),
        field("death_end_split", &T::death_end_split),
        field("irq_off_frames", &T::irq_off_frames),
        field("clear_after", &T::clear_after),
        field("vars_after", &T::vars_after),
        field("vars_split", &T::vars_split),
        field("banner_gap", &T::banner_gap),
        field("banner_cut", &T::banner_cut),
        field("header_cut", &T::header_cut, None),
        field("tick_kept", &T::tick_kept),
        field("restart_swap", &T::restart_swap),
        field("tile_progress", &T::tile_progress),
        field("end_pre", &T::end_pre),
        field("banner_lost", &T::banner_lost),
        field("sprites_early", &T::sprites_early),
        field("sound_extra", &T::sound_extra),
        field("tail_mid", &T::tail_mid),
        field("text_after", &T::text_after),
        field("text_cut", &T::text_cut, Default),
        field("sprites_late", &T::sprites_late, Default),
        field("end_after_copy", &T::end_after_copy, Default),
        field("clear_cut", &T::clear_cut, Default),
        field("irq_on_early", &T::irq_on_early, Default),
        field("banner_chain_cut", &T::banner_chain_cut, Default),
        field("text_music_cut", &T::text_music_cut, Default),
        field("death_next", &T::death_next, Default),
        field("fine_cut", &T::fine_cut, Default),
        field("skip_inc", &T::skip_inc),
        field("tail_pre", &T::tail_pre),
    };
};

template <>
struct RecordDef<ExitTiming> {
    using T = ExitTiming;
    static constexpr std::string_view name = "ExitTiming";
    // None of the eight exit timing fields has an absent rule here, so each is read with the
    // codec's plain field handling.
    static constexpr auto fields = std::tuple{
        field("count_wait", &T::count_wait),   field("banner_steps", &T::banner_steps),
        field("final_wait", &T::final_wait),   field("bonus_budget", &T::bonus_budget),
        field("bonus_carry", &T::bonus_carry), field("final_pre", &T::final_pre),
        field("final_late", &T::final_late),   field("clear_late", &T::clear_late),
    };
};

template <>
struct RecordDef<WarpTiming> {
    using T = WarpTiming;
    static constexpr std::string_view name = "WarpTiming";
    // Three warp timing values. Their keys are the same as the member names.
    static constexpr auto fields = std::tuple{
        field("wait", &T::wait),
        field("to_banner", &T::to_banner),
        field("steps", &T::steps),
    };
};

template <>
struct RecordDef<TimeoutTiming> {
    static constexpr std::string_view name = "TimeoutTiming";
    // The time-out record has a single field and no type alias, so the member pointer names
    // TimeoutTiming directly.
    static constexpr auto fields = std::tuple{field("steps", &TimeoutTiming::steps)};
};

template <>
struct RecordDef<SpriteSwapTiming> {
    using T = SpriteSwapTiming;
    static constexpr std::string_view name = "SpriteSwapTiming";
    // score_clobber is the only optional entry here; an absent key gives None, while progress has
    // no absent rule.
    static constexpr auto fields = std::tuple{
        field("progress", &T::progress),
        field("score_clobber", &T::score_clobber, None),
    };
};

template <>
struct RecordDef<BonusTiming> {
    using T = BonusTiming;
    static constexpr std::string_view name = "BonusTiming";
    // Only swap_late, the last entry, takes Default. Every other bonus timing key has no absent
    // rule.
    static constexpr auto fields = std::tuple{
        field("decomp", &T::decomp),
        field("swap", &T::swap),
        field("ret_swap", &T::ret_swap),
        field("ret_decomp", &T::ret_decomp),
        field("fin_wait", &T::fin_wait),
        field("ret_late", &T::ret_late),
        field("fin_early", &T::fin_early),
        field("swap_early", &T::swap_early),
        field("ret_swap_early", &T::ret_swap_early),
        field("ret_early", &T::ret_early),
        field("swap_late", &T::swap_late, Default),
    };
};

// --- the main line's records ---

template <>
struct RecordDef<main_line::DeathArc> {
    using T = main_line::DeathArc;
    static constexpr std::string_view name = "DeathArc";
    // The death arc's state: its phase, a y value and whether it is waiting for a sync.
    static constexpr auto fields = std::tuple{
        field("phase", &T::phase),
        field("y", &T::y),
        field("awaiting_sync", &T::awaiting_sync),
    };
};

template <>
struct RecordDef<main_line::SpriteSwap> {
    using T = main_line::SpriteSwap;
    static constexpr std::string_view name = "SpriteSwap";
    // A sprite swap saves only its count n and its plan.
    static constexpr auto fields = std::tuple{field("n", &T::n), field("plan", &T::plan)};
};

// The three banner phases share one shape.
template <class T>
struct BannerDef {
    // One record name is shared by all three banner types. A saved banner is therefore told apart
    // by where it sits, not by its name.
    static constexpr std::string_view name = "Banner";
    // Each T used here must have members named step and left. Adding a field to this tuple changes
    // all three banner records at once.
    static constexpr auto fields = std::tuple{field("step", &T::step), field("left", &T::left)};
};
// These specializations add nothing beyond inheriting from BannerDef. The restart, exit and warp
// banners use identical tables.
template <>
struct RecordDef<restart_phase::Banner> : BannerDef<restart_phase::Banner> {};
template <>
struct RecordDef<exit_phase::Banner> : BannerDef<exit_phase::Banner> {};
template <>
struct RecordDef<warp_phase::Banner> : BannerDef<warp_phase::Banner> {};

template <>
struct RecordDef<bonus_phase::Swap> {
    using T = bonus_phase::Swap;
    static constexpr std::string_view name = "Swap";
    // The bonus swap phase saves its chain and back values.
    static constexpr auto fields = std::tuple{field("chain", &T::chain), field("back", &T::back)};
};

// --- widescreen counters and the legacy model ---

template <>
struct RecordDef<WideStats> {
    using T = WideStats;
    static constexpr std::string_view name = "WideStats";
    // Six counters saved under keys equal to their member names, none with an absent rule.
    static constexpr auto fields = std::tuple{
        field("lost_writes", &T::lost_writes),
        field("spawned", &T::spawned),
        field("lost_spawns", &T::lost_spawns),
        field("overwrites", &T::overwrites),
        field("wipes", &T::wipes),
        field("prefilled", &T::prefilled),
    };
};

template <>
struct RecordDef<Enemy> {
    using T = Enemy;
    static constexpr std::string_view name = "Enemy";
    // Eleven fields per enemy. The order of the keys follows the tuple.
    static constexpr auto fields = std::tuple{
        field("enemy_type", &T::enemy_type),
        field("x", &T::x),
        field("y", &T::y),
        field("vel_x", &T::vel_x),
        field("vel_y", &T::vel_y),
        field("active", &T::active),
        field("is_dying", &T::is_dying),
        field("death_timer", &T::death_timer),
        field("anim_tick", &T::anim_tick),
        field("sprite_pointer", &T::sprite_pointer),
        field("hp", &T::hp),
    };
};

template <>
struct RecordDef<DebrisParticle> {
    using T = DebrisParticle;
    static constexpr std::string_view name = "DebrisParticle";
    // A debris particle saves its position, velocity and active flag.
    static constexpr auto fields = std::tuple{
        field("x", &T::x),         field("y", &T::y),           field("vel_x", &T::vel_x),
        field("vel_y", &T::vel_y), field("active", &T::active),
    };
};

template <>
struct RecordDef<PowerupItem> {
    using T = PowerupItem;
    static constexpr std::string_view name = "PowerupItem";
    // A powerup saves position, vertical velocity, an is_diamond flag and whether it is active.
    static constexpr auto fields = std::tuple{
        field("x", &T::x),           field("y", &T::y),
        field("vel_y", &T::vel_y),   field("is_diamond", &T::is_diamond),
        field("active", &T::active),
    };
};

template <>
struct RecordDef<Projectile> {
    using T = Projectile;
    static constexpr std::string_view name = "Projectile";
    // A projectile's seven fields, including its pop state and timer.
    static constexpr auto fields = std::tuple{
        field("x", &T::x),
        field("y", &T::y),
        field("vel_x", &T::vel_x),
        field("active", &T::active),
        field("sprite_pointer", &T::sprite_pointer),
        field("popping", &T::popping),
        field("pop_timer", &T::pop_timer),
    };
};

// --- register mirrors ---

template <>
struct RecordDef<VicFrame> {
    using T = VicFrame;
    static constexpr std::string_view name = "VicFrame";
    // The first four fields are the frame's register mirror. The ten draw_ fields follow in the
    // order written here.
    static constexpr auto fields = std::tuple{
        field("me", &T::me),
        field("xy", &T::xy),
        field("ptr", &T::ptr),
        field("mmc", &T::mmc),
        field("draw_xscroll", &T::draw_xscroll),
        field("draw_sky_xscroll", &T::draw_sky_xscroll),
        field("draw_me", &T::draw_me),
        field("draw_mmc", &T::draw_mmc),
        field("draw_mdp", &T::draw_mdp),
        field("draw_xy", &T::draw_xy),
        field("draw_ptr", &T::draw_ptr),
        field("draw_col", &T::draw_col),
        field("draw_clouds", &T::draw_clouds),
        field("draw_chars", &T::draw_chars),
    };
};

template <>
struct RecordDef<EnemyState> {
    using T = EnemyState;
    static constexpr std::string_view name = "EnemyState";
    // Nineteen fields from col to dummy, each saved under its member's name. vic_frame sits inside
    // this list.
    static constexpr auto fields = std::tuple{
        field("col", &T::col),
        field("v", &T::v),
        field("d", &T::d),
        field("spr_xy", &T::spr_xy),
        field("spr_ptr", &T::spr_ptr),
        field("vic_me", &T::vic_me),
        field("vic_mdp", &T::vic_mdp),
        field("vic_mmc", &T::vic_mmc),
        field("vic_col", &T::vic_col),
        field("vic_bg0", &T::vic_bg0),
        field("vic_bg1", &T::vic_bg1),
        field("sid_volume", &T::sid_volume),
        field("vic_d01e", &T::vic_d01e),
        field("kbd", &T::kbd),
        field("cia_pra", &T::cia_pra),
        field("vic_frame", &T::vic_frame),
        field("pause_157d", &T::pause_157d),
        field("flag_157e", &T::flag_157e),
        field("dummy", &T::dummy),
    };
};

// --- the sound driver ---

// The driver's memory: always 64 KB in the model, so another count is refused here.
struct DriverMemory {
    // Returns false when the input can't be read as driver memory, and write emits the form that
    // read accepts.
    static bool read(JsonReader& in, morvi::Mem64& mem);
    static void write(Writer& w, const morvi::Mem64& mem);
};

template <>
struct RecordDef<Driver> {
    using T = Driver;
    static constexpr std::string_view name = "Driver";
    // mem is read and written through DriverMemory rather than the generic codec. stopped_at and
    // record are the only fields that take None.
    static constexpr auto fields = std::tuple{
        field<DriverMemory>("mem", &T::mem),
        field("sid", &T::sid),
        field("a", &T::a),
        field("x", &T::x),
        field("y", &T::y),
        field("n", &T::n),
        field("z", &T::z),
        field("c", &T::c),
        field("v", &T::v),
        field("pc", &T::pc),
        field("stopped_at", &T::stopped_at, None),
        field("ret", &T::ret),
        field("stack", &T::stack),
        field("limit", &T::limit),
        field("paused", &T::paused),
        field("record", &T::record, None),
    };
};

template <>
struct RecordDef<driver_call::Call> {
    using T = driver_call::Call;
    static constexpr std::string_view name = "Call";
    // The arguments of a plain driver call: entry point, the three register values and carry.
    static constexpr auto fields = std::tuple{
        field("entry", &T::entry), field("a", &T::a),         field("x", &T::x),
        field("y", &T::y),         field("carry", &T::carry),
    };
};

template <>
struct RecordDef<driver_call::Limited> {
    using T = driver_call::Limited;
    static constexpr std::string_view name = "Limited";
    // The same five keys as Call, with a step count added at the end.
    static constexpr auto fields = std::tuple{
        field("entry", &T::entry), field("a", &T::a),         field("x", &T::x),
        field("y", &T::y),         field("carry", &T::carry), field("steps", &T::steps),
    };
};

// --- the ybx hack ---

// The screen and colour memory kept behind the stage menu: two lists in the saved form, held
// as exactly 1000 bytes each, so another count is refused here.
struct YbxBackupForm {
    // The optional backup is handled here, so one codec covers both the empty case and the two
    // lists.
    static bool read(JsonReader& in, std::optional<YbxBackup>& backup);
    static void write(Writer& w, const std::optional<YbxBackup>& backup);
};

template <>
struct RecordDef<YbxState> {
    using T = YbxState;
    static constexpr std::string_view name = "YbxState";
    // menu takes None, and backup goes through YbxBackupForm with None; mode, mem and menu_held
    // have no absent rule.
    static constexpr auto fields = std::tuple{
        field("mode", &T::mode),
        field("mem", &T::mem),
        field("menu", &T::menu, None),
        field("menu_held", &T::menu_held),
        field<YbxBackupForm>("backup", &T::backup, None),
    };
};

// --- engine B ---

// A byte that engine B uses as a flag, saved as a boolean.
struct FlagByte {
    // Reads a JSON boolean and stores 1 for true, 0 for false. If that read fails, v is left as it
    // was and false is returned.
    static bool read(JsonReader& in, std::uint8_t& v) {
        bool flag = false;
        if (!ValueCodec<bool>::read(in, flag)) return false;
        v = flag ? 1 : 0;
        return true;
    }
    // Any nonzero byte is saved as true, so a stored 2 saves as true and reads back as 1.
    static void write(Writer& w, std::uint8_t v) { ValueCodec<bool>::write(w, v != 0); }
};

// The two start points, saved as two pairs (x, y).
struct StartPoints {
    // The two (x, y) pairs are read into a temporary first, so v changes only after both have been
    // read.
    static bool read(JsonReader& in, std::array<std::uint8_t, 4>& v) {
        std::array<std::array<std::uint8_t, 2>, 2> points{};
        if (!ValueCodec<decltype(points)>::read(in, points)) return false;
        // The pairs are flattened in order: [[10,20],[30,40]] becomes {10, 20, 30, 40}, the first
        // point's x and y followed by the second's.
        v = {points[0][0], points[0][1], points[1][0], points[1][1]};
        return true;
    }
    static void write(Writer& w, const std::array<std::uint8_t, 4>& v) {
        // The reverse of read: {10, 20, 30, 40} is saved as the pairs [[10,20],[30,40]].
        const std::array<std::array<std::uint8_t, 2>, 2> points{{{v[0], v[1]}, {v[2], v[3]}}};
        // points is const, so its type is stripped of const to reach the ValueCodec for the plain
        // nested array.
        ValueCodec<std::remove_const_t<decltype(points)>>::write(w, points);
    }
};

// An optional type record: null, or an object or array of its one field `raw`.
struct TypeRecordBox {
    // Wrapping raw in a struct lets the generic record reader and writer handle a single type
    // record.
    engine_b::TypeRecord raw{};
};
template <>
struct RecordDef<TypeRecordBox> {
    // The saved name is "TypeRecord", not the wrapper's own type name.
    static constexpr std::string_view name = "TypeRecord";
    static constexpr auto fields = std::tuple{field("raw", &TypeRecordBox::raw)};
};
struct OptionalTypeRecord {
    static bool read(JsonReader& in, std::optional<engine_b::TypeRecord>& v) {
        // A leading 'n' can only start null here. v is cleared before the literal is checked, so a
        // malformed null still leaves v empty and returns false.
        if (in.peek() == 'n') {
            v.reset();
            return in.expect_literal("null");
        }
        TypeRecordBox box;
        // If the record fails to read, false is returned and v keeps its earlier value, since it
        // is assigned only after success.
        if (!read_record<RecordDef<TypeRecordBox>>(in, box)) return false;
        v = box.raw;
        return true;
    }
    static void write(Writer& w, const std::optional<engine_b::TypeRecord>& v) {
        if (!v) {
            // An empty optional is written as the literal null directly into the output buffer.
            w.out += "null";
            return;
        }
        // A present record is copied into a box so it can go through the same record writer that
        // read uses.
        write_record<RecordDef<TypeRecordBox>>(w, TypeRecordBox{*v});
    }
};
struct TypeRecords {
    using List = std::vector<std::optional<engine_b::TypeRecord>>;
    static bool read(JsonReader& in, List& v) {
        // The list is cleared first, so reading replaces the existing contents. Each element is
        // appended and then read in place.
        v.clear();
        return read_list(in, [&] { return OptionalTypeRecord::read(in, v.emplace_back()); });
    }
    static void write(Writer& w, const List& v) {
        w.out.push_back('[');
        // Commas go only between elements. An empty list writes [], and {empty, record} writes
        // [null, followed by the record and ].
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) w.out.push_back(',');
            OptionalTypeRecord::write(w, v[i]);
        }
        w.out.push_back(']');
    }
};

template <>
struct RecordDef<engine_b::Sprites> {
    using T = engine_b::Sprites;
    static constexpr std::string_view name = "Sprites";
    // Five sprite fields under their member names.
    static constexpr auto fields = std::tuple{
        field("m", &T::m),     field("z", &T::z),
        field("fe", &T::fe),   field("chain_op", &T::chain_op),
        field("lag", &T::lag),
    };
};

template <>
struct RecordDef<engine_b::Water> {
    using T = engine_b::Water;
    static constexpr std::string_view name = "Water";
    // Both water bytes are saved as booleans through FlagByte, so only zero and nonzero survive a
    // save and reload.
    static constexpr auto fields = std::tuple{
        field<FlagByte>("in_water", &T::in_water),
        field<FlagByte>("ladder", &T::ladder),
    };
};

template <>
struct RecordDef<engine_b::Platforms> {
    using T = engine_b::Platforms;
    static constexpr std::string_view name = "Platforms";
    // Five platform fields, each saved under its member's name.
    static constexpr auto fields = std::tuple{
        field("fd", &T::fd), field("fb", &T::fb), field("f8", &T::f8),
        field("f9", &T::f9), field("fa", &T::fa),
    };
};

template <>
struct RecordDef<engine_b::MapRecord> {
    using T = engine_b::MapRecord;
    static constexpr std::string_view name = "MapRecord";
    // A map record saves block, position and horizontal and vertical repeat counts.
    static constexpr auto fields = std::tuple{
        field("block", &T::block), field("col", &T::col),   field("row", &T::row),
        field("hrep", &T::hrep),   field("vrep", &T::vrep),
    };
};

template <>
struct RecordDef<engine_b::Spawn> {
    using T = engine_b::Spawn;
    static constexpr std::string_view name = "Spawn";
    // A spawn saves its trigger, row and kind.
    static constexpr auto fields = std::tuple{
        field("trigger", &T::trigger),
        field("row", &T::row),
        field("kind", &T::kind),
    };
};

template <>
struct RecordDef<engine_b::StageHeader> {
    using T = engine_b::StageHeader;
    static constexpr std::string_view name = "StageHeader";
    // start is the only field with its own codec here: its four bytes are saved as two (x, y)
    // pairs through StartPoints.
    static constexpr auto fields = std::tuple{
        field("monster", &T::monster),          field("diamond_scheme", &T::diamond_scheme),
        field("warp_step", &T::warp_step),      field("music", &T::music),
        field("time_bcd", &T::time_bcd),        field("object_list", &T::object_list),
        field("underground", &T::underground),  field("bg", &T::bg),
        field<StartPoints>("start", &T::start),
    };
};

template <>
struct RecordDef<engine_b::Stage> {
    using T = engine_b::Stage;
    static constexpr std::string_view name = "Stage";
    // A stage saves its header, its records and its spawns.
    static constexpr auto fields = std::tuple{
        field("header", &T::header),
        field("records", &T::records),
        field("spawns", &T::spawns),
    };
};

template <>
struct RecordDef<engine_b::Current> {
    using T = engine_b::Current;
    static constexpr std::string_view name = "Current";
    // Current saves the stage number with a header and spawns, but no records.
    static constexpr auto fields = std::tuple{
        field("number", &T::number),
        field("header", &T::header),
        field("spawns", &T::spawns),
    };
};

template <>
struct ValueCodec<engine_b::NameTemplate> {
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    // A name template is saved as a two-number pair, address then length. On a failed read, v is
    // left as it was.
    static bool read(JsonReader& in, engine_b::NameTemplate& v) {
        Pair p;
        if (!ValueCodec<Pair>::read(in, p)) return false;
        v = {p.first, p.second};
        return true;
    }
    static void write(Writer& w, const engine_b::NameTemplate& v) {
        // Writes {address, length} as a pair, so a template at 4096 of length 8 is saved as the
        // pair (4096, 8).
        ValueCodec<Pair>::write(w, Pair{v.address, v.length});
    }
};

// The engine memory record keeps its layout and table addresses as its own fields; the saved
// form nests them as two records.
struct RuvoLayoutDef {
    using T = engine_b::RuvoMemory;
    // This is not a RecordDef specialization. It is reached only through AsRecord under the key
    // "layout", and its member pointers point into RuvoMemory itself.
    static constexpr std::string_view name = "RuvoLayout";
    static constexpr auto fields = std::tuple{
        field("title_stage", &T::title_stage),
        field("first_room", &T::first_room),
        field("highest_cap", &T::highest_cap),
        field("first_loaded", &T::first_loaded),
        field("loaded_end", &T::loaded_end),
        field("letter_add", &T::letter_add),
        field("letter_at", &T::letter_at),
        field("name1", &T::name1),
        field("name2", &T::name2),
        field("load_at", &T::load_at),
    };
};
struct RuvoTablesDef {
    using T = engine_b::RuvoMemory;
    // Like RuvoLayoutDef, these fields live directly on RuvoMemory but are saved nested under the
    // "tables" key.
    static constexpr std::string_view name = "Tables";
    static constexpr auto fields = std::tuple{
        field("records", &T::records),
        field("objects", &T::objects),
        field("time_lo", &T::time_lo),
        field("time_hi", &T::time_hi),
        field("music", &T::music),
        field("warp", &T::warp),
        field("underground", &T::underground),
        field("bg0", &T::bg0),
        field("bg1", &T::bg1),
        field("bg2", &T::bg2),
        field("start_x", &T::start_x),
        field("start_y", &T::start_y),
    };
};

template <>
struct RecordDef<engine_b::RuvoMemory> {
    using T = engine_b::RuvoMemory;
    static constexpr std::string_view name = "RuvoMemory";
    // The two SelfField entries save the whole RuvoMemory object twice, once through each table,
    // as nested records. Only loaded takes None.
    static constexpr auto fields = std::tuple{
        SelfField<T, AsRecord<RuvoLayoutDef>>{"layout"},
        SelfField<T, AsRecord<RuvoTablesDef>>{"tables"},
        field("mem", &T::mem),
        field("loaded", &T::loaded, None),
    };
};

template <>
struct RecordDef<EngineB> {
    using T = EngineB;
    static constexpr std::string_view name = "EngineB";
    // types goes through TypeRecords, and monster goes through OptionalTypeRecord with None.
    // features is not among these fields, so it is never saved.
    static constexpr auto fields = std::tuple{
        field("colours", &T::colours),
        field("classes", &T::classes),
        field<TypeRecords>("types", &T::types),
        field<OptionalTypeRecord>("monster", &T::monster, None),
        field("monster_mem", &T::monster_mem),
        field("loaded", &T::loaded, None),
        field("current", &T::current),
        field("last_hook", &T::last_hook, None),
        field("trainer_start_stage", &T::trainer_start_stage),
        field("highest_stage", &T::highest_stage),
        field("error", &T::error, None),
        field("spawn_next", &T::spawn_next),
        field("sprites", &T::sprites),
        field("water", &T::water),
        field("plat", &T::plat),
        field("ruvo", &T::ruvo, None),
    };
};

// The engine records read from a saved game hold a new, empty list of module files until the
// game is continued with the active module's.
template <class T>
struct WithEmptyFeatures {
    // Reading fills the listed fields first. features is then replaced with a new, empty, shared
    // Features object, whatever it held before.
    static bool read(JsonReader& in, T& v) {
        if (!read_record<RecordDef<T>>(in, v)) return false;
        v.features = std::make_shared<const Features>();
        return true;
    }
    // Writing needs no such step, because features is not in the field table.
    static void write(Writer& w, const T& v) { write_record<RecordDef<T>>(w, v); }
};
// EngineB and YbxState both take their ValueCodec from this wrapper, so each read of either resets
// its features.
template <>
struct ValueCodec<EngineB> : WithEmptyFeatures<EngineB> {};
template <>
struct ValueCodec<YbxState> : WithEmptyFeatures<YbxState> {};

}  // namespace snapshot::detail
