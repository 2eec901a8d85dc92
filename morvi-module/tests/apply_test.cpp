// Engine variants of patched images and the code ranges a module changes.
#include "morvi/module/apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "make_hacks.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/testkit/game.hpp"

namespace {

using make_test::MemoryImage;
using make_test::plant;
using make_test::plant_construction_set;
using make_test::plant_ybx;
using make_test::seeded_image;

// Plants four three-byte sequences at $0A5E, $1300, $291B and $302E; on its own, the cases below
// expect detect_variant to report variant 2 for them.
void plant_original(MemoryImage& image) {
    plant(image, 0x0a5e, {0x20, 0x39, 0x0e});
    plant(image, 0x1300, {0x20, 0x0a, 0x1d});
    plant(image, 0x291b, {0xae, 0x6b, 0x07});
    plant(image, 0x302e, {0x8d, 0x31, 0x04});
}

// Overwrites $0A5E and $1300 and plants a routine at $8F21 and a 21-byte block at $8F50. Alone
// this gives variant 6. Together with plant_original's bytes at $291B and $302E it gives 0, and
// with plant_form1 it gives 1.
void plant_hooks(MemoryImage& image) {
    plant(image, 0x0a5e, {0x20, 0x50, 0x8f});
    plant(image, 0x1300, {0x20, 0x21, 0x8f});
    plant(image, 0x8f21, {0x20, 0x0a, 0x1d});
    plant(image, 0x8f50, {0xa6, 0x20, 0xca, 0xbd, 0xdf, 0x8f, 0x8d, 0x9b, 0x0b, 0xbd, 0x9d,
                          0x8f, 0x8d, 0x49, 0x04, 0xbd, 0xbe, 0x8f, 0x8d, 0x9a, 0x0b});
}

// Replaces $291B and $302E and plants routines at $F900 and $F90B. Those routines carry the bytes
// that plant_original puts at $291B and $302E.
void plant_form1(MemoryImage& image) {
    plant(image, 0x291b, {0x20, 0x00, 0xf9});
    plant(image, 0x302e, {0x20, 0x0b, 0xf9, 0x60});
    plant(image, 0xf900, {0xa9, 0x00, 0xa2, 0x10, 0x20, 0x1d, 0x99, 0xae, 0x6b, 0x07, 0x60});
    plant(image, 0xf90b, {0x8d, 0x31, 0x04, 0xa9, 0x00, 0xa2, 0xa0});
}

// Each case starts from a fresh image seeded with 11, so nothing one setup plants leaks into the
// next. Where a case plants twice, the second call overwrites any address both touch.
TEST(ApplyVariant, EachFamilyAndTheOrderOfTheTests) {
    struct Case {
        const char* name;
        void (*setup)(MemoryImage&);
        std::uint8_t variant;
    };
    const Case cases[] = {
        {"nothing known", [](MemoryImage&) {}, 6},
        {"original", plant_original, 2},
        {"ybx", plant_ybx, 5},
        {"ybx over the original",
         [](MemoryImage& i) {
             // The ybx bytes are planted last, so they win wherever both setups write.
             plant_original(i);
             plant_ybx(i);
         },
         5},
        {"construction set", plant_construction_set, 4},
        // Both engines claim $9936, so the nearest to carrying both is the ybx code with the
        // construction set's jump at $9952: the earlier test wins.
        {"ybx with the construction set's jump",
         [](MemoryImage& i) {
             // The construction set goes first and ybx overwrites the shared $9936. Only the
             // construction set's jump at $9952 survives.
             plant_construction_set(i);
             plant_ybx(i);
         },
         5},
        {"hooks with the original instructions",
         [](MemoryImage& i) {
             // plant_hooks overwrites $0A5E and $1300 but leaves the original bytes at $291B and
             // $302E in place.
             plant_original(i);
             plant_hooks(i);
         },
         0},
        {"hooks with the routine at $F900",
         [](MemoryImage& i) {
             plant_hooks(i);
             plant_form1(i);
         },
         1},
        {"hooks without either form", plant_hooks, 6},
        {"hooks but one byte of the routine differs",
         [](MemoryImage& i) {
             plant_original(i);
             plant_hooks(i);
             // $8F64 is the last byte of the 21-byte block at $8F50. Flipping it breaks the exact
             // match, so the image falls back to 6.
             i[0x8f64] ^= 0xff;
         },
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage image = seeded_image(11);
        c.setup(image);
        EXPECT_EQ(apply::detect_variant(image), c.variant);
    }
    // No family is named for variant 3, so it reads as "unknown".
    EXPECT_STREQ(apply::variant_family(0), "Brickwerk 1989");
    EXPECT_STREQ(apply::variant_family(4), "4K8 Construction-Set");
    EXPECT_STREQ(apply::variant_family(3), "unknown");
}

// A run of $0B20..$0B70 yields {$0B20, 6} and {$0B6B, 6}. That means one code area ends at $0B25
// and the next starts at $0B6B. Changed bytes outside the areas are dropped, and runs are never
// merged across an unchanged byte.
TEST(ApplyChangedCode, RunsCutToTheCodeAreasAndJoined) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> differ;  // inclusive runs
        std::vector<CodeRange> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"only outside the code", {{0x3614, 0x41bf}}, {}},
        {"last byte of an area", {{0x0b25, 0x0b25}}, {{0x0b25, 1}}},
        {"across a gap between areas", {{0x0b20, 0x0b70}}, {{0x0b20, 6}, {0x0b6b, 6}}},
        {"two runs in one area stay two",
         {{0x0900, 0x0901}, {0x0903, 0x0903}},
         {{0x0900, 2}, {0x0903, 1}}},
        {"areas one byte apart stay apart", {{0x2194, 0x2198}}, {{0x2194, 3}, {0x2198, 1}}},
        {"a run over three areas", {{0x2040, 0x2042}}, {{0x2041, 2}}},
        {"the sound driver",
         {{0x4346, 0x4a79}},
         {{0x4346, 0x487e - 0x4346 + 1}, {0x4882, 0x4a79 - 0x4882 + 1}}},
    };
    // The same seed-12 image is the original for every case; each case patches its own copy.
    const MemoryImage original = seeded_image(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage patched = original;
        for (const auto& [first, last] : c.differ) {
            // XOR with the nonzero 0x5a changes every byte in the inclusive run, so each listed
            // address really differs.
            for (std::size_t a = first; a <= last; ++a) patched[a] ^= 0x5a;
        }
        EXPECT_EQ(apply::changed_code_ranges(original, patched), c.expected);
    }
}

