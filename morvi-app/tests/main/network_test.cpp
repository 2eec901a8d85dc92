// The main loop's network step with two loops in one process over loopback: hosting, the
// search and its menu states, joining with the saved address, failures in the menu, stopping
// and cancelling, and the ticks of a network game from the ready press to the goodbye.
#include "morvi/app/main/network.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <random>
#include <thread>

#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/quit.hpp"
#include "morvi/core/state.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/module_home.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class NetworkStep : public testing::Test {
protected:
    void SetUp() override {
        testkit::install_game();
        std::mt19937 random(std::random_device{}());
        port_ = static_cast<std::uint16_t>(20000 + random() % 30000);
        hooks_.open_host = [this](bool same_time) {
            return NetHost::open(same_time, port_, main::Ipv4Address{127, 0, 0, 1});
        };
        hooks_.open_search = [this] {
            return LanSearch::open_towards({main::Ipv4Address{127, 0, 0, 1}, port_});
        };
        hooks_.own_address = [] { return std::optional<main::IpAddress>(); };
        fresh_loops();
    }

    // Two loops at the title menu, with no network yet.
    void fresh_loops() {
        for (auto* loop : {&a_, &b_}) {
            *loop = std::make_unique<main::LoopState>();
            (*loop)->state = GameState::new_game();
            (*loop)->menu = MenuState::title_menu(std::nullopt);
        }
    }

    // Runs the network step of both loops until `done` holds (bounded).
    template <class Done>
    bool steps_until(Done done, std::chrono::milliseconds limit = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            main::run_network_step(*a_, places_a_, hooks_);
            main::run_network_step(*b_, places_b_, hooks_);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // A hosts (retrying another port while this one is taken) and B joins the host it found.
    void host_and_join(bool same_time) {
        for (int attempt = 0; attempt < 20 && !a_->host; ++attempt) {
            a_->pending.host_same_time = same_time ? 1 : 0;
            main::run_network_step(*a_, places_a_, hooks_);
            if (!a_->host) ++port_;
        }
        ASSERT_TRUE(a_->host);
        b_->pending.start_search = true;
        ASSERT_TRUE(steps_until([&] { return !b_->menu->found_hosts.empty(); }));
        b_->pending.join_address = b_->menu->found_hosts.front();
        ASSERT_TRUE(steps_until([&] { return a_->session && b_->session; }));
    }

    testkit::TempDir config_;
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", config_.path().string()}}};
    std::uint16_t port_ = 0;
    main::NetworkHooks hooks_;
    main::NetworkPlaces places_a_;
    main::NetworkPlaces places_b_;
    std::unique_ptr<main::LoopState> a_;
    std::unique_ptr<main::LoopState> b_;
};

// Hosting opens HOSTING with the port and the own address; a search finds the host; the join
// saves the address, closes both menus and hands both sessions to the ticks.
TEST_F(NetworkStep, HostSearchAndJoinStartTheGameOnBothSides) {
    a_->settings.widescreen = Widescreen::On;
    host_and_join(true);
    EXPECT_FALSE(a_->menu.has_value());
    EXPECT_FALSE(b_->menu.has_value());
    EXPECT_FALSE(a_->host.has_value());
    EXPECT_FALSE(b_->search.has_value());
    EXPECT_FALSE(b_->join_receiver.has_value());
    EXPECT_TRUE(a_->session_new && b_->session_new);
    EXPECT_EQ(a_->session->player_index, 0);
    EXPECT_EQ(b_->session->player_index, 1);
    EXPECT_EQ(b_->session->wide_byte, 0xE0);
    EXPECT_TRUE(b_->session->same_time);
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    EXPECT_EQ(b_->settings.last_address, address);
    EXPECT_EQ(settings::load(settings::settings_path()).last_address, address);
}

