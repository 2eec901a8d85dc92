// Recognising a hack's file, capturing its memory on the module runner (disks written by
// cc1541 from the test game), VICE snapshots built by hand, and the hacked image of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "make_hacks.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/make.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/text_bytes.hpp"
#include "runner_disks.hpp"
#include "runner_programs/bus_toggle.hpp"

namespace {

using make_test::Bytes;
using make_test::original;
using runner_test::bytes_of;
using runner_test::prg;
using runner_test::ToolFile;
using testkit::text_bytes;

// kind_of casts the variant's index, so this order must follow the alternatives of
// MakeInput::value.
enum class InputKind { Image, Program, Snapshot, Patch, Captured };

InputKind kind_of(const MakeInput& input) { return static_cast<InputKind>(input.value.index()); }

// --- VICE snapshots ---

struct SnapshotModule {
    std::string name;
    std::size_t size;  // header included
    std::uint8_t fill = 0x55;
};

// A 16-byte name field, version bytes 1 and 0, then the size as four little-endian bytes at offset
// 18. That makes a 22-byte header, and the module is padded with `fill` up to `size`. A size under
// 22 cuts into the header itself.
Bytes module_bytes(const SnapshotModule& m) {
    Bytes out(16, 0);
    std::copy(m.name.begin(), m.name.end(), out.begin());
    out.insert(out.end(), {1, 0});
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(m.size >> (8 * k)));
    out.resize(m.size, m.fill);
    return out;
}

// The file header, padding up to `list_at`, then the modules.
Bytes snapshot(std::size_t list_at, const std::vector<SnapshotModule>& modules) {
    // Zero padding up to `list_at` puts the first module where the reader looks for the list.
    Bytes out = text_bytes("VICE Snapshot File\x1a");
    out.resize(list_at, 0);
    for (const auto& m : modules) {
        const auto bytes = module_bytes(m);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// A snapshot whose C64MEM module holds `ram` after the four skipped bytes.
Bytes snapshot_of(std::size_t list_at, const Bytes& ram) {
    // A 30-byte MAINCPU module comes first, so the reader has to step over one module. The 4
    // skipped bytes are fill. Only the low three size bytes are rewritten, because the fourth
    // stays 0 from the 26-byte header.
    Bytes out = snapshot(list_at, {{"MAINCPU", 30}});
    auto mem = module_bytes({"C64MEM", 22 + 4});
    mem.insert(mem.end(), ram.begin(), ram.end());
    mem[18] = static_cast<std::uint8_t>(mem.size());
    mem[19] = static_cast<std::uint8_t>(mem.size() >> 8);
    mem[20] = static_cast<std::uint8_t>(mem.size() >> 16);
    out.insert(out.end(), mem.begin(), mem.end());
    return out;
}

// 22 + 4 + 65,536 = 65,562 bytes is the smallest C64MEM module that holds all memory; one byte
// less counts as too small.
constexpr std::size_t whole_memory_module = 22 + 4 + 0x10000;

// --- Recognition ---

TEST(MakeRecognition, TheFirstRuleThatAppliesDecides) {
    Bytes dump(0x10002, 0x11);
    dump[0] = 0x00;
    dump[1] = 0x00;
    Bytes dump_01 = dump;
    dump_01[1] = 0x01;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string name;
        std::optional<InputKind> kind;  // none: the unrecognized message
    };
    // Rules apply in order. The snapshot signature wins over a .bps name, and a .bps name (any
    // case) wins over 64 KB and over content. 64 KB named .d64 is an image, not a disk. A program
    // is taken at $0820 but not at $0821. A $0801 file with only its load address is refused.
    const Case cases[] = {
        {"a snapshot named .bps", snapshot(37, {{"X", 22}}), "hack.bps", InputKind::Snapshot},
        {"\"BPS1\" under any name", text_bytes("BPS1"), "hack.prg", InputKind::Patch},
        {"an empty .BPS", {}, "HACK.BPS", InputKind::Patch},
        {"a non-patch named .bps", Bytes(0x10000, 1), "x.Bps", InputKind::Patch},
        {"64 KB named .d64", Bytes(0x10000, 1), "hack.d64", InputKind::Image},
        {"a dump of $0000", dump, "dump.bin", InputKind::Image},
        {"a dump from $0100", dump_01, "dump.bin", std::nullopt},
        {"a program at $0820", prg(0x0820, {1}), "1.prg", InputKind::Program},
        {"only a load address $0801", {0x01, 0x08}, "x.prg", std::nullopt},
        {"$01 $09", {0x01, 0x09, 0x00}, "x.prg", std::nullopt},
        {"$00 $00 of another length", {0x00, 0x00, 0x00}, "x", std::nullopt},
        {"a program at $0821", prg(0x0821, {1}), "x.prg", std::nullopt},
        {"nothing", {}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto input = make::recognise_input(c.bytes, c.name);
        if (!c.kind) {
            ASSERT_FALSE(input);
            EXPECT_EQ(input.error(), make::unrecognized_text);
            continue;
        }
        ASSERT_TRUE(input) << input.error();
        EXPECT_EQ(kind_of(*input), *c.kind);
    }
    const auto image = make::recognise_input(dump, "dump.bin");
    ASSERT_TRUE(image);
    EXPECT_EQ(std::get<MakeInput::Image>(image->value).bytes, Bytes(0x10000, 0x11));
}

TEST(MakeRecognition, DiskImagesByNameSignatureOrSize) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string name;
        bool disk;
    };
    // Extensions match in any case but only at the end of the name. The G64 signature counts only
    // when all eight bytes are present. The two sizes mark a disk whatever the name; one byte
    // fewer does not.
    const Case cases[] = {
        {".D64 in capitals", Bytes(10), "HACK.D64", true},
        {".g64", Bytes(10), "hack.g64", true},
        {"the G64 signature", text_bytes("GCR-1541"), "hack", true},
        {"seven bytes of the signature", text_bytes("GCR-154"), "hack", false},
        {"175,531 bytes", Bytes(175531), "hack.bin", true},
        {"206,114 bytes", Bytes(206114), "", true},
        {"175,530 bytes", Bytes(175530), "hack.bin", false},
        {"a name that only contains .d64", Bytes(10), "hack.d64.prg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(make::is_disk_image(c.bytes, c.name), c.disk);
    }
}

TEST(MakeRecognition, DiskPathOpensTheDiskByItsSignatureNotItsName) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string name;
        std::string error;
    };
    // The name only routes the file to the disk path. There, the reader is chosen by signature,
    // and its message comes back prefixed with the file name. 175,531 zero bytes read as a D64
    // with no PRG.
    const Case cases[] = {
        {"a .g64 without the signature goes to the D64 reader", Bytes(10), "hack.g64",
         "hack.g64: not a D64 image (unexpected size 10)"},
        {"a disk by its size alone", Bytes(175531), "hack.bin",
         "hack.bin: the disk has no program file (PRG)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto input = make::recognise_input(c.bytes, c.name);
        ASSERT_FALSE(input);
        EXPECT_EQ(input.error(), c.error);
    }
}