// code_changes removes the variant's data ranges from applied.changed. Only variant and changed
// are set, so nothing else of AppliedModule takes part.
TEST(ModuleCodeChanges, TheFamilysDataRangesAreSubtracted) {
    struct Case {
        const char* name;
        std::uint8_t variant;
        std::vector<CodeRange> changed;
        std::vector<CodeRange> expected;
    };
    // For variant 4, the sample keeps only {$4346, 10}, which lies inside the sound driver.
    // Variants 2 and 6 return it unchanged.
    const std::vector<CodeRange> sample{{0x0a5e, 3}, {0x4346, 10}, {0x9600, 4}};
    // The edge cases for variant 4 expect bytes from $41C0 through $4A79 to survive. The ybx case
    // expects $0996–$0998, $0A59–$0A5A, $0AA5–$0AA7, $0AE4, $0AFF and $0B0F to be cut from
    // $0990..$0B0F.
    const Case cases[] = {
        {"hooks keep only the opcode at $0A5E", 0, {{0x0a5e, 3}}, {{0x0a5e, 1}}},
        {"form 1 as the hooks",
         1,
         {{0x0a5e, 3}, {0x08d0, 3}},
         {{0x0a5e, 1}, {0x08d0, 1}, {0x08d2, 1}}},
        {"construction set keeps the sound driver alone", 4, sample, {{0x4346, 10}}},
        {"construction set at the driver's edges",
         4,
         {{0x41b0, 0x20}, {0x4a70, 0x20}},
         {{0x41c0, 0x10}, {0x4a70, 0x0a}}},
        // The ybx table is not ascending: $0B0F comes before $0996 and must still be cut.
        {"ybx cuts in stored order",
         5,
         {{0x0990, 0x180}},
         {{0x0990, 6},
          {0x0999, 0xc0},
          {0x0a5b, 0x4a},
          {0x0aa8, 0x3c},
          {0x0ae5, 0x1a},
          {0x0b00, 0x0f}}},
        {"original keeps everything", 2, sample, sample},
        {"unknown keeps everything", 6, sample, sample},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppliedModule applied;
        applied.variant = c.variant;
        applied.changed = c.changed;
        EXPECT_EQ(module::code_changes(applied), c.expected);
    }
}

