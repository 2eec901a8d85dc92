// Engine B's stage loading on the test game: stage files, rooms, monster and sprite files, the
// stage colours, the map area and the question whether an engine image holds a stage's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "morvi/core/engine_b.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using engine_b::MapRecord;
using engine_b::Spawn;
using engine_b::StageHeader;
using morvi::Addr;

// The template bytes that follow the digits in the test module's file names.
const std::string stage_template = "-STAGE-FILE-AB";  // 14 bytes at $91C7
// The tests name monster and sprite files as two upper-case hex digits of the header's monster
// byte, then this template, then "NLM" or "SPR". For example, monster 0x0a gives "0A-MONSTERSET"
// followed by the suffix.
const std::string monster_template = "-MONSTERSET";   // 11 bytes at $91D7

// Gives two decimal digits and then the template, so stage 7 becomes "07-STAGE-FILE-AB". The
// digits are only right for stages 0 to 99, which is the range the tests use.
std::string stage_name(int stage) {
    return std::string{static_cast<char>('0' + stage / 10), static_cast<char>('0' + stage % 10)} +
           stage_template;
}

// The 16 header bytes in the order the stage file stores them, with both 16-bit fields low byte
// first. The 16 here is the 16 that stage_file and room_bytes add when they work out where the
// object list starts.
Bytes header_bytes(const StageHeader& h) {
    return {h.monster,
            h.diamond_scheme,
            h.warp_step,
            h.music,
            static_cast<std::uint8_t>(h.time_bcd & 0xff),
            static_cast<std::uint8_t>(h.time_bcd >> 8),
            static_cast<std::uint8_t>(h.object_list & 0xff),
            static_cast<std::uint8_t>(h.object_list >> 8),
            h.underground,
            h.bg[0],
            h.bg[1],
            h.bg[2],
            h.start[0],
            h.start[1],
            h.start[2],
            h.start[3]};
}

// A stage file loading at $83F0: header, records, the end byte $80, objects and $FF. The
// header's object list address is set to the objects unless `object_list` is given.
Bytes stage_file(StageHeader header, const std::vector<MapRecord>& records,
                 const std::vector<std::array<std::uint8_t, 3>>& objects,
                 std::optional<std::uint16_t> object_list = std::nullopt) {
    // By default the list starts after the header, the records and their end byte, counted from
    // the load address. With one record that is $83F0 + 16 + 5 + 1 = $8406.
    header.object_list =
        object_list.value_or(static_cast<std::uint16_t>(0x83f0 + 16 + 5 * records.size() + 1));
    // The two load-address bytes, low byte first, make $83F0. They are not part of memory, so the
    // header itself sits at $83F0.
    Bytes file{0xf0, 0x83};
    const auto h = header_bytes(header);
    file.insert(file.end(), h.begin(), h.end());
    for (const auto& r : records) file.insert(file.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    file.push_back(0x80);
    for (const auto& o : objects) file.insert(file.end(), o.begin(), o.end());
    file.push_back(0xff);
    return file;
}

// Values that differ from a default StageHeader, which has warp_step 1 and time 0x0100. A header
// that comes back equal to StageHeader{} therefore shows the default stage was played. The monster
// byte and the object list are left for the callers to set.
StageHeader sample_header() {
    StageHeader h;
    h.diamond_scheme = 2;
    h.warp_step = 3;
    h.music = 4;
    h.time_bcd = 0x0250;
    h.underground = 1;
    h.bg = {5, 6, 7};
    h.start = {40, 180, 60, 170};
    return h;
}

// A one-cell block 21 at $7E00, code $5A.
constexpr std::uint8_t cell_block = 21;
// The byte that building the map writes into a cell for one placement of cell_block. Tests look
// for it at row * 256 + column.
constexpr std::uint8_t cell_code = 0x5a;

// The test game with engine B's name templates and a block of its own.
struct EngineBGame {
    // The program image that install_game makes current when state is called; the name templates
    // and cell_block are written into it here.
    testkit::TestGame game;
    // The files a state sees. Names are looked up as given, so near misses such as "7-STAGE..."
    // are not found.
    Features files;

    // The engine finds the name templates at $91C7 and $91D7 in the image. Without them no file
    // name matches.
    EngineBGame() {
        game.set_bytes(0x91c7, Bytes(stage_template.begin(), stage_template.end()));
        game.set_bytes(0x91d7, Bytes(monster_template.begin(), monster_template.end()));
        game.set_block(cell_block, 0x7e00, testkit::MapBlock{1, 1, {cell_code}});
    }
    // Appends the file, so two files may share a name or differ only in case; the monster test
    // relies on this.
    void add(std::string name, Bytes bytes) { files.files.emplace_back(std::move(name), bytes); }
    // A new engine-B game at `stage` over the game and files as they stand.
    GameState state(std::uint32_t stage) {
        // The game is installed before create, so the state is built over this image, including
        // the templates and the block.
        testkit::install_game(game);
        // The files are made active only for the create call and are cleared right after. The
        // build_stage_map calls later in these tests run with no active features, yet still find
        // the files.
        features::set_active_features(std::make_shared<const Features>(files));
        auto s = GameState::create();
        features::set_active_features(nullptr);
        s.stage = stage;
        return s;
    }
};

// An empty map of 5120 cells: 20 rows of 256 columns, the same 20 rows as 0xac..0xbf in
// plain_tile_area.
Bytes zero_map() { return Bytes(5120, 0); }

// A full load from a stage file: header, map, spawn list and the cached copy in `loaded`, followed
// by a restart that reuses that cache.
TEST(EngineBStageFile, GivesTheHeaderMapAndObjectsAndIsKeptForRestarts) {
    EngineBGame g;
    // Objects of row 28 and of kind 55 never spawn; the entries after them still do.
    g.add(stage_name(7), stage_file(sample_header(), {{cell_block, 10, 2, 2, 1}},
                                    {{5, 3, 1}, {6, 28, 1}, {7, 4, 55}, {8, 27, 54}}));
    // The stale error, cursor, sprite flag and column set here show which parts of the state a
    // build resets.
    auto s = g.state(7);
    s.engine_b->error = "an earlier message";
    s.engine_b->spawn_next = 9;
    s.engine_b->sprites.fe = false;
    s.map_column = 3;
    s.build_stage_map();

    const auto& b = *s.engine_b;
    EXPECT_FALSE(b.error.has_value());
    auto expected_header = sample_header();
    // One record in the file, so the list starts at $83F0 + 16 + 5 + 1.
    expected_header.object_list = 0x83f0 + 16 + 5 + 1;
    EXPECT_EQ(b.current.number, 7);
    EXPECT_EQ(b.current.header, expected_header);
    // Of the four entries, the one with 28 as its second byte and the one with kind 55 are
    // dropped. The two around them are kept in order.
    EXPECT_EQ(b.current.spawns, (std::vector<Spawn>{{5, 3, 1}, {8, 27, 54}}));
    ASSERT_TRUE(b.loaded.has_value());
    EXPECT_EQ(b.loaded->first, 7);
    EXPECT_EQ(b.loaded->second.records, (std::vector<MapRecord>{{cell_block, 10, 2, 2, 1}}));
    EXPECT_EQ(b.loaded->second.spawns, b.current.spawns);
    auto map = zero_map();
    // Column 10, row 2 with hrep 2 gives two placements of the one-cell block, at cells 2 * 256 +
    // 10 and 2 * 256 + 11.
    map[2 * 256 + 10] = cell_code;
    map[2 * 256 + 11] = cell_code;
    EXPECT_EQ(s.current_map, map);
    // After the build the column is 39, whatever it was before; it was 3 here.
    EXPECT_EQ(s.map_column, 39);
    EXPECT_EQ(s.stage, 7u);
    // The spawn cursor goes back to 0 and the sprite state to its default, so the new stage scans
    // its list from the start.
    EXPECT_EQ(b.spawn_next, 0u);
    EXPECT_EQ(b.sprites, engine_b::Sprites{});

    // A restart reads no file: the message and the monster stay as they are.
    s.engine_b->error = "kept";
    // On the restart the cached stage 7 matches the stage, so no file is read. The monster set
    // here and the message survive, and the cleared map is rebuilt from the cached records.
    s.engine_b->monster = engine_b::TypeRecord{1};
    s.current_map = zero_map();
    s.build_stage_map();
    EXPECT_EQ(s.engine_b->error, "kept");
    EXPECT_EQ(s.engine_b->monster, engine_b::TypeRecord{1});
    EXPECT_EQ(s.current_map, map);
    EXPECT_EQ(s.engine_b->current.header, expected_header);
}

// Every case plays the default stage: an empty zero map, a default header, no spawns, and a
// message that names the stage.
TEST(EngineBStageFile, AMissingFilePlaysTheDefaultStage) {
    struct Case {
        std::uint32_t stage;
        std::vector<std::string> names;
        std::string error;
    };
    // The names nearly match stage 7: the wrong number, an extra suffix, and a single digit. None
    // is taken.
    const Case cases[] = {
        {7,
         {stage_name(8), "07" + stage_template + "X", "7" + stage_template},
         "no stage file for stage 7"},
        {7, {}, "no stage file for stage 7"},
        {0, {stage_name(0)}, "no stage file for stage 0"},
        {263, {stage_name(8)}, "no stage file for stage 7"},  // the stage's low 8 bits count
    };
    // For stage 263 only the low byte counts: 263 & 0xff = 7, so both the file name looked for and
    // the message use 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        EngineBGame g;
        for (const auto& name : c.names) g.add(name, stage_file(sample_header(), {}, {}));
        auto s = g.state(c.stage);
        // The map is filled with 1s first, so the zero-map check below shows the build clears it.
        s.current_map.assign(5120, 1);
        s.build_stage_map();
        const auto& b = *s.engine_b;
        EXPECT_EQ(b.error, c.error);
        EXPECT_EQ(s.current_map, zero_map());
        EXPECT_EQ(b.current.header, StageHeader{});
        EXPECT_EQ(b.current.header.warp_step, 1);
        EXPECT_EQ(b.current.header.time_bcd, 0x0100);
        EXPECT_TRUE(b.current.spawns.empty());
        // Even a failed load fills the cache, with the stage's low byte and an empty Stage.
        ASSERT_TRUE(b.loaded.has_value());
        EXPECT_EQ(*b.loaded,
                  std::make_pair(static_cast<std::uint8_t>(c.stage & 0xff), engine_b::Stage{}));
    }
}

