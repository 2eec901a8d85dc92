// Saved-game files: their names, the header line and its scores, the identity of the game
// data, the gzip stream, and the housekeeping over a configuration folder of damaged, old,
// foreign, oversized and legacy files.
#include "morvi/app/suspend.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/app/menu.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;

using test_files::byte_view;

// A saved-game file of exactly this content, compressed as the program compresses it.
void write_saved(const fs::path& path, std::string_view content) {
    // gzip_compress takes a list of byte pieces; this list has one piece, so the whole content is
    // compressed as a single input.
    const std::array pieces{byte_view(content)};
    const auto file = suspend::gzip_compress(pieces);
    // A failed ASSERT here returns only from this helper, but gtest still marks the calling test
    // as failed.
    ASSERT_TRUE(file);
    ASSERT_TRUE(fileio::write_atomic(path, *file));
}

// Writes the bytes without gzip, so a test can give the reader files it must refuse as empty or as
// not gzip.
void write_raw(const fs::path& path, std::string_view content) {
    ASSERT_TRUE(fileio::write_atomic(path, byte_view(content)));
}

// The values are pasted in without JSON escaping, so a caller can plant a raw 0xff byte or a
// 5000-character app name in the line. Stage 3, score 1200, player 0 and other score 40 are always
// the same, and the expected row in OffersGoodSavedGamesOnePlayerFirst repeats them.
std::string header_text(const std::string& module, const std::string& data, int players = 1,
                        int format = 8, const std::string& app = "0.6.1") {
    return "{\"app\":\"" + app + "\",\"format\":" + std::to_string(format) + ",\"module\":\"" +
           module + "\",\"data\":\"" + data + "\",\"players\":" + std::to_string(players) +
           ",\"stage\":3,\"score\":1200,\"player\":0,\"other_score\":40}";
}

TEST(SavedGameNames, ModuleKeyPlayerCountAndLegacyNames) {
    struct Case {
        const char* module;
        std::uint8_t players;
        const char* name;
        const char* legacy;
    };
    // The module key keeps only the hex digits, lowercased. "Mod-A1b!" keeps d, A, 1 and b, giving
    // "da1b"; "xyz-ghij" keeps none and falls back to the plain names. Any player count but 2,
    // including 0 and 3, names the one-player file, and the legacy name carries no count.
    const Case cases[] = {
        {"", 1, "suspend-1p.bin", "suspend.bin"},
        {"", 2, "suspend-2p.bin", "suspend.bin"},
        {"", 0, "suspend-1p.bin", "suspend.bin"},
        {"", 3, "suspend-1p.bin", "suspend.bin"},
        {"0123456789abcdef", 2, "suspend-0123456789abcdef-2p.bin", "suspend-0123456789abcdef.bin"},
        {"0123456789ABCDEF", 1, "suspend-0123456789abcdef-1p.bin", "suspend-0123456789abcdef.bin"},
        {"Mod-A1b!", 1, "suspend-da1b-1p.bin", "suspend-da1b.bin"},
        {"xyz-ghij", 2, "suspend-2p.bin", "suspend.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(suspend::saved_game_file_name(c.module, c.players), c.name);
        EXPECT_EQ(suspend::legacy_file_name(c.module), c.legacy);
    }
}

TEST(SavedGameNames, PathLiesBesideControlsConfOrNowhere) {
    testkit::TempDir dir;
    {
        const testkit::EnvScope env({{"XDG_CONFIG_HOME", dir.path().string()}});
        // With XDG_CONFIG_HOME set, the file lies in its morvi-native folder, and the key "AB"
        // appears lowercased.
        EXPECT_EQ(suspend::saved_game_path("AB", 2), dir / "morvi-native" / "suspend-ab-2p.bin");
    }
    // With none of the three variables set, no configuration folder can be found, so no path is
    // returned at all.
    const testkit::EnvScope none(
        {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}, {"APPDATA", std::nullopt}});
    EXPECT_FALSE(suspend::saved_game_path("", 1));
}

