// The ybx plug-in on the test game: the stage menu with its look, its edge-triggered moves and
// its choice of stage order, the stage file that each stage loads, the stage-file window that
// the map builder reads, and a game played through the menu into a stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "morvi/core/features.hpp"
#include "morvi/core/features/ybx.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using morvi::Addr;

constexpr Addr menu_text_address = 0x7b13;

// Empties the ybx slot again when a test ends, whatever happened.
struct YbxSlot {
    explicit YbxSlot(Features files) {
        features::ybx::set_active_ybx(std::make_shared<const Features>(std::move(files)));
    }
    YbxSlot(const YbxSlot&) = delete;
    YbxSlot& operator=(const YbxSlot&) = delete;
    ~YbxSlot() { features::ybx::set_active_ybx(nullptr); }
};

// The 256 screen codes of the menu that the test game carries: 0, 1, 2, ... 255.
testkit::TestGame menu_game() {
    testkit::TestGame game;
    Bytes text(256);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i);
    game.set_bytes(menu_text_address, text);
    return game;
}

std::string one_byte_name(std::uint8_t b) { return std::string(1, static_cast<char>(b)); }

// The stage file of one of the test game's own stages, laid out as a ybx stage file: colours,
// music, start bytes, the object-list address, the map records, a 0 and the object list.
Bytes stage_file_of(const testkit::TestGame& game, std::size_t n) {
    const auto image = game.image();
    const auto word = [&](std::size_t at) { return Addr(image[at] | image[at + 1] << 8); };
    Bytes records;
    for (Addr a = word(0x5ffe + 2 * n);; a = Addr(a + 5)) {
        records.push_back(image[a]);
        if (image[a] == 0xff) break;
        records.insert(records.end(), image.begin() + a + 1, image.begin() + a + 5);
    }
    Bytes objects;
    for (Addr a = word(0x3d1e + 2 * n);; a = Addr(a + 3)) {
        objects.push_back(image[a]);
        if (image[a] == 0xff) break;
        objects.insert(objects.end(), image.begin() + a + 1, image.begin() + a + 3);
    }
    const auto list = static_cast<Addr>(0x618e + records.size());
    Bytes file{image[0x604d + n], image[0x6074 + n], image[0x609b + n], image[0x60c2 + n],
               image[0x1529 + n]};
    const auto start = image.begin() + static_cast<std::ptrdiff_t>(0x60e6 + 4 * n);
    file.insert(file.end(), start, start + 4);
    file.push_back(static_cast<std::uint8_t>(list & 0xff));
    file.push_back(static_cast<std::uint8_t>(list >> 8));
    file.insert(file.end(), records.begin(), records.end());
    file.push_back(0);
    file.insert(file.end(), objects.begin(), objects.end());
    return file;
}

// A ybx game over `game` with `files`, built and booted as a new game is: the menu open.
GameState booted_game(const testkit::TestGame& game, Features files) {
    testkit::install_game(game);
    const YbxSlot slot(std::move(files));
    auto s = GameState::create();
    s.stage = 1;
    s.boot();
    s.screen = Screen::InGame;
    s.legacy_model = false;
    s.confirm_banner = true;
    return s;
}

FrameInput input_of(std::uint8_t FrameInput::*flag) {
    FrameInput in;
    if (flag != nullptr) in.*flag = 1;
    return in;
}

TEST(YbxMenu, BootShowsTheMenuAndTheGameWaits) {
    const auto game = menu_game();
    auto s = booted_game(game, Features{});
    ASSERT_TRUE(s.ybx.has_value());
    ASSERT_EQ(s.ybx->menu, 0);
    ASSERT_TRUE(s.ybx->backup.has_value());

    // The text from the image over the first 256 cells, the rest blank.
    for (std::size_t i = 0; i < s.screen_ram.size(); ++i) {
        ASSERT_EQ(s.screen_ram[i], i < 256 ? i : 0) << "cell " << i;
    }
    // Entry 0's row white, the rest of the text yellow, the rest of the screen black.
    for (std::size_t i = 0; i < s.color_ram.size(); ++i) {
        const int colour = i < 40 ? 1 : i < 256 ? 7 : 0;
        ASSERT_EQ(s.color_ram[i], colour) << "cell " << i;
    }
    EXPECT_EQ(s.en.vic_bg0, 0);
    EXPECT_EQ(s.en.vic_me, 0);
    EXPECT_EQ(s.en.vic_frame.me, 0);
    EXPECT_EQ(s.en.vic_frame.draw_me, 0);

    // Frames without a menu input change nothing but the held flag: no timer, no sound, no
    // stage.
    auto before = s;
    for (int frame = 0; frame < 100; ++frame) s.step(FrameInput{});
    before.ybx->menu_held = false;
    EXPECT_EQ(s, before);
}

