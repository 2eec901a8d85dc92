// Stage timings: how many frames the game program's sequences take and on which side of the
// raster interrupt their steps fall. They are data, not cycle counts: the defaults give the
// game's ordinary behaviour, queued records (from a saved game) repeat a recorded run.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The timing of one stage start or restart. Initial values are those of a new game; the
// built-in restart record differs only in `swap_wait` (see built_in_restart_timing).
struct StageTiming {
    std::uint64_t post_fire = 9;   // restart phase PostFire; warm-up frames of a stage start
    std::uint64_t swap_wait = 28;  // frames while the player's sprite set is swapped back
    std::vector<std::uint64_t> banner_steps;  // frames of each stage banner step
    std::uint64_t setup_wait = 2;             // restart phase Setup; set-up frames of a stage start
    std::uint64_t death_wait = 28;            // the death arc's Wait phase
    std::optional<std::uint32_t> death_late;  // death music 7 with this step budget
    std::uint8_t death_step_late = 0;         // 1 or 2: DeathLate without budget
    bool death_end_split = false;
    std::uint64_t irq_off_frames = 0;  // frames after a restart without interrupt frame
    std::uint64_t clear_after = 0;     // PostFire step that clears screen and colours
    std::uint64_t vars_after = 1;      // PostFire step that sets the stage variables
    bool vars_split = false;
    std::uint64_t banner_gap = 0;             // restart phase Gap after the banner
    std::uint64_t banner_cut = 243;           // music and status-line set-up steps at a gap
    std::optional<std::uint64_t> header_cut;  // screen stores while the status line is drawn
    bool tick_kept = false;
    std::uint64_t restart_swap = 0;            // restart phase Swap before the banner
    std::vector<std::uint64_t> tile_progress;  // first screen's drawing per Setup step
    bool end_pre = true;           // the last banner step runs before the interrupt frame
    std::uint8_t banner_lost = 1;  // lost_ticks set by the music and status-line set-up
    bool sprites_early = false;
    std::int32_t sound_extra = 0;  // > 0 extra play calls, < 0 lost ticks
    bool tail_mid = false;
    std::uint64_t text_after = 0;  // PostFire steps after the clear to the banner text
    std::optional<std::uint64_t> text_cut;
    bool sprites_late = false;
    std::uint8_t end_after_copy = 0;
    std::optional<std::uint8_t> clear_cut;
    bool irq_on_early = false;
    bool banner_chain_cut = false;
    std::optional<std::uint32_t> text_music_cut;  // music 6 with this step budget
    bool death_next = false;
    bool fine_cut = false;
    bool skip_inc = false;
    bool tail_pre = true;  // sequence steps run before the interrupt frame
    bool operator==(const StageTiming&) const = default;
};

// The record that restart_stage takes when no restart timing is queued or set.
inline StageTiming built_in_restart_timing() {
    StageTiming timing;
    timing.swap_wait = 0;
    return timing;
}

// The progressive exchange of the player's sprite set.
struct SpriteSwapTiming {
    // Exchange target in half-steps (0..5120) after each step; entry 0 is never a target.
    std::vector<std::uint64_t> progress;
    std::optional<std::uint8_t> score_clobber;  // two BCD digits written over the score
    bool operator==(const SpriteSwapTiming&) const = default;
};

// The bonus room's sequence.
struct BonusTiming {
    std::uint64_t decomp = 5;                                      // frames of Decomp going in
    std::vector<std::pair<std::uint64_t, std::uint8_t>> swap;      // cell target, sub-step
    std::vector<std::pair<std::uint64_t, std::uint8_t>> ret_swap;  // the same coming back
    std::uint64_t ret_decomp = 14;                                 // frames of DecompBack
    std::uint64_t fin_wait = 24;                                   // frames of Fin
    bool ret_late = false;
    bool fin_early = false;
    bool swap_early = false;
    bool ret_swap_early = false;
    bool ret_early = false;
    bool swap_late = false;
    bool operator==(const BonusTiming&) const = default;
};

// The time-out's steps.
struct TimeoutTiming {
    std::vector<std::uint64_t> steps{23, 23, 24, 23};  // frames of each step
    bool operator==(const TimeoutTiming&) const = default;
};

// The warp; with none queued the warp waits 50 frames, then 1, and has no banner steps.
struct WarpTiming {
    std::uint64_t wait = 50;
    std::uint64_t to_banner = 1;
    std::vector<std::uint64_t> steps;
    bool operator==(const WarpTiming&) const = default;
};

// The stage exit with its time bonus.
struct ExitTiming {
    std::uint64_t count_wait = 0;  // frames of Count after the time bonus
    std::vector<std::uint64_t> banner_steps{23, 23, 23, 23, 23, 23};
    std::uint64_t final_wait = 0;      // frames of Final
    std::int32_t bonus_budget = 1128;  // added to exit_acc on each frame of the count
    std::int32_t bonus_carry = 0;      // where exit_acc starts
    bool final_pre = true;
    bool final_late = false;
    bool clear_late = false;
    bool operator==(const ExitTiming&) const = default;
};
