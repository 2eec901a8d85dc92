// Plays a construction-set stage (engine B on the test game, with walkers, flyers, a path
// follower, pick-ups, a platform, a group and a boss) in a real window under Xvfb at 50 frames
// a second, and photographs the window at four moments for a person to look at; fails when a
// photograph is blank or no object was in the picture. Usage: engine_b_x11_check OUTPUT_FOLDER
#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "morvi/app/present.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"
#include "screenshot.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int window_w = 1152;
constexpr int window_h = 816;
const std::string stage_template = "-STAGE-FILE-AB";  // 14 bytes at $91C7
constexpr std::uint16_t path_at = 0x7e10;

// A stage file loading at $83F0 with the given map records and objects, drawn in the colours
// of the test game's own stage 1 (sky, grass and ground).
Bytes stage_file(const testkit::TestGame& game, const std::vector<testkit::MapRecord>& records,
                 const std::vector<std::array<std::uint8_t, 3>>& objects) {
    const auto list = static_cast<std::uint16_t>(0x83f0 + 16 + 5 * records.size() + 1);
    const auto palette = game.stage_palette(0);
    const auto low = [](std::uint8_t colour) { return static_cast<std::uint8_t>(colour & 0x0f); };
    Bytes file{0xf0,
               0x83,
               0,
               0,
               1,
               0,
               0x00,
               0x03,
               static_cast<std::uint8_t>(list & 0xff),
               static_cast<std::uint8_t>(list >> 8),
               0,
               low(palette.sky),
               low(palette.colour1),
               low(palette.colour2),
               28,
               203,
               28,
               203};
    for (const auto& r : records) file.insert(file.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    file.push_back(0x80);
    for (const auto& o : objects) file.insert(file.end(), o.begin(), o.end());
    file.push_back(0xff);
    return file;
}

// A type record: frame `frame` and the next for both directions, the given mode, kind, speed and
// colour; bytes 10 and 11 the flyer's speed or the path's address.
engine_b::TypeRecord type(std::uint8_t frame, std::uint8_t mode, std::uint8_t kind,
                          std::uint8_t speed, std::uint8_t colour, std::uint8_t b10 = 0,
                          std::uint8_t b11 = 0, std::uint8_t variant = 1) {
    const auto next = static_cast<std::uint8_t>(frame + 1);
    return {frame, 0,     colour, mode,  frame, next,    frame, next, kind, 0x10, b10,
            b11,   frame, frame,  speed, 6,     variant, 1,     0,    0,    0};
}

// The tables that a construction-set engine program keeps apart from the game's, filled as the
// test game fills its own: the status line's field address (high byte at $9FD3, the low byte is
// the row table's at $9BA0), the shown numbers at $8F99, the lives of a new game at $0A19, the
// player's colours at $1490, the diamond colours of scheme 0 at $91E4, $91ED and $91F6, and the
// sprite multicolours at $9D20 that the original game leaves at skin 10 and dress 2.
void add_engine_tables(testkit::TestGame& game) {
    game.set_byte(0x9fd3, 0xc8);
    game.set_sprite_multicolours(10, 2);
    for (int n = 0; n < 100; ++n) {
        game.set_byte(static_cast<std::uint16_t>(0x8f99 + n),
                      static_cast<std::uint8_t>((n / 10) << 4 | n % 10));
    }
    game.set_byte(0x0a19, game.byte(testkit::lives_address));
    for (std::uint16_t i = 0; i < 6; ++i) {
        game.set_byte(static_cast<std::uint16_t>(0x1490 + i),
                      game.byte(static_cast<std::uint16_t>(testkit::player_colour_table + i)));
    }
    const auto tile_colour = [&](int code) {
        return game.byte(static_cast<std::uint16_t>(testkit::colour_table_address + code));
    };
    game.set_byte(0x91e4, tile_colour(166));
    game.set_byte(0x91ed, tile_colour(167));
    game.set_byte(0x91f6, tile_colour(169));
}

GameState engine_b_game() {
    testkit::TestGame game;
    add_engine_tables(game);
    game.set_bytes(0x91c7, Bytes(stage_template.begin(), stage_template.end()));
    game.set_bytes(path_at, Bytes{12, 2, 0, 12, 0xfe, 0, 8, 0, 1, 8, 0, 0xff, 0xff});
    const auto records = game.map_records(1);
    Features files;
    const std::vector<std::array<std::uint8_t, 3>> objects{
        {20, 16, 1},  {30, 10, 2},  {45, 12, 3},  {52, 16, 4}, {60, 14, 5},
        {75, 16, 1},  {90, 13, 6},  {96, 16, 4},  {110, 9, 2}, {130, 16, 1},
        {150, 12, 3}, {170, 16, 4}, {200, 11, 7}, {230, 16, 1}};
    files.files.emplace_back("01" + stage_template, stage_file(game, records, objects));
    files.files.emplace_back("02" + stage_template, stage_file(game, records, {{15, 16, 1}}));
    testkit::install_game(game);
    features::set_active_features(std::make_shared<const Features>(files));
    GameState s = GameState::create();
    features::set_active_features(nullptr);

    // The test game's own sprite images stand in for the module's.
    namespace sp = testkit::sprite;
    auto& types = s.engine_b->types;
    types.assign(55, std::nullopt);
    types[1] = type(sp::crawler, 0, 0, 1, 2);
    types[2] = type(sp::piranha, 1, 1, 1, 5, 1, 0, 0);
    types[3] = type(sp::spiky, 2, 1, 0, 7, 0x10, 0x7e);
    types[4] = type(sp::hidden_item, 0, 18, 0, 0x87, 0, 0, 2);
    types[5] = type(sp::lift, 1, 127, 1, 14, 1);
    auto stack = type(sp::crawler, 0, 0, 1, 10);
    stack[19] = 2;
    stack[20] = 0x80;
    types[6] = stack;
    auto boss = type(sp::crawler, 3, 0, 0, 4);
    boss[14] = static_cast<std::uint8_t>((path_at + 9) & 0xff);
    boss[15] = static_cast<std::uint8_t>((path_at + 9) >> 8);
    boss[20] = 3;
    types[7] = boss;

    s.stage = 1;
    s.boot();
    s.screen = Screen::InGame;
    s.legacy_model = false;
    s.confirm_banner = true;
    s.anim_counter = 4;
    return s;
}

// The player's jumps over stage 1's pits, pools and pillars; god mode keeps the walk going past
// the objects, so that the pictures show the stage beyond its start.
bool jumping(int tick) {
    struct Jump {
        int first, frames;
    };
    constexpr Jump jumps[] = {{172, 4},  {216, 16}, {252, 4},  {316, 12}, {364, 8}, {612, 4},
                              {664, 12}, {692, 4},  {724, 12}, {812, 4},  {948, 16}};
    for (const auto& j : jumps) {
        if (tick >= j.first && tick < j.first + j.frames) return true;
    }
    return false;
}

// Photographs the screen into `png`; false when the photograph is missing or of one colour.
bool photograph(const std::filesystem::path& png) {
    const auto bytes = photograph_window(png, window_w, window_h);
    if (!bytes) return false;
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < bytes->size(); i += 3) {
        const auto& b = *bytes;
        colours.insert(static_cast<std::uint32_t>(b[i] << 16 | b[i + 1] << 8 | b[i + 2]));
    }
    return colours.size() >= 2;
}

