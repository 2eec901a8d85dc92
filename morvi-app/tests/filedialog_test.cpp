// The open-file dialog through fake chooser programs on a test PATH that record their
// arguments: what they are asked, what a choice and a cancel give, and the fall-back order.
#include "morvi/app/filedialog.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>

#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;

namespace {

// A chooser script: writes each argument on a line of its own into `log`, prints `output`
// and exits with `status`.
void write_chooser(const fs::path& folder, const std::string& name, const fs::path& log,
                   const std::string& output, int status) {
    const auto path = folder / name;
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "'; done\n"
           << "printf '%s' '" << output << "'\n"
           << "exit " << status << "\n";
    // The script is closed, and so flushed, before it is made runnable; a chooser started from a
    // half-written file would fail.
    script.close();
    // Only the owner's execute bit is needed for the PATH lookup to run the script as a program.
    fs::permissions(path, fs::perms::owner_all);
}

using test_files::read_or_empty;

// Each test gets its own temporary folder holding a bin folder for fake choosers, a home folder
// and the argument log.
class FileDialog : public testing::Test {
protected:
    testkit::TempDir dir_;
    fs::path bin_ = dir_ / "bin";
    fs::path home_ = dir_ / "home";
    fs::path log_ = dir_ / "log.txt";
    void SetUp() override {
        fs::create_directories(bin_);
        fs::create_directories(home_);
    }
    // PATH holds only bin_, so only the fake choosers can be found; USERPROFILE is removed so the
    // home folder comes from HOME alone. The scope puts the environment back when it is destroyed,
    // so callers keep it in a local.
    testkit::EnvScope env_for_test() {
        return testkit::EnvScope{
            {{"PATH", bin_.string()}, {"HOME", home_.string()}, {"USERPROFILE", std::nullopt}}};
    }
};

}  // namespace

TEST_F(FileDialog, ZenityGetsTitleFiltersAndStartFolder) {
    // With a Downloads folder present, the start folder is home/Downloads, which zenity gets with
    // a trailing slash.
    fs::create_directories(home_ / "Downloads");
    write_chooser(bin_, "zenity", log_, "/games/my disk.d64\n", 0);
    const auto env = env_for_test();
    EXPECT_EQ(filedialog::choose_file(FileDialogKind::GameDisk), fs::path("/games/my disk.d64"));
    EXPECT_EQ(read_or_empty(log_),
              "--file-selection\n"
              "--title=Choose your Dreamhop disk image\n"
              "--file-filter=C64 disk image (.g64, .d64) | *.g64 *.G64 *.d64 "
              "*.D64\n"
              "--file-filter=All files | *\n"
              "--filename=" +
                  (home_ / "Downloads").string() + "/\n");
}

