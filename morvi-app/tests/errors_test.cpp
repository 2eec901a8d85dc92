// Error reporting: last-error.txt and the message box, the internal-error hook on the main
// thread and on worker threads, and the run's failure path.
#include "morvi/app/errors.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;

namespace {

// What the last box would have shown.
struct Shown {
    std::string title;
    std::string text;
    int count = 0;
};
Shown shown;

morvi::Result<void> recording_box(const char* title, const char* text) {
    shown.title = title;
    shown.text = text;
    ++shown.count;
    return {};
}

// In death tests: the box's text goes to standard error, where the parent can match it.
morvi::Result<void> printing_box(const char*, const char* text) {
    std::fprintf(stderr, "[box] %s [/box]\n", text);
    return {};
}

using test_files::read_text;

class ErrorReport : public testing::Test {
protected:
    void SetUp() override {
        shown = {};
        previous_box_ = main::set_message_box(recording_box);
        previous_hook_ = morvi::set_internal_error_hook(nullptr);
        morvi::set_internal_error_hook(previous_hook_);
    }
    // Tests that install the run's hook leave the process as they found it.
    void TearDown() override {
        main::set_message_box(previous_box_);
        morvi::set_internal_error_hook(previous_hook_);
    }

    // A death test's child runs the test again and ends without unwinding, so it makes no
    // folder of its own: it works in the parent's, which it finds in the environment that it
    // inherited, and which the parent removes.
    ErrorReport() {
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        dir_.emplace();
        env_.emplace(testkit::EnvScope::Values{{"XDG_CONFIG_HOME", dir_->path().string()}});
    }

    static fs::path config_folder() {
        const char* folder = std::getenv("XDG_CONFIG_HOME");
        return folder ? fs::path(folder) : fs::path();
    }
    static fs::path report_path() { return config_folder() / "morvi-native" / "last-error.txt"; }

    std::optional<testkit::TempDir> dir_;
    std::optional<testkit::EnvScope> env_;
    main::MessageBox previous_box_ = nullptr;
    morvi::InternalErrorHook previous_hook_ = nullptr;
};

}  // namespace

TEST_F(ErrorReport, WritesTheFileAndSaysWhereInTheBox) {
    ASSERT_TRUE(fileio::write_atomic(report_path(), std::vector<std::uint8_t>(5000, 'x')));
    ASSERT_TRUE(main::report_error("The game data is missing.\nGive it with --data DIR."));
    EXPECT_EQ(read_text(report_path()), "The game data is missing.\nGive it with --data DIR.\n");
    EXPECT_EQ(shown.title, "Dreamhop");
    EXPECT_EQ(shown.text,
              "The game data is missing.\nGive it with --data DIR.\n\nThis message "
              "was saved in " +
                  report_path().string());
}

TEST_F(ErrorReport, AnUnwritableConfigurationFolderShowsTheBareText) {
    // A file where the folder should be: not even root can create the folder there.
    ASSERT_TRUE(
        fileio::write_atomic(config_folder() / "morvi-native", std::vector<std::uint8_t>{'x'}));
    ASSERT_TRUE(main::report_error("bad"));
    EXPECT_EQ(shown.text, "bad");
    EXPECT_EQ(read_text(config_folder() / "morvi-native"), "x");
}

TEST_F(ErrorReport, AFolderInPlaceOfTheFileShowsTheBareText) {
    fs::create_directories(report_path() / "inside");
    ASSERT_TRUE(main::report_error("bad"));
    EXPECT_EQ(shown.text, "bad");
}

TEST_F(ErrorReport, NoConfigurationFolderShowsTheBareText) {
    const testkit::EnvScope nowhere{
        {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}, {"APPDATA", std::nullopt}}};
    ASSERT_TRUE(main::report_error("bad"));
    EXPECT_EQ(shown.text, "bad");
}

TEST_F(ErrorReport, ATextWithANulIsSavedButShowsNoBox) {
    using namespace std::string_view_literals;
    EXPECT_FALSE(main::report_error("bad\0text"sv));
    EXPECT_EQ(shown.count, 0);
    EXPECT_EQ(read_text(report_path()), "bad\0text\n"sv);
}

