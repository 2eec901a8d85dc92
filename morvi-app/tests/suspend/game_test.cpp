// Saving a running game of the test game and continuing it: the header values, the body that
// reads back to an equal game that plays on the same, the split-mode drivers, and every way a
// saved game is refused and still deleted.
#include "morvi/testkit/game.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "morvi/app/suspend.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"
#include "two_players.hpp"

namespace {

namespace fs = std::filesystem;

// The scripted player of frame n: walks right and jumps now and then.
FrameInput walker(std::uint64_t n) {
    // right is held for frames 0–99 of every 128, so 100–127 are coasting. jump is held for frames
    // 0–9 of every 48.
    FrameInput in;
    in.right = n % 128 < 100 ? 1 : 0;
    in.jump = n % 48 < 10 ? 1 : 0;
    return in;
}

using test_files::byte_view;

// Reads the whole file as raw bytes, so tests can flip single bytes of the compressed file.
std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The content of a saved game, decompressed.
std::string content_of(const fs::path& path) {
    // The header line is read with a 4096-byte limit and the rest with max_body_size, and the two
    // are joined. Any failed read becomes a test failure plus an empty result.
    auto reader = suspend::SavedGameReader::open(path);
    EXPECT_TRUE(reader);
    if (!reader) return {};
    auto line = reader->read_line(4096);
    auto rest = reader->read_rest(suspend::max_body_size);
    EXPECT_TRUE(line && rest);
    if (!line || !rest) return {};
    return std::string(line->begin(), line->end()) + std::string(rest->begin(), rest->end());
}

// Before each test, the test game is installed, rule variant 0 is set, and a game is started at
// stage 1. It is stepped through 400 scripted frames so that it is in play, and the identity of
// module "" is kept for header writing.
class SavedGame : public testing::Test {
protected:
    void SetUp() override {
        testkit::install_game();
        set_rule_variant(0);
        game_ = std::make_unique<GameState>(GameState::new_at_stage(1));
        for (std::uint64_t n = 0; n < 400; ++n) game_->step(walker(n));
        ASSERT_EQ(game_->screen, Screen::InGame);
        identity_ = suspend::game_identity("");
    }

    // The saved-game file name depends on the player count. A two-player save lands at path(2),
    // and every file written by write_with_body lands at path(1).
    fs::path path(std::uint8_t players) const {
        return dir_.path() / "morvi-native" / suspend::saved_game_file_name("", players);
    }

    // A saved game whose content is the header line of the running game and `body`.
    fs::path write_with_body(const std::string& body) {
        const std::string header = suspend::write_header(suspend::header_of(*game_, identity_));
        const std::string content = header + "\n" + body;
        const std::array pieces{byte_view(content)};
        const auto file = suspend::gzip_compress(pieces);
        EXPECT_TRUE(file);
        EXPECT_TRUE(fileio::write_atomic(path(1), *file));
        return path(1);
    }

    // The snapshot JSON of a game; an empty string if it cannot be written.
    std::string body_of(const GameState& game) {
        auto body = snapshot::write_game_state(game);
        EXPECT_TRUE(body);
        return body ? *body : std::string();
    }

    testkit::TempDir dir_;
    // env_ reads dir_.path() during construction. This only works because dir_ is declared above
    // it, and members are built in declaration order.
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", dir_.path().string()}}};
    std::unique_ptr<GameState> game_;
    GameIdentity identity_;
};

// Checks the whole path of a two-player save: header fields, body text, the listing row, deletion
// of the file on CONTINUE, and identical play afterwards.
TEST_F(SavedGame, TwoPlayerGameSavedContinuedOnceAndPlaysOnTheSame) {
    GameState& game = *game_;
    second_player_in_play(game);

    const auto written = suspend::save_game("", identity_, game);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, path(2));

    // The content: the header line, a line feed, then the body with no line feed after it.
    const std::string content = content_of(*written);
    const auto line_end = content.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    const auto header = suspend::parse_header(content.substr(0, line_end));
    ASSERT_TRUE(header);
    // Among the header fields are the player count of 2 and the game's current stage.
    EXPECT_EQ(*header, (Header{"0.6.1", 8, "", identity_.data, 2, game.stage, 1250, 1, 123456}));
    EXPECT_EQ(content.substr(line_end + 1), body_of(game));