TEST_F(NetworkStep, HostingShowsItsPortAndAddress) {
    hooks_.own_address = [] {
        return std::optional<main::IpAddress>(main::Ipv4Address{10, 1, 2, 3});
    };
    for (int attempt = 0; attempt < 20 && !a_->host; ++attempt) {
        a_->pending.host_same_time = 0;
        main::run_network_step(*a_, {}, hooks_);
        if (!a_->host) ++port_;
    }
    ASSERT_TRUE(a_->host);
    EXPECT_FALSE(a_->host->same_time);
    EXPECT_EQ(a_->menu->screen, MenuScreen::Hosting);
    EXPECT_EQ(a_->menu->net_port, port_);
    EXPECT_TRUE(a_->menu->discovery);
    EXPECT_EQ(a_->menu->own_address, "10.1.2.3");
    EXPECT_EQ(a_->pending.host_same_time, main::PendingActions::none);

    // Hosting again replaces the record; a failure leaves the screen and says so.
    a_->pending.host_same_time = 1;
    main::run_network_step(*a_, {}, hooks_);
    ASSERT_TRUE(a_->host);
    EXPECT_TRUE(a_->host->same_time);
    hooks_.open_host = [](bool) -> morvi::Result<NetHost, std::error_code> {
        return morvi::Unexpected(std::make_error_code(std::errc::address_in_use));
    };
    a_->menu->screen = MenuScreen::NetworkGame;
    a_->pending.host_same_time = 1;
    main::run_network_step(*a_, {}, hooks_);
    EXPECT_EQ(a_->menu->notice, "COULD NOT OPEN A GAME");
    EXPECT_EQ(a_->menu->screen, MenuScreen::NetworkGame);

    a_->pending.stop_network = true;
    main::run_network_step(*a_, {}, hooks_);
    EXPECT_FALSE(a_->host.has_value());
}

// Nothing found: the search state turns to 1 after more than 5 s and stays there when a host
// answers later; a search that cannot be opened is state 2.
TEST_F(NetworkStep, SearchStatesOnJoinGame) {
    b_->pending.start_search = true;
    main::run_network_step(*b_, {}, hooks_);
    ASSERT_TRUE(b_->search);
    EXPECT_EQ(b_->menu->search_state, 0);
    b_->search_started = std::chrono::steady_clock::now() - 4900ms;
    main::run_network_step(*b_, {}, hooks_);
    EXPECT_EQ(b_->menu->search_state, 0);
    b_->search_started = std::chrono::steady_clock::now() - 5100ms;
    main::run_network_step(*b_, {}, hooks_);
    EXPECT_EQ(b_->menu->search_state, 1);

    hooks_.open_search = []() -> morvi::Result<LanSearch, std::error_code> {
        return morvi::Unexpected(std::make_error_code(std::errc::permission_denied));
    };
    b_->pending.start_search = true;
    main::run_network_step(*b_, {}, hooks_);
    EXPECT_FALSE(b_->search.has_value());
    EXPECT_EQ(b_->menu->search_state, 2);
}

// A join that fails shows its menu text and stops connecting; a second Join while one runs is
// dropped; CancelConnect and a Join in the same iteration start the new one.
TEST_F(NetworkStep, JoinFailuresCancelAndRepeatedJoins) {
    // A join that fails at once may have ended within the step that started it.
    b_->pending.join_address = "not an address";
    main::run_network_step(*b_, {}, hooks_);
    ASSERT_TRUE(steps_until([&] { return !b_->join_receiver; }));
    EXPECT_FALSE(b_->menu->connecting);
    EXPECT_EQ(b_->menu->notice, "THAT IS NOT A VALID ADDRESS");

    // A listener that never answers: the join keeps running meanwhile.
    const net::Socket silent(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(silent.fd(), reinterpret_cast<sockaddr*>(&at), size), 0);
    ASSERT_EQ(::listen(silent.fd(), 4), 0);
    ASSERT_EQ(::getsockname(silent.fd(), reinterpret_cast<sockaddr*>(&at), &size), 0);
    const std::string silent_address = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    b_->pending.join_address = silent_address;
    main::run_network_step(*b_, {}, hooks_);
    ASSERT_TRUE(b_->join_receiver);
    EXPECT_TRUE(b_->menu->connecting);
    b_->pending.join_address = "127.0.0.1:1";
    main::run_network_step(*b_, {}, hooks_);
    EXPECT_EQ(b_->last_join_address, silent_address);

    b_->pending.cancel_connect = true;
    b_->pending.join_address = "127.0.0.1:1";
    main::run_network_step(*b_, {}, hooks_);
    EXPECT_EQ(b_->last_join_address, "127.0.0.1:1");
    ASSERT_TRUE(steps_until([&] { return !b_->join_receiver; }));
    EXPECT_EQ(b_->menu->notice, "NOBODY IS HOSTING AT THAT ADDRESS");
}