TEST(YbxMenu, MovesAreEdgeTriggeredAndWrapAround) {
    const auto game = menu_game();
    const auto booted = booted_game(game, Features{});
    struct Case {
        const char* what;
        std::uint8_t from;
        bool up, down;
        std::uint8_t to;
    };
    const Case cases[] = {
        {"down from 0", 0, false, true, 1},          {"down from 2 wraps to 0", 2, false, true, 0},
        {"up from 0 wraps to 2", 0, true, false, 2}, {"up from 1", 1, true, false, 0},
        {"down wins over up", 1, true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = booted;
        features::ybx::show_menu(s, c.from);
        FrameInput press;
        press.up = c.up ? 1 : 0;
        press.duck = c.down ? 1 : 0;
        // The boot leaves the menu inputs counted as held: a first press does nothing.
        s.step(press);
        EXPECT_EQ(s.ybx->menu, c.from);
        s.step(FrameInput{});
        // Held for many frames, the press moves the highlight once.
        for (int frame = 0; frame < 20; ++frame) s.step(press);
        EXPECT_EQ(s.ybx->menu, c.to);
        for (std::size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(s.color_ram[40 * row], row == c.to ? 1 : 7) << "row " << row;
        }
    }
}

TEST(YbxMenu, ConfirmingPicksTheStageOrderOfTheEntry) {
    const auto game = menu_game();
    Features files;
    files.files = {{"A", stage_file_of(game, 1)}};
    const auto booted = booted_game(game, files);
    std::uint8_t FrameInput::*const confirms[] = {&FrameInput::jump, &FrameInput::fire,
                                                  &FrameInput::start};
    const std::pair<std::uint8_t, std::uint8_t> entry_mode[] = {{0, 1}, {1, 0}, {2, 2}};
    for (const auto& [entry, mode] : entry_mode) {
        for (const auto confirm : confirms) {
            SCOPED_TRACE(testing::Message() << "entry " << int{entry});
            auto s = booted;
            features::ybx::show_menu(s, entry);
            s.step(FrameInput{});
            s.step(input_of(confirm));
            EXPECT_FALSE(s.ybx->menu.has_value());
            EXPECT_FALSE(s.ybx->backup.has_value());
            EXPECT_EQ(s.ybx->mode, mode);
            // The stage has started: the player's sprites are on.
            EXPECT_EQ(s.en.vic_me, 7);
        }
    }
    // A mode above 2 is kept as 2; with the menu closed confirming does nothing.
    auto s = booted;
    features::ybx::confirm_menu(s, 9);
    EXPECT_EQ(s.ybx->mode, 2);
    const auto after = s;
    features::ybx::confirm_menu(s, 0);
    EXPECT_EQ(s, after);
}

TEST(YbxMenu, ConfirmingRestoresTheScreenBehindTheMenu) {
    const auto game = menu_game();
    const auto booted = booted_game(game, Features{});
    // Two games that differ only in what stood behind the menu: the cells that the stage
    // start leaves alone show the screen of the backup.
    const auto confirmed = [&](std::uint8_t fill) {
        auto s = booted;
        s.ybx->backup->screen_ram.fill(fill);
        s.ybx->backup->color_ram.fill(fill);
        features::ybx::confirm_menu(s, 0);
        return s;
    };
    const auto a = confirmed(0x11);
    const auto b = confirmed(0x22);
    std::size_t restored = 0;
    for (std::size_t i = 0; i < a.screen_ram.size(); ++i) {
        if (a.screen_ram[i] == b.screen_ram[i]) continue;
        EXPECT_EQ(a.screen_ram[i], 0x11);
        EXPECT_EQ(b.screen_ram[i], 0x22);
        ++restored;
    }
    EXPECT_GT(restored, 0u);
    EXPECT_NE(a.color_ram, b.color_ram);
}

// A file of eight bytes that name it, so the memory shows which file was loaded.
Bytes marked_file(std::uint8_t name) { return Bytes(8, name); }

TEST(YbxStageFile, TheStageAndOrderNameTheFile) {
    struct Case {
        std::uint32_t stage;
        std::uint8_t mode;
        std::uint8_t name;
    };
    const Case cases[] = {
        {1, 0, 0x41},  {26, 0, 0x5a}, {66, 0, 0x82},  {1, 1, 0x41},   {2, 1, 0xa5}, {3, 1, 0x42},
        {66, 1, 0xc5}, {1, 2, 0xa5},  {156, 2, 0x40}, {200, 2, 0x6c}, {1, 7, 0xa5}, {257, 0, 0x41},
    };
    Features files;
    for (int b = 0; b < 256; ++b) {
        files.files.emplace_back(one_byte_name(static_cast<std::uint8_t>(b)),
                                 marked_file(static_cast<std::uint8_t>(b)));
    }
    // Longer names are never stage files.
    files.files.insert(files.files.begin(), {"AA", Bytes(8, 0xee)});
    YbxState y;
    y.features = std::make_shared<const Features>(files);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " mode " << int{c.mode});
        GameState s;
        s.ybx = y;
        s.ybx->mode = c.mode;
        s.stage = c.stage;
        features::ybx::load_stage_file(s);
        EXPECT_EQ(Bytes(s.ybx->mem.begin(), s.ybx->mem.begin() + 9),
                  (Bytes{c.name, c.name, c.name, c.name, c.name, c.name, c.name, c.name, 0}));
    }
}

