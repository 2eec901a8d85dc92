// The runner's diagnostics on standard error and its memory dump, switched on through the
// environment for one test at a time.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/module/runner.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "runner_disks.hpp"
#include "runner_programs/busy_loop.hpp"
#include "runner_programs/diag_jam.hpp"
#include "runner_programs/diag_jump.hpp"
#include "runner_programs/stub.hpp"

namespace {

using runner_test::Bytes;
using runner_test::bytes_of;
using runner_test::count_starting;
using Env = testkit::EnvScope;

// The text is split at each newline. Text after the last newline is dropped, and standard error
// here always ends with one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Unsets all three diagnostic variables, so settings from outside cannot leak into a test.
const Env::Values quiet{{"MORVI_BOOT_DEBUG", std::nullopt},
                        {"MORVI_BOOT_TOP", std::nullopt},
                        {"MORVI_BOOT_DUMP", std::nullopt}};

TEST(RunnerDiagnostics, TopCountTakesADecimalWithAnOptionalPlus) {
    struct Case {
        std::optional<std::string> value;
        std::size_t count;
    };
    // Only an optional plus followed by decimal digits is taken. Anything else, or an absent
    // value, gives 12. Zero stays zero, and large values, even past 64 bits, clamp to 65536.
    const Case cases[] = {
        {"+5", 5},
        {"5", 5},
        {"5x", 12},
        {"-5", 12},
        {"", 12},
        {"+", 12},
        {std::nullopt, 12},
        {" 5", 12},
        {"0", 0},
        {"70000", 65536},
        {"99999999999999999999999", 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        // The variable is set only for this iteration's scope.
        const Env env(Env::Values{{"MORVI_BOOT_TOP", c.value}});
        EXPECT_EQ(runner::top_count(), c.count);
    }
}

TEST(RunnerDiagnostics, StateReportListsTheMostExecutedAddressesHigherAddressFirstOnTies) {
    testkit::TempDir dir;
    const auto dump = dir / "dump.bin";
    // The top list has five rows, and the dump goes to a file in the temporary folder.
    const Env env(Env::Values{{"MORVI_BOOT_TOP", "+5"}, {"MORVI_BOOT_DUMP", dump.string()}});
    std::vector<std::uint32_t> hits(0x10000, 0);
    hits[0x1000] = 7;
    hits[0x2000] = 9;
    // $0900 and $0A00 tie at 3: the higher address, $0A00, is listed first.
    hits[0x0900] = 3;
    hits[0x0a00] = 3;
    hits[0xc000] = 1;
    // $C000 and $0100 tie at 1, and only one row is left, so $C000 is listed and $0100 is not.
    hits[0x0100] = 1;
    Machine machine;
    // With port $35, the report says I/O is visible; with $30 in the next test, it says not.
    machine.port = 0x35;
    machine.ram[0x4000] = 0x77;
    // The files line escapes the quote, the backslash and the tab in the log.
    machine.log = {"BOOT \"a\\b\" -> $0801..$0900", "LOAD\tx"};
    testing::internal::CaptureStderr();
    runner::dump_state(hits, machine, 0x1234);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  stopped at pc $1234, $01 = $35, I/O visible: true\n"
              "  pc $2000: 9\n"
              "  pc $1000: 7\n"
              "  pc $0A00: 3\n"
              "  pc $0900: 3\n"
              "  pc $C000: 1\n"
              "  files: [\"BOOT \\\"a\\\\b\\\" -> $0801..$0900\", \"LOAD\\tx\"]\n");
    const auto written = morvi::read_file(dump);
    ASSERT_TRUE(written) << written.error();
    // The dump holds the machine's whole memory, byte for byte.
    EXPECT_EQ(*written, Bytes(machine.ram.begin(), machine.ram.end()));
}

TEST(RunnerDiagnostics, LargeTopCountsListAddressesNeverExecuted) {
    const Env env(Env::Values{{"MORVI_BOOT_TOP", "3"}, {"MORVI_BOOT_DUMP", std::nullopt}});
    std::vector<std::uint32_t> hits(0x10000, 0);
    hits[0x0820] = 2;
    Machine machine;
    machine.port = 0x30;
    testing::internal::CaptureStderr();
    runner::dump_state(hits, machine, 0x0820);
    // Only $0820 ran. The other two rows are addresses that never ran, the highest first: $FFFF,
    // then $FFFE.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  stopped at pc $0820, $01 = $30, I/O visible: false\n"
              "  pc $0820: 2\n"
              "  pc $FFFF: 0\n"
              "  pc $FFFE: 0\n"
              "  files: []\n");
}

