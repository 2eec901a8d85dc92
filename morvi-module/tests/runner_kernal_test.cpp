// The runner's KERNAL and BASIC without ROMs: the jump table, LOAD and OPEN from a disk that
// cc1541 wrote, the drive-code and direct-access verdicts, CBM DOS name patterns, the SYS
// address of a BASIC stub, the held key through GETIN and the interrupt handler, BASIC's RUN
// and the ways back into BASIC.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "morvi/module/cpu.hpp"
#include "morvi/module/runner.hpp"
#include "runner_disks.hpp"
#include "runner_programs/stub.hpp"
#include "runner_programs/stub_bad_sys.hpp"

namespace {

using morvi::Addr;
using runner_test::Bytes;
using runner_test::prg;

constexpr Addr caller = 0x1000;  // where the test's JSR stands
// setnam copies name bytes here and passes the address to SETNAM as low byte in X and high byte in
// Y. A 255-byte name reaches $C1FE.
constexpr Addr name_at = 0xc100;
// The keyboard-matrix position these tests treat as RETURN; GETIN and the interrupt handler both
// turn it into $0D.
constexpr KeyPosition key_return{0, 1};

// The test disk: a deleted entry first, then the BASIC loader, the game, a 40 KB file, a
// three-byte sequential file and a user file.
Bytes test_disk_image() {
    // Entries without a type are program files. prg puts the two-byte load address before the
    // data. pattern(n, s) is checked below as byte i = (i*7 + s) mod 256. So game holds 300 bytes
    // seeded 1 for $2000, and big holds 40960 bytes seeded 2 for $4000. The deleted entry comes
    // first so that "*" and an empty name must skip it.
    return runner_test::tool_d64({
        {"gone", prg(0x3000, {1, 2, 3}), "DEL"},
        {"loader", runner_test::bytes_of(runner_programs::stub::bytes)},
        {"game", prg(0x2000, runner_test::pattern(300, 1))},
        {"big", prg(0x4000, runner_test::pattern(40960, 2))},
        {"three", {0x01, 0x02, 0x03}, "SEQ"},
        {"notes", {0x41}, "USR"},
    });
}

// Pairs a Machine with a Cpu and, optionally, a disk. The helpers set registers as a program would
// before a JSR, then go through call(), so every request passes the jump-table trap.
struct Rig {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    Cpu cpu;
    // m->disk points at this member, so that pointer is only valid while this Rig stays where it
    // was built.
    DiskImage disk;

    // With the disk read from `image`, or without a disk.
    explicit Rig(const Bytes* image) {
        // The interrupt-disable flag starts clear, the state a running program would be in.
        cpu.i = false;
        // Without an image, m->disk is left as the Machine has it. LOAD then reports "no disk
        // (single PRG)" and OPEN reports "file not found".
        if (image != nullptr) {
            disk = runner_test::read_disk(*image);
            m->disk = &disk;
        }
    }

    // A JSR to `entry` from `from`; the served call returns behind it.
    bool call(Addr entry, Addr from = caller) {
        // JSR pushes the address of its own last byte, and RTS adds one. A call from $1000
        // therefore pushes $1002 and must come back at $1003, as checked below.
        const Addr pushed = static_cast<Addr>(from + 2);
        // The high byte goes first at $0100|sp, then sp drops, as on the 6502 stack growing down
        // from $01FF. wrap8 keeps sp within 0..255.
        m->ram[static_cast<Addr>(0x0100 | cpu.sp)] = morvi::hi(pushed);
        cpu.sp = morvi::wrap8(cpu.sp - 1);
        m->ram[static_cast<Addr>(0x0100 | cpu.sp)] = morvi::lo(pushed);
        cpu.sp = morvi::wrap8(cpu.sp - 1);
        cpu.pc = entry;
        // A false result means the pc was not a trapped entry. The return address is then not
        // checked, and the helpers' ASSERT_TRUE fails.
        if (!runner::serve_jump_table(*m, cpu)) return false;
        EXPECT_EQ(cpu.pc, from + 3);
        return true;
    }

    // SETLFS: A is the logical file, X the device and Y the secondary address.
    void setlfs(std::uint8_t file, std::uint8_t device, std::uint8_t secondary) {
        cpu.a = file;
        cpu.x = device;
        cpu.y = secondary;
        ASSERT_TRUE(call(0xffba));
    }

    // The name is copied raw with no terminator, and only its length in A marks the end. The
    // length is cast to one byte, so names are kept to at most 255 bytes.
    void setnam(std::string_view name) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            m->ram[name_at + i] = static_cast<std::uint8_t>(name[i]);
        }
        cpu.a = static_cast<std::uint8_t>(name.size());
        cpu.x = morvi::lo(name_at);
        cpu.y = morvi::hi(name_at);
        ASSERT_TRUE(call(0xffbd));
    }

    // A = 0 asks for LOAD rather than verify. X/Y carry the target address; the cases show it is
    // used only with secondary address 0.
    void load(Addr to, Addr from = caller) {
        cpu.a = 0;
        cpu.x = morvi::lo(to);
        cpu.y = morvi::hi(to);
        ASSERT_TRUE(call(0xffd5, from));
    }

    // CHROUT through $FFD2 to whatever output channel CHKOUT last chose.
    void chrout(std::uint8_t byte) {
        cpu.a = byte;
        ASSERT_TRUE(call(0xffd2));
    }
};

// ---------------------------------------------------------------------------------------------
// LOAD