TEST_F(ErrorReport, TheBoxFailureIsReturned) {
    main::set_message_box(
        [](const char*, const char*) -> morvi::Result<void> { return morvi::fail("no display"); });
    const auto result = main::report_error("bad");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no display");
}

using ErrorReportDeathTest = ErrorReport;

TEST_F(ErrorReportDeathTest, InternalErrorOnTheMainThreadReportsAndExits101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            main::set_message_box(printing_box);
            morvi::set_internal_error_hook(nullptr);  // the default diagnostic runs first
            main::install_internal_error_hook();
            morvi::internal_error("stage table out of range");
        },
        testing::ExitedWithCode(101),
        "morvi-app: The game stopped because of an internal error:\nstage table out of "
        "range\n.*\\[box\\] The game stopped because of an internal error:\nmorvi-app/tests/"
        "errors_test.cpp:[0-9]+:[0-9]+\nstage table out of range\n\nThis message was saved "
        "in .*"
        "last-error.txt \\[/box\\]");
}

TEST_F(ErrorReportDeathTest, WithoutTheHookOnlyTheDiagnosticAndStatus101) {
    // The one-shot jobs run without the hook.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            main::set_message_box(printing_box);
            morvi::set_internal_error_hook(nullptr);
            morvi::internal_error("module list broken");
        },
        testing::ExitedWithCode(101),
        "^morvi-app: The game stopped because of an internal error:\nmodule list broken\n  "
        "\\(at morvi-app/tests/errors_test.cpp:[0-9]+\\)\n$");
    EXPECT_FALSE(fs::exists(report_path()));
}

TEST_F(ErrorReportDeathTest, TheRunFailurePathPrintsReportsAndGivesStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            main::set_message_box(printing_box);
            std::exit(main::run_with_error_report(
                []() -> morvi::Result<void> { return morvi::fail("No window.\nHint."); }));
        },
        testing::ExitedWithCode(1),
        "^morvi-app: No window.\nHint.\n\\[box\\] No window.\nHint.\n\nThis message was saved");
    EXPECT_EQ(main::run_with_error_report([]() -> morvi::Result<void> { return {}; }), 0);
}

TEST_F(ErrorReportDeathTest, AnExceptionEscapingTheRunIsAnInternalError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            main::set_message_box(printing_box);
            morvi::set_internal_error_hook(nullptr);
            (void)main::run_with_error_report(
                []() -> morvi::Result<void> { throw std::out_of_range("vector index"); });
        },
        testing::ExitedWithCode(101),
        "\\[box\\] The game stopped .*\nan exception escaped the "
        "run: vector index");
}

namespace {

std::atomic<int> previous_calls{0};
void counting_hook(std::string_view, const std::source_location&) { ++previous_calls; }

}  // namespace

TEST_F(ErrorReport, InternalErrorOnAWorkerEndsOnlyThatThread) {
    morvi::set_internal_error_hook(counting_hook);
    main::install_internal_error_hook();
    previous_calls = 0;
    bool stopped = false;
    bool finished = false;
    std::thread worker([&] {
        main::run_worker(
            [&] {
                morvi::internal_error("worker invariant");
                finished = true;
            },
            [&] { stopped = true; });
    });
    worker.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(finished);
    EXPECT_EQ(previous_calls, 1);  // the hook that was there before ran first
    EXPECT_EQ(shown.count, 0);
    EXPECT_FALSE(fs::exists(report_path()));

    // A library exception escaping the body ends the thread the same way.
    stopped = false;
    std::thread thrower([&] {
        main::run_worker([] { throw std::runtime_error("parse"); }, [&] { stopped = true; });
    });
    thrower.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(previous_calls, 2);

    // A body that ends normally does not count as stopped.
    stopped = false;
    std::thread fine([&] { main::run_worker([] {}, [&] { stopped = true; }); });
    fine.join();
    EXPECT_FALSE(stopped);
}

TEST_F(ErrorReportDeathTest, MemoryRunningOutOnAWorkerEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            morvi::set_internal_error_hook(nullptr);
            main::install_internal_error_hook();
            std::thread worker([] { main::run_worker([] { throw std::bad_alloc(); }, [] {}); });
            worker.join();
        },
        "memory ran out in a worker thread");
}
