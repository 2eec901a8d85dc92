// Fuzzes the saved-game body reader: the object and array forms of the game state with every
// nested reader behind them. The first input byte picks the way in: 0 the whole body, 1 to 4
// a nested record on its own; the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/store.hpp"

namespace snapshot_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes whole_body(const GameState& state) {
    const auto body = snapshot::write_game_state(state);
    if (!body) std::abort();
    // The first byte chooses the reader: 0, the whole GameState.
    Bytes out(body->size() + 1, 0);
    std::copy(body->begin(), body->end(), out.begin() + 1);
    return out;
}

}  // namespace

// Whole saved bodies of the test game: at the title, and a two-player game in play with a
// music start that waits for its resume (a body with the split-mode drivers as well runs to
// half a megabyte; their reader is the game driver's). The nested records' seeds are kept
// inputs in fuzz/snapshot_fuzz/.
std::vector<Bytes> seeds() {
    testkit::install_game();
    std::vector<Bytes> out;
    auto title = GameState::new_game();
    title.screen = Screen::Title;
    out.push_back(whole_body(title));

    auto s = GameState::new_at_stage(1);
    s.two_players = true;
    FrameInput walk{};
    walk.right = 1;
    for (int frame = 0; frame < 150; ++frame) {
        walk.jump = static_cast<std::uint8_t>(frame % 40 == 0 ? 1 : 0);
        s.step(walk);
    }
    s.sound.record.emplace();
    s.start_music(7, 10);
    out.push_back(whole_body(s));
    return out;
}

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
