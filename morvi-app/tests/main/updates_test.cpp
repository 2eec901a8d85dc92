// The self-updater in the main loop: the menu's requests carried out after the poll, the
// status handed to the menu, the save of an answered check with the open menu, and the
// --check-update job's exit status.
#include "morvi/app/main/updates.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "morvi/app/main/cli.hpp"
#include "morvi/app/main/dispatch.hpp"

namespace {

using namespace update_status;

// Builds a release for the given tag with two assets, the package named by package_asset_name for
// that tag and a SHA256SUMS.txt list; tests send it as the answer of a check.
update::Release offered(std::string tag) {
    update::Release r{tag, "https://web.example.test/r", {}};
    r.assets = {{update::package_asset_name(tag), "https://d/p"},
                {"SHA256SUMS.txt", "https://d/s"}};
    return r;
}

// Workers the test answers by hand, and a record of each save with the menu it was given.
struct FakeWorkers {
    // One sender per check the updater started, in start order, so back() is the latest check and
    // the test answers it by sending through that sender.
    std::vector<morvi::Sender<update::CheckResult>> checks;
    std::vector<morvi::Sender<UpdateStatus>> installs;
    // Each call of the save hook, with the settings it got and the menu pointer, which is null
    // when the loop has no menu.
    std::vector<std::pair<Settings, MenuState*>> saved;