TEST(SavedGameHeader, ObjectAndArrayFormsReadToTheSameRecord) {
    Header full{"0.6.1", 8, "m", "00ff", 2, 7, 1234, 1, 99};
    Header short_form = full;
    short_form.other_score = 0;
    struct Case {
        const char* text;
        Header expected;
    };
    // The array form gives the nine values in the order of the object keys. An eight-element
    // array, or an object without other_score, reads it as 0. The object form takes its keys in
    // any order, with white space around it.
    const Case cases[] = {
        {R"({"app":"0.6.1","format":8,"module":"m","data":"00ff","players":2,"stage":7,)"
         R"("score":1234,"player":1,"other_score":99})",
         full},
        {R"(["0.6.1",8,"m","00ff",2,7,1234,1,99])", full},
        {R"(["0.6.1",8,"m","00ff",2,7,1234,1])", short_form},
        {R"( {"other_score":99,"player":1,"score":1234,"stage":7,"players":2,"data":"00ff",)"
         R"("module":"m","format":8,"app":"0.6.1"} )",
         full},
        {R"({"app":"0.6.1","format":8,"module":"m","data":"00ff","players":2,"stage":7,)"
         R"("score":1234,"player":1})",
         short_form},
        // Unknown keys are skipped whatever their value.
        {R"({"x":{"a":[1,{"b":null}]},"app":"0.6.1","format":8,"y":[],"module":"m",)"
         R"("data":"00ff","z":null,"players":2,"stage":7,"score":1234,"player":1,)"
         R"("other_score":99,"w":"t"})",
         full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto h = suspend::parse_header(c.text);
        ASSERT_TRUE(h) << h.error();
        EXPECT_EQ(*h, c.expected);
    }
    // The format is not judged here.
    const auto nine = suspend::parse_header(R"(["",9,"","",1,0,0,0])");
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->format, 9u);
}

TEST(SavedGameHeader, RefusesWhatIsNotAHeader) {
    // Every entry must fail. An object without "player" is refused, while one without other_score
    // is accepted above. A repeated key, a second value, a whole number written as 2.0, or a value
    // past 32 bits each refuse the whole text.
    const char* refused[] = {
        "",
        " \t\n",
        "8",
        "null",
        R"(["0.6.1",8,"m","00ff",2,7,1234])",             // 7 elements
        R"(["0.6.1",8,"m","00ff",2,7,1234,1,99,0])",      // 10 elements
        R"(["0.6.1",8,"m","00ff",300,7,1234,1])",         // players 300
        R"(["0.6.1",8,"m","00ff",2,-1,1234,1])",          // negative stage
        R"(["0.6.1",8,"m","00ff",2.0,7,1234,1])",         // fraction
        R"(["0.6.1",4294967296,"m","00ff",2,7,1234,1])",  // past 32 bits
        R"(["0.6.1",8,"m",5,2,7,1234,1])",                // a number for a text
        R"(["0.6.1",8,"m","00ff",2,7,1234,1] x)",         // trailing garbage
        R"(["0.6.1",8,"m","00ff",2,7,1234,1,])",          // trailing comma
        R"({"app":"","format":8,"module":"","data":"","players":1,"stage":0,"score":0})",
        R"({"app":"","app":"","format":8,"module":"","data":"","players":1,"stage":0,)"
        R"("score":0,"player":0})",  // a key twice
        R"({"app":"","format":8,"module":"","data":"","players":1,"stage":0,"score":0,)"
        R"("player":0}{})",  // a second value
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(suspend::parse_header(text));
    }
}

TEST(SavedGameHeader, WrittenAsOneCompactLineThatReadsBack) {
    // The module holds a line feed and a quote. The written line must escape both so that it stays
    // one line and reads back as an equal record.
    const Header h{"0.6.1", 8, "a\nb\"c", "0123456789abcdef", 1, 12, 5000, 0, 0};
    const std::string line = suspend::write_header(h);
    EXPECT_EQ(line, R"({"app":"0.6.1","format":8,"module":"a\nb\"c","data":"0123456789abcdef",)"
                    R"("players":1,"stage":12,"score":5000,"player":0,"other_score":0})");
    const auto back = suspend::parse_header(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, h);
}

