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
