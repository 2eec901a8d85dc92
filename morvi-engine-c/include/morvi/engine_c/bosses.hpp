// The formation of multi-sprite objects: every group member placed relative to its leader.
#pragma once

#include <cstdint>

namespace engine_c {

struct EngineCMachine;

namespace bosses {

// Places the members of every group; the registers A (the last member frame or 0), X (3) and
// Y (the last list byte read) packed as the host's.
std::uint32_t form_groups(EngineCMachine& machine);

}  // namespace bosses

}  // namespace engine_c