// The player's data as the test game holds it, and a module of it built in place.
struct ApplyModule : testing::Test {
    // The unpatched in-game image and title program serve as the base of every module built below.
    const testkit::TestGame game;
    const MemoryImage ingame = game.image();
    const MemoryImage title = MemoryImage(testkit::TestGame::title_program().begin(),
                                          testkit::TestGame::title_program().end());

    // A null pointer leaves that patch out of the module. meta.base is the SHA-256 hex of the
    // unpatched image, which is what apply_module checks against.
    Module module_of(const MemoryImage* image, const MemoryImage* title_program) const {
        Module m;
        m.meta.name = "Test";
        m.meta.base = sha256_hex(ingame);
        if (image) m.ingame_bps = bps::create(ingame, *image);
        if (title_program) m.f2_bps = bps::create(title, *title_program);
        return m;
    }
};

// With only a title patch, the image, the empty change list and the variant all match the
// unpatched game. The id still has 16 characters.
TEST_F(ApplyModule, OnlyATitlePatchKeepsTheImage) {
    MemoryImage new_title = title;
    new_title.back() ^= 0x01;
    const auto applied = apply::apply_module(module_of(nullptr, &new_title), ingame, title);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(applied->image, ingame);
    EXPECT_EQ(applied->title, new_title);
    EXPECT_TRUE(applied->changed.empty());
    EXPECT_EQ(applied->variant, apply::detect_variant(ingame));
    EXPECT_EQ(applied->id.size(), 16u);
}

// The cases run in the order apply_module checks them. Each error is matched as a prefix, so
// detail after it, such as the BPS reason, is free.
TEST_F(ApplyModule, RefusalsInTheirOrder) {
    MemoryImage short_image(ingame.begin(), ingame.end() - 1);
    // 63489 bytes is two load-address bytes plus $0801..$FFFF, which is 63487 bytes. This is the
    // largest title accepted; one byte more is refused.
    MemoryImage fits(apply::max_title_program, 0x00);
    fits[0] = 0x01;
    fits[1] = 0x08;
    MemoryImage too_long = fits;
    too_long.push_back(0x00);
    // A title holding only its load address is refused with the load-address message.
    const MemoryImage two_bytes{0x01, 0x08};
    const MemoryImage wrong_address{0x00, 0x08, 0x00};

    struct Case {
        const char* name;
        Module module;
        const char* error;  // nullptr: accepted
    };
    Module upper_base = module_of(nullptr, nullptr);
    // The base comparison is case-sensitive, so the upper-cased hash counts as another game
    // version.
    for (auto& c : upper_base.meta.base) c = static_cast<char>(std::toupper(c));
    Module broken_patch = module_of(&ingame, nullptr);
    // Flipping the last byte of a patch makes bps report an error, which apply_module prefixes
    // with the patch's kind.
    broken_patch.ingame_bps->back() ^= 0xff;
    Module broken_title = module_of(nullptr, &title);
    broken_title.f2_bps->back() ^= 0xff;
    const Case cases[] = {
        {"base in upper case", upper_base,
         "this module was made for a different version of the game data"},
        {"damaged image patch", broken_patch, "ingame patch: BPS: "},
        {"image of 65535 bytes", module_of(&short_image, nullptr),
         "the patched program image has 65535 bytes, expected 65536"},
        {"damaged title patch", broken_title, "title patch: BPS: "},
        {"title of 63489 bytes", module_of(nullptr, &fits), nullptr},
        {"title of 63490 bytes", module_of(nullptr, &too_long),
         "the title program does not fit into 64K"},
        {"title of 2 bytes", module_of(nullptr, &two_bytes),
         "the title program does not start with the load address $0801"},
        {"title loading elsewhere", module_of(nullptr, &wrong_address),
         "the title program does not start with the load address $0801"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = apply::apply_module(c.module, ingame, title);
        if (!c.error) {
            EXPECT_TRUE(applied) << applied.error();
            continue;
        }
        ASSERT_FALSE(applied);
        // rfind with position 0 finds c.error only at the start, which makes this a prefix test.
        EXPECT_EQ(applied.error().rfind(c.error, 0), 0u) << applied.error();
    }
}

TEST_F(ApplyModule, TheIdFollowsTheFilesByNameAndIsTakenBeforeTheRepair) {
    Module m = module_of(nullptr, nullptr);
    m.meta.format = 2;
    // Files are given as B then A. The result lists A first, so files come out sorted by name.
    m.disk_files = {{{'B'}, {1, 2}}, {{'A'}, {3}}};
    const auto first = apply::apply_module(m, ingame, title);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->files.front().name, (MemoryImage{'A'}));

    Module reordered = m;
    std::swap(reordered.disk_files[0], reordered.disk_files[1]);
    reordered.meta.name = "Another name";
    // Swapping the files and changing meta.name keep the id; renaming a file changes it.
    EXPECT_EQ(apply::apply_module(reordered, ingame, title)->id, first->id);
    Module renamed = m;
    renamed.disk_files[0].name = {'C'};
    EXPECT_NE(apply::apply_module(renamed, ingame, title)->id, first->id);

    // An empty sound driver plays as the original but is another module.
    MemoryImage no_driver = ingame;
    // Zeroes the driver at $4346..$4A79; the end iterator at $4A7A is exclusive.
    std::fill(no_driver.begin() + 0x4346, no_driver.begin() + 0x4a7a, 0x00);
    const auto repaired = apply::apply_module(module_of(&no_driver, nullptr), ingame, title);
    ASSERT_TRUE(repaired) << repaired.error();
    EXPECT_EQ(repaired->image, ingame);
    // The repaired image equals the unpatched one, yet its id differs from the module without
    // patches. The id must therefore come from the image before repair.
    EXPECT_NE(repaired->id, apply::apply_module(module_of(nullptr, nullptr), ingame, title)->id);
}

