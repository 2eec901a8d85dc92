// The ybx part of a game state: what the core engine uses of the ybx plug-in's record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "morvi/core/features.hpp"

// Screen and colour memory kept while the ybx stage menu is shown.
struct YbxBackup {
    std::array<std::uint8_t, 1000> screen_ram{};
    std::array<std::uint8_t, 1000> color_ram{};
    bool operator==(const YbxBackup&) const = default;
};

// The ybx record of a game state (present only while a ybx module is active).
struct YbxState {
    std::optional<std::uint8_t> menu;  // highlighted entry while the stage menu is open
    bool menu_held = true;
    std::uint8_t mode = 0;  // the chosen stage order, 0 to 2
    // The current stage file: byte i stands for address $6182 + i of the game program.
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(8192);
    std::optional<YbxBackup> backup;
    // The module's files; not part of the saved form.
    std::shared_ptr<const Features> features;

    // Equal in everything but the shared files.
    bool operator==(const YbxState& other) const {
        return menu == other.menu && menu_held == other.menu_held && mode == other.mode &&
               mem == other.mem && backup == other.backup;
    }
};

struct GameState;

namespace features::ybx {
// Draws the stage menu with entry 0..2 highlighted and opens it.
void show_menu(GameState& state, std::uint8_t entry);
// Stores the chosen stage order (at most 2), closes the menu, restores the screen from the
// backup and starts the stage.
void confirm_menu(GameState& state, std::uint8_t mode);
}  // namespace features::ybx