    const auto rows = suspend::tidy_saved_games("", nullptr);
    ASSERT_EQ(rows.size(), 1u);
    // tidy_saved_games reads only the header, so the row is available before any body is read.
    EXPECT_EQ(rows[0], (SavedGameRow{game.stage, 1250, 123456, 2, 1}));

    auto resumed = suspend::resume_game("", *written);
    ASSERT_TRUE(std::holds_alternative<suspend::ResumedGame>(resumed));
    auto& back = std::get<suspend::ResumedGame>(resumed);
    EXPECT_EQ(back.row, rows[0]);
    GameState expected = game;
    expected.sound.record.reset();  // absent without split-mode drivers
    EXPECT_TRUE(*back.game == expected);
    // CONTINUE consumes the file, so a saved game can be continued only once.
    EXPECT_FALSE(fs::exists(*written));
    EXPECT_TRUE(suspend::tidy_saved_games("", nullptr).empty());

    // The continued game plays on exactly as the one that was saved.
    for (std::uint64_t n = 400; n < 700; ++n) {
        expected.step(walker(n));
        back.game->step(walker(n));
    }
    EXPECT_TRUE(*back.game == expected);
}

TEST_F(SavedGame, ASecondSaveReplacesTheFirst) {
    ASSERT_TRUE(suspend::save_game("", identity_, *game_));
    game_->stage = 2;
    ASSERT_TRUE(suspend::save_game("", identity_, *game_));
    const auto rows = suspend::tidy_saved_games("", nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stage, 2u);
    // The save goes through a ".tmp" file, which must not be left behind once it has replaced the
    // first save.
    EXPECT_FALSE(fs::exists(path(1).string() + ".tmp"));
}

// The music and effects drivers are given different values, so that a swapped pair would fail the
// comparison.
TEST_F(SavedGame, SplitModeDriversTravelWithTheGame) {
    Driver music = game_->sound;
    Driver effects = game_->sound;
    music.a = 1;
    effects.a = 2;
    suspend::store_split_sound({music, effects}, *game_);
    ASSERT_TRUE(game_->split_sound);
    EXPECT_EQ(game_->split_sound->first.a, 1);
    EXPECT_EQ(game_->split_sound->second.a, 2);
    // The record is cleared before saving. It comes back as present but empty when split-mode
    // drivers travel with the game.
    game_->sound.record.reset();

    const auto written = suspend::save_game("", identity_, *game_);
    ASSERT_TRUE(written);
    auto resumed = suspend::resume_game("", *written);
    ASSERT_TRUE(std::holds_alternative<suspend::ResumedGame>(resumed));
    const GameState& back = *std::get<suspend::ResumedGame>(resumed).game;
    ASSERT_TRUE(back.sound.record);
    EXPECT_TRUE(back.sound.record->empty());
    EXPECT_TRUE(back.split_sound == game_->split_sound);
}

TEST_F(SavedGame, WithoutASettingsFolderNothingIsWritten) {
    const testkit::EnvScope none(
        {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}, {"APPDATA", std::nullopt}});
    const auto written = suspend::save_game("", identity_, *game_);
    ASSERT_FALSE(written);
    // The exact error text is part of what is checked.
    EXPECT_EQ(written.error(), "there is no settings folder");
}

// The array form holds the object's values in key order, and its length must be
// state::field_count. The second body adds trailing spaces, a line feed, a carriage return and a
// tab, which must still parse.
TEST_F(SavedGame, AcceptsTheArrayFormAndWhiteSpaceAfterTheBody) {
    // The array form: the object's values in field order.
    const auto object = nlohmann::ordered_json::parse(body_of(*game_));
    auto array = nlohmann::ordered_json::array();
    for (const auto& [key, value] : object.items()) array.push_back(value);
    ASSERT_EQ(array.size(), state::field_count);
    GameState expected = *game_;
    expected.sound.record.reset();
    for (const std::string& body : {array.dump(), body_of(*game_) + " \n\r\t"}) {
        const fs::path written = write_with_body(body);
        auto resumed = suspend::resume_game("", written);
        ASSERT_TRUE(std::holds_alternative<suspend::ResumedGame>(resumed));
        EXPECT_TRUE(*std::get<suspend::ResumedGame>(resumed).game == expected);
    }
}

