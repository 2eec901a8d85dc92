// The test edition's machine with a main program that the tests step piece by piece, the
// scheduler's part granted at once: a wait is met and a burn has passed before the next step.
#pragma once

#include <memory>
#include <vector>

#include "detail/addr.hpp"
#include "edition.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"

namespace slv_kit {

struct FlowRig {
    std::unique_ptr<engine_c::EngineCMachine> m = std::make_unique<engine_c::EngineCMachine>(
        std::move(*engine_c::EngineCMachine::build(play_image())));
    engine_c::MainProgram p;

    std::uint8_t get(morvi::Addr a) const { return m->ram(a); }
    void set(morvi::Addr a, std::uint8_t v) { m->set_ram(a, v); }

    // One piece; what it asked of the scheduler is kept until `grant`.
    void step() { p.step(*m); }
    void grant() {
        if (p.wait_kind == 7)
            m->set_ram(engine_c::addr::display_shadow_00d7,
                       static_cast<std::uint8_t>(p.wait_param * 16 + 0x0b));
        p.wait_kind = 0;
        p.total += p.burn > 0 ? p.burn : 0;
        p.burn = 0;
        p.fire_skips = false;
        p.reads_joystick = false;
        p.switch_after = 2;
    }
    // The states run until `stop` runs next (at most `limit` pieces).
    std::vector<engine_c::Flow> run_until(const engine_c::Flow& stop, int limit = 200) {
        std::vector<engine_c::Flow> seen;
        for (int i = 0; i < limit && !(p.flow == stop) && !m->failure; ++i) {
            seen.push_back(p.flow);
            step();
            grant();
        }
        return seen;
    }
    bool passes(const std::vector<engine_c::Flow>& seen, const engine_c::Flow& f) const {
        for (const auto& s : seen) {
            if (s == f) return true;
        }
        return false;
    }
};

}  // namespace slv_kit
