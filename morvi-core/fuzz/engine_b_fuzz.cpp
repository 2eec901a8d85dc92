// Fuzzes what engine B and the ybx plug-in read from a module, each followed by 300 frames of
// play. The first input byte picks the way in: 0 an engine-B game of the test game with the
// module's files (stage, monster and sprite files), 1 the same over an engine image whose
// layout and tables come from the input, 2 a saved game of an engine-B or ybx game continued
// with the module's files active, 3 a ybx game whose stage files come from the module. The
// second byte is the stage; then come the files, each a name length, the name, a 16-bit length
// (low byte first) and the bytes (for way 1 first the image changes, for way 2 first the saved
// body with a 24-bit length, as a saved body runs to a few hundred kilobytes).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace engine_b_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using morvi::Addr;

constexpr int frames = 300;
constexpr std::size_t max_files = 8;

// The test game as engine B plays it: the templates that name its stage and monster files
// ("07-STAGE-FILE-AB", "01-MONSTERSET") and a one-cell block 21 at $7E00.
testkit::TestGame engine_b_game() {
    testkit::TestGame game;
    const std::string stage_template = "-STAGE-FILE-AB";
    const std::string monster_template = "-MONSTERSET";
    game.set_bytes(0x91c7, Bytes(stage_template.begin(), stage_template.end()));
    game.set_bytes(0x91d7, Bytes(monster_template.begin(), monster_template.end()));
    game.set_block(21, 0x7e00, testkit::MapBlock{1, 1, {0x5a}});
    return game;
}

// The signature bytes by which the core takes an image for the construction-set engine's.
constexpr std::pair<Addr, std::uint8_t> ruvo_signature[] = {
    {0x9936, 0xa9}, {0x993a, 0x20}, {0x993b, 0x2c}, {0x993c, 0x9a}, {0x9952, 0xa5}, {0x9956, 0xb9},
    {0x9a2c, 0xa5}, {0x9a2e, 0xc9}, {0x9a4c, 0x4c}, {0x312b, 0xa5}, {0x312d, 0xc9}, {0x312f, 0xb0},
    {0x3131, 0xc9}, {0x3135, 0xcd}, {0x313a, 0x8d}, {0x313e, 0x69}, {0x3140, 0x8d}, {0x3143, 0x20},
    {0x3147, 0xa0}, {0x788e, 0xb9}, {0x0adb, 0xbd}, {0x0ae1, 0xbd}, {0x0b37, 0xb9}, {0x0b89, 0x7d},
    {0x0d30, 0xb9}, {0x1426, 0xb9}};

struct Input {
    std::span<const std::uint8_t> rest;

    std::span<const std::uint8_t> take(std::size_t count) {
        const auto out = rest.first(std::min(count, rest.size()));
        rest = rest.subspan(out.size());
        return out;
    }
    // A length of `width` bytes, low byte first; 0 when the input ends within it.
    std::size_t length(std::size_t width) {
        const auto bytes = take(width);
        if (bytes.size() < width) return 0;
        std::size_t out = 0;
        for (std::size_t i = width; i-- > 0;) out = out << 8 | bytes[i];
        return out;
    }
    Bytes block(std::size_t width = 2) {
        const auto bytes = take(length(width));
        return {bytes.begin(), bytes.end()};
    }
    Features files() {
        Features out;
        while (!rest.empty() && out.files.size() < max_files) {
            const auto name = take(std::size_t{rest[0]} % 17 + 1).subspan(1);
            out.files.emplace_back(std::string(name.begin(), name.end()), block());
        }
        return out;
    }
};

// Puts one of the two fixed games into the store (1 the engine-B game, 0 the plain test game)
// unless it is there already: every install keeps a record for the rest of the process.
void install_fixed(int which) {
    static int installed = -1;
    static std::uint64_t installed_at = 0;
    if (installed == which && data::generation() == installed_at) return;
    testkit::install_game(which == 1 ? engine_b_game() : testkit::TestGame());
    installed = which;
    installed_at = data::generation();
}

