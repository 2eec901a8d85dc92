// The main-line state machine's states: the game program's main loop flattened into
// frame-sized phases. Variant and field names are those of the saved form.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "morvi/core/timing.hpp"

// Phases of the player's death arc; Wait counts frames.
namespace death_arc_phase {
struct Rise {
    bool operator==(const Rise&) const = default;
};
struct Fall {
    bool operator==(const Fall&) const = default;
};
struct Drop {
    bool operator==(const Drop&) const = default;
};
struct Wait {
    std::uint32_t frames_left = 0;
    bool operator==(const Wait&) const = default;
};
}  // namespace death_arc_phase
using DeathArcPhase = std::variant<death_arc_phase::Rise, death_arc_phase::Fall,
                                   death_arc_phase::Drop, death_arc_phase::Wait>;

// The restart sequence of a stage; counts are frames still to wait.
namespace restart_phase {
struct PostFire {
    std::uint64_t count = 0;
    bool operator==(const PostFire&) const = default;
};
struct Swap {
    std::uint64_t count = 0;
    bool operator==(const Swap&) const = default;
};
// A banner step: `step` indexes a list of frame counts, `left` is what remains of it.
struct Banner {
    std::uint64_t step = 0;
    std::uint64_t left = 0;
    bool operator==(const Banner&) const = default;
};
struct Gap {
    std::uint64_t count = 0;
    bool operator==(const Gap&) const = default;
};
struct Setup {
    std::uint64_t count = 0;
    bool operator==(const Setup&) const = default;
};
struct Sync {
    bool operator==(const Sync&) const = default;
};
}  // namespace restart_phase
using RestartPhase =
    std::variant<restart_phase::PostFire, restart_phase::Swap, restart_phase::Banner,
                 restart_phase::Gap, restart_phase::Setup, restart_phase::Sync>;

// The stage exit: texts, time bonus, banner.
namespace exit_phase {
struct Cleared {
    bool operator==(const Cleared&) const = default;
};
struct Bonus {
    bool operator==(const Bonus&) const = default;
};
struct Count {
    std::uint64_t count = 0;
    bool operator==(const Count&) const = default;
};
// A banner step: `step` indexes a list of frame counts, `left` is what remains of it.
struct Banner {
    std::uint64_t step = 0;
    std::uint64_t left = 0;
    bool operator==(const Banner&) const = default;
};
struct Final {
    std::uint64_t count = 0;
    bool operator==(const Final&) const = default;
};
}  // namespace exit_phase
using ExitPhase = std::variant<exit_phase::Cleared, exit_phase::Bonus, exit_phase::Count,
                               exit_phase::Banner, exit_phase::Final>;

// The warp to a later stage.
namespace warp_phase {
struct Wait {
    std::uint64_t count = 0;
    bool operator==(const Wait&) const = default;
};
struct ToBanner {
    std::uint64_t count = 0;
    bool operator==(const ToBanner&) const = default;
};
// A banner step: `step` indexes a list of frame counts, `left` is what remains of it.
struct Banner {
    std::uint64_t step = 0;
    std::uint64_t left = 0;
    bool operator==(const Banner&) const = default;
};
}  // namespace warp_phase
using WarpPhase = std::variant<warp_phase::Wait, warp_phase::ToBanner, warp_phase::Banner>;

// The bonus room.
namespace bonus_phase {
struct SlotWait {
    bool operator==(const SlotWait&) const = default;
};
struct Decomp {
    std::uint64_t count = 0;
    bool operator==(const Decomp&) const = default;
};
struct Swap {
    std::uint64_t chain = 0;
    bool back = false;
    bool operator==(const Swap&) const = default;
};
struct Sync {
    bool operator==(const Sync&) const = default;
};
struct Rise {
    bool operator==(const Rise&) const = default;
};
struct Prep {
    bool operator==(const Prep&) const = default;
};
struct DecompBack {
    std::uint64_t count = 0;
    bool operator==(const DecompBack&) const = default;
};
struct FinSync {
    bool operator==(const FinSync&) const = default;
};
struct Fin {
    std::uint64_t count = 0;
    bool operator==(const Fin&) const = default;
};
}  // namespace bonus_phase
using BonusPhase = std::variant<bonus_phase::SlotWait, bonus_phase::Decomp, bonus_phase::Swap,
                                bonus_phase::Sync, bonus_phase::Rise, bonus_phase::Prep,
                                bonus_phase::DecompBack, bonus_phase::FinSync, bonus_phase::Fin>;

// A step index and the frames left of it, or none before the sequence is entered.
using StepWait = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// The states of the main line.
namespace main_line {
struct Loop {  // normal play
    bool operator==(const Loop&) const = default;
};
struct DeathArc {  // the player's death arc
    DeathArcPhase phase;
    std::uint64_t y = 0;  // index into the arc table
    bool awaiting_sync = false;
    bool operator==(const DeathArc&) const = default;
};
struct DeathLate {  // death music started with a budget; the arc starts next frame
    bool operator==(const DeathLate&) const = default;
};
struct DeathEnd {  // the end of the death is still to run
    bool operator==(const DeathEnd&) const = default;
};
struct Restart {
    RestartPhase phase;
    bool operator==(const Restart&) const = default;
};
struct StageExit {
    ExitPhase phase;
    bool operator==(const StageExit&) const = default;
};
struct Timeout {
    StepWait state;
    bool operator==(const Timeout&) const = default;
};
struct Warp {
    WarpPhase phase;
    bool operator==(const Warp&) const = default;
};
struct Bonus {
    BonusPhase phase;
    bool operator==(const Bonus&) const = default;
};
struct SpriteSwap {       // progressive exchange of the player's sprite set
    std::uint64_t n = 0;  // steps done
    SpriteSwapTiming plan;
    bool operator==(const SpriteSwap&) const = default;
};
struct Ending {
    StepWait state;
    bool operator==(const Ending&) const = default;
};
}  // namespace main_line

using MainLine =
    std::variant<main_line::Loop, main_line::DeathArc, main_line::DeathLate, main_line::DeathEnd,
                 main_line::Restart, main_line::StageExit, main_line::Timeout, main_line::Warp,
                 main_line::Bonus, main_line::SpriteSwap, main_line::Ending>;