TEST(MakeRecognition, CheckStartedTakesTheEntryOrAStartInstructionAtTheGame) {
    struct Case {
        bool captured;
        std::uint8_t at_0820;
        bool taken;
    };
    // A captured boot is taken whatever $0820 holds. Otherwise only these six byte values at $0820
    // count as the game having started; $EA and $00 do not.
    const Case cases[] = {
        {true, 0x00, true},  {false, 0x78, true}, {false, 0x85, true},  {false, 0xa9, true},
        {false, 0x20, true}, {false, 0x4c, true}, {false, 0xea, false}, {false, 0x00, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.captured << " " << int{c.at_0820});
        BootResult boot;
        boot.ram.assign(0x10000, 0);
        boot.ram[0x0820] = c.at_0820;
        boot.ram[0x1234] = 0x56;
        boot.captured = c.captured;
        // The boot's note is wrapped unchanged into the refusal message.
        boot.note = "idle loop around $1000 (waiting for input)";
        const auto input = make::check_started(boot);
        if (c.taken) {
            // The marker at $1234 shows the whole RAM is handed on as it was.
            ASSERT_TRUE(input) << input.error();
            EXPECT_EQ(std::get<MakeInput::Captured>(input->value).ram, boot.ram);
        } else {
            ASSERT_FALSE(input);
            EXPECT_EQ(input.error(),
                      "the program never started the game (idle loop around $1000 (waiting for "
                      "input)); is this a Dreamhop hack?");
        }
    }
}