void play(GameState& s) {
    for (int frame = 0; frame < frames; ++frame) {
        FrameInput input{};
        input.right = static_cast<std::uint8_t>(frame % 40 < 30 ? 1 : 0);
        input.jump = static_cast<std::uint8_t>(frame % 23 == 0 ? 1 : 0);
        input.fire = static_cast<std::uint8_t>(frame % 31 == 0 ? 1 : 0);
        s.step(input);
    }
}

void start_engine_b_game(std::uint8_t stage, Features files) {
    features::set_active_features(std::make_shared<const Features>(std::move(files)));
    GameState s = GameState::create();
    features::set_active_features(nullptr);
    s.stage = stage;
    s.build_stage_map();
    s.screen = Screen::InGame;
    play(s);
}

void engine_image_game(std::uint8_t stage, Input& in) {
    testkit::TestGame game = engine_b_game();
    for (const auto& [address, value] : ruvo_signature) game.set_byte(address, value);
    // The player's verified image, which the changes make a module's: the sound driver keeps
    // its code whatever they change.
    const Bytes verified = game.image();
    // The image changes: (address, low byte first; value), up to 64 of them.
    const Bytes changes = in.block();
    for (std::size_t i = 0; i + 3 <= changes.size() && i < 3 * 64; i += 3) {
        const auto address = static_cast<Addr>(changes[i] | changes[i + 1] << 8);
        // The kit's program starts at $0820; an image holds nothing the engine reads below it.
        if (address >= testkit::ingame_load_address) game.set_byte(address, changes[i + 2]);
    }
    testkit::install_game(game, verified);
    start_engine_b_game(stage, in.files());
}

constexpr std::size_t body_length_width = 3;

// A saved body as CONTINUE reads it, over the engine-B test game: the state when it passes the
// checks that stand before play.
std::optional<GameState> runnable_state(const Bytes& body) {
    install_fixed(1);
    auto state = snapshot::read_game_state_body(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!state || !snapshot::check_runnable(*state) || !snapshot::check_image_tables(*state)) {
        return std::nullopt;
    }
    return std::move(*state);
}

// As CONTINUE reads a saved game: the body, the checks, the active files in place.
void continued_game(Input& in) {
    const Bytes body = in.block(body_length_width);
    Features files = in.files();
    auto state = runnable_state(body);
    if (!state) return;
    const auto shared = std::make_shared<const Features>(std::move(files));
    if (state->engine_b) state->engine_b->features = shared;
    if (state->ybx) state->ybx->features = shared;
    if (state->split_sound) {
        state->sound.record.emplace();
    } else {
        state->sound.record.reset();
    }
    play(*state);
}

void ybx_game(Features files) {
    install_fixed(0);
    features::ybx::set_active_ybx(std::make_shared<const Features>(std::move(files)));
    GameState s = GameState::create();
    features::ybx::set_active_ybx(nullptr);
    s.stage = 1;
    s.boot();
    s.screen = Screen::InGame;
    s.legacy_model = false;
    s.confirm_banner = true;
    // The stage menu: the first order chosen, then the stage played.
    for (int frame = 0; frame < 10; ++frame) s.step(FrameInput{});
    FrameInput fire{};
    fire.fire = 1;
    s.step(fire);
    play(s);
}