// Each fault of the file gives its own message, prefixed by the stage, and leaves the default
// stage in place.
TEST(EngineBStageFile, FaultsOfTheFileGiveTheirMessages) {
    // A good file is 2 load bytes, 16 header bytes, 5 record bytes, the $80, 3 object bytes and
    // the $FF, 28 bytes in all. cut(27) loses the $FF, so the list is not terminated. cut(26)
    // leaves a two-byte entry, so the entry is truncated.
    const auto good = stage_file(sample_header(), {{cell_block, 1, 1, 1, 1}}, {{1, 2, 3}});
    const auto cut = [&](std::size_t size) {
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // Changes only the load address to $0801. The message reports it next to the expected $83F0.
    auto at_0801 = good;
    at_0801[0] = 0x01;
    at_0801[1] = 0x08;
    // A header, then one full record with nothing after it, so no $80 ever ends the records.
    auto no_record_end = stage_file(sample_header(), {}, {});
    no_record_end.resize(18);
    no_record_end.insert(no_record_end.end(), {1, 2, 3, 4, 5});
    // The same, but the record has only four of its five bytes.
    auto record_cut = stage_file(sample_header(), {}, {});
    record_cut.resize(18);
    record_cut.insert(record_cut.end(), {1, 2, 3, 4});
    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    };
    // With no records the file's memory runs from $83F0 to $8401. So $83F0 points at the header,
    // $0100 lies below the file, and $83F0 + 18 = $8402 is one past the end.
    const Case cases[] = {
        {"18 bytes", cut(18), "stage 7: stage file too short"},
        {"load address $0801", at_0801,
         "stage 7: stage file load address is $0801, expected $83F0"},
        {"records without end", no_record_end, "stage 7: map records are not terminated"},
        {"record cut short", record_cut, "stage 7: truncated map record"},
        {"object list at the header", stage_file(sample_header(), {}, {}, 0x83f0),
         "stage 7: object list address $83F0 is outside the file"},
        {"object list below the load address", stage_file(sample_header(), {}, {}, 0x0100),
         "stage 7: object list address $0100 is outside the file"},
        {"object list past the file", stage_file(sample_header(), {}, {}, 0x83f0 + 18),
         "stage 7: object list address $8402 is outside the file"},
        {"object list without end", cut(good.size() - 1), "stage 7: object list is not terminated"},
        {"object entry cut short", cut(good.size() - 2), "stage 7: truncated object entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBGame g;
        g.add(stage_name(7), c.file);
        auto s = g.state(7);
        s.build_stage_map();
        // Each fault leaves a default header, a zero map and an empty Stage in the cache, just
        // like a missing file.
        EXPECT_EQ(s.engine_b->error, c.error);
        EXPECT_EQ(s.engine_b->current.header, StageHeader{});
        EXPECT_EQ(s.current_map, zero_map());
        ASSERT_TRUE(s.engine_b->loaded.has_value());
        EXPECT_EQ(s.engine_b->loaded->second, engine_b::Stage{});
    }
}

// The bytes of a room: header (object list as an offset from the room), records, $80, then
// `rest`.
Bytes room_bytes(const std::vector<MapRecord>& records, const Bytes& rest, std::uint16_t list) {
    // A room has no load address: its header starts at the room's address, and object_list is an
    // offset from that address.
    auto header = sample_header();
    header.object_list = list;
    Bytes room = header_bytes(header);
    for (const auto& r : records) room.insert(room.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    room.push_back(0x80);
    room.insert(room.end(), rest.begin(), rest.end());
    return room;
}

// Points stage 100 + n's entry of the room table at `at` and writes the room's bytes there.
void set_room(testkit::TestGame& game, std::uint8_t stage, std::uint16_t at, const Bytes& room) {
    // An empty room writes no bytes. This lets the table point at addresses such as $07F0 or $FFF1
    // without anything being placed there.
    if (!room.empty()) game.set_bytes(at, room);
    const std::uint8_t entry[] = {static_cast<std::uint8_t>(at & 0xff),
                                  static_cast<std::uint8_t>(at >> 8)};
    // The room table starts at $3BF1, with one low/high pair per stage from 100 on. Stage 101's
    // pair is at $3BF3.
    game.set_bytes(static_cast<std::uint16_t>(0x3bf1 + 2 * (stage - 100)), entry);
}

// The list offset 22 is 16 header bytes + 5 record bytes + the $80, so the objects start right
// after the records.
TEST(EngineBRoom, ARoomOfTheProgramImageIsAStage) {
    EngineBGame g;
    // Of the two entries, the one with 30 as its second byte is dropped and {9, 3, 2} is kept.
    set_room(g.game, 101, 0x7000,
             room_bytes({{cell_block, 4, 1, 1, 1}}, {9, 3, 2, 9, 30, 2, 0xff}, 22));
    auto s = g.state(101);
    s.engine_b->error = "kept";
    // A cached file stage is set up so the test can show a room leaves both the cache and the
    // earlier message as they were.
    const std::pair<std::uint8_t, engine_b::Stage> cached{7, {}};
    s.engine_b->loaded = cached;
    s.build_stage_map();
    const auto& b = *s.engine_b;
    auto header = sample_header();
    header.object_list = 22;
    EXPECT_EQ(b.current.number, 101);
    EXPECT_EQ(b.current.header, header);
    EXPECT_EQ(b.current.spawns, (std::vector<Spawn>{{9, 3, 2}}));
    // Column 4 of row 1 is cell 256 + 4.
    EXPECT_EQ(s.current_map[256 + 4], cell_code);
    EXPECT_EQ(b.error, "kept");
    EXPECT_EQ(b.loaded, cached);
}

// The room must lie in $0800..$FFF0, and its records' $80 must come early enough. Objects that run
// off memory are kept only as whole entries, and a list that points into the records or past
// memory gives no spawns.
TEST(EngineBRoom, RoomsOutsideTheProgramOrRunningOffMemoryAreTheDefaultStage) {
    const MapRecord r{1, 1, 1, 1, 1};
    struct Case {
        const char* what;
        std::uint16_t at;
        Bytes room;
        std::optional<std::vector<Spawn>> spawns;  // none: the room is refused
    };
    // At $FFE0, three records put the $80 at $FFE0 + 16 + 15 = $FFFF, and the room is refused. Two
    // records put it at $FFFA, and the room is accepted. An offset of 17 makes five whole entries
    // end at $FFFF. An offset of 18 leaves 14 bytes, and the partial entry empties the whole list.
    const Case cases[] = {
        {"address below $0800", 0x07f0, {}, std::nullopt},
        {"address above $FFF0", 0xfff1, {}, std::nullopt},
        {"the last address leaves no room for the records' end", 0xfff0,
         Bytes(header_bytes(sample_header())), std::nullopt},
        {"records end within five bytes of the end", 0xffe0, room_bytes({r, r, r}, {}, 0),
         std::nullopt},
        {"records end five bytes before the end", 0xffe0, room_bytes({r, r}, {}, 0),
         std::vector<Spawn>{}},
        {"objects run up to the end of memory", 0xffe0,
         room_bytes({}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 17),
         std::vector<Spawn>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}}},
        {"objects cut off by the end of memory", 0xffe0,
         room_bytes({}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 18),
         std::vector<Spawn>{}},
        {"object list inside the records", 0x7000, room_bytes({r}, {1, 2, 3, 0xff}, 16),
         std::vector<Spawn>{}},
        {"object list past the end of memory", 0xffe0, room_bytes({}, {}, 32),
         std::vector<Spawn>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBGame g;
        set_room(g.game, 100, c.at, c.room);
        auto s = g.state(100);
        s.build_stage_map();
        const auto& b = *s.engine_b;
        // A refused room gives one fixed message, the default header and map, and an empty cache.
        if (!c.spawns) {
            EXPECT_EQ(b.error, "the room of stage 100 is not in the program image");
            EXPECT_EQ(b.current.header, StageHeader{});
            EXPECT_EQ(s.current_map, zero_map());
            EXPECT_FALSE(b.loaded.has_value());
        } else {
            EXPECT_FALSE(b.error.has_value());
            EXPECT_NE(b.current.header, StageHeader{});
            EXPECT_EQ(b.current.spawns, *c.spawns);
        }
    }
}

// A monster file of set `set` loading at `load`, its record bytes 1, 2, ..., 21 and more.
Bytes monster_file(std::uint16_t load = 0x7505, std::size_t record_bytes = 25) {
    // Two load-address bytes, low byte first, then record_bytes bytes counting 1, 2, 3 and so on.
    Bytes file{static_cast<std::uint8_t>(load & 0xff), static_cast<std::uint8_t>(load >> 8)};
    for (std::size_t i = 0; i < record_bytes; ++i) file.push_back(static_cast<std::uint8_t>(i + 1));
    return file;
}

// A stage whose header names monster set 0x0a gets its monster record, the whole monster file and
// the sprite data at the sprite file's address.
TEST(EngineBMonsterSet, TheStagesMonsterAndSpriteFilesAreLoaded) {
    EngineBGame g;
    auto header = sample_header();
    header.monster = 0x0a;
    g.add(stage_name(7), stage_file(header, {}, {}));
    // This lower-case file has only 21 record bytes. monster_mem matching the 25-byte file below
    // shows the upper-case name was the one used.
    g.add("0a" + monster_template + "NLM", monster_file(0x7505, 21));  // digits are upper case
    g.add("0A" + monster_template + "NLM", monster_file());
    // The sprite file loads at $FB80, and its three bytes land at sprite_mem offset $3B80. Offsets
    // in sprite_mem are the address minus $C000.
    g.add("0A" + monster_template + "SPR", {0x80, 0xfb, 0x11, 0x22, 0x33});
    auto s = g.state(7);
    s.build_stage_map();
    const auto& b = *s.engine_b;
    engine_b::TypeRecord record{};
    // The record is the first bytes after the load address, counting from 1. It is copied both to
    // the monster and to type 50.
    std::iota(record.begin(), record.end(), std::uint8_t{1});
    EXPECT_EQ(b.monster, record);
    EXPECT_EQ(b.types[50], record);
    const auto file = monster_file();
    EXPECT_EQ(b.monster_mem, Bytes(file.begin() + 2, file.end()));
    EXPECT_EQ((Bytes(s.sprite_mem.begin() + 0x3b80, s.sprite_mem.begin() + 0x3b83)),
              (Bytes{0x11, 0x22, 0x33}));

    // A restart uses the cached stage and copies no sprite data.
    s.sprite_mem[0x3b80] = 0;
    // A restart uses the cached stage and writes no sprite bytes, so the zeroed byte stays zero.
    s.build_stage_map();
    EXPECT_EQ(s.sprite_mem[0x3b80], 0);
}

// A missing or bad monster file, or sprite file, leaves the previous monster, monster_mem, types
// and sprite memory unchanged, and sets no error message.
TEST(EngineBMonsterSet, BadOrMissingFilesKeepThePreviousSetSilently) {
    struct Case {
        const char* what;
        std::optional<Bytes> monster;
        std::optional<Bytes> sprites;
    };
    // A two-byte sprite file is valid but empty. A monster file loading at $7506, or one with only
    // 20 record bytes, is refused.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"monster file too short", monster_file(0x7505, 20), Bytes{0x80, 0xfb}},
        {"monster file elsewhere", monster_file(0x7506), Bytes{0x81, 0xfb, 1}},
        {"sprite file too short", std::nullopt, Bytes{0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBGame g;
        auto header = sample_header();
        header.monster = 0xc3;
        g.add(stage_name(7), stage_file(header, {}, {}));
        if (c.monster) g.add("C3" + monster_template + "NLM", *c.monster);
        if (c.sprites) g.add("C3" + monster_template + "SPR", *c.sprites);
        auto s = g.state(7);
        const engine_b::TypeRecord previous{9};
        s.engine_b->monster = previous;
        s.engine_b->monster_mem = {9};
        const auto types = s.engine_b->types;
        const auto sprites = s.sprite_mem;
        s.build_stage_map();
        EXPECT_FALSE(s.engine_b->error.has_value());
        EXPECT_EQ(s.engine_b->monster, previous);
        EXPECT_EQ(s.engine_b->monster_mem, Bytes{9});
        EXPECT_EQ(s.engine_b->types, types);
        EXPECT_TRUE(
            std::equal(sprites.begin() + 0x0800, sprites.end(), s.sprite_mem.begin() + 0x0800));
    }
}

// Both readers return a value or an error text. The text names the expected load address: $7505
// for monster files and $FB80 for sprite files.
TEST(EngineBMonsterSet, FileReadersCheckSizeAndLoadAddress) {
    EXPECT_EQ(engine_b::load_monster_file(monster_file(0x7505, 20)).error(),
              "monster file too short");
    EXPECT_EQ(engine_b::load_monster_file(monster_file(0x0801)).error(),
              "monster file load address is $0801, expected $7505");
    EXPECT_EQ(engine_b::load_sprite_file(Bytes{0x80}).error(), "sprite file too short");
    EXPECT_EQ(engine_b::load_sprite_file(Bytes{0x00, 0xc0, 1}).error(),
              "sprite file load address is $C000, expected $FB80");
    // A sprite file of only the load address gives empty data at $FB80.
    const auto empty = engine_b::load_sprite_file(Bytes{0x80, 0xfb});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->load_address, 0xfb80);
    EXPECT_TRUE(empty->data.empty());
}

// A trainer start stage replaces stage 1 once: the stage becomes 5 and is built, the trainer value
// is cleared to 0, and both life counts become 1.
TEST(EngineBStageStart, ATrainerStartReplacesTheFirstStageOnce) {
    EngineBGame g;
    g.add(stage_name(1), stage_file(sample_header(), {}, {}));
    g.add(stage_name(5), stage_file(sample_header(), {{cell_block, 0, 0, 1, 1}}, {}));
    auto s = g.state(1);
    s.engine_b->trainer_start_stage = 5;
    s.lives = 4;
    s.lives_c64 = 4;
    s.build_stage_map();
    EXPECT_EQ(s.stage, 5u);
    EXPECT_EQ(s.engine_b->current.number, 5);
    EXPECT_EQ(s.current_map[0], cell_code);
    EXPECT_EQ(s.engine_b->trainer_start_stage, 0);
    EXPECT_EQ(s.lives, 1u);
    EXPECT_EQ(s.lives_c64, 1);
    // Rooms do not take it.
    auto room = g.state(120);
    room.engine_b->trainer_start_stage = 5;
    room.build_stage_map();
    EXPECT_EQ(room.stage, 120u);
    EXPECT_EQ(room.engine_b->trainer_start_stage, 5);
}

// The cases show that last_hook follows stages 12, 43, 44 and 100 but not 101. They also show that
// highest_stage rises to 12 or 43 when last_hook was unset, and stays put when last_hook already
// equals the stage, when the highest is already higher (20), or for stages 44 and 100.
TEST(EngineBStageStart, BookkeepingOfTheStagesReached) {
    struct Case {
        std::uint32_t stage;
        std::optional<std::uint8_t> last_hook;
        std::uint8_t highest;
        std::optional<std::uint8_t> last_hook_after;
        std::uint8_t highest_after;
    };
    const Case cases[] = {
        {12, std::nullopt, 3, 12, 12},
        {12, 12, 3, 12, 3},
        {12, 5, 20, 12, 20},
        {43, std::nullopt, 3, 43, 43},
        {44, std::nullopt, 3, 44, 3},
        {100, 7, 3, 100, 3},
        {101, 7, 3, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        EngineBGame g;
        auto s = g.state(c.stage);
        s.engine_b->last_hook = c.last_hook;
        s.engine_b->highest_stage = c.highest;
        s.build_stage_map();
        EXPECT_EQ(s.engine_b->last_hook, c.last_hook_after);
        EXPECT_EQ(s.engine_b->highest_stage, c.highest_after);
    }
}

// A bare image that holds the engine's stage-colour code, with distinct operands.
Bytes colour_code_image() {
    // A zero image holding the 17 fixed code bytes the colour reader needs; test 1303 shows that
    // changing $30AC or $30E7 turns the reader off. Each operand is distinct, so every expected
    // colour tells which byte it was read from.
    Bytes image(0x10000, 0);
    const std::pair<std::uint16_t, std::uint8_t> code[] = {
        {0x30ac, 0xc9}, {0x30ca, 0xc9}, {0x30fa, 0xc9}, {0x310b, 0xc9}, {0x30b0, 0xa9},
        {0x30c2, 0xa9}, {0x30ce, 0xa9}, {0x30d1, 0xa9}, {0x30fe, 0xa9}, {0x3101, 0xa9},
        {0x310f, 0xa9}, {0x3112, 0xa9}, {0x30b2, 0xa0}, {0x30c4, 0xa0}, {0x30f0, 0xa0},
        {0x30e2, 0xdd}, {0x30e7, 0xbc}};
    for (const auto& [at, value] : code) image[at] = value;
    // Stages compared, and the values stored for them and for every other stage.
    image[0x30ad] = 1;
    image[0x30b1] = 0x11;
    image[0x30b3] = 0x12;
    image[0x30c3] = 0x13;
    image[0x30c5] = 0x14;
    image[0x30cb] = 2;
    image[0x30cf] = 0x21;
    image[0x30d2] = 0x22;
    image[0x2d15] = 3;
    image[0x2d18] = 0x31;
    image[0x2d14] = 4;
    image[0x2d17] = 0x32;
    image[0x30f1] = 0x33;
    image[0x30fb] = 5;
    image[0x30ff] = 0x41;
    image[0x3102] = 0x42;
    image[0x310c] = 6;
    image[0x3110] = 0x51;
    image[0x3113] = 0x52;
    return image;
}

// For each of stages 1 to 6, only that stage's value changes from the "every other stage" value,
// as the case table shows.
TEST(EngineBStageColours, TheEnginesColourCodeSetsTheStagesColours) {
    struct Case {
        std::uint8_t stage;
        std::uint8_t c208, c211, c161, c143, c249, class223;
    };
    const Case cases[] = {
        {1, 0x11, 0x12, 0x22, 0x33, 0x42, 0x52}, {2, 0x13, 0x14, 0x21, 0x33, 0x42, 0x52},
        {3, 0x13, 0x14, 0x22, 0x31, 0x42, 0x52}, {4, 0x13, 0x14, 0x22, 0x32, 0x42, 0x52},
        {5, 0x13, 0x14, 0x22, 0x33, 0x41, 0x52}, {6, 0x13, 0x14, 0x22, 0x33, 0x42, 0x51},
    };
    const auto image = colour_code_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.stage});
        // Filling with 0xee shows which bytes the reader leaves alone: all but the listed colour
        // and class entries and sprite bytes $07C0..$07C7.
        std::array<std::uint8_t, 256> colours{};
        colours.fill(0xee);
        std::array<std::uint8_t, 256> classes{};
        classes.fill(0xee);
        Bytes sprites(2048, 0xee);
        engine_b::read_stage_colours(std::span<const std::uint8_t, 0x10000>(image.data(), 0x10000),
                                     c.stage, colours, classes, sprites);
        auto expected = std::array<std::uint8_t, 256>{};
        expected.fill(0xee);
        std::fill_n(expected.begin() + 208, 3, c.c208);
        expected[211] = c.c211;
        std::fill_n(expected.begin() + 161, 5, c.c161);
        // The second value goes to both runs of five, 161..165 and 243..247.
        std::fill_n(expected.begin() + 243, 5, c.c161);
        expected[143] = c.c143;
        expected[249] = expected[250] = c.c249;
        EXPECT_EQ(colours, expected);
        auto expected_classes = std::array<std::uint8_t, 256>{};
        expected_classes.fill(0xee);
        std::fill_n(expected_classes.begin() + 223, 5, c.class223);
        EXPECT_EQ(classes, expected_classes);
        Bytes expected_sprites(2048, 0xee);
        std::fill_n(expected_sprites.begin() + 0x07c0, 8, 0);
        EXPECT_EQ(sprites, expected_sprites);
    }
}