TEST(YbxStageFile, MissingShortAndLongFiles) {
    Bytes long_file(9000);
    for (std::size_t i = 0; i < long_file.size(); ++i) {
        long_file[i] = static_cast<std::uint8_t>(i % 251);
    }
    Features files;
    files.files = {{"A", long_file}, {"B", Bytes(5, 0x33)}, {"B", Bytes(5, 0x44)}};
    GameState s;
    s.ybx.emplace();
    s.ybx->features = std::make_shared<const Features>(files);
    s.stage = 1;
    features::ybx::load_stage_file(s);
    // Cut to the window.
    EXPECT_EQ(s.ybx->mem, Bytes(long_file.begin(), long_file.begin() + 8192));
    // A stage without a file replays the one loaded.
    s.stage = 3;
    features::ybx::load_stage_file(s);
    EXPECT_EQ(s.ybx->mem, Bytes(long_file.begin(), long_file.begin() + 8192));
    // The first of two files of that name, and the rest of the memory as it was.
    s.stage = 2;
    features::ybx::load_stage_file(s);
    auto expected = Bytes(long_file.begin(), long_file.begin() + 8192);
    std::fill_n(expected.begin(), 5, 0x33);
    EXPECT_EQ(s.ybx->mem, expected);
}

TEST(YbxStageFile, TheWindowStandsForAddresses6182To8181) {
    YbxState y;
    y.mem.front() = 1;
    y.mem.back() = 2;
    EXPECT_EQ(y.read(0x6181), 255);
    EXPECT_EQ(y.read(0x6182), 1);
    EXPECT_EQ(y.read(0x6183), 0);
    EXPECT_EQ(y.read(0x8181), 2);
    EXPECT_EQ(y.read(0x8182), 255);
    EXPECT_EQ(y.read(0x0000), 255);
    EXPECT_EQ(y.read(0xffff), 255);
}

// Blocks of the map-record cases: 4 x 1, 1 x 2 and 1 x 1.
constexpr std::uint8_t wide_block = 40;
constexpr std::uint8_t tall_block = 41;
constexpr std::uint8_t single_cell_block = 42;

testkit::TestGame block_game() {
    auto game = menu_game();
    game.set_block(wide_block, 0x7e00, testkit::MapBlock{4, 1, {1, 2, 3, 4}});
    game.set_block(tall_block, 0x7e10, testkit::MapBlock{1, 2, {5, 6}});
    game.set_block(single_cell_block, 0x7e20, testkit::MapBlock{1, 1, {7}});
    return game;
}

