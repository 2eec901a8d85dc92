// Which timing record a restart of the stage follows; the death and the main line read it
// ahead of the restart itself.
#pragma once

#include "morvi/core/state.hpp"
#include "morvi/core/timing.hpp"

namespace detail {

// The first queued restart timing, else the one set for every restart, else the built-in one.
inline const StageTiming& restart_record(const GameState& s) {
    static const StageTiming built_in = built_in_restart_timing();
    if (!s.restart_timing.empty()) return s.restart_timing.front();
    if (s.default_restart_timing) return *s.default_restart_timing;
    return built_in;
}

}  // namespace detail