TEST(RunnerKernal, LoadReadsTheDiskToItsOwnOrTheGivenAddress) {
    // These are the loader's bytes with their two-byte load address. Only size - 2 bytes reach
    // memory, and the first of them is stub[2].
    const Bytes stub = runner_test::bytes_of(runner_programs::stub::bytes);
    struct Case {
        std::string_view name;
        std::uint8_t secondary;
        Addr given;
        Addr start;
        std::size_t count;
        std::string log;
    };
    // "*" and "" both pick LOADER, the first entry that is not deleted. Secondary 1 keeps the
    // file's own address even with $C000 given, as "0:GAME,P" shows. GAME's 300 bytes from $2000
    // end at $212B. BIG's 40960 bytes from $C000 would pass $FFFF, so only $4000 bytes are placed.
    const Case cases[] = {
        {"*", 1, 0x0000, 0x0801, stub.size() - 2,
         fmt::format("LOAD \"LOADER\" -> $0801..${:04X}", 0x0801 + stub.size() - 3)},
        {"", 1, 0x0000, 0x0801, stub.size() - 2,
         fmt::format("LOAD \"LOADER\" -> $0801..${:04X}", 0x0801 + stub.size() - 3)},
        {"GAME*", 0, 0xc000, 0xc000, 300, "LOAD \"GAME\" -> $C000..$C12B"},
        {"0:GAME,P", 1, 0xc000, 0x2000, 300, "LOAD \"GAME\" -> $2000..$212B"},
        // 40 KB at $C000: cut at $FFFF.
        {"BIG", 0, 0xc000, 0xc000, 0x4000, "LOAD \"BIG\" -> $C000..$FFFF"},
    };
    const Bytes image = test_disk_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Rig for each case, so load_count and the log start empty.
        Rig rig(&image);
        rig.setlfs(1, 8, c.secondary);
        rig.setnam(c.name);
        rig.load(c.given);
        // end is one past the last byte. wrap16 turns BIG's $C000 + $4000 = $10000 into $0000,
        // which X/Y and $AE/$AF must then hold.
        const Addr end = morvi::wrap16(static_cast<int>(c.start + c.count));
        EXPECT_FALSE(rig.cpu.c);
        EXPECT_EQ(rig.cpu.x, morvi::lo(end));
        EXPECT_EQ(rig.cpu.y, morvi::hi(end));
        EXPECT_EQ(rig.m->ram[0xae], morvi::lo(end));
        EXPECT_EQ(rig.m->ram[0xaf], morvi::hi(end));
        // Status $90 reads $40, end of file, after each successful load.
        EXPECT_EQ(rig.m->ram[0x90], 0x40);
        EXPECT_EQ(rig.m->load_count, 1u);
        ASSERT_FALSE(rig.m->log.empty());
        EXPECT_EQ(rig.m->log.back(), c.log);
        // Byte 0 of a pattern is its seed, which is 2 for BIG and 1 for GAME.
        EXPECT_EQ(rig.m->ram[c.start], c.start == 0x0801 ? stub[2] : (c.name == "BIG" ? 2 : 1));
        // The last byte is ((count-1)*7 + seed) mod 256. For GAME: 299*7 + 1 = 2094, giving 46.
        // For BIG, cut to $4000 bytes: 16383*7 + 2 = 114683, giving 251 at $FFFF.
        EXPECT_EQ(
            rig.m->ram[static_cast<Addr>(c.start + c.count - 1)],
            c.start == 0x0801
                ? stub.back()
                : morvi::wrap8(static_cast<int>((c.count - 1) * 7 + (c.name == "BIG" ? 2 : 1))));
    }
}

// Refusals set carry and put the error number in A. Device 1 gives 5; the other failures give 4.
// THREE is a sequential file but is still read as a program: its first two bytes become the load
// address $0201, and one byte lands there. Device 9 is accepted as a disk.
TEST(RunnerKernal, LoadRefusalsAndOddRequests) {
    struct Case {
        const char* what;
        bool disk;
        std::uint8_t device;
        std::string_view name;
        std::uint8_t error;
        std::string log;
    };
    const Case cases[] = {
        {"tape", true, 1, "GAME", 5, "LOAD \"GAME\" from device 1: not a disk device"},
        {"no disk", false, 8, "GAME", 4, "LOAD \"GAME\": no disk (single PRG)"},
        {"no such file", true, 8, "NOPE", 4, "LOAD \"NOPE\": file not found"},
        {"the directory", true, 8, "$", 4, "LOAD \"$\": file not found"},
        {"a sequential file is found but read all the same", true, 9, "THREE", 0,
         "LOAD \"THREE\" -> $0201..$0201"},
        {"broken name bytes", true, 8, "\xc1\xff", 4,
         "LOAD \"\xef\xbf\xbd\xef\xbf\xbd\": file not found"},
    };
    const Bytes image = test_disk_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.disk ? &image : nullptr);
        rig.setlfs(1, c.device, 1);
        rig.setnam(c.name);
        rig.load(0x4000);
        EXPECT_EQ(rig.cpu.c, c.error != 0);
        if (c.error != 0) {
            EXPECT_EQ(rig.cpu.a, c.error);
        }
        // Refused loads count in load_count too.
        EXPECT_EQ(rig.m->load_count, 1u);
        ASSERT_FALSE(rig.m->log.empty());
        EXPECT_EQ(rig.m->log.back(), c.log);
    }
}

// A = 1 asks for verify. Nothing is copied, so $2000 stays 0, yet X/Y still report the end $212C
// as a load would.
TEST(RunnerKernal, VerifyCopiesNothing) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    rig.setlfs(1, 8, 1);
    rig.setnam("GAME");
    rig.cpu.a = 1;
    ASSERT_TRUE(rig.call(0xffd5));
    EXPECT_FALSE(rig.cpu.c);
    EXPECT_EQ(rig.m->ram[0x2000], 0);
    EXPECT_EQ(rig.cpu.x, 0x2c);
    EXPECT_EQ(rig.cpu.y, 0x21);
}

