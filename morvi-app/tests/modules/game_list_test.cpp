// The game list: its order (favourites, the sort mode, the title order), its rows, and a file
// dropped on the window.
#include <algorithm>

#include "modules/fixture.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"

namespace {

using modules_test::Bytes;
using modules_test::ModulesHome;

// Sets only the id and the name, so the sort below can rank these entries only by favourites,
// popularity, play records and title, each looked up by id.
ModuleEntry entry(std::string id, std::string name) {
    ModuleEntry e;
    e.id = std::move(id);
    e.meta.name = std::move(name);
    return e;
}

// A stable sort with compare_games as the less-than keeps entries that compare equal in their
// input order. Only the ids are returned, so each case's expectation is a plain list of strings.
std::vector<std::string> sorted(std::vector<ModuleEntry> entries, const modules::GameOrder& order) {
    std::ranges::stable_sort(
        entries, [&](const auto& a, const auto& b) { return modules::compare_games(order, a, b); });
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
}

// Input order is bb, aa, cc, dd, ee. Under Popular, aa (3118) ranks ahead of bb (300), and the
// entries missing from the table follow by title: Alpha (ee), then zeta (cc), then ZETA (dd).
TEST(GameOrder, FavouritesThenTheSortModeThenTitles) {
    const std::vector<modules::Popularity> table{{"00000000000000aa", 3118},
                                                 {"00000000000000bb", 300}};
    const std::vector<ModuleEntry> entries{
        entry("00000000000000bb", "Known Low"), entry("00000000000000aa", "Known High"),
        entry("00000000000000cc", "zeta"), entry("00000000000000dd", "ZETA"),
        entry("00000000000000ee", "Alpha")};
    const std::map<std::string, std::uint64_t> played{{"00000000000000cc", 100},
                                                      {"00000000000000ee", 200}};
    const std::vector<std::string> none;
    const std::vector<std::string> favorites{"00000000000000dd", "00000000000000ee"};

    // The favourites are held by reference; this is sound because `none` and `favorites` outlive
    // the loop over the cases.
    struct Case {
        const char* name;
        const std::vector<std::string>& favorites;
        ModuleSort sort;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"popular",
         none,
         ModuleSort::Popular,
         {"00000000000000aa", "00000000000000bb", "00000000000000ee", "00000000000000cc",
          "00000000000000dd"}},
        {"popular with favourites",
         favorites,
         ModuleSort::Popular,
         {"00000000000000ee", "00000000000000dd", "00000000000000aa", "00000000000000bb",
          "00000000000000cc"}},
        {"name",
         none,
         ModuleSort::Name,
         {"00000000000000ee", "00000000000000aa", "00000000000000bb", "00000000000000cc",
          "00000000000000dd"}},
        {"last played",
         none,
         ModuleSort::LastPlayed,
         {"00000000000000ee", "00000000000000cc", "00000000000000aa", "00000000000000bb",
          "00000000000000dd"}},
    };
    // The favourites come first as ee, dd even though the list holds dd, ee, so favourites are
    // ranked among themselves by title. Under Name, "zeta" still precedes "ZETA", which plain byte
    // order would not give, since 'Z' sorts before 'z'. Under LastPlayed, ee (200) precedes cc
    // (100), and the unplayed entries follow by title.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(entries, {c.favorites, c.sort, played, table}), c.order);
    }
    // Popularity lookup matches the id exactly, so the upper-case spelling of a listed id finds
    // nothing.
    EXPECT_EQ(modules::popularity("00000000000000AA", table), std::nullopt);
    EXPECT_EQ(modules::popularity("00000000000000aa", table), 3118u);
    // The built-in table knows the edition preview alone.
    ASSERT_EQ(modules::popularity_table().size(), 1u);
    EXPECT_EQ(modules::popularity_table()[0].number, 4208u);
}