TEST(RunnerDiagnostics, JumpOutOfALongLowRunIsReportedWithTheBytesUpToTheEnd) {
    Env env(quiet);
    // quiet clears all the variables first; then this scope turns debug on.
    const Env debug(Env::Values{{"MORVI_BOOT_DEBUG", "1"}});
    testing::internal::CaptureStderr();
    const auto result = runner::run_program(bytes_of(runner_programs::diag_jump::bytes), "jump");
    const auto lines = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "jump: CPU jam (opcode 02) at $FFFC");
    // sei, 4 stores and loads, ldy, then four rounds of ldx, 256 x (dex, bne), dey, bne; the jmp.
    constexpr int low_run = 6 + 4 * (1 + 2 * 256 + 2) + 1;
    // Exactly one jump line is written, and it is the first line of standard error.
    ASSERT_EQ(count_starting(lines, "  jump "), 1u);
    EXPECT_EQ(lines[0],
              fmt::format("  jump {:04X} -> FFFC after low run {} at insn {}, bytes there "
                          "[02, 00, 00, 00]",
                          runner_programs::diag_jump::last, low_run, low_run));
}

TEST(RunnerDiagnostics, JamListsTheLastThirtyTwoAddressesOldestFirst) {
    Env env(quiet);
    // A variable that is set but empty still switches debug on.
    const Env debug(Env::Values{{"MORVI_BOOT_DEBUG", ""}});  // set, even to nothing, is on
    testing::internal::CaptureStderr();
    const auto result = runner::run_program(bytes_of(runner_programs::diag_jam::bytes), "jam");
    const auto lines = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(result);
    std::string expected = "  last addresses before the error:";
    // Only 10 instructions ran, from $0200 on. The 32-slot list starts with 22 zero slots, oldest
    // first.
    for (int k = 0; k < 22; ++k) expected += " 0000";
    for (int k = 0; k < 10; ++k) expected += fmt::format(" {:04X}", 0x0200 + k);
    EXPECT_EQ(lines, std::vector<std::string>{expected});
}

TEST(RunnerDiagnostics, RingWrapsAfterThirtyTwoInstructions) {
    runner::RecentPcs ring{};
    for (std::uint64_t n = 0; n < 40; ++n) {
        // Forty writes into 32 slots: the last 32, n = 8 to 39, remain.
        ring[n % runner::recent_pc_slots] = static_cast<morvi::Addr>(0x1000 + n);
    }
    std::string expected;
    for (int k = 8; k < 40; ++k) expected += fmt::format("{}{:04X}", k == 8 ? "" : " ", 0x1000 + k);
    // Given the count 39, the formatter starts at the oldest remaining slot, so the output runs
    // $1008 to $1027.
    EXPECT_EQ(runner::format_recent_pcs(ring, 39), expected);
}

TEST(RunnerDiagnostics, WithoutDebugNothingIsWrittenButTheDumpOfARunThatStopped) {
    testkit::TempDir dir;
    const auto dump = dir / "dump.bin";
    Env env(quiet);
    const Env with_dump(Env::Values{{"MORVI_BOOT_DUMP", dump.string()}});
    testing::internal::CaptureStderr();
    const auto stopped = runner::run_program(bytes_of(runner_programs::stub::bytes), "stub");
    // With debug off, nothing is written to standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(stopped) << stopped.error();
    const auto written = morvi::read_file(dump);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->size(), 0x10000u);
    // bytes[2] is the stub's first byte after its load address, which loads at $0801.
    EXPECT_EQ((*written)[0x0801], runner_programs::stub::bytes[2]);

    // A run that fails before it stops with a reason leaves no dump.
    std::filesystem::remove(dump);
    // The jam fails the run, so no dump is written.
    const auto failed = runner::run_program(bytes_of(runner_programs::diag_jam::bytes), "jam");
    ASSERT_FALSE(failed);
    EXPECT_FALSE(std::filesystem::exists(dump));
}

TEST(RunnerDiagnostics, CycleLimitGivesTheStateReportAndTheDump) {
    testkit::TempDir dir;
    const auto dump = dir / "dump.bin";
    Env env(quiet);
    const Env debug(Env::Values{
        {"MORVI_BOOT_DEBUG", "1"}, {"MORVI_BOOT_DUMP", dump.string()}, {"MORVI_BOOT_TOP", "2"}});
    BootOptions options;
    options.max_cycles = 1'000'000;
    testing::internal::CaptureStderr();
    const auto result =
        runner::run(nullptr, bytes_of(runner_programs::busy_loop::bytes), "busy", options);
    const auto lines = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(result);
    // Four lines: the stopping point, the two top addresses (MORVI_BOOT_TOP is 2), and the files
    // line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("  stopped at pc $08")) << lines[0];
    EXPECT_EQ(count_starting(lines, "  pc $08"), 2u);
    EXPECT_TRUE(lines[3].starts_with("  files: [\"BOOT \\\"busy\\\"")) << lines[3];
    EXPECT_TRUE(std::filesystem::exists(dump));
}

}  // namespace