TEST(SavedGameHeader, ScoresDecodeFromPackedDecimal) {
    // The three packed-decimal bytes are read lowest first: 0x56, 0x34 and 0x12 give 56 + 34·100 +
    // 12·10000 = 123456. For 0x1F, the high nibble 1 counts as 10 and the low nibble 15 counts as
    // it is, so the result is 25.
    EXPECT_EQ(suspend::bcd_score(0x56, 0x34, 0x12), 123456u);
    EXPECT_EQ(suspend::bcd_score(0x99, 0x99, 0x99), 999999u);
    EXPECT_EQ(suspend::bcd_score(0x1F, 0x00, 0x00), 25u);  // a nibble above 9 counts as it is

    const GameIdentity id{"mod", "0000000000000001"};
    GameState game;
    game.stage = 5;
    // Read lowest first, 00, 25 and 00 give 0 + 25·100 + 0 = 2500. In a one-player game
    // other_score stays 0 even though the save area holds bytes.
    game.score_bcd = {0x00, 0x25, 0x00};
    game.player_save = {0x56, 0x11, 0x34, 0x22, 0x12, 0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0x77, 0x88};
    const Header one = suspend::header_of(game, id);
    EXPECT_EQ(one.players, 1);
    EXPECT_EQ(one.score, 2500u);
    EXPECT_EQ(one.other_score, 0u);
    EXPECT_EQ(one.module, "mod");
    EXPECT_EQ(one.data, "0000000000000001");

    game.two_players = true;
    game.player = 1;  // the other player's bytes are 0, 2 and 4
    const Header two = suspend::header_of(game, id);
    EXPECT_EQ(two.players, 2);
    EXPECT_EQ(two.player, 1);
    // Bytes 0, 2 and 4 hold 0x56, 0x34 and 0x12, read lowest first as 123456. For player 0, bytes
    // 1, 3 and 5 hold 0x11, 0x22 and 0x33, giving 332211.
    EXPECT_EQ(two.other_score, 123456u);
    game.player = 0;  // bytes 1, 3 and 5
    EXPECT_EQ(suspend::header_of(game, id).other_score, 332211u);
    game.player = 15;  // bytes 14, 16 and 18: only the first lies in the save area
    // The save area holds 16 bytes. Byte 14 is 0x77, giving 77, and the test expects bytes 16 and
    // 18 to add nothing.
    EXPECT_EQ(suspend::header_of(game, id).other_score, 77u);
}

// FNV-1a 64 written out here again, over the items of the fingerprint.
struct Fnv {
    // This is the FNV-1a 64 offset basis, and the multiplier below is the FNV 64 prime; xor comes
    // before the multiply, as FNV-1a requires.
    std::uint64_t h = 14695981039346656037ULL;
    void byte(std::uint8_t b) {
        h ^= b;
        h *= 1099511628211ULL;
    }
    void item(std::span<const std::uint8_t> bytes) {
        // Each item starts with its size as eight bytes, lowest first, so the hash records where
        // one item ends. Because of this, files "a",{1} then "b2",{} hash differently from "a",{1}
        // then "b",{2}, even though the bytes run the same.
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(bytes.size() >> (8 * i)));
        for (const auto b : bytes) byte(b);
    }
    std::string hex() const {
        static const char digits[] = "0123456789abcdef";
        std::string out(16, '0');
        // Writes sixteen lowercase hex digits with the most significant first; the digit i places
        // from the right is bits 4i to 4i+3 of the hash.
        for (std::size_t i = 0; i < 16; ++i) out[15 - i] = digits[(h >> (4 * i)) & 15];
        return out;
    }
};

