// Making a module from the test game's hacks: the patches, the engine and disk-file rules, the
// refusals, and the proof by applying the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "make_hacks.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/make.hpp"
#include "morvi/testkit/game.hpp"
#include "runner_disks.hpp"

namespace {

using make_test::Bytes;
using runner_test::prg;

// The test game's image is built once, kept in a function-local static and handed out by
// reference, so every test compares against the same 64 KB of bytes.
const Bytes& original() {
    static const Bytes image = testkit::TestGame().image();
    return image;
}

// The title program is copied into a vector once and cached the same way, so it can be passed
// wherever the make and apply functions take Bytes.
const Bytes& original_title() {
    static const Bytes title(testkit::TestGame::title_program().begin(),
                             testkit::TestGame::title_program().end());
    return title;
}

// Only the name varies between tests; the other three fields are fixed, so a refusal can come from
// the name alone.
ModuleMeta meta(std::string name = "TEST") {
    return ModuleMeta::create(std::move(name), "ME", "1", "");
}

// Every module is made against the unchanged original image and title. The hacked image goes in as
// MakeInput::Image, and the title, disk files and meta are passed through unchanged.
morvi::Result<Module> make_image(const Bytes& image, std::optional<Bytes> title = std::nullopt,
                                 std::vector<DiskFile> files = {}, ModuleMeta m = meta()) {
    return make::make_module(original(), original_title(), MakeInput{MakeInput::Image{image}},
                             std::move(m), title, std::move(files));
}

// XOR with the nonzero 0x5a always changes the byte at offset 100, so the result differs from the
// original title in exactly that byte, and bytes 0 and 1 stay as they were.
Bytes changed_title() {
    Bytes title = original_title();
    title[100] ^= 0x5a;
    return title;
}

TEST(MakeModule, APlainHackBecomesAnInGamePatchThatGivesTheHackBack) {
    Bytes hacked = original();
    hacked[0x1527] = 0x42;  // a run-time byte, but a dump given as a file keeps it
    hacked[0x5000] ^= 0xff;
    const auto module = make_image(hacked);
    ASSERT_TRUE(module) << module.error();
    EXPECT_EQ(module->meta.base, sha256_hex(original()));
    EXPECT_FALSE(module->meta.engine);
    EXPECT_EQ(module->meta.format, 1u);
    EXPECT_FALSE(module->f2_bps);
    EXPECT_FALSE(module->readme);
    ASSERT_TRUE(module->ingame_bps);
    // Applying the made module to the original reproduces the whole hacked image byte for byte,
    // which is the proof that the in-game patch holds both changes.
    const auto applied = apply::apply_module(*module, original(), original_title());
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(applied->image, hacked);
}

// A change in the title alone yields only the f2 patch. An absent title and one identical to the
// original both count as no change and get the same refusal.
TEST(MakeModule, OnlyTheTitleProgramChanged) {
    const auto title_only = make_image(original(), changed_title());
    ASSERT_TRUE(title_only) << title_only.error();
    EXPECT_FALSE(title_only->ingame_bps);
    ASSERT_TRUE(title_only->f2_bps);

    const std::string identical =
        "the input is identical to the original game data: nothing to make a module from";
    for (const auto& title : {std::optional<Bytes>{}, std::optional<Bytes>{original_title()}}) {
        SCOPED_TRACE(title.has_value());
        const auto none = make_image(original(), title);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error(), identical);
    }
}

TEST(MakeModule, Refusals) {
    Bytes dissimilar = original();
    // 31,719 of the 63,441 compared bytes kept: one short of half.
    std::size_t to_change = 63441 - 31719;
    // XOR with 0x81 never leaves a byte equal. 63441 - 31719 = 31722 consecutive bytes from $0820
    // are changed, which leaves exactly 31719 equal.
    for (std::size_t a = 0x0820; to_change > 0; ++a) {
        dissimilar[a] = static_cast<std::uint8_t>(original()[a] ^ 0x81);
        --to_change;
    }
    // The count is checked first, so the expected "49%" below rests on an exact boundary: 31719 of
    // 63441 is just under half.
    ASSERT_EQ(make::similarity(original(), dissimilar).equal, 31719u);
    testkit::TestGame engine_game;
    // Planting the construction-set signature makes the image an engine hack, and make_image gives
    // it no disk files.
    make_test::plant_construction_set(engine_game);
    Bytes title_at_0c00 = changed_title();
    // Bytes 0 and 1 are the little-endian load address, so 00 0C reads as $0C00.
    title_at_0c00[0] = 0x00;
    title_at_0c00[1] = 0x0c;
    Bytes hacked = original();
    hacked[0x5000] ^= 0xff;
    struct Case {
        const char* what;
        morvi::Result<Module> made;
        std::string error;
    };
    // Each case is made when the array is built; the loop below then checks that it failed with
    // exactly this text.
    const Case cases[] = {
        {"not similar", make_image(dissimilar),
         "the input does not look like a hack of this game (only 49% of the program is the same "
         "as the original)"},
        {"an engine hack without its disk", make_image(engine_game.image()),
         "this hack loads its stage files from the disk while playing (Dreamhop II / "
         "construction-set engine, YBX Dreamhop 2), so it can only be imported from the disk "
         "image (.d64/.g64) that holds them"},
        {"disk files without an engine", make_image(hacked, std::nullopt, {{{'A'}, {1, 2}}}),
         "the program is not a hack of the construction-set engine, but disk files were given"},
        {"a title program at $0C00", make_image(original(), title_at_0c00),
         "the title program does not start with the load address $0801"},
        {"an empty name", make_image(hacked, std::nullopt, {}, meta(" ")),
         "the module needs a name"},
        {"a patch of 65535 bytes",
         make::make_module(original(), original_title(),
                           MakeInput{MakeInput::Patch{
                               bps::create(original(), std::span(original()).first(0xffff))}},
                           meta(), std::nullopt, {}),
         "the modified program image has 65535 bytes, expected 65536"},
    };
    // SCOPED_TRACE names the failing case, since all cases share one assertion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.made);
        EXPECT_EQ(c.made.error(), c.error);
    }
}

