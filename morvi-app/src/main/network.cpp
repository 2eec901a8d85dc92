// The network requests of the main loop: the menu's host, search, join, stop and cancel turned
// into the loop's network records, their polls once per iteration with what they found shown in
// the menu, and a delivered session handed to the ticks.
#include "morvi/app/main/network.hpp"

#include <fmt/format.h>

#include <utility>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/overload.hpp"

namespace main {
namespace {

// The search shows nothing_found only once this long has passed since it started without a host.
constexpr std::chrono::seconds nothing_found_after{5};

// Menu states of the search on JOIN GAME.
constexpr std::uint8_t searching = 0;
// These values go into menu.search_state. Once set, nothing_found stays, because it is set only
// from searching.
constexpr std::uint8_t nothing_found = 1;
constexpr std::uint8_t search_impossible = 2;

// A host failure prints and shows a notice only while the menu is open. A host opened after the
// menu closed is configured, then dropped when this function returns.
void host(LoopState& loop, bool same_time, const NetworkPlaces& places, const NetworkHooks& hooks) {
    // One listener per port on this system: an earlier host gives the port up first.
    loop.host.reset();
    auto opened = hooks.open_host(same_time);
    if (!opened) {
        if (loop.menu) {
            print_error_line(
                fmt::format("could not open a network game: {}", opened.error().message()));
            loop.menu->notice = "COULD NOT OPEN A GAME";
        }
        return;
    }
    opened->configure(loop.settings, loop.active_module_id, places.modules_folder);
    if (!loop.menu) return;  // released again
    MenuState& menu = *loop.menu;
    // The port comes from the bound listener, so it is the one actually in use.
    const std::uint16_t port = net::local_port(opened->listener);
    menu.net_port = port;
    print_info_line(fmt::format(
        "Hosting a network game on port {} (TCP and UDP). Over the internet, the host forwards "
        "this port.",
        net::local_port(opened->listener)));
    menu.discovery = opened->discovery.has_value();
    // The host is moved in only after its port and discovery state have been read.
    loop.host = std::move(*opened);
    menu.screen = MenuScreen::Hosting;
    menu.own_address = address_text(hooks.own_address(), "NO NETWORK");
}

void start_search(LoopState& loop, const NetworkHooks& hooks) {
    // The search time is stamped before opening. The old search is dropped whether or not the new
    // one opens.
    loop.search_started = Clock::now();
    auto opened = hooks.open_search();
    loop.search.reset();
    if (opened) {
        loop.search = std::move(*opened);
    } else {
        net::print_search_error(opened.error());
        if (loop.menu) loop.menu->search_state = search_impossible;
    }
}

void poll_search(LoopState& loop) {
    loop.search->poll();
    if (!loop.menu) return;
    MenuState& menu = *loop.menu;
    // The found hosts are copied into the menu on every poll.
    menu.found_hosts = loop.search->found;
    // A failed search overrides both other states.
    if (loop.search->search_failed) {
        menu.search_state = search_impossible;
    } else if (loop.search->found.empty() && menu.search_state == searching &&
               Clock::now() - loop.search_started > nothing_found_after) {
        menu.search_state = nothing_found;
    }
}

void start_join(LoopState& loop, std::string address, const NetworkPlaces& places) {
    // While a join is running, a new address is ignored.
    if (loop.join_receiver) return;  // one join at a time
    std::optional<net::ModuleInstallPlace> place;
    // An install place exists only when both the data folder and the modules folder are known.
    if (places.data_folder) place = join_originals(*places.data_folder, places.modules_folder);
    loop.join_receiver = net::start_join(address, loop.active_module_id, std::move(place));
    loop.last_join_address = std::move(address);
    if (loop.menu) loop.menu->connecting = true;
}

void poll_join(LoopState& loop, std::optional<NetSession>& new_session) {
    auto result = net::poll_join(*loop.join_receiver);
    // An empty result means the join is still running. Any result ends the receiver.
    if (!result) return;
    loop.join_receiver.reset();
    if (auto* session = std::get_if<NetSession>(&*result)) {
        // Only a join that succeeds remembers its address in the saved settings.
        loop.settings.last_address = loop.last_join_address;
        save_settings(loop.settings, loop.menu ? &*loop.menu : nullptr);
        new_session = std::move(*session);
        return;
    }
    const NetError& error = std::get<NetError>(*result);
    print_error_line(
        fmt::format("could not join {}: {}", loop.last_join_address, net::error_text(error)));
    // The host's module is installed now: the notice sends the player to ROM MODULES, where it
    // must be listed.
    if (std::holds_alternative<net_error::ModuleReceived>(error)) rebuild_game_list(loop);
    if (loop.menu) {
        loop.menu->connecting = false;
        loop.menu->notice = std::string(join_menu_text(error));
    }
}

// A host error prints and leaves the host in place. Only two kinds of error get a menu notice.
void poll_host(LoopState& loop, std::optional<NetSession>& new_session) {
    auto result = loop.host->poll();
    if (!result) return;
    if (auto* session = std::get_if<NetSession>(&*result)) {
        new_session = std::move(*session);
        return;
    }
    const NetError& error = std::get<NetError>(*result);
    print_error_line(fmt::format("connection lost: {}", net::error_text(error)));
    if (!loop.menu) return;
    if (std::holds_alternative<net_error::OtherVersion>(error)) {
        loop.menu->notice = "ANOTHER VERSION TRIED TO JOIN";
    } else if (std::holds_alternative<net_error::OtherModule>(error)) {
        loop.menu->notice = "ANOTHER ROM MODULE TRIED TO JOIN";
    }
}

}  // namespace

std::optional<net::ModuleInstallPlace> join_originals(
    const std::filesystem::path& data_folder, std::optional<std::filesystem::path> modules_folder) {
    if (!modules_folder) return std::nullopt;
    return net::ModuleInstallPlace{std::move(*modules_folder), data_folder};
}

// Visiting with one handler per alternative maps every NetError to a menu line. An alternative
// without a handler would not compile.
std::string_view join_menu_text(const NetError& error) {
    using namespace net_error;
    return std::visit(
        morvi::Overload{
            [](const NobodyHosting&) {
                return std::string_view("NOBODY IS HOSTING AT THAT ADDRESS");
            },
            [](const NoAnswer&) { return std::string_view("NO ANSWER - CHECK THE ADDRESS"); },
            [](const BadAddress&) { return std::string_view("THAT IS NOT A VALID ADDRESS"); },
            [](const OtherVersion&) {
                return std::string_view("OTHER PLAYER HAS ANOTHER VERSION");
            },
            [](const OtherModule&) {
                return std::string_view("OTHER PLAYER USES ANOTHER ROM MODULE");
            },
            [](const ModuleReceived&) {
                return std::string_view("MODULE RECEIVED - PICK IT IN ROM MODULES");
            },
            [](const ModuleRejected&) { return std::string_view("COULD NOT TAKE THE ROM MODULE"); },
            [](const Connect&) { return std::string_view("COULD NOT CONNECT"); },
        },
        error);
}

void run_network_step(LoopState& loop, const NetworkPlaces& places, const NetworkHooks& hooks) {
    PendingActions& pending = loop.pending;
    // Stop drops the host, the search and the join together, and runs before any new request this
    // step.
    if (std::exchange(pending.stop_network, false)) {
        // A join still running delivers its result to nobody.
        loop.host.reset();
        loop.search.reset();
        loop.join_receiver.reset();
    }
    // Cancel drops only the running join.
    if (std::exchange(pending.cancel_connect, false)) loop.join_receiver.reset();
    // The pending value is none, 1 for same-time play, or any other value for taking turns.
    if (const auto same_time = std::exchange(pending.host_same_time, PendingActions::none);
        same_time != PendingActions::none) {
        host(loop, same_time == 1, places, hooks);
    }
    if (std::exchange(pending.start_search, false)) start_search(loop, hooks);
    if (loop.search) poll_search(loop);
    if (auto address = std::exchange(pending.join_address, std::nullopt)) {
        start_join(loop, std::move(*address), places);
    }

    std::optional<NetSession> new_session;
    if (loop.join_receiver) poll_join(loop, new_session);
    if (loop.host) poll_host(loop, new_session);
    if (!new_session) return;

    // A delivered session replaces all the network records and closes the menu. session_new makes
    // the next tick create the games.
    loop.host.reset();
    loop.search.reset();
    loop.join_receiver.reset();
    loop.menu.reset();
    loop.session = std::move(*new_session);
    loop.session_new = true;
}

}  // namespace main