TEST(GameIdentity, FingerprintOfTheDataVariantAndModuleFiles) {
    testkit::install_game();
    set_rule_variant(0);
    Fnv expected;
    // With no module files active, the fingerprint is every game data file in the order testkit
    // lists them, followed by one zero byte for rule variant 0.
    for (const auto& [name, bytes] : testkit::game_data_files()) expected.item(bytes);
    expected.item(std::array<std::uint8_t, 1>{0});
    // The module name goes into the identity but not into the fingerprint, which is computed
    // exactly as for no module.
    const GameIdentity id = suspend::game_identity("Mod-1");
    EXPECT_EQ(id.module, "Mod-1");
    EXPECT_EQ(id.data, expected.hex());

    // The same with both kinds of module files, each list after its mark.
    auto files = std::make_shared<Features>();
    files->files = {{"stage1", {1, 2, 3}}, {"monsters", {}}};
    features::set_active_features(files);
    features::ybx::set_active_ybx(std::make_shared<Features>());
    Fnv with_files = expected;
    with_files.item(std::array<std::uint8_t, 1>{0x62});
    with_files.item(byte_view("stage1"));
    with_files.item(std::array<std::uint8_t, 3>{1, 2, 3});
    with_files.item(byte_view("monsters"));
    with_files.item({});
    with_files.item(std::array<std::uint8_t, 1>{0x74});
    EXPECT_EQ(suspend::game_identity("").data, with_files.hex());
    // Both lists are cleared so that later tests start without module files.
    features::set_active_features(nullptr);
    features::ybx::set_active_ybx(nullptr);
}

TEST(GameIdentity, EveryPartOfTheGameChangesTheFingerprint) {
    testkit::install_game();
    set_rule_variant(0);
    const std::string base = suspend::game_identity("").data;
    ASSERT_EQ(base.size(), 16u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);

    // Rule variants 1 and 2 differ; any other byte hashes as 0.
    set_rule_variant(1);
    const std::string one = suspend::game_identity("").data;
    set_rule_variant(2);
    const std::string two = suspend::game_identity("").data;
    set_rule_variant(3);
    EXPECT_EQ(suspend::game_identity("").data, base);
    EXPECT_NE(one, base);
    EXPECT_NE(two, base);
    EXPECT_NE(one, two);
    set_rule_variant(0);

    // An empty list of module files still counts; so does its kind.
    const auto identity_with = [&](std::shared_ptr<const Features> b,
                                   std::shared_ptr<const Features> t) {
        features::set_active_features(std::move(b));
        features::ybx::set_active_ybx(std::move(t));
        auto data = suspend::game_identity("").data;
        features::set_active_features(nullptr);
        features::ybx::set_active_ybx(nullptr);
        return data;
    };
    const auto list = [](std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files) {
        auto f = std::make_shared<Features>();
        f->files = std::move(files);
        return std::shared_ptr<const Features>(f);
    };
    // An empty list still adds its mark byte. Each kind of empty list therefore differs from base,
    // and the two kinds differ from each other.
    const auto empty_b = identity_with(list({}), nullptr);
    const auto empty_t = identity_with(nullptr, list({}));
    EXPECT_NE(empty_b, base);
    EXPECT_NE(empty_t, base);
    EXPECT_NE(empty_b, empty_t);
    const auto ab = identity_with(list({{"a", {1}}, {"b", {2}}}), nullptr);
    const auto ba = identity_with(list({{"b", {2}}, {"a", {1}}}), nullptr);
    const auto split = identity_with(list({{"a", {1}}, {"b2", {}}}), nullptr);
    // Both the order of the files and where a name ends and its contents begin go into the hash.
    EXPECT_NE(ab, ba);
    EXPECT_NE(ab, split);

    // A byte moved from the end of one file to the start of the next.
    const GameData& running = data::game_data();
    // The total bytes stay the same; only the size items hashed before each file tell this data
    // apart from the running data. The second copy instead flips the lowest bit of one byte.
    GameData moved = running;
    moved.colortable.insert(moved.colortable.begin(), moved.collision_table.back());
    moved.collision_table.pop_back();
    GameData changed = running;
    changed.title_koala.back() ^= 1;
    data::install_game_data(moved);
    EXPECT_NE(suspend::game_identity("").data, base);
    data::install_game_data(changed);
    EXPECT_NE(suspend::game_identity("").data, base);
}

