// Fuzzes a module's changed game image in play: the test game's ingame.bin with the input's
// changes goes through a module's patch and the program's own loading of a module, and the
// default engine plays it from the title and from a stage with the input's joystick. The first
// input byte is the stage; then come a 16-bit length (low byte first) and that many bytes of
// changes, each an address (low byte first), a count byte (count mod 16, plus 1) and the bytes
// written from that address on; the rest is the joystick, one byte held for four frames.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/core/state.hpp"
#include "morvi/module/container.hpp"
#include "morvi/module/game_data.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace image_play_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using morvi::Addr;

constexpr int title_frames = 30;
constexpr int play_frames = 300;
constexpr int frames_per_joystick_byte = 4;
constexpr std::size_t max_runs = 256;
constexpr std::size_t frame_pixels = 384 * 272;

// The test game's files, the player's own as loading a module takes them: the module's data goes
// into the store with the original's image as the verified one.
struct Original {
    Bytes ingame;
    Bytes title;
};

const Original& original() {
    static const Original files = [] {
        const testkit::TestGame game;
        testkit::install_game(game);
        const auto title = testkit::TestGame::title_program();
        return Original{game.image(), Bytes(title.begin(), title.end())};
    }();
    return files;
}

struct Input {
    std::span<const std::uint8_t> rest;

    std::span<const std::uint8_t> take(std::size_t count) {
        const auto out = rest.first(std::min(count, rest.size()));
        rest = rest.subspan(out.size());
        return out;
    }
    std::size_t word() {
        const auto bytes = take(2);
        return bytes.size() < 2 ? 0 : std::size_t{bytes[0]} | std::size_t{bytes[1]} << 8;
    }
};

// The original image with the runs of the change block written into it.
Bytes changed_image(std::span<const std::uint8_t> changes) {
    Bytes image = original().ingame;
    Input in{changes};
    for (std::size_t run = 0; run < max_runs && in.rest.size() >= 3; ++run) {
        const auto head = in.take(3);
        auto at = static_cast<Addr>(head[0] | head[1] << 8);
        for (const std::uint8_t b : in.take(std::size_t{head[2]} % 16 + 1)) {
            image[at] = b;
            at = morvi::wrap16(at + 1);
        }
    }
    return image;
}

void put_number(Bytes& out, std::uint64_t n) {
    while (true) {
        const auto low = static_cast<std::uint8_t>(n & 0x7f);
        n >>= 7;
        if (n == 0) {
            out.push_back(static_cast<std::uint8_t>(0x80 | low));
            return;
        }
        out.push_back(low);
        n -= 1;
    }
}

void put_crc(Bytes& out, std::span<const std::uint8_t> over) {
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, over.data(), over.size()));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

// A patch of the changed bytes: copies of the unchanged runs and the changed bytes as literals.
// The module writer's own search makes smaller patches, at many times the cost of a fuzz run.
Bytes patch_of(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) {
    Bytes out{'B', 'P', 'S', '1'};
    put_number(out, source.size());
    put_number(out, target.size());
    put_number(out, 0);
    constexpr std::uint64_t source_read = 0;
    constexpr std::uint64_t target_read = 1;
    for (std::size_t at = 0; at < target.size();) {
        const bool same = source[at] == target[at];
        std::size_t end = at;
        while (end < target.size() && (source[end] == target[end]) == same) ++end;
        put_number(out, (end - at - 1) << 2 | (same ? source_read : target_read));
        if (!same) {
            const auto literal = target.subspan(at, end - at);
            out.insert(out.end(), literal.begin(), literal.end());
        }
        at = end;
    }
    put_crc(out, source);
    put_crc(out, target);
    put_crc(out, out);
    return out;
}

// The module's data in the store through the program's own loading; false when loading refuses
// the module (the program then plays the original game).
bool load_module(const Bytes& image) {
    const Original& files = original();
    Module module;
    module.meta = ModuleMeta::create("FUZZ", "", "1", "");
    module.meta.base = sha256_hex(files.ingame);
    module.ingame_bps = patch_of(files.ingame, image);
    return module::load_game_data(module, files.ingame, files.title).has_value();
}

FrameInput joystick(std::span<const std::uint8_t> bytes, int frame) {
    FrameInput in;
    if (bytes.empty()) {
        // Without a joystick: walk right and jump now and then.
        in.right = 1;
        in.jump = static_cast<std::uint8_t>(frame % 40 < 8 ? 1 : 0);
        return in;
    }
    const std::uint8_t b =
        bytes[static_cast<std::size_t>(frame / frames_per_joystick_byte) % bytes.size()];
    const auto bit = [&](int n) { return static_cast<std::uint8_t>((b >> n) & 1); };
    in.left = bit(0);
    in.right = bit(1);
    in.up = bit(2);
    in.duck = bit(3);
    in.jump = bit(4);
    in.fire = bit(5);
    in.item = bit(6);
    in.start = bit(7);
    return in;
}

