// The update status through start, checks and installs, with fake workers the test answers.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "morvi/app/settings.hpp"
#include "morvi/app/update.hpp"

namespace {

using namespace update_status;

const std::string package = "morvi-port-0.7.0-linux-x86_64.tar.gz";

// Builds a release with the given tag, a page address and no assets. With with_package it also
// gets an archive named after the tag plus SHA256SUMS.txt, so "0.7.0" yields
// "morvi-port-0.7.0-linux-x86_64.tar.gz". The cases without a package show that an automatic check
// offers nothing without that archive.
update::Release release(std::string tag, bool with_package) {
    update::Release r{tag, "https://web.example.test/r", {}};
    if (with_package) {
        r.assets = {{"morvi-port-" + tag + "-linux-x86_64.tar.gz", "https://d/p"},
                    {"SHA256SUMS.txt", "https://d/s"}};
    }
    return r;
}

// Workers the test answers by hand, a fixed clock and a record of the saves.
struct Fake {
    // Holds one sender for each check the Updater started, in start order, so answer() always
    // replies to the newest one.
    std::vector<morvi::Sender<update::CheckResult>> checks;
    // Holds one sender for each install the Updater started. Popping one closes its channel with
    // no message, which the Updater reads as a dead installer.
    std::vector<morvi::Sender<UpdateStatus>> installs;
    // Keeps a copy of every Settings the Updater asked to save, in call order.
    std::vector<Settings> saved;

