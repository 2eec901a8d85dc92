// The main loop's network requests: hosting, the search of the local network, joining, stopping
// and cancelling, the polls of what is open, and the start of a network game when a connection
// is made.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "morvi/app/main/loop.hpp"
#include "morvi/app/net.hpp"

namespace main {

// Where the network step opens what it opens: the game's port and the broadcast search but
// for tests, which keep to the loopback network.
struct NetworkHooks {
    std::function<morvi::Result<NetHost, std::error_code>(bool same_time)> open_host =
        [](bool same_time) { return NetHost::open(same_time); };
    std::function<morvi::Result<LanSearch, std::error_code>()> open_search = [] {
        return LanSearch::open();
    };
    std::function<std::optional<IpAddress>()> own_address = net::local_address;
};

// The folders a network game takes a module from and installs one into.
struct NetworkPlaces {
    std::optional<std::filesystem::path> data_folder;
    std::optional<std::filesystem::path> modules_folder;
};

// The place a received module is installed: the modules folder (moved in) and a copy of the
// data folder; none without a modules folder.
std::optional<net::ModuleInstallPlace> join_originals(
    const std::filesystem::path& data_folder, std::optional<std::filesystem::path> modules_folder);

// The upper-case text the menu shows for a failed join.
std::string_view join_menu_text(const NetError& error);

// The network step of an iteration, after the frame input and before the ticks: stop, cancel,
// host, search, join, the polls of the search, the join and the host, and the start of a
// delivered session, which closes the menu and has the next tick create the games.
void run_network_step(LoopState& loop, const NetworkPlaces& places, const NetworkHooks& hooks = {});

}  // namespace main
