// Fuzzes the saved-game file as CONTINUE reads it: the gzip stream, the header line checked
// against the running game (the test game), the body, and 100 frames of the continued game. The
// first input byte picks the way in: 0 the file as it is, 1 its decompressed content (header
// line and body) put into a sound gzip member here, 2 a header line alone, which must write back
// as it was read.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "morvi/app/suspend.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/fuzz_scratch.hpp"
#include "morvi/testkit/store.hpp"

namespace saved_game_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int frames = 100;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The test game as the running game. Every install keeps a record in the store for the rest of
// the process, so it is installed again only when something else was put in.
void install_test_game() {
    static std::uint64_t installed_at = 0;
    if (installed_at != 0 && data::generation() == installed_at) return;
    testkit::install_game();
    installed_at = data::generation();
}

Bytes gzip(std::span<const std::uint8_t> content) {
    const std::array pieces{content};
    auto file = suspend::gzip_compress(pieces);
    if (!file) std::abort();
    return std::move(*file);
}

// The decompressed content of a game saved now: its header line and its body.
Bytes saved_content(const GameState& game) {
    const auto identity = suspend::game_identity("");
    const auto body = snapshot::write_game_state(game);
    if (!body) std::abort();
    const std::string text =
        suspend::write_header(suspend::header_of(game, identity)) + "\n" + *body;
    return {text.begin(), text.end()};
}

Bytes with_way(std::uint8_t way, std::span<const std::uint8_t> bytes) {
    Bytes out{way};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Whether the file was continued; the continued game is played.
bool continue_file(std::span<const std::uint8_t> file) {
    static const testkit::FuzzScratch scratch("saved_game_fuzz");
    const auto path = scratch.write("suspend-1p.bin", file);
    auto resumed = suspend::resume_game("", path);
    auto* game = std::get_if<suspend::ResumedGame>(&resumed);
    if (game == nullptr) return false;
    for (int frame = 0; frame < frames; ++frame) {
        FrameInput input{};
        input.right = static_cast<std::uint8_t>(frame % 40 < 30 ? 1 : 0);
        input.jump = static_cast<std::uint8_t>(frame % 23 == 0 ? 1 : 0);
        input.fire = static_cast<std::uint8_t>(frame % 31 == 0 ? 1 : 0);
        game->game->step(input);
    }
    return true;
}

}  // namespace

// Games of the test game saved at its title and in a two-player game, each as a file and as
// content; the two-player game with the split-mode drivers as a file only (its content runs to
// half a megabyte); and a header line.
std::vector<Bytes> seeds() {
    install_test_game();
    auto title = GameState::new_game();
    title.screen = Screen::Title;
    auto play = GameState::new_at_stage(1);
    play.two_players = true;
    FrameInput walk{};
    walk.right = 1;
    for (int frame = 0; frame < 100; ++frame) play.step(walk);
    auto split = play;
    split.split_sound = std::pair{play.sound, play.sound};
    split.sound.record.emplace();

    // A saved game that CONTINUE refuses would never reach play, so the seeds stop there.
    std::vector<Bytes> out;
    const auto add_file = [&](const Bytes& file) {
        if (!continue_file(file)) {
            std::fputs("saved_game_fuzz: a saved seed is not continued\n", stderr);
            std::abort();
        }
        out.push_back(with_way(0, file));
    };
    for (const GameState* game : {&title, &play}) {
        const auto content = saved_content(*game);
        add_file(gzip(content));
        out.push_back(with_way(1, content));
    }
    add_file(gzip(saved_content(split)));
    const auto header = suspend::write_header(suspend::header_of(play, suspend::game_identity("")));
    out.push_back(with_way(2, bytes_of(header)));
    return out;
}

void one(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    install_test_game();
    const auto rest = bytes.subspan(1);
    switch (bytes[0] % 3) {
        case 0:
            (void)continue_file(rest);
            break;
        case 1:
            (void)continue_file(gzip(rest));
            break;
        default: {
            const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
            const auto header = suspend::parse_header(text);
            if (!header) break;
            const auto again = suspend::parse_header(suspend::write_header(*header));
            if (!again || *again != *header) std::abort();
            break;
        }
    }
}

}  // namespace saved_game_fuzz
