// The self-updater in the main loop: its worker polled once per iteration, and the menu's
// requests to check again or to install.
#pragma once

#include "morvi/app/main/loop.hpp"
#include "morvi/app/update.hpp"

namespace main {

// Once per iteration, after the menu is brought up to date and before the events: picks up a
// worker's message (recording an answered check in settings.conf), starts the install or the
// check that the menu asked for in the previous iteration, and hands the status to the loop
// and the open menu.
void poll_updates(update::Updater& updater, LoopState& loop);

}  // namespace main