void play(GameState& s, std::span<const std::uint8_t> stick) {
    for (int frame = 0; frame < play_frames; ++frame) s.step(joystick(stick, frame));
    // The renderer reads the state and the game's tables too.
    std::vector<std::uint32_t> pixels(frame_pixels);
    vic::render_view(pixels, nullptr, RenderView::from_state(s));
}

Bytes seed(std::uint8_t stage, const Bytes& changes, const Bytes& stick) {
    Bytes out{stage, static_cast<std::uint8_t>(changes.size() & 0xff),
              static_cast<std::uint8_t>(changes.size() >> 8)};
    out.insert(out.end(), changes.begin(), changes.end());
    out.insert(out.end(), stick.begin(), stick.end());
    return out;
}

// A run of bytes at `at`.
void put_run(Bytes& changes, Addr at, const Bytes& bytes) {
    changes.push_back(morvi::lo(at));
    changes.push_back(morvi::hi(at));
    changes.push_back(static_cast<std::uint8_t>(bytes.size() - 1));
    changes.insert(changes.end(), bytes.begin(), bytes.end());
}

// The game's own bytes of a table rewritten as they are, so that mutations start from them.
Bytes table(const testkit::TestGame& game, Addr at, std::size_t count) {
    Bytes changes;
    for (std::size_t done = 0; done < count; done += 16) {
        Bytes run;
        for (std::size_t i = done; i < std::min(count, done + 16); ++i) {
            run.push_back(game.byte(static_cast<Addr>(at + i)));
        }
        put_run(changes, static_cast<Addr>(at + done), run);
    }
    return changes;
}

// The tables that the game reads through its own addresses and indexes, and their sizes.
constexpr std::pair<Addr, std::size_t> game_tables[] = {
    {testkit::text_pointer_table, 10},     {testkit::anim_table_address, 78},
    {testkit::object_pointer_table, 32},   {testkit::stage_list_pointers, 8},
    {testkit::stage1_objects_address, 28}, {testkit::object_data_address, 96},
    {testkit::map_pointer_table, 16},      {testkit::block_table_address, 48},
    {testkit::status_field_table, 34},     {testkit::start_point_table, 16},
    {testkit::death_arc_address, 16},      {testkit::mover_steps_address, 16},
    {testkit::boss_script_address, 16},    {testkit::bounce_colours_address, 16},
    {testkit::row_table_low_address, 50},  {testkit::item_substitutes_address, 9},
};

}  // namespace

std::vector<Bytes> seeds() {
    const testkit::TestGame game;
    // Walk right, jump, fire and duck.
    const Bytes stick{0x02, 0x12, 0x02, 0x22, 0x02, 0x12, 0x08, 0x02};
    // Stage 1's object list, and the object code of its first record.
    const Addr list = morvi::word(game.byte(testkit::stage_list_pointers),
                                  game.byte(testkit::stage_list_pointers + 1));
    const auto code = game.byte(static_cast<Addr>(list + 2));

    std::vector<Bytes> out;
    out.push_back(seed(1, {}, stick));
    out.push_back(seed(2, {}, {}));
    // Text 0 at $FFE0 with no end before $FFFF.
    Bytes text;
    put_run(text, testkit::text_pointer_table, {0xe0, 0xff});
    put_run(text, 0xffe0, Bytes(16, 0x20));
    put_run(text, 0xfff0, Bytes(16, 0x21));
    out.push_back(seed(1, text, stick));
    // Every tile-animation slot's frame table at $FFFF.
    Bytes frames;
    for (int c = 0; c < 8; ++c) {
        put_run(frames, static_cast<Addr>(testkit::anim_table_address + 8 * c + 7), {0xff, 0xff});
    }
    out.push_back(seed(1, frames, stick));
    // Stage 1's first object code's record at $FFF0, and a row byte of $F0.
    Bytes record;
    put_run(record, static_cast<Addr>(testkit::object_pointer_table + 2 * code), {0xf0, 0xff});
    out.push_back(seed(1, record, stick));
    Bytes row;
    put_run(row, static_cast<Addr>(list + 1), {0xf0});
    out.push_back(seed(1, row, stick));
    for (const auto& [at, count] : game_tables)
        out.push_back(seed(1, table(game, at, count), stick));
    return out;
}

void one(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    Input in{bytes.subspan(1)};
    const auto changes = in.take(in.word());
    const auto stick = in.rest;
    if (!load_module(changed_image(changes))) return;

    // From the title, as the program starts a game.
    GameState title = GameState::new_game();
    for (int frame = 0; frame < title_frames; ++frame) title.step(FrameInput{});
    FrameInput confirm;
    confirm.start = 1;
    title.step(confirm);
    play(title, stick);

    // From a stage, as the stage option starts one.
    GameState stage = GameState::new_at_stage(bytes[0]);
    play(stage, stick);
}

}  // namespace image_play_fuzz