// $0330/$0331 hold the LOAD vector; pointing it at $C000 replaces it. The note is logged once,
// before the first load. Both loads are still served from the disk, giving three log lines in all.
TEST(RunnerKernal, ReplacedLoadVectorIsNotedOnceAndLoadsGoOn) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    rig.m->ram[0x0330] = 0x00;
    rig.m->ram[0x0331] = 0xc0;
    rig.setlfs(1, 8, 1);
    rig.setnam("GAME");
    rig.load(0);
    rig.load(0);
    EXPECT_TRUE(rig.m->load_vector_replaced);
    ASSERT_EQ(rig.m->log.size(), 3u);
    EXPECT_EQ(rig.m->log[0],
              "NOTE the program replaced the LOAD vector (now $C000); loads are done from the disk "
              "image");
    EXPECT_EQ(rig.m->log[2], "LOAD \"GAME\" -> $2000..$212B");
    EXPECT_EQ(rig.m->load_count, 2u);
}

// main_program_loaded depends on both the caller's address and the size of the file, as the three
// cases split.
TEST(RunnerKernal, LargeLoadFromLowMemoryMarksTheMainProgram) {
    struct Case {
        const char* name;
        Addr from;
        bool main_program;
    };
    const Case cases[] = {
        {"BIG", 0x0300, true},    // a loader below $07FF brings in 40 KB
        {"BIG", 0x1000, false},   // the caller lives above the BASIC start
        {"GAME", 0x0300, false},  // too small
    };
    const Bytes image = test_disk_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} from ${:04X}", c.name, c.from));
        Rig rig(&image);
        rig.setlfs(1, 8, 1);
        rig.setnam(c.name);
        rig.load(0, c.from);
        EXPECT_EQ(rig.m->main_program_loaded, c.main_program);
    }
}

// ---------------------------------------------------------------------------------------------
// OPEN, the command channel and the bus

TEST(RunnerKernal, DriveMemoryCommandsAreTakenForCustomDriveCode) {
    // Memory commands (M-W, M-E, M-R) on channel 15 set the machine's error to fast_loader_text.
    // I0, S0:OLD and a bare "M-" do not. In every case the channel is still opened, with no data
    // to read.
    struct Case {
        std::string_view name;
        bool refused;
    };
    const Case cases[] = {{"M-W", true}, {"M-E\x00\x05", true}, {"M-R", true},
                          {"I0", false}, {"S0:OLD", false},     {"M-", false}};
    const Bytes image = test_disk_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(&image);
        rig.setlfs(15, 8, 15);
        rig.setnam(c.name);
        ASSERT_TRUE(rig.call(0xffc0));
        EXPECT_EQ(rig.m->error.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(*rig.m->error, runner::fast_loader_text);
        }
        ASSERT_TRUE(rig.m->open_files.contains(15));
        EXPECT_TRUE(rig.m->open_files.at(15).data.empty());
    }
}

// An empty OPEN on channel 15 followed by CHKOUT ($FFC9) with X = 15 routes CHROUT into the
// command buffer. "M-" alone is not yet a command; the third byte completes M-E.
TEST(RunnerKernal, CommandSplitOverSeveralChroutCallsIsFound) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    rig.setlfs(15, 8, 15);
    rig.setnam("");
    ASSERT_TRUE(rig.call(0xffc0));
    rig.cpu.x = 15;
    ASSERT_TRUE(rig.call(0xffc9));
    rig.chrout('M');
    rig.chrout('-');
    EXPECT_FALSE(rig.m->error);
    rig.chrout('E');
    ASSERT_TRUE(rig.m->error);
    EXPECT_EQ(*rig.m->error, runner::fast_loader_text);
}