// Each body sits behind a valid header. Each one must be refused as Damaged, and the file must
// still be deleted.
TEST_F(SavedGame, RefusedSavedGamesAreDamagedAndDeleted) {
    const std::string body = body_of(*game_);
    GameState short_map = *game_;
    // The map loses one byte, which makes it the 5119-byte map named in the cases.
    short_map.current_map.pop_back();
    GameState spent_jump = *game_;
    spent_jump.jump_state = 128;
    spent_jump.jump_ascent_idx = 200;
    GameState other_animation = *game_;
    // Flipping one bit in the animation table makes it differ from the known table.
    other_animation.anim_9d[10] ^= 8;
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"no body", ""},
        {"body and x", body + "x"},
        {"a second value", body + "{}"},
        {"a 5119-byte map", body_of(short_map)},
        {"a jump index outside its table", body_of(spent_jump)},
        {"another animation table", body_of(other_animation)},
        {"cut short", body.substr(0, body.size() / 2)},
        {"not a game state", "[1,2,3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path written = write_with_body(c.body);
        const auto resumed = suspend::resume_game("", written);
        ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
        EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::Damaged);
        EXPECT_FALSE(fs::exists(written));
    }
}

// A gzip file ends with the CRC-32 and then the length, four bytes each. The last byte therefore
// belongs to the length, and the fifth byte from the end belongs to the CRC-32.
TEST_F(SavedGame, DamageInTheGzipTrailerIsFoundOnContinue) {
    for (const std::size_t from_end : {1u, 5u}) {  // the length, then the CRC-32
        SCOPED_TRACE(from_end);
        const auto written = suspend::save_game("", identity_, *game_);
        ASSERT_TRUE(written);
        auto file = read_all(*written);
        file[file.size() - from_end] ^= 0x01;
        ASSERT_TRUE(fileio::write_atomic(*written, file));
        // The header still reads: the row is offered, CONTINUE refuses it.
        EXPECT_EQ(suspend::tidy_saved_games("", nullptr).size(), 1u);
        const auto resumed = suspend::resume_game("", *written);
        ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
        EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::Damaged);
        EXPECT_FALSE(fs::exists(*written));
    }
}

// max_body_size spaces compress to under 1% of that size. The refusal therefore has to come from
// the limit on the decompressed body, not from the size of the file.
TEST_F(SavedGame, ABodyThatExpandsWithoutEndIsDamaged) {
    // Valid JSON followed by more white space than any saved game holds.
    const fs::path written =
        write_with_body(body_of(*game_) + std::string(suspend::max_body_size, ' '));
    EXPECT_LT(fs::file_size(written), suspend::max_body_size / 100);
    const auto resumed = suspend::resume_game("", written);
    ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
    EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::Damaged);
    EXPECT_FALSE(fs::exists(written));
}

