// The AUTHENTIC presentation's start-up: whether it can run, the way back to the modern
// presentation, the loading of what the original programs need, the score area and the C64
// key map; and what a tick reads of the held inputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/core/highscore_game.hpp"

struct Bindings;
class HeldInputs;
struct Settings;

namespace main {

// What the presentation can do: 2 a ROM module is active; 1 the disk's high-score file
// (atg.prg) is missing from the data folder, unreadable or not the expected file; 0 it can run.
std::uint8_t authentic_availability(const std::filesystem::path& data_folder, bool module_active);

// Back to the modern presentation: the setting saved (a failed write is ignored) and the text
// as the shell's notice.
void leave_authentic(Settings& settings, std::string_view text, std::string& notice);

// The first-start screen over the data folder: whether a disk image was imported, or its error.
using AuthenticFirstStart =
    std::function<morvi::Result<bool>(const std::filesystem::path& data_folder)>;

// The start-up: the availability check (with the first-start screen when the disk's table is
// missing), then the loading. The presentation in its Title phase; none when it left for the
// modern presentation (the notice tells why); or the first-start screen's error.
morvi::Result<std::unique_ptr<AuthenticGame>> start_authentic(
    Settings& settings, std::string& notice, const std::filesystem::path& data_folder,
    bool module_active, const AuthenticFirstStart& first_start);

// A restart from the menu: the title loaded again and the score area rebuilt with the saved
// table read again. False when the title could not be loaded: the presentation left for the
// modern one as at the start-up.
bool restart_authentic(AuthenticGame& game, Settings& settings, std::string& notice);

// authentic_scores.prg beside controls.conf; none without a configuration folder.
std::optional<std::filesystem::path> authentic_scores_path();

// The PC keys of the C64 keyboard: a to z and 0 to 9 by their SDL key names, then Return,
// keypad Enter, Backspace and Space.
std::vector<KeyMapEntry> authentic_key_map();

// The tick's input: the six actions through the controls, and the keys tested directly. It
// borrows `held`, which must outlive it.
AuthenticInput authentic_input(const HeldInputs& held, const Bindings& bindings);

// When the presentation hands back to the main loop: a notice that it kept for the player
// (a failed save) becomes the shell's notice.
void hand_back_authentic(const AuthenticGame& game, std::string& notice);

}  // namespace main
