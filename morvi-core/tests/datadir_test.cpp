// Configuration and data folders from the environment, the candidate list, reads and the search.
#include "morvi/core/datadir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "morvi/base/fileio.hpp"
#include "morvi/core/title.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace fs = std::filesystem;

namespace {

// The folder variables for one test: those not named are unset, so the machine's own settings
// never leak in.
class EnvScope {
public:
    // The given values are widened here before the testkit scope applies them, so every test sees
    // exactly the folder variables it names.
    explicit EnvScope(testkit::EnvScope::Values values) : scope_(with_others_unset(values)) {}

private:
    // try_emplace adds only names the caller left out. A value the test gives, even an empty
    // string, is kept, and every other folder variable becomes std::nullopt, meaning unset.
    static testkit::EnvScope::Values with_others_unset(testkit::EnvScope::Values values) {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "APPDATA"}) {
            values.try_emplace(name, std::nullopt);
        }
        return values;
    }

    // The whole environment change is held by this one member, so it lasts as long as the
    // EnvScope.
    testkit::EnvScope scope_;
};

using Env = std::map<std::string, std::optional<std::string>>;

// One row of the table: the environment to set, and the config and data folders expected from it.
// std::nullopt means no folder is expected.
struct FolderCase {
    const char* name;
    Env env;
    std::optional<fs::path> config;
    std::optional<fs::path> data;
};

// The rows fix the precedence. A non-empty XDG_CONFIG_HOME beats HOME and APPDATA for config, but
// an empty one is skipped. For data, XDG_DATA_HOME beats HOME, and APPDATA beats HOME. An empty
// HOME still counts and gives relative folders. An empty APPDATA gives the relative config
// "morvi-native" but no data folder.
TEST(Folders, FollowTheEnvironment) {
    const FolderCase cases[] = {
        {"xdg config wins",
         {{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}, {"APPDATA", "/a"}},
         fs::path("/x/morvi-native"),
         fs::path("/a/morvi-native/data")},
        {"empty xdg config falls back to home",
         {{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
         fs::path("/h/.config/morvi-native"),
         fs::path("/h/.local/share/morvi-native/data")},
        {"empty home gives relative folders",
         {{"HOME", ""}},
         fs::path(".config/morvi-native"),
         fs::path(".local/share/morvi-native/data")},
        {"only appdata",
         {{"APPDATA", "/a"}},
         fs::path("/a/morvi-native"),
         fs::path("/a/morvi-native/data")},
        {"xdg data home",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}},
         fs::path("/h/.config/morvi-native"),
         fs::path("/d/morvi-native/data")},
        {"empty appdata gives config but no data",
         {{"APPDATA", ""}},
         fs::path("morvi-native"),
         std::nullopt},
        {"nothing set", {}, std::nullopt, std::nullopt},
    };
    // Each row gets its own scope inside the loop, so no row's variables reach the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvScope scope(c.env);
        EXPECT_EQ(datadir::config_folder(), c.config);
        EXPECT_EQ(data::default_folder(), c.data);
        // The controls.conf path and the modules folder are built under the config folder. Without
        // a config folder, both are std::nullopt.
        if (c.config) {
            EXPECT_EQ(datadir::controls_conf_path(), *c.config / "controls.conf");
            EXPECT_EQ(datadir::modules_folder(), *c.config / "modules");
        } else {
            EXPECT_EQ(datadir::controls_conf_path(), std::nullopt);
            EXPECT_EQ(datadir::modules_folder(), std::nullopt);
        }
    }
}

// A given folder is returned as it is; only std::nullopt falls back to the default built from
// HOME.
TEST(Folders, GivenFolderWinsOverDefaultForImport) {
    EnvScope scope(Env{{"HOME", "/h"}});
    EXPECT_EQ(datadir::data_folder_or_default(fs::path("/given")), fs::path("/given"));
    EXPECT_EQ(datadir::data_folder_or_default(std::nullopt),
              fs::path("/h/.local/share/morvi-native/data"));
}

// Order checked: the default (no folder is given here), then "data" beside the executable in
// a/b/c/d, then in its three ancestors c, b and a, and last the relative "data".
TEST(CandidateFolders, DataBesideExecutableAndThreeAncestors) {
    testkit::TempDir dir;
    fs::create_directories(dir / "a/b/c/d");
    const auto list =
        data::candidate_folders_from(std::nullopt, fs::path("/def"), dir / "a/b/c/d/morvi-app");
    const std::vector<fs::path> expected{"/def",           dir / "a/b/c/d/data", dir / "a/b/c/data",
                                         dir / "a/b/data", dir / "a/data",       "data"};
    EXPECT_EQ(list, expected);
}

// The executable's folder is "/", which has no ancestors, so the walk yields only "/data" before
// the relative "data".
TEST(CandidateFolders, RootExecutableHasNoAncestors) {
    const auto list =
        data::candidate_folders_from(std::nullopt, std::nullopt, fs::path("/morvi-app"));
    const std::vector<fs::path> expected{"/data", "data"};
    EXPECT_EQ(list, expected);
}

