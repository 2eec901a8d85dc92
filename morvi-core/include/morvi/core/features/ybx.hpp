// The ybx part of a game state: the stage file that stands for the game program's memory from
// $6182 on, the stage menu that chooses which stage files are played, and the plug-in's entry
// points that the core engine calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/core/features.hpp"

// Screen and colour memory kept while the ybx stage menu is shown.
struct YbxBackup {
    std::array<std::uint8_t, 1000> screen_ram{};
    std::array<std::uint8_t, 1000> color_ram{};
    bool operator==(const YbxBackup&) const = default;
};

// The ybx record of a game state (present only while a ybx module is active).
struct YbxState {
    // The first address of the stage-file window: byte i of `mem` stands for $6182 + i.
    static constexpr morvi::Addr window_start = 0x6182;
    static constexpr std::size_t mem_size = 8192;

    std::uint8_t mode = 0;  // the chosen stage order, 0 to 2
    // The current stage file, loaded at the window's start.
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(mem_size);
    std::optional<std::uint8_t> menu;  // highlighted entry while the stage menu is open
    bool menu_held = true;             // a menu input was held in the previous frame
    std::optional<YbxBackup> backup;
    // The module's files; not part of the saved form.
    std::shared_ptr<const Features> features;

    // A game-program read through the stage-file window: the stage file's byte inside
    // $6182..$8181, 255 (the end byte of the map and object lists) everywhere else.
    std::uint8_t read(morvi::Addr address) const;
    // Whether `address` lies inside the window.
    bool in_window(morvi::Addr address) const;
    // Header byte i of the stage file (0 to 10), 255 when the file memory does not hold it.
    std::uint8_t header_byte(std::size_t i) const { return i < mem.size() ? mem[i] : 0xff; }

    // Equal in everything but the shared files.
    bool operator==(const YbxState& other) const {
        return mode == other.mode && mem == other.mem && menu == other.menu &&
               menu_held == other.menu_held && backup == other.backup;
    }
};

struct GameState;

namespace features::ybx {
// Draws the stage menu with entry 0..2 highlighted and opens it: the menu's screen codes from
// the game image, the highlighted row in white, the others yellow, black background, no
// sprites.
void show_menu(GameState& state, std::uint8_t entry);
// Stores the chosen stage order (at most 2), closes the menu, restores the screen from the
// backup and starts the stage. Does nothing while no menu is open.
void confirm_menu(GameState& state, std::uint8_t mode);
// Copies the stage file that the current stage and the chosen order call for into the stage
// memory; without such a file the memory keeps the previous stage's file.
void load_stage_file(GameState& state);
}  // namespace features::ybx
