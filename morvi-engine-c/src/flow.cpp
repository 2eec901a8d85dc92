// The main program's record: the debug texts of its states and the running screen clear.
#include "morvi/engine_c/flow.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "detail/addr.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/engine_c/machine.hpp"

namespace {

// debug_text indexes this array by a FlowKind's numeric value, so the entries have to keep the
// enum's order.
constexpr std::array<std::string_view, 27> flow_names{
    "MainLoop",    "DeathStart", "DeathJump", "DeathDelayed", "DeathLife",    "DeathLoseLife",
    "ScreenReset", "Swap",       "SwapEnd",   "StageRestart", "GameOver",     "Intro",
    "Title",       "Entry",      "StageNext", "StageStart",   "PowerSprites", "MainLoopPower",
    "StageClear",  "Bonus",      "Room",      "SaveQuit",     "StageSelect",  "Level",
    "SavedGame",   "GameEnd",    "Unported",
};
// debug_text indexes this array the same way, by a JumpPhase's kind.
constexpr std::array<std::string_view, 3> phase_names{"Rise", "Fall", "Fast"};

// Kinds without a payload.
bool bare(FlowKind kind) {
    // The kinds listed here print as their bare name. Every other kind carries a payload that
    // debug_text adds in brackets.
    switch (kind) {
        case FlowKind::MainLoop:
        case FlowKind::DeathStart:
        case FlowKind::DeathDelayed:
        case FlowKind::DeathLife:
        case FlowKind::DeathLoseLife:
        case FlowKind::SwapEnd:
        case FlowKind::StageRestart:
        case FlowKind::StageNext:
        case FlowKind::MainLoopPower:
            return true;
        default:
            return false;
    }
}

// The clear's iterations, one each 25 cycles: four bytes of the screen, then of colour RAM.
constexpr std::int64_t clear_cycles = 25;
// The first 256 iterations clear the screen and the next 256 clear colour RAM, so a whole clear
// takes 512 × 25 = 12800 cycles, the flow states' clear_burn.
constexpr std::int64_t clear_iterations = 512;

}  // namespace

std::string debug_text(const JumpPhase& phase) {
    return fmt::format("{}({})", phase_names[static_cast<std::size_t>(phase.kind)], phase.index);
}

std::string debug_text(const Flow& flow) {
    const auto name = flow_names[static_cast<std::size_t>(flow.kind)];
    if (bare(flow.kind)) return std::string(name);
    if (flow.kind == FlowKind::DeathJump) return fmt::format("{}({})", name, debug_text(flow.jump));
    if (flow.kind == FlowKind::Unported) return fmt::format("{}({})", name, flow.address);
    return fmt::format("{}({})", name, flow.step);
}

void MainProgram::step(EngineCMachine&) {
    morvi::internal_error(
        fmt::format("the main program's state {} is not built yet", debug_text(flow)));
}

// Replays only the iterations that the elapsed time covers: 1000 cycles after clear_start gives
// 1000 / 25 = 40. The count is floored at 0 for earlier times and capped at 512, and each call
// resumes from clear_done, so no iteration runs twice.
void MainProgram::advance_clear(EngineCMachine& machine, std::int64_t time) {
    if (!screen_clear) return;
    const auto done =
        std::min(std::max<std::int64_t>(time - screen_clear->clear_start, 0) / clear_cycles,
                 clear_iterations);
    for (std::int64_t k = screen_clear->clear_done; k < done; ++k) {
        // X counts down from 0, as on the 6502: k = 0 gives 0, k = 1 gives 255 and k = 255 gives
        // 1, and the same pattern repeats from k = 256.
        const auto x = static_cast<std::size_t>((256 - k) & 0xff);
        // The fourth block starts at 744 so that 744 + 255 = 999 lands on the last of the 1000
        // cells; it overlaps the third block over 744-767.
        for (const std::size_t offset : {x, x + 256, x + 512, x + 744}) {
            if (k < 256) {
                machine.set_ram(static_cast<morvi::Addr>(addr::screen_c800 + offset), 0);
            } else {
                machine.colour_ram[offset] = 0;
            }
        }
    }
    screen_clear->clear_done = static_cast<std::uint16_t>(done);
}