TEST(NetworkMenuText, ConnectShowsNoSystemText) {
    EXPECT_EQ(main::join_menu_text(net_error::Connect{std::make_error_code(std::errc::io_error)}),
              "COULD NOT CONNECT");
    EXPECT_EQ(main::join_menu_text(net_error::ModuleReceived{"0123456789abcdef"}),
              "MODULE RECEIVED - PICK IT IN ROM MODULES");
}

// The ticks of a take-turns game: both press to be ready, play goes on in lockstep, and the
// quit path's goodbye ends the other side with THE OTHER PLAYER LEFT.
TEST_F(NetworkStep, ReadyPressLockstepAndGoodbye) {
    host_and_join(false);
    main::TickClock clock_a;
    main::TickClock clock_b;
    const auto tick_both = [&](bool press) {
        for (auto* loop : {a_.get(), b_.get()}) {
            loop->frame_input.jump = press ? 1 : 0;
        }
        main::run_tick(*a_, clock_a);
        main::run_tick(*b_, clock_b);
        std::this_thread::sleep_for(1ms);
    };
    tick_both(false);  // the games are created
    EXPECT_EQ(a_->game_mode, main::GameMode::Network);
    EXPECT_FALSE(a_->other.has_value());
    EXPECT_TRUE(a_->state.two_players);
    tick_both(true);  // held since the game was created: not yet
    EXPECT_FALSE(a_->session->own_ready);
    tick_both(false);
    tick_both(true);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!(a_->session->other_ready && b_->session->other_ready) &&
           std::chrono::steady_clock::now() < deadline) {
        tick_both(false);
    }
    ASSERT_TRUE(a_->session->own_ready && b_->session->own_ready);
    ASSERT_TRUE(a_->session->other_ready && b_->session->other_ready);
    for (int i = 0; i < 200; ++i) tick_both(i % 7 == 0);
    EXPECT_FALSE(a_->session->end_text);
    EXPECT_FALSE(b_->session->end_text);
    EXPECT_GT(a_->session->remote_frame, 0u);

    main::quit_path(*b_);
    EXPECT_TRUE(b_->session->closed);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (a_->session && std::chrono::steady_clock::now() < end) tick_both(false);
    ASSERT_FALSE(a_->session.has_value());
    ASSERT_TRUE(a_->menu.has_value());
    EXPECT_EQ(a_->menu->notice.value_or(""), "THE OTHER PLAYER LEFT");
}