// Exit status 1 from zenity counts as a cancel: no file, and kdialog's log file is never created.
TEST_F(FileDialog, CancelGivesNoFileAndNoSecondChooser) {
    write_chooser(bin_, "zenity", log_, "", 1);
    write_chooser(bin_, "kdialog", dir_ / "kdialog.txt", "/x.mrom\n", 0);
    const auto env = env_for_test();
    EXPECT_EQ(filedialog::choose_file(FileDialogKind::RomModule), std::nullopt);
    EXPECT_NE(read_or_empty(log_).find("--title=Choose a ROM module\n"), std::string::npos);
    // Without Downloads the home folder is where it starts.
    EXPECT_NE(read_or_empty(log_).find("--filename=" + home_.string() + "/\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "kdialog.txt"));
}

// The inner block ends the first environment scope before kdialog is removed; with neither chooser
// on PATH the second call gives no file.
TEST_F(FileDialog, KdialogWhenZenityIsMissingAndNothingWithoutEither) {
    write_chooser(bin_, "kdialog", log_, "/games/silvara.d64\n", 0);
    {
        const auto env = env_for_test();
        EXPECT_EQ(filedialog::choose_file(FileDialogKind::PreviewDisk),
                  fs::path("/games/silvara.d64"));
    }
    // Without Downloads, kdialog is given the home folder with no trailing slash, and its filters
    // in pattern|label form.
    EXPECT_EQ(read_or_empty(log_), "--getopenfilename\n" + home_.string() +
                                       "\n*.d64 *.D64|C64 disk image (.d64)\n*|All files\n"
                                       "--title\nChoose the Silvara preview disk image\n");
    fs::remove(bin_ / "kdialog");
    const auto env = env_for_test();
    EXPECT_EQ(filedialog::choose_file(FileDialogKind::GameDisk), std::nullopt);
}

// The dialog is over when the chooser exits, even while a helper that it left behind still
// holds its output open.
TEST_F(FileDialog, TheChoosersExitEndsTheWaitNotItsOutput) {
    const auto helper_pid = dir_ / "helper.pid";
    {
        std::ofstream script(bin_ / "zenity");
        // The backgrounded sleep inherits the script's standard output, so the output stays open
        // for 5 s after the script exits; finishing in under 3 s shows that choose_file waits for
        // the exit, not for the end of output.
        script << "#!/bin/sh\n"
               << "/bin/sleep 5 &\n"
               << "echo $! > '" << helper_pid.string() << "'\n"
               << "printf '%s\\n' '/games/game.g64'\n";
    }
    fs::permissions(bin_ / "zenity", fs::perms::owner_all);
    const auto env = env_for_test();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(filedialog::choose_file(FileDialogKind::GameDisk), fs::path("/games/game.g64"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // The helper is stopped so that it does not outlive the test.
    const auto pid = std::stoi(read_or_empty(helper_pid));
    if (pid > 0) ::kill(pid, SIGTERM);
}

// A cancel is the player's answer; a chooser that fails, or ends by a signal, is not, and the
// next one is asked.
TEST_F(FileDialog, KdialogWhenZenityFails) {
    // Each case runs zenity with one outcome and says what choose_file gives and whether kdialog
    // was asked.
    struct Case {
        const char* name;
        int status;  // zenity's exit status; -1: killed by a signal
        std::optional<fs::path> chosen;
        bool kdialog_asked;
    };
    const Case cases[] = {
        {"cancel", 1, std::nullopt, false},
        {"failure", 255, fs::path("/games/other.d64"), true},
        {"killed", -1, fs::path("/games/other.d64"), true},
        {"choice", 0, fs::path("/games/first.d64"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The kdialog log is removed so each case sees only whether kdialog ran this time.
        fs::remove(dir_ / "kdialog.txt");
        // For the killed case, zenity prints a path and then sends itself SIGKILL, so a printed
        // path is not taken as a choice.
        if (c.status < 0) {
            std::ofstream script(bin_ / "zenity");
            script << "#!/bin/sh\nprintf '/games/first.d64\\n'\nkill -KILL $$\n";
            script.close();
            fs::permissions(bin_ / "zenity", fs::perms::owner_all);
        } else {
            write_chooser(bin_, "zenity", log_, "/games/first.d64\n", c.status);
        }
        // kdialog always offers a different path, so the result shows which chooser gave it.
        write_chooser(bin_, "kdialog", dir_ / "kdialog.txt", "/games/other.d64\n", 0);
        const auto env = env_for_test();
        EXPECT_EQ(filedialog::choose_file(FileDialogKind::GameDisk), c.chosen);
        EXPECT_EQ(fs::exists(dir_ / "kdialog.txt"), c.kdialog_asked);
    }
}

// With neither HOME nor USERPROFILE there is no start folder; the two chooser commands are still
// built, and the first has no --filename argument.
TEST(FileDialogStart, NoHomeFolderGivesNoStartFolder) {
    const testkit::EnvScope env{{{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}}};
    EXPECT_EQ(filedialog::start_folder(), std::nullopt);
    const auto commands = filedialog::chooser_commands(FileDialogKind::GameDisk, std::nullopt);
    ASSERT_EQ(commands.size(), 2u);
    for (const auto& arg : commands[0]) EXPECT_FALSE(arg.starts_with("--filename")) << arg;
}