// Neighbours are compared with same_path, and only the later one of an equal pair is dropped. Here
// the default "/def/data" equals the given "/def//data/./", so the default goes and the given
// spelling stays.
TEST(CandidateFolders, OnlyConsecutiveDuplicatesAreRemoved) {
    testkit::TempDir dir;
    const auto exe = dir / "morvi-app";
    {
        SCOPED_TRACE("given equal to the default, written differently");
        const auto list = data::candidate_folders_from(fs::path("/def//data/./"),
                                                       fs::path("/def/data"), std::nullopt);
        const std::vector<fs::path> expected{"/def//data/./", "data"};
        EXPECT_EQ(list, expected);
    }
    {
        SCOPED_TRACE("given equal to the executable's data folder, default between");
        // The given folder and the executable's "data" are equal, but the default sits between
        // them, so both stay.
        const auto list = data::candidate_folders_from(dir / "data", fs::path("/def"), exe);
        ASSERT_GE(list.size(), 3u);
        EXPECT_EQ(list[0], dir / "data");
        EXPECT_EQ(list[1], fs::path("/def"));
        EXPECT_EQ(list[2], dir / "data");
    }
    {
        SCOPED_TRACE("a parent component still counts");
        // same_path ignores doubled separators, a trailing slash and a leading "./", but does not
        // resolve "..", so "/a/../b" differs from "/b".
        EXPECT_FALSE(datadir::same_path("/a/../b", "/b"));
        EXPECT_TRUE(datadir::same_path("a//b/", "./a/b"));
    }
}

// With no executable path, the list holds only the relative "data".
TEST(CandidateFolders, WithoutExecutablePathTheWalkAddsNothing) {
    const auto list = data::candidate_folders_from(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(list, std::vector<fs::path>{"data"});
}

// Errors name only the file, followed by "in the game data folder". read_originals reads
// ingame.bin and then f_2.prg, reports the first one that fails, and returns the two in that order
// as first and second.
TEST(ReadDataFile, ErrorNamesTheFileNotThePath) {
    testkit::TempDir dir;
    const auto missing = datadir::read_data_file(dir.path(), "ingame.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "cannot read ingame.bin in the game data folder: No such file or directory");

    ASSERT_TRUE(fileio::write_atomic(dir / "ingame.bin", std::vector<std::uint8_t>{1, 2}));
    const auto originals = datadir::read_originals(dir.path());
    ASSERT_FALSE(originals);
    EXPECT_EQ(originals.error(),
              "cannot read f_2.prg in the game data folder: No such file or directory");
    ASSERT_TRUE(fileio::write_atomic(dir / "f_2.prg", std::vector<std::uint8_t>{3}));
    const auto both = datadir::read_originals(dir.path());
    ASSERT_TRUE(both);
    EXPECT_EQ(both->first, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(both->second, (std::vector<std::uint8_t>{3}));

    // An oversized file is refused unread, with the reader's own wording around the reason.
    ASSERT_TRUE(fileio::write_atomic(dir / "f_2.prg",
                                     std::vector<std::uint8_t>(datadir::data_file_limit + 1)));
    // data_file_limit is 1048576, so one byte more is refused. The datadir reader and the title
    // reader give the same reason; only the datadir one adds "in the game data folder".
    EXPECT_EQ(datadir::read_data_file(dir.path(), "f_2.prg").error(),
              "cannot read f_2.prg in the game data folder: it has more than 1048576 bytes");
    EXPECT_EQ(title::read_data_file(dir.path(), "f_2.prg").error(),
              "cannot read f_2.prg: it has more than 1048576 bytes");
}

TEST(DataFolder, NoFolderErrorText) {
    EXPECT_EQ(datadir::no_data_folder_error(),
              "There is no folder for the game data. Give one with --data DIR.");
}

}  // namespace

namespace {

// The test game's data folder, derived and written as an import would.
void write_test_game_folder(const fs::path& folder) {
    // An ASSERT in this void helper returns only from the helper, so a caller carries on after a
    // failed derivation or write.
    const testkit::TestGame game;
    const auto atg = testkit::TestGame::atg();
    auto files = derive::derive_files(game.image(), testkit::TestGame::title_program(),
                                      std::span<const std::uint8_t>(atg));
    ASSERT_TRUE(files) << files.error();
    for (const auto& f : *files) ASSERT_TRUE(fileio::write_atomic(folder / f.name, f.bytes));
}

// The members depend on the ones declared before them and are initialised in declaration order.
// HOME points into the temporary folder, so complete_ is the default data folder. The fixture is
// skipped unless testkit::shipped_digests is set.
class FindDataFolder : public testing::Test {
protected:
    void SetUp() override {
        if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
        write_test_game_folder(complete_);
    }
    testkit::TempDir dir_;
    fs::path home_ = dir_ / "home";
    fs::path complete_ = home_ / ".local/share/morvi-native/data";
    EnvScope env_{Env{{"HOME", home_.string()}}};
};

// Both with no folder given and with the folder itself given, the search returns the complete
// default.
TEST_F(FindDataFolder, FindsTheCompleteDefaultFolder) {
    EXPECT_EQ(datadir::find_data_folder(std::nullopt), complete_);
    EXPECT_EQ(datadir::find_data_folder(complete_), complete_);
}

// A given folder missing stage1_map.bin yields std::nullopt, not the complete default that also
// exists.
TEST_F(FindDataFolder, GivenIncompleteFolderIsNotReplacedByAnother) {
    const auto incomplete = dir_ / "incomplete";
    write_test_game_folder(incomplete);
    fs::remove(incomplete / "stage1_map.bin");
    EXPECT_EQ(datadir::find_data_folder(incomplete), std::nullopt);
}

}  // namespace
