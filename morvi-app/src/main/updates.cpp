// The self-updater's step of the main loop: the poll and the menu's update requests.
#include "morvi/app/main/updates.hpp"

#include <utility>

namespace main {

void poll_updates(update::Updater& updater, LoopState& loop) {
    MenuState* menu = loop.menu ? &*loop.menu : nullptr;
    updater.poll(loop.settings, menu);
    // The requests of the previous iteration's events, right after the poll, install first.
    if (std::exchange(loop.pending.install_update, false)) updater.start_install();
    if (std::exchange(loop.pending.check_for_updates, false)) updater.check_again();
    loop.update_status = updater.status();
    // The events and the frame of this iteration already see what the poll found.
    if (menu) menu->update_status = loop.update_status;
}

}  // namespace main