// A stage file of eleven header bytes and the given record bytes.
Bytes records_file(const Bytes& records) {
    Bytes file(11, 0);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

TEST(YbxStageMap, RecordsAreReadThroughTheWindow) {
    const auto game = block_game();
    testkit::install_game(game);
    // 1636 records that fill the window up to its last byte, which holds the last record's
    // block number: its other four bytes lie outside and read as 255.
    Bytes filling;
    for (int i = 0; i < 1636; ++i) filling.insert(filling.end(), {single_cell_block, 0, 0, 1, 1});
    filling.push_back(single_cell_block);
    Bytes all_but_column_254(5120, 7);
    for (std::size_t row = 0; row < 20; ++row) all_but_column_254[256 * row + 254] = 0;
    Bytes endless;
    for (int i = 0; i < 64; ++i) endless.insert(endless.end(), {single_cell_block, 0, 84, 0, 100});

    struct Case {
        const char* what;
        Bytes records;
        std::vector<std::pair<std::size_t, Bytes>> written;  // first cell, bytes from there
        Bytes map;                                           // the whole map instead, if given
        bool fits;
        std::uint8_t vrep_read;
    };
    const Case cases[] = {
        {"placements across carry into the next row",
         {wide_block, 250, 0, 3, 1, 0xff},
         {{250, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}}},
         {},
         true,
         1},
        {"a block that leaves the map ends the build",
         {tall_block, 3, 19, 1, 1, single_cell_block, 9, 0, 1, 1, 0xff},
         {{19 * 256 + 3, {5}}},
         {},
         false,
         1},
        {"256 placements across",
         {single_cell_block, 5, 0, 0, 1, 0xff},
         {{5, Bytes(256, 7)}},
         {},
         true,
         1},
        {"an end byte first gives an empty map", {0xff}, {}, {}, true, 0},
        {"bytes past the window read 255", filling, {}, all_but_column_254, false, 255},
        {"a list without end is cut after its placement budget", endless, {}, {}, false, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState s = GameState::create();
        s.ybx.emplace();
        s.ybx->features =
            std::make_shared<const Features>(Features{{{"A", records_file(c.records)}}});
        s.stage = 1;
        s.map_column = 9;
        s.build_stage_map();
        Bytes expected = c.map.empty() ? Bytes(5120, 0) : c.map;
        for (const auto& [first, bytes] : c.written) {
            std::copy(bytes.begin(), bytes.end(), expected.begin() + std::ptrdiff_t(first));
        }
        EXPECT_EQ(s.current_map, expected);
        EXPECT_EQ(s.map_column, c.fits ? 39 : 9);
        EXPECT_EQ(s.en.vic_bg0, c.fits ? 0 : 1);
        EXPECT_EQ(s.dec[3], c.vrep_read);
    }
}

TEST(YbxStages, StagesGoOnTo255) {
    const auto game = menu_game();
    Features files;
    files.files = {{"A", stage_file_of(game, 1)}};
    auto s = booted_game(game, files);
    features::ybx::confirm_menu(s, 0);
    for (const auto& [asked, started] :
         {std::pair<std::uint32_t, std::uint32_t>{34, 34}, {255, 255}, {300, 255}, {0, 1}}) {
        SCOPED_TRACE(asked);
        auto t = s;
        t.start_stage(asked);
        EXPECT_EQ(t.stage, started);
    }
    // The stage-skip keys leave a ybx game's stage alone.
    auto t = s;
    FrameInput skip;
    skip.next_stage = 1;
    t.step(skip);
    EXPECT_EQ(t.stage, 1u);
}

// A new ybx game of the test game: its menu, the choice of the first entry's order, and the
// first stage played from the module's stage file as the game plays its own.
TEST(YbxScriptedGame, PlaysThroughTheMenuIntoAStage) {
    const auto game = menu_game();
    Features files;
    files.files = {{"A", stage_file_of(game, 1)}, {one_byte_name(0xa5), stage_file_of(game, 2)}};
    auto s = booted_game(game, files);
    std::uint64_t frame = 0;
    const auto step = [&](FrameInput in, int frames) {
        for (int i = 0; i < frames; ++i, ++frame) s.step(in);
    };
    step(FrameInput{}, 10);
    step(input_of(&FrameInput::duck), 5);  // to entry 1
    step(FrameInput{}, 3);
    step(input_of(&FrameInput::up), 5);  // back to entry 0
    step(FrameInput{}, 3);
    ASSERT_EQ(s.ybx->menu, 0);
    step(input_of(&FrameInput::fire), 1);
    ASSERT_FALSE(s.ybx->menu.has_value());
    EXPECT_EQ(s.ybx->mode, 1);
    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.ybx->mem[0], stage_file_of(game, 1)[0]);

    // The stage is the game's own stage 1: its map, colours and start.
    const auto own = GameState::new_at_stage(1);
    EXPECT_EQ(s.current_map, own.current_map);
    EXPECT_EQ(s.vic_bg2, own.vic_bg2);
    EXPECT_EQ(s.en.vic_bg1, own.en.vic_bg1);
    EXPECT_EQ(s.player_x_low, own.player_x_low);
    EXPECT_EQ(s.player_y_c64, own.player_y_c64);

    // Play: the banner waits for a press, then the player walks and the field scrolls.
    const auto start_column = s.map_column;
    for (int i = 0; i < 600 && s.map_column == start_column; ++i, ++frame) {
        FrameInput in;
        in.jump = frame % 16 == 0 ? 1 : 0;
        in.right = 1;
        s.step(in);
    }
    EXPECT_NE(s.map_column, start_column);
    EXPECT_TRUE(s.in_normal_play());
}

}  // namespace
