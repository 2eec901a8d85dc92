// The main program's record: the debug texts of its states and the running screen clear.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "detail/addr.hpp"
#include "detail/flow_states.hpp"
#include "detail/memory_names.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/game.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/scroll.hpp"

namespace engine_c {

namespace {

// Indexed by the numeric value of FlowKind, so entry k is the text for the kind whose value is k.
constexpr std::array<std::string_view, 27> flow_names{
    "MainLoop",    "DeathStart", "DeathJump", "DeathDelayed", "DeathLife",    "DeathLoseLife",
    "ScreenReset", "Swap",       "SwapEnd",   "StageRestart", "GameOver",     "Intro",
    "Title",       "Entry",      "StageNext", "StageStart",   "PowerSprites", "MainLoopPower",
    "StageClear",  "Bonus",      "Room",      "SaveQuit",     "StageSelect",  "Level",
    "SavedGame",   "GameEnd",    "Unported",
};
// Indexed the same way by the value of JumpPhase::Kind.
constexpr std::array<std::string_view, 3> phase_names{"Rise", "Fall", "Fast"};

// Kinds without a payload.
bool bare(FlowKind kind) {
    // These kinds print only their name. DeathJump adds its phase, Unported its address, and every
    // other kind its step.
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

using morvi::Addr;
using ram::at;

// The clear's iterations, one each 25 cycles: four bytes of the screen, then of colour RAM.
constexpr std::int64_t clear_cycles = 25;
// 512 iterations at 25 cycles each take 12800 cycles, the same as clear_burn, so the timed clear
// can complete within ScreenReset's burn. The first 256 iterations clear screen memory, the rest
// colour RAM.
constexpr std::int64_t clear_iterations = 512;

constexpr std::size_t screen_cells = 1000;
// Colour written by clear_screen when colour is on.
constexpr std::uint8_t clear_colour = 7;

// Wait kinds of the main program's requests.
constexpr std::uint8_t wait_yield = 1;
constexpr std::uint8_t wait_display = 5;
constexpr std::uint8_t wait_switch = 7;

// 1 gives $1B and 0 gives $0B; only bit 4 follows the switch.
constexpr std::uint8_t display_shadow(std::uint8_t on) {
    return static_cast<std::uint8_t>(on * 16 + 0x0b);
}

// The player record's values with a live cell (value 9, the out flag, has none).
constexpr std::array<std::pair<int, Addr>, 10> player_values{{
    {0, addr::score_cbf0},
    {1, addr::score_cbf1},
    {2, addr::score_cbf2},
    {3, addr::form_00fd},
    {4, addr::restart_column_cbf3},
    {5, addr::restarts_0203},
    {6, addr::collectibles_00fe},
    {7, addr::stage_00fc},
    {8, addr::lives_00fb},
    {10, addr::room_counter_cfff},
}};

// The two players' values are interleaved: value v of player p sits at offset p + 2v, so player
// 1's lives (value 8) are at offset 17.
Addr record_cell(std::uint8_t player, int value) {
    return static_cast<Addr>(addr::player_records_02e2 + player + 2 * value);
}

void invert(EngineCMachine& m, Addr first, int count) {
    for (int i = 0; i < count; ++i) {
        m.set_ram(at(first, i), static_cast<std::uint8_t>(~m.ram(at(first, i))));
    }
}

void exchange(EngineCMachine& m, Addr a, Addr b, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t t = m.ram(at(a, i));
        m.set_ram(at(a, i), m.ram(at(b, i)));
        m.set_ram(at(b, i), t);
    }
}

// The pieces of Swap: the work, then the time of the edition's loop that did it.
struct SwapPiece {
    Addr first;
    Addr partner;  // 0: the bytes are inverted in place
    int count;
    // Cycles burned after the piece, and the address to resume at.
    std::int64_t burn;
    std::uint16_t resume;
};
// The first three pieces burn 16 cycles per byte, the fourth 25. Inverting and exchanging are each
// their own inverse, so running all five pieces twice leaves memory as it was. swap_if_plain and
// swap_if_swapped both use this one sequence.
constexpr std::array<SwapPiece, 5> swap_pieces{{
    {addr::swap_invert_c000, 0, 224, 3584, 0x4d4d},
    {addr::swap_invert_c180, 0, 80, 1280, 0x4d5a},
    {addr::swap_invert_1ae8, 0, 48, 768, 0x4d67},
    {addr::swap_glyphs_c0e0, addr::swap_glyphs_4d8c, 88, 2200, 0x4d79},
    {addr::swap_glyphs_c170, addr::swap_glyphs_4de4, 16, 406, 0x4d8b},
}};

// ScreenReset's pieces and times.
constexpr std::int64_t clear_burn = 12800;
constexpr std::uint16_t clear_resume = 0x27b2;
constexpr std::int64_t bands_burn = 70;
constexpr std::uint16_t bands_resume = 0x27e6;
constexpr std::array<std::uint8_t, 3> band_counts{5, 4, 2};
constexpr std::uint8_t bands_line = 105;
// Step 3 jumps straight to 9, which the default branch handles, so steps 4 to 8 never run.
constexpr std::uint8_t reset_last_step = 9;

// Level's wait after the map is built.
constexpr std::int64_t level_burn = 20000;

// Called as a subroutine. It blanks the display, clears the screen, swaps the character set when
// needed and installs the band interrupt. It then turns the display back on and returns.
void screen_reset(MainProgram& p, EngineCMachine& m) {
    switch (p.flow.step) {
        case 0:
            // Blank the screen before it is cleared.
            p.display_switch(m, 0);
            p.flow = flow_at(FlowKind::ScreenReset, 1);
            return;
        case 1:
            // The clear runs along with the raster while the edition's loop takes its time.
            p.screen_clear = ScreenClear{p.total + p.slice_used, 0};
            p.burn_cycles(clear_burn, clear_resume);
            p.flow = flow_at(FlowKind::ScreenReset, 2);
            return;
        case 2:
            // Finishes whatever the timed clear has not yet reached. The swap runs only when the
            // first charset byte is 0, and either way the flow reaches step 3, directly or on
            // return from Swap.
            p.finish_clear(m);
            p.flow = flow_at(FlowKind::ScreenReset, 3);
            p.swap_if_plain(m, flow_at(FlowKind::ScreenReset, 3));
            return;
        case 3:
            // The colour-band interrupt with its three band counts takes over the screen.
            for (std::size_t g = 0; g < band_counts.size(); ++g) {
                m.set_ram(at(addr::band_counts_cbf4, static_cast<int>(g)), band_counts[g]);
            }
            m.vic[vic_reg::compare_d012] = bands_line;
            // The IRQ vector points to the band handler before the raster interrupt is enabled and
            // any pending request is dropped.
            m.set_ram_word(addr::irq_vector_fffe, addr::bands_irq_2f54);
            m.vic[vic_reg::irq_enable_d01a] = 1;
            m.irq_pending = false;
            m.vic[vic_reg::sprite_enable_d015] = 0;
            m.vic[vic_reg::control2_d016] = 8;
            // With i_flag set, the display_switch in the last step takes the scheduler path
            // instead of writing the display shadow.
            p.i_flag = true;
            p.burn_cycles(bands_burn, bands_resume);
            p.flow = flow_at(FlowKind::ScreenReset, reset_last_step);
            return;
        default:
            p.display_switch(m, 1);
            p.rts(m);
            return;
    }
}

void swap(MainProgram& p, EngineCMachine& m) {
    // Runs one piece per call, indexed by step; a step past the table ends at once.
    const std::uint8_t k = p.flow.step;
    if (k >= swap_pieces.size()) {
        p.flow = flow_at(FlowKind::SwapEnd);
        return;
    }
    const SwapPiece& piece = swap_pieces[k];
    if (piece.partner == 0) {
        invert(m, piece.first, piece.count);
    } else {
        exchange(m, piece.first, piece.partner, piece.count);
    }
    p.burn_cycles(piece.burn, piece.resume);
    // After the last piece the flow goes to SwapEnd, which returns to the caller.
    p.flow = k + 1u < swap_pieces.size() ? flow_at(FlowKind::Swap, static_cast<std::uint8_t>(k + 1))
                                         : flow_at(FlowKind::SwapEnd);
}

void level(MainProgram& p, EngineCMachine& m) {
    switch (p.flow.step) {
        case 1: {
            const bool named = screens::setup_stage(m);
            screens::build_map(m);
            p.flow = flow_at(FlowKind::Level, 2);
            // The stage's name is on the screen: show it while the map is finished.
            if (named) p.display_switch(m, 1);
            return;
        }
        case 2:
            p.burn_cycles(level_burn, p.level_resume);
            p.flow = flow_at(FlowKind::Level, 3);
            return;
        default:
            // Any other step, 0 included, returns to the caller.
            p.rts(m);
            return;
    }
}

}  // namespace

std::string debug_text(const JumpPhase& phase) {
    // Produces text such as Rise(3).
    return fmt::format("{}({})", phase_names[static_cast<std::size_t>(phase.kind)], phase.index);
}

// Produces text such as DeathJump(Fall(4)) or StageClear(21).
std::string debug_text(const Flow& flow) {
    const auto name = flow_names[static_cast<std::size_t>(flow.kind)];
    if (bare(flow.kind)) return std::string(name);
    if (flow.kind == FlowKind::DeathJump) return fmt::format("{}({})", name, debug_text(flow.jump));
    if (flow.kind == FlowKind::Unported) return fmt::format("{}({})", name, flow.address);
    return fmt::format("{}({})", name, flow.step);
}

void MainProgram::advance_clear(EngineCMachine& machine, std::int64_t time) {
    if (!screen_clear) return;
    // Counts the iterations due by time, clamped to 0 to 512: 100 cycles after the start gives 4.
    // Only those from clear_done onward run, so calls with rising times do each iteration once.
    const auto done =
        std::min(std::max<std::int64_t>(time - screen_clear->clear_start, 0) / clear_cycles,
                 clear_iterations);
    for (std::int64_t k = screen_clear->clear_done; k < done; ++k) {
        // x runs 0, 255, 254, ..., 1. Each pass touches x, x+256, x+512 and x+744, which reaches
        // every cell from 0 to 999; the 24 cells from 744 to 767 are hit twice.
        const auto x = static_cast<std::size_t>((256 - k) & 0xff);
        for (const std::size_t offset : {x, x + 256, x + 512, x + 744}) {
            // Iterations 0 to 255 clear screen memory; iterations 256 to 511 clear the same
            // offsets in colour RAM.
            if (k < 256) {
                machine.set_ram(static_cast<morvi::Addr>(addr::screen_c800 + offset), 0);
            } else {
                machine.colour_ram[offset] = 0;
            }
        }
    }
    screen_clear->clear_done = static_cast<std::uint16_t>(done);
}

void MainProgram::finish_clear(EngineCMachine& machine) {
    if (!screen_clear) return;
    // The largest time forces all 512 iterations. The clear is then dropped, and the glyph block
    // is copied if the first charset byte is 0.
    advance_clear(machine, std::numeric_limits<std::int64_t>::max());
    screen_clear.reset();
    if (machine.ram(addr::charset_c000) == 0) {
        flow::copy_glyph_block(machine, addr::charset_c000, addr::glyph_block_b410);
    }
}

void MainProgram::step(EngineCMachine& machine) {
    // Runs one step of the state named by flow.kind. The state sets the next flow and any wait or
    // burn request.
    switch (flow.kind) {
        case FlowKind::ScreenReset:
            screen_reset(*this, machine);
            return;
        case FlowKind::Swap:
            swap(*this, machine);
            return;
        case FlowKind::SwapEnd:
            rts(machine);
            return;
        case FlowKind::Level:
            level(*this, machine);
            return;
        case FlowKind::MainLoop:
            flow_states::main_loop(*this, machine);
            return;
        case FlowKind::DeathStart:
            flow_states::death_start(*this, machine);
            return;
        case FlowKind::DeathJump:
            flow_states::death_jump(*this, machine);
            return;
        case FlowKind::DeathDelayed:
            flow_states::death_delayed(*this, machine);
            return;
        case FlowKind::DeathLife:
            flow_states::death_life(*this, machine);
            return;
        case FlowKind::DeathLoseLife:
            flow_states::death_lose_life(*this, machine);
            return;
        case FlowKind::StageRestart:
            flow_states::stage_restart(*this, machine);
            return;
        case FlowKind::GameOver:
            flow_states::game_over(*this, machine);
            return;
        case FlowKind::Intro:
            flow_states::intro(*this, machine);
            return;
        case FlowKind::Title:
            flow_states::title(*this, machine);
            return;
        case FlowKind::Entry:
            flow_states::entry(*this, machine);
            return;
        case FlowKind::StageNext:
            flow_states::stage_next(*this, machine);
            return;
        case FlowKind::StageStart:
            flow_states::stage_start(*this, machine);
            return;
        case FlowKind::PowerSprites:
            flow_states::power_sprites(*this, machine);
            return;
        case FlowKind::MainLoopPower:
            flow_states::main_loop_power(*this, machine);
            return;
        case FlowKind::StageClear:
            flow_states::stage_clear(*this, machine);
            return;
        case FlowKind::Bonus:
            flow_states::bonus(*this, machine);
            return;
        case FlowKind::Room:
            flow_states::room(*this, machine);
            return;
        case FlowKind::SaveQuit:
            flow_states::save_quit(*this, machine);
            return;
        case FlowKind::StageSelect:
            flow_states::stage_select(*this, machine);
            return;
        case FlowKind::SavedGame:
            flow_states::saved_game(*this, machine);
            return;
        case FlowKind::GameEnd:
            flow_states::game_end(*this, machine);
            return;
        case FlowKind::Unported:
            // No transition leads here; should one, the preview stops at the routine.
            if (!machine.failure) {
                machine.failure = fmt::format("no native port of ${:04X}", flow.address);
            }
            return;
    }
}

MainProgram MainProgram::begin(const EngineCMachine& machine,
                               std::optional<std::vector<std::uint8_t>> scores) {
    constexpr std::uint8_t intro_pending = 0x20;  // the JSR that calls the intro
    constexpr std::size_t score_block = 150;
    MainProgram p;
    // Starts with Intro when the byte at intro_call_1d10 is the JSR opcode, otherwise with Title.
    p.flow = flow_at(machine.ram(addr::intro_call_1d10) == intro_pending ? FlowKind::Intro
                                                                         : FlowKind::Title);
    // Scores are kept only when exactly 150 bytes are given; otherwise scores_in keeps its
    // default.
    if (scores && scores->size() == score_block) p.scores_in = std::move(scores);
    return p;
}

std::uint8_t MainProgram::next_piece() {
    // Returns the step and advances it, 255 wrapping to 0; a piece that then sets flow overrides
    // the advance.
    const std::uint8_t piece = flow.step;
    flow.step = morvi::wrap8(piece + 1);
    return piece;
}

void MainProgram::call(const Flow& callee, const Flow& return_to) {
    // Pushes the return state; the matching rts pops it.
    return_stack.push_back(return_to);
    flow = callee;
}

void MainProgram::rts(EngineCMachine& machine) {
    // On an empty stack a failure is recorded and flow is left unchanged.
    if (return_stack.empty()) {
        if (!machine.failure) machine.failure = "RTS without JSR in the main program";
        return;
    }
    flow = return_stack.back();
    return_stack.pop_back();
}

void MainProgram::display_switch(EngineCMachine& machine, std::uint8_t on) {
    // With i_flag set, the switch is left to the scheduler (wait_switch) and i_flag is cleared.
    // Otherwise the display shadow is written and the wait is wait_display. wait_param carries on
    // or off in both cases.
    if (i_flag) {
        i_flag = false;
        wait_kind = wait_switch;
    } else {
        machine.set_ram(addr::display_shadow_00d7, display_shadow(on));
        wait_kind = wait_display;
    }
    wait_param = on;
}

void MainProgram::display_off_by_scheduler() {
    // Acts like display_switch's i_flag path with on = 0, whatever i_flag was.
    i_flag = false;
    wait_kind = wait_switch;
    wait_param = 0;
}

void MainProgram::burn_cycles(std::int64_t cycles, std::uint16_t resume_at) {
    // Only records the request; a second call in the same step overwrites the first.
    burn = cycles;
    resume = resume_at;
}

void MainProgram::yield() { wait_kind = wait_yield; }

bool MainProgram::swap_if_plain(const EngineCMachine& machine, const Flow& return_to) {
    // A nonzero first charset byte means no swap, and flow simply goes to return_to.
    if (machine.ram(addr::charset_c000) != 0) {
        flow = return_to;
        return false;
    }
    call(flow_at(FlowKind::Swap), return_to);
    return true;
}

bool MainProgram::swap_if_swapped(const EngineCMachine& machine, const Flow& return_to) {
    // The reverse test of swap_if_plain; both run the same Swap sequence.
    if (machine.ram(addr::charset_c000) == 0) {
        flow = return_to;
        return false;
    }
    call(flow_at(FlowKind::Swap), return_to);
    return true;
}

void EngineCMachine::clear_screen(bool colour_on) {
    // Clears all 1000 cells in one go, colour 7 or 0, unlike ScreenReset's timed clear.
    for (std::size_t i = 0; i < screen_cells; ++i) {
        set_ram(static_cast<Addr>(addr::screen_c800 + i), 0);
        colour_ram[i] = colour_on ? clear_colour : 0;
    }
    if (ram(addr::charset_c000) == 0) {
        flow::copy_glyph_block(*this, addr::charset_c000, addr::glyph_block_b410);
    }
}

namespace flow {

void copy_glyph_block(EngineCMachine& machine, std::uint16_t charset, std::uint16_t source) {
    // Each group of three source bytes holds one line of three glyphs.
    constexpr std::array<int, 6> glyph_offsets{24, 208, 64, 80, 88, 128};
    for (int half = 0; half < 2; ++half) {
        for (int r = 0; r < 8; ++r) {
            for (int j = 0; j < 3; ++j) {
                // Source byte 24·half + 3r + j is row r of glyph j. For example, half 0, row 2,
                // glyph 1 reads byte 7 and writes charset + 208 + 2.
                const std::uint8_t b = machine.ram(at(source, 24 * half + 3 * r + j));
                machine.set_ram(
                    at(charset, glyph_offsets[static_cast<std::size_t>(3 * half + j)] + r), b);
            }
        }
    }
}

void colour_row(EngineCMachine& machine, std::uint8_t index, std::uint8_t colour) {
    // The row's start is a single table byte; the 40 cells from there get the colour's low nibble.
    const std::size_t offset = machine.ram(at(addr::row_offsets_8de4, index));
    for (std::size_t i = 0; i < 40; ++i) machine.colour_ram[offset + i] = colour & 0x0f;
}

void decide(MainProgram& program, EngineCMachine& machine) {
    // No loss, or a $FF loss inside a room, falls through to the power-sprite and main-loop
    // choice.
    const std::uint8_t loss = machine.ram(addr::loss_0099);
    // A loss inside a room is handled by the room unless it is for good.
    if (loss != 0 && (loss != 0xff || machine.ram(addr::room_state_00c8) == 0)) {
        program.flow = flow_at(FlowKind::DeathStart);
        return;
    }
    if (machine.ram(addr::power_sprites_02db) != 0) {
        // Power sprites run as a subroutine that returns to MainLoopPower; otherwise the flow is
        // MainLoop with a yield.
        program.call(flow_at(FlowKind::PowerSprites), flow_at(FlowKind::MainLoopPower));
        return;
    }
    program.flow = flow_at(FlowKind::MainLoop);
    program.yield();
}

void clear_block_slots(EngineCMachine& machine) {
    // Clears 8 bump, 8 break and 16 crumble bytes; slot_states_8da0 is not written here.
    for (int k = 0; k < 8; ++k) {
        machine.set_ram(at(addr::bump_state_8d80, k), 0);
        machine.set_ram(at(addr::break_state_8dd0, k), 0);
    }
    for (int k = 0; k < 16; ++k) machine.set_ram(at(addr::crumble_state_8d98, k), 0);
}

bool block_slots_idle(const EngineCMachine& machine) {
    // Reads 8 bytes of each of the four tables; the crumble table is cleared for 16.
    for (int k = 0; k < 8; ++k) {
        // Kept: the sum wraps, so a busy slot whose bytes add up to 256 counts as idle.
        const int sum = machine.ram(at(addr::break_state_8dd0, k)) +
                        machine.ram(at(addr::bump_state_8d80, k)) +
                        machine.ram(at(addr::crumble_state_8d98, k)) +
                        machine.ram(at(addr::slot_states_8da0, k));
        if (morvi::wrap8(sum) != 0) return false;
    }
    return true;
}

void set_player_colours(EngineCMachine& machine) {
    const std::uint8_t p = machine.ram(addr::current_player_02e1);
    // The current player's number indexes two colour tables, and sprite 1's colour is set to 1.
    machine.set_ram(addr::player_colour_00dc, machine.ram(at(addr::player_colours_3606, p)));
    machine.set_ram(addr::player_colour_00dd, machine.ram(at(addr::player_colours_3608, p)));
    machine.vic[vic_reg::sprite_colour(1)] = 1;
}

void lift_player(EngineCMachine& machine) {
    machine.set_ram(addr::frame_pos_001a, 0);
    machine.set_ram(addr::form_sprite_001d, 0);
    // Raises y by 2 with 8-bit wrap.
    machine.set_ram(addr::player_y_0078, morvi::wrap8(machine.ram(addr::player_y_0078) + 2));
    machine.set_ram(addr::player_middle_gap_3548, 1);
    machine.set_ram(addr::player_top_gap_3543, 1);
    set_player_colours(machine);
}

void switch_player(EngineCMachine& machine) {
    std::uint8_t p = machine.ram(addr::current_player_02e1);
    // The live values are saved into the current player's record first, so the restore that
    // follows reads back what was just stored when same_player_02f8 is set.
    for (const auto& [value, live] : player_values) {
        machine.set_ram(record_cell(p, value), machine.ram(live));
    }
    if (machine.ram(addr::same_player_02f8) != 0) {
        restore_player(machine, p);
        return;
    }
    // The other player, or back to this one when the other is out.
    const auto out = [&](std::uint8_t q) {
        return machine.ram(at(addr::players_out_02f4, q)) != 0;
    };
    p ^= 1;
    // If the other player is out, p flips back to the current one.
    if (out(p)) p ^= 1;
    // Only a damaged saved game brings both players out here (its out flags come back with
    // it): that stops the frame, not the program.
    if (out(p)) {
        // current_player_02e1 and the live values are left as they were.
        if (!machine.failure) machine.failure = "a player switch with both players out";
        return;
    }
    machine.set_ram(addr::current_player_02e1, p);
    restore_player(machine, p);
}

void reset_backdrop_rows(EngineCMachine& machine) {
    constexpr int first_cell = 80;
    constexpr int cells = 120;
    // Cells 80 to 199 are rows 2 to 4 of the 40-column screen.
    for (int i = 0; i < cells; ++i) machine.set_ram(at(addr::screen_c800, first_cell + i), 0);
    const std::uint8_t colour = machine.ram(addr::backdrop_colour_0108);
    // A backdrop colour of 0 leaves colour RAM, the backdrop shift and scroll_pixels_00f8
    // untouched.
    if (colour == 0) return;
    for (int i = 0; i < cells; ++i) {
        machine.colour_ram[static_cast<std::size_t>(first_cell + i)] = colour & 0x0f;
    }
    scroll::shift_backdrop(machine);
    machine.set_ram(addr::scroll_pixels_00f8, 0);
}

void restore_player(EngineCMachine& machine, std::uint8_t player) {
    // Copies each listed record value back into its live cell; value 9 has no cell and is skipped.
    for (const auto& [value, live] : player_values) {
        machine.set_ram(live, machine.ram(record_cell(player, value)));
    }
}

}  // namespace flow

}  // namespace engine_c