// Activating engine-B features changes the identity. The old header is then refused as
// OtherGameData, and the file is still deleted.
TEST_F(SavedGame, EngineAndModuleFilesMustMatchTheRunningModule) {
    // Saved without engine B while engine-B files are active: the identity differs too, so
    // the header is refused first.
    const auto written = suspend::save_game("", identity_, *game_);
    ASSERT_TRUE(written);
    features::set_active_features(std::make_shared<Features>());
    auto resumed = suspend::resume_game("", *written);
    ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
    EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::OtherGameData);
    EXPECT_FALSE(fs::exists(*written));

    // With the header made for the running identity, the missing engine is the damage.
    identity_ = suspend::game_identity("");
    write_with_body(body_of(*game_));
    resumed = suspend::resume_game("", path(1));
    ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
    EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::Damaged);
    features::set_active_features(nullptr);

    // A ybx part without ybx files, and the ybx files put in place when both are there.
    GameState with_ybx = *game_;
    with_ybx.ybx.emplace();
    identity_ = suspend::game_identity("");
    write_with_body(body_of(with_ybx));
    resumed = suspend::resume_game("", path(1));
    ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
    EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::Damaged);

    const auto ybx_files = std::make_shared<Features>();
    ybx_files->files = {{"stages", {1, 2}}};
    features::ybx::set_active_ybx(ybx_files);
    identity_ = suspend::game_identity("");
    write_with_body(body_of(with_ybx));
    resumed = suspend::resume_game("", path(1));
    // The ybx files are cleared before the asserts, so a failing assert cannot leave them active
    // for later tests.
    features::ybx::set_active_ybx(nullptr);
    ASSERT_TRUE(std::holds_alternative<suspend::ResumedGame>(resumed));
    const auto& back = *std::get<suspend::ResumedGame>(resumed).game;
    ASSERT_TRUE(back.ybx);
    // The resumed game points at the same shared files object that was active.
    EXPECT_EQ(back.ybx->features, ybx_files);
}

// The plug-ins' games continue where they stopped: an engine-B game on an engine image with
// its stage loaded into the image, and a ybx game in its stage menu and in play.
TEST_F(SavedGame, EngineBAndYbxGamesContinueWhereTheyStopped) {
    // Saves under the identity of the current features and continues, and expects the result to
    // equal the given game. Returns nullptr after recording a failure if either step fails.
    const auto save_and_continue = [&](const GameState& game) -> std::unique_ptr<GameState> {
        const auto written = suspend::save_game("", suspend::game_identity(""), game);
        EXPECT_TRUE(written) << written.error();
        if (!written) return nullptr;
        auto resumed = suspend::resume_game("", *written);
        EXPECT_TRUE(std::holds_alternative<suspend::ResumedGame>(resumed));
        if (!std::holds_alternative<suspend::ResumedGame>(resumed)) return nullptr;
        auto back = std::move(std::get<suspend::ResumedGame>(resumed).game);
        EXPECT_TRUE(*back == game);
        return back;
    };

    {
        // Stage 3 of an engine image whose files load at $A000: the first file's records and
        // the second file at $E000, in the image and in the sprite bank.
        std::vector<std::uint8_t> first{0x00, 0xa0, 0x80};
        first.resize(2 + 0x20, 0x11);
        first.insert(first.end(), {0, 4, 2, 3, 1, 0x80});
        const auto files = std::make_shared<Features>();
        files->files = {{"SC", first}, {"SCP", {0x00, 0xe0, 0xab, 0xcd}}};
        features::set_active_features(files);
        GameState game = GameState::create();
        engine_b::RuvoMemory r;
        r.mem = testkit::TestGame().image();
        const std::array<std::uint8_t, 3> names{'S', '?', 'P'};
        std::copy(names.begin(), names.end(), r.mem.begin() + 0xdf00);
        r.mem[0xd006] = 0x20;
        r.mem[0xd007] = 0xa0;
        r.first_loaded = 2;
        r.loaded_end = 20;
        r.first_room = 30;
        r.letter_add = 0x40;
        r.letter_at = 0xdf01;
        r.name1 = {0xdf00, 2};
        r.name2 = {0xdf00, 3};
        r.load_at = 0xa000;
        r.records = 0xd000;
        game.engine_b->ruvo = r;
        game.stage = 3;
        game.build_stage_map();
        // Before saving, check that stage 3 really loaded with no engine error, so the save
        // carries a loaded image.
        ASSERT_EQ(game.engine_b->ruvo->loaded, 3);
        ASSERT_FALSE(game.engine_b->error.has_value());
        const auto back = save_and_continue(game);
        // Features are cleared before any assert that could end the test.
        features::set_active_features(nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->engine_b->features, files);
        // A byte placed in the image by the second file comes back in the resumed memory.
        EXPECT_EQ(back->engine_b->ruvo->mem[0xe001], 0xcd);
    }

    // A ybx game: its menu, then its first stage in play.
    std::vector<std::uint8_t> stage_file(11, 0);
    stage_file.insert(stage_file.end(), {0, 0, 17, 0, 1, 0xff});
    const auto files = std::make_shared<Features>();
    files->files = {{"A", stage_file}};
    features::ybx::set_active_ybx(files);
    GameState game = GameState::create();
    game.stage = 1;
    game.boot();
    game.screen = Screen::InGame;
    game.legacy_model = false;
    game.confirm_banner = true;
    FrameInput down;
    down.duck = 1;
    // An empty frame comes before the duck press, and the menu is checked to be at 1 before
    // saving.
    game.step(FrameInput{});
    game.step(down);
    ASSERT_EQ(game.ybx->menu, 1);
    auto back = save_and_continue(game);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ybx->features, files);
    EXPECT_EQ(back->ybx->menu, 1);
    // The resumed ybx game keeps its menu position and its backup.
    ASSERT_TRUE(back->ybx->backup.has_value());

    FrameInput jump;
    jump.jump = 1;
    // An empty frame, then jump, leaves the menu. 300 scripted frames then put the stage in play
    // before the second save.
    game.step(FrameInput{});
    game.step(jump);
    ASSERT_FALSE(game.ybx->menu.has_value());
    for (std::uint64_t n = 0; n < 300; ++n) game.step(walker(n));
    back = save_and_continue(game);
    features::ybx::set_active_ybx(nullptr);
    ASSERT_NE(back, nullptr);
    GameState expected = game;
    expected.sound.record.reset();
    for (std::uint64_t n = 300; n < 500; ++n) {
        expected.step(walker(n));
        back->step(walker(n));
    }
    EXPECT_TRUE(*back == expected);
}

