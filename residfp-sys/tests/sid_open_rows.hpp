// Rows of the steady-tone tables that the 6581 model does not meet yet, by name: they are
// measured and printed as "open" but do not fail the run. Every other row is held to its
// tolerance, so a change that breaks a met row fails.
#pragma once

#include <array>
#include <string_view>

namespace music {

inline constexpr std::array<std::string_view, 0> open_rows{
};

}  // namespace music