void put_file(Bytes& out, std::string_view name, const Bytes& data) {
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(static_cast<std::uint8_t>(data.size() & 0xff));
    out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<Bytes> seeds() {
    // A stage file loading at $83F0: the header, one map record of block 21, the end byte,
    // two objects and their end.
    const Bytes stage_file{0xf0, 0x83, 0,  2,  3, 4, 0x50, 0x02, 0x06, 0x84, 1, 5, 6,  7,  40,  180,
                           60,   170,  21, 10, 2, 2, 1,    0x80, 5,    3,    1, 8, 27, 54, 0xff};
    const Bytes monster_file{0x05, 0x75, 100, 0,   5, 0, 100, 101, 110, 111, 0, 0x10,
                             0,    0,    120, 121, 1, 0, 1,   1,   0,   0,   0};
    const Bytes sprite_file{0x80, 0xfb, 0xff, 0x81, 0x42, 0x18};
    Bytes files;
    put_file(files, "07-STAGE-FILE-AB", stage_file);
    put_file(files, "00-MONSTERSET", monster_file);
    put_file(files, "00-MONSTERSET-SPR", sprite_file);

    Bytes way0{0, 7};
    way0.insert(way0.end(), files.begin(), files.end());

    // An engine image whose name templates ("S?" then "S?P") and file address are set.
    const Bytes changes{0x77, 0x31, 2,   0x79, 0x31, 0x00, 0x7b, 0x31, 0xdf, 0x00, 0xdf, 'S',
                        0x01, 0xdf, '?', 0x02, 0xdf, 'P',  0x80, 0x31, 0x00, 0x82, 0x31, 0xa0};
    Bytes way1{1, 3, static_cast<std::uint8_t>(changes.size()), 0};
    way1.insert(way1.end(), changes.begin(), changes.end());
    Bytes image_files;
    put_file(image_files, "SC", Bytes{0x00, 0xa0, 0x80, 21, 10, 2, 2, 1, 0x80, 5, 3, 1, 0xff});
    put_file(image_files, "SCP", Bytes{0x00, 0xe0, 0xab, 0xcd});
    way1.insert(way1.end(), image_files.begin(), image_files.end());

    // Saved bodies of an engine-B game and of a ybx game, each a hundred frames in. A seed that
    // the checks refuse would never reach play, so the seeds stop there.
    std::vector<Bytes> out{way0, way1};
    const auto saved = [&](GameState s, const Bytes& with_files) {
        s.screen = Screen::InGame;
        for (int frame = 0; frame < 100; ++frame) s.step(FrameInput{});
        const auto written = snapshot::write_game_state(s);
        if (!written) std::abort();
        const Bytes body(written->begin(), written->end());
        Bytes seed{2, 0};
        for (std::size_t i = 0; i < body_length_width; ++i) {
            seed.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i) & 0xff));
        }
        if (body.size() >> (8 * body_length_width) != 0 || !runnable_state(body)) {
            std::fputs("engine_b_fuzz: a saved seed does not reach play\n", stderr);
            std::abort();
        }
        seed.insert(seed.end(), body.begin(), body.end());
        seed.insert(seed.end(), with_files.begin(), with_files.end());
        out.push_back(std::move(seed));
    };
    testkit::install_game(engine_b_game());
    features::set_active_features(std::make_shared<const Features>());
    auto engine_b_state = GameState::create();
    features::set_active_features(nullptr);
    engine_b_state.stage = 7;
    engine_b_state.build_stage_map();
    saved(engine_b_state, files);
    testkit::install_game();
    features::ybx::set_active_ybx(std::make_shared<const Features>());
    auto ybx_state = GameState::create();
    features::ybx::set_active_ybx(nullptr);
    saved(ybx_state, {});

    // A ybx stage file named "A" for stage 1 of the first order: colours, music, start bytes,
    // the object-list address, one map record, its end and the objects.
    const Bytes ybx_file{6,  1, 2, 0, 3, 40,   180, 60, 170, 0x95, 0x61,
                         21, 4, 2, 1, 1, 0xff, 0,   5,  3,   1,    0xff};
    Bytes way3{3, 1};
    put_file(way3, "A", ybx_file);
    out.push_back(std::move(way3));
    return out;
}

void one(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return;
    const std::uint8_t stage = bytes[1];
    Input in{bytes.subspan(2)};
    switch (bytes[0] % 4) {
        case 0:
            install_fixed(1);
            start_engine_b_game(stage, in.files());
            break;
        case 1:
            engine_image_game(stage, in);
            break;
        case 2:
            continued_game(in);
            break;
        default:
            ybx_game(in.files());
            break;
    }
}

}  // namespace engine_b_fuzz
