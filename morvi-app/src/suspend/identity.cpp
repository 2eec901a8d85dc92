// The identity of the running game: a fingerprint of everything the engines run on, so that a
// saved game is continued only on the data, rules and module files that made it.
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "morvi/app/suspend.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"

namespace suspend {

namespace {

// FNV-1a, 64 bits, fed item by item: each item's length as 8 bytes little-endian, then its
// bytes, so that no byte can move from one item to the next unnoticed.
class Fingerprint {
public:
    void item(std::span<const std::uint8_t> bytes) {
        std::uint64_t length = bytes.size();
        for (int i = 0; i < 8; ++i) {
            feed(static_cast<std::uint8_t>(length & 0xff));
            length >>= 8;
        }
        for (const std::uint8_t b : bytes) feed(b);
    }
    void item(std::string_view text) {
        item(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    void files(std::uint8_t mark, const Features& list) {
        item(std::array{mark});
        for (const auto& [name, bytes] : list.files) {
            item(name);
            item(bytes);
        }
    }
    std::uint64_t value() const { return h_; }

private:
    void feed(std::uint8_t b) {
        h_ ^= b;
        h_ *= 0x100000001b3ULL;
    }
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

constexpr std::uint8_t engine_b_mark = 0x62;  // "b"
constexpr std::uint8_t ybx_mark = 0x74;       // "t"

}  // namespace

GameIdentity game_identity(std::string_view module_id) {
    Fingerprint f;
    const GameData& data = data::game_data();
    f.item(data.ingame);
    f.item(data.collision_table);
    f.item(data.colortable);
    f.item(data.stage1_map);
    f.item(data.stage_palettes);
    f.item(data.title_koala);
    const std::uint8_t variant = rule_variant();
    f.item(std::array<std::uint8_t, 1>{variant == 1 || variant == 2 ? variant : std::uint8_t{0}});
    if (const auto engine_b = features::active_features()) f.files(engine_b_mark, *engine_b);
    if (const auto ybx = features::ybx::active_ybx()) f.files(ybx_mark, *ybx);
    return {std::string(module_id), fmt::format("{:016x}", f.value())};
}

}  // namespace suspend
