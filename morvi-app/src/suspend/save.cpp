// Saving a running game on quit: the header and the body in memory, one gzip member, and an
// atomic write over any earlier saved game of the same module and player count.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "morvi/app/suspend.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"

namespace suspend {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void store_split_sound(const std::pair<Driver, Driver>& drivers, GameState& game) {
    // A Driver is a plain value: the copies own their memories, stacks and call logs.
    game.split_sound = drivers;
}

morvi::Result<std::filesystem::path> save_game(std::string_view module_id,
                                               const GameIdentity& identity,
                                               const GameState& game) {
    const std::uint8_t players = game.two_players ? 2 : 1;
    const auto path = saved_game_path(module_id, players);
    if (!path) return morvi::fail("there is no settings folder");
    const std::string header = write_header(header_of(game, identity)) + "\n";
    // A state whose floats cannot be written would be a saved game that no reader accepts.
    const auto body = snapshot::write_game_state(game);
    if (!body) return morvi::fail(body.error());
    const std::array pieces{bytes_of(header), bytes_of(*body)};
    const auto file = gzip_compress(pieces);
    if (!file) return morvi::fail(file.error());
    if (auto written = fileio::write_atomic(*path, *file); !written) {
        return morvi::fail(written.error());
    }
    return *path;
}

}  // namespace suspend
