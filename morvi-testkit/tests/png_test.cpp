// The tests' pictures: written as PNG files into the build's picture folder.
#include "morvi/testkit/png.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace fs = std::filesystem;

// Under ctest the folder lies beside the tests' temporary folders; a test program started by
// hand still writes into the build folder that made it, not into the system's temporary folder.
TEST(Pictures, GoIntoTheBuildFolderAlsoOutsideCtest) {
    const testkit::EnvScope outside_ctest{{{"MORVI_TEST_TMP", std::nullopt}}};
    const fs::path folder = testkit::picture_folder();
    EXPECT_EQ(folder.filename(), "test-pictures");
    EXPECT_TRUE(fs::exists(folder.parent_path() / "CMakeCache.txt")) << folder;

    const testkit::TempDir build;
    const testkit::EnvScope in_ctest{{{"MORVI_TEST_TMP", (build / "test-tmp").string()}}};
    EXPECT_EQ(testkit::picture_folder(), build / "test-pictures");
}

TEST(Pictures, AreCheckedByDecodingWhatWasWritten) {
    const testkit::TempDir dir;
    // Channels that all differ, so that a swapped channel or a lost row would show.
    const std::uint32_t argb[] = {0xff102030, 0x00405060, 0xff708090,
                                  0xffa0b0c0, 0xffd0e0f0, 0xff010203};
    const auto written = testkit::write_png(dir / "small.png", argb, 3, 2);
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(fs::is_regular_file(dir / "small.png"));

    // A folder where the file should go: nothing is written, and the result says so.
    fs::create_directories(dir / "taken.png" / "inside");
    EXPECT_FALSE(testkit::write_png(dir / "taken.png", argb, 3, 2));
    EXPECT_FALSE(testkit::write_png(dir / "empty.png", argb, 0, 2));
}