// Without either fixed code byte nothing is written, not even the zeroed sprite bytes.
TEST(EngineBStageColours, WithoutTheColourCodeNothingChanges) {
    for (const std::size_t at : {0x30acu, 0x30e7u}) {
        SCOPED_TRACE(at);
        auto image = colour_code_image();
        image[at] = 0xea;
        std::array<std::uint8_t, 256> colours{};
        colours.fill(0xee);
        auto classes = colours;
        Bytes sprites(2048, 0xee);
        engine_b::read_stage_colours(std::span<const std::uint8_t, 0x10000>(image.data(), 0x10000),
                                     1, colours, classes, sprites);
        EXPECT_TRUE(std::all_of(colours.begin(), colours.end(), [](auto v) { return v == 0xee; }));
        EXPECT_TRUE(std::all_of(classes.begin(), classes.end(), [](auto v) { return v == 0xee; }));
        EXPECT_EQ(sprites, Bytes(2048, 0xee));
    }
}

// The engine's map interpreter as the records describe it, without shortcuts.
Bytes plain_tile_area(const Bytes& image, const std::vector<MapRecord>& records) {
    // The block table at $9200 holds a two-byte address for each block, and $FFFF marks a block as
    // absent. A block stores its width minus 1, its height minus 1, then width * height cells. A
    // block whose cells would pass $FFFF is skipped.
    Bytes area(5120, 0);
    for (const auto& r : records) {
        const std::size_t entry = 0x9200 + 2 * std::size_t{r.block};
        const std::size_t b = image[entry] + 256u * image[entry + 1];
        if (b == 0xffff) continue;
        const std::size_t w = image[b] + 1u, h = image[b + 1] + 1u;
        if (b + 2 + w * h > 0x10000) continue;
        // A count of 0 means 256, in both directions.
        const std::size_t across = r.hrep == 0 ? 256 : r.hrep, down = r.vrep == 0 ? 256 : r.vrep;
        bool done = false;
        // Block rows are the outer loop and vertical repeats the inner one, so row f = row + i + j
        // * h. The first row that falls outside 0..19 ends the whole record, even if later rows
        // would fit.
        for (std::size_t i = 0; i < h && !done; ++i) {
            for (std::size_t j = 0; j < down && !done; ++j) {
                // Adding 0xac and masking to a byte makes rows past 19 and wrapped rows both fall
                // outside 0xac..0xbf. For example, row 20 gives 0xc0.
                const std::size_t f = (r.row + 0xac + i + j * h) & 0xff;
                if (f < 0xac || f > 0xbf) {
                    done = true;
                    break;
                }
                for (std::size_t k = 0; k < across; ++k) {
                    for (std::size_t l = 0; l < w; ++l) {
                        // Only the column of each placement wraps within the row. The block's own
                        // columns do not, so they can run into the next row. With column 250 and
                        // width 4, the second placement starts at (250 + 4) & 0xff = 254 and
                        // writes cells 254..257.
                        const std::size_t n = 256 * (f - 0xac) + ((r.col + k * w) & 0xff) + l;
                        // Cells past the 20 rows are dropped.
                        if (n < 5120) area[n] = image[b + 2 + i * w + l];
                    }
                }
            }
        }
    }
    return area;
}