// A construction-set game that has played for a while keeps playing the same after a save and
// CONTINUE: its objects mid-walk, mid-flight and on their paths, the group, the shot in the air
// and the spawner's cursor all come back.
TEST_F(SavedGame, ARunningEngineBGamePlaysOnTheSameAfterContinue) {
    const std::string stage_template = "-STAGE-FILE-AB";  // the 14 bytes at $91C7
    constexpr std::uint16_t path_at = 0x7e10;
    testkit::TestGame kit;
    kit.set_bytes(0x91c7, std::vector<std::uint8_t>(stage_template.begin(), stage_template.end()));
    kit.set_bytes(path_at,
                  std::vector<std::uint8_t>{12, 2, 0, 12, 0xfe, 0, 8, 0, 1, 8, 0, 0xff, 0xff});
    const auto records = kit.map_records(1);
    // The stage's data starts at $83F0 after its two address bytes: 16 header bytes, five bytes
    // per map record, and the 0x80 end mark, with the list after that. With 10 records, for
    // example, list = 0x83F0 + 16 + 50 + 1 = 0x8433. It is stored low byte first in bytes 8 and 9.
    const auto list = static_cast<std::uint16_t>(0x83f0 + 16 + 5 * records.size() + 1);
    std::vector<std::uint8_t> stage{0xf0,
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
                                    6,
                                    5,
                                    9,
                                    28,
                                    203,
                                    28,
                                    203};
    for (const auto& r : records) {
        stage.insert(stage.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    }
    stage.push_back(0x80);
    // Nine three-byte entries, ended by 0xff.
    stage.insert(stage.end(), {20, 16, 1,  30, 10, 2,  45, 12, 3,  52, 16,  4, 60, 14,
                               5,  75, 16, 1,  90, 13, 6,  96, 16, 4,  110, 9, 2,  0xff});
    const auto files = std::make_shared<Features>();
    files->files = {{"01" + stage_template, stage}};
    // The kit with the patched bytes is installed before the features are activated.
    testkit::install_game(kit);
    features::set_active_features(files);

    GameState game = GameState::create();
    // Types by kind: a walker, a flyer, a path follower, a pick-up, a lift and a stack of three;
    // bytes: frame, flags, colour, mode, four frames, kind, points, path, death frames, speed,
    // animation pace, variant, edge, points high, members, layout.
    auto& types = game.engine_b->types;
    // All 55 type slots start empty, and only slots 1 to 6 are filled.
    types.assign(55, std::nullopt);
    types[1] = engine_b::TypeRecord{200, 0,   2,   0, 200, 201, 200, 201, 0, 0x10, 0,
                                    0,   200, 200, 1, 6,   1,   1,   0,   0, 0};
    types[2] = engine_b::TypeRecord{200, 0,   5,   1, 200, 201, 200, 201, 1, 0x10, 1,
                                    0,   200, 200, 1, 6,   0,   1,   0,   0, 0};
    types[3] = engine_b::TypeRecord{200,  0,   7,   2, 200, 201, 200, 201, 1, 0x10, 0x10,
                                    0x7e, 200, 200, 0, 6,   1,   1,   0,   0, 0};
    types[4] = engine_b::TypeRecord{200, 0,   0x87, 0, 200, 201, 200, 201, 18, 0x10, 0,
                                    0,   200, 200,  0, 6,   2,   1,   0,   0,  0};
    types[5] = engine_b::TypeRecord{200, 0,   14,  1, 200, 201, 200, 201, 127, 0x10, 1,
                                    0,   200, 200, 1, 6,   1,   1,   0,   0,   0};
    types[6] = engine_b::TypeRecord{200, 0,   10,  0, 200, 201, 200, 201, 0, 0x10, 0,
                                    0,   200, 200, 1, 6,   1,   1,   0,   2, 0x80};
    game.stage = 1;
    game.boot();
    game.screen = Screen::InGame;
    game.legacy_model = false;
    game.confirm_banner = true;
    game.anim_counter = 4;
    // Adds fire on two of every 30 frames to walker. God mode is toggled once, on frame 0.
    const auto player = [](std::uint64_t n) {
        FrameInput in = walker(n);
        in.fire = n % 30 < 2 ? 1 : 0;
        in.toggle_god_mode = n == 0 ? 1 : 0;
        return in;
    };

    // Saved at frames where objects and the shot are about, and continued each time.
    std::uint64_t frame = 0;
    // frame carries over from one save to the next, so the game keeps running from 150 to 400 to
    // 700. Each continue is compared frame by frame for 250 frames on copies, which leave game
    // itself untouched. The ASSERT stops at the first frame that differs.
    for (const std::uint64_t saved_at : {150u, 400u, 700u}) {
        SCOPED_TRACE(testing::Message() << "saved after frame " << saved_at);
        for (; frame < saved_at; ++frame) game.step(player(frame));
        ASSERT_TRUE(game.engine_b);
        const auto written = suspend::save_game("", suspend::game_identity(""), game);
        ASSERT_TRUE(written) << written.error();
        auto resumed = suspend::resume_game("", *written);
        ASSERT_TRUE(std::holds_alternative<suspend::ResumedGame>(resumed));
        auto back = std::move(std::get<suspend::ResumedGame>(resumed).game);
        ASSERT_TRUE(back->engine_b);
        EXPECT_EQ(back->engine_b->features, files);
        GameState expected = game;
        expected.sound.record.reset();
        EXPECT_TRUE(*back == expected);
        for (std::uint64_t n = frame; n < frame + 250; ++n) {
            expected.step(player(n));
            back->step(player(n));
            ASSERT_TRUE(*back == expected) << "frame " << n;
        }
    }
    // The engine-B features stay active until the end of the test.
    features::set_active_features(nullptr);
}

TEST_F(SavedGame, RefusedHeaderOrMissingFileStillEndsWithNoFile) {
    const auto written = suspend::save_game("", identity_, *game_);
    ASSERT_TRUE(written);
    // A different module name gives another identity. The header is refused as OtherGameData, and
    // the file is still deleted.
    auto resumed = suspend::resume_game("other", *written);  // another module's identity
    ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
    EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::OtherGameData);
    EXPECT_FALSE(fs::exists(*written));
    // Continuing a file that is already gone is reported as Damaged.
    resumed = suspend::resume_game("", *written);
    ASSERT_TRUE(std::holds_alternative<RemovalReason>(resumed));
    EXPECT_EQ(std::get<RemovalReason>(resumed), RemovalReason::Damaged);
}

}  // namespace
