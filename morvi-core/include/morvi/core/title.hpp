// The cycle-timed C64 that plays the original title program: the VIC model stepped once per
// cycle, the program's main loop as a cycle-counted state machine, its raster interrupt and
// screen changes as queues of timed operations, and its music run from the two timer
// interrupts and delivered as cycle-stamped SID writes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/mem64.hpp"
#include "morvi/base/result.hpp"
#include "morvi/core/raster_line.hpp"
#include "morvi/core/sid_write.hpp"
#include "morvi/core/title_music.hpp"

// One timed operation of the title program's raster interrupt or screen changes.
enum class TitleOpKind : std::uint8_t {
    Wait = 0,            // n idle cycles, one per dispatch
    SetD011 = 1,         // write cycle: $D011 = b
    SetD01A = 2,         // write cycle: $D01A = b
    SetD021 = 3,         // write cycle: $D021 = b, logged as a background write
    ShowPicture = 4,     // the title picture into the VIC's bank and colour RAM
    Resume = 5,          // back to the main loop on page b
    Finish = 6,          // the title is over
    WriteCycle = 7,      // a write cycle with no effect
    SetIrqDisabled = 8,  // the 6502's interrupt-disable flag = b
    AckRaster = 9,       // write cycle: the raster event acknowledged
    Return = 10,         // state b, page low byte of w, step high byte of w
};

struct TitleOp {
    TitleOpKind kind = TitleOpKind::Wait;
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::uint32_t n = 0;
    bool operator==(const TitleOp&) const = default;
};

// The title program's states.
enum class TitleState : std::uint8_t {
    WarmUp = 0,
    MainLoop = 1,
    RasterPoll = 2,
    RunningOps = 3,
    Finished = 4,
};

struct TitleMachine {
    std::array<std::uint8_t, 64> bar_colours{};   // two halves of 32 colours
    std::vector<std::uint8_t> koala;              // title_koala.bin
    morvi::Mem64 mem;                             // the VIC sees $C000-$FFFF of it
    std::array<std::uint8_t, 1024> colour_ram{};  // low four bits used
    std::vector<BgChange> bg_writes;              // $D021 writes of the current raster line
    std::deque<TitleOp> ops;                      // front first
    LineCallback line_callback;                   // renders raster lines 16..287 into pixels
    std::array<std::uint8_t, 40> char_line{};
    std::array<std::uint8_t, 40> colour_line{};
    std::array<std::uint8_t, 16> bar_row{};  // colours of the next group of bars
    std::uint16_t raster_compare = 0;
    std::uint16_t raster_line = 0;
    std::uint16_t cycle = 1;
    std::uint16_t vc_base = 0;
    std::uint16_t vc = 0;
    bool frame_done = false;
    bool display_state = false;
    bool bad_lines_enabled = false;
    bool bad_line = false;
    bool vertical_border = true;
    bool irq_disabled = false;
    std::uint8_t fire_input = 0;  // set by the caller before every tick
    std::uint8_t fire_seen = 0;   // the program's copy, taken at step 0 of its main loop
    TitleState state = TitleState::WarmUp;
    std::uint8_t page = 0;  // 1 the first screen, 2 the title picture
    std::uint8_t step = 0;  // position in the main loop, 0..3
    std::uint8_t d011 = 0;
    std::uint8_t d016 = 0;
    std::uint8_t d018 = 0;
    std::uint8_t d021 = 0;  // as written
    std::uint8_t d01a = 0;
    std::uint8_t irq_latch = 0;
    std::uint8_t irq_history = 0;
    std::uint8_t rc = 0;
    std::uint8_t bg_latch = 0;
    std::uint8_t warmup_frames = 0;  // quiet ticks so far, 0..7
    std::uint8_t display_mark = 1;   // 2 after a non-zero $D011 write, 0 after a zero one
    std::uint8_t bar_groups = 0;     // groups of the next raster interrupt, less one
    std::uint8_t bar_half = 0;
    std::uint8_t bar_offset = 15;  // position in bar_colours, 15..31

    // The title music and its scheduler.
    std::vector<SidWrite> sid_writes;      // the last frame's writes, stamped 0..19655
    std::optional<TitleMusic> music;       // none: no music is scheduled
    std::vector<SidWrite> carried_writes;  // stamped past their frame, moved into the next
    std::uint64_t music_frame_start = 0;   // music time at the start of the current frame
    std::uint64_t next_irq = 0;
    std::uint64_t next_nmi = 65536;
    std::uint64_t irq_extra = 870;  // added once to the first timer-interrupt period
    bool music_muted = false;
    SidRegisters sid_regs{};
    std::shared_ptr<LineBuffer> pixels = std::make_shared<LineBuffer>();
    bool music_on = false;
};

namespace title {

// The title program stops here once it has set up its first screen.
inline constexpr morvi::Addr setup_done = 0x0ab2;

// Makes the line callback that renders into the machine's picture; the renderer, which lives
// above the core, hands in its own.
using LineCallbackMaker = LineCallback (*)(std::shared_ptr<LineBuffer>);

// A data-folder file, or "cannot read {}: {}" with its name and the system's text.
morvi::Result<std::vector<std::uint8_t>> read_data_file(const std::filesystem::path& folder,
                                                        const std::string& name);

// The machine from f_2.prg (run to its set-up's end) and title_koala.bin; with a maker its
// raster lines are rendered into `pixels`.
morvi::Result<std::unique_ptr<TitleMachine>> load_title_assets(
    const std::filesystem::path& folder, LineCallbackMaker make_line_callback = nullptr);

// The machine over the title program's memory at its set-up's end and the title picture.
std::unique_ptr<TitleMachine> build_title_machine(std::span<const std::uint8_t> program_memory,
                                                  std::vector<std::uint8_t> koala,
                                                  LineCallbackMaker make_line_callback = nullptr);

// One VIC cycle, as the high-score machine's with the title machine's registers and bank.
void vic_step(TitleMachine& m);
// Cycles of the title program with their bad-line stalls.
void idle_cycle(TitleMachine& m);
void spend_three_cycles(TitleMachine& m);

// The raster interrupt's script, returning to the main loop at `return_word` (page + 256 *
// step); state 3.
void build_title_script(TitleMachine& m, std::uint16_t return_word);
// The screen change after fire on `page`; state 3.
void build_fixed_script(TitleMachine& m, std::uint8_t page);

// One 50 Hz tick: the warm-up, or the program until the VIC wraps to line 0; then the
// frame's music.
void run_frame(TitleMachine& m, bool fire_held);

// The frame's title music: the timer events of this frame run the music routine, its writes
// stamped into the frame and late ones carried into the next.
void schedule_music(TitleMachine& m);

}  // namespace title