int run(const std::filesystem::path& out) {
    SDL_Window* window =
        SDL_CreateWindow("morvi engine B", 0, 0, window_w, window_h, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());
        return 1;
    }
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    int status = 0;
    {
        auto picture = present::create_picture_texture(renderer);
        if (!picture) {
            std::fprintf(stderr, "%s\n", picture.error().c_str());
            return 1;
        }
        Presenter presenter(renderer, std::move(*picture));
        const auto viewport = Viewport::compute(0, false, static_cast<std::uint32_t>(out_w),
                                                static_cast<std::uint32_t>(out_h), false);
        GameState game = engine_b_game();
        Framebuffer frame;
        WidePanels panels;
        const std::set<int> shots{150, 400, 700, 1000};
        int objects_seen = 0;
        for (int tick = 0; tick <= 1000 && status == 0; ++tick) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            FrameInput in{.right = 1};
            in.jump = jumping(tick) ? 1 : 0;
            in.fire = tick % 30 < 2 ? 1 : 0;
            in.toggle_god_mode = tick == 0 ? 1 : 0;
            game.step(in);
            if ((game.en.vic_me & 0xf0) != 0) ++objects_seen;
            vic::render_view(frame.view(), &panels, RenderView::from_state(game));
            const auto shown =
                present::present_frame(presenter, renderer, viewport, false, frame.pixels, panels);
            if (!shown) {
                std::fprintf(stderr, "present failed: %s\n", shown.error().c_str());
                status = 1;
                break;
            }
            SDL_RenderPresent(renderer);
            SDL_Delay(20);
            if (shots.contains(tick)) {
                const auto png = out / ("engine_b_x11_" + std::to_string(tick) + ".png");
                if (!photograph(png)) {
                    std::fprintf(stderr, "photograph %s is missing or blank\n", png.c_str());
                    status = 1;
                }
                std::printf("frame %d: map column %d, objects %02X, shot %s, score %02X%02X%02X\n",
                            tick, game.map_column, game.en.vic_me & 0xf0,
                            (game.en.vic_me & 0x08) != 0 ? "flying" : "none", game.score_bcd[2],
                            game.score_bcd[1], game.score_bcd[0]);
            }
        }
        std::printf("objects were in the picture on %d frames\n", objects_seen);
        if (objects_seen == 0) status = 1;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine_b_x11_check OUTPUT_FOLDER\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    const int status = run(argv[1]);
    SDL_Quit();
    return status;
}