// Blocks for the map tests: block 0 4 x 1, block 1 1 x 1, block 2 1 x 2, block 3 absent,
// block 4 running past $FFFF, block 5 3 x 2, block 6 2 x 20, block 7 1 x 256.
Bytes tile_image() {
    // Each block's cells count from 0x10 * (n + 1), so every cell shows both the block and its
    // position within it.
    Bytes image(0x10000, 0);
    const auto block = [&](std::uint8_t n, std::size_t at, std::uint8_t w, std::uint8_t h) {
        image[0x9200 + 2 * std::size_t{n}] = static_cast<std::uint8_t>(at & 0xff);
        image[0x9201 + 2 * std::size_t{n}] = static_cast<std::uint8_t>(at >> 8);
        image[at] = static_cast<std::uint8_t>(w - 1);
        image[at + 1] = static_cast<std::uint8_t>(h - 1);
        // Cells stop at the image's end. Block 4 at $FFFC keeps only two of its four cells, and
        // the reader refuses it because $FFFC + 2 + 4 passes $10000.
        for (std::size_t i = 0; i < std::size_t{w} * h && at + 2 + i < image.size(); ++i) {
            image[at + 2 + i] = static_cast<std::uint8_t>(0x10u * (n + 1u) + i);
        }
    };
    block(0, 0x7000, 4, 1);
    block(1, 0x7100, 1, 1);
    block(2, 0x7200, 1, 2);
    // Block 3's table entry is $FFFF, marking it absent.
    image[0x9206] = image[0x9207] = 0xff;
    block(4, 0xfffc, 2, 2);
    block(5, 0x7300, 3, 2);
    block(6, 0x7400, 2, 20);
    image[0x920e] = 0x00;  // block 7: 256 rows, beyond what the helper's byte counts hold
    image[0x920f] = 0x80;
    image[0x8001] = 0xff;
    // Block 7's width byte at $8000 stays 0, so its width is 1, and its 256 rows hold 0..255.
    for (std::size_t i = 0; i < 256; ++i) image[0x8002 + i] = static_cast<std::uint8_t>(i);
    return image;
}