TEST(MakeRecognition, ProgramFromBasicRunsAndPassesOnAJumpLeftAtTheGame) {
    // LDA #value; STA $0820; JMP READY: the run ends back in BASIC without an entry.
    const auto program = [](std::uint8_t value) {
        // The same BASIC line as basic_program, followed at $080D by code that stores `value` at
        // $0820 and jumps to $A474.
        return prg(0x0801, {0x0b, 0x08, 0x0a, 0x00,  0x9e, '2',  '0',  '6',  '1',  0x00,
                            0x00, 0x00, 0xa9, value, 0x8d, 0x20, 0x08, 0x4c, 0x74, 0xa4});
    };
    // The run ends in BASIC, but $4C left at $0820 still makes it a captured input.
    const auto jump = make::recognise_input(program(0x4c), "jump.prg");
    ASSERT_TRUE(jump) << jump.error();
    EXPECT_EQ(std::get<MakeInput::Captured>(jump->value).ram[0x0820], 0x4c);

    const auto none = make::recognise_input(program(0xea), "nop.prg");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(),
              "the program never started the game (the program returned to BASIC / reset "
              "($A474)); is this a Dreamhop hack?");

    // A $0801 file with at least one data byte goes to the runner, whose message comes back
    // prefixed with the file name.
    const auto runner_message = make::recognise_input(Bytes{0x01, 0x08, 0x00}, "short.prg");
    ASSERT_FALSE(runner_message);
    EXPECT_EQ(runner_message.error(),
              "short.prg: BASIC program without a SYS call (cannot be started without BASIC)");
}

// --- Snapshots ---

TEST(MakeSnapshot, WalksTheModuleListFrom37ThenFrom45) {
    Bytes ram(0x10000);
    // A changing byte pattern, so data read from a wrong offset would not match.
    for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(i * 3 + 1);
    const Bytes from_37 = snapshot_of(37, ram);
    const Bytes from_45 = snapshot_of(45, ram);
    for (const auto& [what, file] : {std::pair{"37", from_37}, std::pair{"45", from_45}}) {
        SCOPED_TRACE(what);
        const auto found = make::snapshot_memory(file);
        ASSERT_TRUE(found) << found.error();
        EXPECT_TRUE(std::ranges::equal(*found, ram));
    }
}

TEST(MakeSnapshot, Refusals) {
    const std::string none = "VICE snapshot: no C64MEM module found (is it a C64 snapshot?)";
    const std::string small = "VICE snapshot: the C64MEM module is too small (not a C64 snapshot?)";
    // Dropping the last byte makes the C64MEM size run past the file. That ends the walk as "not
    // found", not "too small".
    Bytes beyond = snapshot(37, {{"MAINCPU", 30}, {"C64MEM", whole_memory_module}});
    beyond.pop_back();  // the module's size now runs one byte past the file
    Bytes renamed = snapshot(37, {{"C64MEMX", whole_memory_module}});
    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    };
    // One byte short of the whole memory is too small from either list start. A longer name does
    // not match. A 21-byte MAINCPU, below the header size, stops the walk before C64MEM.
    const Case cases[] = {
        {"65,561 bytes", snapshot(37, {{"C64MEM", whole_memory_module - 1}}), small},
        {"65,561 bytes found from 45", snapshot(45, {{"C64MEM", whole_memory_module - 1}}), small},
        {"no C64MEM", snapshot(37, {{"MAINCPU", 30}, {"VIC-II", 40}}), none},
        {"a longer name", renamed, none},
        {"a size beyond the file", beyond, none},
        {"a size below the header ends the walk",
         snapshot(37, {{"MAINCPU", 21}, {"C64MEM", whole_memory_module}}), none},
        {"58 bytes", Bytes(58, 0), none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = make::snapshot_memory(c.file);
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error(), c.error);
    }
}

// $5000 is kept in both runs. $9FCF goes back to the original only when the construction-set
// signature is present in the snapshot.
TEST(MakeSnapshot, EngineHacksHaveTheirDataRangesRestoredPlainOnesDoNot) {
    Bytes ram = original();
    ram[0x9fcf] = 0x99;  // a run-time byte of the construction-set engine
    ram[0x5000] = 0x98;  // a change of the hack
    for (const bool engine : {false, true}) {
        SCOPED_TRACE(engine);
        Bytes hack = ram;
        if (engine) {
            testkit::TestGame game;
            make_test::plant_construction_set(game);
            const auto planted = game.image();
            // $9936 to $9954 covers both planted pieces of the signature.
            std::copy(planted.begin() + 0x9936, planted.begin() + 0x9955, hack.begin() + 0x9936);
        }
        const auto image =
            make::input_image(MakeInput{MakeInput::Snapshot{snapshot_of(37, hack)}}, original());
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ((*image)[0x5000], 0x98);
        EXPECT_EQ((*image)[0x9fcf], engine ? original()[0x9fcf] : 0x99);
    }
}

// --- The hacked image ---