    // Each start hook makes a channel, keeps the sender and hands the receiver to the updater; the
    // lambdas hold this, so the FakeWorkers must outlive the updater they were given to.
    update::UpdaterHooks hooks() {
        update::UpdaterHooks h;
        h.start_check = [this] {
            auto [s, r] = morvi::make_channel<update::CheckResult>();
            checks.push_back(std::move(s));
            return std::move(r);
        };
        h.start_install = [this] {
            auto [s, r] = morvi::make_channel<UpdateStatus>();
            installs.push_back(std::move(s));
            return std::move(r);
        };
        // A fixed clock, so the stored last_update_check can be compared exactly.
        h.now = [] { return std::uint64_t{1'800'000'000}; };
        h.save = [this](const Settings& s, MenuState* m) { saved.emplace_back(s, m); };
        return h;
    }
};

class UpdatePoll : public testing::Test {
protected:
    std::unique_ptr<main::LoopState> loop_ = std::make_unique<main::LoopState>();
    FakeWorkers fake_;

    UpdatePoll() {
        // A title menu with no notice and an earlier seen version of 0.7.0, which the first poll
        // reports as NewVersion before any check is answered.
        loop_->menu = MenuState::title_menu(std::nullopt);
        loop_->settings.update_seen = "0.7.0";
    }
    // Goes through apply_menu_action, which only raises a pending flag that the next poll_updates
    // takes.
    void act(MenuAction action) {
        main::apply_menu_action(std::move(action), loop_->menu, loop_->pending, loop_->bindings);
    }
    // Reads the status the poll handed to the open menu; it needs loop_->menu to hold a menu.
    const UpdateStatus& menu_status() const { return loop_->menu->update_status; }
};

TEST_F(UpdatePoll, InstallAndCheckRequestsRunAfterThePollAndAreTaken) {
    update::Updater updater(loop_->settings, false, fake_.hooks());
    main::poll_updates(updater, *loop_);
    EXPECT_EQ(loop_->update_status, UpdateStatus{NewVersion{"0.7.0"}});
    EXPECT_EQ(menu_status(), UpdateStatus{NewVersion{"0.7.0"}});

    act(menu_action::InstallUpdate{});
    ASSERT_TRUE(loop_->pending.install_update);
    // The poll carries out the pending install: it clears the flag, starts one install worker, and
    // the menu shows Updating.
    main::poll_updates(updater, *loop_);
    EXPECT_FALSE(loop_->pending.install_update);
    EXPECT_EQ(fake_.installs.size(), 1U);
    EXPECT_EQ(menu_status(), UpdateStatus{Updating{}});

    // The install worker's Updated message reaches both the loop and the menu only on the next
    // poll.
    ASSERT_TRUE(fake_.installs.back().send(Updated{}));
    main::poll_updates(updater, *loop_);
    EXPECT_EQ(menu_status(), UpdateStatus{Updated{}});
    EXPECT_EQ(loop_->update_status, UpdateStatus{Updated{}});

    act(menu_action::CheckForUpdates{});
    ASSERT_TRUE(loop_->pending.check_for_updates);
    main::poll_updates(updater, *loop_);
    EXPECT_FALSE(loop_->pending.check_for_updates);
    EXPECT_EQ(menu_status(), UpdateStatus{Checking{}});
    // Two checks: the one the updater started when it was built, and this requested one.
    ASSERT_EQ(fake_.checks.size(), 2U);

    // The answer is recorded, and a failed save could tell the open menu.
    ASSERT_TRUE(fake_.checks.back().send({offered("0.6.1"), true}));
    // The answer offering 0.6.1 turns the status to UpToDate, writes 0.6.1 as update_seen and
    // stamps last_update_check from the fixed clock; it is saved once, with the open menu.
    main::poll_updates(updater, *loop_);
    EXPECT_EQ(menu_status(), UpdateStatus{UpToDate{}});
    ASSERT_EQ(fake_.saved.size(), 1U);
    EXPECT_EQ(fake_.saved[0].first.update_seen, "0.6.1");
    EXPECT_EQ(fake_.saved[0].second, &*loop_->menu);
    EXPECT_EQ(loop_->settings.last_update_check, 1'800'000'000U);
}

// With both flags raised, the install starts and the check request is dropped without starting a
// check; both flags are cleared.
TEST_F(UpdatePoll, BothRequestsInOneIterationInstallAndTheCheckWaitsForNothing) {
    update::Updater updater(loop_->settings, false, fake_.hooks());
    loop_->pending.install_update = true;
    loop_->pending.check_for_updates = true;
    main::poll_updates(updater, *loop_);
    EXPECT_EQ(loop_->update_status, UpdateStatus{Updating{}});
    EXPECT_EQ(fake_.installs.size(), 1U);
    EXPECT_EQ(fake_.checks.size(), 1U);  // the automatic one only; the install runs
    EXPECT_FALSE(loop_->pending.install_update);
    EXPECT_FALSE(loop_->pending.check_for_updates);
}

// The menu is gone before the updater is built, so the answer is kept only in the loop and the
// save gets a null menu.
TEST_F(UpdatePoll, WithoutAMenuTheStatusStillReachesTheLoop) {
    loop_->menu.reset();
    update::Updater updater(loop_->settings, false, fake_.hooks());
    // Answers the check the updater started when it was built.
    ASSERT_TRUE(fake_.checks.back().send({offered("0.8.0"), true}));
    main::poll_updates(updater, *loop_);
    EXPECT_EQ(loop_->update_status, UpdateStatus{NewVersion{"0.8.0"}});
    ASSERT_EQ(fake_.saved.size(), 1U);
    EXPECT_EQ(fake_.saved[0].second, nullptr);
}

// check_update_job prints the outcome's text followed by a newline, and returns 0 when the
// outcome's flag is true and 1 when it is false.
TEST(CheckUpdateJob, PrintsTheTextAndExitsWithTheCheckFlag) {
    struct Case {
        update::CommandOutcome outcome;
        int status;
    };
    const Case cases[] = {
        {{"You have the newest version (0.6.1).", true}, 0},
        {{"Could not check for updates: timed out.", false}, 1},
        {{"A new version is available: 1.0.0 (you have 0.6.1).\nDownload it from https://x/", true},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome.text);
        // Captures stdout anew for each case, so each printed text is compared by itself.
        testing::internal::CaptureStdout();
        const int status = main::check_update_job([&] { return c.outcome; });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.outcome.text + "\n");
        EXPECT_EQ(status, c.status);
    }
}

}  // namespace
