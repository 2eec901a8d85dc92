// The tables of a state read back that must be the running game's own: kept apart from the
// saved form's other checks because it reads the game-data store.
#include <fmt/format.h>

#include <cstddef>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "morvi/core/snapshot.hpp"

namespace snapshot {

morvi::Result<void> check_image_tables(const GameState& s) {
    // The animation table is a copy of the image's; only its scan position (byte 0) changes.
    const auto image = ::detail::game_image();
    if (s.anim_9d.size() != state::anim_9d_size) return morvi::fail("anim_9d has the wrong size");
    for (std::size_t i = 1; i < state::anim_9d_size; ++i) {
        if (s.anim_9d[i] != image.wrapped(addr::anim_9d, i)) {
            return morvi::fail(fmt::format("anim_9d byte {} differs from the game's table", i));
        }
    }
    return {};
}

}  // namespace snapshot
