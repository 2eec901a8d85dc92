// The edition's main program as a resumable state machine: its record with the current state,
// the wait and burn requests it hands the frame scheduler, and the running screen clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine_c {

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

// A state with a sub-step.
constexpr Flow flow_at(FlowKind kind, std::uint8_t step = 0) { return Flow{kind, step, {}, 0}; }

// The kind's name followed by its payload in parentheses: "Title(3)", "DeathJump(Fall(3))".
std::string debug_text(const Flow& flow);
std::string debug_text(const JumpPhase& phase);

// Where the high-score screen leads once it is left. After a game the stage start takes over,
// which returns to the title once the players are out. Shown by the title's H key the table
// marks no player out, so the stage start would play on from whatever the last game left: it
// leads back to the title, or with fire into a new game as fire on the title does.
enum class TableExit : std::uint8_t { StageRestart, Title, NewGame };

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
    TableExit table_exit = TableExit::StageRestart;

    // The main program of a fresh preview: the intro while the image still calls it ($20 at
    // $1D10), else the title; the stored scores are taken only when they are 150 bytes.
    static MainProgram begin(const EngineCMachine& machine,
                             std::optional<std::vector<std::uint8_t>> scores);

    // The sub-step rule of the states that count their pieces: the state goes on at the next
    // piece unless the one that runs now says otherwise; returns the piece to run now.
    std::uint8_t next_piece();

    // Runs one piece of the current state, up to the next point at which the edition's
    // program waits, and leaves its wait or burn request in the fields above.
    void step(EngineCMachine& machine);
    // Carries a running screen clear on to the cycle total `time`: iteration k clears four
    // bytes of the screen (k below 256) or of colour RAM, one iteration each 25 cycles.
    void advance_clear(EngineCMachine& machine, std::int64_t time);
    // Completes a running screen clear at once and then, with the character set plain, puts
    // the glyph block back into it.
    void finish_clear(EngineCMachine& machine);

    // The edition's JSR: `return_to` goes on the return stack and `callee` runs next.
    void call(const Flow& callee, const Flow& return_to);
    // The edition's RTS: the top of the return stack runs next. An empty stack fails the
    // frame: the flow has lost its way.
    void rts(EngineCMachine& machine);

    // Switches the display off (0) or on (1) through the shadow the interrupt copies, and
    // waits until the VIC shows it; with interrupts masked the scheduler sets the shadow.
    void display_switch(EngineCMachine& machine, std::uint8_t on);
    // Switches the display off through the scheduler, unmasking interrupts.
    void display_off_by_scheduler();
    // Lets `cycles` of main-program time pass before the next step, as the edition's loop at
    // `resume_at` takes them.
    void burn_cycles(std::int64_t cycles, std::uint16_t resume_at);
    // Gives up the rest of this frame.
    void yield();
    // Calls Swap, returning to `return_to`, when the character set is plain (RAM $C000 is 0);
    // otherwise goes on at `return_to` at once. True when it called.
    bool swap_if_plain(const EngineCMachine& machine, const Flow& return_to);
    // The same when the character set is swapped (RAM $C000 is not 0).
    bool swap_if_swapped(const EngineCMachine& machine, const Flow& return_to);

    bool operator==(const MainProgram&) const = default;
};

// Routines that several states of the main program share.
namespace flow {

// Copies the 48-byte glyph block at `source` into six glyphs of the character set at
// `charset` (codes 3, 26, 8, 10, 11 and 16).
void copy_glyph_block(EngineCMachine& machine, std::uint16_t charset, std::uint16_t source);
// Colours the 40 cells of screen row `index` + 1, found through the low bytes of the line
// table (the colour cells of the top rows).
void colour_row(EngineCMachine& machine, std::uint8_t index, std::uint8_t colour);
// Back to the play loop: the death sequence when the player was lost (outside a room, or for
// good), the power-sprite change when one is due, else another pass of the loop next frame.
void decide(MainProgram& program, EngineCMachine& machine);
// Zeroes the states of the block-animation slots.
void clear_block_slots(EngineCMachine& machine);
// True when no block-animation slot is busy: the four bytes of each slot sum to 0 in 8 bits.
bool block_slots_idle(const EngineCMachine& machine);
// The current player's two sprite colours.
void set_player_colours(EngineCMachine& machine);
// Puts the player back on its feet, two lines lower, with its sprites stacked tight.
void lift_player(EngineCMachine& machine);
// Stores the current player's live values and hands over to the other player when one is
// still in (or to the same one while $02F8 asks for it). With both players out the frame fails.
void switch_player(EngineCMachine& machine);
// Blanks the backdrop rows 2-4 and, when the stage has a backdrop colour, colours them and
// puts the backdrop pieces back in place.
void reset_backdrop_rows(EngineCMachine& machine);
// Copies player `player`'s record into the live cells.
void restore_player(EngineCMachine& machine, std::uint8_t player);

// The high-score table under the title strip, with the key interrupt and its two headings.
void show_score_table(EngineCMachine& machine);
// Starts the name entry's glyph roll from the code at $003F to the one at $0041, downwards
// (`direction` 1) or upwards (0), for the key interrupt to run; Entry(8) stores the code.
void start_glyph_roll(MainProgram& program, EngineCMachine& machine, std::uint8_t direction);
// Blanks the top rows with their colours at 7 and redraws the status line.
void reset_top_rows(EngineCMachine& machine);
// The player's name and the stage number in the top rows.
void draw_player_line(EngineCMachine& machine);
// Puts the player at the stage record's start position `entry` (0 or 2).
void place_player(EngineCMachine& machine, std::uint8_t entry);
// Spawns the objects of the 39 columns on the screen at a stage start (not in rooms). A spawn
// list that never ends is scanned a bounded number of times.
void spawn_first_objects(EngineCMachine& machine);
// The lives of a stage chosen at the start (stages 9-13 give fewer) and the room counter.
void stage_lives(EngineCMachine& machine);
// Adds the two BCD digits of `value` to the hundreds and thousands of the six-digit BCD
// number at `number`; past 999999 it stays at 999999.
void add_hundreds(EngineCMachine& machine, std::uint16_t number, std::uint8_t value);
// Prints the score and, while fire is not held, waits a tally step of `loops` rounds.
void show_score_and_wait(MainProgram& program, EngineCMachine& machine, int loops);

}  // namespace flow

}  // namespace engine_c
