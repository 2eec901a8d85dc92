// The disk-image search on a temporary home folder: which folders and files it looks at, in
// which order, where it stops, and what it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "morvi/app/firstrun.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

using test_files::write;

// The same lines that status_lines builds from this title and hint, as the last test checks.
const std::vector<std::string> nothing_found{"NO DISK IMAGE FOUND", "",
                                             "USE CHOOSE FILE OR DROP IT HERE"};

class Search : public testing::Test {
protected:
    void SetUp() override {
        // The test disks match only the shipped digests, so the whole fixture is skipped
        // otherwise.
        if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    }
    // The home folder's part of the search table, without the program's and working folders.
    std::vector<firstrun::SearchFolder> home_folders() {
        // The table's first four entries come from the home folder. Cutting there keeps the
        // program's folder and the working folder out, so results depend only on the temporary
        // home.
        auto folders = firstrun::search_folders();
        folders.resize(4);
        return folders;
    }
    // Each call starts with fresh counters, so earlier walks do not count toward the entry limit.
    std::optional<fs::path> walk(const fs::path& folder, std::uint64_t depth) {
        std::uint64_t visited = 0;
        std::optional<fs::path> modified;
        return firstrun::walk_folder(folder, depth, visited, modified);
    }
    FirstRunReport search() {
        testing::internal::CaptureStdout();
        auto report = firstrun::search_in(home_folders(), data_);
        // Captured so tests can check the line the search prints about what it found.
        stdout_ = testing::internal::GetCapturedStdout();
        return report;
    }
    testkit::TempDir dir_;
    fs::path home_ = dir_ / "home";
    fs::path data_ = dir_ / "data";
    // Declared after home_, so HOME points at the temporary home for the whole test, and
    // USERPROFILE cannot serve as a fallback.
    testkit::EnvScope env_{{{"HOME", home_.string()}, {"USERPROFILE", std::nullopt}}};
    Bytes good_ = testkit::game_d64();
    std::string stdout_;
};

Bytes modified_game() {
    testkit::TestGame game;
    // Inverting one byte keeps a disk that is still recognised as the game but fails the digests,
    // so it counts as a modified copy.
    game.set_byte(0x3000, static_cast<std::uint8_t>(game.byte(0x3000) ^ 0xFF));
    return testkit::game_d64(game);
}

}  // namespace

TEST(HomeFolder, HomeElseUserprofileWhenSetAndNotEmpty) {
    struct Case {
        std::optional<std::string> home, userprofile;
        std::optional<fs::path> expected;
    };
    // HOME wins when set and not empty. An empty value counts as unset and falls back to
    // USERPROFILE, and with both empty or unset there is no home folder.
    const Case cases[] = {
        {"/h", "/u", fs::path("/h")},
        {"", "/u", fs::path("/u")},
        {std::nullopt, "/u", fs::path("/u")},
        {"", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)") + " " + c.userprofile.value_or("(unset)"));
        testkit::EnvScope env({{"HOME", c.home}, {"USERPROFILE", c.userprofile}});
        EXPECT_EQ(firstrun::home_folder(), c.expected);
    }
}

TEST(SearchFolders, HomeFoldersThenProgramThenWorkingFolder) {
    testkit::EnvScope env({{"HOME", "/h"}, {"USERPROFILE", std::nullopt}});
    // The depth is how many levels of subfolders are entered. Downloads at depth 2 reaches
    // Downloads/a/b but not a/b/c, and the home folder at depth 0 is searched only for files lying
    // directly in it.
    const std::vector<firstrun::SearchFolder> expected{
        {"/h/Downloads", 2},
        {"/h/Documents", 2},
        {"/h/Desktop", 2},
        {"/h", 0},
        {fs::read_symlink("/proc/self/exe").parent_path(), 1},
        {fs::current_path(), 1},
    };
    EXPECT_EQ(firstrun::search_folders(), expected);
    // USERPROFILE is still unset from the outer scope, so only the program's and the working
    // folder remain.
    testkit::EnvScope no_home({{"HOME", std::nullopt}});
    EXPECT_EQ(firstrun::search_folders().size(), 2u);
}

