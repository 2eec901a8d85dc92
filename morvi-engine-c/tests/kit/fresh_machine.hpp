// A machine over a 64 KB image of one byte value, 0 unless told otherwise, for the tests that
// set the cells they read by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "morvi/engine_c/machine.hpp"

namespace slv_kit {

inline std::unique_ptr<engine_c::EngineCMachine> fresh_machine(std::uint8_t fill = 0) {
    return std::make_unique<engine_c::EngineCMachine>(
        std::move(*engine_c::EngineCMachine::build(std::vector<std::uint8_t>(0x10000, fill))));
}

}  // namespace slv_kit
