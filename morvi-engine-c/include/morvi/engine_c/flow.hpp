// The edition's main program as a resumable state machine: its record with the current state,
// the wait and burn requests it hands the frame scheduler, and the running screen clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct EngineCMachine;

// The death jump's phase with its index into the jump-speed table.
struct JumpPhase {
    enum class Kind : std::uint8_t { Rise = 0, Fall = 1, Fast = 2 };
    Kind kind = Kind::Rise;
    std::uint8_t index = 0;
    bool operator==(const JumpPhase&) const = default;
};

// The main program's 27 states and subroutine states, numbered in the edition's order.
enum class FlowKind : std::uint8_t {
    MainLoop,
    DeathStart,
    DeathJump,
    DeathDelayed,
    DeathLife,
    DeathLoseLife,
    ScreenReset,
    Swap,
    SwapEnd,
    StageRestart,
    GameOver,
    Intro,
    Title,
    Entry,
    StageNext,
    StageStart,
    PowerSprites,
    MainLoopPower,
    StageClear,
    Bonus,
    Room,
    SaveQuit,
    StageSelect,
    Level,
    SavedGame,
    GameEnd,
    Unported,
};

// A state with its payload: the sub-step for most kinds, the phase for DeathJump, the C64
// address for Unported. Fields a kind does not use stay 0.
struct Flow {
    FlowKind kind = FlowKind::Intro;
    std::uint8_t step = 0;
    JumpPhase jump{};
    std::uint16_t address = 0;
    bool operator==(const Flow&) const = default;
};

// The kind's name followed by its payload in parentheses: "Title(3)", "DeathJump(Fall(3))".
std::string debug_text(const Flow& flow);
std::string debug_text(const JumpPhase& phase);

// A screen clear that runs along with the raster.
struct ScreenClear {
    std::int64_t clear_start = 0;  // cycle total at which it began
    std::uint16_t clear_done = 0;  // iterations done, 0-512
    bool operator==(const ScreenClear&) const = default;
};

struct MainProgram {
    std::optional<ScreenClear> screen_clear;
    std::vector<Flow> return_stack;
    std::optional<std::vector<std::uint8_t>> scores_in;
    std::optional<std::vector<std::uint8_t>> scores_out;
    std::uint8_t wait_kind = 0;  // what the program waits for; 0 nothing
    std::uint8_t wait_param = 0;
    std::int64_t delay = 0;       // cycles of a wait of kind 8
    std::int64_t burn = 0;        // main-program cycles to pass before the next step
    std::int64_t now = 0;         // frame time of the current step
    std::int64_t total = 0;       // main-program cycles run so far
    std::int64_t slice_used = 0;  // cycles of the current slice used so far
    Flow flow{};
    std::uint16_t resume = 0;  // where the edition's program goes on after the burn
    std::uint16_t level_resume = 0;
    bool i_flag = false;            // the program has masked interrupts
    bool fire_skips = false;        // fire ends the burn early
    bool reads_joystick = false;    // the joystick routine runs on during the burn
    std::uint8_t switch_after = 2;  // at the burn's end: 0 display off, 1 on, 2 nothing

    // Runs one piece of the current state.
    void step(EngineCMachine& machine);
    // Carries a running screen clear on to the cycle total `time`: iteration k clears four
    // bytes of the screen (k below 256) or of colour RAM, one iteration each 25 cycles.
    void advance_clear(EngineCMachine& machine, std::int64_t time);

    bool operator==(const MainProgram&) const = default;
};