TEST(SavedGameStream, OneGzipMemberThatGzipAcceptsAndTheReaderReadsBack) {
    testkit::TempDir dir;
    const fs::path path = dir / "saved.bin";
    // The 20000 repeated bytes make the expanded rest far larger than the 1000-byte limit used
    // below.
    const std::string content =
        "{\"header\":1}\nbody text, long enough to compress: " + std::string(20000, 'z');
    write_saved(path, content);
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    // The file must hold at least the ten header bytes checked below plus the eight-byte gzip
    // trailer.
    ASSERT_GE(file.size(), 18u);
    // These are the exact header bytes the program is expected to write, compared one by one.
    const std::array<std::uint8_t, 10> header{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 0xff};
    for (std::size_t i = 0; i < header.size(); ++i) {
        EXPECT_EQ(static_cast<std::uint8_t>(file[i]), header[i]) << "byte " << i;
    }
    // This runs the system gzip on the file, so a gzip command must be on the PATH. Exit status 0
    // means gzip accepted the member.
    EXPECT_EQ(std::system(("gzip -t " + path.string()).c_str()), 0);

    auto reader = suspend::SavedGameReader::open(path);
    ASSERT_TRUE(reader);
    // read_line returns the first line together with its line feed, within 4096 bytes. That line
    // plus read_rest gives back the whole content.
    const auto line = reader->read_line(4096);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::string(line->begin(), line->end()), "{\"header\":1}\n");
    const auto rest = reader->read_rest(1 << 20);
    ASSERT_TRUE(rest);
    EXPECT_EQ(std::string(line->begin(), line->end()) + std::string(rest->begin(), rest->end()),
              content);

    // The rest may not expand past its limit.
    auto again = suspend::SavedGameReader::open(path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->read_rest(1000));
    // A folder cannot be opened as a saved game.
    EXPECT_FALSE(suspend::SavedGameReader::open(dir.path()));
}

// Housekeeping in a configuration folder of its own, with the test game running.
class Housekeeping : public testing::Test {
protected:
    // The identity is computed after installing the game with variant 0. Headers built from it
    // therefore match what tidy_saved_games computes for the same game.
    void SetUp() override {
        testkit::install_game();
        set_rule_variant(0);
        folder_ = dir_.path() / "morvi-native";
        fs::create_directories(folder_);
        identity_ = suspend::game_identity("");
    }

    fs::path file(const std::string& name) const { return folder_ / name; }

    // Runs the housekeeping; its standard-error lines land in `err`.
    std::vector<SavedGameRow> tidy(MenuState* menu, std::string& err,
                                   const std::string& module = "") {
        // Standard error is captured only around the call, and err is replaced on each run, so it
        // holds that run's lines alone.
        testing::internal::CaptureStderr();
        auto rows = suspend::tidy_saved_games(module, menu);
        err = testing::internal::GetCapturedStderr();
        return rows;
    }

    testkit::TempDir dir_;
    // env_ is declared after dir_ so that dir_ already exists when env_ reads its path. Members
    // are destroyed in reverse order, so the variable is restored before dir_ goes.
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", dir_.path().string()}}};
    fs::path folder_;
    GameIdentity identity_;
};

TEST_F(Housekeeping, OffersGoodSavedGamesOnePlayerFirst) {
    // The two-player file is written first, with a body that is not JSON. The one-player file has
    // app version "9.9".
    write_saved(file("suspend-2p.bin"), header_text("", identity_.data, 2) + "\nbroken body");
    write_saved(file("suspend-1p.bin"), header_text("", identity_.data, 1, 8, "9.9") + "\n{}");
    MenuState menu;
    std::string err;
    const auto rows = tidy(&menu, err);
    ASSERT_EQ(rows.size(), 2u);
    // The one-player row comes first whatever the writing order. It carries the stage, score and
    // other score from header_text, and the unknown app version does not matter.
    EXPECT_EQ(rows[0], (SavedGameRow{3, 1200, 40, 1, 0}));
    EXPECT_EQ(rows[1].players, 2);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(menu.notice);
    // A damaged body is only found by CONTINUE.
    EXPECT_TRUE(fs::exists(file("suspend-2p.bin")));
}