// Twenty OPENs of 200 'I' bytes fill the command buffer with 4000 bytes before the case's own
// names. The split cases show that successive names join into one stream: "M-" then "W" forms M-W.
TEST(RunnerKernal, LongCommandBufferStillShowsNewCommands) {
    // Long names on the command channel, then a command at the very start of a 255-byte name,
    // or split between the end of the buffer and the start of such a name.
    struct Case {
        const char* what;
        std::string last_before;
        std::string name_start;
    };
    const Case cases[] = {
        {"at the start of the name", "I0", "M-W"},
        {"across the name's start", "M-", "W"},
        {"two bytes before the name", "M", "-W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No disk is needed; commands are checked even when no image is present.
        Rig rig(nullptr);
        rig.setlfs(15, 8, 15);
        for (int i = 0; i < 20; ++i) {
            rig.setnam(std::string(200, 'I'));
            ASSERT_TRUE(rig.call(0xffc0));
        }
        rig.setnam(c.last_before);
        ASSERT_TRUE(rig.call(0xffc0));
        ASSERT_FALSE(rig.m->error);
        std::string name = c.name_start;
        // Padding to 255, the largest length SETNAM's one-byte count can hold.
        name.resize(255, 'X');
        rig.setnam(name);
        ASSERT_TRUE(rig.call(0xffc0));
        EXPECT_TRUE(rig.m->error);
    }
}

// Each failed OPEN adds one identical line. After 10,005 calls the log holds 10,000, so only the
// cap on its size is checked here.
TEST(RunnerKernal, LogKeepsItsFirstTenThousandLines) {
    Rig rig(nullptr);
    rig.setlfs(2, 8, 2);
    rig.setnam("NONE");
    for (int i = 0; i < 10'005; ++i) ASSERT_TRUE(rig.call(0xffc0));
    EXPECT_EQ(rig.m->log.size(), 10'000u);
    EXPECT_EQ(rig.m->log.back(), "OPEN \"NONE\": file not found");
}

// File 2 is a data file, not channel 15. Bytes sent to it through CHROUT are neither buffered nor
// checked as drive commands.
TEST(RunnerKernal, ChroutToAFileThatIsNoCommandChannelIsDropped) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    rig.setlfs(2, 8, 2);
    rig.setnam("THREE");
    ASSERT_TRUE(rig.call(0xffc0));
    rig.cpu.x = 2;
    ASSERT_TRUE(rig.call(0xffc9));
    for (const char c : std::string_view("M-W")) rig.chrout(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(rig.m->command_buffer.empty());
    EXPECT_FALSE(rig.m->error);
}

// CIOUT ($FFA8) puts bytes on the bus after LISTEN ($FFB1). A new LISTEN discards what came
// before, so "M-", LISTEN, "W" is no command. "M-R" within one LISTEN is one.
TEST(RunnerKernal, BusBytesAreCheckedUntilTheNextListen) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    const auto ciout = [&](char c) {
        rig.cpu.a = static_cast<std::uint8_t>(c);
        ASSERT_TRUE(rig.call(0xffa8));
    };
    ASSERT_TRUE(rig.call(0xffb1));
    ciout('M');
    ciout('-');
    ASSERT_TRUE(rig.call(0xffb1));  // LISTEN starts a new command
    ciout('W');
    EXPECT_FALSE(rig.m->error);
    ciout('M');
    ciout('-');
    ciout('R');
    EXPECT_TRUE(rig.m->error);
}

// A name of "#" asks the drive for a direct-access buffer. It sets the error text and records no
// open file.
TEST(RunnerKernal, DirectAccessBufferIsRefusedAndOpensNothing) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    rig.setlfs(2, 8, 2);
    rig.setnam("#");
    ASSERT_TRUE(rig.call(0xffc0));
    ASSERT_TRUE(rig.m->error);
    EXPECT_EQ(*rig.m->error,
              "THIS DISK USES DIRECT ACCESS (OPEN ...,\"#\") - NOT SUPPORTED WITHOUT A 1541 "
              "EMULATION");
    EXPECT_TRUE(rig.m->open_files.empty());
}

// The ",S,R" suffix is left out of the logged name. CHKIN ($FFC6) with X = 2 makes CHRIN ($FFCF)
// read the file. The third byte arrives together with status $40, and reads past the end give 0
// with $40 again. Carry stays clear throughout.
TEST(RunnerKernal, OpenedFileIsReadByteByByteWithEndOfFile) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    rig.setlfs(2, 8, 2);
    rig.setnam("THREE,S,R");
    ASSERT_TRUE(rig.call(0xffc0));
    EXPECT_FALSE(rig.cpu.c);
    EXPECT_EQ(rig.m->log.back(), "OPEN \"THREE\" (3 bytes)");
    rig.cpu.x = 2;
    ASSERT_TRUE(rig.call(0xffc6));
    const std::uint8_t expected[][2] = {{1, 0}, {2, 0}, {3, 0x40}, {0, 0x40}, {0, 0x40}};
    for (const auto& e : expected) {
        // Status is cleared before each read, so each expectation shows only what that read set.
        rig.m->ram[0x90] = 0;
        ASSERT_TRUE(rig.call(0xffcf));
        EXPECT_EQ(rig.cpu.a, e[0]);
        EXPECT_EQ(rig.m->ram[0x90], e[1]);
        EXPECT_FALSE(rig.cpu.c);
    }
    // CLOSE drops the file and the channel that named it.
    rig.cpu.a = 2;
    // CLOSE ($FFC3) with the logical file number in A.
    ASSERT_TRUE(rig.call(0xffc3));
    EXPECT_FALSE(rig.m->input_channel);
    EXPECT_TRUE(rig.m->open_files.empty());
}

// With file 3 as the input channel, GETIN returns the file's byte $41 even though RETURN is held.
// After CLRCHN it returns the held key.
TEST(RunnerKernal, GetinReadsTheInputChannelWhenOneIsSet) {
    const Bytes image = test_disk_image();
    Rig rig(&image);
    rig.setlfs(3, 8, 3);
    rig.setnam("NOTES");
    ASSERT_TRUE(rig.call(0xffc0));
    rig.cpu.x = 3;
    ASSERT_TRUE(rig.call(0xffc6));
    rig.m->held_keys = {key_return};
    ASSERT_TRUE(rig.call(0xffe4));
    EXPECT_EQ(rig.cpu.a, 0x41);
    ASSERT_TRUE(rig.call(0xffcc));  // CLRCHN: the keyboard again, the file stays open
    ASSERT_TRUE(rig.call(0xffe4));
    EXPECT_EQ(rig.cpu.a, 0x0d);
    EXPECT_TRUE(rig.m->open_files.contains(3));
}