TEST(MakeInputImage, EachKindGivesItsImage) {
    Bytes hacked = original();
    hacked[0x0100] = 0x01;  // outside the compared range
    hacked[0xfff5] = 0x02;
    hacked[0x1527] = 0x03;  // a run-time byte of the plain game
    hacked[0x4000] = 0x04;
    // Every kind zeroes the bytes outside the compared range. Only the captured kind also restores
    // the plain game's run-time byte.
    Bytes expected_normal = hacked;
    expected_normal[0x0100] = 0;
    expected_normal[0xfff5] = 0;

    const auto image = make::input_image(MakeInput{MakeInput::Image{hacked}}, original());
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(*image, expected_normal);

    const auto captured = make::input_image(MakeInput{MakeInput::Captured{hacked}}, original());
    ASSERT_TRUE(captured) << captured.error();
    Bytes expected_captured = expected_normal;
    expected_captured[0x1527] = original()[0x1527];
    EXPECT_EQ(*captured, expected_captured);

    const Bytes short_target(original().begin(), original().end() - 1);
    // A patch to a 65,535-byte target keeps that size; patch results are not padded.
    const auto patch = make::input_image(
        MakeInput{MakeInput::Patch{bps::create(original(), short_target)}}, original());
    ASSERT_TRUE(patch) << patch.error();
    EXPECT_EQ(patch->size(), 0xffffu);

    const auto program =
        make::input_image(MakeInput{MakeInput::Program{prg(0x0820, {7, 8})}}, original());
    ASSERT_TRUE(program) << program.error();
    EXPECT_EQ((*program)[0x0821], 8);
    // The program is placed into an all-zero image, not into the original, so only its two bytes
    // are nonzero.
    EXPECT_EQ(std::ranges::count(*program, 0), 0x10000 - 2);
}

TEST(MakeInputImage, MessagesOfTheReadersPassThrough) {
    struct Case {
        const char* what;
        MakeInput input;
        std::string error;
    };
    const Case cases[] = {
        {"a non-patch named .bps", MakeInput{MakeInput::Patch{Bytes(40, 1)}},
         "BPS: not a BPS patch"},
        {"an image of another size", MakeInput{MakeInput::Image{Bytes(10)}},
         "the image must be exactly 65536 bytes"},
        {"a snapshot without memory", MakeInput{MakeInput::Snapshot{snapshot(37, {{"X", 22}})}},
         "VICE snapshot: no C64MEM module found (is it a C64 snapshot?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = make::input_image(c.input, original());
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error(), c.error);
    }
    // A program with only a load address is refused; its message is not checked here.
    const auto program =
        make::input_image(MakeInput{MakeInput::Program{prg(0x0820, {})}}, original());
    EXPECT_FALSE(program);
}

// --- Disks booted on the runner ---

const Bytes& fast_loader() {
    static const Bytes program = bytes_of(runner_programs::bus_toggle::bytes);
    return program;
}

TEST(MakeDisk, ALaterProgramIsTakenWhenTheFirstUsesAFastLoader) {
    // When the first boot stops at the fast loader, later programs are tried. The hack's capture
    // holds the entry at $0820, and a plain hack brings no disk files.
    const auto game = make_test::bootable_game();
    const auto disk = runner_test::tool_d64({{"loader", fast_loader()},
                                             {"game", runner_test::prg(0xc000, {1})},
                                             {"hack", make_test::hack_program(game)}});
    const auto prepared = make::prepare_input(original(), disk, "hack.d64");
    ASSERT_TRUE(prepared) << prepared.error();
    const auto& ram = std::get<MakeInput::Captured>(prepared->input.value).ram;
    EXPECT_TRUE(std::equal(std::begin(make_test::entry_and_jam), std::end(make_test::entry_and_jam),
                           ram.begin() + 0x0820));
    EXPECT_TRUE(prepared->disk_files.empty());
}

TEST(MakeDisk, OneCandidateGivesTheFirstBootsMessage) {
    // With no program that starts the game, the message is the one from the first boot, not from
    // the $4000 program.
    const auto disk =
        runner_test::tool_d64({{"loader", fast_loader()}, {"game", runner_test::prg(0x4000, {1})}});
    const auto prepared = make::prepare_input(original(), disk, "hack.d64");
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), runner::fast_loader_text);
}