TEST_F(Housekeeping, DeletesWhatCannotBeContinuedAndSaysWhy) {
    struct Case {
        const char* what;
        void (*write)(const fs::path&, const GameIdentity&);
        RemovalReason reason;
    };
    // Every case writes suspend-1p.bin into an otherwise empty folder; the file left by the
    // previous case was removed, as the check at the end of the loop proves.
    const Case cases[] = {
        {"empty file", [](const fs::path& p, const GameIdentity&) { write_raw(p, ""); },
         RemovalReason::Damaged},
        {"not gzip", [](const fs::path& p, const GameIdentity&) { write_raw(p, "plain text\n"); },
         RemovalReason::Damaged},
        {"not JSON", [](const fs::path& p, const GameIdentity&) { write_saved(p, "hello\n{}"); },
         RemovalReason::Damaged},
        {"header cut at 4096 bytes",
         [](const fs::path& p, const GameIdentity& id) {
             // The 5000-character app name pushes the header line past the 4096-byte limit, so the
             // file counts as damaged.
             const std::string long_app(5000, 'a');
             write_saved(p, header_text("", id.data, 1, 8, long_app) + "\n{}");
         },
         RemovalReason::Damaged},
        {"not UTF-8",
         [](const fs::path& p, const GameIdentity& id) {
             write_saved(p, header_text("", id.data, 1, 8, "\xff") + "\n{}");
         },
         RemovalReason::Damaged},
        {"players 0 before the format",
         [](const fs::path& p, const GameIdentity& id) {
             // Players 0 combined with format 7 is reported as Damaged, not OldVersion; the player
             // count is judged before the format.
             write_saved(p, header_text("", id.data, 0, 7) + "\n{}");
         },
         RemovalReason::Damaged},
        {"players 3",
         [](const fs::path& p, const GameIdentity& id) {
             write_saved(p, header_text("", id.data, 3) + "\n{}");
         },
         RemovalReason::Damaged},
        {"format 7",
         [](const fs::path& p, const GameIdentity& id) {
             // The earlier format 7 and the later format 9 both count as an old version.
             write_saved(p, header_text("", id.data, 1, 7) + "\n{}");
         },
         RemovalReason::OldVersion},
        {"format 9",
         [](const fs::path& p, const GameIdentity& id) {
             write_saved(p, header_text("", id.data, 1, 9) + "\n{}");
         },
         RemovalReason::OldVersion},
        {"other module",
         [](const fs::path& p, const GameIdentity& id) {
             // The header names module "abc", while tidy runs for the empty module.
             write_saved(p, header_text("abc", id.data) + "\n{}");
         },
         RemovalReason::OtherGameData},
        {"other data",
         [](const fs::path& p, const GameIdentity&) {
             write_saved(p, header_text("", "0123456789abcdef") + "\n{}");
         },
         RemovalReason::OtherGameData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.write(file("suspend-1p.bin"), identity_);
        MenuState menu;
        std::string err;
        EXPECT_TRUE(tidy(&menu, err).empty());
        const std::string text(suspend::removal_text(c.reason));
        // Each removal prints one line made of the prefix and the removal text, and that same text
        // becomes the notice.
        EXPECT_EQ(err, "morvi-app: saved game removed: " + text + "\n");
        EXPECT_EQ(menu.notice, text);
        EXPECT_FALSE(fs::exists(file("suspend-1p.bin")));
    }
}

TEST_F(Housekeeping, BothRefusedGiveTwoLinesAndTheFirstBecomesTheNotice) {
    // The one-player file is judged before the two-player file. The lines and the notice follow
    // that order: old version first, then damaged.
    write_saved(file("suspend-1p.bin"), header_text("", identity_.data, 1, 7) + "\n{}");
    write_raw(file("suspend-2p.bin"), "junk");
    MenuState menu;
    std::string err;
    EXPECT_TRUE(tidy(&menu, err).empty());
    EXPECT_EQ(err,
              "morvi-app: saved game removed: SAVED GAME REMOVED: OLD VERSION\n"
              "morvi-app: saved game removed: SAVED GAME REMOVED: DAMAGED\n");
    EXPECT_EQ(menu.notice, "SAVED GAME REMOVED: OLD VERSION");

    // A notice already shown stays; without a menu only the line is printed.
    write_raw(file("suspend-1p.bin"), "junk");
    menu.notice = "EARLIER";
    // A notice that is already set is not overwritten.
    EXPECT_TRUE(tidy(&menu, err).empty());
    EXPECT_EQ(menu.notice, "EARLIER");
    write_raw(file("suspend-1p.bin"), "junk");
    // Without a menu the line is still printed. err shows only this run, since tidy replaces it.
    EXPECT_TRUE(tidy(nullptr, err).empty());
    EXPECT_EQ(err, "morvi-app: saved game removed: SAVED GAME REMOVED: DAMAGED\n");
}

TEST_F(Housekeeping, LegacyFileMovesToItsPlayerCountUnlessThatFileExists) {
    // Moved, then tested in the same run.
    write_saved(file("suspend.bin"), header_text("", identity_.data, 2) + "\n{}");
    std::string err;
    auto rows = tidy(nullptr, err);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].players, 2);
    EXPECT_FALSE(fs::exists(file("suspend.bin")));
    EXPECT_TRUE(fs::exists(file("suspend-2p.bin")));

    // A current file of that count wins; the legacy file goes.
    write_saved(file("suspend.bin"), header_text("", identity_.data, 2, 7) + "\n{}");
    rows = tidy(nullptr, err);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fs::exists(file("suspend.bin")));

    // An unreadable legacy file is deleted without a line; so is one of another count.
    write_raw(file("suspend.bin"), "junk");
    // The header says players 5, which is neither 1 nor 2. The file is deleted, and no one-player
    // file is made from it, even though names map other counts to 1p.
    write_saved(file("suspend-ab.bin"), header_text("AB", identity_.data, 5) + "\n{}");
    tidy(nullptr, err);
    EXPECT_FALSE(fs::exists(file("suspend.bin")));
    // tidy runs for module "AB" so that it looks for the legacy name with key ab.
    tidy(nullptr, err, "AB");
    EXPECT_FALSE(fs::exists(file("suspend-ab.bin")));
    EXPECT_FALSE(fs::exists(file("suspend-ab-1p.bin")));
}

