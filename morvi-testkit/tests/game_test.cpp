// The test game's files: layouts the import relies on, and the setters later tests use.
#include "morvi/testkit/game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "morvi/base/internal_error.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/extract/mini6502.hpp"
#include "morvi/testkit/title_music.hpp"

namespace testkit {
namespace {

TEST(TestGame, IngameProgramLoadsAt0820AndCoversTheTables) {
    const TestGame game;
    const auto program = game.ingame_program();
    // The sprite images of the VIC bank at $C000 on are part of the program too.
    ASSERT_GE(game.program_end(), 0xC000u);
    // The file is a two-byte load address followed by the bytes from $0820 up to program_end.
    ASSERT_EQ(program.size(), 2u + game.program_end() - 0x0820);
    // The load address is stored low byte first: $20, $08.
    EXPECT_EQ(program[0], 0x20);
    EXPECT_EQ(program[1], 0x08);
    const auto image = game.image();
    ASSERT_EQ(image.size(), 65536u);
    // Everything below $0820 and from program_end on is zero in the image.
    EXPECT_TRUE(std::all_of(image.begin(), image.begin() + 0x0820, [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(game.program_end()),
                            image.end(), [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::equal(program.begin() + 2, program.end(), image.begin() + 0x0820));
}

TEST(TestGame, PaletteTablesCarryJunkInTheMaskedNibbles) {
    const TestGame game;
    // Each colour field must carry junk in its high nibble in at least one stage.
    bool junk[3] = {false, false, false};
    bool dark = false;
    for (std::size_t s = 0; s < stage_count; ++s) {
        const auto p = game.stage_palette(s);
        junk[0] = junk[0] || (p.sky & 0xF0) != 0;
        junk[1] = junk[1] || (p.colour1 & 0xF0) != 0;
        junk[2] = junk[2] || (p.colour2 & 0xF0) != 0;
        dark = dark || (p.dark & 0xF0) != 0;
    }
    EXPECT_TRUE(junk[0] && junk[1] && junk[2]);
    EXPECT_TRUE(dark) << "an unmasked dark flag with high bits set";
}

TEST(TestGame, StageOneMapStandsOnSolidGroundUnderOpenSky) {
    const TestGame game;
    const auto flags = [&](std::uint8_t code) {
        // A tile's flags are read from the image at collision_table_address plus the tile code.
        return game.byte(static_cast<Addr>(collision_table_address + code));
    };
    // Bit 0 of the flags marks solid ground here; the tile at row 17 is solid and the tile above
    // it is not.
    EXPECT_EQ(flags(game.map_cell(17, 0)) & 1, 1);  // ground at the start
    EXPECT_EQ(flags(game.map_cell(16, 0)) & 1, 0);  // room for the player above it
    EXPECT_EQ(game.map_cell(19, 150), tile::spikes);
    // Bit 7 marks the gem and is clear for the crumble tile.
    EXPECT_EQ(flags(tile::gem) & 0x80, 0x80);
    EXPECT_EQ(flags(tile::crumble) & 0x80, 0) << "statues are no diamonds";
    EXPECT_NE(game.byte(colour_table_address + tile::ground_top), 0);
}

TEST(TestGame, SettersWriteTheImageAndGrowTheProgram) {
    TestGame game;
    // The four palette fields of stage 0 lie in four tables 39 ($27) bytes apart.
    game.set_stage_palette(0, {0xF7, 0x12, 0x34, 0xF7});
    EXPECT_EQ(game.image()[0x604E], 0xF7);
    EXPECT_EQ(game.image()[0x6075], 0x12);
    EXPECT_EQ(game.image()[0x609C], 0x34);
    EXPECT_EQ(game.image()[0x60C3], 0xF7);
    // Row 19, column 255 is the last cell of the stage map: $AC00 + 19 * 256 + 255 = $BFFF.
    game.set_map_cell(19, 255, 0x99);
    EXPECT_EQ(game.image()[0xBFFF], 0x99);

    const std::uint8_t tail[] = {0xAA, 0xBB};
    // Writing $FFFE and $FFFF pushes program_end to $10000.
    game.set_bytes(0xFFFE, tail);
    EXPECT_EQ(game.program_end(), 0x10000u);
    const auto program = game.ingame_program();
    EXPECT_EQ(program.size(), 2u + 0x10000 - 0x0820);
    EXPECT_EQ(program.back(), 0xBB);
    EXPECT_EQ(game.image()[0xFFFE], 0xAA);
}

TEST(TestGame, BytesOutsideTheProgramAreRefused) {
    TestGame game;
    const std::uint8_t two[] = {1, 2};
    // $081F is just below the program, and two bytes at $FFFF would pass the end of memory.
    EXPECT_THROW(game.set_bytes(0x081F, two), morvi::InternalError);
    EXPECT_THROW(game.set_bytes(0xFFFF, two), morvi::InternalError);
    // An index equal to the count is out of range.
    EXPECT_THROW(game.set_stage_palette(stage_count, {}), morvi::InternalError);
    EXPECT_THROW(game.set_map_cell(map_rows, 0, 0), morvi::InternalError);
}

TEST(TestGame, ObjectSettersWriteTheGamesTables) {
    TestGame game;
    ObjectRecord r;
    r.sprite = 0xAB;
    r.colour = 3;
    r.tables[19] = 0x77;
    game.set_object_record(12, r);
    EXPECT_EQ(game.object_record(12), r);
    // The pointer of code 12 leads to the record's 23 bytes.
    const auto at =
        morvi::word(game.byte(object_pointer_table + 24), game.byte(object_pointer_table + 25));
    EXPECT_EQ(game.byte(at), 0xAB);
    // Offset 22 is the last of the 23 bytes; tables[19] lands there, so the tables start at offset
    // 3.
    EXPECT_EQ(game.byte(static_cast<Addr>(at + 22)), 0x77);
    // Stage 1's list ends with $FF; stages without objects start at an end byte.
    const std::array<ObjectPlacement, 1> list{{{11, 17, object::gem}}};
    game.set_stage_objects(list);
    const auto stage1 =
        morvi::word(game.byte(stage_list_pointers), game.byte(stage_list_pointers + 1));
    EXPECT_EQ(game.byte(stage1), 11);
    EXPECT_EQ(game.byte(static_cast<Addr>(stage1 + 3)), 0xFF);
    // The pointers are two bytes per stage, so stage 4's pointer is at offset 6.
    const auto stage4 =
        morvi::word(game.byte(stage_list_pointers + 6), game.byte(stage_list_pointers + 7));
    EXPECT_EQ(game.byte(stage4), 0xFF);
    // Sprite pointer p lies at $C000 + 64 p.
    std::array<std::uint8_t, sprite_bytes> bitmap{};
    bitmap[62] = 0x81;
    // Pointer $FF gives $C000 + 64 * 255 = $FFC0, so bitmap byte 62 is at $FFFE.
    game.set_sprite(0xFF, bitmap);
    EXPECT_EQ(game.byte(0xFFFE), 0x81);
    EXPECT_THROW(game.set_object_record(object_code_count, r), morvi::InternalError);
    EXPECT_THROW(game.set_object_row(91, 0), morvi::InternalError);
}

TEST(TestGame, TitleProgramHoldsThePackedPictureAndMusicBelowTheirTarget) {
    const auto program = TestGame::title_program();
    ASSERT_EQ(program.size(), title_program_size);
    // The title program loads at $0801.
    EXPECT_EQ(program[0], 0x01);
    EXPECT_EQ(program[1], 0x08);
    // The entry at $0810 is the unpacker's first instruction (LDA #imm).
    EXPECT_EQ(program[2 + title_entry - title_load_address], 0xA9);

    const auto unpacked = title_unpacked(expected_title_koala(), title_music_code().bytes);
    const auto packed = pack_title_picture(unpacked);
    const auto found = std::search(program.begin(), program.end(), packed.begin(), packed.end());
    ASSERT_NE(found, program.end()) << "the program does not hold the kit's packed stream";
    // Subtracting the header and adding the load address turns the file position into a memory
    // address.
    const auto address = title_load_address + (found - program.begin()) - 2;
    // The unpacker writes forward from title_picture_address, so the stream must end at or before
    // that address.
    EXPECT_LE(address + static_cast<std::ptrdiff_t>(packed.size()), title_picture_address)
        << "unpacking would overwrite the packed stream";
    const auto back = unpack_title_picture(packed);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, unpacked);
}

TEST(TestGame, TitleProgramUnpacksThePictureAndTheMusicOnThe6502) {
    // The title program runs on the small 6502 model, and the memory is taken at
    // title_unpacked_at.
    const auto memory = mini6502::run_title_program(TestGame::title_program(), title_unpacked_at);
    ASSERT_TRUE(memory.has_value()) << memory.error();
    const auto expected = expected_title_koala();
    EXPECT_TRUE(
        std::equal(expected.begin(), expected.end(), memory->begin() + title_picture_address));
    EXPECT_TRUE(
        std::equal(expected.begin(), expected.end(), memory->begin() + title_picture_address));
    const auto music = title_music_code();
    EXPECT_EQ(music.address, title_music_address);
    // In memory the music lies title_music_offset below title_music_address.
    EXPECT_TRUE(std::equal(music.bytes.begin(), music.bytes.end(),
                           memory->begin() + (title_music_address - title_music_offset)));
}

TEST(TestGame, AtgIsASmallProgramFile) {
    const auto atg = TestGame::atg();
    // The file has 122 bytes including its header, and its load address is $C000.
    EXPECT_EQ(atg.size(), 122u);
    EXPECT_EQ(atg[0], 0x00);
    EXPECT_EQ(atg[1], 0xC0);
}

TEST(TestGame, DisksHoldTheThreeFiles) {
    const auto files = game_disk_files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "1");
    EXPECT_EQ(files[1].name, "2");
    EXPECT_EQ(files[2].name, "ATG");
    EXPECT_EQ(files[1].bytes.size(), title_program_size);
    // 174848 bytes is a 35-track D64 image of 683 sectors with no error bytes.
    EXPECT_EQ(game_d64().size(), 174848u);
    const auto g64 = game_g64();
    ASSERT_GT(g64.size(), 8u);
    // A G64 image starts with this eight-byte signature.
    EXPECT_EQ(std::string(g64.begin(), g64.begin() + 8), "GCR-1541");
}

TEST(TestGame, MapRecordsAndBlocksRoundTripAndPlaceInsideTheMap) {
    TestGame game;
    // Block 30 is two tiles wide and one high, $11 then $22, stored at $8400.
    game.set_block(30, 0x8400, {2, 1, {0x11, 0x22}});
    // A record is block, column, row, count across and count down: block 30 at column 10, row 3,
    // placed 2 x 2.
    const MapRecord records[] = {{30, 10, 3, 2, 2}, {block::crumble, 0, 19, 1, 1}};
    game.set_map_records(33, 0x8200, records);
    // Two five-byte records take ten bytes, so the end marker is at $8200 + 10.
    EXPECT_EQ(game.image()[0x8200 + 10], map_records_end);
    // Stage s's record pointer lies at $5FFE + 2 * s, low byte first; for stage 33 it points to
    // $8200.
    EXPECT_EQ(game.image()[0x5FFE + 66], 0x00);
    EXPECT_EQ(game.image()[0x5FFE + 67], 0x82);
    EXPECT_EQ(game.map_records(33), std::vector<MapRecord>(std::begin(records), std::end(records)));
    EXPECT_EQ(game.block(30), (MapBlock{2, 1, {0x11, 0x22}}));

    std::vector<std::uint8_t> expected(map_rows * map_columns);
    for (const std::size_t row : {3u, 4u}) {
        for (const std::size_t column : {10u, 12u}) {
            // Copies 2 x 2 of a two-wide block fall at columns 10 and 12 on rows 3 and 4.
            expected[row * 256 + column] = 0x11;
            expected[row * 256 + column + 1] = 0x22;
        }
    }
    expected[19 * 256] = tile::crumble;
    EXPECT_EQ(game.stage_map(33), expected);

    // A two-wide block at column 255 would pass the map's last column, so building the map fails.
    const MapRecord past_the_edge[] = {{30, 255, 0, 1, 1}};
    game.set_map_records(33, 0x8200, past_the_edge);
    EXPECT_THROW(game.stage_map(33), morvi::InternalError);
}

TEST(TestGame, EveryStageHasItsOwnMapAndStageOneIsAtAC00) {
    const TestGame game;
    const auto image = game.image();
    const auto stage1 = game.stage_map(1);
    EXPECT_TRUE(std::equal(stage1.begin(), stage1.end(), image.begin() + 0xAC00));
    // No stage has the same map as the stage before it.
    for (std::size_t s = 2; s <= stage_count; ++s) {
        EXPECT_NE(game.stage_map(s), game.stage_map(s - 1)) << s;
    }
    const std::size_t last = morvi::word(image[0x5FFE + 66], image[0x5FFE + 67]);
    // The last stage's records and their end byte must end by map_records_end_address.
    EXPECT_LE(last + 5 * game.map_records(33).size() + 1, map_records_end_address);
}

TEST(TestGame, StatusLineTables) {
    // Letters become screen codes 1 to 26, while space and digits keep their ASCII values.
    EXPECT_EQ(screen_codes("AZ 09"), (std::vector<std::uint8_t>{1, 26, 0x20, 0x30, 0x39}));
    const TestGame game;
    const auto image = game.image();
    const std::size_t name = morvi::word(image[0x9BD2], image[0x9BD3]);
    // The name's screen codes are padded with spaces and ended by $FF.
    const std::vector<std::uint8_t> luna{12, 21, 14, 1, 0x20, 0x20, 0xFF};
    EXPECT_TRUE(
        std::equal(luna.begin(), luna.end(), image.begin() + static_cast<std::ptrdiff_t>(name)));
    // Two bytes per field, low byte first: field 11 points to $C9B8.
    EXPECT_EQ(image[0x9FD3 + 2 * 11], 0xB8);  // field 11: $C9B8, screen row 11
    EXPECT_EQ(image[0x9FD4 + 2 * 11], 0xC9);
    EXPECT_EQ(image[0x9FAE + 0], 0x00);
    EXPECT_EQ(image[0x9FAE + 33], 0x33);
    EXPECT_EQ(image[0x098F], default_lives);
}

TEST(TestGame, DataFilesAreWhatTheImportDerives) {
    const TestGame game;
    const auto derived =
        derive::derive_files(game.image(), TestGame::title_program(), std::nullopt);
    ASSERT_TRUE(derived.has_value()) << derived.error();
    const auto files = game_data_files(game);
    // Each of the six kit files must equal the file the import derives, byte for byte.
    ASSERT_EQ(files.size(), 6u);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto found = std::find_if(derived->begin(), derived->end(),
                                        [&](const auto& f) { return f.name == name; });
        ASSERT_NE(found, derived->end());
        EXPECT_EQ(found->bytes, bytes);
    }
}

}  // namespace
}  // namespace testkit