// A missing file and a missing disk both set carry, put 4 in A and log "file not found". A
// non-disk device such as 4 opens nothing, leaves carry clear and logs nothing.
TEST(RunnerKernal, OpenFailures) {
    struct Case {
        const char* what;
        bool disk;
        std::uint8_t device;
        std::string_view name;
        bool logged;
    };
    const Case cases[] = {
        {"no such file", true, 8, "NOPE", true},
        {"no disk", false, 8, "GAME", true},
        {"not a disk device", true, 4, "GAME", false},
    };
    const Bytes image = test_disk_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.disk ? &image : nullptr);
        rig.setlfs(2, c.device, 2);
        rig.setnam(c.name);
        ASSERT_TRUE(rig.call(0xffc0));
        EXPECT_TRUE(rig.m->open_files.empty());
        EXPECT_EQ(rig.cpu.c, c.logged);
        if (c.logged) {
            EXPECT_EQ(rig.cpu.a, 4);
            EXPECT_EQ(rig.m->log.back(), fmt::format("OPEN \"{}\": file not found", c.name));
        } else {
            EXPECT_TRUE(rig.m->log.empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// File names

TEST(RunnerKernal, CbmDosPatternsMatchDirectoryNames) {
    const auto image = runner_test::tool_d64({
        {"gone", {0x00, 0x30}, "DEL"},
        {"loader", prg(0x0801, {0})},
        {"load", prg(0x0801, {0})},
        {"data", {1}, "SEQ"},
        {"game 2", prg(0x0801, {0})},
    });
    const DiskImage disk = runner_test::read_disk(image);
    struct Case {
        std::string_view pattern;
        std::string found;  // empty: no match
    };
    const Case cases[] = {
        {"0:LOA?ER,P", "LOADER"}, {"LOAD", "LOAD"},     {"LOAD*", "LOADER"}, {"*", "LOADER"},
        {"LOADERS", ""},          {"LOADE", ""},        {"L*R", "LOADER"},   {"????", "LOAD"},
        {"DATA,S,R", "DATA"},     {"GAME 2", "GAME 2"}, {"GONE", ""},        {"", ""},
        {"1:LOAD", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto name =
            std::span(reinterpret_cast<const std::uint8_t*>(c.pattern.data()), c.pattern.size());
        // The outer result carries a directory error. The inner optional is empty when nothing
        // matches.
        const auto match = runner::match_file_name(disk, name);
        ASSERT_TRUE(match) << match.error();
        EXPECT_EQ(match->has_value() ? (*match)->name : "", c.found);
    }
}

// A default DiskImage has no directory to read, so even "*" gives an error with a message rather
// than an empty match.
TEST(RunnerKernal, DirectoryErrorsOfAPatternAreReturned) {
    DiskImage empty;
    const std::uint8_t star = '*';
    const auto match = runner::match_file_name(empty, std::span(&star, 1));
    ASSERT_FALSE(match);
    EXPECT_FALSE(match.error().empty());
}

// ---------------------------------------------------------------------------------------------
// BASIC stubs

// BASIC lines from $0801: each line gets its link and line number; `link_override` replaces
// the first line's link.
std::unique_ptr<std::array<std::uint8_t, 0x10000>> basic_program(
    const std::vector<Bytes>& lines, std::optional<Addr> link_override = {}) {
    // make_unique value-initialises the array, so memory is all zero. Each line is a link, a line
    // number and its text, and the zero after the text and the final zero link come from that. A
    // six-byte SYS 2061 line at $0801 links to $0801 + 4 + 6 + 1 = $080C.
    auto ram = std::make_unique<std::array<std::uint8_t, 0x10000>>();
    Addr at = 0x0801;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto next = static_cast<Addr>(at + 4 + lines[i].size() + 1);
        const Addr link = (i == 0 && link_override) ? *link_override : next;
        (*ram)[at] = morvi::lo(link);
        (*ram)[at + 1u] = morvi::hi(link);
        (*ram)[at + 2u] = static_cast<std::uint8_t>(10 * (i + 1));
        // Only the low byte of the line number is written; the high byte keeps its zero.
        std::copy(lines[i].begin(), lines[i].end(), ram->begin() + at + 4);
        at = next;
    }
    return ram;
}

// Token $9E sits between the two texts, so basic_text("", " 2061") reads as SYS 2061.
Bytes basic_text(std::string_view before, std::string_view after) {
    Bytes out(before.begin(), before.end());
    out.push_back(0x9e);
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

TEST(RunnerKernal, SysAddressOfABasicStub) {
    const Bytes rem{0x8f, ' ', 'H', 'I'};  // REM HI
    struct Case {
        const char* what;
        std::vector<Bytes> lines;
        std::optional<Addr> link;
        std::optional<Addr> sys;
    };
    // A link of $0801 points the first line back at itself, which ends the search before line two.
    // "SYS A" yields nothing even with a later SYS on the same line. 65535 is accepted and 65536
    // is not.
    const Case cases[] = {
        {"10 SYS 2061", {basic_text("", " 2061")}, {}, 2061},
        {"SYS(2061)", {basic_text("", "(2061)")}, {}, 2061},
        {"SYS 2061:REM", {basic_text("", " 2061:\x8f")}, {}, 2061},
        {"after other statements", {basic_text("\x99\"X\":", "2064")}, {}, 2064},
        {"on the second line", {rem, basic_text("", "4096")}, {}, 4096},
        {"a first line whose link does not go forward", {rem, basic_text("", "4096")}, 0x0801, {}},
        {"SYS without a number", {basic_text("", " A")}, {}, {}},
        {"the first SYS decides", {basic_text("", " A:\x9e 2061")}, {}, {}},
        {"beyond 65535", {basic_text("", " 65536")}, {}, {}},
        {"the largest address", {basic_text("", " 65535")}, {}, 65535},
        {"no program", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ram = basic_program(c.lines, c.link);
        EXPECT_EQ(runner::find_sys_address(*ram), c.sys);
    }
}

// A SYS on the seventeenth line is not found; after one REM line is removed it stands on the
// sixteenth and is found.
TEST(RunnerKernal, SysSearchStopsAfterSixteenLinesAndAtTheEndOfMemory) {
    std::vector<Bytes> lines(16, Bytes{0x8f});
    lines.push_back(basic_text("", "2061"));
    EXPECT_FALSE(runner::find_sys_address(*basic_program(lines)));
    lines.erase(lines.begin());
    EXPECT_EQ(runner::find_sys_address(*basic_program(lines)), 2061);

    // A line at the top of memory whose text runs to $FFFF without a terminating 0.
    auto ram = basic_program({Bytes{0x8f}}, 0xfff0);
    std::fill(ram->begin() + 0xfff4, ram->end(), std::uint8_t{' '});
    (*ram)[0xfffc] = 0x9e;
    (*ram)[0xfffe] = '7';
    (*ram)[0xffff] = '3';
    EXPECT_EQ(runner::find_sys_address(*ram), 73);
}

// ---------------------------------------------------------------------------------------------
// The keyboard: GETIN and the interrupt handler

TEST(RunnerKernal, GetinReturnsTheHeldKeyOnEveryCall) {
    // GETIN repeats the held key on every call; it does not wait for a new press. A key with no
    // character, such as {5,5}, is passed over for the next one, {4,7}, which gives $4E. Fire on
    // port 2 types nothing. Each empty call adds one to empty_getin_count.
    struct Case {
        const char* what;
        std::vector<KeyPosition> held;
        std::uint8_t joystick;
        std::uint8_t a;
    };
    const Case cases[] = {
        {"RETURN", {key_return}, 0, 0x0d},
        {"a key without a character, then N", {{5, 5}, {4, 7}}, 0, 0x4e},
        {"nothing", {}, 0, 0},
        {"a key without a character", {{5, 5}}, 0, 0},
        {"fire types nothing", {}, 0x10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(nullptr);
        rig.m->held_keys = c.held;
        rig.m->joystick_port2 = c.joystick;
        for (std::uint32_t call = 1; call <= 3; ++call) {
            ASSERT_TRUE(rig.call(0xffe4));
            EXPECT_EQ(rig.cpu.a, c.a);
            EXPECT_EQ(rig.cpu.z, c.a == 0);
            EXPECT_FALSE(rig.cpu.n);
            EXPECT_FALSE(rig.cpu.c);
            EXPECT_EQ(rig.m->empty_getin_count, c.a == 0 ? call : 0u);
        }
    }
}

// Enters the KERNAL's interrupt handler as the frame interrupt does, with the registers saved.
void enter_irq_handler(Rig& rig, Addr handler) {
    rig.m->ram[0x0314] = morvi::lo(handler);
    rig.m->ram[0x0315] = morvi::hi(handler);
    rig.m->next_irq = 0;
    rig.cpu.i = false;
    rig.cpu.pc = 0x4321;
    rig.cpu.a = 0x11;
    rig.cpu.x = 0x22;
    rig.cpu.y = 0x33;
    rig.cpu.c = true;
    runner::frame_interrupt(*rig.m, rig.cpu);
    ASSERT_EQ(rig.cpu.pc, handler);
    rig.cpu.a = rig.cpu.x = rig.cpu.y = 0;
    rig.cpu.c = false;
    ASSERT_TRUE(runner::serve_kernal_routine(*rig.m, rig.cpu));
    EXPECT_EQ(rig.cpu.pc, 0x4321);
    EXPECT_EQ(rig.cpu.a, 0x11);
    EXPECT_EQ(rig.cpu.x, 0x22);
    EXPECT_EQ(rig.cpu.y, 0x33);
    EXPECT_TRUE(rig.cpu.c);
    EXPECT_FALSE(rig.cpu.i);
    EXPECT_EQ(rig.cpu.sp, 0xf6);
}

// Two interrupts with RETURN held put one character in the buffer at $0277, with $C6 counting one.
// A frame with no key counts as a release, so the next key, {7,4}, adds $20 at $0278.
TEST(RunnerKernal, InterruptHandlerTypesAHeldKeyOncePerPress) {
    Rig rig(nullptr);
    rig.m->held_keys = {key_return};
    enter_irq_handler(rig, 0xea31);
    enter_irq_handler(rig, 0xea31);
    EXPECT_EQ(rig.m->ram[0xc6], 1);
    EXPECT_EQ(rig.m->ram[0x0277], 0x0d);
    // Released, then pressed again: a second character.
    rig.m->held_keys.clear();
    enter_irq_handler(rig, 0xea31);
    rig.m->held_keys = {{7, 4}};
    enter_irq_handler(rig, 0xea31);
    EXPECT_EQ(rig.m->ram[0xc6], 2);
    EXPECT_EQ(rig.m->ram[0x0278], 0x20);
}

// A count of 10 at $C6 means the buffer is full. $0281, the eleventh slot, stays 0, yet key_typed
// is still set.
TEST(RunnerKernal, InterruptHandlerTypesNothingIntoAFullBuffer) {
    Rig rig(nullptr);
    rig.m->ram[0xc6] = 10;
    rig.m->held_keys = {key_return};
    enter_irq_handler(rig, 0xea31);
    EXPECT_EQ(rig.m->ram[0xc6], 10);
    EXPECT_EQ(rig.m->ram[0x0281], 0);
    EXPECT_TRUE(rig.m->key_typed);
}

// Entering at $EA7E or $EA81 only restores the registers; no key is typed.
TEST(RunnerKernal, InterruptExitsRestoreTheRegisters) {
    for (const Addr exit : std::initializer_list<Addr>{0xea7e, 0xea81}) {
        SCOPED_TRACE(exit);
        Rig rig(nullptr);
        rig.m->held_keys = {key_return};
        enter_irq_handler(rig, exit);
        EXPECT_EQ(rig.m->ram[0xc6], 0) << "only $EA31 types";
    }
}

// ---------------------------------------------------------------------------------------------
// The rest of the jump table and the routines

TEST(RunnerKernal, JumpTableServicesWithoutHardware) {
    // MEMTOP returns $A000 and MEMBOT $0800 in X/Y. READST returns status $90 (set to $42 below).
    // SCREEN gives 40 columns and 25 rows, and IOBASE gives $DC00. Every entry costs exactly
    // service_cycles on both the cpu and the machine.
    struct Case {
        Addr entry;
        std::uint8_t a, x, y;
        bool c, z;
    };
    const Case cases[] = {
        {0xff99, 0x55, 0x00, 0xa0, true, true},   // MEMTOP
        {0xff9c, 0x55, 0x00, 0x08, true, true},   // MEMBOT
        {0xffa5, 0x00, 0x66, 0x77, true, true},   // ACPTR
        {0xffb7, 0x42, 0x66, 0x77, true, true},   // READST
        {0xffd8, 0x55, 0x66, 0x77, false, true},  // SAVE writes nothing
        {0xffe1, 0x55, 0x66, 0x77, true, false},  // STOP is never pressed
        {0xffed, 0x55, 40, 25, true, true},       // SCREEN
        {0xfff0, 0x55, 0, 0, true, true},         // PLOT, whatever C
        {0xfff3, 0x55, 0x00, 0xdc, true, true},   // IOBASE
        {0xff81, 0x55, 0x66, 0x77, true, true},   // CINT: nothing
        {0xffea, 0x55, 0x66, 0x77, true, true},   // UDTIM: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("${:04X}", c.entry));
        Rig rig(nullptr);
        rig.m->ram[0x90] = 0x42;
        rig.cpu.a = 0x55;
        rig.cpu.x = 0x66;
        rig.cpu.y = 0x77;
        rig.cpu.c = true;
        rig.cpu.z = true;
        ASSERT_TRUE(rig.call(c.entry));
        EXPECT_EQ(rig.cpu.a, c.a);
        EXPECT_EQ(rig.cpu.x, c.x);
        EXPECT_EQ(rig.cpu.y, c.y);
        EXPECT_EQ(rig.cpu.c, c.c);
        EXPECT_EQ(rig.cpu.z, c.z);
        EXPECT_EQ(rig.cpu.cycles, runner::service_cycles);
        EXPECT_EQ(rig.m->cycles, runner::service_cycles);
    }
}

// With $01 = $37 or $36 the jump table from $FF81 to $FFF3 is trapped; with $35 or $34 it is not.
// $FF82 lies inside the entry at $FF81. $FF7E and $FFF6 fall outside the table.
TEST(RunnerKernal, OnlyTheEntriesOfAVisibleKernalAreTrapped) {
    struct Case {
        std::uint8_t port;
        Addr pc;
        bool served;
    };
    const Case cases[] = {
        {0x37, 0xff81, true},  {0x37, 0xfff3, true},  {0x36, 0xffd2, true},  {0x37, 0xff82, false},
        {0x37, 0xfff6, false}, {0x37, 0xff7e, false}, {0x35, 0xffd2, false}, {0x34, 0xffd2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("${:04X} with $01 = ${:02X}", c.pc, c.port));
        Rig rig(nullptr);
        rig.m->port = c.port;
        rig.cpu.pc = c.pc;
        EXPECT_EQ(runner::serve_jump_table(*rig.m, rig.cpu), c.served);
    }
}

// Each serve puts $1002 on the stack at $01F6/$01F5 with sp $F4, as a JSR from $1000 would leave
// it. A served routine must come back at $1003.
TEST(RunnerKernal, RoutinesCalledDirectly) {
    Rig rig(nullptr);
    // As if called with JSR from $1000: the routine returns to $1003.
    const auto serve = [&](Addr routine) {
        rig.m->ram[0x01f6] = 0x10;
        rig.m->ram[0x01f5] = 0x02;
        rig.cpu.sp = 0xf4;
        rig.cpu.pc = routine;
        const bool served = runner::serve_kernal_routine(*rig.m, rig.cpu);
        if (served) {
            EXPECT_EQ(rig.cpu.pc, 0x1003);
        }
        return served;
    };
    // Screen memory is filled with 1 so that any byte the clearing routines leave alone still
    // shows.
    std::fill(rig.m->ram.begin() + 0x0400, rig.m->ram.begin() + 0x0800, std::uint8_t{1});
    for (const Addr routine : std::initializer_list<Addr>{0xe518, 0xe51b, 0xe544, 0xe55f}) {
        SCOPED_TRACE(routine);
        rig.m->ram[0x0400] = 1;
        ASSERT_TRUE(serve(routine));
        EXPECT_EQ(rig.m->ram[0x0400], 0x20);
    }
    EXPECT_EQ(rig.m->ram[0x07e7], 0x20);
    // Clearing covers exactly $0400..$07E7, 1000 bytes; $07E8 keeps its 1.
    EXPECT_EQ(rig.m->ram[0x07e8], 1) << "1000 characters, not the sprite pointers";

    // The vectors and keyboard columns are spoiled first. After the four routines the IRQ, BRK,
    // NMI, LOAD and SAVE vectors hold the values checked below, and the columns read $7F.
    rig.m->ram[0x0314] = 0;
    rig.m->ram[0x0331] = 0;
    rig.m->keyboard_columns = 0;
    for (const Addr routine : std::initializer_list<Addr>{0xfd15, 0xfda3, 0xe000, 0xff80}) {
        SCOPED_TRACE(routine);
        ASSERT_TRUE(serve(routine));
    }
    EXPECT_EQ(morvi::word(rig.m->ram[0x0314], rig.m->ram[0x0315]), 0xea31);
    EXPECT_EQ(morvi::word(rig.m->ram[0x0316], rig.m->ram[0x0317]), 0xfe66);
    EXPECT_EQ(morvi::word(rig.m->ram[0x0318], rig.m->ram[0x0319]), 0xfe47);
    EXPECT_EQ(morvi::word(rig.m->ram[0x0330], rig.m->ram[0x0331]), 0xf4a5);
    EXPECT_EQ(morvi::word(rig.m->ram[0x0332], rig.m->ram[0x0333]), 0xf6ed);
    EXPECT_EQ(rig.m->keyboard_columns, 0x7f);

    // $35 hides the KERNAL, so $E000 is plain RAM. $DFFF lies below the KERNAL, and $FF81 is left
    // to serve_jump_table.
    rig.m->port = 0x35;
    EXPECT_FALSE(serve(0xe000)) << "RAM without the KERNAL";
    rig.m->port = 0x37;
    EXPECT_FALSE(serve(0xdfff));
    EXPECT_FALSE(serve(0xff81)) << "the jump table is served on its own";
}

// ---------------------------------------------------------------------------------------------
// BASIC

TEST(RunnerKernal, RunContinuesAtTheStubsSysAddress) {
    // At $A871, or at the warm start $E37B with RUN and RETURN waiting in the keyboard buffer
    // ($0277, with a count of 4 at $C6), basic_run jumps to the stub's SYS address. It then adds
    // one to runs and logs the jump. With $01 = $36 BASIC is hidden and nothing happens.
    struct Case {
        const char* what;
        Addr pc;
        std::uint8_t port;
        bool typed_run;
        bool redirected;
    };
    const Case cases[] = {
        {"RUN", 0xa871, 0x37, false, true},
        {"warm start with RUN typed", 0xe37b, 0x37, true, true},
        {"warm start without it", 0xe37b, 0x37, false, false},
        {"RUN without BASIC", 0xa871, 0x36, false, false},
        {"elsewhere", 0xa872, 0x37, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(nullptr);
        const auto& stub = runner_programs::stub::bytes;
        std::copy(stub.begin() + 2, stub.end(), rig.m->ram.begin() + 0x0801);
        rig.m->port = c.port;
        if (c.typed_run) {
            const std::uint8_t run[] = {0x52, 0x55, 0x4e, 0x0d};
            std::copy(std::begin(run), std::end(run), rig.m->ram.begin() + 0x0277);
            rig.m->ram[0xc6] = 4;
        }
        rig.cpu.pc = c.pc;
        std::uint32_t runs = 0;
        const auto run = runner::basic_run(*rig.m, rig.cpu, "boot", runs);
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(*run, c.redirected);
        EXPECT_EQ(runs, c.redirected ? 1u : 0u);
        if (c.redirected) {
            EXPECT_EQ(rig.cpu.pc, 2061);
            EXPECT_EQ(rig.m->log.back(), "RUN (BASIC stub: SYS 2061)");
            EXPECT_EQ(rig.cpu.cycles, runner::service_cycles);
        }
    }
}

// runs already at 16 makes the run fail with an error. The stub with SYS 49152 fails even on a
// first run. A program with no SYS at all is not an error, only not redirected.
TEST(RunnerKernal, RunThatLeadsNowhereFails) {
    Rig rig(nullptr);
    const auto& good = runner_programs::stub::bytes;
    std::copy(good.begin() + 2, good.end(), rig.m->ram.begin() + 0x0801);
    std::uint32_t runs = 16;
    rig.cpu.pc = 0xa871;
    auto run = runner::basic_run(*rig.m, rig.cpu, "boot", runs);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "boot: the BASIC stub does not start a program (SYS 2061)");

    const auto& bad = runner_programs::stub_bad_sys::bytes;
    std::copy(bad.begin() + 2, bad.end(), rig.m->ram.begin() + 0x0801);
    runs = 0;
    rig.cpu.pc = 0xa871;
    run = runner::basic_run(*rig.m, rig.cpu, "boot", runs);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "boot: the BASIC stub does not start a program (SYS 49152)");

    // Without a SYS nothing is redirected.
    std::fill(rig.m->ram.begin() + 0x0801, rig.m->ram.begin() + 0x0900, std::uint8_t{0});
    rig.cpu.pc = 0xa871;
    run = runner::basic_run(*rig.m, rig.cpu, "boot", runs);
    ASSERT_TRUE(run);
    EXPECT_FALSE(*run);
}

// Each listed address returns to BASIC only while $01 = $37. $A871 and $E37C are not among them.
TEST(RunnerKernal, ReturnsToBasicOnlyWhileBasicIsVisible) {
    Rig rig(nullptr);
    for (const Addr pc : std::initializer_list<Addr>{0xa474, 0xa480, 0xa483, 0xa659, 0xa68e, 0xa7ae,
                                                     0xa7e1, 0xe37b, 0xe394, 0xfce2, 0xfe66}) {
        SCOPED_TRACE(pc);
        rig.m->port = 0x37;
        EXPECT_TRUE(runner::returns_to_basic(*rig.m, pc));
        rig.m->port = 0x36;
        EXPECT_FALSE(runner::returns_to_basic(*rig.m, pc));
    }
    rig.m->port = 0x37;
    EXPECT_FALSE(runner::returns_to_basic(*rig.m, 0xa871));
    EXPECT_FALSE(runner::returns_to_basic(*rig.m, 0xe37c));
}

}  // namespace
