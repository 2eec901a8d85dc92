// The state hash of netplay: 32-bit FNV-1a over the part of a game that both machines must
// agree on, read in place every 64 frames.
#include <span>

#include "morvi/app/net.hpp"
#include "morvi/core/state.hpp"

namespace {

constexpr std::uint32_t fnv_offset_basis = 0x811C9DC5;
constexpr std::uint32_t fnv_prime = 0x01000193;

// A wide game mixes the object table in a second time, each byte masked with this; both
// machines must mix exactly the same bytes.
constexpr std::uint8_t wide_object_mask = 0xA5;

struct Fnv {
    std::uint32_t h = fnv_offset_basis;

    void byte(std::uint8_t v) { h = (h ^ v) * fnv_prime; }
    void bytes(std::span<const std::uint8_t> span) {
        for (const std::uint8_t v : span) byte(v);
    }
};

}  // namespace

std::uint32_t net::state_hash(const GameState& game) {
    Fnv fnv;
    fnv.bytes(game.screen_ram);
    fnv.bytes(game.color_ram);
    fnv.bytes(game.score_bcd);
    fnv.bytes(game.player_save);
    fnv.bytes(game.en.col);
    fnv.bytes(game.en.vic_frame.xy);
    fnv.byte(game.player);
    fnv.byte(game.lives_c64);
    fnv.byte(game.scroll_fine);
    fnv.byte(static_cast<std::uint8_t>(game.stage & 0xff));
    if (game.wide_k != 0) {
        fnv.byte(game.wide_k);
        for (const auto& entry : game.wide_left) fnv.bytes(entry);
        for (const auto& entry : game.wide_left_colour) fnv.bytes(entry);
        for (const auto& entry : game.wide_right) fnv.bytes(entry);
        for (const std::uint8_t v : game.en.col) fnv.byte(v ^ wide_object_mask);
    }
    if (game.engine_b) {
        fnv.bytes(game.engine_b->sprites.m);
        for (int shift = 0; shift < 32; shift += 8) {
            fnv.byte(static_cast<std::uint8_t>(game.engine_b->spawn_next >> shift));
        }
    }
    return fnv.h;
}