TEST(MakeDisk, OnlyProgramsZeroToFiveAreBooted) {
    const auto game = make_test::bootable_game();
    // Nine programs are on the disk, but only the first six are booted: a hack sixth in line is
    // found, one seventh in line is not.
    for (const std::size_t hack_at : {5u, 6u}) {
        SCOPED_TRACE(hack_at);
        std::vector<ToolFile> files;
        for (std::size_t i = 0; i < 9; ++i) {
            files.push_back({fmt::format("p{}", i),
                             i == hack_at ? make_test::hack_program(game) : fast_loader()});
        }
        const auto prepared =
            make::prepare_input(original(), runner_test::tool_d64(files), "x.d64");
        if (hack_at == 5) {
            ASSERT_TRUE(prepared) << prepared.error();
            EXPECT_EQ(kind_of(prepared->input), InputKind::Captured);
        } else {
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error(), runner::fast_loader_text);
        }
    }
}

TEST(MakeDisk, AnOlderEngineSeenInAFurtherBootIsNamed) {
    // Not the game at all, but the older engine's code in place.
    Bytes image(0x10000, 0);
    // Bytes unlike the game up to $7800, with the stopping entry at $0820 and the older engine's
    // bytes at $776E. That is enough for a further boot to name the older engine, even though
    // similarity fails.
    for (std::size_t a = 0x0820; a < 0x7800; ++a) image[a] = static_cast<std::uint8_t>(a * 5 + 3);
    std::copy(std::begin(make_test::entry_and_jam), std::end(make_test::entry_and_jam),
              image.begin() + 0x0820);
    const std::uint8_t older[] = {0xa5, 0x1d, 0xf0, 0x03, 0x4c, 0x04, 0x78, 0xa9, 0xfd};
    std::copy(std::begin(older), std::end(older), image.begin() + 0x776e);
    ASSERT_FALSE(make::similarity(original(), image).passes);
    const auto disk = runner_test::tool_d64(
        {{"loader", fast_loader()}, {"older", make_test::basic_program(image, 0x7800)}});
    const auto prepared = make::prepare_input(original(), disk, "older.d64");
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), make::older_engine_text);
}

TEST(MakeDisk, AFirstCaptureUnlikeTheGameIsKeptWhenNoFurtherBootIsTaken) {
    Bytes image(0x10000, 0);
    // The unlike capture comes from the first boot. The later fast loader gives no capture, so the
    // first one is kept despite failing similarity.
    for (std::size_t a = 0x0820; a < 0xc000; ++a) image[a] = static_cast<std::uint8_t>(a * 5 + 3);
    std::copy(std::begin(make_test::entry_and_jam), std::end(make_test::entry_and_jam),
              image.begin() + 0x0820);
    const auto disk = runner_test::tool_d64(
        {{"other", make_test::basic_program(image, 0xc000)}, {"loader", fast_loader()}});
    const auto prepared = make::prepare_input(original(), disk, "other.d64");
    ASSERT_TRUE(prepared) << prepared.error();
    const auto& ram = std::get<MakeInput::Captured>(prepared->input.value).ram;
    EXPECT_EQ(ram[0x9000], image[0x9000]);
    EXPECT_FALSE(make::similarity(original(), ram).passes);
}

TEST(MakeDisk, TheOriginalGameDiskIsRefused) {
    // Runs only with the shipped digests, which mark the testkit's game disk as the original.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const auto prepared = make::prepare_input(original(), testkit::game_d64(), "game.d64");
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), make::original_disk_text);
}

TEST(MakeDisk, AnEngineHackFromAProgramRunHasNoDiskToTakeItsFilesFrom) {
    auto game = make_test::bootable_game();
    make_test::plant_construction_set(game);
    const auto program = make_test::hack_program(game);
    // A construction-set hack needs stage files from a disk. A program file goes to the D64
    // reader, whose size message is returned.
    const auto prepared = make::prepare_input(original(), program, "hack.prg");
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(),
              fmt::format("not a D64 image (unexpected size {})", program.size()));
}

TEST(MakeDisk, AnEngineHackFromADiskBringsItsStageFiles) {
    auto game = make_test::bootable_game();
    make_test::plant_construction_set(game);
    const Bytes stage = prg(0x83f0, {1, 2, 3});
    const Bytes monster = prg(0x7505, {4, 5});
    const auto disk = runner_test::tool_d64({{"hack", make_test::hack_program(game)},
                                             {"stage a", stage},
                                             {"loader", prg(0x0801, {0})},
                                             {"monster a", monster}});
    // The collector takes the $83F0 and $7505 files, keeps names with spaces, drops the $0801
    // loader, and sorts by name.
    const auto prepared = make::prepare_input(original(), disk, "hack.d64");
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->disk_files, (std::vector<DiskFile>{{text_bytes("MONSTER A"), monster},
                                                           {text_bytes("STAGE A"), stage}}));
}

}  // namespace
