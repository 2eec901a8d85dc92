// Fuzzes the saved-game body reader: the object and array forms of the game state with every
// nested reader behind them. The first input byte picks the way in: 0 the whole body, 1 to 4
// a nested record on its own; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "morvi/core/snapshot.hpp"

namespace snapshot_fuzz {

// The seeds are kept inputs in fuzz/snapshot_fuzz/.
std::vector<std::vector<std::uint8_t>> seeds() { return {}; }

void one(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size == 0) return;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    snapshot::JsonReader in(text);
    switch (data[0] % 5) {
        case 0:
            if (const auto state = snapshot::read_game_state_body(text)) {
                (void)snapshot::write_game_state(*state);
                (void)snapshot::check_runnable(*state);
            }
            break;
        case 1:
            (void)snapshot::read_main_line(in);
            break;
        case 2:
            (void)snapshot::read_engine_b(in);
            break;
        case 3:
            (void)snapshot::read_restart_timing(in);
            break;
        default:
            (void)snapshot::read_driver(in);
            break;
    }
}

}  // namespace snapshot_fuzz
