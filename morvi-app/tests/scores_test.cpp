// Score files: their names, the lenient line reader, the ranking, saving into what the file
// holds with its failure reports, and the judging of two-player games.
#include "morvi/app/scores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "morvi/app/menu.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<ScoreEntry>;
using Positions = std::vector<std::optional<std::size_t>>;

void write_text(const fs::path& path, std::string_view text) {
    ASSERT_TRUE(fileio::write_atomic(path, text::as_bytes(text)).has_value());
}

std::string read_written_text(const fs::path& path) {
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
    // Saving then only puts the entry into the table: no file, no message either.
    auto menu = MenuState::title_menu(std::nullopt);
    ScoreTable table;
    testing::internal::CaptureStderr();
    const Entries kate{{"KATE", 100, 1}};
    EXPECT_EQ(scores::record(table, kate, "abc", &menu), Positions{0u});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(menu.notice, std::nullopt);
    EXPECT_EQ(table, table_of(kate));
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
    auto table = scores::load(file("scores.txt"));
    EXPECT_EQ(table, ScoreTable{});
    EXPECT_EQ(scores::record(table, {}, "", nullptr), Positions{});
    EXPECT_EQ(read_written_text(file("scores.txt")), "");
    EXPECT_EQ(scores::load(file("scores.txt")), ScoreTable{});
}

TEST_F(ScoresFiles, SaveWritesOneLinePerEntryAndLoadsBack) {
    ScoreTable table;
    const Entries entries{{"KATE", 12300, 4}, {"", 500, 2}, {"A B", 9000, 33}, {"NIL", 0, 1}};
    EXPECT_EQ(scores::record(table, entries, "ABC-def", nullptr),
              (Positions{0u, 1u, 1u, std::nullopt}));
    EXPECT_EQ(read_written_text(file("scores-abcdef.txt")), "12300 4 KATE\n9000 33 A B\n500 2 \n");
    EXPECT_EQ(table, table_of({{"KATE", 12300, 4}, {"", 500, 2}, {"A B", 9000, 33}}));
    EXPECT_EQ(scores::load(file("scores-abcdef.txt")), table);
}

