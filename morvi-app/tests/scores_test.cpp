// Score files: their names, the lenient line reader, the ranking, saving with its failure
// reports, and the judging of two-player games.
#include "morvi/app/scores.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "morvi/app/menu.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace scores_test {

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<ScoreEntry>;

void write_text(const fs::path& path, std::string_view text) {
    ASSERT_TRUE(fileio::write_atomic(path, text::as_bytes(text)).has_value());
}

std::string read_text(const fs::path& path) {
    const auto bytes = morvi::read_file(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

ScoreTable table_of(const Entries& entries) {
    ScoreTable table;
    for (const auto& e : entries) EXPECT_TRUE(scores::insert(table, e).has_value());
    return table;
}

// A configuration folder of the test's own: XDG_CONFIG_HOME wins over the others.
class ScoresFiles : public testing::Test {
protected:
    fs::path config_folder() const { return dir_.path() / "morvi-native"; }
    fs::path file(std::string_view name) const { return config_folder() / name; }

    testkit::TempDir dir_;
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", dir_.path().string()}}};
};

TEST_F(ScoresFiles, PathKeepsOnlyTheHexDigitsOfTheModuleId) {
    struct Case {
        std::string_view id;
        std::string_view file;
    };
    const Case cases[] = {
        {"", "scores.txt"},
        {"xyz", "scores.txt"},
        {"0123ABCDEF456789", "scores-0123abcdef456789.txt"},
        {"../../etc/x1", "scores-ec1.txt"},  // no separator or dot reaches the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(scores::scores_path(c.id), file(c.file));
    }
}

TEST(ScoresPath, NoneWithoutAConfigurationFolder) {
    testkit::EnvScope env(
        {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}, {"APPDATA", std::nullopt}});
    EXPECT_EQ(scores::scores_path("abc"), std::nullopt);
    // Saving then does nothing at all: no message either.
    auto menu = MenuState::title_menu(std::nullopt);
    testing::internal::CaptureStderr();
    scores::save(table_of({{"KATE", 100, 1}}), "abc", &menu);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(menu.notice, std::nullopt);
}

TEST_F(ScoresFiles, LoadsEachLineByTheStrictFieldRules) {
    struct Case {
        std::string_view text;
        Entries entries;
    };
    const Case cases[] = {
        {"+100 3 anna-b\n", {{"ANNA B", 100, 3}}},
        {"100 3 \n", {{"", 100, 3}}},  // an empty name
        {"100 3\n", {}},               // one space only
        {" 100 3 X\n", {}},            // empty score field
        {"100  3 X\n", {}},            // empty stage field
        {"4294967295 1 X\n", {{"X", 4294967295u, 1}}},
        {"4294967296 1 X\n", {}},
        {"-5 1 X\n", {}},
        {"++5 1 X\n", {}},
        {"+ 1 X\n", {}},
        {"5x 1 X\n", {}},
        {"007 +2 X\n", {{"X", 7, 2}}},
        {"1 1 ABCDEFGHIJKL\n", {{"ABCDEFGH", 1, 1}}},
        {"1 1 Zo\xc3\xab\n", {{"ZO ", 1, 1}}},  // a character outside ASCII is one space
        {"1 1 a b  c\n", {{"A B  C", 1, 1}}},   // spaces in the name stay, nothing trimmed
        {"0 5 ZERO\n", {}},
        {"5 1 LAST", {{"LAST", 5, 1}}},  // a final line without a line feed
        {"100 3 A\r\n200 4 B\r\n", {{"B", 200, 4}, {"A", 100, 3}}},
        {"100 1 SAME\n300 2 TOP\n100 3 LATER\n",
         {{"TOP", 300, 2}, {"SAME", 100, 1}, {"LATER", 100, 3}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        write_text(file("scores.txt"), c.text);
        const auto table = scores::load(file("scores.txt"));
        EXPECT_EQ(table.entries, c.entries);
        EXPECT_EQ(table.unread_file, std::nullopt);
    }
}

TEST_F(ScoresFiles, TwelveLinesLoadAsTheBestTen) {
    std::string text;
    for (int i = 1; i <= 12; ++i)
        text += std::to_string(i * 100) + " 1 P" + std::to_string(i) + "\n";
    write_text(file("scores.txt"), text);
    const auto table = scores::load(file("scores.txt"));
    ASSERT_EQ(table.entries.size(), 10u);
    EXPECT_EQ(table.entries.front(), (ScoreEntry{"P12", 1200, 1}));
    EXPECT_EQ(table.entries.back(), (ScoreEntry{"P3", 300, 1}));
}

TEST_F(ScoresFiles, AMissingFileIsAnEmptyTableThatSaves) {
    const auto table = scores::load(file("scores.txt"));
    EXPECT_EQ(table, ScoreTable{});
    scores::save(table, "", nullptr);
    EXPECT_EQ(read_text(file("scores.txt")), "");
    EXPECT_EQ(scores::load(file("scores.txt")), ScoreTable{});
}

TEST_F(ScoresFiles, SaveWritesOneLinePerEntryAndLoadsBack) {
    const auto table = table_of({{"KATE", 12300, 4}, {"", 500, 2}, {"A B", 9000, 33}});
    scores::save(table, "ABC-def", nullptr);
    EXPECT_EQ(read_text(file("scores-abcdef.txt")), "12300 4 KATE\n9000 33 A B\n500 2 \n");
    EXPECT_EQ(scores::load(file("scores-abcdef.txt")), table);
}

// One broken line must not cost the other entries: only that line is skipped, and the next
// save keeps the rest.
TEST_F(ScoresFiles, ALineThatIsNotUtf8IsSkippedAndTheOthersSurviveASave) {
    write_text(file("scores.txt"), "100 1 ANNA\n200 2 B\xff\xfe\n300 3 CARL\n");
    auto table = scores::load(file("scores.txt"));
    EXPECT_EQ(table.entries, (Entries{{"CARL", 300, 3}, {"ANNA", 100, 1}}));
    EXPECT_EQ(scores::insert(table, {"DORA", 150, 2}), 1u);
    scores::save(table, "", nullptr);
    EXPECT_EQ(read_text(file("scores.txt")), "300 3 CARL\n150 2 DORA\n100 1 ANNA\n");
}

// A file that is there but cannot be read may hold a whole table: it is never saved over.
TEST_F(ScoresFiles, AFileThatCouldNotBeReadIsNotSavedOver) {
    const std::string big(scores::max_file_size + 1, '1');
    write_text(file("scores.txt"), big);
    fs::create_directories(file("scores-ab.txt"));  // a folder where the file should be

    for (const std::string_view id : {"", "ab"}) {
        SCOPED_TRACE(id);
        const auto path = *scores::scores_path(id);
        auto table = scores::load(path);
        EXPECT_TRUE(table.entries.empty());
        ASSERT_TRUE(table.unread_file.has_value());
        ASSERT_TRUE(scores::insert(table, {"NEW", 100, 1}).has_value());

        auto menu = MenuState::title_menu("EARLIER NOTICE");
        testing::internal::CaptureStderr();
        scores::save(table, id, &menu);
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(menu.notice, "COULD NOT SAVE THE SCORES");
        EXPECT_TRUE(err.starts_with("morvi-app: could not save the scores to " + path.string() +
                                    ": the file could not be read"))
            << err;
        EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    }
    EXPECT_EQ(read_text(file("scores.txt")), big);
    EXPECT_TRUE(fs::is_directory(file("scores-ab.txt")));
}

TEST_F(ScoresFiles, AFailedSaveReportsOnStandardErrorAndInTheMenu) {
    write_text(config_folder(), "a file where the folder should be");
    const auto table = table_of({{"KATE", 12300, 4}});

    auto menu = MenuState::title_menu("EARLIER NOTICE");
    testing::internal::CaptureStderr();
    scores::save(table, "", &menu);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(menu.notice, "COULD NOT SAVE THE SCORES");
    const auto expected_start =
        "morvi-app: could not save the scores to " + file("scores.txt").string() + ": ";
    EXPECT_TRUE(err.starts_with(expected_start)) << err;
    EXPECT_GT(err.size(), expected_start.size() + 1) << "the system's reason is missing";
    EXPECT_TRUE(err.ends_with("\n"));

    // Without a menu only the standard-error line is written.
    testing::internal::CaptureStderr();
    scores::save(table, "", nullptr);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with(expected_start));
}

TEST(ScoresInsert, GoesAfterEqualScoresAndKeepsTen) {
    Entries ten;
    for (std::uint32_t s : {1000u, 900u, 800u, 700u, 600u, 500u, 400u, 300u, 200u, 100u}) {
        ten.push_back({"P" + std::to_string(s), s, 1});
    }

    auto table = table_of(ten);
    EXPECT_EQ(scores::insert(table, {"EQ5", 600, 2}), 5u);  // equal to the fifth, above the sixth
    ASSERT_EQ(table.entries.size(), 10u);
    EXPECT_EQ(table.entries[4].name, "P600");
    EXPECT_EQ(table.entries[5].name, "EQ5");
    EXPECT_EQ(table.entries[9].name, "P200");  // the former tenth is gone

    const auto before = table;
    EXPECT_EQ(scores::insert(table, {"LOW", 200, 9}), std::nullopt);  // would be eleventh
    EXPECT_EQ(scores::insert(table, {"ZERO", 0, 9}), std::nullopt);
    EXPECT_EQ(table, before);

    ScoreTable empty;
    EXPECT_EQ(scores::insert(empty, {"ZERO", 0, 9}), std::nullopt);
    EXPECT_TRUE(empty.entries.empty());
}

struct ResultCase {
    std::uint8_t rule;
    ScoreEntry morvi;
    ScoreEntry fenla;
    std::optional<std::uint8_t> winner;
    std::string_view text;
};

const ResultCase result_cases[] = {
    {scores::rule_higher_score,
     {"MORVI", 5000, 3},
     {"FENLA", 5000, 3},
     std::nullopt,
     "A DRAW AT 5000"},
    {scores::rule_furthest_stage,
     {"MORVI", 5000, 3},
     {"FENLA", 5000, 3},
     std::nullopt,
     "A DRAW AT STAGE 3"},
    {scores::rule_higher_score,
     {"MORVI", 5000, 3},
     {"FENLA", 7000, 2},
     1,
     "FENLA WINS 7000 TO 5000"},
    {scores::rule_furthest_stage,
     {"MORVI", 5000, 3},
     {"FENLA", 7000, 2},
     0,
     "MORVI WINS STAGE 3 TO 2"},
    {scores::rule_higher_score,
     {"MORVI", 5000, 4},
     {"FENLA", 5000, 3},
     0,
     "MORVI WINS ON STAGE 4 TO 3"},
    {scores::rule_furthest_stage,
     {"MORVI", 5000, 4},
     {"FENLA", 6000, 4},
     1,
     "FENLA WINS ON SCORE 6000 TO 5000"},
    // Numbers compare unsigned, beyond the six BCD digits of the game.
    {scores::rule_higher_score,
     {"MORVI", 4294967295u, 1},
     {"FENLA", 0, 9},
     0,
     "MORVI WINS 4294967295 TO 0"},
    // Any rule byte but 0 judges by the stage.
    {7, {"MORVI", 100, 2}, {"FENLA", 900, 1}, 0, "MORVI WINS STAGE 2 TO 1"},
};

TEST(TwoPlayerResult, JudgesByTheRuleAndWordsTheResult) {
    for (const auto& c : result_cases) {
        SCOPED_TRACE(c.text);
        const std::array<ScoreEntry, 2> entries{c.morvi, c.fenla};
        const auto result = scores::two_player_result(c.rule, entries);
        EXPECT_EQ(result.rule, c.rule);
        EXPECT_EQ(result.winner, c.winner);
        EXPECT_EQ(result.entries, entries);
        EXPECT_EQ(result.text, c.text);
    }
}

// Player 0's save bytes are 0, 2, 4 (score) and 8 (stage); player 1's are 1, 3, 5 and 9.
TEST(TwoPlayerResult, EntriesComeFromTheLiveFieldsOfThePlayerInPlay) {
    GameState s;
    s.score_bcd = {0x50, 0x34, 0x12};
    s.stage = 7;
    s.player_save = {0x10, 0x90, 0x00, 0x78, 0x02, 0x56, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0};
    const ScoreEntry live_morvi{"MORVI", 123450, 7};
    const ScoreEntry saved_morvi{"MORVI", 20010, 4};
    const ScoreEntry live_fenla{"FENLA", 123450, 7};
    const ScoreEntry saved_fenla{"FENLA", 567890, 5};

    s.player = 0;
    EXPECT_EQ(highscore::two_player_entries(s), (std::array{live_morvi, saved_fenla}));
    s.player = 1;
    EXPECT_EQ(highscore::two_player_entries(s), (std::array{saved_morvi, live_fenla}));
    s.player = 2;
    EXPECT_EQ(highscore::two_player_entries(s), (std::array{saved_morvi, saved_fenla}));

    // Nibbles above 9 are not checked: $FF counts as 15 tens and 15.
    s.player = 0;
    s.score_bcd = {0xff, 0x00, 0x00};
    EXPECT_EQ(highscore::two_player_entries(s)[0].score, 165u);

    s.score_bcd = {0x00, 0x50, 0x00};
    const auto result = highscore::two_player_result(scores::rule_higher_score, s);
    EXPECT_EQ(result.winner, 1);
    EXPECT_EQ(result.text, "FENLA WINS 567890 TO 5000");
}

}  // namespace

}  // namespace scores_test
