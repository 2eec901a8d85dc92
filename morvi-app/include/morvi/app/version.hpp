// The program's version as the menus show it, and the build's text that --version adds to it.
#pragma once

#include <string_view>

namespace main {

inline constexpr std::string_view program_version = "0.6.1";
inline constexpr std::string_view build_text = "0.6.1-5914057a";

}  // namespace main
