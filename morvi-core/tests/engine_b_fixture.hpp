// Fixtures of engine B's object tests: an engine-B game state on the test game in play with no
// objects, the engine's variable pages by address, and type records built field by field.
#pragma once

#include <cstdint>
#include <memory>

#include "morvi/core/engine_b.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace eb_test {

using engine_b::TypeRecord;

// An engine-B game on stage 1 of the test game, past its first frame: only the player's three
// sprites on, fine scroll 0, every tile class empty.
inline GameState state(const testkit::TestGame& game = testkit::TestGame()) {
    testkit::install_game(game);
    features::set_active_features(std::make_shared<const Features>());
    GameState s = GameState::create();
    features::set_active_features(nullptr);
    s.screen = Screen::InGame;
    s.flag_0431 = 0;
    s.stage = 1;
    s.engine_b->current.number = 1;
    s.engine_b->sprites.fe = false;
    s.engine_b->classes.fill(0);
    s.en.vic_me = 0x07;
    s.en.v[54] = 1;  // the spawner has seen stage 1
    s.scroll_fine = 0;
    s.sprite_x_msb = 0;
    return s;
}

inline std::uint8_t& m(GameState& s, int at) {
    return s.engine_b->sprites.m[static_cast<std::size_t>(at)];
}
inline std::uint8_t& z(GameState& s, int at) {
    return s.engine_b->sprites.z[static_cast<std::size_t>(at)];
}
inline std::uint8_t& x(GameState& s, int k) {
    return s.en.spr_xy[static_cast<std::size_t>(2 * (k - 3))];
}
inline std::uint8_t& y(GameState& s, int k) {
    return s.en.spr_xy[static_cast<std::size_t>(2 * (k - 3) + 1)];
}
inline std::uint8_t& ptr(GameState& s, int k) {
    return s.en.spr_ptr[static_cast<std::size_t>(k - 3)];
}
inline int x9(const GameState& s, int k) {
    return s.en.spr_xy[static_cast<std::size_t>(2 * (k - 3))] +
           (((s.sprite_x_msb >> k) & 1) != 0 ? 256 : 0);
}
inline bool on(const GameState& s, int k) { return ((s.en.vic_me >> k) & 1) != 0; }

// A type record of the given mode and kind: frames 100-101 facing 0 and 110-111 facing 1, death
// frames 120 and 121, the given speed, reloading the animation every frame.
struct Type {
    std::uint8_t mode = 0;
    std::uint8_t kind = 0;
    std::uint8_t speed = 1;
    std::uint8_t variant = 1;
    std::uint8_t members = 0;
    std::uint8_t layout = 0;
    std::uint8_t edge = 1;
    std::uint8_t points_low = 0x10;
    std::uint8_t points_high = 0;
    std::uint8_t flags = 0;
    std::uint8_t colour = 5;
    std::uint8_t path_low = 0;
    std::uint8_t path_high = 0;
    TypeRecord record() const {
        return {100,   flags, colour,     mode,     100,         101,     110,
                111,   kind,  points_low, path_low, path_high,   120,     121,
                speed, 0,     variant,    edge,     points_high, members, layout};
    }
};

// Puts an object of type `t` in slot k at (x, y), alive and enabled, as a spawn would.
inline void place(GameState& s, int k, const Type& t, std::uint8_t px, std::uint8_t py,
                  bool high = false) {
    const auto r = t.record();
    for (std::size_t i = 3; i < 21; ++i) m(s, static_cast<int>(0x1c + 8 * (i - 3)) + k) = r[i];
    m(s, 0x14 + k) = r[1] & 0x40;
    m(s, 0x18 + k) = r[1] & 0x80;
    m(s, 0xb4 + k) = 0;
    m(s, 0xd0 + k) = 1;
    m(s, 0xf8 + k) = 1;
    m(s, 0xc4 + k) = 0;
    m(s, 0xac + k) = 0;
    m(s, 0xcc + k) = r[2];
    ptr(s, k) = r[0];
    x(s, k) = px;
    y(s, k) = py;
    const auto bit = static_cast<std::uint8_t>(1u << k);
    s.sprite_x_msb =
        static_cast<std::uint8_t>(high ? (s.sprite_x_msb | bit) : (s.sprite_x_msb & ~bit));
    s.en.vic_me |= bit;
}

}  // namespace eb_test
