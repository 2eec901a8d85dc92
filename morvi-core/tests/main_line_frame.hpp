// One in-game frame of the main line as the per-frame step runs it, for tests of the stage
// start, the restart sequence and the main-line machine: the frame-start check, the pass
// before the interrupt frame, the interrupt frame, the two dispatcher calls around the main
// logic, the end-of-frame checks of the restart and the sprite swap, the pass after the frame.
#pragma once

#include <cstddef>
#include <variant>

#include "morvi/core/state.hpp"

namespace main_line_frame {

inline bool in_sync(const GameState& s) {
    return s.main == MainLine{main_line::Restart{restart_phase::Sync{}}};
}

// The last step of a sprite swap is the end-of-frame check's.
inline bool swap_ends(const GameState& s) {
    const auto* swap = std::get_if<main_line::SpriteSwap>(&s.main);
    if (swap == nullptr) return false;
    const auto& progress = swap->plan.progress;
    const std::size_t next = static_cast<std::size_t>(swap->n + 1);
    return next >= progress.size() || progress[next] >= 5120;
}

inline void run(GameState& s, const FrameInput& input = {}) {
    s.latch_vic_frame();
    s.main_fire = input.fire != 0;
    s.confirm_down = input.fire != 0 || input.jump != 0;
    s.main_gap = 0;
    s.bonus_ran = false;
    if (in_sync(s)) s.enter_main_line(restart_phase::Sync{});
    s.run_main_line_pass(true);
    bool logic = false;
    if (s.irq_off_left > 0) {
        --s.irq_off_left;
        s.main_gap = 1;
        s.dispatch_main_line();
    } else {
        s.run_irq_frame(input);
        s.main_gap = 1;
        s.dispatch_main_line();
        if (s.chain_cut) {
            s.chain_cut = false;
        } else if (s.skip_h4) {
            s.skip_h4 = false;
        } else {
            s.run_main_logic();
            logic = true;
        }
    }
    if (!logic && s.lost_ticks > 0) --s.lost_ticks;
    s.main_gap = 2;
    s.dispatch_main_line();
    if (in_sync(s)) {
        s.enter_main_line(restart_phase::Sync{});
    } else if (!s.bonus_ran && swap_ends(s)) {
        s.bonus_ran = true;
        s.step_sprite_swap();
    }
    s.run_main_line_pass(false);
}

}  // namespace main_line_frame