TEST_F(Search, JudgesOnlyFilesNamedAndSizedLikeDiskImages) {
    const auto g64 = testkit::game_g64();
    struct Case {
        const char* name;
        Bytes bytes;
        bool found;
    };
    // Only a .d64 or .g64 name with a stem, in either case, and a file of a disk image's size is
    // judged. A D64 one byte short, or a G64 under a .d64 name, is skipped.
    const Case cases[] = {
        {"game.D64", good_, true},
        {"game.d64", Bytes(good_.begin(), good_.end() - 1), false},  // 174,847 bytes
        {".d64", good_, false},
        {"d64", good_, false},
        {"game.g64", g64, true},
        {"game.d64", g64, false},  // a G64's size is no D64's
        {"big.g64", Bytes(5'000'000, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / "case";
        fs::remove_all(folder);
        write(folder / c.name, c.bytes);
        EXPECT_EQ(walk(folder, 0), c.found ? std::optional(folder / c.name) : std::nullopt);
    }
}

TEST_F(Search, DepthsOfTheFolderTable) {
    struct Case {
        const char* where;
        bool found;
    };
    const Case cases[] = {
        {"Downloads/a/b/x.d64", true},
        {"Downloads/a/b/c/x.d64", false},
        {"Documents/x.d64", true},
        {"Desktop/a/x.d64", true},
        {"x.d64", true},
        {"Music/x.d64", false},
        {"Documents/.cache/x.d64", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        fs::remove_all(home_);
        fs::remove_all(data_);
        write(home_ / c.where, good_);
        const auto report = search();
        // An empty report means the import succeeded; a failed search reports the nothing-found
        // lines.
        EXPECT_EQ(report, c.found ? FirstRunReport() : FirstRunReport(nothing_found));
        if (c.found) {
            EXPECT_EQ(stdout_, "Found a disk image: " + (home_ / c.where).string() + "\n");
            EXPECT_TRUE(derive::verify_folder(data_).empty());
        }
    }
}

TEST_F(Search, LinkedFoldersAreNeverEntered) {
    write(dir_ / "elsewhere/x.d64", good_);
    fs::create_directories(home_ / "Downloads");
    // The disk is reachable only through the link, so finding nothing shows that links are not
    // followed.
    fs::create_directory_symlink(dir_ / "elsewhere", home_ / "Downloads/linked");
    EXPECT_EQ(search(), FirstRunReport(nothing_found));
}

TEST_F(Search, FilesComeBeforeSubfoldersAndSubfoldersInByteOrder) {
    write(dir_ / "top/sub/a.d64", good_);
    write(dir_ / "top/z.d64", good_);
    // Files in a folder are judged before its subfolders, so z.d64 beats sub/a.d64.
    EXPECT_EQ(walk(dir_ / "top", 1), dir_ / "top/z.d64");

    write(dir_ / "order/a/x.d64", good_);
    write(dir_ / "order/B/y.d64", good_);
    // In byte order 'B' (0x42) sorts before 'a' (0x61), so B/y.d64 is found first.
    EXPECT_EQ(walk(dir_ / "order", 1), dir_ / "order/B/y.d64");
}

TEST_F(Search, UsableImageWinsOverAnEarlierModifiedCopy) {
    write(home_ / "Downloads/hack.d64", modified_game());
    write(home_ / "Desktop/game.d64", good_);
    // Downloads is searched first, but a modified copy does not end the search; the later usable
    // disk is imported.
    EXPECT_EQ(search(), std::nullopt);
    EXPECT_EQ(stdout_, "Found a disk image: " + (home_ / "Desktop/game.d64").string() + "\n");
    EXPECT_TRUE(derive::verify_folder(data_).empty());
}

TEST_F(Search, ModifiedCopyAloneIsNamedInTheReport) {
    write(home_ / "Downloads/game.d64", modified_game());
    // The modified copy's name appears in capitals in the report, and the data folder is never
    // created.
    EXPECT_EQ(search(), FirstRunReport({"FOUND A MODIFIED VERSION: GAME.D64", "",
                                        "USE AN UNMODIFIED DISK IMAGE"}));
    EXPECT_EQ(stdout_, "Found a modified version of the game, not usable: " +
                           (home_ / "Downloads/game.d64").string() + "\n");
    EXPECT_FALSE(fs::exists(data_));
}

TEST_F(Search, StopsAfterTwentyThousandEntries) {
    for (const std::uint64_t filler :
         {firstrun::max_search_entries - 1, firstrun::max_search_entries}) {
        SCOPED_TRACE(filler);
        fs::remove_all(home_);
        fs::create_directories(home_ / "Downloads");
        for (std::uint64_t i = 0; i < filler; ++i) {
            std::ofstream(home_ / "Downloads" / ("f" + std::to_string(i)));
        }
        write(home_ / "Documents/x.d64", good_);
        std::uint64_t visited = 0;
        std::optional<fs::path> modified;
        std::optional<fs::path> found;
        for (const auto& place : home_folders()) {
            // visited is shared across folders, so the filler in Downloads counts toward the same
            // limit as Documents.
            found = firstrun::walk_folder(place.folder, place.depth, visited, modified);
            if (found) break;
        }
        // The image is the entry after the filler: the 20,000th entry is judged, later ones not.
        EXPECT_EQ(found.has_value(), filler + 1 <= firstrun::max_search_entries);
    }
}

TEST_F(Search, WorkerReportsNothingFound) {
    fs::create_directories(home_);
    auto [sender, receiver] = morvi::make_channel<FirstRunReport>();
    testing::internal::CaptureStdout();
    // Runs on this thread, so by the time it returns the report is already waiting in the channel.
    firstrun::search_disk_images(std::move(sender), data_);
    testing::internal::GetCapturedStdout();
    auto polled = receiver.poll();
    ASSERT_EQ(polled.state, morvi::PollState::Ready);
    // The program's and the working folder hold no disk image in a test build.
    EXPECT_EQ(*polled.value, FirstRunReport(nothing_found));
}

TEST(StatusLines, TitleLinesThenAnEmptyLineThenHintLines) {
    EXPECT_EQ(firstrun::status_lines("NO DISK IMAGE FOUND", "USE CHOOSE FILE OR DROP IT HERE"),
              nothing_found);
    // An empty title adds nothing before the empty line, leaving just the empty line and the hint.
    EXPECT_EQ(firstrun::status_lines("", "HINT"), (std::vector<std::string>{"", "HINT"}));
}
