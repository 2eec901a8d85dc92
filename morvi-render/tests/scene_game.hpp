// The test game with graphics to draw from, put into the game-data store.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "morvi/core/data.hpp"
#include "morvi/testkit/game.hpp"

namespace scene_test {

inline constexpr morvi::Addr vic_bank = 0xC000;

// Every glyph c has the byte c in each of its rows, so a drawn cell tells its code; glyph 0 is
// full, so that a plain cell for code 0 shows that the glyph was not read.
inline void put_charset(testkit::TestGame& game) {
    std::vector<std::uint8_t> charset(2048);
    for (std::size_t i = 0; i < charset.size(); ++i) charset[i] = static_cast<std::uint8_t>(i / 8);
    for (std::size_t i = 0; i < 8; ++i) charset[i] = 0xFF;
    game.set_bytes(vic_bank, charset);
}

// Sprite n at $C000 + 64 n, 21 rows of 3 bytes.
inline void put_sprite(testkit::TestGame& game, std::size_t n,
                       const std::array<std::array<std::uint8_t, 3>, 21>& rows) {
    std::vector<std::uint8_t> bytes(64, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t b = 0; b < 3; ++b) bytes[3 * r + b] = rows[r][b];
    }
    game.set_bytes(static_cast<morvi::Addr>(vic_bank + 64 * n), bytes);
}

// The game's record as the data folder would hold it, derived from its image.
inline void install(const testkit::TestGame& game) {
    const auto image = game.image();
    const auto table = [&](std::size_t at, std::size_t size) {
        return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                         image.begin() + static_cast<std::ptrdiff_t>(at + size));
    };
    GameData record;
    record.ingame = image;
    record.collision_table = table(testkit::collision_table_address, 256);
    record.colortable = table(testkit::colour_table_address, 256);
    record.stage1_map = table(testkit::stage1_map_address, 5120);
    for (std::size_t s = 0; s < testkit::stage_count; ++s) {
        const auto p = game.stage_palette(s);
        record.stage_palettes.insert(record.stage_palettes.end(),
                                     {static_cast<std::uint8_t>(p.sky & 0x0f),
                                      static_cast<std::uint8_t>(p.colour1 & 0x0f),
                                      static_cast<std::uint8_t>(p.colour2 & 0x0f), p.dark});
    }
    record.title_koala.assign(10001, 0);
    data::install_game_data(std::move(record));
}

}  // namespace scene_test
