// The shipped digests file must describe the test game, or the import refuses the kit's disks.
#include "morvi/testkit/digests.hpp"

#include <gtest/gtest.h>

#include <map>

#include "morvi/extract/builtin_digests.hpp"

namespace testkit {
namespace {

TEST(BuiltinDigests, MatchTheTestGame) {
    // Without the shipped digests file there is nothing to compare, so the test is skipped.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with another digests file";
    const auto fire_jump = hex_bytes(digests::fire_jump_routine);
    const std::map<std::string_view, std::string_view> built_in{
        {"file1", digests::file1},
        {"file2", digests::file2},
        {"image", digests::image},
        {"disk1", digests::disk1},
        {"disk2", digests::disk2},
        {"atg.prg", digests::atg_prg},
        {"collision_table.bin", digests::collision_table_bin},
        {"colortable.bin", digests::colortable_bin},
        {"f_2.prg", digests::f_2_prg},
        {"ingame.bin", digests::ingame_bin},
        {"stage1_map.bin", digests::stage1_map_bin},
        {"stage_palettes.bin", digests::stage_palettes_bin},
        {"title_koala.bin", digests::title_koala_bin},
        {"fire_jump_routine", fire_jump},
    };
    const auto kit = kit_digests();
    // Equal counts plus each kit key being found below catch both extra and missing keys, unless
    // the kit repeats a key.
    ASSERT_EQ(kit.size(), built_in.size());
    bool all_match = true;
    for (const auto& line : kit) {
        const auto it = built_in.find(line.key);
        ASSERT_NE(it, built_in.end()) << line.key;
        // Mismatches are recorded as failures without stopping the test, so one run reports every
        // changed digest.
        if (it->second != line.digest) {
            ADD_FAILURE() << line.key << " is " << it->second
                          << " in the digests file, the kit gives " << line.digest;
            all_match = false;
        }
    }
    // The whole replacement text is printed once, after all the mismatches have been listed.
    if (!all_match) {
        ADD_FAILURE() << "The test game changed. If that was meant, replace "
                         "morvi-extract/builtin_digests.txt with the output of "
                         "morvi_print_digests and commit it with the reason:\n"
                      << digests_file_text();
    }
}

}  // namespace
}  // namespace testkit