// Address $0900 lies in the game's code, so the row is flagged. The two-byte é becomes a single
// '?', and both title and author come out in upper case.
TEST_F(ModulesHome, RowsInUpperCaseWithTheCodeWarning) {
    Module m = module_named("Café Hop", 0x0900);  // $0900 is game code
    m.meta.author = "me";
    const std::string id = install(m);
    Settings settings;
    const auto rows = modules::build_game_list(folder, data, settings);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].title, "CAF? HOP");
    EXPECT_EQ(rows[0].author, "ME");
    EXPECT_TRUE(rows[0].changes_code);
    EXPECT_FALSE(rows[0].is_preview);
    // Without a modules folder there are no rows at all.
    EXPECT_TRUE(modules::build_game_list(std::nullopt, data, settings).empty());

    // Without the player's data nothing applies, so nothing is flagged.
    std::filesystem::remove(data / "ingame.bin");
    // With ingame.bin gone no module can be applied, so changes_code stays false even for a module
    // that touches code.
    EXPECT_FALSE(modules::build_game_list(folder, data, settings)[0].changes_code);
}

// add_dropped_file installs the file and refreshes `rows`, whether or not a menu is open. It
// reports success on stdout and failure on stderr.
TEST_F(ModulesHome, ADroppedModuleIsSelectedOnRomModules) {
    Settings settings;
    install(module_named("Alpha", 0x3700));
    ASSERT_TRUE(fileio::write_atomic(dir / "zulu.mrom",
                                     container::write_module(module_named("Zulu", 0x3701))));
    std::vector<ModuleRow> rows;

    // No menu open: installed and told, nothing else.
    testing::internal::CaptureStdout();
    modules::add_dropped_file(folder, data, dir / "zulu.mrom", settings, nullptr, rows);
    // rfind(prefix, 0) == 0 tests for a prefix; the id and the closing bracket vary, so only the
    // start is compared.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ROM module added: Zulu (", 0), 0u);
    ASSERT_EQ(rows.size(), 2u);

    // With the menu open the new module's row is selected, counted from 1.
    MenuState menu = MenuState::title_menu(std::nullopt);
    menu.modules_notice = "old message";
    ASSERT_TRUE(fileio::write_atomic(dir / "beta.mrom",
                                     container::write_module(module_named("Beta", 0x3702))));
    testing::internal::CaptureStdout();
    // Beta sorts between Alpha and Zulu, so it lands at index 1 of the rows. The menu's selection
    // is that index plus one, that is 2. The menu also switches to RomModules, copies the rows and
    // drops the old notice.
    modules::add_dropped_file(folder, data, dir / "beta.mrom", settings, &menu, rows);
    // The captured output is discarded only to keep it out of the test log.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].title, "BETA");
    EXPECT_EQ(menu.screen, MenuScreen::RomModules);
    EXPECT_EQ(menu.selection, 2u);
    EXPECT_EQ(menu.module_rows, rows);
    EXPECT_FALSE(menu.modules_notice);

    // A damaged module shows its refusal as the menu's message; the rows stay.
    ASSERT_TRUE(fileio::write_atomic(dir / "bad.mrom", Bytes{1, 2, 3}));
    testing::internal::CaptureStderr();
    // The same refusal text appears twice: as the menu's notice and after the file path in the
    // stderr line. The rows are left at three.
    modules::add_dropped_file(folder, data, dir / "bad.mrom", settings, &menu, rows);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(menu.modules_notice);
    EXPECT_EQ(menu.modules_notice->rfind("this is not a valid ROM module: ", 0), 0u);
    EXPECT_EQ(err, "morvi-app: could not add " + (dir / "bad.mrom").string() + ": " +
                       *menu.modules_notice + "\n");
    EXPECT_EQ(rows.size(), 3u);

    // A missing folder is reported through the notice even for a file that was valid before.
    modules::add_dropped_file(std::nullopt, data, dir / "beta.mrom", settings, &menu, rows);
    EXPECT_EQ(menu.modules_notice, "there is no folder for the modules");
}

}  // namespace
