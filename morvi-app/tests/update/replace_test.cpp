// The program file replaced by its new version: the names beside it, the folders a package
// manager owns, the swap that never leaves the program's name empty, and the failures that
// send the player to the release page or leave the program as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "morvi/app/update.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "permissions.hpp"
#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace install_outcome;

using test_files::read_or_empty;

// Three bytes unlike the fixture's "OLD", so reading a path shows which version sits there.
const update::Bytes new_program = {'N', 'E', 'W'};

// Each test gets a fresh temporary folder holding the program "game", with content "OLD" and mode
// 0750.
class Replace : public testing::Test {
protected:
    testkit::TempDir dir_;
    // A program file the user has named game.
    fs::path program_ = dir_ / "game";

    void SetUp() override {
        std::ofstream(program_) << "OLD";
        // An unusual mode lets the tests see that the replaced program keeps the old file's
        // permission bits.
        fs::permissions(program_, fs::perms(0750));
    }
    // Lists the folder's entry names, sorted because directory_iterator gives no order. Any
    // leftover file then shows up in the comparisons.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            out.push_back(e.path().filename().string());
        }
        std::ranges::sort(out);
        return out;
    }
};

// The new file is a hidden ".name.new" and the old one is "name.old", both in the program's own
// folder.
TEST(ReplacePaths, NewAndOldFilesSitBesideTheProgram) {
    EXPECT_EQ(update::new_program_path("/opt/x/game"), fs::path("/opt/x/.game.new"));
    EXPECT_EQ(update::old_program_path("/opt/x/game"), fs::path("/opt/x/game.old"));
    EXPECT_EQ(update::new_program_path("/opt/x/morvi-app"), fs::path("/opt/x/.morvi-app.new"));
}

// Folders must match whole path components. "/usr/binx", "/usr/lib64" and "/usr/local/bin" do not
// count, and neither does the relative "usr/bin". Store and snap paths count at any depth below
// their root.
TEST(ReplacePaths, PackageManagedFoldersCompareWholeComponents) {
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/morvi-app", true},        {"/usr/binx/morvi-app", false},
        {"/usr/lib/morvi/morvi-app", true},  {"/usr/libexec/morvi-app", true},
        {"/usr/sbin/morvi-app", true},       {"/bin/morvi-app", true},
        {"/sbin/morvi-app", true},           {"/nix/store/abc-morvi/bin/morvi-app", true},
        {"/snap/morvi/1/morvi-app", true},   {"/app/bin/morvi-app", true},
        {"/usr/local/bin/morvi-app", false}, {"/home/anna/games/morvi-app", false},
        {"/usr/lib64/morvi-app", false},     {"/application/morvi-app", false},
        {"usr/bin/morvi-app", false},
    };
    for (const auto& [path, managed] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(update::is_package_managed(path), managed);
    }
}

TEST_F(Replace, TheNewProgramTakesThePlaceAndTheOldOneStaysAsideUntilTheNextStart) {
    // A new file an interrupted update left behind is written over.
    std::ofstream(update::new_program_path(program_)) << "a much longer leftover";
    // The leftover is longer than "NEW", so reading back exactly "NEW" shows the file was written
    // anew, not written over from its start.
    EXPECT_EQ(update::replace_program(program_, new_program), update::InstallOutcome{Installed{}});
    EXPECT_EQ(read_or_empty(program_), "NEW");
    EXPECT_EQ(fs::status(program_).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(read_or_empty(update::old_program_path(program_)), "OLD");
    EXPECT_EQ(names(), (std::vector<std::string>{"game", "game.old"}));

    // remove_leftovers deletes game.old. A second call with nothing to remove changes nothing and
    // does not fail.
    update::remove_leftovers(program_);
    EXPECT_EQ(names(), std::vector<std::string>{"game"});
    update::remove_leftovers(program_);  // nothing left to remove
    EXPECT_EQ(names(), std::vector<std::string>{"game"});
}

// What stands at the new program's name, a link to a file of the user's or a named pipe, goes
// as a name: the new program is neither written through the link nor waits on the pipe.
TEST_F(Replace, WhatStandsAtTheNewProgramsNameIsNeitherFollowedNorWaitedOn) {
    const fs::path mine = dir_ / "notes.txt";
    const fs::path fresh = update::new_program_path(program_);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a link to a file of the user's", [&] { fs::create_symlink(mine, fresh); }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(fresh.c_str(), 0600), 0); }},
    };
    // Each case restores the program and the user's file, and removes game.old at the end, so the
    // next case starts from the same three names.
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        std::ofstream(program_) << "OLD";
        std::ofstream(mine) << "mine";
        make();
        EXPECT_EQ(update::replace_program(program_, new_program),
                  update::InstallOutcome{Installed{}});
        EXPECT_EQ(read_or_empty(program_), "NEW");
        EXPECT_EQ(fs::status(program_).permissions() & fs::perms::all, fs::perms(0750));
        // The untouched "mine" shows the link was not written through. The names list shows the
        // link or pipe itself is gone.
        EXPECT_EQ(read_or_empty(mine), "mine");
        EXPECT_EQ(names(), (std::vector<std::string>{"game", "game.old", "notes.txt"}));
        update::remove_leftovers(program_);
    }
}

TEST_F(Replace, AnOldFileThatCannotBeRemovedFailsTheSwapAndTheProgramStays) {
    const fs::path old = update::old_program_path(program_);
    // A non-empty folder at game.old cannot be removed, so the swap fails with the EEXIST text.
    // game keeps "OLD", and no ".game.new" is left behind.
    fs::create_directories(old / "inside");
    const auto outcome = update::replace_program(program_, new_program);
    const auto* failed = std::get_if<Failed>(&outcome);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "could not install the new version: File exists");
    EXPECT_EQ(read_or_empty(program_), "OLD");
    EXPECT_EQ(names(), (std::vector<std::string>{"game", "game.old"}));
}

TEST_F(Replace, AFolderThatIsGoneFailsTheSave) {
    // The program's folder does not exist, so the failure comes at the save step and carries the
    // system's reason.
    const auto outcome = update::replace_program(dir_ / "gone" / "game", new_program);
    EXPECT_EQ(outcome, update::InstallOutcome{
                           Failed{"could not save the new version: No such file or directory"}});
}

TEST_F(Replace, AFolderThePlayerMayNotWriteAsksForTheReleasePageAndLeavesNothing) {
    // Without write access to the folder, and with root's permission bypass given up on the test
    // thread, the outcome is OpenPage rather than Failed. The folder is made writable again right
    // away so the temporary folder can be removed.
    fs::permissions(dir_.path(), fs::perms(0555));
    update::InstallOutcome outcome;
    update_test::with_file_permissions_binding(
        [&] { outcome = update::replace_program(program_, new_program); });
    fs::permissions(dir_.path(), fs::perms(0755));
    EXPECT_EQ(outcome, update::InstallOutcome{OpenPage{}});
    EXPECT_EQ(read_or_empty(program_), "OLD");
    EXPECT_EQ(names(), std::vector<std::string>{"game"});
}

TEST(ProgramPath, IsTheRunningExecutable) {
    // The path comes back as an error string on failure, and it is printed so the cause shows.
    const auto path = update::program_path();
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_TRUE(fs::is_regular_file(*path));
}

}  // namespace