// A host that plays a module hands it to a player who lacks it: the join ends with the notice
// that sends the player to ROM MODULES, and the module is listed there at once.
TEST_F(NetworkStep, AModuleReceivedFromTheHostIsListedInRomModules) {
    const testkit::TestGame game;
    const std::vector<std::uint8_t> ingame = game.image();
    const std::vector<std::uint8_t> title(testkit::TestGame::title_program().begin(),
                                          testkit::TestGame::title_program().end());
    const fs::path data = config_ / "data";
    const auto written = testkit::write_game_data(data);
    ASSERT_TRUE(written) << written.error();
    std::vector<std::uint8_t> changed = ingame;
    changed[0x3700] ^= 0xff;
    const Module module =
        testkit::module_of(ingame, changed, ModuleMeta::create("Host Module", "AUTHOR", "1.0", ""));
    const fs::path host_modules = config_ / "host-modules";
    const fs::path join_modules = config_ / "join-modules";
    const auto installed = testkit::install_module(module, ingame, title, host_modules);
    ASSERT_TRUE(installed) << installed.error();
    const std::string id = *installed;

    a_->active_module_id = id;
    places_a_ = {data, host_modules};
    places_b_ = {data, join_modules};
    b_->data_folder = data;
    b_->modules_folder = join_modules;
    main::rebuild_game_list(*b_);
    ASSERT_TRUE(b_->module_rows.empty());

    for (int attempt = 0; attempt < 20 && !a_->host; ++attempt) {
        a_->pending.host_same_time = 1;
        main::run_network_step(*a_, places_a_, hooks_);
        if (!a_->host) ++port_;
    }
    ASSERT_TRUE(a_->host);
    b_->menu->screen = MenuScreen::JoinGame;
    b_->pending.join_address = "127.0.0.1:" + std::to_string(port_);
    main::run_network_step(*b_, places_b_, hooks_);
    ASSERT_TRUE(steps_until([&] { return !b_->join_receiver; }, 10s));
    EXPECT_FALSE(b_->session.has_value());
    EXPECT_EQ(b_->menu->notice, "MODULE RECEIVED - PICK IT IN ROM MODULES");
    ASSERT_EQ(b_->module_rows.size(), 1u);
    EXPECT_EQ(b_->module_rows.front().id, id);
    EXPECT_EQ(b_->module_rows.front().title, "HOST MODULE");
}

// The other player goes while A's game waits for both to be ready, or once play has begun: by
// closing the window (the goodbye) or by a connection that just ends. Before play a game of
// either mode ends at A's menu with the session's text; a same-time game in play goes on alone.
struct PartnerGoneCase {
    const char* name;
    bool same_time;
    bool a_ready;
    bool b_ready;
    bool goodbye;
    const char* text;  // the menu's notice; none: A plays on alone
};

const PartnerGoneCase partner_gone_cases[] = {
    {"same time, nobody ready, window closed", true, false, false, true, "THE OTHER PLAYER LEFT"},
    {"same time, A ready, connection ended", true, true, false, false, "CONNECTION LOST"},
    {"same time, B ready, window closed", true, false, true, true, "THE OTHER PLAYER LEFT"},
    {"take turns, nobody ready, connection ended", false, false, false, false, "CONNECTION LOST"},
    {"same time, in play, window closed", true, true, true, true, nullptr},
};

