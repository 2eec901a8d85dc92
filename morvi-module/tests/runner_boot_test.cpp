// Booting acme-assembled programs on the runner, from cc1541-written disks or alone: the start-up,
// the entry events, the idle verdicts and the input script, the deadlines, the limits and the
// fast-loader verdicts, and the choice of the boot program on a disk.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morvi/module/runner.hpp"
#include "morvi/testkit/allocation_count.hpp"
#include "runner_disks.hpp"
#include "runner_programs/autostart_run.hpp"
#include "runner_programs/bus_toggle.hpp"
#include "runner_programs/busy_game.hpp"
#include "runner_programs/busy_loop.hpp"
#include "runner_programs/entry_jsr.hpp"
#include "runner_programs/hooked_load.hpp"
#include "runner_programs/load_forever.hpp"
#include "runner_programs/load_on_key.hpp"
#include "runner_programs/low_loader.hpp"
#include "runner_programs/reentry_loop.hpp"
#include "runner_programs/stack_autostart.hpp"
#include "runner_programs/stub.hpp"
#include "runner_programs/stub_bad_sys.hpp"
#include "runner_programs/title_getin.hpp"
#include "runner_programs/unpacker_40000.hpp"
#include "runner_programs/unpacker_60000.hpp"
#include "runner_programs/wait_buffer.hpp"