// Each case is checked against both build_tile_area and the plain interpreter, so the two agree on
// these records.
TEST(EngineBTileArea, RecordsAsTheEngineReadsThem) {
    const auto image = tile_image();
    const std::span<const std::uint8_t, 0x10000> view(image.data(), 0x10000);
    struct Case {
        const char* what;
        std::vector<MapRecord> records;
        std::vector<std::pair<std::size_t, std::uint8_t>> cells;  // non-zero cells
    };
    // Column 250 with hrep 3: the first placement writes 250..253 and the second 254..257,
    // spilling into row 1. The third wraps to (250 + 8) & 0xff = 2 and writes 2..5.
    const Case cases[] = {
        {"placements across wrap within the row",
         {{0, 250, 0, 3, 1}},
         {{250, 0x10},
          {251, 0x11},
          {252, 0x12},
          {253, 0x13},
          {254, 0x10},
          {255, 0x11},
          {256, 0x12},
          {257, 0x13},
          {2, 0x10},
          {3, 0x11},
          {4, 0x12},
          {5, 0x13}}},
        {"a block leaving the map gives up only its record",
         {{2, 7, 19, 1, 1}, {1, 9, 0, 1, 1}},
         {{19 * 256 + 7, 0x30}, {9, 0x20}}},
        {"an absent block and one past $FFFF change nothing",
         {{3, 0, 0, 1, 1}, {4, 0, 0, 1, 1}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes expected(5120, 0);
        for (const auto& [cell, value] : c.cells) expected[cell] = value;
        EXPECT_EQ(engine_b::build_tile_area(view, c.records), expected);
        EXPECT_EQ(plain_tile_area(image, c.records), expected);
    }
    // A count of 0 across means 256 placements: the whole row.
    const auto row = engine_b::build_tile_area(view, std::vector<MapRecord>{{1, 5, 0, 0, 1}});
    EXPECT_TRUE(std::all_of(row.begin(), row.begin() + 256, [](auto v) { return v == 0x20; }));
    EXPECT_TRUE(std::all_of(row.begin() + 256, row.end(), [](auto v) { return v == 0; }));
}

// Runs of 256, wide blocks that wrap, 20- and 256-row blocks, and overlapping records all give
// what the literal interpreter gives, cell for cell.
TEST(EngineBTileArea, LongRunsGiveWhatEveryPlacementWouldHaveWritten) {
    const auto image = tile_image();
    const std::span<const std::uint8_t, 0x10000> view(image.data(), 0x10000);
    const std::vector<std::vector<MapRecord>> lists = {
        {{5, 3, 2, 0, 0}},
        {{5, 200, 0, 0, 3}, {0, 7, 1, 90, 0}},
        {{6, 1, 0, 0, 0}},
        {{6, 255, 0, 130, 2}, {2, 0, 4, 0, 0}},
        {{0, 0, 19, 0, 0}},
        {{7, 9, 0, 0, 0}},
        {{7, 9, 3, 3, 0}, {1, 10, 5, 2, 1}},
    };
    for (const auto& records : lists) {
        SCOPED_TRACE(records.size());
        EXPECT_EQ(engine_b::build_tile_area(view, records), plain_tile_area(image, records));
    }
}

// The layout of an engine image for the file-name questions: stages below 3 live in the
// program, 3 to 9 in files, rooms from 12 on.
engine_b::RuvoMemory ruvo_layout() {
    // A zero image with only the two name patterns. name1 is "S?1", whose '?' at $4001 becomes
    // stage + 0x40. Stage 3 therefore looks for "SC1", stage 10 for "SJ1" and stage 0 for "S@1".
    engine_b::RuvoMemory r;
    r.mem.assign(0x10000, 0);
    const std::string one = "S?1", two = "S?2";
    std::copy(one.begin(), one.end(), r.mem.begin() + 0x4000);
    std::copy(two.begin(), two.end(), r.mem.begin() + 0x4010);
    // Stages below 3 are in the program. Stages 3 to 9 need files, and 10 is already past them.
    // Rooms start at 12.
    r.first_loaded = 3;
    r.loaded_end = 10;
    r.first_room = 12;
    r.name1 = {0x4000, 3};
    r.name2 = {0x4010, 3};
    r.letter_at = 0x4001;
    r.letter_add = 0x40;
    return r;
}

TEST(EngineBStageFiles, WhetherAnEngineImageHoldsAStage) {
    struct Case {
        const char* what;
        std::uint8_t stage;
        std::vector<std::string> names;
        bool holds;
    };
    // A stage in the program holds without any file. A file stage holds only when its first name
    // is present: "SC2" alone does not count.
    const Case cases[] = {
        {"stage 0", 0, {"S@1"}, false},
        {"in the program, no files", 2, {}, true},
        {"first loaded stage with its file", 3, {"x", "SC1"}, true},
        {"second name alone", 3, {"SC2"}, false},
        {"no file", 9, {"SC1"}, false},
        {"at the end of the loaded stages", 10, {"SJ1"}, false},
        {"at the first room", 12, {"SL1"}, false},
    };
    const auto ruvo = ruvo_layout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Features files;
        for (const auto& name : c.names) files.files.push_back({name, {}});
        EXPECT_EQ(ruvo.has_stage_files(files, c.stage), c.holds);
    }
    // A name at $FFFF with length 2 runs off memory, so no stage is held, even with a matching
    // file.
    auto outside = ruvo;
    outside.name1 = {0xffff, 2};
    EXPECT_FALSE(outside.has_stage_files(Features{{{"SC1", {}}}}, 3));
}

// --- stages of an engine image ---

// The layout of an engine image for stage loading, over a copy of the test game's image:
// stages 2 to 19 come from files "S" + letter (sprites "S" + letter + "P"), rooms from 30. The
// stage's first file loads at $A000 and puts its map records at $A020 and its objects at $A040.
constexpr Addr file_load = 0xa000;
// The first file's data lands at $A000, so these are file offsets 0x20 and 0x40 after the two load
// bytes.
constexpr Addr file_records = 0xa020;
constexpr Addr file_objects = 0xa040;
constexpr Addr records_table = 0xd000;  // word at + (2 s mod 256)
constexpr Addr objects_table = 0xd100;  // word at + 2 (s - 1)
constexpr Addr time_lo_table = 0xd300;
constexpr Addr time_hi_table = 0xd400;
constexpr Addr music_table = 0xd500;
constexpr Addr warp_table = 0xd600;
constexpr Addr underground_table = 0xd700;
constexpr Addr bg_tables = 0xd800;  // three tables, 256 bytes apart
constexpr Addr start_x_table = 0xdb00;
constexpr Addr start_y_table = 0xdc00;
constexpr Addr names_at = 0xdf00;  // "S?P": the first name is "S?", the second "S?P"
// The address, stored at $9A4A, that the engine's patch writes to; 0 means nothing was written.
constexpr Addr patch_scratch = 0xdff0;

// An engine image over a copy of the test game, with the tables above. Stage 3's files are "SC"
// and "SCP", because name1 is the first two bytes of "S?P" and name2 all three.
struct ImageGame {
    EngineBGame g;
    engine_b::RuvoMemory r;

    // Each ImageGame starts from a fresh copy of the test game's image, so changes to r.mem stay
    // within one test.
    ImageGame() {
        r.mem = g.game.image();
        r.title_stage = 40;
        r.first_room = 30;
        r.highest_cap = 25;
        r.first_loaded = 2;
        r.loaded_end = 20;
        r.letter_add = 0x40;
        r.letter_at = names_at + 1;
        r.name1 = {names_at, 2};
        r.name2 = {names_at, 3};
        r.load_at = file_load;
        r.records = records_table;
        r.objects = objects_table;
        r.time_lo = time_lo_table;
        r.time_hi = time_hi_table;
        r.music = music_table;
        r.warp = warp_table;
        r.underground = underground_table;
        r.bg0 = bg_tables;
        r.bg1 = bg_tables + 0x100;
        r.bg2 = bg_tables + 0x200;
        r.start_x = start_x_table;
        r.start_y = start_y_table;
        set(names_at, {'S', '?', 'P'});
        // The engine's own patches write to a scratch byte for no stage of these tests.
        set(0x9a2f, {0xee});
        set(0x9a3d, {0xee});
        set(0x9a4a, {patch_scratch & 0xff, patch_scratch >> 8});
        set(patch_scratch, {0});
    }
    // An ASSERT in a void helper stops only this helper and fails the test, so a write past memory
    // changes nothing.
    void set(std::size_t at, const Bytes& bytes) {
        ASSERT_LE(at + bytes.size(), r.mem.size());
        std::copy(bytes.begin(), bytes.end(), r.mem.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void word(std::size_t at, std::size_t value) {
        set(at, {static_cast<std::uint8_t>(value & 0xff), static_cast<std::uint8_t>(value >> 8)});
    }
    // Stage n's table entries: the lists in the file's place, the header's values.
    void tables(std::size_t n) {
        // Stage 3's records word is at +6, stage 129's at (2 * 129) % 256 = 2. Objects are at +2
        // (n - 1): +4 for stage 3.
        word(records_table + (2 * n) % 256, file_records);
        word(objects_table + 2 * (n - 1), file_objects);
        set(time_lo_table + n, {0x50});
        set(time_hi_table + n, {0x27});  // the high nibble is the hundreds digit
        set(music_table + n, {4});
        set(warp_table + n, {3});
        set(underground_table + n, {1});
        set(bg_tables + n, {5});
        set(bg_tables + 0x100 + n, {6});
        set(bg_tables + 0x200 + n, {7});
        // Start entries are 4 (n - 1) apart, with x and y at k and k + 2. For stage 3, k = 8.
        // These give start {40, 180, 60, 170}, as in sample_header. Time 0x50 with 0x27 gives
        // time_bcd 0x0250, since only the high nibble 2 of 0x27 counts.
        const std::size_t k = (4 * (n - 1)) % 256;
        set(start_x_table + k, {40, 0, 60});
        set(start_y_table + k, {180, 0, 170});
    }
    // The game at `stage` over the files as they stand, with this engine image.
    GameState state(std::uint32_t stage) {
        auto s = g.state(stage);
        // The engine image is set after create, so each test's changes to r are what the build
        // sees.
        s.engine_b->ruvo = r;
        return s;
    }
};

// The header that ImageGame::tables gives, for a stage whose first byte has bit 7 set or not.
StageHeader image_header(bool second_file) {
    // This differs from sample_header only where the tables or the file decide: the diamond scheme
    // is 0, the monster byte is the file's bit 7, and the list address is $A040.
    StageHeader h = sample_header();
    h.time_bcd = 0x0250;
    h.diamond_scheme = 0;
    h.monster = second_file ? 1 : 0;
    h.object_list = file_objects;
    return h;
}

// The monster record that the stage files carry after their first byte.
engine_b::TypeRecord file_monster() {
    // Bytes 0x61, 0x62 and so on, distinct from the monster files used elsewhere.
    engine_b::TypeRecord m{};
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(0x61 + i);
    return m;
}

// A stage's first file: its first byte (bit 7 for a second file), the monster record, and its
// map records and objects at $A020 and $A040.
Bytes first_file(bool second_file, const std::vector<MapRecord>& records, const Bytes& objects) {
    // The load address bytes say $3000, yet the test shows the first data byte at $A000, the
    // image's load_at.
    Bytes file{0x00, 0x30, static_cast<std::uint8_t>(second_file ? 0x80 : 0x00)};
    const auto m = file_monster();
    file.insert(file.end(), m.begin(), m.end());
    // Padding puts the records at file offset 0x20 and the objects at 0x40, where the tables
    // point.
    file.resize(2 + 0x20, 0);
    for (const auto& r : records) file.insert(file.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    file.push_back(0x80);
    file.resize(2 + 0x40, 0);
    file.insert(file.end(), objects.begin(), objects.end());
    file.push_back(0xff);
    return file;
}

// Stage 3's two files load into the image, $A000 on for the first and $E000 for "SCP". The sprite
// bytes also reach sprite_mem at $E000 - $C000 = $2000.
TEST(EngineBImage, TwoFilesLoadIntoTheImageAndARestartReadsItAsItStands) {
    ImageGame ig;
    ig.tables(3);
    ig.g.add("SC", first_file(true, {{cell_block, 10, 2, 2, 1}}, {5, 3, 1, 6, 28, 1, 8, 27, 54}));
    ig.g.add("SCP", {0x00, 0xe0, 0xab, 0xcd});
    auto s = ig.state(3);
    s.engine_b->error = "an earlier message";
    s.build_stage_map();

    const auto& b = *s.engine_b;
    const auto& r = *b.ruvo;
    EXPECT_FALSE(b.error.has_value());
    EXPECT_EQ(r.loaded, 3);
    EXPECT_EQ(r.mem[file_load], 0x80);
    EXPECT_EQ(r.mem[0xe000], 0xab);
    EXPECT_EQ(r.mem[0xe001], 0xcd);
    EXPECT_EQ(s.sprite_mem[0x2000], 0xab);
    EXPECT_EQ(s.sprite_mem[0x2001], 0xcd);
    EXPECT_EQ(b.current.number, 3);
    EXPECT_EQ(b.current.header, image_header(true));
    // As for stage files, the entry with 28 as its second byte is dropped.
    EXPECT_EQ(b.current.spawns, (std::vector<Spawn>{{5, 3, 1}, {8, 27, 54}}));
    EXPECT_EQ(b.monster, file_monster());
    EXPECT_EQ(b.types[50], file_monster());
    auto map = zero_map();
    map[2 * 256 + 10] = map[2 * 256 + 11] = cell_code;
    EXPECT_EQ(s.current_map, map);
    EXPECT_EQ(s.map_column, 39);
    EXPECT_EQ(s.stage, 3u);

    // A restart reads no file: the image as it stands gives the stage.
    auto restart = s;
    // The restart reads the image as it stands. Moving the record to column 20 moves the cell, and
    // an empty file set proves no file is read.
    restart.engine_b->ruvo->mem[file_records + 1] = 20;
    restart.engine_b->error = "an earlier message";
    restart.engine_b->features = std::make_shared<const Features>();
    restart.build_stage_map();
    EXPECT_FALSE(restart.engine_b->error.has_value());
    EXPECT_EQ(restart.current_map[2 * 256 + 20], cell_code);
    EXPECT_EQ(restart.current_map[2 * 256 + 10], 0);
    EXPECT_EQ(restart.engine_b->current.header, image_header(true));
}

// Stage 1 is below first_loaded, stage 20 is at loaded_end, and stage 29 is below first_room 30.
// All three are read from the image, leave `loaded` empty, and take the monster bit from $A000,
// which is 0.
TEST(EngineBImage, StagesOutsideTheLoadedRangeAreReadFromTheProgram) {
    ImageGame ig;
    for (const std::uint32_t n : {1u, 20u, 29u}) {
        SCOPED_TRACE(n);
        ig.tables(n);
        ig.set(file_load, {0x00});
        ig.set(file_records, {cell_block, 1, 0, 1, 1, 0x80});
        ig.set(file_objects, {9, 2, 3, 0xff});
        auto s = ig.state(n);
        s.engine_b->error = "an earlier message";
        s.build_stage_map();
        const auto& b = *s.engine_b;
        EXPECT_FALSE(b.error.has_value());
        EXPECT_FALSE(b.ruvo->loaded.has_value());
        EXPECT_EQ(b.current.header, image_header(false));
        EXPECT_EQ(b.current.spawns, (std::vector<Spawn>{{9, 2, 3}}));
        EXPECT_EQ(s.current_map[1], cell_code);
    }
    // Rooms have no objects.
    ig.tables(30);
    // Stage 30 is the first room. It gets its map from the tables but no spawns, even though its
    // objects word is set.
    auto room = ig.state(30);
    room.build_stage_map();
    EXPECT_TRUE(room.engine_b->current.spawns.empty());
    EXPECT_EQ(room.current_map[1], cell_code);
}

// Each problem leaves the default stage, on the first build and again on the restart. The stale
// stage left at $A000 in the image is never played.
TEST(EngineBImage, EveryLoadProblemGivesTheDefaultStageAgainOnARestart) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::uint8_t letter_add;
        std::uint64_t name_at;
        std::string error;
    };
    // $FFFF puts name1 off the end of memory. "SD" is the wrong letter. Letter 3 + 0xc0 = 0xc3 is
    // no plain text. Two files named "SC" leave no "SCP".
    const Case cases[] = {
        {"names outside the program",
         {"SC", "SCP"},
         0x40,
         0xffff,
         "stage 3: the file names are not in the program"},
        {"no first file", {"SD", "SCP"}, 0x40, names_at, "no stage file SC for stage 3"},
        {"no first file, a name that is no text",
         {},
         0xc0,
         names_at,
         "no stage file S\xef\xbf\xbd for stage 3"},
        {"no sprite file", {"SC", "SC"}, 0x40, names_at, "no sprite file SCP for stage 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageGame ig;
        ig.tables(3);
        // What the image holds from before: a stage that must not be played.
        ig.set(file_load, {0x00});
        ig.set(file_records, {cell_block, 1, 0, 1, 1, 0x80});
        ig.r.letter_add = c.letter_add;
        ig.r.letter_at = c.name_at + 1;
        ig.r.name1.address = c.name_at;
        for (const auto& name : c.names) {
            ig.g.add(name, first_file(true, {{cell_block, 7, 0, 1, 1}}, {}));
        }
        auto s = ig.state(3);
        // A second build acts as a restart. `loaded` stays empty, so it fails the same way and
        // does not fall back on the image.
        for (int build = 0; build < 2; ++build) {
            SCOPED_TRACE(build == 0 ? "first build" : "restart");
            s.build_stage_map();
            const auto& b = *s.engine_b;
            EXPECT_EQ(b.error, c.error);
            EXPECT_FALSE(b.ruvo->loaded.has_value());
            EXPECT_EQ(b.current.header, StageHeader{});
            EXPECT_TRUE(b.current.spawns.empty());
            EXPECT_EQ(s.current_map, zero_map());
        }
    }
}

// Memory of $30000 bytes is needed because 16385 records take 81925 bytes, more than 64K. 16384
// records are accepted and one more is refused.
TEST(EngineBImage, RecordAndObjectListsAreBounded) {
    // Larger than any engine image, so that the record bound can be met.
    const std::size_t big = 0x30000;
    struct Case {
        std::size_t records;
        bool accepted;
    };
    // Column i % 200 lets the accepted case be seen at cell 199.
    for (const auto& c : {Case{16384, true}, Case{16385, false}}) {
        SCOPED_TRACE(c.records);
        ImageGame ig;
        ig.tables(3);
        ig.r.mem.resize(big);
        ig.set(file_load, {0x00});
        // Records past $FFFF are read from the larger memory.
        ig.word(records_table + 6, 0xe000);
        for (std::size_t i = 0; i < c.records; ++i) {
            ig.set(0xe000 + 5 * i, {cell_block, static_cast<std::uint8_t>(i % 200), 0, 1, 1});
        }
        ig.set(0xe000 + 5 * c.records, {0x80});
        // With first_loaded 4, stage 3 is read from the image, so no file is needed.
        ig.r.first_loaded = 4;
        auto s = ig.state(3);
        s.build_stage_map();
        if (c.accepted) {
            EXPECT_FALSE(s.engine_b->error.has_value());
            EXPECT_EQ(s.current_map[199], cell_code);
        } else {
            EXPECT_EQ(s.engine_b->error, "stage 3: too many map records");
            EXPECT_EQ(s.current_map, zero_map());
        }
    }

    const struct {
        const char* what;
        Bytes at_the_end;
        std::string error;
    } ends[] = {
        {"a list that runs to the end of the image",
         {cell_block, 1, 1, 1, 1},
         "stage 3: map records are not terminated"},
        {"a record cut by the image's end", {cell_block, 1, 1, 1}, "stage 3: truncated map record"},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.what);
        ImageGame ig;
        ig.tables(3);
        ig.r.first_loaded = 4;
        // The bytes end exactly at $10000. Five bytes form a record with no $80; four form a cut
        // record.
        const std::size_t at = 0x10000 - c.at_the_end.size();
        ig.word(records_table + 6, at);
        ig.set(at, c.at_the_end);
        auto s = ig.state(3);
        s.build_stage_map();
        EXPECT_EQ(s.engine_b->error, c.error);
        EXPECT_EQ(s.engine_b->current.header, StageHeader{});
    }

    // The object scan keeps 8193 entries at most; an entry cut by the image's end ends it.
    ImageGame ig;
    ig.tables(3);
    ig.r.first_loaded = 4;
    // Stage 3's objects word points at 9000 whole entries with no $FF. Only 8193 are kept, since
    // the row and kind values 2 and 3 are kept entries.
    ig.word(objects_table + 4, 0x2000);
    for (std::size_t i = 0; i < 9000; ++i) ig.set(0x2000 + 3 * i, {1, 2, 3});
    auto s = ig.state(3);
    s.build_stage_map();
    EXPECT_EQ(s.engine_b->current.spawns.size(), 8193u);
    // At $FFFE only two bytes remain, and the cut entry leaves no spawns.
    ig.word(objects_table + 4, 0xfffe);
    ig.set(0xfffe, {1, 2});
    s = ig.state(3);
    s.build_stage_map();
    EXPECT_TRUE(s.engine_b->current.spawns.empty());
}

// With first_room at 200, stage 129 is a program stage. Its map comes from records word +2 and its
// spawns from objects word +0, while header.object_list shows the word at +256 = 2 * (129 - 1).
TEST(EngineBImage, Stage129IndexesItsTablesByTheWrappedStage) {
    ImageGame ig;
    ig.r.first_room = 200;
    ig.word(records_table + 2, 0x7000);
    ig.set(0x7000, {cell_block, 4, 0, 1, 1, 0x80});
    ig.word(objects_table + 0, 0x7100);
    ig.set(0x7100, {1, 2, 3, 0xff});
    ig.word(objects_table + 256, 0x1234);
    auto s = ig.state(129);
    s.build_stage_map();
    const auto& b = *s.engine_b;
    EXPECT_FALSE(b.error.has_value());
    EXPECT_EQ(s.current_map[4], cell_code);
    EXPECT_EQ(b.current.spawns, (std::vector<Spawn>{{1, 2, 3}}));
    EXPECT_EQ(b.current.header.object_list, 0x1234);
}

// The trainer start turns stage 1 into 9. Stage 9 loads its file "SI", since 9 + 0x40 is 'I', and
// sets last_hook and highest_stage to 9.
TEST(EngineBImage, ATrainerStartBuildsItsStageOnce) {
    ImageGame ig;
    ig.tables(9);
    ig.g.add("SI", first_file(false, {{cell_block, 0, 0, 1, 1}}, {}));
    auto s = ig.state(1);
    s.engine_b->trainer_start_stage = 9;
    s.lives = 4;
    s.lives_c64 = 4;
    s.build_stage_map();
    EXPECT_EQ(s.stage, 9u);
    EXPECT_EQ(s.engine_b->current.number, 9);
    EXPECT_EQ(s.engine_b->ruvo->loaded, 9);
    EXPECT_EQ(s.current_map[0], cell_code);
    EXPECT_EQ(s.engine_b->trainer_start_stage, 0);
    EXPECT_EQ(s.lives, 1u);
    EXPECT_EQ(s.lives_c64, 1);
    EXPECT_EQ(s.engine_b->last_hook, 9);
    EXPECT_EQ(s.engine_b->highest_stage, 9);
    // From the first room on it waits.
    auto room = ig.state(30);
    room.engine_b->trainer_start_stage = 9;
    room.build_stage_map();
    EXPECT_EQ(room.stage, 30u);
    EXPECT_EQ(room.engine_b->trainer_start_stage, 9);
}

// Stage 5 is compared at $9A3D to skip the patch and at $9A41 for its own value. $9A45 holds the
// stage's value and $9A48 the value for every other stage, written at the address in $9A4A.
// Separately, a match at $9A2F sets anim_counter from $9A39.
TEST(EngineBImage, TheEnginesOwnPatchesComeFirst) {
    struct Case {
        const char* what;
        std::uint8_t skip_stage, value_stage;
        std::uint8_t written;  // 0 = nothing
    };
    const Case cases[] = {
        {"the stage's own value", 0xee, 5, 0x11},
        {"the value of every other stage", 0xee, 6, 0x22},
        {"nothing for the skipped stage", 5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageGame ig;
        ig.tables(5);
        ig.set(file_records, {0x80});
        // With first_loaded 6, stage 5 is read from the image, and its records are just $80.
        ig.r.first_loaded = 6;
        ig.set(0x9a3d, {c.skip_stage});
        ig.set(0x9a41, {c.value_stage});
        ig.set(0x9a45, {0x11});
        ig.set(0x9a48, {0x22});
        ig.set(0x9a2f, {5});
        ig.set(0x9a39, {7});
        auto s = ig.state(5);
        s.anim_counter = 2;
        s.build_stage_map();
        EXPECT_EQ(s.engine_b->ruvo->mem[patch_scratch], c.written);
        EXPECT_EQ(s.anim_counter, 7);
        // The second build is a restart. It leaves anim_counter at 9, so that patch applies only
        // on the first build.
        s.anim_counter = 9;
        s.build_stage_map();
        EXPECT_EQ(s.anim_counter, 9);
    }
}

}  // namespace