TEST_F(NetworkStep, PartnerGoneBeforeBothAreReadyEndsAtTheMenuWithItsText) {
    for (const PartnerGoneCase& c : partner_gone_cases) {
        SCOPED_TRACE(c.name);
        fresh_loops();
        host_and_join(c.same_time);
        ASSERT_TRUE(a_->session && b_->session);
        main::TickClock clock_a;
        main::TickClock clock_b;
        // One tick of each; a loop that is to be ready presses jump from the third tick on,
        // after the release that the ready press needs.
        int ticks = 0;
        const auto tick_both = [&] {
            ++ticks;
            a_->frame_input.jump = c.a_ready && ticks > 2 ? 1 : 0;
            b_->frame_input.jump = c.b_ready && ticks > 2 ? 1 : 0;
            main::run_tick(*a_, clock_a);
            main::run_tick(*b_, clock_b);
            std::this_thread::sleep_for(1ms);
        };
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while ((a_->session->other_ready != c.b_ready || b_->session->other_ready != c.a_ready ||
                ticks < 4) &&
               std::chrono::steady_clock::now() < deadline) {
            tick_both();
        }
        ASSERT_EQ(a_->session->own_ready, c.a_ready);
        ASSERT_EQ(a_->session->other_ready, c.b_ready);
        ASSERT_EQ(a_->other.has_value(), c.same_time);
        ASSERT_FALSE(a_->menu.has_value());

        if (c.goodbye) main::quit_path(*b_);
        b_->session.reset();
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (a_->session && std::chrono::steady_clock::now() < end) {
            a_->frame_input.jump = 0;
            main::run_tick(*a_, clock_a);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(a_->session.has_value());
        EXPECT_FALSE(a_->other.has_value());
        if (c.text) {
            ASSERT_TRUE(a_->menu.has_value());
            EXPECT_EQ(a_->menu->screen, MenuScreen::Main);
            EXPECT_EQ(a_->menu->notice.value_or(""), c.text);
            EXPECT_EQ(a_->state.screen, Screen::Title);
        } else {
            EXPECT_FALSE(a_->menu.has_value());
            EXPECT_EQ(a_->state.screen, Screen::InGame);
            EXPECT_FALSE(a_->state.game_over);
        }
    }
}

// Two players join at once: the host greets B to the end, then C connects from the same
// address and replaces B's greeting, whose session says goodbye. B, waiting for both players
// to be ready, ends at its menu with the text; the host and C go on to their game.
TEST_F(NetworkStep, TheJoinerTheHostDidNotTakeEndsAtItsMenu) {
    auto c = std::make_unique<main::LoopState>();
    c->state = GameState::new_game();
    c->menu = MenuState::title_menu(std::nullopt);
    for (int attempt = 0; attempt < 20 && !a_->host; ++attempt) {
        a_->pending.host_same_time = 1;
        main::run_network_step(*a_, places_a_, hooks_);
        if (!a_->host) ++port_;
    }
    ASSERT_TRUE(a_->host);
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    const auto until = [](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    };

    b_->pending.join_address = address;
    main::run_network_step(*b_, places_b_, hooks_);
    ASSERT_TRUE(until([&] {
        main::run_network_step(*a_, places_a_, hooks_);
        return a_->session || !a_->host->pending.empty();
    }));
    ASSERT_FALSE(a_->session.has_value()) << "the host took B within the poll that accepted it";
    // The host looks again only once C has connected.
    ASSERT_TRUE(until([&] {
        main::run_network_step(*b_, places_b_, hooks_);
        return b_->session.has_value();
    }));
    c->pending.join_address = address;
    main::run_network_step(*c, places_b_, hooks_);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(until([&] {
        main::run_network_step(*a_, places_a_, hooks_);
        main::run_network_step(*c, places_b_, hooks_);
        return a_->session && c->session;
    }));

    main::TickClock clock_a;
    main::TickClock clock_b;
    main::TickClock clock_c;
    ASSERT_TRUE(until([&] {
        main::run_tick(*a_, clock_a);
        main::run_tick(*b_, clock_b);
        main::run_tick(*c, clock_c);
        return !b_->session.has_value();
    }));
    ASSERT_TRUE(b_->menu.has_value());
    EXPECT_EQ(b_->menu->notice.value_or(""), "THE OTHER PLAYER LEFT");
    EXPECT_FALSE(b_->other.has_value());
    EXPECT_EQ(b_->state.screen, Screen::Title);
    for (int i = 0; i < 20; ++i) {
        main::run_tick(*a_, clock_a);
        main::run_tick(*c, clock_c);
    }
    ASSERT_TRUE(a_->session && c->session);
    EXPECT_FALSE(a_->session->end_text);
    EXPECT_FALSE(c->session->end_text);
}

// Switching the played game lets the session go with a goodbye, and everything else of the
// network with it.
TEST_F(NetworkStep, ReleasingTheNetworkSaysGoodbye) {
    host_and_join(true);
    main::release_network(*b_);
    EXPECT_FALSE(b_->session.has_value());
    EXPECT_FALSE(b_->other.has_value());
    ASSERT_TRUE(a_->session);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!a_->session->other_left && std::chrono::steady_clock::now() < deadline) {
        a_->session->poll();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(a_->session->end_text, std::optional<std::string>("THE OTHER PLAYER LEFT"));
}

}  // namespace