    // The lambdas capture this, so the Fake must outlive the Updater. Each test declares the Fake
    // first, which destroys it last.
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
        // A fixed clock, so a recorded check must stamp last_update_check with exactly
        // 1'700'000'000.
        h.now = [] { return std::uint64_t{1'700'000'000}; };
        h.save = [this](const Settings& s, MenuState*) { saved.push_back(s); };
        return h;
    }
    // send fails once the Updater has dropped its receiver, and that failure fails the test here.
    void answer(update::CheckResult r) { ASSERT_TRUE(checks.back().send(std::move(r))); }
    // Destroying the sender ends the worker's channel without a result, just as a crashed check
    // would.
    void end_check_without_answer() { checks.pop_back(); }
};

// last_update_check starts at 5, so a test can tell a save that stamped the clock from no save at
// all.
Settings settings_with(UpdateCheck check, std::string seen) {
    Settings s;
    s.update_check = check;
    s.update_seen = std::move(seen);
    s.last_update_check = 5;
    return s;
}

// A case with checking true also expects the constructor itself to start one check. Off and the
// no_update_check option stop both the check and the remembered offer. "v0.7.0" shows that a
// leading v is accepted.
TEST(Updater, StartOffersARememberedNewerVersionOnlyWithTheAutomaticCheck) {
    struct Case {
        const char* name;
        UpdateCheck check;
        bool no_update_check;
        std::string seen;
        UpdateStatus status;
        bool checking;
    };
    const Case cases[] = {
        {"seen newer", UpdateCheck::Auto, false, "v0.7.0", NewVersion{"0.7.0"}, true},
        {"seen same", UpdateCheck::Auto, false, "0.6.1", None{}, true},
        {"seen nothing", UpdateCheck::Auto, false, "", None{}, true},
        {"check off", UpdateCheck::Off, false, "0.7.0", None{}, false},
        {"option", UpdateCheck::Auto, true, "0.7.0", None{}, false},
    };
    // Each case gets a fresh Fake so that check counts and saves never carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        const update::Updater u(settings_with(c.check, c.seen), c.no_update_check, fake.hooks());
        EXPECT_EQ(u.status(), c.status);
        EXPECT_EQ(fake.checks.size(), c.checking ? 1U : 0U);
        EXPECT_EQ(u.worker_running(), c.checking);
    }
}

// Trace of "auto fails": seen "0.7.0" gives a NewVersion offer at start. A result with no release
// and false in its second field withdraws the offer to None, saves nothing and leaves
// last_update_check at 5.
TEST(Updater, CheckOutcomesSetTheStatusAndRecordAnsweredChecks) {
    struct Case {
        const char* name;
        std::string seen;  // at start, automatic check on
        bool manual;       // a check the user asked for once the automatic one answered
        std::optional<update::CheckResult> result;  // none: the worker ends without a message
        UpdateStatus status;
        std::optional<std::string> recorded;  // update_seen saved; none: nothing saved
    };
    const Case cases[] = {
        {"auto newer with package", "", false, update::CheckResult{release("0.7.0", true), true},
         NewVersion{"0.7.0"}, "0.7.0"},
        {"auto newer without package", "", false,
         update::CheckResult{release("0.7.0", false), true}, None{}, "0.7.0"},
        {"auto fails: remembered offer withdrawn", "0.7.0", false,
         update::CheckResult{std::nullopt, false}, None{}, std::nullopt},
        {"auto worker dies: offer stays", "0.7.0", false, std::nullopt, NewVersion{"0.7.0"},
         std::nullopt},
        {"auto 404", "0.7.0", false, update::CheckResult{std::nullopt, true}, None{}, ""},
        {"manual newer without package", "", true,
         update::CheckResult{release("0.7.0", false), true}, UpToDate{}, "0.7.0"},
        {"manual not newer", "", true, update::CheckResult{release("0.6.1", true), true},
         UpToDate{}, "0.6.1"},
        {"manual 404", "", true, update::CheckResult{std::nullopt, true}, UpToDate{}, ""},
        {"manual no network", "", true, update::CheckResult{std::nullopt, false},
         Failed{"NO CONNECTION"}, std::nullopt},
        {"manual worker dies", "", true, std::nullopt, Failed{"NO CONNECTION"}, std::nullopt},
        {"manual without a release address", "", true,
         update::CheckResult{std::nullopt, false, true}, Failed{"NO RELEASE ADDRESS"},
         std::nullopt},
        {"manual newer", "", true, update::CheckResult{release("0.7.0", true), true},
         NewVersion{"0.7.0"}, "0.7.0"},
        {"tag with a line feed", "", true,
         update::CheckResult{release("0.7.0-x\nmodule=1", false), true}, UpToDate{},
         "0.7.0-xmodule1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        Settings settings = settings_with(UpdateCheck::Auto, c.seen);
        update::Updater u(settings, false, fake.hooks());
        // First ends the automatic check with a failure so that no worker runs. check_again then
        // starts a manual check, which shows Checking and sets manual().
        if (c.manual) {
            fake.answer({std::nullopt, false});
            u.poll(settings);
            ASSERT_FALSE(u.worker_running());
            u.check_again();
            EXPECT_EQ(u.status(), UpdateStatus{Checking{}});
            EXPECT_TRUE(u.manual());
        }
        // A poll before any answer must leave the worker running, so poll does not wait for a
        // result.
        u.poll(settings);  // nothing yet
        EXPECT_TRUE(u.worker_running());
        if (c.result) {
            fake.answer(*c.result);
        } else {
            fake.end_check_without_answer();
        }
        // This poll takes the answer or the closed channel. It stops the worker and clears the
        // manual flag whatever the outcome.
        u.poll(settings);
        EXPECT_FALSE(u.worker_running());
        EXPECT_FALSE(u.manual());
        EXPECT_EQ(u.status(), c.status);
        // A recorded answer is saved exactly once. update_seen and the clock stamp are also
        // written into the Settings passed to poll.
        if (c.recorded) {
            ASSERT_EQ(fake.saved.size(), 1U);
            EXPECT_EQ(fake.saved[0].update_seen, *c.recorded);
            EXPECT_EQ(settings.update_seen, *c.recorded);
            EXPECT_EQ(settings.last_update_check, 1'700'000'000U);
        } else {
            EXPECT_TRUE(fake.saved.empty());
            EXPECT_EQ(settings.last_update_check, 5U);
        }
    }
}

// The constructor's automatic check is running when the install starts. Starting the install drops
// it, so its late answer cannot change the Updated state.
TEST(Updater, InstallStartsOnlyFromAnOfferAndDropsARunningCheck) {
    Fake fake;
    Settings settings = settings_with(UpdateCheck::Auto, "0.7.0");
    update::Updater u(settings, false, fake.hooks());
    ASSERT_EQ(u.status(), UpdateStatus{NewVersion{"0.7.0"}});
    EXPECT_TRUE(u.start_install());
    EXPECT_EQ(u.status(), UpdateStatus{Updating{}});
    // The dropped check's answer goes nowhere.
    EXPECT_FALSE(fake.checks.back().send({release("0.8.0", true), true}));
    // A second install is refused while one is running.
    EXPECT_FALSE(u.start_install());
    u.check_again();  // ignored while installing
    // Still only the constructor's check: check_again started no new worker.
    EXPECT_EQ(fake.checks.size(), 1U);
    u.poll(settings);
    EXPECT_EQ(u.status(), UpdateStatus{Updating{}});
    ASSERT_TRUE(fake.installs.back().send(Updated{}));
    u.poll(settings);
    EXPECT_EQ(u.status(), UpdateStatus{Updated{}});
    EXPECT_FALSE(u.worker_running());
    // Install outcomes are never saved.
    EXPECT_TRUE(fake.saved.empty());

    // After an update the running program is still the old one: the same release is offered.
    u.check_again();
    // Goes to the check just started by check_again, which is the last sender.
    fake.answer({release("0.7.0", true), true});
    u.poll(settings);
    EXPECT_EQ(u.status(), UpdateStatus{NewVersion{"0.7.0"}});

    // An installer that ends without a message.
    EXPECT_TRUE(u.start_install());
    // An installer that closes without a status turns Updating into Failed "TRY AGAIN LATER".
    fake.installs.pop_back();
    u.poll(settings);
    EXPECT_EQ(u.status(), UpdateStatus{Failed{"TRY AGAIN LATER"}});
}

// Off means no automatic check at start, but check_again still runs one. Because UpToDate is not
// an offer, start_install returns false and touches nothing.
TEST(Updater, InstallDoesNothingWithoutAnOffer) {
    Fake fake;
    Settings settings = settings_with(UpdateCheck::Off, "");
    update::Updater u(settings, false, fake.hooks());
    u.check_again();
    fake.answer({release("0.6.1", true), true});
    u.poll(settings);
    ASSERT_EQ(u.status(), UpdateStatus{UpToDate{}});
    EXPECT_FALSE(u.start_install());
    EXPECT_TRUE(fake.installs.empty());
    EXPECT_EQ(u.status(), UpdateStatus{UpToDate{}});
}

// Line feeds, spaces, '=' and carriage returns are dropped, and the result is capped at 32
// characters. So 40 ones become 32, and "1.0 =x\r" becomes "1.0x".
TEST(Updater, SettingsTagKeepsWhatSettingsConfReadsBack) {
    EXPECT_EQ(update::settings_tag("1.2.0-rc\n1+b"), "1.2.0-rc1+b");
    EXPECT_EQ(update::settings_tag(std::string(40, '1')), std::string(32, '1'));
    EXPECT_EQ(update::settings_tag("1.0 =x\r"), "1.0x");
}

}  // namespace