TEST_F(ApplyModule, TheSoundBlockIsRepairedOnlyWhenTheDriverIsEmpty) {
    MemoryImage no_driver = ingame;
    // Garbage across $41C0..$5FFF with an all-zero driver is restored as a whole block.
    std::fill(no_driver.begin() + 0x41c0, no_driver.begin() + 0x6000, 0x77);
    std::fill(no_driver.begin() + 0x4346, no_driver.begin() + 0x4a7a, 0x00);
    const auto repaired = apply::apply_module(module_of(&no_driver, nullptr), ingame, title);
    ASSERT_TRUE(repaired) << repaired.error();
    EXPECT_TRUE(std::equal(repaired->image.begin() + 0x41c0, repaired->image.begin() + 0x6000,
                           ingame.begin() + 0x41c0));

    MemoryImage one_byte = no_driver;
    // One nonzero driver byte is enough for the patched image to be kept as it is, with its
    // changes reported.
    one_byte[0x4a79] = 0x01;
    const auto kept = apply::apply_module(module_of(&one_byte, nullptr), ingame, title);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->image, one_byte);
    EXPECT_FALSE(kept->changed.empty());
}

// The id of an image whose byte at address a is a mod 256, the title 01 08 "TITLE", the files
// "A" (empty) and "B" ("xy") and engine "b", as tests/data/module_id_golden.sh computes it with
// printf and sha256sum.
TEST(ApplyModuleId, MatchesAnIdComputedOutsideTheProgram) {
    // Each byte equals its address mod 256, as the golden script writes it.
    MemoryImage image(0x10000);
    for (std::size_t a = 0; a < image.size(); ++a) image[a] = static_cast<std::uint8_t>(a);
    const MemoryImage title{0x01, 0x08, 'T', 'I', 'T', 'L', 'E'};
    const std::vector<DiskFile> files{{{'A'}, {}}, {{'B'}, {'x', 'y'}}};
    EXPECT_EQ(apply::module_id(image, title, files, "b"), "2dc0a2cf2d54620a");
    // Leaving the engine out gives a different id from engine "b".
    EXPECT_NE(apply::module_id(image, title, files, std::nullopt), "2dc0a2cf2d54620a");
}

}  // namespace
