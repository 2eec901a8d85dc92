// The edition's program loader: the depacker's control forms, its end and bound, the SYS line,
// the candidate checks and tail move, and the whole load from D64 and G64 disk images.
#include "morvi/engine_c/decrunch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edition.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/testkit/disk_writer.hpp"
#include "packer.hpp"

namespace engine_c {

namespace {

using decrunch::DecrunchState;
using decrunch::Ending;
using Bytes = std::vector<std::uint8_t>;

#ifdef MORVI_SLV_SHIPPED_DIGEST
// Tests that compare the edition's digest or load it fully run only when the build defines
// MORVI_SLV_SHIPPED_DIGEST; the others skip or expect unknown_version.
constexpr bool shipped_digest = true;
#else
constexpr bool shipped_digest = false;
#endif

// A state whose stream (in the order the depacker takes it, top first) lies directly above
// $0A00, with the output ending at `out_end`.
std::unique_ptr<DecrunchState> stream_state(const Bytes& taken, std::uint8_t first_literals,
                                            std::uint16_t out_end) {
    // The stream's bytes are stored downward from end - 1, so the last byte taken lies at $0A01
    // and reading starts at end: with 3 bytes, end is $0A04 and they sit at $0A03, $0A02 and
    // $0A01. A finished stream leaves read at $0A00; count is the literal run the stub starts
    // with.
    auto s = std::make_unique<DecrunchState>();
    const auto end = static_cast<std::uint16_t>(0x0a01 + taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) s->image[end - 1 - i] = taken[i];
    s->read = end;
    s->out = out_end;
    s->count = first_literals;
    return s;
}

// Masks the address to 16 bits, so wrapped addresses still index inside the image.
std::uint8_t image_at(const DecrunchState& s, int address) {
    return s.image[static_cast<std::size_t>(address & 0xffff)];
}

// The bytes below `out_end` down to the final output position, top first.
Bytes produced(const DecrunchState& s, std::uint16_t out_end) {
    // Walks down from out_end to the final output position, collecting bytes in the order they
    // were written; the result is empty when the output never moved.
    Bytes bytes;
    for (std::uint16_t a = out_end; a != s.out;) {
        --a;
        bytes.push_back(s.image[a]);
    }
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// n bytes counting up from `from`, wrapping past 255.
Bytes count_up(int n, int from = 1) {
    Bytes r;
    for (int i = 0; i < n; ++i) r.push_back(static_cast<std::uint8_t>(from + i));
    return r;
}

struct FormCase {
    const char* name;
    Bytes taken;  // stream, top first
    std::uint8_t first_literals;
    Bytes expected;  // output, top first
};

// Output at $40F0: 240 bytes fit before the output leaves its page.
const FormCase form_cases[] = {
    {"literal run from the stub", {7, 8, 9}, 3, {7, 8, 9}},
    {"pair: two bytes from a short offset", {1, 2, 0x02}, 2, {1, 2, 1, 2}},
    {"triple with two literals after it", {1, 2, 3, 0x42, 3, 7, 8}, 3, {1, 2, 3, 1, 2, 3, 7, 8}},
    {"quad with a one-byte long offset", {1, 2, 3, 4, 0x80, 4}, 4, {1, 2, 3, 4, 1, 2, 3, 4}},
    {"quad whose literal count follows",
     {1, 2, 3, 4, 0xbf, 1, 4, 9},
     4,
     {1, 2, 3, 4, 1, 2, 3, 4, 9}},
    {"counted length of 7", {5, 0xc0, 7, 0, 1}, 1, Bytes(8, 5)},
    {"counted length over a page", {5, 0xc1, 2, 0, 1}, 1, Bytes(259, 5)},
    {"direct length of 5 and a literal", {1, 2, 0xc5, 1, 2, 6}, 2, {1, 2, 1, 2, 1, 2, 1, 6}},
    {"$00 copies exactly 256 literals", concat({{0x00}, count_up(256, 0)}), 0, count_up(256, 0)},
};

// Each case must finish, consume the stream down to $0A00 and rebuild exactly its bytes below
// $40F0. In the last case the $00 control is followed by 256 literals, all of which are taken.
TEST(Depacker, EveryControlFormRebuildsItsBytes) {
    for (const auto& c : form_cases) {
        SCOPED_TRACE(c.name);
        auto s = stream_state(c.taken, c.first_literals, 0x40f0);
        EXPECT_EQ(decrunch::decrunch(*s), Ending::Finished);
        EXPECT_EQ(s->read, 0x0a00);
        EXPECT_EQ(produced(*s, 0x40f0), c.expected);
    }
}

struct OffsetCase {
    const char* name;
    Bytes taken;
    std::uint8_t first_literals;
    std::uint16_t out_end;
    Bytes expected;
};

const Bytes page = count_up(256, 0);  // 0, 1, ..., 255 from the top

const OffsetCase offset_cases[] = {
    {"flag 0: byte $01 is an offset of 1", {9, 0x80, 0x01}, 1, 0x40f0, {9, 9, 9, 9, 9}},
    {"flag 0: byte $00 starts a two-byte offset",
     {1, 2, 3, 0x80, 0x00, 0x03},
     3,
     0x40f0,
     {1, 2, 3, 1, 2, 3, 1}},
    {"flag 1: byte $02 is an offset of 1", concat({{0x00}, page, {0x80, 0x02}}), 0, 0x4000,
     concat({page, Bytes(4, 255)})},
    {"flag 1: byte $01 starts an offset with high byte $01",
     concat({{0x00}, page, {0x80, 0x01, 0x00}}), 0, 0x4000, concat({page, {0, 1, 2, 3}})},
    {"flag 1: byte $00 $FF is an offset of 255", concat({{0x00}, page, {0x80, 0x00, 0xff}}), 0,
     0x4000, concat({page, {1, 2, 3, 4}})},
};

// The flag-1 cases first write 256 literals down from $4000, so the output has left page $40
// before the long offset is read; the flag-0 cases stay within the 240 bytes below $40F0.
TEST(Depacker, LongOffsetsFollowThePageCrossedFlag) {
    for (const auto& c : offset_cases) {
        SCOPED_TRACE(c.name);
        auto s = stream_state(c.taken, c.first_literals, c.out_end);
        EXPECT_EQ(decrunch::decrunch(*s), Ending::Finished);
        EXPECT_EQ(produced(*s, c.out_end), c.expected);
    }
}

// Three literals from $4003 stop at $4000, still in page $40, so crossed stays 0; a fourth lands
// at $3FFF and sets it to 1.
TEST(Depacker, ThePageCrossedFlagIsSetOnceTheOutputLeavesItsPage) {
    auto s = stream_state({1, 2, 3}, 3, 0x4003);
    EXPECT_EQ(decrunch::decrunch(*s), Ending::Finished);
    EXPECT_EQ(s->crossed, 0);
    s = stream_state({1, 2, 3, 4}, 4, 0x4003);
    EXPECT_EQ(decrunch::decrunch(*s), Ending::Finished);
    EXPECT_EQ(s->crossed, 1);
}

TEST(Depacker, AControlByteAt0A01EndsAtTheNextByteTaken) {
    // The first literal run leaves the read position at $0A02; the quad's control byte is
    // taken at $0A01 and its offset would be the byte at $0A00.
    auto s = stream_state({1, 2, 3, 0x80}, 3, 0x40f0);
    // $01 at $0A00 would serve as an offset, so any output beyond the three literals would show it
    // had been taken.
    s->image[0x0a00] = 0x01;
    EXPECT_EQ(decrunch::decrunch(*s), Ending::Finished);
    EXPECT_EQ(produced(*s, 0x40f0), (Bytes{1, 2, 3}));
    EXPECT_EQ(s->read, 0x0a00);
}

// With count and pages as the state is constructed, copy_match leaves both positions and the
// crossed flag unchanged.
TEST(Depacker, ACopyOfNothingMovesNothing) {
    DecrunchState s;
    s.out = 0x4010;
    s.source = 0x5010;
    decrunch::copy_match(s);
    EXPECT_EQ(s.out, 0x4010);
    EXPECT_EQ(s.source, 0x5010);
    EXPECT_EQ(s.crossed, 0);
}

// One page and a count of 5 copy 256 + 5 = 261 bytes downward: $4110 ends at $400B, below page
// $41, so crossed becomes 1 and the page count is used up.
TEST(Depacker, ACopyWithPagesMovesBothEndsToTheBottomOfTheirBlocks) {
    DecrunchState s;
    for (int i = 0; i < 0x200; ++i)
        s.image[static_cast<std::size_t>(0x5000 + i)] = static_cast<std::uint8_t>(i * 3);
    s.out = 0x4110;
    s.source = 0x5110;
    s.count = 5;
    s.pages = 1;
    decrunch::copy_match(s);
    EXPECT_EQ(s.out, 0x4110 - 261);
    EXPECT_EQ(s.source, 0x5110 - 261);
    EXPECT_EQ(s.pages, 0);
    EXPECT_EQ(s.crossed, 1);
    EXPECT_TRUE(
        std::equal(s.image.begin() + s.source, s.image.begin() + 0x5110, s.image.begin() + s.out));
    // The byte just below the copy stays 0: no more than 261 bytes are written.
    EXPECT_EQ(s.image[s.out - 1], 0);
}

TEST(Depacker, AStreamThatStepsOverItsEndIsCutOffByTheBound) {
    // Every byte taken is $00 and every run 256 long: the read position runs through memory
    // without ever taking a byte at $0A00 for a long while.
    DecrunchState s;
    s.read = 0x0a05;
    s.out = 0x8000;
    s.count = 10;
    // The work counter passes work_bound, which ends the loop with TooLong.
    EXPECT_EQ(decrunch::decrunch(s), Ending::TooLong);
    EXPECT_GT(s.work, decrunch::work_bound);
}

struct SysCase {
    const char* text;  // from $0805 on; '#' stands for the SYS token
    std::optional<std::uint16_t> number;
};

const SysCase sys_cases[] = {
    {"# 2064", 2064},
    {"#  2064", 2064},  // spaces between SYS and the digits
    {"#2 064", 2064},   // and between the digits
    {"# 20 64", 2064},
    {"# 2 0 64", 2064},  // the scan reaches $080C, which holds one more digit
    {"# 2 0 6 4", 206},  // ... or a space, which ends it
    {"#      1", 1},
    {"#2064:", 2064},
    {"#2064", 2064},
    {"#1234567", std::nullopt},  // too large
    {"#65535", 65535},
    {"#65536", std::nullopt},
    {"#", std::nullopt},  // no digit
    {"# :2064", std::nullopt},
    {"SYS 2064", std::nullopt},  // the first token is not SYS
};

// Writes each case from $0805, turning '#' into the token $9E, and compares the parsed number or
// its absence.
TEST(SysLine, TheNumberAfterTheFirstToken) {
    for (const auto& c : sys_cases) {
        SCOPED_TRACE(c.text);
        decrunch::Image image{};
        const std::string text = c.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            image[0x0805 + i] = text[i] == '#' ? 0x9e : static_cast<std::uint8_t>(text[i]);
        }
        EXPECT_EQ(decrunch::parse_sys_address(image), c.number);
    }
}

// Base $FFF0 plus index $0F is $FFFF: the low byte comes from $FFFF and the high byte from $0000,
// giving $1234. An all-zero image yields 0.
TEST(SysLine, WordsWrapAtTheTopOfMemory) {
    decrunch::Image image{};
    image[0xffff] = 0x34;
    image[0x0000] = 0x12;
    EXPECT_EQ(decrunch::read_word(image, 0xfff0, 0x0f), 0x1234);
    EXPECT_EQ(decrunch::read_word(image, 0x0830, 0), 0);
}

// The small program with a change of its file.
struct Change {
    const char* name;
    std::function<void(Bytes&)> apply;
    // Whether unpack_program must still accept the file after the edit.
    bool unpacks;
};

// Reads the file byte that loads at a given address, through file_offset.
std::uint8_t file_byte(const Bytes& file, int address) {
    return file[slv_kit::file_offset(static_cast<std::uint16_t>(address))];
}

void put(Bytes& file, std::uint16_t address, std::uint8_t value) {
    file[slv_kit::file_offset(address)] = value;
}
// Low byte first, at address and address + 1.
void put_word(Bytes& file, std::uint16_t address, std::uint16_t value) {
    put(file, address, morvi::lo(value));
    put(file, static_cast<std::uint16_t>(address + 1), morvi::hi(value));
}
// The stream end is the word at $0830/$0831 of the loaded program.
std::uint16_t stream_end(const Bytes& file) {
    return morvi::word(file[slv_kit::file_offset(0x0830)], file[slv_kit::file_offset(0x0831)]);
}

// A file of 63489 bytes is accepted and one of 63490 is not. A change to the load address, the SYS
// number, the stub's instructions or the tail move's instructions rejects the file, while dropping
// the space after SYS does not. The stream end must be above $0A00 and no higher than one above
// the last byte: size + $07FF is one above, as the next test shows, so size + $0800 is two above.
TEST(Candidate, TheStubsBytesAndBoundsAreChecked) {
    const auto program = slv_kit::small_program();
    const Change changes[] = {
        {"unchanged", [](Bytes&) {}, true},
        {"63489 bytes", [](Bytes& f) { f.resize(63489, 0xaa); }, true},
        {"63490 bytes", [](Bytes& f) { f.resize(63490, 0xaa); }, false},
        {"load address $0802", [](Bytes& f) { f[0] = 0x02; }, false},
        {"load address $0901", [](Bytes& f) { f[1] = 0x09; }, false},
        {"SYS 2065", [](Bytes& f) { put(f, 0x080a, '5'); }, false},
        {"SYS 2064 without the space",
         [](Bytes& f) {
             const Bytes line{'2', '0', '6', '4', ':', 0x00};
             std::ranges::copy(line, f.begin() + slv_kit::file_offset(0x0806));
         },
         true},
        {"CLI for SEI", [](Bytes& f) { put(f, 0x0810, 0x58); }, false},
        {"LDX #$FA", [](Bytes& f) { put(f, 0x0812, 0xfa); }, false},
        {"STA to $02", [](Bytes& f) { put(f, 0x0818, 0x02); }, false},
        {"JSR for JMP", [](Bytes& f) { put(f, 0x082a, 0x20); }, false},
        {"LDA abs,X in the tail move", [](Bytes& f) { put(f, 0x0834, 0xbd); }, false},
        {"STA abs,X in the tail move", [](Bytes& f) { put(f, 0x0837, 0x9d); }, false},
        {"second LDA changed", [](Bytes& f) { put(f, 0x083a, 0xa9); }, false},
        {"second STA changed", [](Bytes& f) { put(f, 0x083d, 0x8d); }, false},
        {"stream end $0A00", [](Bytes& f) { put_word(f, 0x0830, 0x0a00); }, false},
        {"stream end $0A01",
         [](Bytes& f) {
             put_word(f, 0x0830, 0x0a01);
             put(f, 0x082d, 0);
         },
         true},
        {"stream end two above the last byte",
         [](Bytes& f) { put_word(f, 0x0830, static_cast<std::uint16_t>(f.size() + 0x0800)); },
         false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        Bytes file = program.file;
        c.apply(file);
        const auto state = decrunch::unpack_program(file);
        EXPECT_EQ(state != nullptr, c.unpacks);
    }
}

// The periodic program's file is exactly 4096 bytes and is accepted; with one byte less it is not
// examined.
TEST(Candidate, AFileOfAtLeast4096BytesIsExamined) {
    const std::array<std::uint8_t, 16> basic{0x0b, 0x08, 0x0a, 0x00, 0x9e, '2',  '0',  '6',
                                             '4',  0,    0,    0,    0,    0xee, 0xee, 0xee};
    Bytes file = slv_kit::periodic_program(basic).file;
    ASSERT_EQ(file.size(), 4096u);
    EXPECT_NE(decrunch::unpack_program(file), nullptr);
    file.pop_back();
    EXPECT_EQ(decrunch::unpack_program(file), nullptr);
}

TEST(Candidate, TheSmallProgramUnpacksToItsImage) {
    const auto program = slv_kit::small_program();
    // Its stream ends one above the file's last byte, as far up as the stub may put it.
    EXPECT_EQ(stream_end(program.file), program.file.size() + 0x07ff);
    const auto state = decrunch::unpack_program(program.file);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(std::ranges::equal(state->image, program.image));
    // A finished unpack leaves read at $0A00 and the output at $0B00.
    EXPECT_EQ(state->read, 0x0a00);
    EXPECT_EQ(state->out, 0x0b00);
}

// A block of $EE unpacks but carries no SYS line and is rejected; the same shape with a SYS 49152
// line is accepted, so the SYS number is not restricted here.
TEST(Candidate, AnUnpackedImageWithoutASysLineIsPassedOver) {
    std::array<std::uint8_t, 16> block{};
    block.fill(0xee);
    EXPECT_EQ(decrunch::unpack_program(slv_kit::periodic_program(block).file), nullptr);
    // The same stream shape with a SYS line of any number in the repeated block.
    const std::array<std::uint8_t, 16> basic{0x0b, 0x08, 0x0a, 0x00, 0x9e, '4',  '9',  '1',
                                             '5',  '2',  0,    0,    0,    0xee, 0xee, 0xee};
    const auto with_sys = slv_kit::periodic_program(basic);
    const auto state = decrunch::unpack_program(with_sys.file);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(std::ranges::equal(state->image, with_sys.image));
    EXPECT_EQ(decrunch::parse_sys_address(state->image), 49152);
}

TEST(TailMove, TheTwoCopiesInterleaveByteByByte) {
    auto program = slv_kit::small_program();
    Bytes file = program.file;
    // The second copy reads one byte ahead of what the first writes: interleaved, it reads
    // each byte before the first copy reaches it.
    put_word(file, 0x0835, 0x0900);
    put_word(file, 0x0838, 0xe000);
    put_word(file, 0x083b, 0xe001);
    put_word(file, 0x083e, 0xe100);
    const auto state = decrunch::unpack_program(file);
    ASSERT_NE(state, nullptr);
    // For y up to 254, $E000 + y holds the source byte and $E100 + y holds 0, the value at $E001 +
    // y before the first copy wrote it.
    for (int y = 0; y < 255; ++y) {
        SCOPED_TRACE(y);
        ASSERT_EQ(image_at(*state, 0xe000 + y), file_byte(file, 0x0900 + y));
        ASSERT_EQ(image_at(*state, 0xe100 + y), 0);
    }
}

// Copying $0900 to $0901 reads each byte just written, so the first byte fills $0900 to $0A00: 256
// writes plus the source byte itself.
TEST(TailMove, AnOverlappingCopySpreadsItsFirstByte) {
    auto program = slv_kit::small_program();
    Bytes file = program.file;
    put_word(file, 0x0835, 0x0900);
    put_word(file, 0x0838, 0x0901);
    const auto state = decrunch::unpack_program(file);
    ASSERT_NE(state, nullptr);
    const std::uint8_t first = file[slv_kit::file_offset(0x0900)];
    for (int a = 0x0900; a <= 0x0a00; ++a) ASSERT_EQ(image_at(*state, a), first) << a;
}

TEST(TailMove, AddressesWrapAtTheTopOfMemory) {
    auto program = slv_kit::small_program();
    Bytes file = program.file;
    put_word(file, 0x083b, 0xff80);  // reads $FF80-$FFFF, then $0000-$007F
    put_word(file, 0x083e, 0xc000);
    put_word(file, 0x0835, 0x0900);
    put_word(file, 0x0838, 0xffc0);  // writes $FFC0-$FFFF, then $0000-$00BF
    const auto state = decrunch::unpack_program(file);
    ASSERT_NE(state, nullptr);
    for (int y = 0; y < 256; ++y) {
        SCOPED_TRACE(y);
        ASSERT_EQ(image_at(*state, 0xffc0 + y), file_byte(file, 0x0900 + y));
    }
    // The second copy read $FFC0-$FFFF and $0000-$007F after the first had written them.
    EXPECT_EQ(image_at(*state, 0xc000 + 0x40), file[slv_kit::file_offset(0x0900)]);
    // $C0FF is the 256th read, from $FF80 + $FF = $007F, which the first copy wrote at step $007F
    // - $FFC0 = $BF modulo $10000.
    EXPECT_EQ(image_at(*state, 0xc0ff), file_byte(file, 0x0900 + 0xbf));
}

// Gives "loaded" on success and the error text otherwise, so results compare as strings.
std::string load_error(const Bytes& disk) {
    const auto result = decrunch::load_slv_program(disk);
    return result ? std::string("loaded") : result.error();
}

const std::string not_the_disk(decrunch::not_the_disk);
const std::string unknown_version(decrunch::unknown_version);

// A short program ahead of the edition on the disk is passed over; from both D64 and G64 the
// result is the full 64 KiB image equal to the edition's.
TEST(Load, TheTestEditionLoadsFromD64AndG64AfterAShortProgram) {
    if (!shipped_digest) GTEST_SKIP() << "the build carries another preview digest";
    const auto& program = slv_kit::edition_program();
    for (const bool g64 : {false, true}) {
        SCOPED_TRACE(g64 ? "G64" : "D64");
        const std::vector<Bytes> files{slv_kit::short_program(), program};
        const auto disk = g64 ? slv_kit::disk_g64(files) : slv_kit::disk_d64(files);
        const auto result = decrunch::load_slv_program(disk);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->size(), 0x10000u);
        EXPECT_TRUE(std::ranges::equal(*result, slv_kit::edition_image()));
    }
}

TEST(Load, TheBuiltInDigestIsTheTestEditions) {
    if (!shipped_digest) GTEST_SKIP() << "the build carries another preview digest";
    EXPECT_EQ(sha256_hex(slv_kit::edition_image()), decrunch::preview_digest())
        << "run morvi_print_slv_digest and commit its output as slv_digest.txt";
}

// Each of the form_count forms occurs at least once in the edition's stream, so a full load
// reaches every one of them.
TEST(Load, TheTestEditionUsesEveryFormOfTheStream) {
    const auto& stream = slv_kit::edition_stream();
    for (std::size_t f = 0; f < slv_kit::form_count; ++f) {
        SCOPED_TRACE(f);
        EXPECT_GT(stream.forms[f], 0);
    }
}

// The small program unpacks first, so its image decides and its digest gives unknown_version even
// with the edition behind it. With its $0818 byte changed to $02, which the candidate checks
// reject, it is passed over and the edition decides.
TEST(Load, TheFirstFileThatUnpacksDecides) {
    const auto small = slv_kit::small_program().file;
    const auto& edition = slv_kit::edition_program();
    EXPECT_EQ(load_error(slv_kit::disk_d64({small, edition})), unknown_version);
    // A file that is passed over is no decision.
    Bytes broken = small;
    broken[slv_kit::file_offset(0x0818)] = 0x02;
    const std::string expected = shipped_digest ? "loaded" : unknown_version;
    EXPECT_EQ(load_error(slv_kit::disk_d64({broken, edition})), expected);
}

// 63489 bytes is still examined, unpacks and gives unknown_version; one byte more is passed over,
// leaving the disk with no program.
TEST(Load, FilesAtTheLengthBoundsAreExaminedOrPassedOver) {
    Bytes longest = slv_kit::small_program().file;
    longest.resize(63489, 0xaa);
    Bytes too_long = longest;
    too_long.push_back(0xaa);
    EXPECT_EQ(load_error(slv_kit::disk_d64({longest})), unknown_version);
    EXPECT_EQ(load_error(slv_kit::disk_d64({too_long})), not_the_disk);
}

TEST(Load, ALoopingStreamIsPassedOver) {
    Bytes file = slv_kit::small_program().file;
    // Nothing but the BASIC line and the stub: the first literal run steps the read position
    // from $0A05 to $09FB, every byte taken after it is a $00 of 256 literals, and no byte is
    // taken at $0A00 for a long while as the read position wraps through memory.
    std::fill(file.begin() + slv_kit::file_offset(0x0840), file.end(), 0);
    put_word(file, 0x0830, 0x0a05);
    put(file, 0x082d, 10);
    put_word(file, 0x0835, 0x0900);
    put_word(file, 0x083b, 0x0940);
    // The work bound turns this stream into a rejection, and a disk holding only this file gives
    // not_the_disk.
    EXPECT_EQ(decrunch::unpack_program(file), nullptr);
    EXPECT_EQ(load_error(slv_kit::disk_d64({file})), not_the_disk);
}

// Bytes of $55, a G64 signature with nothing after it, a disk with only the short program, an
// empty disk and no data at all must each give not_the_disk.
TEST(Load, DisksWithoutTheProgramAreNotTheDisk) {
    const Bytes garbage(174848, 0x55);
    Bytes g64_signature(4000, 0);
    const std::string signature = "GCR-1541";
    std::ranges::copy(signature, g64_signature.begin());
    const Bytes& g64_garbage = g64_signature;
    const Bytes short_disk = slv_kit::disk_d64({slv_kit::short_program()});
    const Bytes empty_disk = slv_kit::disk_d64({});
    for (const Bytes* disk : {&garbage, &g64_garbage, &short_disk, &empty_disk}) {
        EXPECT_EQ(load_error(*disk), not_the_disk);
    }
    EXPECT_EQ(load_error({}), not_the_disk);
}

// The first file's chain links to track 60 sector 0; the load stops there with not_the_disk and
// never reaches the edition.
TEST(Load, AFileThatCannotBeReadEndsTheLoad) {
    std::vector<testkit::DiskFile> files{
        {"BROKEN", 0x82, slv_kit::small_program().file},
        {"EDITION", 0x82, slv_kit::edition_program()},
    };
    testkit::DiskOptions options;
    options.file_faults.push_back({0, testkit::ChainFault::LinkTo, {60, 0}});
    EXPECT_EQ(load_error(testkit::write_d64(files, options)), not_the_disk);
}

// In the 1541 directory $81 marks a sequential file and $82 a program file; the sequential copy of
// the small program, which would otherwise decide with unknown_version, is skipped and the edition
// loads.
TEST(Load, OnlyProgramFilesAreCandidates) {
    if (!shipped_digest) GTEST_SKIP() << "the build carries another preview digest";
    std::vector<testkit::DiskFile> files{
        {"SMALL", 0x81, slv_kit::small_program().file},
        {"EDITION", 0x82, slv_kit::edition_program()},
    };
    EXPECT_EQ(load_error(testkit::write_d64(files)), "loaded");
}

}  // namespace

}  // namespace engine_c