TEST_F(Housekeeping, FoldersUnderSavedGameNamesAreLeftAlone) {
    // Folders are created under both the current name and the legacy name.
    fs::create_directories(file("suspend-1p.bin"));
    fs::create_directories(file("suspend.bin"));
    std::string err;
    EXPECT_TRUE(tidy(nullptr, err).empty());
    EXPECT_EQ(err, "");
    EXPECT_TRUE(fs::is_directory(file("suspend-1p.bin")));
    EXPECT_TRUE(fs::is_directory(file("suspend.bin")));
    // remove_saved_games leaves the folder in place as well.
    suspend::remove_saved_games("");
    EXPECT_TRUE(fs::is_directory(file("suspend-1p.bin")));
}

TEST_F(Housekeeping, RemovingAModuleDeletesBothOfItsSavedGames) {
    // Only the two files of module key ab should go; the file of the empty module must stay.
    write_raw(file("suspend-ab-1p.bin"), "x");
    write_raw(file("suspend-ab-2p.bin"), "x");
    write_raw(file("suspend-1p.bin"), "x");
    suspend::remove_saved_games("AB");
    // The second call finds nothing and must still pass quietly.
    suspend::remove_saved_games("AB");  // nothing left: no error
    EXPECT_FALSE(fs::exists(file("suspend-ab-1p.bin")));
    EXPECT_FALSE(fs::exists(file("suspend-ab-2p.bin")));
    EXPECT_TRUE(fs::exists(file("suspend-1p.bin")));
}

TEST(HousekeepingWithoutFolder, FindsNothing) {
    testkit::install_game();
    // With no configuration folder, tidy returns no rows and remove_saved_games must simply
    // return.
    const testkit::EnvScope none(
        {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}, {"APPDATA", std::nullopt}});
    EXPECT_TRUE(suspend::tidy_saved_games("", nullptr).empty());
    suspend::remove_saved_games("");
}

}  // namespace