namespace {

using morvi::Addr;
using runner_test::Bytes;
using runner_test::bytes_of;
using runner_test::count_starting;
using runner_test::prg;

// Options that switch the input script off: as the no-input test shows, the run then ends at its
// first idle verdict instead of pressing a step.
BootOptions without_input() {
    BootOptions options;
    options.allow_input = false;
    return options;
}

// The INPUT lines of a log, by step name.
std::vector<std::string> inputs_of(const std::vector<std::string>& log) {
    std::vector<std::string> names;
    for (const auto& line : log) {
        if (!line.starts_with("INPUT ")) continue;
        // Offset 6 skips "INPUT "; the name runs up to " (program waits", so "INPUT key n (program
        // waits ...)" gives "key n". If that marker is missing, find returns npos, the count is
        // then huge, and substr takes the rest of the line.
        names.push_back(line.substr(6, line.find(" (program waits") - 6));
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// Start-up

TEST(RunnerBoot, StartUpFailures) {
    struct Case {
        const char* what;
        Bytes program;
        std::string error;
    };
    // Each program cannot even be placed: two bytes are only a load address, one byte is not even
    // that, and three bytes from $FFFE would end at $10000. The last case is a BASIC line with no
    // SYS.
    const Case cases[] = {
        {"nothing after the load address", {0x00, 0x10}, "x: the boot file is empty"},
        {"no load address", {0x01}, "x: the boot file is empty"},
        {"beyond $FFFF", prg(0xfffe, {0xea, 0xea, 0xea}),
         "x: the boot file does not fit into memory"},
        {"BASIC without SYS", prg(0x0801, {0x0b, 0x08, 0x0a, 0x00, 0x99, 0x00, 0x00, 0x00}),
         "x: BASIC program without a SYS call (cannot be started without BASIC)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name passed as the second argument, here "x", starts every error text.
        const auto result = runner::run_program(c.program, "x");
        // ASSERT inside the loop ends the whole test on the first failing case, not just this
        // case.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
}

// The program loads into the stack page ($01F0..$01F9) and starts at $01F7. The checks compare the
// memory the runner prepares against the C64 BASIC and KERNAL set-up.
TEST(RunnerBoot, StartUpLeavesMemoryAsBasicAndTheKernalWouldAndStartsOverTheStack) {
    const auto result =
        runner::run_program(bytes_of(runner_programs::stack_autostart::bytes), "autostart");
    ASSERT_TRUE(result) << result.error();
    // Exactly two log lines: the load range and the start. Returning to BASIC adds no event line.
    EXPECT_EQ(result->log,
              (std::vector<std::string>{"BOOT \"autostart\" -> $01F0..$01F9", "START at $01F7"}));
    EXPECT_EQ(result->note, "the program returned to BASIC / reset ($A474)");
    // Without a game entry event, nothing is captured and there is no entry snapshot.
    EXPECT_FALSE(result->captured);
    EXPECT_FALSE(result->entry_ram);
    const auto& ram = result->ram;
    ASSERT_EQ(ram.size(), 65536u);
    const auto word = [&](Addr at) { return morvi::word(ram[at], ram[at + 1u]); };
    EXPECT_EQ(ram[0x00], 0x2f);
    EXPECT_EQ(ram[0x01], 0x37);
    EXPECT_EQ(word(0x2b), 0x0801);
    // BASIC's end-of-program and variable pointers all point one past the last loaded byte: $01F9
    // + 1 = $01FA.
    for (const Addr at : std::initializer_list<Addr>{0x2d, 0x2f, 0x31, 0xae}) {
        EXPECT_EQ(word(at), 0x01fa) << at;
    }
    // The top of BASIC memory is $A000.
    EXPECT_EQ(word(0x33), 0xa000);
    EXPECT_EQ(word(0x37), 0xa000);
    // The IRQ, BRK, NMI, LOAD and SAVE vectors hold the KERNAL's own handlers.
    EXPECT_EQ(word(0x0314), 0xea31);
    EXPECT_EQ(word(0x0316), 0xfe66);
    EXPECT_EQ(word(0x0318), 0xfe47);
    EXPECT_EQ(word(0x0330), 0xf4a5);
    EXPECT_EQ(word(0x0332), 0xf6ed);
    // The screen, $0400..$07FF, is all $20, as the KERNAL leaves it after clearing.
    EXPECT_TRUE(std::all_of(ram.begin() + 0x0400, ram.begin() + 0x0800,
                            [](std::uint8_t b) { return b == 0x20; }));
}

// ---------------------------------------------------------------------------------------------
// Entry events

TEST(RunnerBoot, SysToTheEntryIsNoEntryButALaterJumpBackIs) {
    const auto result = runner::run_program(bytes_of(runner_programs::entry_jsr::bytes), "stub");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->log[1], "START at $0820");
    // The SYS that first reaches $0820 makes no EVENT line; only the later jump back does, so
    // there is exactly one.
    EXPECT_EQ(count_starting(result->log, "EVENT "), 1u);
    EXPECT_EQ(result->note,
              fmt::format("game entry $0820 reached; then CPU jam (opcode 02) at ${:04X}",
                          runner_programs::entry_jsr::jam));
    EXPECT_TRUE(result->captured);
    ASSERT_TRUE(result->entry_ram);
    // The snapshot was taken on the second arrival, after one pass.
    EXPECT_EQ((*result->entry_ram)[runner_programs::entry_jsr::passes], 1);
    EXPECT_EQ(result->ram[runner_programs::entry_jsr::passes], 2);
}

// Every return to the entry is an event; only the last one's memory is kept, and an event may
// not cost a copy of the memory or a log line once the log is full: a program that re-enters in
// a tight loop would otherwise take minutes of the player's time.
TEST(RunnerBoot, TightReentryLoopKeepsTheLastEntrysMemoryWithoutACostPerEntry) {
    namespace loop = runner_programs::reentry_loop;
    const std::uint32_t passes = loop::PASS_THOUSANDS * 1000u;
    // Allocations are counted around the run alone, so the bound below measures only the runner.
    const auto allocations_before = testkit::allocations();
    const auto result = runner::run_program(bytes_of(loop::bytes), "loop");
    const auto allocations = testkit::allocations() - allocations_before;
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(
        result->note,
        fmt::format("game entry $0820 reached; then CPU jam (opcode 02) at ${:04X}", loop::jam));
    ASSERT_TRUE(result->entry_ram);
    const auto& entry = *result->entry_ram;
    // The pass counter is three bytes, low byte first.
    const auto count = [](const Bytes& ram) {
        return static_cast<std::uint32_t>(ram[loop::count] | ram[loop::count + 1] << 8 |
                                          ram[loop::count + 2] << 16);
    };
    // The snapshot is from the last arrival, before the final pass has counted itself and set the
    // marker, so it is one pass behind the final memory.
    EXPECT_EQ(count(entry), passes - 1);
    EXPECT_EQ(entry[loop::marker], 0);
    EXPECT_EQ(entry[0x0400], 0x20) << "the KERNAL's clearing of the screen is in the snapshot";
    EXPECT_EQ(count(result->ram), passes);
    EXPECT_EQ(result->ram[loop::marker], 0xaa);
    // Both the log length and the allocations must stay under a tenth of the pass count. A copy or
    // a line per entry would exceed that bound.
    EXPECT_LT(result->log.size(), passes / 10);
    EXPECT_LT(allocations, passes / 10);
}

TEST(RunnerBoot, LongRunBelowTheGameStartIsAnUnpacker) {
    // 60000 instructions below $0820 count as an unpacker, so the later arrival at $4000 is an
    // entry event and is captured.
    const auto long_run = runner::run(nullptr, bytes_of(runner_programs::unpacker_60000::bytes),
                                      "unpacker", without_input());
    ASSERT_TRUE(long_run) << long_run.error();
    EXPECT_EQ(long_run->note,
              "unpacker finished (ran 60000 instructions below $0820), entered $4000; then idle "
              "loop around $4000 (waiting for input)");
    EXPECT_TRUE(long_run->captured);

    // 40000 instructions fall short of the unpacker verdict: reaching $4000 is then only an idle
    // loop, with no event and no capture.
    const auto short_run = runner::run(nullptr, bytes_of(runner_programs::unpacker_40000::bytes),
                                       "unpacker", without_input());
    ASSERT_TRUE(short_run) << short_run.error();
    EXPECT_EQ(short_run->note, "idle loop around $4000 (waiting for input)");
    EXPECT_FALSE(short_run->captured);
    EXPECT_EQ(count_starting(short_run->log, "EVENT "), 0u);
}

TEST(RunnerBoot, LargeLoadFromALowLoaderMarksTheMainProgram) {
    // A body of 33000 bytes at $1000 is a large load for the low loader.
    Bytes game = prg(0x1000, runner_test::pattern(33000, 3));
    // game[0..1] is the load address, so game[2] is the byte at $1000. The bytes 4C 00 10 there
    // make the program jump to itself.
    game[2] = 0x4c;  // JMP $1000: the game waits
    game[3] = 0x00;
    game[4] = 0x10;
    const auto image = runner_test::tool_d64(
        {{"boot", bytes_of(runner_programs::low_loader::bytes)}, {"game", game}});
    // Number 0 picks the first boot candidate, the loader, which then loads "game".
    const auto result = runner::boot_disk(image, "disk", 0, without_input());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->note,
              "main program loaded, entered at $1000; then idle loop around $1000 (waiting for "
              "input)");
}

// ---------------------------------------------------------------------------------------------
// Waiting for input

TEST(RunnerBoot, TitleThatPollsGetinGetsTheWholeScriptAndThenStops) {
    const auto result = runner::run_program(bytes_of(runner_programs::title_getin::bytes), "title");
    ASSERT_TRUE(result) << result.error();
    std::vector<std::string> script;
    // The expected steps are the whole INPUT_SCRIPT, in order, each once.
    for (const auto& step : INPUT_SCRIPT) script.emplace_back(step.name);
    EXPECT_EQ(inputs_of(result->log), script);
    // The keys that GETIN returned shifted the loop's phase: the last check falls after the
    // JSR, so that the next instruction is GETIN's.
    EXPECT_EQ(result->note, "idle loop around $FFE4 (waiting for input)");
    EXPECT_FALSE(result->captured);
}

TEST(RunnerBoot, WithoutInputTheFirstIdleVerdictEndsTheRun) {
    // With input off, the loop is judged idle at its first check, inside the program at $080D
    // rather than in GETIN.
    const auto result = runner::run(nullptr, bytes_of(runner_programs::title_getin::bytes), "title",
                                    without_input());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(inputs_of(result->log).empty());
    EXPECT_EQ(result->note, "idle loop around $080D (waiting for input)");
}

TEST(RunnerBoot, ScriptStartsOverAfterANewFile) {
    const auto image =
        runner_test::tool_d64({{"waiter", bytes_of(runner_programs::load_on_key::bytes)},
                               {"data", prg(0x3000, {1, 2, 3})}});
    // Default options allow input, so the script runs.
    const auto result = runner::boot_disk(image, "disk", 0, BootOptions{});
    ASSERT_TRUE(result) << result.error();
    const auto inputs = inputs_of(result->log);
    ASSERT_GE(inputs.size(), 3u);
    EXPECT_EQ(inputs[0], "key n");
    // The first "key n" makes the program load DATA. The script then starts over, so "key n" comes
    // again before the next step, "joystick 2 fire".
    EXPECT_EQ(inputs[1], "key n") << "a file was loaded after the first press";
    EXPECT_EQ(inputs[2], "joystick 2 fire");
    EXPECT_EQ(inputs.size(), 11u);
    // The file is loaded once, even though the script ran on after it.
    EXPECT_EQ(count_starting(result->log, "LOAD \"DATA\" -> $3000..$3002"), 1u);
}

TEST(RunnerBoot, KeyTypedByTheInterruptHandlerReachesTheKeyboardBuffer) {
    const auto result = runner::run_program(bytes_of(runner_programs::wait_buffer::bytes), "get");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(inputs_of(result->log), std::vector<std::string>{"key n"});
    EXPECT_EQ(result->note, "the program returned to BASIC / reset ($A474)");
    // The byte at $2000 is what the program took from the keyboard buffer after the one "key n"
    // step.
    EXPECT_EQ(result->ram[0x2000], 0x4e);
}

// ---------------------------------------------------------------------------------------------
// Deadlines after the entry

std::uint32_t passes_of(const std::vector<std::uint8_t>& ram) {
    // The busy game keeps a three-byte pass counter at $2000, low byte first.
    return static_cast<std::uint32_t>(ram[0x2000] | (ram[0x2001] << 8) | (ram[0x2002] << 16));
}

// One pass of the loop takes 35 cycles, so passes times 35 gives the cycles since the entry.
constexpr std::uint64_t pass_cycles = 35;  // the busy game's loop

TEST(RunnerBoot, GameThatNeverWaitsStopsFortyMillionCyclesAfterTheEntry) {
    const auto result =
        runner::run(nullptr, bytes_of(runner_programs::busy_game::bytes), "busy", without_input());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->note, "game entry $0820 reached; then time limit after the entry");
    const std::uint64_t cycles = passes_of(result->ram) * pass_cycles;
    // The limit falls 40,000,000 cycles after the entry, about 1,142,857 passes. Two passes either
    // side allow for where the check lands in the loop.
    EXPECT_GE(cycles, 40'000'000u - 2 * pass_cycles);
    EXPECT_LE(cycles, 40'000'000u + 2 * pass_cycles);
}

TEST(RunnerBoot, GameThatNeverWaitsGetsItsFirstStepAtTheDeadline) {
    BootOptions options;
    // A cycle limit of 45 million lies beyond the 40-million deadline, so the deadline presses a
    // script step instead of ending the run.
    options.max_cycles = 45'000'000;
    const auto result =
        runner::run(nullptr, bytes_of(runner_programs::busy_game::bytes), "busy", options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(inputs_of(result->log), std::vector<std::string>{"key n"});
    EXPECT_EQ(result->note, "game entry $0820 reached; then cycle limit after the entry");
    // The result is the memory when the step was pressed: just after the deadline, at the next
    // idle check.
    const std::uint64_t cycles = passes_of(result->ram) * pass_cycles;
    // The memory comes from the idle check just after the deadline, within 400,000 cycles of it.
    EXPECT_GE(cycles, 40'000'000u);
    EXPECT_LE(cycles, 40'400'000u);
    ASSERT_TRUE(result->entry_ram);
    // The entry snapshot is from before the first pass.
    EXPECT_EQ(passes_of(*result->entry_ram), 0u);
}

// ---------------------------------------------------------------------------------------------
// Limits and failures

TEST(RunnerBoot, RunFailures) {
    struct Case {
        const char* what;
        Bytes program;
        // Each case sets its own cycle limit, so the busy loop fails after 2 million cycles while
        // the others have room.
        std::uint64_t max_cycles;
        // Only the start of the error is compared, because for the busy loop the stuck address
        // past $08 varies.
        std::string error_start;
    };
    const Case cases[] = {
        {"a jam before any event", prg(0x1000, {0xea, 0x02}), 200'000'000,
         "jam: CPU jam (opcode 02) at $1001"},
        {"no event within the cycles", bytes_of(runner_programs::busy_loop::bytes), 2'000'000,
         "jam: no result after 2 million cycles (stuck at $08"},
        {"LOAD without end", bytes_of(runner_programs::load_forever::bytes), 200'000'000,
         "jam: more than 64 file loads, giving up"},
        {"bus toggling", bytes_of(runner_programs::bus_toggle::bytes), 200'000'000,
         std::string(runner::fast_loader_text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BootOptions options;
        options.max_cycles = c.max_cycles;
        const auto result = runner::run(nullptr, c.program, "jam", options);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
    }
}

TEST(RunnerBoot, HookedLoadWithoutAnEntryIsTakenForAFastLoader) {
    // The hooked program loads "game" without ever reaching an entry. The runner takes that for a
    // fast loader and fails with its fixed text.
    const auto image = runner_test::tool_d64(
        {{"hook", bytes_of(runner_programs::hooked_load::bytes)}, {"game", prg(0x4000, {1})}});
    const auto result = runner::boot_disk(image, "disk", 0, BootOptions{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), runner::fast_loader_text);
}

TEST(RunnerBoot, AutostartLoaderRunsTheStubThroughBasicsWarmStart) {
    struct Case {
        const char* what;
        Bytes stub;
        bool ok;
        std::string text;
    };
    // The autostart loader runs a BASIC stub. The stub with SYS 2061 starts a program; the one
    // with SYS 49152 is refused with the stub's own message.
    const Case cases[] = {
        {"SYS 2061", bytes_of(runner_programs::stub::bytes), true,
         "the program returned to BASIC / reset ($A474)"},
        {"SYS 49152", bytes_of(runner_programs::stub_bad_sys::bytes), false,
         "AUTO: the BASIC stub does not start a program (SYS 49152)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = runner_test::tool_d64(
            {{"auto", bytes_of(runner_programs::autostart_run::bytes)}, {"stub", c.stub}});
        const auto result = runner::boot_disk(image, "disk", 0, BootOptions{});
        // Whether the run succeeded must match the case. The message printed is the note or the
        // error, whichever exists.
        ASSERT_EQ(result.has_value(), c.ok) << (result ? result->note : result.error());
        if (!c.ok) {
            EXPECT_EQ(result.error(), c.text);
            continue;
        }
        EXPECT_EQ(result->note, c.text);
        EXPECT_EQ(count_starting(result->log, "RUN (BASIC stub: SYS 2061)"), 1u);
        // The first log line names the autostart file, loaded at $C000.
        EXPECT_EQ(result->log[0], "BOOT \"AUTO\" -> $C000..$C030");
    }
}

// ---------------------------------------------------------------------------------------------
// The boot program of a disk

TEST(RunnerBoot, BootProgramsOfADisk) {
    const Bytes stub = bytes_of(runner_programs::stub::bytes);
    const Bytes at_0810 = prg(0x0810, {0x4c, 0x74, 0xa4});  // JMP $A474
    struct Case {
        const char* what;
        std::vector<runner_test::ToolFile> files;
        bool g64;
        std::size_t number;
        std::string outcome;  // the first log line, or the failure
    };
    // The number counts boot candidates only. Apart from the first program, a $C000 file is no
    // candidate, so in the third case first=0, second=1 and third=2, and hi is skipped.
    const Case cases[] = {
        {"the first program",
         {{"first", stub}, {"hi", prg(0xc000, {0x60})}},
         false,
         0,
         "BOOT \"FIRST\" -> $0801..$080F"},
        {"a $C000 program is no candidate",
         {{"first", stub}, {"hi", prg(0xc000, {0x60})}},
         false,
         1,
         "disk: the disk has no program number 1"},
        {"later programs from BASIC",
         {{"first", stub}, {"hi", prg(0xc000, {0x60})}, {"second", at_0810}, {"third", stub}},
         false,
         2,
         "BOOT \"THIRD\" -> $0801..$080F"},
        {"the first program whatever its address",
         {{"hi", prg(0xc000, {0x4c, 0x74, 0xa4})}},
         false,
         0,
         "BOOT \"HI\" -> $C000..$C002"},
        {"from a G64", {{"first", stub}}, true, 0, "BOOT \"FIRST\" -> $0801..$080F"},
        {"no program file",
         {{"notes", {1, 2}, "SEQ"}},
         false,
         0,
         "disk: the disk has no program file (PRG)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With g64 set, the same files are read from the G64 that cc1541 wrote.
        const auto image = runner_test::tool_d64(c.files, c.g64);
        const auto result = runner::boot_disk(image, "disk", c.number, BootOptions{});
        // A success is judged by its first log line and a failure by its error, both compared
        // against one string.
        EXPECT_EQ(result ? result->log.front() : result.error(), c.outcome);
    }
}

// Every program of the directory is read, but only the chosen one is kept.
TEST(RunnerBoot, ThousandsOfLongProgramsAreNotHeldAtOnce) {
    // 1000 entries of the one 50 KB chain that loads at $0801: each a boot candidate.
    const auto image = runner_test::crowded_d64(1000, 200, 0x0801);
    ASSERT_FALSE(image.empty());
    testkit::reset_peak_bytes();
    const auto held_before = testkit::live_bytes();
    // Number 999, the last candidate, is chosen, so every entry before it is read.
    const auto result = runner::boot_disk(image, "disk", 999, BootOptions{});
    const auto held = testkit::peak_bytes() - held_before;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "F0999: BASIC program without a SYS call (cannot be started without BASIC)");
    // The peak of live bytes during the boot must stay under 8 MiB, far below the candidates'
    // total.
    EXPECT_LT(held, 8u << 20) << "the candidates' 50 MB";
}

TEST(RunnerBoot, UnreadableDiskImages) {
    // 100 bytes is no D64 size, so the image is refused before any sector is read.
    const Bytes d64_size(100, 0);
    const auto d64 = runner::boot_disk(d64_size, "disk", 0, BootOptions{});
    ASSERT_FALSE(d64);
    EXPECT_EQ(d64.error(), "disk: not a D64 image (unexpected size 100)");

    Bytes g64(100, 0);
    const std::string_view signature = "GCR-1541";
    // The G64 signature makes the runner read the image as a G64. At 100 bytes, the directory
    // sector 18/1 cannot be found.
    std::copy(signature.begin(), signature.end(), g64.begin());
    const auto g64_result = runner::boot_disk(g64, "disk", 0, BootOptions{});
    ASSERT_FALSE(g64_result);
    EXPECT_EQ(g64_result.error(), "disk: directory sector 18/1 could not be read");
}

}  // namespace