// Two runs on one configuration folder each read the file at their start; whichever saves
// last, the file keeps both scores, ranked by the table's rule, and each run's table shows
// what the file held after its own save.
TEST_F(ScoresFiles, TwoRunsOnOneFolderKeepBothScoresInEitherOrder) {
    struct Case {
        const char* name;
        std::string_view before;  // the file when both runs start
        ScoreEntry first;         // saved first
        ScoreEntry second;
        std::string_view after;
    };
    const Case cases[] = {
        {"lower first", "", {"MORVI", 50, 1}, {"MORVI", 100, 1}, "100 1 MORVI\n50 1 MORVI\n"},
        {"higher first", "", {"MORVI", 100, 1}, {"MORVI", 50, 1}, "100 1 MORVI\n50 1 MORVI\n"},
        // Equal scores: the one saved earlier stays above.
        {"equal", "70 2 OLD\n", {"ANNA", 70, 3}, {"BEN", 70, 4}, "70 2 OLD\n70 3 ANNA\n70 4 BEN\n"},
        // Nine in the file and one better from each run: the lowest of the nine leaves.
        {"full",
         "90 1 A\n80 1 B\n70 1 C\n60 1 D\n50 1 E\n40 1 F\n30 1 G\n20 1 H\n10 1 I\n",
         {"X", 55, 2},
         {"Y", 15, 2},
         "90 1 A\n80 1 B\n70 1 C\n60 1 D\n55 2 X\n50 1 E\n40 1 F\n30 1 G\n20 1 H\n15 2 Y\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(file("scores.txt"), c.before);
        auto first_run = scores::load(file("scores.txt"));
        auto second_run = scores::load(file("scores.txt"));

        const auto first_at = scores::record(first_run, std::span(&c.first, 1), "", nullptr);
        const auto after_first = scores::load(file("scores.txt"));
        EXPECT_EQ(first_run, after_first);
        const auto second_at = scores::record(second_run, std::span(&c.second, 1), "", nullptr);

        EXPECT_EQ(read_written_text(file("scores.txt")), c.after);
        EXPECT_EQ(second_run, scores::load(file("scores.txt")));
        ASSERT_TRUE(first_at.front() && second_at.front());
        EXPECT_EQ(after_first.entries[*first_at.front()], c.first);
        EXPECT_EQ(second_run.entries[*second_at.front()], c.second);
    }
}

// Runs that save at the same moment take turns under the folder's lock: none writes over an
// entry that another has just written.
TEST_F(ScoresFiles, RunsSavingAtOnceTakeTurnsAndKeepEveryScore) {
    constexpr int runs = 2;
    constexpr std::uint32_t entries_each = 5;
    std::vector<ScoreTable> tables(runs);
    for (auto& table : tables) table = scores::load(file("scores.txt"));
    std::vector<std::thread> threads;
    for (int run = 0; run < runs; ++run) {
        threads.emplace_back([run, &tables] {
            for (std::uint32_t i = 0; i < entries_each; ++i) {
                const ScoreEntry entry{"RUN" + std::to_string(run),
                                       100 * (i + 1) + static_cast<std::uint32_t>(run), i};
                const auto at = scores::record(tables[static_cast<std::size_t>(run)],
                                               std::span(&entry, 1), "", nullptr);
                EXPECT_TRUE(at.front().has_value());
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto saved = scores::load(file("scores.txt"));
    ASSERT_EQ(saved.entries.size(), runs * entries_each);
    for (std::uint32_t i = 0; i < entries_each; ++i) {
        for (int run = 0; run < runs; ++run) {
            const std::uint32_t score = 100 * (i + 1) + static_cast<std::uint32_t>(run);
            EXPECT_TRUE(std::ranges::any_of(saved.entries, [score](const auto& e) {
                return e.score == score;
            })) << score;
        }
    }
}

// One broken line must not cost the other entries: only that line is skipped, and the next
// save keeps the rest.
TEST_F(ScoresFiles, ALineThatIsNotUtf8IsSkippedAndTheOthersSurviveASave) {
    write_text(file("scores.txt"), "100 1 ANNA\n200 2 B\xff\xfe\n300 3 CARL\n");
    auto table = scores::load(file("scores.txt"));
    EXPECT_EQ(table.entries, (Entries{{"CARL", 300, 3}, {"ANNA", 100, 1}}));
    const Entries dora{{"DORA", 150, 2}};
    EXPECT_EQ(scores::record(table, dora, "", nullptr), Positions{1u});
    EXPECT_EQ(read_written_text(file("scores.txt")), "300 3 CARL\n150 2 DORA\n100 1 ANNA\n");
}

// A file that is there but cannot be read may hold a whole table: it is never saved over,
// whether it was so at the start or became so later. The run's entries wait in its table and
// go in with the next save that can read the file.
TEST_F(ScoresFiles, AFileThatCouldNotBeReadIsNotSavedOver) {
    const std::string big(scores::max_file_size + 1, '1');
    write_text(file("scores.txt"), "500 5 KEPT\n");
    auto damaged_later = scores::load(file("scores.txt"));
    write_text(file("scores.txt"), big);
    fs::create_directories(file("scores-ab.txt"));  // a folder where the file should be

    struct Case {
        std::string_view id;
        ScoreTable table;
        Entries shown;  // the table after the refused save
    };
    Case cases[] = {
        {"", scores::load(file("scores.txt")), {{"NEW", 100, 1}}},
        {"ab", scores::load(file("scores-ab.txt")), {{"NEW", 100, 1}}},
        {"", damaged_later, {{"KEPT", 500, 5}, {"NEW", 100, 1}}},
    };
    const Entries added{{"NEW", 100, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto path = *scores::scores_path(c.id);
        auto menu = MenuState::title_menu("EARLIER NOTICE");
        testing::internal::CaptureStderr();
        EXPECT_EQ(scores::record(c.table, added, c.id, &menu), Positions{c.shown.size() - 1});
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(menu.notice, "COULD NOT SAVE THE SCORES");
        EXPECT_TRUE(err.starts_with("morvi-app: could not save the scores to " + path.string() +
                                    ": the file could not be read"))
            << err;
        EXPECT_EQ(c.table.entries, c.shown);
        EXPECT_EQ(c.table.unsaved, added);
        EXPECT_TRUE(c.table.unread_file.has_value());
    }
    EXPECT_EQ(read_written_text(file("scores.txt")), big);
    EXPECT_TRUE(fs::is_directory(file("scores-ab.txt")));
    EXPECT_EQ(testkit::names_in(config_folder()),
              (std::vector<std::string>{"scores-ab.txt", "scores.txt"}));

    // Once the file can be read again, the waiting entry goes in with the next one.
    write_text(file("scores.txt"), "300 3 OTHER\n");
    const Entries later{{"LATE", 200, 2}};
    EXPECT_EQ(scores::record(cases[2].table, later, "", nullptr), Positions{1u});
    EXPECT_EQ(read_written_text(file("scores.txt")), "300 3 OTHER\n200 2 LATE\n100 1 NEW\n");
    EXPECT_TRUE(cases[2].table.unsaved.empty());
    EXPECT_EQ(cases[2].table.unread_file, std::nullopt);
}

TEST_F(ScoresFiles, AFailedSaveReportsOnStandardErrorAndInTheMenu) {
    write_text(config_folder(), "a file where the folder should be");
    ScoreTable table;
    const Entries kate{{"KATE", 12300, 4}};

    auto menu = MenuState::title_menu("EARLIER NOTICE");
    testing::internal::CaptureStderr();
    EXPECT_EQ(scores::record(table, kate, "", &menu), Positions{0u});
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(menu.notice, "COULD NOT SAVE THE SCORES");
    const auto expected_start =
        "morvi-app: could not save the scores to " + file("scores.txt").string() + ": ";
    EXPECT_TRUE(err.starts_with(expected_start)) << err;
    EXPECT_GT(err.size(), expected_start.size() + 1) << "the system's reason is missing";
    EXPECT_TRUE(err.ends_with("\n"));

    EXPECT_EQ(table.entries, kate);
    EXPECT_EQ(table.unsaved, kate);

    // Without a menu only the standard-error line is written.
    testing::internal::CaptureStderr();
    const Entries anna{{"ANNA", 100, 1}};
    EXPECT_EQ(scores::record(table, anna, "", nullptr), Positions{1u});
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with(expected_start));

    // The next save that works writes every entry that waited.
    fs::remove(config_folder());
    const Entries ben{{"BEN", 50, 1}};
    EXPECT_EQ(scores::record(table, ben, "", nullptr), Positions{2u});
    EXPECT_EQ(read_written_text(file("scores.txt")), "12300 4 KATE\n100 1 ANNA\n50 1 BEN\n");
    EXPECT_TRUE(table.unsaved.empty());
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
