// The default test game: its tables, its stage 1 map and its small files.
#include "morvi/testkit/game.hpp"

#include <algorithm>
#include <string_view>

#include "detail/title_program_bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/sound_driver.hpp"

namespace testkit {
namespace {

// A fixed-seed generator of the kit's noise, the same everywhere (no library distribution).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    std::uint8_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

constexpr std::size_t table_size = 256;

void fill_stage_palettes(TestGame& game) {
    // Sky and tile colours cycle through plausible C64 combinations; the image keeps junk in
    // the high nibbles of the first three tables, which readers must mask off.
    constexpr std::array<std::uint8_t, 8> skies{6, 14, 0, 11, 6, 9, 0, 4};
    constexpr std::array<std::uint8_t, 8> colours1{5, 2, 8, 12, 13, 10, 15, 7};
    constexpr std::array<std::uint8_t, 8> colours2{9, 11, 2, 5, 3, 8, 12, 14};
    Noise noise(0x604E);
    for (std::size_t s = 0; s < stage_count; ++s) {
        const auto junk = [&] { return static_cast<std::uint8_t>(noise.next() & 0xF0); };
        StagePalette p;
        p.sky = static_cast<std::uint8_t>(junk() | skies[s % skies.size()]);
        p.colour1 = static_cast<std::uint8_t>(junk() | colours1[(s + s / 8) % colours1.size()]);
        p.colour2 =
            static_cast<std::uint8_t>(junk() | colours2[(s + 3 * (s / 8)) % colours2.size()]);
        // Every eighth stage is dark; the last one marks it with a high value.
        p.dark = s == stage_count - 1 ? 0x80 : (s % 8 == 7 ? 0x01 : 0x00);
        game.set_stage_palette(s, p);
    }
}

void fill_collision_table(TestGame& game) {
    constexpr std::uint8_t solid = 0x01, hazard5 = 0x20, hazard6 = 0x40, diamond = 0x80;
    std::array<std::uint8_t, table_size> t{};
    const auto fill = [&](std::size_t first, std::size_t last, std::uint8_t flags) {
        for (std::size_t c = first; c <= last; ++c) t[c] = flags;
    };
    fill(0x40, 0x4B, solid);            // ground, bricks, platforms, pillars
    fill(0x50, 0x53, diamond);          // diamonds
    fill(0x58, 0x5B, solid | hazard5);  // spikes
    fill(0x5C, 0x5F, hazard6);          // water
    fill(0x80, 0x8F, solid);            // the second brick set
    fill(0x90, 0x93, solid | diamond);  // bonus blocks
    game.set_collision_table(t);
}

void fill_colour_table(TestGame& game) {
    std::array<std::uint8_t, table_size> t{};
    for (std::size_t c = 0; c < table_size; ++c) {
        // Bit 3 selects multicolour characters; the low bits vary with the code.
        t[c] = static_cast<std::uint8_t>(((c >> 3) & 0x07) | ((c & 0x40) != 0 ? 0x08 : 0x00));
    }
    t[tile::sky] = 0x00;
    t[tile::ground_top] = 0x0D;
    t[tile::ground] = 0x09;
    t[tile::brick] = 0x0A;
    t[tile::platform] = 0x0F;
    t[tile::pillar] = 0x0C;
    t[tile::diamond] = 0x0B;
    t[tile::spikes] = 0x0F;
    t[tile::water] = 0x0E;
    t[tile::cloud] = 0x01;
    game.set_colour_table(t);
}

// Stage 1: ground with pits of water and spikes, platforms with diamonds above them, pillars,
// a brick shelf, clouds and an end wall.
void fill_stage1_map(TestGame& game) {
    const auto span_of = [&](std::size_t row, std::size_t first, std::size_t last,
                             std::uint8_t code) {
        for (std::size_t c = first; c <= last; ++c) game.set_map_cell(row, c, code);
    };
    for (std::size_t r = 0; r < map_rows; ++r) span_of(r, 0, map_columns - 1, tile::sky);
    for (std::size_t c = 0; c < map_columns; ++c) {
        if (c % 37 >= 5 && c % 37 <= 9) {
            game.set_map_cell(2 + (c / 37) % 2, c, static_cast<std::uint8_t>(tile::cloud + c % 2));
        }
    }
    span_of(17, 0, map_columns - 1, tile::ground_top);
    span_of(18, 0, map_columns - 1, tile::ground);
    span_of(19, 0, map_columns - 1, tile::ground);
    struct Pit {
        std::size_t first, last;
        std::uint8_t bottom;
    };
    constexpr std::array<Pit, 4> pits{{{40, 43, tile::sky},
                                       {90, 94, tile::water},
                                       {150, 153, tile::spikes},
                                       {200, 204, tile::water}}};
    for (const auto& pit : pits) {
        span_of(17, pit.first, pit.last, tile::sky);
        span_of(18, pit.first, pit.last, tile::sky);
        span_of(19, pit.first, pit.last, pit.bottom);
    }
    struct Platform {
        std::size_t row, first, last;
    };
    constexpr std::array<Platform, 7> platforms{{{13, 24, 29},
                                                 {13, 60, 67},
                                                 {9, 63, 66},
                                                 {13, 110, 115},
                                                 {13, 170, 177},
                                                 {9, 173, 176},
                                                 {13, 220, 226}}};
    for (const auto& p : platforms) {
        span_of(p.row, p.first, p.last, tile::platform);
        game.set_map_cell(p.row - 1, (p.first + p.last) / 2, tile::diamond);
    }
    span_of(12, 130, 135, tile::brick);
    game.set_map_cell(11, 132, tile::diamond);
    span_of(16, 185, 187, tile::spikes);
    for (std::size_t r = 14; r <= 16; ++r) span_of(r, 80, 81, tile::pillar);
    for (std::size_t r = 12; r <= 16; ++r) span_of(r, 240, 241, tile::pillar);
    for (std::size_t r = 5; r <= 16; ++r) span_of(r, 252, 255, tile::brick);
}

// A fire-to-jump routine of 30 bytes: the joystick byte with up also pressed while fire is.
constexpr std::array<std::uint8_t, fire_jump_routine_size> fire_jump_routine{
    0xAD, 0x00, 0xDC,  // lda $dc00
    0x85, 0x02,        // sta $02
    0x29, 0x10,        // and #$10
    0xD0, 0x06,        // bne keep (fire not pressed)
    0xA5, 0x02,        // lda $02
    0x29, 0xFE,        // and #$fe (press up)
    0x85, 0x02,        // sta $02
    0xA5, 0x02,        // keep: lda $02
    0x29, 0x0F,        // and #$0f
    0x49, 0x0F,        // eor #$0f
    0x8D, 0x5B, 0x04,  // sta $045b
    0xA5, 0x02,        // lda $02
    0x29, 0x10,        // and #$10
    0x60,              // rts
    0xEA,              // nop
};

}  // namespace

TestGame::TestGame() {
    const auto driver = sound_driver_code();
    set_bytes(driver.address, driver.bytes);
    fill_stage_palettes(*this);
    fill_collision_table(*this);
    fill_colour_table(*this);
    fill_stage1_map(*this);
    set_fire_jump_routine(fire_jump_routine);
}

void TestGame::set_bytes(Addr address, std::span<const std::uint8_t> bytes) {
    morvi::check(address >= ingame_load_address, "test game bytes lie below the program");
    const std::size_t end = std::size_t{address} + bytes.size();
    morvi::check(end <= morvi::Mem64::size, "test game bytes run past $FFFF");
    std::copy(bytes.begin(), bytes.end(), memory_.all().begin() + address);
    program_end_ = std::max(program_end_, end);
}

void TestGame::set_byte(Addr address, std::uint8_t value) {
    const std::array<std::uint8_t, 1> one{value};
    set_bytes(address, one);
}

void TestGame::set_stage_palette(std::size_t stage, const StagePalette& palette) {
    morvi::check(stage < stage_count, "test game stage out of range");
    const auto s = static_cast<Addr>(stage);
    set_byte(static_cast<Addr>(stage_sky_table + s), palette.sky);
    set_byte(static_cast<Addr>(stage_colour1_table + s), palette.colour1);
    set_byte(static_cast<Addr>(stage_colour2_table + s), palette.colour2);
    set_byte(static_cast<Addr>(stage_dark_table + s), palette.dark);
}

StagePalette TestGame::stage_palette(std::size_t stage) const {
    morvi::check(stage < stage_count, "test game stage out of range");
    const auto s = static_cast<Addr>(stage);
    return {byte(static_cast<Addr>(stage_sky_table + s)),
            byte(static_cast<Addr>(stage_colour1_table + s)),
            byte(static_cast<Addr>(stage_colour2_table + s)),
            byte(static_cast<Addr>(stage_dark_table + s))};
}

void TestGame::set_collision_table(std::span<const std::uint8_t, 256> table) {
    set_bytes(collision_table_address, table);
}

void TestGame::set_colour_table(std::span<const std::uint8_t, 256> table) {
    set_bytes(colour_table_address, table);
}

void TestGame::set_stage1_map(std::span<const std::uint8_t, map_rows * map_columns> map) {
    set_bytes(stage1_map_address, map);
}

void TestGame::set_map_cell(std::size_t row, std::size_t column, std::uint8_t code) {
    morvi::check(row < map_rows && column < map_columns, "test game map cell out of range");
    set_byte(static_cast<Addr>(stage1_map_address + row * map_columns + column), code);
}

std::uint8_t TestGame::map_cell(std::size_t row, std::size_t column) const {
    morvi::check(row < map_rows && column < map_columns, "test game map cell out of range");
    return byte(static_cast<Addr>(stage1_map_address + row * map_columns + column));
}

void TestGame::set_fire_jump_routine(
    std::span<const std::uint8_t, fire_jump_routine_size> bytes) {
    set_bytes(fire_jump_routine_address, bytes);
}

void TestGame::set_fire_jump_call(bool present) {
    const std::array<std::uint8_t, 3> call{0x20, morvi::lo(fire_jump_routine_address),
                                           morvi::hi(fire_jump_routine_address)};
    const std::array<std::uint8_t, 3> none{};
    set_bytes(fire_jump_call_address, present ? call : none);
}

std::span<const std::uint8_t, fire_jump_routine_size> TestGame::default_fire_jump_routine() {
    return fire_jump_routine;
}

std::vector<std::uint8_t> TestGame::ingame_program() const {
    const auto all = memory_.all();
    std::vector<std::uint8_t> out(2 + program_end_ - ingame_load_address);
    out[0] = morvi::lo(ingame_load_address);
    out[1] = morvi::hi(ingame_load_address);
    std::copy(all.begin() + ingame_load_address,
              all.begin() + static_cast<std::ptrdiff_t>(program_end_), out.begin() + 2);
    return out;
}

std::vector<std::uint8_t> TestGame::image() const {
    const auto all = memory_.all();
    return {all.begin(), all.end()};
}

std::span<const std::uint8_t> TestGame::title_program() { return detail::title_program_bytes; }

std::vector<std::uint8_t> TestGame::atg() {
    // A program file loading at $C000: a routine that copies a line of text to the screen,
    // then the text and a fixed pattern up to 122 bytes.
    std::vector<std::uint8_t> out{0x00, 0xC0,        // load address $C000
                                  0xA2, 0x00,        // ldx #0
                                  0xBD, 0x10, 0xC0,  // lda text,x
                                  0xF0, 0x06,        // beq done
                                  0x9D, 0x00, 0x04,  // sta $0400,x
                                  0xE8,              // inx
                                  0xD0, 0xF5,        // bne loop
                                  0x60,              // done: rts
                                  0xEA, 0xEA};       // to $C010
    constexpr std::string_view text = "DREAMHOP TEST GAME";
    for (const char ch : text) out.push_back(static_cast<std::uint8_t>(ch & 0x3F));
    out.push_back(0x00);
    Noise noise(0xA76);
    while (out.size() < 122) out.push_back(noise.next());
    return out;
}

std::vector<DiskFile> game_disk_files(const TestGame& game) {
    const auto title = TestGame::title_program();
    return {{"1", 0x82, game.ingame_program()},
            {"2", 0x82, {title.begin(), title.end()}},
            {"ATG", 0x82, TestGame::atg()}};
}

DiskOptions game_disk_options() {
    DiskOptions options;
    options.name = "DREAMHOP";
    options.id = "DH";
    return options;
}

std::vector<std::uint8_t> game_d64(const TestGame& game) {
    return write_d64(game_disk_files(game), game_disk_options());
}

std::vector<std::uint8_t> game_g64(const TestGame& game) {
    return write_g64(game_disk_files(game), game_disk_options());
}

}  // namespace testkit
