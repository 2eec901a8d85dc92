// The run's log lines, capped: a program that opens files or re-enters the game in a tight
// loop would otherwise grow the log by millions of lines within the cycle budget.
#pragma once

#include <cstddef>
#include <string>

#include "morvi/module/runner.hpp"

namespace runner_detail {

inline constexpr std::size_t max_log_lines = 10'000;

inline bool log_full(const Machine& m) { return m.log.size() >= max_log_lines; }

// Callers on a path that a program can repeat without end ask `log_full` before they format.
inline void add_log(Machine& m, std::string line) {
    if (!log_full(m)) m.log.push_back(std::move(line));
}

}  // namespace runner_detail