TEST(MakeModule, AnOlderEngineIsNamedWhenTheHackIsNotSimilar) {
    // The image is zero outside $0820-$FFEF, and inside that range it holds a*5+3, so it is far
    // from the original. The older-engine bytes at $776E then decide which refusal text appears.
    Bytes image(0x10000, 0);
    for (std::size_t a = 0x0820; a < 0xfff0; ++a) image[a] = static_cast<std::uint8_t>(a * 5 + 3);
    const std::uint8_t older[] = {0xa5, 0x1d, 0xf0, 0x03, 0x4c, 0x04, 0x78, 0xa9, 0xfd};
    std::copy(std::begin(older), std::end(older), image.begin() + 0x776e);
    const auto made = make_image(image);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), make::older_engine_text);
}

TEST(MakeModule, AHackWithoutItsSoundDriverIsMadeAndPlaysWithTheOriginalDriver) {
    Bytes hacked = original();
    // The range $4346-$4A79 is cleared, and one more byte at $7000 makes the hack differ from the
    // original.
    std::fill(hacked.begin() + 0x4346, hacked.begin() + 0x4a7a, 0);
    hacked[0x7000] ^= 0xff;
    const auto module = make_image(hacked);
    ASSERT_TRUE(module) << module.error();
    const auto applied = apply::apply_module(*module, original(), original_title());
    ASSERT_TRUE(applied) << applied.error();
    // After applying the module, $41C0-$5FFF equals the original, so the cleared bytes come back
    // from the original. The change at $7000 still survives.
    EXPECT_TRUE(std::equal(applied->image.begin() + 0x41c0, applied->image.begin() + 0x6000,
                           original().begin() + 0x41c0));
    EXPECT_EQ(applied->image[0x7000], hacked[0x7000]);
}

TEST(MakeModule, FromADiskOfAnEngineHackWithItsStageFiles) {
    auto game = make_test::bootable_game();
    make_test::plant_construction_set(game);
    // The stage file is a PRG with load address $83F0 and three data bytes. It goes onto the disk
    // next to the hack program.
    const Bytes stage = prg(0x83f0, {1, 2, 3});
    const auto disk =
        runner_test::tool_d64({{"hack", make_test::hack_program(game)}, {"stage a", stage}});
    const auto module =
        make::make_from_input(original(), original_title(), disk, "hack.d64", std::nullopt, meta());
    ASSERT_TRUE(module) << module.error();
    EXPECT_EQ(module->meta.engine, "b");
    EXPECT_EQ(module->meta.format, 2u);
    // The stage file is kept with the upper-case name bytes "STAGE A" and its full PRG contents.
    EXPECT_EQ(module->disk_files,
              (std::vector<DiskFile>{{{'S', 'T', 'A', 'G', 'E', ' ', 'A'}, stage}}));
    EXPECT_TRUE(container::check_meta(module->meta));
}

TEST(MakeModule, FromAProgramFileAndItsNameCheckComesAfterRecognition) {
    auto game = make_test::bootable_game();
    const auto program = game.ingame_program();
    const auto module =
        make::make_from_input(original(), original_title(), program, "1.prg", std::nullopt, meta());
    ASSERT_TRUE(module) << module.error();
    ASSERT_TRUE(module->ingame_bps);

    // Three bytes that are no hack fail with the unrecognised text, not the name error, even
    // though the name is empty. Recognition is checked before the name.
    const auto unnamed = make::make_from_input(original(), original_title(), Bytes{1, 2, 3},
                                               "x.prg", std::nullopt, meta(""));
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error(), make::unrecognized_text);
}

}  // namespace
