// Saved games as the menu offers them and the reasons a saved game is refused and removed.
#pragma once

#include <cstdint>
#include <string_view>

// One saved game that CONTINUE offers, copied from its header line.
struct SavedGameRow {
    std::uint32_t stage = 0;
    std::uint32_t score = 0;
    std::uint32_t other_score = 0;
    std::uint8_t players = 1;  // 1 or 2
    std::uint8_t player = 0;   // the player in play, whose score `score` is

    bool operator==(const SavedGameRow&) const = default;
};

// Why a saved game was refused; it is deleted, never moved aside.
enum class RemovalReason : std::uint8_t {
    OldVersion = 0,
    OtherGameData = 1,
    Damaged = 2,
};

namespace suspend {

// The notice of a removal, also printed on standard error.
std::string_view removal_text(RemovalReason reason);

}  // namespace suspend
